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

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include "display/break_signal.h"
#include "display/console.h"
#include "display/desktop.h"
#include "display/exit_codes.h"
#include "display/frame_pixels.h"
#include "display/sdl/gpu_probe.h"
#include "display/sdl/sdl_keyboard.h"
#include "display/sdl/sdl_mouse.h"
#include "display/vga.h"
#include "runtime/run_error.h"

namespace display::sdl {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
// The window's smallest height: the picture's 200 rows at 4:3.
constexpr int kMinimumHeight = 240;

struct Window {
    SDL_Window* window;
    SDL_Renderer* renderer;  // nullptr when the picture goes to the window's surface
    SDL_Texture* texture;
    SDL_Surface* frame;  // the surface path: the frame as 320x200 pixels
    bool open;
    bool closeRequested;
    bool cursorShown;
    ViewRect lastView;  // the surface path: where the picture was drawn last
    int dirtyFirst;     // the surface path: canvas rows changed since then
    int dirtyLast;
    bool ownFullscreen;  // full screen as a screen-sized window (no window manager)
    SDL_Rect windowed;   // the window's place before that
    // The window must be drawn again although the frame is the same (it was
    // exposed, resized, or the palette changed).
    bool stale;
    int64_t epoch;  // the monotonic time of retrace tick 0, in nanoseconds
};

Window g_window{};
std::array<char, 4200> g_title{"misedit"};
pid_t g_displayOwner = -1;  // the process that opened the window
::Window g_xWindow = 0;     // the window as the X server knows it
// Another client destroyed the window (xdotool windowclose, xkill's
// kin): noted by the X error and event handlers, acted on by the pump.
volatile bool g_windowGone = false;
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
    if (g_window.frame != nullptr) SDL_FreeSurface(g_window.frame);
    g_window.frame = nullptr;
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
    rt::Halt(kExitNoDisplay);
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

// True when the renderer draws on the processor: SDL's own software
// renderer, or OpenGL on a software rasteriser (Mesa's llvmpipe, softpipe).
bool RendersInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
    if (name == nullptr) return false;
    return std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
           std::strstr(name, "Software Rasterizer") != nullptr;
}

// A dropped connection to the X server ends the editor with exit code 7:
// Xlib calls this and must not get control back. SDL shows a message box
// from a forked copy of the editor, which inherits this handler: a copy that
// loses its connection only ends, quietly and with a failure, so that the
// box counts as not answered. It ends with a bare _exit: the end steps and
// the temporary files of its copied tables belong to the editor, which
// still runs, keeps the changes itself and must not find a temporary file
// it is writing gone. The editor loses its own connection too when the
// server went away; its end steps run first (it keeps the changes), so that
// the message is the last line.
int OnLostDisplay(Display*) {
    if (::getpid() != g_displayOwner) ::_exit(1);
    rt::RunExitSteps(kExitNoDisplay);
    const char* name = SDL_getenv("DISPLAY");
    std::array<char, 320> line{};
    const int size = std::snprintf(line.data(), line.size(),
                                   "Error: Lost the display (the connection to the X display %s was closed).\r\n",
                                   name != nullptr ? name : "");
    ConsoleWrite(std::string_view(line.data(), static_cast<size_t>(std::clamp(size, 0, 319))));
    rt::Halt(kExitNoDisplay);
}

// The window destroyed by another client is a lost display too: exit code
// 7 after the end steps, and no X error on the terminal.
[[noreturn]] void OnWindowGone() {
    rt::RunExitSteps(kExitNoDisplay);
    ConsoleWrite("Error: Lost the display (the window was closed by another program).\r\n");
    rt::Halt(kExitNoDisplay);
}

// X errors come back from requests made on a window that is gone; they
// say so, and any other one is not worth ending the editor for (Xlib's own
// handler would print it and end the program with 1, keeping nothing).
int OnXError(Display*, XErrorEvent* error) {
    if (g_xWindow != 0 && error->resourceid == g_xWindow) g_windowGone = true;
    return 0;
}

// True when a window manager runs (one that follows the desktop standards
// says so on the root window).
bool HasWindowManager() {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_window.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* x = info.info.x11.display;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format,
                                          &count, &left, &data);
    const bool found = status == Success && data != nullptr && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

void CatchLostDisplay() {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(g_window.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        g_displayOwner = ::getpid();
        g_xWindow = info.info.x11.window;
        g_windowGone = false;
        XSetIOErrorHandler(OnLostDisplay);
        XSetErrorHandler(OnXError);
        // The window's own X events, for its DestroyNotify.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

// The X window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN: a window
// manager made it full screen (its key or menu) without SDL knowing.
bool WindowManagerMadeItFullScreen() {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_window.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* x = info.info.x11.display;
    const Atom state = XInternAtom(x, "_NET_WM_STATE", True);
    const Atom full = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", True);
    if (state == None || full == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(x, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &left, &data);
    bool found = false;
    if (status == Success && data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
    }
    if (data != nullptr) XFree(data);
    return found;
}

// Asks the window manager to take the window out of full screen, as the
// desktop standards say an application does.
void LeaveWindowManagersFullScreen() {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_window.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* x = info.info.x11.display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.window;
    event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0;  // remove
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x);
}

// Without a window manager nothing holds the window to its minimum size
// (xdotool windowsize, a client's XResizeWindow): the window grows back.
void KeepMinimumSize() {
    if (g_window.ownFullscreen) return;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(g_window.window, &w, &h);
    if ((w >= kScreenWidth && h >= kMinimumHeight) || HasWindowManager()) return;
    SDL_SetWindowSize(g_window.window, std::max(w, kScreenWidth), std::max(h, kMinimumHeight));
}

void OpenWindow() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window's surface, when used, is the plain X framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SkipUnreachableWayland();
    Reason reason{};
    if (SDL_Init(SDL_INIT_VIDEO) != 0) NoDisplay(NoWindowSystemReason(reason));
    if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) NoDisplay(NoWindowSystemReason(reason));

    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = InitialScale(usable.w, usable.h);
    g_window.window = SDL_CreateWindow(g_title.data(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kScreenWidth * scale, 240 * scale, SDL_WINDOW_RESIZABLE);
    if (g_window.window == nullptr) NoDisplay(SDL_GetError());

    // Where no GPU can be there the renderer is not even tried: its OpenGL
    // would load the software rasteriser, threads and memory for good.
    const bool gpu = MayHaveGpu();
    g_window.renderer = gpu ? SDL_CreateRenderer(g_window.window, -1, 0) : nullptr;
    if (!gpu || (g_window.renderer != nullptr && RendersInSoftware(g_window.renderer))) {
        // Without a GPU the window's plain framebuffer costs a fraction of
        // the rendering library's drawing on the processor.
        if (g_window.renderer != nullptr) SDL_DestroyRenderer(g_window.renderer);
        g_window.renderer = nullptr;
        g_window.frame = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        if (g_window.frame == nullptr || SDL_GetWindowSurface(g_window.window) == nullptr) NoDisplay(SDL_GetError());
    } else {
        if (g_window.renderer == nullptr) {
            g_window.renderer = SDL_CreateRenderer(g_window.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (g_window.renderer == nullptr) NoDisplay(SDL_GetError());
        g_window.texture = SDL_CreateTexture(g_window.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             kScreenWidth, kScreenHeight);
        if (g_window.texture == nullptr) NoDisplay(SDL_GetError());
    }
    // After the renderer, which may have made the window anew.
    SDL_SetWindowMinimumSize(g_window.window, kScreenWidth, kMinimumHeight);
    CatchLostDisplay();

    g_window.cursorShown = true;
    g_window.lastView = ViewRect{-1, -1, -1, -1};
    SDL_StartTextInput();
    g_window.open = true;
}

// Over the picture only the editor's own pointer shows; over the bars and
// outside the window the desktop's pointer stays.
void ShowSystemPointerAt(int wx, int wy) {
    const ViewRect view = PictureInWindow();
    const bool overPicture = wx >= view.x && wx < view.x + view.w && wy >= view.y && wy < view.y + view.h;
    if (overPicture == !g_window.cursorShown) return;
    g_window.cursorShown = !overPicture;
    SDL_ShowCursor(overPicture ? SDL_DISABLE : SDL_ENABLE);
}

// True when the surface holds 32-bit pixels laid out as our colours are
// (0x00RRGGBB, the top byte ignored or alpha).
bool TakesOurPixels(const SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
}

// The surface path: g_shown through the DAC straight into the window's own
// pixels, nearest-neighbour scaled. The bars are painted only when the
// layout changed; otherwise only the canvas rows that changed are drawn and
// sent to the screen.
void PresentToSurface() {
    SDL_Surface* out = SDL_GetWindowSurface(g_window.window);
    if (out == nullptr) return;
    const ViewRect view = FitPicture(out->w, out->h);
    const bool layoutChanged = g_window.stale || view.x != g_window.lastView.x || view.y != g_window.lastView.y ||
                               view.w != g_window.lastView.w || view.h != g_window.lastView.h;
    int firstRow = layoutChanged ? 0 : g_window.dirtyFirst;
    int lastRow = layoutChanged ? kScreenHeight - 1 : g_window.dirtyLast;
    g_window.dirtyFirst = kScreenHeight;
    g_window.dirtyLast = -1;
    if (firstRow > lastRow) return;
    if (layoutChanged) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));

    SDL_Rect changed{view.x, view.y, view.w, view.h};
    if (TakesOurPixels(out) && SDL_LockSurface(out) == 0) {
        auto* origin = static_cast<uint8_t*>(out->pixels) + static_cast<ptrdiff_t>(view.y) * out->pitch +
                       static_cast<ptrdiff_t>(view.x) * 4;
        const RowSpan rows = ScaleFrameRows(g_shown, g_colours, view.w, view.h, firstRow, lastRow, origin, out->pitch);
        SDL_UnlockSurface(out);
        changed = SDL_Rect{view.x, view.y + rows.firstOut, view.w, rows.endOut - rows.firstOut};
    } else if (SDL_LockSurface(g_window.frame) == 0) {
        ConvertFrame(g_shown, g_colours, static_cast<uint8_t*>(g_window.frame->pixels), g_window.frame->pitch);
        SDL_UnlockSurface(g_window.frame);
        SDL_Rect target{view.x, view.y, view.w, view.h};
        SDL_BlitScaled(g_window.frame, nullptr, out, &target);
    }
    if (layoutChanged) {
        SDL_UpdateWindowSurface(g_window.window);
    } else if (changed.h > 0) {
        SDL_UpdateWindowSurfaceRects(g_window.window, &changed, 1);
    }
    g_window.lastView = view;
    g_window.stale = false;
}

// Draws g_shown through the DAC, scaled into the picture's place, with the
// bars black.
void Present() {
    if (g_window.renderer == nullptr) {
        PresentToSurface();
        return;
    }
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
                g_window.closeRequested = true;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        g_window.closeRequested = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        MouseFocusLost();
                        break;
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        KeepMinimumSize();
                        g_window.stale = true;
                        break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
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
                ShowSystemPointerAt(event.motion.x, event.motion.y);
                MouseEvent(event);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                MouseEvent(event);
                break;
            case SDL_SYSWMEVENT:
                if (event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                    event.syswm.msg->msg.x11.event.type == DestroyNotify &&
                    event.syswm.msg->msg.x11.event.xdestroywindow.window == g_xWindow) {
                    g_windowGone = true;
                }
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
    SDL_Window* window = g_window.window;
    const uint32_t flags = SDL_GetWindowFlags(window);
    if (g_window.ownFullscreen) {
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, g_window.windowed.w, g_window.windowed.h);
        SDL_SetWindowPosition(window, g_window.windowed.x, g_window.windowed.y);
        g_window.ownFullscreen = false;
    } else if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(window, 0);
    } else if (HasWindowManager()) {
        if (WindowManagerMadeItFullScreen()) {
            LeaveWindowManagersFullScreen();
        } else {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else {
        // Without a window manager nobody carries out the full-screen
        // request: the window itself covers the screen, and goes back.
        SDL_GetWindowPosition(window, &g_window.windowed.x, &g_window.windowed.y);
        SDL_GetWindowSize(window, &g_window.windowed.w, &g_window.windowed.h);
        SDL_Rect screen{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0) return;
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, screen.x, screen.y);
        SDL_SetWindowSize(window, screen.w, screen.h);
        g_window.ownFullscreen = true;
    }
    g_window.stale = true;
}

}  // namespace display::sdl

namespace display {

void SetGraphicsMode() {
    using namespace display::sdl;
    if (!g_window.open) {
        // Until then SIGINT keeps the handler that main installed.
        OpenWindow();
        ResetKeyboardPump();
        display::StartBreakSignal();
    }
    // The mode switch clears the picture to index 0.
    g_shown.fill(0);
    UpdateColours();
    g_window.stale = true;
    Present();
}

void SetTextMode() {
    using namespace display::sdl;
    if (!g_window.open) return;
    display::StopBreakSignal();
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
    g_window.stale = true;
    if (g_window.open) Present();
}

void WaitRetrace() {
    using namespace display::sdl;
    SleepUntil(NextTick(Now()));
    if (g_window.open) PumpEvents();
    if (g_window.open && g_windowGone) OnWindowGone();
}

void ShowFrame(const Canvas& frame) {
    using namespace display::sdl;
    if (!g_window.open) return;
    if (!g_window.stale && frame == g_shown) return;
    // The rows that differ, for a presentation that sends only those.
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto from = static_cast<ptrdiff_t>(y) * kScreenWidth;
        if (std::memcmp(frame.data() + from, g_shown.data() + from, kScreenWidth) == 0) continue;
        g_window.dirtyFirst = std::min(g_window.dirtyFirst, y);
        g_window.dirtyLast = std::max(g_window.dirtyLast, y);
    }
    g_shown = frame;
    Present();
}

}  // namespace display

namespace display {

void SetWindowTitle(std::string_view title) {
    using namespace display::sdl;
    const size_t size = title.copy(g_title.data(), g_title.size() - 1);
    g_title[size] = '\0';
    if (g_window.window != nullptr) SDL_SetWindowTitle(g_window.window, g_title.data());
}

bool TakeCloseRequest() {
    using namespace display::sdl;
    const bool requested = g_window.closeRequested;
    g_window.closeRequested = false;
    return requested;
}

}  // namespace display
