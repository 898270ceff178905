// The real misedit as a desktop program under Xvfb (which runs no window
// manager): the title with its unsaved mark, the question before closing
// answered in SDL's message box, and Alt+Enter to full screen and back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/x_session.h"
#include "tests/support/run_process.h"
#include "tools/demo_assets/demo_blocks.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& ok, int seconds = 15) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    do {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return ok();
}

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "xwininfo"}) {
            ASSERT_FALSE(e2e::FindOnPath(tool).empty()) << tool << " is missing (tools/deps.sh installs it)";
        }
        server_ = e2e::StartXServer();
        const auto blocks = demo::DemoBlockFile();
        testsupport::WriteFile(dir_.File("BLOCKS.BIN"), std::string(blocks.begin(), blocks.end()));
        testsupport::ProcessOptions options;
        options.program = MISEDIT_PATH;
        options.cwd = dir_.path();
        options.env = {{"DISPLAY", server_->display}};
#ifdef E2E_SANITIZED
        options.env.push_back({"SDL_RENDER_DRIVER", "software"});
        options.env.push_back({"LSAN_OPTIONS", E2E_LSAN_OPTIONS});
#endif
        editor_ = testsupport::StartProcess(options);
        path_ = std::filesystem::canonical(dir_.path()).string() + "/MISSION.MLX";
        window_ = e2e::WaitForWindow(server_->display, Quoted(path_ + " - misedit"));
        ASSERT_FALSE(window_.empty()) << "no window titled with the mission file's path";
        Xdo({"windowfocus", "--sync", window_});
    }
    void TearDown() override {
        if (editor_.pid > 0) testsupport::FinishProcess(editor_, 1);
    }

    // The title as a pattern that matches it exactly.
    static std::string Quoted(const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    }
    testsupport::ProcessResult Xdo(const std::vector<std::string>& args) {
        return e2e::RunOn(server_->display, "xdotool", args);
    }
    // The id of the message box titled "misedit" (xdotool's search does not
    // find SDL's message boxes; the window tree lists them).
    std::string MessageBox() {
        const auto tree = e2e::RunOn(server_->display, "xwininfo", {"-root", "-tree"});
        std::smatch m;
        const std::regex box(R"((0x[0-9a-f]+) "misedit")");
        return std::regex_search(tree.out, m, box) ? m[1].str() : "";
    }

    std::unique_ptr<e2e::XServer> server_;
    testsupport::TempDir dir_;
    testsupport::RunningProcess editor_;
    std::string path_;
    std::string window_;
};

TEST_F(Desktop, TitleMarksTheChangeAndClosingAsksBeforeSaving) {
    Xdo({"key", "--window", window_, "w"});
    EXPECT_TRUE(WaitFor([&] { return e2e::WindowExists(server_->display, Quoted("*" + path_ + " - misedit")); }));

    ASSERT_EQ(e2e::RunOn(server_->display, XCLOSE_PATH, {window_}).exitCode, 0);
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = MessageBox()).empty(); })) << "no question appeared";
    Xdo({"key", "--window", box, "Return"});  // Save, the default button

    const testsupport::ProcessResult result = testsupport::FinishProcess(editor_, 15000);
    editor_.pid = -1;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    const auto saved = testsupport::ReadFile(dir_.File("MISSION.MLX"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->substr(0, 2), "\x0B\x16");  // the width 11
    EXPECT_FALSE(std::filesystem::exists(dir_.File("MISSION.MLX.unsaved")));
}

TEST_F(Desktop, AltEnterWithoutAWindowManagerCoversTheScreenAndComesBack) {
    Xdo({"windowsize", "--sync", window_, "640", "480"});
    const e2e::Image before = e2e::Screenshot(server_->display, window_);
    ASSERT_EQ(before.width, 640);

    Xdo({"key", "--window", window_, "alt+Return"});
    e2e::Image full;
    ASSERT_TRUE(WaitFor([&] {
        full = e2e::Screenshot(server_->display, window_);
        return full.width == 1024 && full.height == 768;
    })) << "the window did not cover the 1024x768 screen";
    // The 4:3 picture fills the screen's height, centred: the frame's top
    // left corner (canvas 6, 6) is white, the bars beside it black.
    const e2e::Rgb white{255, 255, 255};
    EXPECT_TRUE(WaitFor([&] {
        full = e2e::Screenshot(server_->display, window_);
        return full.At(6 * 1024 / 320 + 1, 6 * 768 / 200 + 1) == white;
    }));
    EXPECT_EQ(full.At(0, 0), (e2e::Rgb{0, 0, 0}));

    Xdo({"key", "--window", window_, "alt+Return"});
    e2e::Image back;
    EXPECT_TRUE(WaitFor([&] {
        back = e2e::Screenshot(server_->display, window_);
        return back.width == 640 && back.height == 480;
    })) << "the window did not come back to 640x480";
    EXPECT_TRUE(WaitFor([&] {
        back = e2e::Screenshot(server_->display, window_);
        return back.At(6 * 2 + 1, 6 * 480 / 200 + 1) == white;
    }));
    Xdo({"key", "--window", window_, "Escape"});
}

}  // namespace
