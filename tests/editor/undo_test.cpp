#include "editor/undo.h"

#include <gtest/gtest.h>

#include <memory>

#include "editor/editor_state.h"
#include "editor/keys.h"

namespace editor {
namespace {

class UndoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        missions::ResetMissions(state_->set);
        ClearHistory(state_->history);
    }
    void Keys(std::string_view codes) {
        for (char c : codes) RunKeyCommand(*state_, static_cast<uint8_t>(c));
    }
    missions::MissionRecord& Mission(int i) { return state_->set.missions[i]; }
    std::unique_ptr<EditorState> state_ = std::make_unique<EditorState>();
};

constexpr char kUndo = 26;
constexpr char kRedo = 25;

TEST_F(UndoTest, CommandsThatChangeNothingAreNoSteps) {
    // Four Q take the width from 10 to 6; the fifth and sixth change nothing,
    // nor do the moves between missions or a save that is not asked for.
    Keys("qqqqqq");
    Keys("]>");  // a step (the count), then a move
    Keys("<");
    Keys(std::string(1, kUndo));  // the added mission
    EXPECT_EQ(state_->set.count, 1);
    Keys(std::string(1, kUndo));  // the fourth Q, not the sixth
    EXPECT_EQ(Mission(0).width, 7);
    Keys(std::string(3, kUndo));
    EXPECT_EQ(Mission(0).width, 10);
    Keys(std::string(1, kUndo));  // nothing left: no change
    EXPECT_EQ(Mission(0).width, 10);
    Keys(std::string(5, kRedo));
    EXPECT_EQ(Mission(0).width, 6);
    EXPECT_EQ(state_->set.count, 2);
}

TEST_F(UndoTest, UndoMakesTheStepsMissionCurrentAndFewerMissionsComeBack) {
    Keys("]]>>b");  // three missions, mission 2 gets bombs
    ASSERT_EQ(state_->set.current, 2);
    Keys("<<");
    Keys(std::string(1, kUndo));
    EXPECT_EQ(state_->set.current, 2);
    EXPECT_EQ(Mission(2).bombs, 0);
    Keys("[[");  // back to one mission; the current one goes with them
    EXPECT_EQ(state_->set.current, 0);
    Keys(std::string(1, kUndo));
    EXPECT_EQ(state_->set.count, 2);
    EXPECT_EQ(state_->set.current, 1);
    Keys(std::string(1, kRedo));
    EXPECT_EQ(state_->set.count, 1);
    EXPECT_EQ(state_->set.current, 0);
}

TEST_F(UndoTest, TheNewest1000StepsAreKept) {
    // 1001 steps of "+" (the countdown wraps at 256): undoing them all
    // stops one short, at the value after the first.
    for (int i = 0; i < kUndoSteps + 1; ++i) Keys("+");
    ASSERT_EQ(Mission(0).countdown, (kUndoSteps + 1) % 256);
    for (int i = 0; i < kUndoSteps + 5; ++i) Keys(std::string(1, kUndo));
    EXPECT_EQ(Mission(0).countdown, 1);
    for (int i = 0; i < kUndoSteps; ++i) Keys(std::string(1, kRedo));
    EXPECT_EQ(Mission(0).countdown, (kUndoSteps + 1) % 256);
}

}  // namespace
}  // namespace editor
