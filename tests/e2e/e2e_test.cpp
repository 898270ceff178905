// End-to-end runs of the real misedit in a real X server (Xvfb), worked with
// real input events (xdotool) and looked at through screenshots: what a user
// does and sees, down to the bytes of the saved mission file and the exit
// codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "display/canvas.h"
#include "runtime/error_numbers.h"
#include "tests/e2e/x_session.h"
#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"
#include "tools/demo_assets/demo_blocks.h"

namespace {

using e2e::Image;
using e2e::Rgb;

// The window is titled "<absolute path of MISSION.MLX> - misedit" (a
// leading "*" while there are unsaved changes); matched as a pattern.
const std::string kTitle = ".* - misedit";

// The environment of an editor run: the display, and in sanitizer builds
// the renderer and leak check settings that CMakeLists.txt explains.
std::vector<std::pair<std::string, std::string>> EditorEnvironment(const char* display) {
    std::vector<std::pair<std::string, std::string>> env;
    if (display != nullptr) env.push_back({"DISPLAY", display});
#ifdef E2E_SANITIZED
    env.push_back({"SDL_RENDER_DRIVER", "software"});
    env.push_back({"SDL_FRAMEBUFFER_ACCELERATION", "0"});
    env.push_back({"LSAN_OPTIONS", E2E_LSAN_OPTIONS});
#endif
    return env;
}

// --- what the screen should show ---

// The editor's 16 colours as DAC levels, and as the window shows them.
constexpr uint8_t kLevels[16][3] = {
    {0, 0, 0},  {15, 15, 15}, {31, 31, 31}, {63, 63, 63}, {15, 0, 0}, {31, 0, 0},  {63, 0, 0},  {0, 15, 0},
    {0, 31, 0}, {0, 63, 0},   {0, 0, 15},   {0, 0, 31},   {0, 0, 63}, {15, 15, 0}, {31, 31, 0}, {63, 63, 0},
};

uint8_t Intensity(uint8_t level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); }

Rgb Colour(int index) {
    return Rgb{Intensity(kLevels[index][0]), Intensity(kLevels[index][1]), Intensity(kLevels[index][2])};
}

const Rgb kBlack = Colour(0);
const Rgb kWhite = Colour(3);

// Where the 4:3 picture lies in a window of w x h pixels.
struct View {
    int x, y, w, h;
};

View PictureIn(int w, int h) {
    if (w * 3 >= h * 4) {
        const int pw = (h * 4 + 1) / 3;
        return {(w - pw) / 2, 0, pw, h};
    }
    const int ph = (w * 3 + 2) / 4;
    return {0, (h - ph) / 2, w, ph};
}

// The window pixel at the centre of canvas pixel (cx, cy).
struct Point {
    int x, y;
};

Point WindowPoint(int windowW, int windowH, int cx, int cy) {
    const View v = PictureIn(windowW, windowH);
    return {v.x + (2 * cx + 1) * v.w / 640, v.y + (2 * cy + 1) * v.h / 400};
}

Rgb CanvasPixel(const Image& image, int cx, int cy) {
    const Point p = WindowPoint(image.width, image.height, cx, cy);
    return image.At(p.x, p.y);
}

bool CellShows(const Image& image, int column, int row, int kind) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int index = kind == 0 ? 0 : demo::DemoBlocks()[kind - 1].pixels[8 * r + c];
            if (!(CanvasPixel(image, 8 * column + 8 + c, 8 * row + 8 + r) == Colour(index))) return false;
        }
    }
    return true;
}

// The frame around a playfield of w x h cells, its open corner included.
bool FrameShows(const Image& image, int w, int h) {
    for (int x = 6; x <= 8 * w + 9; ++x) {
        if (!(CanvasPixel(image, x, 6) == kWhite)) return false;
        if (8 * h + 10 <= 199 && !(CanvasPixel(image, x, 8 * h + 10) == kWhite)) return false;
    }
    for (int y = 6; y <= std::min(8 * h + 9, 199); ++y) {
        if (!(CanvasPixel(image, 6, y) == kWhite) || !(CanvasPixel(image, 8 * w + 10, y) == kWhite)) return false;
    }
    return CanvasPixel(image, 8 * w + 10, 8 * h + 10) == kBlack && CanvasPixel(image, 8 * w + 11, 100) == kBlack;
}

// The text drawn in colour 3 at (x, y) with the editor's font, and nothing
// in the character cell after it.
bool TextShows(const Image& image, int x, int y, const std::string& text) {
    static const bool ready = [] {
        display::InitCanvas();
        return true;
    }();
    (void)ready;
    display::Canvas& canvas = display::TheCanvas();
    display::ClearCanvas(canvas);
    display::DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), 3, text);
    const int end = std::min(x + 8 * static_cast<int>(text.size()) + 8, 320);
    for (int py = y; py < y + 8; ++py) {
        for (int px = x; px < end; ++px) {
            const Rgb expected = canvas[320 * py + px] == 3 ? kWhite : kBlack;
            if (!(CanvasPixel(image, px, py) == expected)) return false;
        }
    }
    return true;
}

bool MarkerOver(const Image& image, int block) {
    for (int x = 128; x < 256; ++x) {
        const bool over = x >= 120 + 8 * block && x < 128 + 8 * block;
        if (!(CanvasPixel(image, x, 182) == (over ? kWhite : kBlack))) return false;
    }
    return true;
}

// --- a session: an X server, a folder, the editor ---

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            ASSERT_FALSE(e2e::FindOnPath(tool).empty())
                << tool << " is missing: these tests need xvfb, xdotool and imagemagick (tools/deps.sh)";
        }
        server_ = e2e::StartXServer();
    }

    void TearDown() override {
        if (editor_.pid > 0) {
            ::kill(editor_.pid, SIGKILL);
            testsupport::FinishProcess(editor_, 10000);
        }
        server_.reset();
    }

    void WriteBlocks() {
        const auto blocks = demo::DemoBlockFile();
        testsupport::WriteFile(dir_.File("BLOCKS.BIN"), std::string(blocks.begin(), blocks.end()));
    }

    void StartEditor() {
        testsupport::ProcessOptions options;
        options.program = MISEDIT_PATH;
        options.cwd = dir_.path();
        options.env = EditorEnvironment(server_->display.c_str());
        editor_ = testsupport::StartProcess(options);
    }

    testsupport::ProcessResult WaitForEnd(int timeoutMs = 15000) {
        return testsupport::FinishProcess(editor_, timeoutMs);
    }

    // Waits for the editor's window and its first frame (the default frame
    // lines); keyboard input then goes to it.
    void WaitForEditor() {
        window_ = e2e::WaitForWindowShowing(server_->display, kTitle, editor_,
                                            "misedit's window showing its first frame (the frame of the default "
                                            "10 x 22 mission)",
                                            [](const Image& image) { return FrameShows(image, 10, 22); });
        Run("xdotool", {"windowfocus", "--sync", window_});
        WaitForScreen("a screenshot that gives the window's size", [](const Image&) { return true; });
    }

    // Waits until MISSION.MLX holds exactly `expected`.
    void WaitForSaved(const std::string& expected) {
        testsupport::WaitFor(
            "MISSION.MLX as saved",
            [&](std::string& seen) {
                const std::optional<std::string> saved = testsupport::ReadFile(dir_.File("MISSION.MLX"));
                seen = saved ? "a file of " + std::to_string(saved->size()) + " bytes, not the expected " +
                                   std::to_string(expected.size())
                             : "no MISSION.MLX";
                return saved == expected;
            },
            15000);
    }

    // Escape ends the editor at once, quietly, and its window goes.
    void EndWithEscape() {
        Keys({"Escape"});
        const testsupport::ProcessResult result = WaitForEnd();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        e2e::WaitForNoWindow(server_->display, kTitle);
    }

    // Takes screenshots until one satisfies `ok` and returns it. The editor
    // handles one key per frame, 70 frames a second, so this is quick on an
    // idle machine.
    Image WaitForScreen(std::string_view what, const std::function<bool(const Image&)>& ok,
                        std::source_location where = std::source_location::current()) {
        Image image = e2e::WaitForScreen(server_->display, window_, editor_, what, ok, 15000, where);
        shownWidth_ = image.width;
        shownHeight_ = image.height;
        return image;
    }

    testsupport::ProcessResult Run(const std::string& program, const std::vector<std::string>& args) {
        testsupport::ProcessResult result = e2e::RunOn(server_->display, program, args);
        EXPECT_EQ(result.exitCode, 0) << program << " failed: " << result.err;
        return result;
    }

    // Moves the pointer over canvas pixel (cx, cy) of the window as it is now.
    // The window's size is the last screenshot's: every click follows one.
    void PointAt(int cx, int cy) {
        ASSERT_GT(shownWidth_, 0) << "no screenshot taken yet";
        const Point p = WindowPoint(shownWidth_, shownHeight_, cx, cy);
        Run("xdotool", {"mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y)});
    }

    // A click at canvas pixel (cx, cy); then the pointer moves away, so that
    // it hides nothing that the test looks at.
    void Click(int cx, int cy, int button) {
        PointAt(cx, cy);
        Run("xdotool", {"click", std::to_string(button)});
        PointAt(kRestX, kRestY);
    }

    static constexpr int kRestX = 300;  // a place where no text or cell lies
    static constexpr int kRestY = 150;

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"key", "--delay", "20"};
        args.insert(args.end(), keys.begin(), keys.end());
        Run("xdotool", args);
    }

    testsupport::TempDir dir_;
    std::unique_ptr<e2e::XServer> server_;
    testsupport::RunningProcess editor_;
    std::string window_;
    int shownWidth_ = 0;  // the last screenshot's size
    int shownHeight_ = 0;
};

// The editor's session in two halves, each in a window of its own: the
// mouse paints and empties cells, and the keys change settings and missions;
// Z saves and Escape ends the editor.
TEST_F(Session, PaintWithTheMouseAndSave) {
    WriteBlocks();
    StartEditor();
    WaitForEditor();

    // Pick block 6 (the bomb) on the block row, paint cell (2, 3) with it;
    // paint cell (0, 0) and empty it again with the right button.
    Click(172, 188, 1);
    WaitForScreen("the marker over block 6", [](const Image& i) { return MarkerOver(i, 6); });
    Click(28, 36, 1);
    WaitForScreen("block 6 in cell (2, 3)", [](const Image& i) { return CellShows(i, 2, 3, 6); });
    Click(12, 12, 1);
    WaitForScreen("block 6 in cell (0, 0)", [](const Image& i) { return CellShows(i, 0, 0, 6); });
    Click(12, 12, 3);
    const Image painted =
        WaitForScreen("cell (0, 0) empty again", [](const Image& i) { return CellShows(i, 0, 0, 0); });
    EXPECT_TRUE(CellShows(painted, 2, 3, 6));
    Keys({"z"});

    WaitForSaved(testsupport::MissionEntry({10, 22, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2}, {{10 * 3 + 2, 6}}));
    EndWithEscape();
}

TEST_F(Session, SetWithTheKeysAndSave) {
    WriteBlocks();
    StartEditor();
    WaitForEditor();

    // Settings: wider, taller, bombs on, countdown up, one mission more.
    Keys({"w", "s", "b", "plus", "bracketright"});
    const Image edited = WaitForScreen("\"Lev. Cnt.([,]) : 2\"",
                                       [](const Image& i) { return TextShows(i, 128, 144, "Lev. Cnt.([,]) : 2"); });
    EXPECT_TRUE(FrameShows(edited, 11, 23));
    EXPECT_TRUE(TextShows(edited, 128, 8, "Width(Q,W)  : 11"));
    EXPECT_TRUE(TextShows(edited, 128, 16, "Height(A,S) : 23"));
    EXPECT_TRUE(TextShows(edited, 128, 32, "Bombs(B)    : Yes"));
    EXPECT_TRUE(TextShows(edited, 128, 40, "Extended(X) : No"));
    EXPECT_TRUE(TextShows(edited, 128, 56, "Countdown(+,-) : 1"));
    EXPECT_TRUE(TextShows(edited, 128, 112, "Speed(O,P)   : 1"));
    EXPECT_TRUE(TextShows(edited, 128, 136, "Level(<,>) : 0"));
    EXPECT_TRUE(TextShows(edited, 128, 160, "Z = Save"));

    // To the new mission, then save.
    Keys({"greater"});
    const Image second =
        WaitForScreen("\"Level(<,>) : 1\"", [](const Image& i) { return TextShows(i, 128, 136, "Level(<,>) : 1"); });
    EXPECT_TRUE(FrameShows(second, 10, 22));
    EXPECT_TRUE(TextShows(second, 128, 32, "Bombs(B)    : No"));
    Keys({"z"});

    WaitForSaved(testsupport::MissionEntry({11, 23, 1, 0, 1, 0, 0, 0, 0, 0, 1, 2}) +
                 testsupport::MissionEntry({10, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    EndWithEscape();
}

TEST_F(Session, ResizedWindowKeepsThePictureAndThePointerInStep) {
    WriteBlocks();
    StartEditor();
    WaitForEditor();
    Run("xdotool", {"windowsize", "--sync", window_, "900", "600"});
    // 800 x 600 in the middle, black bars of 50 pixels left and right.
    const Image resized = WaitForScreen("the frame in a window of 900 x 600",
                                        [](const Image& i) { return i.width == 900 && FrameShows(i, 10, 22); });
    ASSERT_EQ(resized.width, 900);
    ASSERT_EQ(resized.height, 600);
    EXPECT_TRUE(FrameShows(resized, 10, 22));
    EXPECT_TRUE(TextShows(resized, 128, 8, "Width(Q,W)  : 10"));
    for (int y = 0; y < 600; y += 7) {
        for (int x : {0, 49, 850, 899}) EXPECT_EQ(resized.At(x, y), kBlack) << x << "," << y;
    }

    Click(44, 52, 1);  // cell (4, 5) with block 1, the one selected at start
    const Image painted = WaitForScreen("block 1 in cell (4, 5)", [](const Image& i) { return CellShows(i, 4, 5, 1); });
    EXPECT_TRUE(CellShows(painted, 4, 5, 1));
    EXPECT_TRUE(CellShows(painted, 3, 5, 0));
    EXPECT_TRUE(CellShows(painted, 4, 4, 0));

    Keys({"Escape"});
    EXPECT_EQ(WaitForEnd().exitCode, 0);
}

TEST_F(Session, ClosingTheWindowEndsLikeEscape) {
    // Without unsaved changes the window closes at once (with them the
    // editor asks first: close_question_test.cpp).
    WriteBlocks();
    StartEditor();
    WaitForEditor();
    Run(XCLOSE_PATH, {window_});
    const testsupport::ProcessResult result = WaitForEnd();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(testsupport::ReadFile(dir_.File("MISSION.MLX")).has_value());
    e2e::WaitForNoWindow(server_->display, kTitle);
}

TEST_F(Session, BreakEndsWith255AndCaretC) {
    struct Way {
        const char* what;
        std::function<void()> send;
    };
    const Way ways[] = {
        {"SIGINT from the terminal", [this] { ::kill(editor_.pid, SIGINT); }},
        {"Ctrl+Pause in the window", [this] { Keys({"ctrl+Pause"}); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        WriteBlocks();
        StartEditor();
        WaitForEditor();
        way.send();
        const testsupport::ProcessResult result = WaitForEnd();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, rt::kBreakExitCode);
        EXPECT_EQ(result.err, "^C\r\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(testsupport::ReadFile(dir_.File("MISSION.MLX")).has_value());
    }
}

// A start that fails while standard error is no terminal (here a pipe,
// as from a desktop launcher) also says so in a message box, and the
// editor ends once it is closed.
TEST_F(Session, MissingBlockFileStopsWithRunTimeError2AndSaysSoInAMessageBox) {
    StartEditor();  // the folder holds no BLOCKS.BIN
    std::string box;
    testsupport::WaitFor(
        "a message box titled \"misedit\" (smaller than the editor's window)",
        [&](std::string& seen) {
            const std::string ended = testsupport::EndingSoFar(editor_);
            if (!ended.empty()) throw testsupport::NeverComing(ended);
            seen = e2e::RunOn(server_->display, "xwininfo", {"-root", "-tree"}, 5000, true).out;
            // Lines such as `  0x600007 "misedit": ()  200x100+0+0  +412+334`.
            std::istringstream lines(seen);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string id;
                std::string name;
                words >> id >> name;
                const size_t close = line.find(')');
                if (id.rfind("0x", 0) != 0 || name != "\"misedit\":" || close == std::string::npos) continue;
                int width = 0;
                int height = 0;
                char x = 0;
                std::istringstream size(line.substr(close + 1));
                if (size >> width >> x >> height && x == 'x' && height < 240) box = id;
            }
            return !box.empty();
        },
        15000);
    Run("xdotool", {"key", "--window", box, "Return"});
    const testsupport::ProcessResult result = WaitForEnd();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(testsupport::IsRunErrorReport(result.out, rt::kFileNotFound)) << result.out;
    EXPECT_EQ(result.err, "misedit: BLOCKS.BIN: No such file or directory (run-time error 2)\n");
}

TEST(NoDisplay, EndsWithExitCode7AndTheReason) {
    struct Case {
        const char* display;  // nullptr: not set
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, "no window system: DISPLAY and WAYLAND_DISPLAY are not set"},
        {":65000", "cannot connect to the X display :65000"},
    };
    ::unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display != nullptr ? c.display : "no DISPLAY");
        ::unsetenv("DISPLAY");
        testsupport::TempDir dir;
        testsupport::ProcessOptions options;
        options.program = MISEDIT_PATH;
        options.cwd = dir.path();
        options.env = EditorEnvironment(c.display);
        const testsupport::ProcessResult result = testsupport::RunProcess(options);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 7);
        EXPECT_EQ(result.err, std::string("Error: No display available (") + c.reason + ").\r\n");
        EXPECT_EQ(result.out, "");
    }
}

// An X display that takes the connection and never answers holds the
// editor inside its start-up; Ctrl+C in the terminal must still end it,
// with exit code 255.
TEST(StartUp, SigintWhileTheDisplayDoesNotAnswerEndsWith255) {
    // The X library tries the abstract socket "/tmp/.X11-unix/X<n>" first.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int number = 0;
    for (int candidate = 60000 + ::getpid() % 4000; number == 0 && candidate < 65000; candidate += 97) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(candidate);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), size) == 0) number = candidate;
    }
    ASSERT_NE(number, 0) << "no free display number";
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::fcntl(listener, F_SETFL, O_NONBLOCK), 0);

    ::unsetenv("WAYLAND_DISPLAY");
    testsupport::TempDir dir;
    testsupport::ProcessOptions options;
    options.program = MISEDIT_PATH;
    options.cwd = dir.path();
    const std::string display = ":" + std::to_string(number);
    options.env = EditorEnvironment(display.c_str());
    testsupport::RunningProcess editor = testsupport::StartProcess(options);

    // The editor has connected once the listener holds a connection, and
    // waits for the answer once it has sent its request on it and sleeps.
    int connection = -1;
    testsupport::WaitFor(
        "the editor to connect to the display and wait for its answer",
        [&](std::string& seen) {
            const std::string ended = testsupport::EndingSoFar(editor);
            if (!ended.empty()) throw testsupport::NeverComing(ended);
            if (connection < 0) {
                connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                seen = "no connection";
                if (connection < 0) return false;
            }
            pollfd request{connection, POLLIN, 0};
            seen = "a connection without a request";
            if (::poll(&request, 1, 0) != 1) return false;
            seen = "a request, and the editor in state " + std::string(1, testsupport::ProcessState(editor.pid));
            return testsupport::ProcessState(editor.pid) == 'S';
        },
        15000);

    ::kill(editor.pid, SIGINT);
    const testsupport::ProcessResult result = testsupport::FinishProcess(editor, 10000);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitCode, rt::kBreakExitCode);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    ::close(connection);
    ::close(listener);
}

}  // namespace
