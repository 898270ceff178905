// mtool's command line as users meet it: help, version, usage errors in
// words, and names shown safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

using testsupport::ProcessResult;
using testsupport::TempDir;

ProcessResult Mtool(const TempDir& dir, std::vector<std::string> args) {
    return testsupport::RunTool(MTOOL_PATH, dir, std::move(args));
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

TEST(MtoolCli, HelpAndVersionGoToStandardOutputWithExitZero) {
    TempDir dir;
    ProcessResult help = Mtool(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: mtool"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit codes:\n  0  success\n"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    ProcessResult version = Mtool(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "mtool 1.0\n");
}

// Every usage error is one line in words, then the usage line of the
// command concerned and where its help is; exit 2, nothing on standard
// output.
TEST(MtoolCli, UsageErrorsSayWhatIsWrongInWords) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string reason;
        std::string command;  // whose usage follows
    } cases[] = {
        {{}, "a command is needed; mtool takes patch, tiles, missions or help", "mtool"},
        {{"tiles"}, "a command is needed; mtool tiles takes preview, pack, convert, palette or map", "mtool tiles"},
        {{"tiles", "previw", "a", "b"}, "unknown command 'previw' (did you mean 'preview'?)", "mtool tiles"},
        {{"previw", "a", "b"}, "unknown command 'previw' (did you mean 'tiles preview'?)", "mtool"},
        {{"pach", "info", "p"}, "unknown command 'pach' (did you mean 'patch'?)", "mtool"},
        {{"frobnicate"}, "unknown command 'frobnicate'; mtool takes patch, tiles, missions or help", "mtool"},
        {{"help", "tiles", "previw"}, "unknown command 'previw' (did you mean 'preview'?)", "mtool tiles"},
        {{"--no-such-flag"}, "unknown option '--no-such-flag'", "mtool"},
        {{"tiles", "preview", "--cont", "3", "a", "b"},
         "unknown option '--cont' (did you mean '--count'?)",
         "mtool tiles preview"},
        {{"missions", "list", "--jsno"}, "unknown option '--jsno' (did you mean '--json'?)", "mtool missions list"},
        {{"tiles", "preview", "--count", "1x", "a", "b"}, "--count: '1x' is not a whole number", "mtool tiles preview"},
        {{"tiles", "pack", "--count=0", "a", "b"}, "--count: must be at least 1", "mtool tiles pack"},
        {{"tiles", "preview", "--scale", "65", "a", "b"}, "--scale: must be at most 64", "mtool tiles preview"},
        {{"tiles", "preview", "--columns", "99999999999999999999999", "a", "b"},
         "--columns: must be at most 4096",
         "mtool tiles preview"},
        {{"missions", "render", "--mission", "-1", "M", "o.png"},
         "--mission: must be at least 0",
         "mtool missions render"},
        {{"tiles", "preview", "a", "b", "--count"}, "--count: needs a value", "mtool tiles preview"},
        {{"tiles", "convert", "a", "b", "--format", "elf"},
         "--format: 'elf' is not gas, c or bin",
         "mtool tiles convert"},
        {{"patch", "info", "p", "q"}, "unexpected argument 'q'", "mtool patch info"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        ProcessResult r = Mtool(dir, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        const std::string firstLine = "mtool: " + c.reason + "\n";
        EXPECT_EQ(r.err.substr(0, firstLine.size()), firstLine) << r.err;
        const std::string rest = r.err.substr(std::min(firstLine.size(), r.err.size()));
        EXPECT_EQ(rest.rfind("Usage: " + c.command + " [OPTIONS]", 0), 0u) << r.err;
        EXPECT_NE(rest.find("\nRun '" + c.command + " --help' for more information.\n"), std::string::npos) << r.err;
    }
}

// `mtool help [COMMAND...]` shows what --help shows; each help lists the
// exit codes of its command alone, and its placeholders as words.
TEST(MtoolCli, HelpNamesThePlaceholdersAndTheExitCodesOfEachCommand) {
    TempDir dir;
    ProcessResult top = Mtool(dir, {"help"});
    EXPECT_EQ(top.exitCode, 0) << top.err;
    EXPECT_EQ(top.out, Mtool(dir, {"--help"}).out);
    const struct {
        std::vector<std::string> command;
        bool exitsOne;
        std::string line;  // a line of its help, placeholder and all
    } cases[] = {
        {{"patch"}, true, "\n  create  "},
        {{"patch", "create"}, false, "\n  ORIGINAL  "},
        {{"patch", "info"}, true, "\n  PATCH  "},
        {{"patch", "check"}, true, "\n  BINFILE  "},
        {{"patch", "apply"}, true, "\n  -f,--force  "},
        {{"tiles"}, false, "\n  preview  "},
        {{"tiles", "preview"}, false, "\n  --count N  "},
        {{"tiles", "pack"}, false, "\n  IN.png  "},
        {{"tiles", "convert"}, false, "\n  --format gas|c|bin  "},
        {{"missions", "list"}, true, "\n  FILE  "},
        {{"missions", "render"}, true, "\n  --mission N  "},
        {{"help"}, false, "\n  COMMAND  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.command));
        std::vector<std::string> args = {"help"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        ProcessResult viaHelp = Mtool(dir, args);
        std::vector<std::string> flag = c.command;
        flag.push_back("--help");
        ProcessResult viaFlag = Mtool(dir, flag);
        EXPECT_EQ(viaHelp.exitCode, 0) << viaHelp.err;
        EXPECT_EQ(viaHelp.err, "");
        EXPECT_EQ(viaHelp.out, viaFlag.out);
        const std::string& help = viaHelp.out;
        EXPECT_NE(help.find("\nUsage: mtool " + Joined(c.command) + " [OPTIONS]"), std::string::npos) << help;
        EXPECT_NE(help.find(c.line), std::string::npos) << help;
        for (const char* typeWord : {"REQUIRED", "TEXT", "UINT", "INT", "POSITIVE", "{"}) {
            EXPECT_EQ(help.find(typeWord), std::string::npos) << typeWord << " in\n" << help;
        }
        EXPECT_NE(help.find("Exit codes:\n  0  success\n"), std::string::npos) << help;
        EXPECT_EQ(help.find("\n  1  ") != std::string::npos, c.exitsOne) << help;
        EXPECT_NE(help.find("\n  2  trouble: a usage error"), std::string::npos) << help;
    }
}

// -f is --force wherever there is one.
TEST(MtoolCli, DashFIsForce) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"patch", "create", "-f", "none", "b", "p"},
        {"patch", "apply", "-f", "none", "p", "out"},
        {"tiles", "preview", "-f", "none", "out.png"},
        {"missions", "render", "-f", "none", "out.png"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Joined(args));
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "mtool: none: No such file or directory\n");
    }
}

// Control characters in names show as "?" in every message and every line
// of a result, as QUORVELT shows them: a name cannot clear the screen,
// colour the terminal or break a line.
TEST(MtoolCli, NamesShowTheirControlCharactersAsQuestionMarks) {
    TempDir dir;
    testsupport::WriteFile(dir.File("tiles.bin"), std::string(64, '\x11'));
    ProcessResult missing = Mtool(dir, {"patch", "info", "a\x1b[2Jb.qvp"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "mtool: a?[2Jb.qvp: No such file or directory\n");

    ProcessResult made = Mtool(dir, {"tiles", "preview", "tiles.bin", "out\a\r\n.png"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "out???.png: 2 tiles, 128 x 8 pixels\n");
    EXPECT_TRUE(testsupport::ReadFile(dir.File("out\a\r\n.png")).has_value());

    ProcessResult typo = Mtool(dir, {"pre\x1bview"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_EQ(typo.err.substr(0, typo.err.find('\n')),
              "mtool: unknown command 'pre?view' (did you mean 'tiles preview'?)");
}

TEST(MtoolCli, HelpWrittenToAFullDiskIsTrouble) {
    TempDir dir;
    testsupport::ProcessOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", std::string("exec '") + MTOOL_PATH + "' --help > /dev/full"};
    ProcessResult r = testsupport::RunProcess(o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mtool: standard output: No space left on device\n");
}

}  // namespace
