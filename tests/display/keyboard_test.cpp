// The keyboard buffer: order, room for 15 codes, key pairs and Ctrl+Break.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "display/keyboard.h"
#include "tests/fake_platform/fake_platform.h"

namespace {

using namespace display;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { fake::LoadScript(""); }  // also empties the buffer
};

TEST_F(KeyboardTest, KeysComeOutInTheOrderTheyWentIn) {
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0) << "nothing waiting";
    ASSERT_TRUE(PushCharKey('a'));
    ASSERT_TRUE(PushScanKey(75));
    ASSERT_TRUE(PushCharKey(27));
    ASSERT_TRUE(PushCharKey(0));  // a character code 0 is stored like any other
    const uint8_t want[] = {'a', 0, 75, 27, 0};
    for (uint8_t code : want) {
        EXPECT_TRUE(KeyPressed());
        EXPECT_EQ(ReadKey(), code);
    }
    EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, HoldsFifteenCodesAndRefusesAPairWithoutTwoPlaces) {
    // Cycle the ring first so that the full buffer wraps round its end.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(PushCharKey(1));
        ReadKey();
    }
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(PushCharKey(static_cast<uint8_t>('A' + i)));
    EXPECT_FALSE(PushScanKey(80)) << "one place left, a pair needs two";
    EXPECT_TRUE(PushCharKey('Z'));
    EXPECT_FALSE(PushCharKey('!')) << "the sixteenth code";
    for (int i = 0; i < 14; ++i) ASSERT_EQ(ReadKey(), 'A' + i);
    EXPECT_EQ(ReadKey(), 'Z');
    EXPECT_FALSE(KeyPressed());

    for (int i = 0; i < 13; ++i) ASSERT_TRUE(PushCharKey('x'));
    EXPECT_TRUE(PushScanKey(80)) << "two places left";
    EXPECT_FALSE(PushCharKey('y'));
}

TEST_F(KeyboardTest, ResetForgetsKeysAndBreak) {
    PushCharKey('q');
    NoteBreak();
    ResetKeyboard();
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
}

TEST_F(KeyboardTest, ANotedBreakCountsAsAWaitingKey) {
    NoteBreak();
    EXPECT_TRUE(KeyPressed());
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(KeyboardTest, ReadingABreakWritesCaretCAndEndsWith255) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("keyboard_break_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    EXPECT_EXIT(
        {
            fake::RecordInto(dir.string());
            PushCharKey('z');
            PushScanKey(72);
            NoteBreak();
            ReadKey();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadAll(dir / "events.log"), "console ^C\\r\\n\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
