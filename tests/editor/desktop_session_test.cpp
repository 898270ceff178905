// Whole editor sessions (misedit_fake) for what the editor does as a
// desktop program: undo and redo, the title with its unsaved mark, the
// question before closing, the recovery file, and the command line.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"

namespace {

using testsupport::MissionEntry;
using testsupport::ReadFile;
using testsupport::WriteFile;

// 16 solid tiles: what they show does not matter here.
std::string Blocks() { return std::string(512, '\x0F'); }

// The default mission, widened to 11 and 12 cells by the tests' keys.
const testsupport::MissionHeader kWidth10 = {10, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
const testsupport::MissionHeader kWidth11 = {11, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
const testsupport::MissionHeader kWidth12 = {12, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};

struct EditorRun {
    testsupport::ProcessResult result;
    std::vector<std::string> titles;
    std::vector<std::string> questions;
    std::string console;  // the console lines of events.log, joined
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class DesktopSession : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dir_.File("BLOCKS.BIN"), Blocks()); }

    EditorRun Start(const std::string& script, std::vector<std::string> args = {}, std::string cwd = {}) {
        const std::string record = dir_.File("record");
        std::filesystem::remove_all(record);
        WriteFile(scripts_.File("script.txt"), script);
        testsupport::ProcessOptions options;
        options.program = MISEDIT_FAKE_PATH;
        options.args = std::move(args);
        options.cwd = cwd.empty() ? dir_.path() : cwd;
        options.env = {{"MISEDIT_SCRIPT", scripts_.File("script.txt")}, {"MISEDIT_RECORD", record}};
        EditorRun run;
        run.result = testsupport::RunProcess(options);
        run.titles = Lines(ReadFile(record + "/titles.log").value_or(""));
        run.questions = Lines(ReadFile(record + "/questions.log").value_or(""));
        for (const std::string& line : Lines(ReadFile(record + "/events.log").value_or(""))) {
            if (line.rfind("console ", 0) == 0) run.console += line.substr(8) + "\n";
        }
        std::filesystem::remove_all(record);
        return run;
    }

    std::string Get(const std::string& name) const { return ReadFile(dir_.File(name)).value_or("<missing>"); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }
    std::string Title(bool unsaved) const {
        return std::string(unsaved ? "*" : "") + std::filesystem::canonical(dir_.path()).string() +
               "/MISSION.MLX - misedit";
    }

    testsupport::TempDir dir_;
    testsupport::TempDir scripts_;
};

const char* const kUnsavedKept = "Unsaved changes kept in MISSION.MLX.unsaved.\\r\\n\n";

TEST_F(DesktopSession, UndoAndRedoWalkKeyCommandsAndMouseStrokes) {
    // Pass 1 widens mission 0; passes 2-4 are one stroke over cells (0, 0)
    // and (1, 0); pass 5 adds a mission and pass 6 moves to it (no step).
    // Then: undo (the added mission goes, mission 0 is current again), undo
    // (the stroke), redo (the stroke again), save, Escape.
    const EditorRun run = Start(
        "text w\npass\n"
        "mouse 9 9 1\npass\nmouse 17 9 1\npass\nmouse 17 9 0\npass\n"
        "text ]\npass\ntext >\npass\n"
        "key 26\npass\nkey 26\npass\nkey 25\npass\n"
        "text z\npass\nkey 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth11, {{0, 1}, {1, 1}}));
    EXPECT_FALSE(Exists("MISSION.MLX.unsaved"));
    EXPECT_EQ(run.console, "");
}

TEST_F(DesktopSession, ScanCodeFormsUndoAndRedoAndANewStepDropsTheRedo) {
    // Alt+[ gives 0 and 26, Alt+P 0 and 25. After two steps and two undos,
    // a new step (Q) leaves nothing to redo.
    WriteFile(dir_.File("MISSION.MLX"), MissionEntry(kWidth10));
    const EditorRun run = Start(
        "text w\npass\ntext w\npass\nscan 26\npass\nscan 26\npass\nscan 25\npass\n"
        "text q\npass\nscan 25\npass\ntext z\npass\nkey 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth10));  // 10 -> 12, back to 10, redo 11, Q 10, no redo
}

TEST_F(DesktopSession, TitleMarksUnsavedChangesAsTheBytesASaveWouldWrite) {
    const EditorRun run = Start("text w\npass\nkey 26\npass\ntext w\npass\ntext z\npass\nkey 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    // Undoing back to the loaded set clears the mark; a save clears it too.
    EXPECT_EQ(run.titles,
              (std::vector<std::string>{Title(false), Title(true), Title(false), Title(true), Title(false)}));
}

TEST_F(DesktopSession, CloseAsksOnlyWithUnsavedChangesAndActsOnTheAnswer) {
    struct Case {
        const char* answer;
        std::string savedFile;
        bool unsavedFile;
    };
    const std::string saved = MissionEntry(kWidth11);
    const Case cases[] = {
        {"save", saved, false},
        {"dontsave", "<missing>", false},
        {"cancel", "<missing>", true},  // editing goes on; Escape then keeps the change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::filesystem::remove(dir_.File("MISSION.MLX"));
        std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
        const EditorRun run = Start(std::string("answer ") + c.answer + "\ntext w\npass\nclose\npass\nkey 27\npass\n");
        ASSERT_TRUE(run.result.exited) << run.result.err;
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(run.questions, std::vector<std::string>{"misedit: Save the changes to MISSION.MLX before closing?"});
        EXPECT_EQ(Get("MISSION.MLX"), c.savedFile);
        EXPECT_EQ(Exists("MISSION.MLX.unsaved"), c.unsavedFile);
    }

    // Without changes the window closes at once: no question (the script
    // has no answer for one), nothing written.
    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
    const EditorRun plain = Start("text wq\npass\nclose\npass\n");
    ASSERT_TRUE(plain.result.exited) << plain.result.err;
    EXPECT_EQ(plain.result.exitCode, 0) << plain.result.err;
    EXPECT_TRUE(plain.questions.empty());
    EXPECT_FALSE(Exists("MISSION.MLX"));
    EXPECT_FALSE(Exists("MISSION.MLX.unsaved"));
}

TEST_F(DesktopSession, EscapeAndEndSignalsKeepUnsavedChangesBesideTheFile) {
    WriteFile(dir_.File("MISSION.MLX"), MissionEntry(kWidth10));
    // Escape without changes writes nothing.
    EditorRun run = Start("text wq\npass 2\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_FALSE(Exists("MISSION.MLX.unsaved"));
    EXPECT_EQ(run.console, "");

    run = Start("text w\npass\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth10));  // Escape still leaves the file alone
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
    EXPECT_EQ(run.console, kUnsavedKept);

    // The next start says what the file is; SIGTERM and SIGHUP keep the
    // changes and end the editor by the signal.
    for (const char* signal : {"TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        run = Start(std::string("text ww\npass\nsignal ") + signal + "\npass\npass\n");
        EXPECT_FALSE(run.result.exited);
        EXPECT_EQ(run.result.signal, std::string(signal) == "TERM" ? SIGTERM : SIGHUP);
        EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth12));
        EXPECT_EQ(run.console,
                  std::string("misedit: MISSION.MLX.unsaved holds missions that were not saved; to use them, "
                              "rename it to MISSION.MLX.\\r\\n\n") +
                      kUnsavedKept);
    }
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth10));

    // Any other stop keeps them too, once: here the scripted platform's own
    // (its script runs out, exit code 99).
    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
    run = Start("text w\npass\n");
    EXPECT_EQ(run.result.exitCode, 99) << run.result.err;
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
    EXPECT_EQ(run.console, kUnsavedKept);
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth10));
}

TEST_F(DesktopSession, FolderArgumentHelpVersionAndBadCommandLines) {
    testsupport::TempDir elsewhere;
    const EditorRun run = Start("text w\npass\ntext z\npass\nkey 27\npass\n", {dir_.path()}, elsewhere.path());
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth11));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("MISSION.MLX")));

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string outStart;
        std::string err;
    };
    const std::string missing = dir_.File("nowhere");
    const Case cases[] = {
        {{"--help"}, 0, "Usage: misedit [FOLDER]\n", ""},
        {{"--version"}, 0, "misedit 1.0\n", ""},
        {{missing}, 2, "", "misedit: " + missing + ": No such file or directory\n"},
        {{dir_.File("BLOCKS.BIN")}, 2, "", "misedit: " + dir_.File("BLOCKS.BIN") + ": Not a directory\n"},
        {{"-x"}, 2, "", "Usage: misedit [FOLDER]\n"},
        {{dir_.path(), dir_.path()}, 2, "", "Usage: misedit [FOLDER]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // No window is opened: the script would run out at once if it were.
        const EditorRun r = Start("", c.args);
        ASSERT_TRUE(r.result.exited);
        EXPECT_EQ(r.result.exitCode, c.exitCode);
        EXPECT_EQ(r.result.out.substr(0, c.outStart.size()), c.outStart);
        if (c.outStart.empty()) {
            EXPECT_EQ(r.result.out, "");
        }
        EXPECT_EQ(r.result.err, c.err);
        EXPECT_TRUE(r.titles.empty());
    }
}

}  // namespace
