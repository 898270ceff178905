// mtool's command line as users meet it: help, version, usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

using testsupport::ProcessResult;
using testsupport::TempDir;

ProcessResult Mtool(const TempDir& dir, std::vector<std::string> args) {
    return testsupport::RunTool(MTOOL_PATH, dir, std::move(args));
}

TEST(MtoolCli, HelpAndVersionGoToStandardOutputWithExitZero) {
    TempDir dir;
    ProcessResult help = Mtool(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: mtool"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit codes: 0"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    ProcessResult version = Mtool(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "mtool 1.0\n");
}

TEST(MtoolCli, UsageErrorsExitTwoWithTheReasonAndTheUsage) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},                  // no command
        {"frobnicate"},      // no such command
        {"--no-such-flag"},  // no such option
    };
    for (const auto& args : cases) {
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("mtool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Usage: mtool"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Run 'mtool --help'"), std::string::npos) << r.err;
    }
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
