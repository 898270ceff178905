#include "display/sdl/sdl_window.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "display/console.h"
#include "display/sdl/frame_pixels.h"
#include "display/sdl/sdl_keyboard.h"
#include "display/sdl/sdl_mouse.h"
#include "display/vga.h"
#include "editor/exit_codes.h"
#include "runtime/run_error.h"

namespace display::sdl {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
// Mode 13h's refresh rate: WaitRetrace returns on the ticks of this clock.
constexpr int64_t kRetracesPerSecond = 70;

struct Window {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool open;
    // The window must be drawn again although the frame is the same (it was
    // exposed, resized, or the palette changed).
    bool stale;
    int64_t epoch;  // the monotonic time of retrace tick 0, in nanoseconds
};

Window g_window{};
Dac g_dac{};
std::array<uint32_t, 256> g_colours{};  // the DAC as ARGB pixels
Canvas g_shown{};                       // the frame on the screen

int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kNanosPerSecond);
    ts.tv_nsec = static_cast<long>(deadline % kNanosPerSecond);
    // A signal (SIGINT) ends the sleep early; sleep on to the deadline.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// The first tick of the retrace clock after `now`.
int64_t NextTick(int64_t now) {
    if (g_window.epoch == 0) g_window.epoch = now;
    const int64_t tick = (now - g_window.epoch) * kRetracesPerSecond / kNanosPerSecond + 1;
    return g_window.epoch + tick * kNanosPerSecond / kRetracesPerSecond;
}

void UpdateColours() {
    for (size_t i = 0; i < g_dac.size(); ++i) {
        const PaletteEntry e = g_dac[i];
        g_colours[i] = 0xFF000000u | (uint32_t{DacLevelTo8Bit(e.red)} << 16) |
                       (uint32_t{DacLevelTo8Bit(e.green)} << 8) | uint32_t{DacLevelTo8Bit(e.blue)};
    }
}

void CloseWindow() {
    if (g_window.texture != nullptr) SDL_DestroyTexture(g_window.texture);
    if (g_window.renderer != nullptr) SDL_DestroyRenderer(g_window.renderer);
    if (g_window.window != nullptr) SDL_DestroyWindow(g_window.window);
    g_window.texture = nullptr;
    g_window.renderer = nullptr;
    g_window.window = nullptr;
    g_window.open = false;
    SDL_Quit();
}

// Video cannot start: the message on the text screen and exit code 7.
[[noreturn]] void NoDisplay(const char* reason) {
    constexpr std::string_view kHead = "Error: No display available (";
    constexpr std::string_view kTail = ").\r\n";
    std::array<char, 320> line{};
    size_t used = kHead.copy(line.data(), kHead.size());
    const size_t room = line.size() - used - kTail.size();
    const size_t reasonSize = std::min(std::strlen(reason), room);
    std::memcpy(line.data() + used, reason, reasonSize);
    used += reasonSize;
    used += kTail.copy(line.data() + used, kTail.size());
    CloseWindow();
    ConsoleWrite(std::string_view(line.data(), used));
    std::exit(editor::kExitNoDisplay);
}

// SDL starts its "offscreen" or "dummy" driver when it finds no window
// system; neither shows anything, so they count as no display unless the
// user asked for one of them.
bool IsHeadlessDriver(const char* driver) {
    if (driver == nullptr) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    return chosen == nullptr || std::strstr(chosen, driver) == nullptr;
}

bool IsSet(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
}

// Why no window system could be reached, as far as the environment tells.
struct Reason {
    std::array<char, 200> chars;
};

const char* NoWindowSystemReason(Reason& reason) {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (IsSet("DISPLAY")) {
        std::snprintf(reason.chars.data(), reason.chars.size(), "cannot connect to the X display %s", x11);
    } else if (IsSet("WAYLAND_DISPLAY")) {
        std::snprintf(reason.chars.data(), reason.chars.size(), "cannot connect to the Wayland display %s", wayland);
    } else {
        std::snprintf(reason.chars.data(), reason.chars.size(),
                      "no window system: DISPLAY and WAYLAND_DISPLAY are not set");
    }
    return reason.chars.data();
}

// Without a runtime folder no Wayland compositor can be reached, and trying
// would only leave the Wayland library's complaint on standard error.
void SkipUnreachableWayland() {
    if (IsSet("SDL_VIDEODRIVER") || IsSet("XDG_RUNTIME_DIR") || IsSet("WAYLAND_SOCKET")) return;
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && wayland[0] == '/') return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
}

void OpenWindow() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SkipUnreachableWayland();
    Reason reason{};
    if (SDL_Init(SDL_INIT_VIDEO) != 0) NoDisplay(NoWindowSystemReason(reason));
    if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) NoDisplay(NoWindowSystemReason(reason));

    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = InitialScale(usable.w, usable.h);
    g_window.window = SDL_CreateWindow("misedit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                       240 * scale, SDL_WINDOW_RESIZABLE);
    if (g_window.window == nullptr) NoDisplay(SDL_GetError());
    SDL_SetWindowMinimumSize(g_window.window, kScreenWidth, 240);

    g_window.renderer = SDL_CreateRenderer(g_window.window, -1, 0);
    if (g_window.renderer == nullptr) {
        g_window.renderer = SDL_CreateRenderer(g_window.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (g_window.renderer == nullptr) NoDisplay(SDL_GetError());
    g_window.texture = SDL_CreateTexture(g_window.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         kScreenWidth, kScreenHeight);
    if (g_window.texture == nullptr) NoDisplay(SDL_GetError());

    SDL_ShowCursor(SDL_DISABLE);  // only the editor's own pointer shows
    SDL_StartTextInput();
    g_window.open = true;
}

// Draws g_shown through the DAC, scaled into the picture's place, with the
// bars black.
void Present() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_window.texture, nullptr, &pixels, &pitch) == 0) {
        ConvertFrame(g_shown, g_colours, static_cast<uint8_t*>(pixels), pitch);
        SDL_UnlockTexture(g_window.texture);
    }
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(g_window.renderer, &outW, &outH);
    const ViewRect view = FitPicture(outW, outH);
    const SDL_Rect target{view.x, view.y, view.w, view.h};
    SDL_SetRenderDrawColor(g_window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_window.renderer);
    SDL_RenderCopy(g_window.renderer, g_window.texture, nullptr, &target);
    SDL_RenderPresent(g_window.renderer);
    g_window.stale = false;
}

void PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                RequestClose();
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        RequestClose();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        MouseFocusLost();
                        break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        g_window.stale = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                g_window.stale = true;
                break;
            case SDL_KEYDOWN:
            case SDL_TEXTINPUT:
                KeyboardEvent(event);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                MouseEvent(event);
                break;
            default:
                break;
        }
    }
    KeyboardEndOfPump();
}

}  // namespace

bool WindowOpen() { return g_window.open; }

SDL_Window* TheWindow() { return g_window.window; }

ViewRect PictureInWindow() {
    int w = 0;
    int h = 0;
    if (g_window.window != nullptr) SDL_GetWindowSize(g_window.window, &w, &h);
    return FitPicture(w, h);
}

void ToggleFullscreen() {
    if (!g_window.open) return;
    const uint32_t flags = SDL_GetWindowFlags(g_window.window);
    const bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(g_window.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    g_window.stale = true;
}

}  // namespace display::sdl

namespace display {

void SetGraphicsMode() {
    using namespace display::sdl;
    if (!g_window.open) {
        // Until the window takes Ctrl+C as Ctrl+Break, SIGINT ends the
        // program at once with 255, also while a display that does not
        // answer holds up the start.
        rt::InstallBreakExit();
        OpenWindow();
        ResetKeyboardPump();
        StartBreakSignal();
    }
    // The mode switch clears the picture to index 0.
    g_shown.fill(0);
    UpdateColours();
    Present();
}

void SetTextMode() {
    using namespace display::sdl;
    if (!g_window.open) return;
    StopBreakSignal();
    CloseWindow();
}

void UploadPalette(const PaletteEntry* entries, uint16_t count, uint8_t first, uint16_t wait) {
    using namespace display::sdl;
    // The window takes the whole upload between two frames, so the batches
    // that `wait` asks for would change nothing on the screen.
    (void)wait;
    if (count == 0) return;
    StoreDacEntries(g_dac, entries, count, first);
    UpdateColours();
    // The picture on the screen takes the new colours at once.
    if (g_window.open) Present();
}

void WaitRetrace() {
    using namespace display::sdl;
    SleepUntil(NextTick(Now()));
    if (g_window.open) PumpEvents();
}

void ShowFrame(const Canvas& frame) {
    using namespace display::sdl;
    if (!g_window.open) return;
    if (!g_window.stale && frame == g_shown) return;
    g_shown = frame;
    Present();
}

}  // namespace display
