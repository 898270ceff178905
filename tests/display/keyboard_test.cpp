// The keyboard buffer: order, room for 15 keys, key pairs and Ctrl+Break.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display/fake/fake_platform.h"
#include "display/keyboard.h"
#include "tests/support/run_process.h"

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

TEST_F(KeyboardTest, HoldsFifteenKeysOfEitherKind) {
    // Cycle the ring first so that the full buffer wraps round its end.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(PushCharKey(1));
        ReadKey();
    }
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(PushCharKey(static_cast<uint8_t>('A' + i)));
        ASSERT_TRUE(PushScanKey(static_cast<uint8_t>(59 + i)));
    }
    EXPECT_TRUE(PushScanKey(80)) << "the fifteenth key, a pair";
    EXPECT_FALSE(PushScanKey(81)) << "a sixteenth pair";
    EXPECT_FALSE(PushCharKey('!')) << "a sixteenth character";
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(ReadKey(), 'A' + i);
        ASSERT_EQ(ReadKey(), 0);
        ASSERT_EQ(ReadKey(), 59 + i);
    }
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 80);
    EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, AScanCodeWaitsOutsideTheBufferOnceItsZeroIsRead) {
    ASSERT_TRUE(PushScanKey(75));
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(PushCharKey('x'));
    ASSERT_FALSE(PushCharKey('y'));
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(PushCharKey('z')) << "reading the 0 frees the pair's place";
    EXPECT_FALSE(PushCharKey('y'));
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 75) << "the scan code comes next";
    for (int i = 0; i < 14; ++i) ASSERT_EQ(ReadKey(), 'x');
    EXPECT_EQ(ReadKey(), 'z');
    EXPECT_FALSE(KeyPressed());

    // The scan code alone still counts as a waiting key, and a reset or a
    // break forgets it.
    ASSERT_TRUE(PushScanKey(80));
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());
    ResetKeyboard();
    EXPECT_FALSE(KeyPressed());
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
    const testsupport::TempDir folder;
    const std::filesystem::path dir = folder.path();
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
}

}  // namespace
