// The real misedit as a desktop program under Xvfb (which runs no window
// manager): the title with its unsaved mark, the question before closing
// asked in the editor's own picture (answered there with the keyboard and
// the mouse, SIGTERM while it is shown), Alt+Enter to full screen and back,
// and the X server going away under a running editor.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error_numbers.h"
#include "tests/e2e/x_session.h"
#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"
#include "tools/demo_assets/demo_blocks.h"

namespace {

const e2e::Rgb kWhite{255, 255, 255};
// Palette entry 10, the inside of a question's box.
const e2e::Rgb kQuestionBlue{0, 0, 60};

struct Point {
    int x;
    int y;
};

// Where the middle of canvas pixel (cx, cy) lies in a window as big as the
// image: the picture is stretched to 4:3 and centred.
Point WindowPoint(const e2e::Image& image, int cx, int cy) {
    int w = image.width;
    int h = image.height;
    if (w * 3 > h * 4) {
        w = h * 4 / 3;
    } else {
        h = w * 3 / 4;
    }
    return {(image.width - w) / 2 + (2 * cx + 1) * w / 640, (image.height - h) / 2 + (2 * cy + 1) * h / 400};
}

e2e::Rgb CanvasPixel(const e2e::Image& image, int cx, int cy) {
    const Point p = WindowPoint(image, cx, cy);
    return image.At(p.x, p.y);
}

// The close question's box over the middle of the picture: its inside at
// (24, 100), left of the choices and below the lines (the pointer may be in
// the middle).
bool ShowsTheQuestion(const e2e::Image& image) { return CanvasPixel(image, 24, 100) == kQuestionBlue; }

// True when some pixel is white: the editor has drawn its first frame (the
// playfield's frame lines), which no window shows before.
bool ShowsWhite(const e2e::Image& image) {
    for (int y = 0; y < image.height; y += 2) {
        for (int x = 0; x < image.width; ++x) {
            if (image.At(x, y) == kWhite) return true;
        }
    }
    return false;
}

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            ASSERT_FALSE(e2e::FindOnPath(tool).empty()) << tool << " is missing (tools/deps.sh installs it)";
        }
        server_ = e2e::StartXServer();
        PrepareDesktop();
        const auto blocks = demo::DemoBlockFile();
        testsupport::WriteFile(dir_.File("BLOCKS.BIN"), std::string(blocks.begin(), blocks.end()));
        PrepareFolder();
        options_.program = MISEDIT_PATH;
        options_.cwd = dir_.path();
        options_.env = {{"DISPLAY", server_->display}};
#ifdef E2E_SANITIZED
        options_.env.push_back({"SDL_RENDER_DRIVER", "software"});
        options_.env.push_back({"LSAN_OPTIONS", E2E_LSAN_OPTIONS});
#endif
        editor_ = testsupport::StartProcess(options_);
        path_ = std::filesystem::canonical(dir_.path()).string() + "/MISSION.MLX";
        window_ = e2e::WaitForWindowShowing(server_->display, Quoted(path_ + " - misedit"), editor_,
                                            "misedit's window, titled with the mission file's path, showing its "
                                            "first frame",
                                            ShowsWhite);
        Xdo({"windowfocus", "--sync", window_});
    }
    void TearDown() override {
        if (editor_.pid > 0) {
            ::kill(editor_.pid, SIGKILL);
            testsupport::FinishProcess(editor_, 10000);
        }
    }

    // Writes what the editor is to find in its folder besides BLOCKS.BIN.
    virtual void PrepareFolder() {}
    // Starts what is to run on the display before the editor.
    virtual void PrepareDesktop() {}

    // The title as a pattern that matches it exactly.
    static std::string Quoted(const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    }
    testsupport::ProcessResult Xdo(const std::vector<std::string>& args) {
        return e2e::RunOn(server_->display, "xdotool", args);
    }
    // Asks to close the window (changes being unsaved) and waits until the
    // question shows in the picture; returns that screenshot.
    e2e::Image CloseAndWaitForTheQuestion() {
        EXPECT_EQ(e2e::RunOn(server_->display, XCLOSE_PATH, {window_}).exitCode, 0);
        return e2e::WaitForScreen(server_->display, window_, editor_, "the close question in the picture",
                                  ShowsTheQuestion, 15000);
    }
    // A click with the left button at canvas pixel (cx, cy) of a window as
    // big as `shown`.
    void Click(const e2e::Image& shown, int cx, int cy) {
        const Point p = WindowPoint(shown, cx, cy);
        EXPECT_EQ(Xdo({"mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y)}).exitCode, 0);
        EXPECT_EQ(Xdo({"click", "1"}).exitCode, 0);
    }

    std::unique_ptr<e2e::XServer> server_;
    testsupport::TempDir dir_;
    testsupport::ProcessOptions options_;  // the editor's run
    testsupport::RunningProcess editor_;
    std::string path_;
    std::string window_;
};

TEST_F(Desktop, TitleMarksTheChangeAndClosingAsksBeforeSaving) {
    Xdo({"key", "--window", window_, "w"});
    e2e::WaitForTitle(server_->display, Quoted("*" + path_ + " - misedit"), editor_);

    CloseAndWaitForTheQuestion();
    Xdo({"key", "--window", window_, "Return"});  // Save

    const testsupport::ProcessResult result = testsupport::FinishProcess(editor_, 15000);
    EXPECT_TRUE(result.exited) << testsupport::Ending(result);
    EXPECT_EQ(result.exitCode, 0);
    const auto saved = testsupport::ReadFile(dir_.File("MISSION.MLX"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->substr(0, 2), "\x0B\x16");  // the width 11
    EXPECT_FALSE(std::filesystem::exists(dir_.File("MISSION.MLX.unsaved")));
}

// The question is the editor's own picture, not a window of its own: a
// click on its Don't save closes without saving.
TEST_F(Desktop, AClickOnTheQuestionsDontSaveClosesWithoutSaving) {
    Xdo({"key", "--window", window_, "w"});
    e2e::WaitForTitle(server_->display, Quoted("*" + path_ + " - misedit"), editor_);
    const e2e::Image shown = CloseAndWaitForTheQuestion();
    Click(shown, 144, 112);
    const testsupport::ProcessResult result = testsupport::FinishProcess(editor_, 15000);
    EXPECT_TRUE(result.exited) << testsupport::Ending(result);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"BLOCKS.BIN"});
}

// Ctrl+Shift+Z redoes what Ctrl+Z undid, as Ctrl+Y does.
TEST_F(Desktop, CtrlShiftZRedoes) {
    const std::string changed = Quoted("*" + path_ + " - misedit");
    Xdo({"key", "--window", window_, "w"});
    e2e::WaitForTitle(server_->display, changed, editor_);
    Xdo({"key", "--window", window_, "ctrl+z"});
    e2e::WaitForTitle(server_->display, Quoted(path_ + " - misedit"), editor_);
    Xdo({"key", "--window", window_, "ctrl+shift+z"});
    e2e::WaitForTitle(server_->display, changed, editor_, 5000);
}

// A session manager's SIGTERM, a hang-up and Ctrl+C in the terminal while
// the question is shown keep the changes and end the editor as they do
// without the question: by the signal, or with 255 and "^C" for SIGINT.
class SignalWhileAsking : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(SignalWhileAsking, KeepsTheChangesAndEndsAsWithoutTheQuestion) {
    const int signal = GetParam();
    Xdo({"key", "--window", window_, "w"});
    e2e::WaitForTitle(server_->display, Quoted("*" + path_ + " - misedit"), editor_);
    CloseAndWaitForTheQuestion();
    ASSERT_EQ(::kill(editor_.pid, signal), 0);
    const testsupport::ProcessResult result = testsupport::FinishProcess(editor_, 15000);
    const std::string kept = "Unsaved changes kept in MISSION.MLX.unsaved.\r\n";
    if (signal == SIGINT) {
        EXPECT_TRUE(result.exited) << testsupport::Ending(result);
        EXPECT_EQ(result.exitCode, rt::kBreakExitCode);
        EXPECT_EQ(result.err, "^C\r\n" + kept);
    } else {
        EXPECT_FALSE(result.exited) << testsupport::Ending(result);
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(result.err, kept);
    }
    const auto unsaved = testsupport::ReadFile(dir_.File("MISSION.MLX.unsaved"));
    ASSERT_TRUE(unsaved.has_value());
    EXPECT_EQ(unsaved->substr(0, 2), "\x0B\x16");  // the width 11
    EXPECT_FALSE(std::filesystem::exists(dir_.File("MISSION.MLX")));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileAsking, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST_F(Desktop, AltEnterWithoutAWindowManagerCoversTheScreenAndComesBack) {
    Xdo({"windowsize", "--sync", window_, "640", "480"});
    auto screen = [this](std::string_view what, const std::function<bool(const e2e::Image&)>& ok,
                         std::source_location where = std::source_location::current()) {
        return e2e::WaitForScreen(server_->display, window_, editor_, what, ok, 15000, where);
    };
    screen("the window at 640x480", [](const e2e::Image& i) { return i.width == 640 && i.height == 480; });

    Xdo({"key", "--window", window_, "alt+Return"});
    // The 4:3 picture fills the screen's height, centred: the frame's top
    // left corner (canvas 6, 6) is white, the bars beside it black.
    const e2e::Image full = screen("the picture covering the 1024x768 screen", [](const e2e::Image& i) {
        return i.width == 1024 && i.height == 768 && i.At(6 * 1024 / 320 + 1, 6 * 768 / 200 + 1) == kWhite;
    });
    EXPECT_EQ(full.At(0, 0), (e2e::Rgb{0, 0, 0}));

    Xdo({"key", "--window", window_, "alt+Return"});
    screen("the picture back in the window at 640x480", [](const e2e::Image& i) {
        return i.width == 640 && i.height == 480 && i.At(6 * 2 + 1, 6 * 480 / 200 + 1) == kWhite;
    });
    Xdo({"key", "--window", window_, "Escape"});
    EXPECT_EQ(testsupport::FinishProcess(editor_, 15000).exitCode, 0);
}

// Without a window manager nothing holds a window to its minimum size; the
// editor's window grows back to 320x240 when another client makes it
// smaller.
TEST_F(Desktop, WithoutAWindowManagerTheWindowKeepsItsMinimumSize) {
    Xdo({"windowsize", window_, "100", "100"});
    e2e::WaitForScreen(server_->display, window_, editor_, "the window back at 320x240",
                       [](const e2e::Image& i) { return i.width == 320 && i.height == 240; });
    Xdo({"windowsize", window_, "500", "100"});
    e2e::WaitForScreen(server_->display, window_, editor_, "the window at 500x240",
                       [](const e2e::Image& i) { return i.width == 500 && i.height == 240; });
    Xdo({"key", "--window", window_, "Escape"});
    EXPECT_EQ(testsupport::FinishProcess(editor_, 15000).exitCode, 0);
}

// Under a window manager (openbox) that makes the window full screen by
// itself, Alt+Enter brings it back to its size.
class UnderAWindowManager : public Desktop {
  protected:
    void PrepareDesktop() override {
        ASSERT_FALSE(e2e::FindOnPath("openbox").empty()) << "openbox is missing (tools/deps.sh installs it)";
        ASSERT_FALSE(e2e::FindOnPath("wmctrl").empty()) << "wmctrl is missing (tools/deps.sh installs it)";
        testsupport::ProcessOptions options;
        options.program = e2e::FindOnPath("openbox");
        options.args = {"--sm-disable"};
        options.env = {{"DISPLAY", server_->display}, {"HOME", home_.path()}};
        wm_ = testsupport::StartProcess(options);
        // _NET_SUPPORTING_WM_CHECK comes as openbox takes the display, before
        // it loads its theme and fonts (seconds on a loaded machine), and a
        // window mapped meanwhile waits for it; _OB_THEME and the client list
        // come once that is done and openbox handles its requests.
        testsupport::WaitFor(
            "openbox ready (its theme and client list on the root window)",
            [&](std::string& seen) {
                seen =
                    e2e::RunOn(server_->display, "xprop", {"-root", "_OB_THEME", "_NET_CLIENT_LIST"}, 5000, true).out;
                return seen.find("_OB_THEME(") != std::string::npos &&
                       seen.find("_NET_CLIENT_LIST(") != std::string::npos;
            },
            30000);
    }
    void TearDown() override {
        Desktop::TearDown();
        if (wm_.pid > 0) {
            ::kill(wm_.pid, SIGKILL);
            testsupport::FinishProcess(wm_, 10000);
        }
    }
    testsupport::TempDir home_;
    testsupport::RunningProcess wm_;
};

TEST_F(UnderAWindowManager, AltEnterLeavesAFullScreenThatTheWindowManagerMade) {
    const e2e::Image before = e2e::WaitForScreen(server_->display, window_, editor_, "the window's size",
                                                 [](const e2e::Image& i) { return i.width > 0; });
    ASSERT_LT(before.width, 1024);
    ASSERT_EQ(e2e::RunOn(server_->display, "wmctrl", {"-i", "-r", window_, "-b", "add,fullscreen"}).exitCode, 0);
    e2e::WaitForScreen(server_->display, window_, editor_, "the window made full screen by openbox",
                       [](const e2e::Image& i) { return i.width == 1024 && i.height == 768; });
    Xdo({"key", "--window", window_, "alt+Return"});
    e2e::WaitForScreen(server_->display, window_, editor_, "the window back at its size",
                       [&](const e2e::Image& i) { return i.width == before.width && i.height == before.height; });
    // And once more, the editor's own full screen and back.
    Xdo({"key", "--window", window_, "alt+Return"});
    e2e::WaitForScreen(server_->display, window_, editor_, "the editor's full screen",
                       [](const e2e::Image& i) { return i.width == 1024 && i.height == 768; });
    Xdo({"key", "--window", window_, "alt+Return"});
    e2e::WaitForScreen(server_->display, window_, editor_, "the window back at its size again",
                       [&](const e2e::Image& i) { return i.width == before.width && i.height == before.height; });
    Xdo({"key", "--window", window_, "Escape"});
    EXPECT_EQ(testsupport::FinishProcess(editor_, 15000).exitCode, 0);
}

// The X server dies under the editor (killed outright, so the editor sees
// its connection drop, not a goodbye): exit code 7 and the lost display
// named on standard error, with what was not saved kept beside MISSION.MLX.
class LostDisplay : public Desktop {
  protected:
    // Two missions as the editor saves them: the 10 x 22 default with block
    // 3 in its first cell, and an 8 x 20 one with extended play, countdown 5,
    // speed 3, preview 1 and block 6 in cell (5, 0) (so its byte 5 is 1).
    static std::string Missions() {
        return testsupport::MissionEntry({0x0A, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02},
                                         {{0, 3}}) +
               testsupport::MissionEntry({0x08, 0x14, 0x00, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01},
                                         {{5, 6}});
    }
    void PrepareFolder() override { testsupport::WriteFile(dir_.File("MISSION.MLX"), Missions()); }

    // Switches bombs on in the first mission, a change not saved.
    void ChangeBombs() {
        Xdo({"key", "--window", window_, "b"});
        e2e::WaitForTitle(server_->display, Quoted("*" + path_ + " - misedit"), editor_);
    }

    // Kills the X server and checks how the editor ended: exit code 7, the
    // lost display named, MISSION.MLX as it was, and with `changed` the
    // recovery file holding the set a save would have written (the bombs
    // switched on), its temporary file gone.
    void KillServerAndExpectTheEnd(bool changed) {
        const std::string display = server_->display;
        ::kill(server_->process.pid, SIGKILL);
        testsupport::FinishProcess(server_->process, 10000);
        ExpectTheEnd(changed, "the connection to the X display " + display + " was closed");
    }

    // The end of a lost display: `reason` in the message.
    void ExpectTheEnd(bool changed, const std::string& reason) {
        const testsupport::ProcessResult result = testsupport::FinishProcess(editor_, 15000);

        EXPECT_TRUE(result.exited) << testsupport::Ending(result);
        EXPECT_EQ(result.exitCode, 7);
        const std::string lost = "Error: Lost the display (" + reason + ").\r\n";
        EXPECT_EQ(result.err, changed ? "Unsaved changes kept in MISSION.MLX.unsaved.\r\n" + lost : lost);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(testsupport::ReadFile(dir_.File("MISSION.MLX")), Missions());
        if (changed) {
            std::string expected = Missions();
            expected[2] = '\x01';
            EXPECT_EQ(testsupport::ReadFile(dir_.File("MISSION.MLX.unsaved")), expected);
            EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX", "MISSION.MLX.unsaved"}));
        } else {
            EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX"}));
        }
    }
};

TEST_F(LostDisplay, KeepsTheUnsavedChangesAndEndsWith7) {
    ChangeBombs();
    KillServerAndExpectTheEnd(true);
}

TEST_F(LostDisplay, WithoutChangesEndsWith7AndKeepsNothing) { KillServerAndExpectTheEnd(false); }

// Another client destroys the window (xdotool windowclose): a lost display
// as well, with no X error on the terminal.
TEST_F(LostDisplay, AWindowDestroyedByAnotherClientIsALostDisplay) {
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "with a change" : "without changes");
        if (changed) ChangeBombs();
        Xdo({"windowclose", window_});
        ExpectTheEnd(changed, "the window was closed by another program");
        if (!changed) break;
        std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
        editor_ = testsupport::StartProcess(options_);
        window_ = e2e::WaitForWindowShowing(server_->display, Quoted(path_ + " - misedit"), editor_,
                                            "misedit's window again", ShowsWhite);
    }
}

// The session ends while the editor asks whether to save: the changes are
// kept once and the loss reported once.
TEST_F(LostDisplay, WhileTheCloseQuestionIsOpenKeepsTheChangesOnce) {
    ChangeBombs();
    CloseAndWaitForTheQuestion();
    KillServerAndExpectTheEnd(true);
}

}  // namespace
