// The fake platform: when script input takes effect, what it records in
// memory and in the record folder, and how a program linked with it is
// configured from the environment.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/canvas.h"
#include "display/console.h"
#include "display/fake/fake_platform.h"
#include "display/keyboard.h"
#include "display/mouse.h"
#include "display/vga.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using namespace display;

std::vector<std::string> Lines(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(FakePlatformTest, InputOfAPassTakesEffectAtItsRetrace) {
    fake::LoadScript(
        "mouse 10 20 1\n"
        "key 97\n"
        "pass\n"
        "pass\n"  // no new input: the pointer stays
        "mouse 30 40\n"
        "scan 75\n"
        "pass\n");
    EXPECT_FALSE(KeyPressed()) << "nothing before the first retrace";
    EXPECT_EQ(MouseRead().x, 0);

    WaitRetrace();
    MouseState m = MouseRead();
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 20);
    EXPECT_EQ(m.buttons, 1);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_FALSE(KeyPressed());

    WaitRetrace();
    m = MouseRead();
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.buttons, 1);
    EXPECT_FALSE(KeyPressed());

    WaitRetrace();
    m = MouseRead();
    EXPECT_EQ(m.x, 30);
    EXPECT_EQ(m.y, 40);
    EXPECT_EQ(m.buttons, 0);
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 75);
    EXPECT_EQ(fake::TheRecord().retraces, 3);
    EXPECT_EQ(fake::TheRecord().mouseReads, 4);
}

TEST(FakePlatformTest, RecordsTheCallsInOrder) {
    fake::LoadScript("mouse 5 6\npass\nkey 27\npass\n");
    std::array<PaletteEntry, 256> palette{};
    palette[1] = {63, 0, 0};
    palette[255] = {1, 2, 3};
    Canvas frame{};

    SetGraphicsMode();
    UploadPalette(palette.data(), 256, 0, 0);
    EXPECT_EQ(MouseReset().present, 1);
    MouseSetXRange(0, 319);
    MouseSetYRange(199, 0);
    WaitRetrace();
    frame[0] = 1;
    ShowFrame(frame);
    WaitRetrace();
    frame[0] = 2;
    ShowFrame(frame);
    SetTextMode();
    ConsoleWrite("Error: No mouse driver found.\r\n");

    const fake::Record& r = fake::TheRecord();
    EXPECT_EQ(r.events,
              Lines({"graphics", "palette 256 0 0", "reset 1", "xrange 0 319", "yrange 199 0", "retrace 1", "present 1",
                     "retrace 2", "present 2", "text", "console Error: No mouse driver found.\\r\\n"}));
    EXPECT_EQ(r.modeSwitches, (std::vector<fake::Mode>{fake::Mode::kGraphics, fake::Mode::kText}));
    EXPECT_EQ(r.dac[1].red, 63);
    EXPECT_EQ(r.dac[255].blue, 3);
    EXPECT_EQ(r.paletteUploads, 1);
    EXPECT_EQ(r.mouseResets, 1);
    EXPECT_TRUE(r.xRange.set);
    EXPECT_EQ(r.xRange.low, 0);
    EXPECT_EQ(r.xRange.high, 319);
    EXPECT_EQ(r.yRange.low, 0);
    EXPECT_EQ(r.yRange.high, 199) << "the bounds are ordered";
    EXPECT_EQ(r.framesPresented, 2);
    EXPECT_EQ(r.lastFrame[0], 2);
    EXPECT_EQ(r.console, "Error: No mouse driver found.\r\n");
}

TEST(FakePlatformTest, ThePointerIsConfinedToTheRangesSet) {
    struct Case {
        int16_t scriptX, scriptY;
        int16_t xa, xb, ya, yb;  // the ranges as the program gives them
        int16_t wantX, wantY;
    };
    const Case cases[] = {
        {400, 250, 0, 319, 0, 199, 319, 199}, {400, 250, 319, 0, 199, 0, 319, 199},
        {-5, -7, 0, 319, 0, 199, 0, 0},       {100, 100, 0, 319, 0, 199, 100, 100},
        {100, 100, 50, 50, 60, 60, 50, 60},   {-32768, 32767, -10, -20, 5, 3, -20, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scriptX << "," << c.scriptY);
        fake::LoadScript("mouse " + std::to_string(c.scriptX) + " " + std::to_string(c.scriptY) + " 3\n");
        MouseReset();
        MouseSetXRange(c.xa, c.xb);
        MouseSetYRange(c.ya, c.yb);
        WaitRetrace();
        const MouseState m = MouseRead();
        EXPECT_EQ(m.x, c.wantX);
        EXPECT_EQ(m.y, c.wantY);
        EXPECT_EQ(m.buttons, 3);
    }
}

TEST(FakePlatformTest, AResetGivesTheDriverRangesBack) {
    fake::LoadScript("mouse 600 300\n");
    MouseReset();
    WaitRetrace();
    EXPECT_EQ(MouseRead().x, 600);
    EXPECT_EQ(MouseRead().y, 199);
    MouseSetXRange(0, 319);
    EXPECT_EQ(MouseRead().x, 319);
    MouseReset();
    EXPECT_EQ(MouseRead().x, 600);
}

TEST(FakePlatformTest, NoMouseMakesTheResetReportNoDriver) {
    fake::LoadScript("nomouse\n");
    const MouseDriverInfo info = MouseReset();
    EXPECT_EQ(info.present, 0);
    EXPECT_EQ(fake::TheRecord().events, Lines({"reset 0"}));
}

TEST(FakePlatformTest, KeysFindingTheBufferFullAreDropped) {
    std::string script;
    for (int i = 0; i < 14; ++i) script += "key 65\n";
    script += "scan 80\nkey 66\nkey 67\nbreak\n";
    fake::LoadScript(script);
    WaitRetrace();
    EXPECT_EQ(fake::TheRecord().events, Lines({"retrace 1", "dropped 66", "dropped 67"}));
    EXPECT_TRUE(KeyPressed());
}

TEST(FakePlatformTest, ConsoleTextIsLoggedWithControlCodesEscaped) {
    fake::LoadScript("");
    ConsoleWrite("^C\r\n");
    ConsoleWrite("a\\b\t\x7F\xE9");
    EXPECT_EQ(fake::TheRecord().events, Lines({"console ^C\\r\\n", "console a\\\\b\\x09\\x7F\xE9"}));
    EXPECT_EQ(fake::TheRecord().console, "^C\r\na\\b\t\x7F\xE9");
}

TEST(FakePlatformTest, AskingForAPassBeyondTheScriptEndsWith99) {
    EXPECT_EXIT(
        {
            fake::LoadScript("pass 2\n");
            WaitRetrace();
            WaitRetrace();
            WaitRetrace();
        },
        ::testing::ExitedWithCode(99), "^fake: script ran out at pass 3\n$");
}

TEST(FakePlatformTest, LoadingABadScriptSaysWhyAndStartsEmpty) {
    fake::LoadScript("key 1\n");
    WaitRetrace();
    std::string error;
    EXPECT_FALSE(fake::LoadScript("key 1\nkey 999\n", error));
    EXPECT_EQ(error, "line 2: a code must be a number from 0 to 255");
    EXPECT_TRUE(fake::TheRecord().events.empty());
    EXPECT_FALSE(KeyPressed());
    EXPECT_EXIT(WaitRetrace(), ::testing::ExitedWithCode(99), "ran out at pass 1");
}

TEST(FakePlatformTest, WritesTheRecordFiles) {
    testsupport::TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "nested" / "record";
    fake::LoadScript("pass\nshot second\nshot copy\npass\npass\n");
    fake::RecordInto(folder.string());

    std::array<PaletteEntry, 3> entries{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    UploadPalette(entries.data(), 3, 254, 1);
    Canvas frame{};
    for (int pass = 1; pass <= 3; ++pass) {
        WaitRetrace();
        frame.fill(static_cast<uint8_t>(pass));
        ShowFrame(frame);
    }

    EXPECT_EQ(ReadAll(folder / "events.log"), Joined({"palette 3 254 1", "retrace 1", "present 1", "retrace 2",
                                                      "present 2", "retrace 3", "present 3"}));
    EXPECT_EQ(ReadAll(folder / "events.log"), Joined(fake::TheRecord().events));

    const std::string palette = ReadAll(folder / "palette.bin");
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_EQ(palette.substr(254 * 3), std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_EQ(palette.substr(0, 6), std::string("\x07\x08\x09\x00\x00\x00", 6));

    for (const char* name : {"second.bin", "copy.bin"}) {
        const std::string shot = ReadAll(folder / name);
        ASSERT_EQ(shot.size(), 64000u) << name;
        EXPECT_EQ(shot, std::string(64000, '\x02')) << name;
    }
    EXPECT_EQ(ReadAll(folder / "last.bin"), std::string(64000, '\x03'));
    EXPECT_FALSE(fs::exists(folder / "first.bin"));
    ASSERT_EQ(fake::TheRecord().shots.count("second"), 1u);
    EXPECT_EQ(fake::TheRecord().shots.at("second")[123], 2);
}

// Runs the probe program with the given environment additions, the
// script and record variables of the test's own environment removed.
testsupport::ProcessResult RunProbe(const std::vector<std::pair<std::string, std::string>>& env) {
    testsupport::ProcessOptions options;
    options.program = FAKE_PROBE_PATH;
    options.unset = {"MISEDIT_SCRIPT", "MISEDIT_RECORD"};
    options.env = env;
    return testsupport::RunProcess(options);
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(FakePlatformProcessTest, TakesScriptAndRecordFolderFromTheEnvironment) {
    testsupport::TempDir dir;
    const fs::path script = fs::path(dir.path()) / "session.txt";
    const fs::path record = fs::path(dir.path()) / "record";
    WriteFile(script, "mouse 500 7 2\npass\nshot moved\nkey 27\npass\n");
    const testsupport::ProcessResult r = RunProbe({{"MISEDIT_SCRIPT", script}, {"MISEDIT_RECORD", record}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll(record / "events.log"), Joined({"graphics", "reset 1", "xrange 319 0", "yrange 0 199",
                                                      "retrace 1", "present 1", "retrace 2", "present 2", "text"}));
    // The pointer read in pass 1 shows in the frame of pass 2, confined to x 319.
    const std::string moved = ReadAll(record / "moved.bin");
    ASSERT_EQ(moved.size(), 64000u);
    EXPECT_EQ(moved[7 * 320 + 319], 3);
    EXPECT_EQ(moved.find_first_not_of('\0', 0), size_t{7 * 320 + 319});
    EXPECT_EQ(ReadAll(record / "last.bin"), moved);
}

TEST(FakePlatformProcessTest, NoMouseFromTheScript) {
    testsupport::TempDir dir;
    WriteFile(dir.File("s.txt"), "nomouse\n");
    EXPECT_EQ(RunProbe({{"MISEDIT_SCRIPT", dir.File("s.txt")}, {"MISEDIT_RECORD", dir.File("r")}}).exitCode, 1);
    EXPECT_EQ(ReadAll(dir.File("r/events.log")), Joined({"graphics", "reset 0", "text", "console no mouse\\r\\n"}));
}

TEST(FakePlatformProcessTest, ScriptProblemsEndWith99) {
    testsupport::TempDir dir;
    WriteFile(dir.File("short.txt"), "pass 2\n");
    WriteFile(dir.File("bad.txt"), "mouse 1 2\nclick\n");
    const std::string bad = dir.File("bad.txt");
    const std::string missing = dir.File("missing.txt");
    const struct {
        std::vector<std::pair<std::string, std::string>> env;
        std::string err;
    } cases[] = {
        {{{"MISEDIT_SCRIPT", dir.File("short.txt")}}, "fake: script ran out at pass 3\n"},
        {{{"MISEDIT_SCRIPT", bad}}, "fake: script " + bad + ", line 2: unknown command \"click\"\n"},
        {{{"MISEDIT_SCRIPT", missing}}, "fake: cannot open script " + missing + ": No such file or directory\n"},
        {{}, "fake: script ran out at pass 1\n"},  // no script: no passes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const testsupport::ProcessResult r = RunProbe(c.env);
        EXPECT_EQ(r.exitCode, 99);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
