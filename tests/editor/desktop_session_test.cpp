// Whole editor sessions (misedit_fake) for what the editor does as a
// desktop program: undo and redo, the title with its unsaved mark, the
// questions asked in the picture (before closing, before a save over a file
// changed on disk), the recovery file, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/font.h"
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
    std::vector<std::string> failedStarts;  // what was given for a message box
    std::string console;                    // the console lines of events.log, joined
    long frames = 0;                        // frames presented
    std::map<std::string, std::string> shots;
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
        // Beside the script, where a run without privileges may write too.
        const std::string record = scripts_.File("record");
        std::filesystem::remove_all(record);
        std::filesystem::create_directory(record);
        std::filesystem::permissions(record, std::filesystem::perms::all);
        WriteFile(scripts_.File("script.txt"), script);
        testsupport::ProcessOptions options;
        options.program = MISEDIT_FAKE_PATH;
        options.args = std::move(args);
        options.cwd = cwd.empty() ? dir_.path() : cwd;
        options.env = {{"MISEDIT_SCRIPT", scripts_.File("script.txt")}, {"MISEDIT_RECORD", record}};
        if (std::find(unset_.begin(), unset_.end(), "XDG_STATE_HOME") == unset_.end()) {
            options.env.push_back({"XDG_STATE_HOME", state_.path()});
        }
        options.env.insert(options.env.end(), env_.begin(), env_.end());
        options.unset = unset_;
        options.dropPrivileges = unprivileged_;
        EditorRun run;
        run.result = testsupport::RunProcess(options);
        run.titles = Lines(ReadFile(record + "/titles.log").value_or(""));
        run.failedStarts = Lines(ReadFile(record + "/failed_starts.log").value_or(""));
        for (const std::string& line : Lines(ReadFile(record + "/events.log").value_or(""))) {
            if (line.rfind("console ", 0) == 0) run.console += line.substr(8) + "\n";
            if (line.rfind("present ", 0) == 0) ++run.frames;
        }
        if (std::filesystem::exists(record)) {
            for (const auto& entry : std::filesystem::directory_iterator(record)) {
                const std::string name = entry.path().filename().string();
                if (entry.path().extension() == ".bin" && name != "last.bin" && name != "palette.bin") {
                    run.shots[entry.path().stem().string()] = ReadFile(entry.path().string()).value_or("");
                }
            }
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

    // The recovery files' names in the state folder.
    std::string StateName(const std::string& folder, const std::string& number = "") const {
        std::string name;
        for (char c : std::filesystem::canonical(dir_.path()).string() + "/MISSION.MLX") {
            name += c == '/' ? "%2F" : c == '%' ? "%25" : std::string(1, c);
        }
        return folder + "/misedit/" + name + ".unsaved" + number;
    }

    testsupport::TempDir dir_;
    testsupport::TempDir scripts_;
    testsupport::TempDir state_;  // XDG_STATE_HOME
    // For the next Start: more of the environment, names taken out of it,
    // and a run without privileges.
    std::vector<std::pair<std::string, std::string>> env_;
    std::vector<std::string> unset_;
    bool unprivileged_ = false;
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

// A question as the editor must draw it, written out here from its
// geometry: the box filled with colour 10 inside a white frame, each line of
// text in white (the font's set bits only), each choice in a yellow frame
// with its label in white.
struct Place {
    int x, y, width, height;
};
struct Words {
    int x, y;
    std::string text;
};
struct ExpectedBox {
    Place box;
    std::vector<Words> lines;
    std::vector<Place> choices;
    std::vector<Words> labels;
};

void Fill(std::string& frame, const Place& p, char colour) {
    for (int y = p.y; y < p.y + p.height; ++y) {
        for (int x = p.x; x < p.x + p.width; ++x) frame.at(320 * y + x) = colour;
    }
}
void Outline(std::string& frame, const Place& p, char colour) {
    for (int x = p.x; x < p.x + p.width; ++x)
        frame.at(320 * p.y + x) = frame.at(320 * (p.y + p.height - 1) + x) = colour;
    for (int y = p.y; y < p.y + p.height; ++y) frame.at(320 * y + p.x) = frame.at(320 * y + p.x + p.width - 1) = colour;
}
void Write(std::string& frame, const Words& words) {
    for (size_t i = 0; i < words.text.size(); ++i) {
        const auto code = static_cast<uint8_t>(words.text[i]);
        for (int row = 0; row < 8; ++row) {
            const uint8_t bits = display::kFont8x8[8 * code + row];
            for (int column = 0; column < 8; ++column) {
                if (bits & (0x80 >> column)) frame.at(320 * (words.y + row) + words.x + 8 * int(i) + column) = 3;
            }
        }
    }
}
std::string Painted(std::string frame, const ExpectedBox& expected) {
    Fill(frame, expected.box, 10);
    Outline(frame, expected.box, 3);
    for (const Words& line : expected.lines) Write(frame, line);
    for (const Place& choice : expected.choices) Outline(frame, choice, 15);
    for (const Words& label : expected.labels) Write(frame, label);
    return frame;
}

// The pixels where two frames differ, for a failure message.
std::string Differences(const std::string& a, const std::string& b) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (++shown > 8) return out + " ...";
        out += " (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + "): " + std::to_string(int(a[i])) +
               " not " + std::to_string(int(b[i]));
    }
    return out;
}

// 280 x 54 at (20, 73): two lines, then three choices 8 apart.
const ExpectedBox kCloseBox = {
    {20, 73, 280, 54},
    {{36, 81, "Save the changes to MISSION.MLX"}, {100, 89, "before closing?"}},
    {{28, 105, 56, 14}, {92, 105, 104, 14}, {204, 105, 88, 14}},
    {{32, 108, "S Save"}, {96, 108, "D Don't save"}, {208, 108, "Esc Cancel"}},
};

// 288 x 62 at (16, 69): three lines, then two choices.
const ExpectedBox kChangedBox = {
    {16, 69, 288, 62},
    {{36, 77, "MISSION.MLX was changed on disk"},
     {24, 85, "since the editor read or saved it."},
     {28, 93, "Overwrite it with these missions?"}},
    {{64, 109, 96, 14}, {168, 109, 88, 14}},
    {{68, 112, "O Overwrite"}, {172, 112, "Esc Cancel"}},
};

TEST_F(DesktopSession, TheCloseQuestionIsDrawnInThePictureWhileTheLoopGoesOn) {
    // Pass 2's frame shows the change, the close in pass 2 asks, pass 3's
    // frame shows the question; the pointer moves in pass 3 and the frames
    // go on, the question with them, until Escape takes it away and a
    // second Escape ends the editor.
    const EditorRun run = Start(
        "text w\npass\nshot before\nclose\npass\nshot asked\nmouse 310 190\npass\nshot moved\npass 20\n"
        "key 27\npass\nshot back\npass\nkey 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.frames, 26);
    ASSERT_EQ(run.shots.size(), 4u);
    const std::string& before = run.shots.at("before");
    ASSERT_EQ(before.size(), 64000u);
    const std::string expected = Painted(before, kCloseBox);
    EXPECT_TRUE(run.shots.at("asked") == expected) << Differences(run.shots.at("asked"), expected);
    // The pointer moved over the picture, the box stayed as it was.
    std::string moved = run.shots.at("moved");
    EXPECT_NE(moved, run.shots.at("asked"));
    const Place box = kCloseBox.box;
    for (int y = box.y; y < box.y + box.height; ++y) {
        EXPECT_EQ(moved.substr(320 * y + box.x, box.width), expected.substr(320 * y + box.x, box.width));
    }
    // Escape took the question away and did not end the editor.
    EXPECT_EQ(run.shots.at("back").substr(320 * 100, 320), before.substr(320 * 100, 320));
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
}

TEST_F(DesktopSession, TheCloseQuestionTakesItsKeysAndClicksAndNothingElse) {
    struct Case {
        const char* what;
        std::string answer;  // the passes after the question is shown
        std::string savedFile;
        std::string unsavedFile;
    };
    const std::string saved = MissionEntry(kWidth11);
    // Every case ends with Escape, which ends the editor once the question
    // is gone; an Escape that cancels comes first where the case needs one.
    const Case cases[] = {
        {"s", "text s\npass\n", saved, "<missing>"},
        {"S", "text S\npass\n", saved, "<missing>"},
        {"Enter", "key 13\npass\n", saved, "<missing>"},
        {"d", "text d\npass\n", "<missing>", "<missing>"},
        {"Escape", "key 27\npass\nkey 27\npass\n", "<missing>", saved},
        {"click on Save", "mouse 56 112 1\npass\nmouse 56 112 0\npass\n", saved, "<missing>"},
        {"click on Don't save", "mouse 144 112 1\npass\nmouse 144 112 0\npass\n", "<missing>", "<missing>"},
        {"click on Cancel", "mouse 248 112 1\npass\nmouse 248 112 0\npass\ntext w\npass\n", "<missing>",
         MissionEntry(kWidth12)},
        // No other key or click reaches the editor: W, Z, Ctrl+Z, Delete
        // (scan code 83, the code of S), a click on the playfield beside the
        // box and one in the box over it paint, change and save nothing,
        // and a click that leaves its choice answers nothing.
        {"other keys and clicks",
         "text wz\npass\nkey 26\npass\nscan 83\npass 2\nmouse 10 10 1\npass\nmouse 10 10 0\npass\n"
         "mouse 24 80 1\npass\nmouse 24 80 0\npass\nmouse 56 112 1\npass\nmouse 144 112 1\npass\n"
         "mouse 144 112 0\npass\nkey 27\npass\nkey 27\npass\n",
         "<missing>", saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.File("MISSION.MLX"));
        std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
        const EditorRun run = Start("text w\npass\nclose\npass\n" + c.answer + "key 27\npass\n");
        ASSERT_TRUE(run.result.exited) << run.result.err;
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(Get("MISSION.MLX"), c.savedFile);
        EXPECT_EQ(Get("MISSION.MLX.unsaved"), c.unsavedFile);
    }

    // Without changes the window closes at once: no question, nothing
    // written, no frame after the pass of the close.
    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
    const EditorRun plain = Start("text wq\npass\nclose\npass\npass\n");
    ASSERT_TRUE(plain.result.exited) << plain.result.err;
    EXPECT_EQ(plain.result.exitCode, 0) << plain.result.err;
    EXPECT_EQ(plain.frames, 2);
    EXPECT_FALSE(Exists("MISSION.MLX"));
    EXPECT_FALSE(Exists("MISSION.MLX.unsaved"));
}

// SIGTERM, SIGHUP and SIGINT (Ctrl+C in the terminal, Ctrl+Break) while the
// close question is shown end the editor exactly as without it: the changes
// kept, the same lines, the same ending.
TEST_F(DesktopSession, SignalsWhileTheQuestionIsShownEndAsWithoutIt) {
    struct Case {
        const char* signal;
        int endingSignal;  // 0: it exits
        int exitCode;
        std::string console;
    };
    const Case cases[] = {
        {"TERM", SIGTERM, 0, kUnsavedKept},
        {"HUP", SIGHUP, 0, kUnsavedKept},
        {"INT", 0, 255, std::string("^C\\r\\n\n") + kUnsavedKept},
    };
    for (const Case& c : cases) {
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.signal << (asked ? " while asking" : " while editing"));
            std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
            const EditorRun run = Start(std::string("text w\npass\n") + (asked ? "close\npass\n" : "") + "signal " +
                                        c.signal + "\npass\npass\n");
            EXPECT_EQ(run.result.exited, c.endingSignal == 0) << testsupport::Ending(run.result);
            if (c.endingSignal != 0) {
                EXPECT_EQ(run.result.signal, c.endingSignal);
            } else {
                EXPECT_EQ(run.result.exitCode, c.exitCode);
            }
            EXPECT_EQ(run.console, c.console);
            EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
            EXPECT_FALSE(Exists("MISSION.MLX"));
        }
    }
}

// Another program writes MISSION.MLX while the editor runs (the fake's
// `copy`, as cp would: same file, other bytes); Z then asks in the picture
// before it writes: Escape cancels the save, O overwrites. A file the
// editor saved itself is not asked about again.
TEST_F(DesktopSession, ZAsksBeforeOverwritingAFileChangedOnDisk) {
    const std::string other = MissionEntry(kWidth12) + MissionEntry(kWidth12);
    WriteFile(dir_.File("OTHER"), other);
    WriteFile(dir_.File("MISSION.MLX"), MissionEntry(kWidth10));
    EditorRun run = Start(
        "copy OTHER MISSION.MLX\ntext w\npass\nshot before\ntext z\npass\nshot asked\npass\n"
        "text qz\npass 2\nkey 27\npass\nkey 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(run.result.exitCode, 0);
    ASSERT_EQ(run.shots.count("before"), 1u);
    const std::string expected = Painted(run.shots.at("before"), kChangedBox);
    EXPECT_TRUE(run.shots.at("asked") == expected) << Differences(run.shots.at("asked"), expected);
    EXPECT_EQ(Get("MISSION.MLX"), other);
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));  // Q reached nothing while asked
    EXPECT_EQ(run.titles.back(), Title(true));

    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
    WriteFile(dir_.File("MISSION.MLX"), MissionEntry(kWidth10));
    run = Start("copy OTHER MISSION.MLX\ntext w\npass\ntext z\npass\ntext o\npass\ntext wz\npass 2\nkey 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth12));
    EXPECT_FALSE(Exists("MISSION.MLX.unsaved"));
    EXPECT_EQ(run.titles.back(), Title(false));
}

// The close question's Save also asks first when the file changed on disk:
// O saves and closes, Escape goes back to editing.
TEST_F(DesktopSession, SaveOnCloseAsksBeforeOverwritingAFileChangedOnDisk) {
    const std::string other = MissionEntry(kWidth12) + MissionEntry(kWidth12);
    WriteFile(dir_.File("OTHER"), other);
    for (const std::string answer : {"text o", "key 27"}) {
        SCOPED_TRACE(answer);
        WriteFile(dir_.File("MISSION.MLX"), MissionEntry(kWidth10));
        std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
        const EditorRun run = Start(std::string("copy OTHER MISSION.MLX\ntext w\npass\nclose\npass\ntext s\npass\n"
                                                "shot asked\n") +
                                    answer + "\npass\nkey 27\npass\n");
        ASSERT_TRUE(run.result.exited) << run.result.err;
        EXPECT_EQ(run.result.exitCode, 0);
        ASSERT_EQ(run.shots.count("asked"), 1u);
        EXPECT_EQ(run.shots.at("asked")[320 * 70 + 160], 10) << "the question over the picture";
        if (answer == "text o") {
            EXPECT_EQ(Get("MISSION.MLX"), MissionEntry(kWidth11));
            EXPECT_FALSE(Exists("MISSION.MLX.unsaved"));
        } else {
            EXPECT_EQ(Get("MISSION.MLX"), other);
            EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
        }
    }
}

// F1 shows the keys over the picture, each line from the box's left; the
// next key (here W) only takes them away, and so does a click.
TEST_F(DesktopSession, F1ShowsTheKeysUntilTheNextKeyOrClick) {
    const std::vector<std::string> lines = {
        "Keys (any key or click closes this)",
        "",
        "Q W  width        A S  height",
        "B    bombs        X    extended",
        "- +  countdown    E R  single",
        "D F  double       C V  triple",
        "T Y  morlix       O P  speed",
        "K L  preview      < >  mission",
        "[ ]  one mission less, one more",
        "",
        "Z, Ctrl+S         save MISSION.MLX",
        "Ctrl+Z            undo",
        "Ctrl+Y            redo",
        "Ctrl+Shift+Z      redo",
        "Escape            end (changes kept)",
        "Alt+Enter         full screen",
        "F1                these keys",
        "",
        "Left button       put the block",
        "Right button      empty the cell",
        "Any button on row choose a block",
    };
    // 304 x 184 at (8, 8): the longest line is 36 characters.
    ExpectedBox keys{{8, 8, 304, 184}, {}, {}, {}};
    for (size_t i = 0; i < lines.size(); ++i) keys.lines.push_back({16, 16 + 8 * static_cast<int>(i), lines[i]});

    // F1's 0 is read in pass 2 and its 59 in pass 3; pass 4 shows the keys,
    // and its W takes them away without widening the playfield.
    const EditorRun run = Start(
        "mouse 316 196\ntext w\npass\nshot before\nscan 59\npass 2\nshot keys\ntext w\npass\nshot after\n"
        "scan 59\npass 2\nshot again\nmouse 316 196 1\npass\nmouse 316 196 0\npass\nshot clicked\npass\n"
        "key 27\npass\n");
    ASSERT_TRUE(run.result.exited) << run.result.err;
    EXPECT_EQ(run.result.exitCode, 0);
    ASSERT_EQ(run.shots.size(), 5u);
    const std::string& before = run.shots.at("before");
    const std::string expected = Painted(before, keys);
    EXPECT_TRUE(run.shots.at("keys") == expected) << Differences(run.shots.at("keys"), expected);
    EXPECT_TRUE(run.shots.at("after") == before) << Differences(run.shots.at("after"), before);
    EXPECT_TRUE(run.shots.at("again") == expected) << Differences(run.shots.at("again"), expected);
    EXPECT_TRUE(run.shots.at("clicked") == before) << Differences(run.shots.at("clicked"), before);
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
}

// A recovery file found at the start is offered in the picture before
// anything else: O opens it (its missions become the set, unsaved; Z then
// writes them into MISSION.MLX and removes the file), K or Escape keeps it
// and starts from MISSION.MLX, D deletes it. It holds fewer missions than
// MISSION.MLX here, and the offer says so.
TEST_F(DesktopSession, ARecoveryFileIsOfferedAtTheStart) {
    const std::string file = MissionEntry(kWidth10) + MissionEntry(kWidth10) + MissionEntry(kWidth10);
    const std::string recovered = MissionEntry(kWidth11) + MissionEntry(kWidth12);
    // 296 x 78 at (12, 61): five lines, then three choices.
    const ExpectedBox offer = {
        {12, 61, 296, 78},
        {{20, 69, "Missions that were not saved are in"},
         {80, 77, "MISSION.MLX.unsaved:"},
         {40, 85, "2 missions; MISSION.MLX has 3."},
         {40, 93, "Saving them drops the other 1."},
         {24, 101, "Open them in place of MISSION.MLX?"}},
        {{48, 117, 56, 14}, {112, 117, 80, 14}, {200, 117, 72, 14}},
        {{52, 120, "O Open"}, {116, 120, "K Keep it"}, {204, 120, "D Delete"}},
    };
    struct Case {
        const char* what;
        std::string answer;  // from pass 2 on, once the offer is shown
        std::string missionFile;
        std::string recoveryFile;
        std::string console;  // after the line that names the file
    };
    const std::string keptFewer =
        "Unsaved changes kept in MISSION.MLX.unsaved; it holds 2 missions, fewer than the 3 of "
        "MISSION.MLX.\\r\\n\n";
    const Case cases[] = {
        {"o, then z", "text o\npass\ntext z\npass\nkey 27\npass\n", recovered, "<missing>", ""},
        {"click on Open, then z", "mouse 76 124 1\npass\nmouse 76 124 0\npass\ntext z\npass\nkey 27\npass\n", recovered,
         "<missing>", ""},
        // Unsaved, they stay in the same file.
        {"O, then Escape", "text O\npass\nkey 27\npass\n", file, recovered, keptFewer},
        {"k", "text k\npass\nkey 27\npass\n", file, recovered, ""},
        // W reaches nothing while the offer is shown.
        {"w, then Escape", "text w\npass\nkey 27\npass\nkey 27\npass\n", file, recovered, ""},
        {"d", "text d\npass\nkey 27\npass\n", file, "<missing>", ""},
    };
    const std::string named =
        "misedit: MISSION.MLX.unsaved holds 2 missions that were not saved, fewer than the 3 in MISSION.MLX; "
        "renaming it to MISSION.MLX would drop the other 1.\\r\\n\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir_.File("MISSION.MLX"), file);
        WriteFile(dir_.File("MISSION.MLX.unsaved"), recovered);
        const EditorRun run = Start("mouse 316 196\npass\nshot offer\n" + c.answer);
        ASSERT_TRUE(run.result.exited) << run.result.err;
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(Get("MISSION.MLX"), c.missionFile);
        EXPECT_EQ(Get("MISSION.MLX.unsaved"), c.recoveryFile);
        EXPECT_FALSE(Exists("MISSION.MLX.unsaved.2"));
        EXPECT_EQ(run.console, named + c.console);
        const bool opened = c.missionFile == recovered || !c.console.empty();
        EXPECT_EQ(std::find(run.titles.begin(), run.titles.end(), Title(true)) != run.titles.end(), opened);
        if (std::string(c.what) == "k") {
            // The picture after K is the one that the offer was drawn over.
            const EditorRun again = Start("mouse 316 196\npass 2\nshot editing\nkey 27\npass\n");
            ASSERT_EQ(again.shots.count("editing"), 1u);
            const std::string expected = Painted(again.shots.at("editing"), offer);
            EXPECT_TRUE(run.shots.at("offer") == expected) << Differences(run.shots.at("offer"), expected);
        }
    }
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

    // The next start says what the file is (and offers it: Escape keeps it);
    // SIGTERM and SIGHUP keep the changes (under the next name) and end the
    // editor by the signal.
    for (const char* signal : {"TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        run = Start(std::string("key 27\npass\ntext ww\npass\nsignal ") + signal + "\npass\npass\n");
        EXPECT_FALSE(run.result.exited);
        EXPECT_EQ(run.result.signal, std::string(signal) == "TERM" ? SIGTERM : SIGHUP);
        EXPECT_EQ(Get("MISSION.MLX.unsaved.2"), MissionEntry(kWidth12));
        EXPECT_EQ(run.console,
                  "misedit: MISSION.MLX.unsaved holds missions that were not saved; to use them, "
                  "rename it to MISSION.MLX.\\r\\n\nUnsaved changes kept in MISSION.MLX.unsaved.2.\\r\\n\n");
        std::filesystem::remove(dir_.File("MISSION.MLX.unsaved.2"));
    }
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth11));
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

    // The help points to the installed manual and lists every exit code.
    const std::string help = Start("", {"--help"}).result.out;
    EXPECT_NE(help.find("\n'man misedit' describes every key, the mouse and the recovery files.\n"), std::string::npos)
        << help;
    for (const char* line : {"\n  0    the editor ended normally\n", "\n  7    no display, or the display was lost\n",
                             "\n  8    unsaved changes could be kept in no recovery file (they are lost)\n"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(help.find("docs/misedit.md"), std::string::npos);
}

// Another run's recovery file is never replaced: a later one takes the
// next free number, and the line on standard error names it. The next
// start names the newest.
TEST_F(DesktopSession, ARecoveryFileIsNeverReplacedALaterOneTakesTheNextName) {
    WriteFile(dir_.File("MISSION.MLX.unsaved"), "an earlier run's");
    EditorRun run = Start("text w\npass\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), "an earlier run's");
    EXPECT_EQ(Get("MISSION.MLX.unsaved.2"), MissionEntry(kWidth11));
    EXPECT_EQ(run.console,
              "misedit: MISSION.MLX.unsaved holds missions that were not saved; to use them, rename it to "
              "MISSION.MLX.\\r\\n\nUnsaved changes kept in MISSION.MLX.unsaved.2.\\r\\n\n");

    // A gap is filled first; SIGTERM takes a new name too.
    WriteFile(dir_.File("MISSION.MLX.unsaved.4"), "another");
    run = Start("text ww\npass\nsignal TERM\npass\npass\n");
    EXPECT_EQ(run.result.signal, SIGTERM);
    EXPECT_EQ(Get("MISSION.MLX.unsaved.3"), MissionEntry(kWidth12));
    EXPECT_EQ(Get("MISSION.MLX.unsaved.4"), "another");
    EXPECT_EQ(run.console,
              "misedit: MISSION.MLX.unsaved.4 holds missions that were not saved; to use them, rename it to "
              "MISSION.MLX.\\r\\n\n"
              "Unsaved changes kept in MISSION.MLX.unsaved.3.\\r\\n\n");
    EXPECT_EQ(Get("MISSION.MLX.unsaved.2"), MissionEntry(kWidth11));
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), "an earlier run's");
}

// A folder that cannot take the recovery file: it goes to the state
// folder ($XDG_STATE_HOME/misedit/, else ~/.local/state/misedit/, made when
// missing), under a name made from the folder's path; with no place at
// all the changes are lost, the editor says so and ends with 8, never 0.
TEST_F(DesktopSession, WithoutRoomBesideTheFileTheChangesGoToTheStateFolderOrTheEndIs8) {
    unprivileged_ = true;  // the test's folder is not theirs to write
    ::chmod(dir_.File("BLOCKS.BIN").c_str(), 0666);
    testsupport::TempDir home;
    ::chmod(state_.path().c_str(), 0777);
    ::chmod(home.path().c_str(), 0777);
    const std::string lostLine =
        "Error: The unsaved changes are lost: the folder of MISSION.MLX could not take them (run-time error 5), ";

    EditorRun run = Start("text w\npass\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(testsupport::ReadFile(StateName(state_.path())), MissionEntry(kWidth11));
    EXPECT_EQ(run.console, "Unsaved changes kept in " + StateName(state_.path()) +
                               " (the folder of MISSION.MLX could not take them: run-time error 5).\\r\\n\n");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"BLOCKS.BIN"});

    // The next run names it at the start (and offers it: Escape keeps it),
    // and takes the next number.
    run = Start("key 27\npass\ntext ww\npass 2\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(testsupport::ReadFile(StateName(state_.path(), ".2")), MissionEntry(kWidth12));
    EXPECT_EQ(run.console.substr(0, 9 + StateName(state_.path()).size() + 1),
              "misedit: " + StateName(state_.path()) + " ");

    // Without XDG_STATE_HOME: under HOME.
    unset_ = {"XDG_STATE_HOME"};
    env_ = {{"HOME", home.path()}};
    run = Start("text w\npass\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(testsupport::ReadFile(StateName(home.path() + "/.local/state")), MissionEntry(kWidth11));

    // No place at all: a state folder that cannot be made (3: the folders
    // on its way are missing), or none.
    ::chmod(home.path().c_str(), 0755);
    std::filesystem::remove_all(home.path() + "/.local");
    run = Start("text w\npass\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 8);
    EXPECT_EQ(run.console, lostLine + "nor the state folder (run-time error 3).\\r\\n\n");
    env_ = {};
    unset_ = {"XDG_STATE_HOME", "HOME"};
    run = Start("text w\npass\nsignal HUP\npass\npass\n");
    EXPECT_EQ(run.result.signal, SIGHUP);
    EXPECT_EQ(run.console, lostLine + "and no state folder is known (neither XDG_STATE_HOME nor HOME is set).\\r\\n\n");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"BLOCKS.BIN"});
}

// A MISSION.MLX that may be read but not written shows its missions, with
// "[read-only]" in the title; a recovery file with fewer missions says so,
// when it is written and when the next start names it.
TEST_F(DesktopSession, AReadOnlyMissionFileShowsItsMissionsAndFewerMissionsAreNamed) {
    unprivileged_ = true;
    ::chmod(dir_.path().c_str(), 0777);
    ::chmod(dir_.File("BLOCKS.BIN").c_str(), 0666);
    const std::string three = MissionEntry(kWidth10) + MissionEntry(kWidth11) + MissionEntry(kWidth12);
    WriteFile(dir_.File("MISSION.MLX"), three);
    ::chmod(dir_.File("MISSION.MLX").c_str(), 0444);
    const std::string title = std::filesystem::canonical(dir_.path()).string() + "/MISSION.MLX [read-only] - misedit";

    // All three missions are there: ">" twice reaches the third, "w" widens it.
    EditorRun run = Start("text >>w\npass 3\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.titles, (std::vector<std::string>{title, "*" + title}));
    EXPECT_EQ(Get("MISSION.MLX.unsaved"),
              MissionEntry(kWidth10) + MissionEntry(kWidth11) + MissionEntry({13, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(run.console, kUnsavedKept);
    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));

    // "[" drops the third: the line says the file holds fewer, and so does
    // the next start.
    run = Start("text [\npass\nkey 27\npass\n");
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), MissionEntry(kWidth10) + MissionEntry(kWidth11));
    EXPECT_EQ(run.console,
              "Unsaved changes kept in MISSION.MLX.unsaved; it holds 2 missions, fewer than the 3 of "
              "MISSION.MLX.\\r\\n\n");
    run = Start("key 27\npass\n");
    EXPECT_EQ(run.console,
              "misedit: MISSION.MLX.unsaved holds 2 missions that were not saved, fewer than the 3 in MISSION.MLX; "
              "renaming it to MISSION.MLX would drop the other 1.\\r\\n\n");
    EXPECT_EQ(Get("MISSION.MLX"), three);
}

// Autosave: while changes are unsaved, the recovery file is up to date at
// most 30 s (of the platform's clock) after the first change it lacks, so
// that SIGKILL loses no more; a save or undoing back to the saved missions
// removes it, and the end step brings that same file up to date.
TEST_F(DesktopSession, AutosaveKeepsTheChangesWithin30SecondsAndASaveOrUndoRemovesThem) {
    struct Case {
        const char* what;
        const char* script;
        std::string unsaved;  // the recovery file after SIGKILL, "<missing>" for none
        std::string saved;
    };
    const Case cases[] = {
        {"29.999 s after the change: not yet", "text w\npass\nclock 29999\npass\nsignal KILL\npass\n", "<missing>",
         "<missing>"},
        {"30 s after it, and not the change after",
         "text w\npass\nclock 30000\npass\ntext w\npass\nclock 29999\npass\nsignal KILL\npass\n",
         MissionEntry(kWidth11), "<missing>"},
        {"30 s after the first change it lacks, although changes go on",
         "text w\npass\nclock 20000\ntext w\npass\nclock 10000\npass\nsignal KILL\npass\n", MissionEntry(kWidth12),
         "<missing>"},
        {"undone back to the saved missions", "text w\npass\nclock 30000\npass\nkey 26\npass\nsignal KILL\npass\n",
         "<missing>", "<missing>"},
        {"saved", "text w\npass\nclock 30000\npass\ntext z\npass\nsignal KILL\npass\n", "<missing>",
         MissionEntry(kWidth11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.File("MISSION.MLX"));
        const EditorRun run = Start(c.script);
        EXPECT_EQ(run.result.signal, SIGKILL) << run.result.err;
        EXPECT_EQ(Get("MISSION.MLX.unsaved"), c.unsaved);
        EXPECT_EQ(Get("MISSION.MLX"), c.saved);
        std::vector<std::string> names = {"BLOCKS.BIN"};
        if (c.saved != "<missing>") names.push_back("MISSION.MLX");
        if (c.unsaved != "<missing>") names.push_back("MISSION.MLX.unsaved");
        EXPECT_EQ(dir_.Names(), names);
        std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
    }

    // The run's own file is brought up to date, by autosave and at the end,
    // under the name it took beside another run's file.
    std::filesystem::remove(dir_.File("MISSION.MLX"));
    WriteFile(dir_.File("MISSION.MLX.unsaved"), "an earlier run's");
    const EditorRun run =
        Start("text w\npass\nclock 30000\npass\ntext w\npass\nclock 30000\npass\ntext w\npass\nkey 27\npass\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(Get("MISSION.MLX.unsaved.2"), MissionEntry({13, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(Get("MISSION.MLX.unsaved"), "an earlier run's");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX.unsaved", "MISSION.MLX.unsaved.2"}));

    // Closing after the question's "Don't save" removes what autosave wrote.
    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
    std::filesystem::remove(dir_.File("MISSION.MLX.unsaved.2"));
    const EditorRun closed = Start("text w\npass\nclock 30000\npass\nclose\npass\ntext d\npass\n");
    EXPECT_EQ(closed.result.exitCode, 0) << closed.result.err;
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"BLOCKS.BIN"});
}

// Every start that fails hands its message to the platform, which shows
// it in a message box when standard error is no terminal; a start that
// succeeds hands none.
TEST_F(DesktopSession, AFailedStartIsReportedForAMessageBox) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> args;
        std::string missions;  // MISSION.MLX, "" for none
        bool blocks;
        int exitCode;
        std::string message;
    };
    const std::string missing = dir_.File("nowhere");
    const Case cases[] = {
        {"a folder that is not there",
         "",
         {missing},
         "",
         true,
         2,
         "misedit: " + missing + ": No such file or directory"},
        {"a bad command line", "", {"-x"}, "", true, 2, "Usage: misedit [FOLDER]"},
        {"no mouse", "nomouse\n", {}, "", true, 1, "Error: No mouse driver found."},
        {"no BLOCKS.BIN", "", {}, "", false, 2, "misedit: BLOCKS.BIN: No such file or directory (run-time error 2)"},
        {"a refused MISSION.MLX",
         "",
         {},
         MissionEntry({16, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}),
         true,
         6,
         "Error: Mission 0 in MISSION.MLX is larger than 15x31."},
        {"a MISSION.MLX cut short",
         "",
         {},
         MissionEntry(kWidth10).substr(0, 20),
         true,
         100,
         "misedit: MISSION.MLX: the file ends inside mission 0 (run-time error 100)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.File("MISSION.MLX"));
        if (!c.missions.empty()) WriteFile(dir_.File("MISSION.MLX"), c.missions);
        if (!c.blocks) std::filesystem::remove(dir_.File("BLOCKS.BIN"));
        const EditorRun run = Start(c.script, c.args);
        EXPECT_EQ(run.result.exitCode, c.exitCode) << run.result.err;
        EXPECT_EQ(run.failedStarts, std::vector<std::string>{c.message});
        WriteFile(dir_.File("BLOCKS.BIN"), Blocks());
    }
    std::filesystem::remove(dir_.File("MISSION.MLX"));
    const EditorRun run = Start("text w\npass\ntext [\npass\n");  // a stop after the start: 99
    EXPECT_EQ(run.result.exitCode, 99);
    EXPECT_TRUE(run.failedStarts.empty());
}

}  // namespace
