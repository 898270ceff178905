#include "editor/keys.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "display/keyboard.h"
#include "editor/questions.h"
#include "runtime/error_numbers.h"
#include "runtime/files.h"
#include "tests/editor/scratch_dir.h"
#include "tests/support/run_process.h"

namespace editor {
namespace {

using M = missions::MissionRecord;

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display::ResetKeyboard();
        missions::ResetMissions(state_->set);
    }
    void TearDown() override {
        display::ResetKeyboard();
        rt::InjectFailure(0, 0);
    }

    EditorState& state() { return *state_; }
    missions::MissionSet& set() { return state_->set; }

    // Types one character and runs the pass that reads it.
    void Type(uint8_t code) {
        ASSERT_TRUE(display::PushCharKey(code));
        HandleKey(state());
    }

    std::unique_ptr<EditorState> state_ = std::make_unique<EditorState>();
};

bool SameRecord(const missions::MissionRecord& a, const missions::MissionRecord& b) {
    return missions::HeaderBytes(a) == missions::HeaderBytes(b) && a.cells == b.cells;
}

// One key on one header field of the current mission: the field starts at
// `before` and must end at `after`, every other byte unchanged. A `scan` key
// arrives as 0 and then its scan code, over two passes.
struct FieldCase {
    bool scan;
    uint8_t code;
    uint8_t M::*field;
    uint8_t before;
    uint8_t after;
};

constexpr FieldCase kFieldCases[] = {
    // width: 6..14, one-sided
    {false, 'q', &M::width, 10, 9},
    {false, 'Q', &M::width, 7, 6},
    {false, 'q', &M::width, 6, 6},
    {false, 'q', &M::width, 15, 14},
    {false, 'q', &M::width, 0, 0},
    {false, 'w', &M::width, 13, 14},
    {false, 'W', &M::width, 6, 7},
    {false, 'w', &M::width, 14, 14},
    {false, 'w', &M::width, 15, 15},
    {false, 'w', &M::width, 0, 1},
    // height: 20..30
    {false, 'a', &M::height, 22, 21},
    {false, 'A', &M::height, 20, 20},
    {false, 'a', &M::height, 31, 30},
    {false, 's', &M::height, 29, 30},
    {false, 'S', &M::height, 30, 30},
    {false, 's', &M::height, 31, 31},
    {false, 's', &M::height, 3, 4},
    // flags: 1 only from 0
    {false, 'b', &M::bombs, 0, 1},
    {false, 'B', &M::bombs, 1, 0},
    {false, 'b', &M::bombs, 2, 0},
    {false, 'x', &M::extended, 0, 1},
    {false, 'X', &M::extended, 1, 0},
    {false, 'x', &M::extended, 255, 0},
    // counters: 8-bit wrapping
    {false, '-', &M::countdown, 0, 255},
    {false, '-', &M::countdown, 10, 9},
    {false, '+', &M::countdown, 255, 0},
    {false, '+', &M::countdown, 10, 11},
    {false, 'e', &M::singleCount, 0, 255},
    {false, 'E', &M::singleCount, 5, 4},
    {false, 'r', &M::singleCount, 255, 0},
    {false, 'R', &M::singleCount, 5, 6},
    {false, 'd', &M::doubleCount, 0, 255},
    {false, 'D', &M::doubleCount, 5, 4},
    {false, 'f', &M::doubleCount, 255, 0},
    {false, 'F', &M::doubleCount, 5, 6},
    {false, 'c', &M::tripleCount, 0, 255},
    {false, 'C', &M::tripleCount, 5, 4},
    {false, 'v', &M::tripleCount, 255, 0},
    {false, 'V', &M::tripleCount, 5, 6},
    {false, 't', &M::morlixCount, 0, 255},
    {false, 'T', &M::morlixCount, 5, 4},
    {false, 'y', &M::morlixCount, 255, 0},
    {false, 'Y', &M::morlixCount, 5, 6},
    // speed 1..9, preview 0..4
    {false, 'o', &M::speed, 1, 1},
    {false, 'O', &M::speed, 2, 1},
    {false, 'o', &M::speed, 0, 0},
    {false, 'o', &M::speed, 12, 11},
    {false, 'p', &M::speed, 9, 9},
    {false, 'P', &M::speed, 0, 1},
    {false, 'p', &M::speed, 12, 12},
    {false, 'k', &M::preview, 0, 0},
    {false, 'K', &M::preview, 3, 2},
    {false, 'k', &M::preview, 7, 6},
    {false, 'l', &M::preview, 4, 4},
    {false, 'L', &M::preview, 0, 1},
    {false, 'l', &M::preview, 7, 7},
    // only "+" and "-" step the countdown
    {false, '=', &M::countdown, 5, 5},
    {false, '_', &M::countdown, 5, 5},
    {false, '1', &M::countdown, 5, 5},
    {false, 13, &M::countdown, 5, 5},
    {false, 3, &M::countdown, 5, 5},
    {false, 132, &M::countdown, 5, 5},  // a character above 127 (a with diaeresis in code page 850)
    // keys without a character act through their scan codes
    {true, 75, &M::preview, 2, 1},        // cursor left = "K"
    {true, 80, &M::speed, 1, 2},          // cursor down = "P"
    {true, 79, &M::speed, 3, 2},          // End = "O"
    {true, 81, &M::width, 10, 9},         // Page Down = "Q"
    {true, 82, &M::singleCount, 0, 1},    // Insert = "R"
    {true, 83, &M::height, 22, 23},       // Delete = "S"
    {true, 65, &M::height, 22, 21},       // F7 = "A"
    {true, 66, &M::bombs, 0, 1},          // F8 = "B"
    {true, 67, &M::tripleCount, 0, 255},  // F9 = "C"
    {true, 68, &M::doubleCount, 0, 255},  // F10 = "D"
    {true, 72, &M::preview, 2, 2},        // cursor up
    {true, 77, &M::preview, 2, 2},        // cursor right
    {true, 71, &M::speed, 3, 3},          // Home
    {true, 73, &M::speed, 3, 3},          // Page Up
    {true, 61, &M::countdown, 5, 5},      // F3
    {true, 63, &M::countdown, 5, 5},      // F5
    {true, 64, &M::countdown, 5, 5},      // F6
    // scan codes in the lower-case letter range act as those letters
    {true, 113, &M::width, 10, 9},       // Alt+F10 = "q"
    {true, 115, &M::height, 22, 23},     // Ctrl+Left = "s"
    {true, 118, &M::tripleCount, 0, 1},  // Ctrl+Page Down = "v"
    {true, 106, &M::preview, 2, 2},      // Alt+F3 = "j"
};

TEST_F(KeysTest, EachKeyChangesItsFieldAsTheTableSays) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(testing::Message() << (c.scan ? "scan code " : "code ") << int(c.code) << " from "
                                        << int(c.before));
        missions::ResetMissions(set());
        missions::MissionRecord& mission = missions::CurrentMission(set());
        mission.cells[3] = 4;
        mission.*c.field = c.before;
        missions::MissionRecord expected = mission;
        expected.*c.field = c.after;

        if (c.scan) {
            ASSERT_TRUE(display::PushScanKey(c.code));
            HandleKey(state());
            EXPECT_EQ(state().lastKey, 0);
            EXPECT_EQ(mission.*c.field, c.before) << "the 0 of a key pair does nothing";
            HandleKey(state());
        } else {
            ASSERT_TRUE(display::PushCharKey(c.code));
            HandleKey(state());
        }
        EXPECT_EQ(state().lastKey, c.code);
        EXPECT_EQ(int(mission.*c.field), int(c.after));
        EXPECT_TRUE(SameRecord(mission, expected));
        EXPECT_EQ(set().count, 1);
        EXPECT_EQ(set().current, 0);
    }
}

// Keys on current and count: the set starts with `count` missions at
// `current`.
struct SetCase {
    bool scan;
    uint8_t code;
    uint8_t count, current;
    uint8_t countAfter, currentAfter;
};

constexpr SetCase kSetCases[] = {
    {false, '<', 3, 0, 3, 2},     {false, ',', 3, 0, 3, 2}, {false, '<', 3, 2, 3, 1},
    {false, '>', 3, 2, 3, 0},     {false, '.', 3, 2, 3, 0}, {false, '>', 3, 0, 3, 1},
    {false, '<', 1, 0, 1, 0},     {false, '>', 1, 0, 1, 0}, {false, '[', 5, 4, 4, 3},
    {false, '{', 5, 4, 4, 3},     {false, '[', 5, 1, 4, 1}, {false, '[', 1, 0, 1, 0},
    {false, ']', 100, 7, 100, 7}, {false, '}', 5, 4, 6, 4}, {false, ']', 1, 0, 2, 0},
    {true, 60, 3, 0, 3, 2},   // F2 = "<"
    {true, 62, 3, 2, 3, 0},   // F4 = ">"
    {true, 123, 5, 4, 4, 3},  // Alt+4 = "{"
    {true, 125, 1, 0, 2, 0},  // Alt+6 = "}"
};

TEST_F(KeysTest, LevelAndCountKeysStepTheSet) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " count " << int(c.count) << " current "
                                        << int(c.current));
        missions::ResetMissions(set());
        set().count = c.count;
        set().current = c.current;
        if (c.scan) {
            ASSERT_TRUE(display::PushScanKey(c.code));
            HandleKey(state());
        } else {
            ASSERT_TRUE(display::PushCharKey(c.code));
        }
        HandleKey(state());
        EXPECT_EQ(int(set().count), int(c.countAfter));
        EXPECT_EQ(int(set().current), int(c.currentAfter));
    }
}

TEST_F(KeysTest, KeysWorkOnTheMissionShownAfterAStep) {
    set().count = 3;
    Type('>');
    Type('w');
    Type('>');
    Type('b');
    EXPECT_EQ(set().missions[0].width, 10);
    EXPECT_EQ(set().missions[1].width, 11);
    EXPECT_EQ(set().missions[2].bombs, 1);
    EXPECT_EQ(set().missions[1].bombs, 0);
}

TEST_F(KeysTest, AddedMissionIsTheSlotsOldContents) {
    // "]" then "." at the last mission shows the new slot, default if unused.
    Type(']');
    Type('.');
    EXPECT_EQ(set().current, 1);
    EXPECT_TRUE(SameRecord(missions::CurrentMission(set()), missions::DefaultMission()));

    // Lowering the count and raising it again brings the slot back.
    Type('+');
    Type('[');
    EXPECT_EQ(set().count, 1);
    EXPECT_EQ(set().current, 0);
    Type(']');
    EXPECT_EQ(set().current, 0);
    Type('>');
    EXPECT_EQ(missions::CurrentMission(set()).countdown, 1);
}

TEST_F(KeysTest, LastKeyKeepsItsValueWhenNoKeyWaits) {
    Type('1');
    EXPECT_EQ(state().lastKey, '1');
    HandleKey(state());
    EXPECT_EQ(state().lastKey, '1');
    Type(kEscape);
    EXPECT_EQ(state().lastKey, kEscape);
    EXPECT_TRUE(SameRecord(missions::CurrentMission(set()), missions::DefaultMission()));
}

TEST_F(KeysTest, OneKeyPerPassInTypedOrder) {
    ASSERT_TRUE(display::PushCharKey('w'));
    ASSERT_TRUE(display::PushCharKey('w'));
    ASSERT_TRUE(display::PushCharKey('q'));
    HandleKey(state());
    EXPECT_EQ(missions::CurrentMission(set()).width, 11);
    HandleKey(state());
    EXPECT_EQ(missions::CurrentMission(set()).width, 12);
    HandleKey(state());
    EXPECT_EQ(missions::CurrentMission(set()).width, 11);
}

TEST_F(KeysTest, SaveKeyWritesTheFileAndReportsAFailure) {
    testsupport::TempDir dir{testsupport::FolderUse::kWorkIn};
    Type('w');
    Type('z');
    EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName).size(), 12u + 11u * 22u);
    EXPECT_EQ(state().saveError, 0);

    const editor_test::Bytes saved = editor_test::ReadFile(missions::kMissionFileName);
    Type('w');
    rt::InjectFailure(3, ENOSPC);
    Type('Z');
    rt::InjectFailure(0, 0);
    EXPECT_EQ(state().saveError, 101);
    EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName), saved);
    EXPECT_EQ(missions::CurrentMission(set()).width, 12);

    Type(19);  // Ctrl+S saves too
    EXPECT_EQ(state().saveError, 0);
    EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName).size(), 12u + 12u * 22u);
}

TEST_F(KeysTest, CtrlSSavesAsZ) {
    testsupport::TempDir dir{testsupport::FolderUse::kWorkIn};
    Type('w');
    Type(19);
    EXPECT_EQ(state().lastKey, 19);
    EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName).size(), 12u + 11u * 22u);
    EXPECT_FALSE(HasUnsavedChanges(state()));
}

// F1 (0 and 59) shows the keys; the next key only takes them away, also
// Escape and a key pair, whose scan code goes with its 0.
TEST_F(KeysTest, F1ShowsTheKeysUntilTheNextKey) {
    struct Case {
        bool scan;
        uint8_t code;
    };
    for (const Case c : {Case{false, kEscape}, Case{false, 'w'}, Case{true, 75}, Case{true, 59}}) {
        SCOPED_TRACE(int(c.code));
        state().lastKey = 0;
        ASSERT_TRUE(display::PushScanKey(59));
        HandleKey(state());
        HandleKey(state());
        ASSERT_TRUE(Showing(state().question));
        EXPECT_EQ(state().question.text, &kKeysShown);
        const uint8_t lastKey = state().lastKey;
        ASSERT_TRUE(c.scan ? display::PushScanKey(c.code) : display::PushCharKey(c.code));
        HandleKey(state());
        HandleKey(state());
        EXPECT_FALSE(Showing(state().question));
        EXPECT_EQ(state().lastKey, lastKey);
        EXPECT_TRUE(SameRecord(missions::CurrentMission(set()), missions::DefaultMission()));
    }
    // ";" has the code of F1's scan code but is no key without a character.
    Type(';');
    EXPECT_FALSE(Showing(state().question));
}

// While the close question is shown every key is its: the answers act, and
// no other key, character or scan code, reaches a command.
TEST_F(KeysTest, TheCloseQuestionTakesEveryKey) {
    struct Case {
        bool scan;
        uint8_t code;
        bool shown;    // the question is still shown
        bool closing;  // the window is to close
        bool saved;    // MISSION.MLX was written
    };
    const Case cases[] = {
        {false, 's', false, true, true},  {false, 'S', false, true, true},  {false, 13, false, true, true},
        {false, 'd', false, true, false}, {false, 'D', false, true, false}, {false, kEscape, false, false, false},
        {false, 'w', true, false, false}, {false, 'z', true, false, false}, {false, 26, true, false, false},
        {true, 83, true, false, false},  // Delete: its scan code is the code of "S"
        {true, 32, true, false, false},  // Alt+D
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.scan ? "scan code " : "code ") << int(c.code));
        testsupport::TempDir dir{testsupport::FolderUse::kWorkIn};
        missions::ResetMissions(set());
        ClearHistory(state().history);
        MarkSaved(state());
        state().closing = false;
        state().lastKey = 0;
        Type('w');
        AskToClose(state());
        ASSERT_TRUE(Showing(state().question));
        if (c.scan) {
            ASSERT_TRUE(display::PushScanKey(c.code));
            HandleKey(state());
            EXPECT_TRUE(Showing(state().question)) << "the 0 of a pair answers nothing";
            HandleKey(state());
        } else {
            Type(c.code);
        }
        EXPECT_EQ(Showing(state().question), c.shown);
        EXPECT_EQ(state().closing, c.closing);
        EXPECT_EQ(std::filesystem::exists(missions::kMissionFileName), c.saved);
        EXPECT_EQ(state().lastKey, 'w');
        EXPECT_EQ(missions::CurrentMission(set()).width, 11);
        EXPECT_EQ(state().history.undoable, 1) << "no step but the W";
        // Closing again asks again while changes are unsaved; while the
        // question is shown it changes nothing.
        AskToClose(state());
        EXPECT_EQ(Showing(state().question), !c.saved);
        Withdraw(state().question);
        state().asking = Asking::kNothing;
    }
}

// A save over a MISSION.MLX that another program wrote since the editor
// read or saved it asks first: O overwrites, Escape leaves both as they are.
TEST_F(KeysTest, SaveAsksBeforeOverwritingAFileChangedOnDisk) {
    testsupport::TempDir dir{testsupport::FolderUse::kWorkIn};
    const editor_test::Bytes other = {1, 2, 3};
    for (const uint8_t answer : {uint8_t{kEscape}, uint8_t{'o'}}) {
        SCOPED_TRACE(int(answer));
        missions::ResetMissions(set());
        MarkSaved(state());  // no MISSION.MLX yet
        Type('w');
        editor_test::WriteFile(missions::kMissionFileName, other);
        Type('z');
        ASSERT_TRUE(Showing(state().question));
        EXPECT_EQ(state().question.text, &kChangedOnDiskQuestion);
        EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName), other);
        Type('q');  // no command while it is shown
        EXPECT_EQ(missions::CurrentMission(set()).width, 11);
        Type(answer);
        EXPECT_FALSE(Showing(state().question));
        EXPECT_EQ(state().lastKey, 'z');
        if (answer == kEscape) {
            EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName), other);
            EXPECT_TRUE(HasUnsavedChanges(state()));
        } else {
            EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName).size(), 12u + 11u * 22u);
            EXPECT_FALSE(HasUnsavedChanges(state()));
            // Saved by the editor: the next save asks nothing.
            Type('q');
            Type('z');
            EXPECT_FALSE(Showing(state().question));
            EXPECT_EQ(editor_test::ReadFile(missions::kMissionFileName).size(), 12u + 10u * 22u);
        }
        std::filesystem::remove(missions::kMissionFileName);
    }
}

TEST_F(KeysTest, CtrlBreakEndsTheProgramWith255) {
    testsupport::TempDir dir{testsupport::FolderUse::kWorkIn};
    display::NoteBreak();
    ASSERT_TRUE(display::PushCharKey('z'));
    EXPECT_EXIT(HandleKey(state()), ::testing::ExitedWithCode(rt::kBreakExitCode), "");
    EXPECT_FALSE(std::filesystem::exists(missions::kMissionFileName));
}

}  // namespace
}  // namespace editor
