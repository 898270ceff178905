// The browser's platform layer: the editor's display, mouse, keyboard, text
// screen and title on a web page, through emscripten's html5.h and a few
// lines of JavaScript each.
//
// The page holds a <canvas id="screen"> of 320 x 200 pixels, which CSS
// stretches to 4:3 with nearest-neighbour pixels; every frame is drawn into
// it whole, in the DAC's colours. The editor's loop blocks in WaitRetrace,
// which sleeps until the next tick of the 70 Hz retrace clock
// (emscripten_sleep, with -sASYNCIFY): meanwhile the browser runs the event
// handlers below, which feed the pointer and the keyboard buffer, so what
// arrived by the end of the wait is the pass's input.
//
// The page learns what happens through the object it hands the module as
// `page` (web/site/editor.js): graphicsMode(), textMode(), present(),
// title(text), console(text) and pass(workMs), called after each pass's
// work with how long the editor's own work took. The page asks the session
// to end (before it opens other files) with page.endRequested: the editor
// then gets SIGTERM, as a native session that ends, and stops at its next
// pass the way it does then.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "display/clock.h"
#include "display/console.h"
#include "display/desktop.h"
#include "display/frame_pixels.h"
#include "display/keyboard.h"
#include "display/letterbox.h"
#include "display/mouse.h"
#include "display/pointer.h"
#include "display/vga.h"
#include "display/web/web_keys.h"
#include "runtime/run_error.h"

// clang-format off
EM_JS(void, WebDrawFrame, (const uint8_t* rgba, int bytes, int frame), {
    if (!Module.screenContext) Module.screenContext = document.getElementById("screen").getContext("2d");
    Module.screenContext.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, bytes), 320, 200), 0, 0);
    if (frame) Module.page.present();
});
EM_JS(void, WebGraphicsMode, (), { Module.page.graphicsMode(); });
EM_JS(void, WebTextMode, (), { Module.page.textMode(); });
EM_JS(void, WebTitle, (const char* text, int size), { Module.page.title(UTF8ToString(text, size)); });
EM_JS(void, WebConsole, (const char* text, int size), {
    let s = "";
    for (let i = 0; i < size; ++i) s += String.fromCharCode(HEAPU8[text + i]);
    Module.page.console(s);
});
EM_JS(void, WebPass, (double workMs), { Module.page.pass(workMs); });
EM_JS(int, WebEndRequested, (), { return Module.page.endRequested ? 1 : 0; });
// The canvas's place in the page's CSS pixels: left, top, width, height.
EM_JS(void, WebCanvasRect, (double* out), {
    const r = document.getElementById("screen").getBoundingClientRect();
    HEAPF64[out >> 3] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
});
// clang-format on

namespace display {

namespace {

constexpr double kMsPerRetrace = 1000.0 / kRetracesPerSecond;
constexpr const char* kCanvas = "#screen";

struct WebState {
    bool started = false;  // the event handlers are in place
    Dac dac{};
    PixelColours colours{};
    bool stale = true;  // the colours changed since the frame shown
    Canvas shown{};
    std::array<uint32_t, kCanvasBytes> pixels{};
    PointerState pointer = ResetPointer();
    bool altGraph = false;  // the AltGr key is held
    double epoch = 0;       // the retrace clock's start
    double workStart = -1;  // when the pass's work began; -1 before the first pass
};

WebState g_web;

void UpdateColours() {
    for (size_t i = 0; i < g_web.dac.size(); ++i) {
        const PaletteEntry e = g_web.dac[i];
        // The canvas's bytes are red, green, blue, alpha.
        g_web.colours[i] = 0xFF000000u | (uint32_t{DacLevelTo8Bit(e.blue)} << 16) |
                           (uint32_t{DacLevelTo8Bit(e.green)} << 8) | uint32_t{DacLevelTo8Bit(e.red)};
    }
}

// Draws the frame shown anew; `frame`: it is one the program presented.
void Draw(bool frame) {
    ConvertFrame(g_web.shown, g_web.colours, reinterpret_cast<uint8_t*>(g_web.pixels.data()), kScreenWidth * 4);
    WebDrawFrame(reinterpret_cast<const uint8_t*>(g_web.pixels.data()), static_cast<int>(sizeof g_web.pixels),
                 frame ? 1 : 0);
    g_web.stale = false;
}

// The canvas pixel under a point of the page, the canvas's own box being
// the whole picture (the letterbox is the page's CSS).
CanvasPoint PointOnCanvas(const EmscriptenMouseEvent& e, bool& inside) {
    double rect[4] = {};
    WebCanvasRect(rect);
    const double x = static_cast<double>(e.clientX) - rect[0];
    const double y = static_cast<double>(e.clientY) - rect[1];
    inside = x >= 0 && y >= 0 && x < rect[2] && y < rect[3];
    const ViewRect view{0, 0, std::max(1, static_cast<int>(rect[2])), std::max(1, static_cast<int>(rect[3]))};
    return WindowToCanvas(view, static_cast<int>(x), static_cast<int>(y));
}

EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* e, void*) {
    bool inside = false;
    const CanvasPoint p = PointOnCanvas(*e, inside);
    if (!inside) return EM_FALSE;
    MovePointer(g_web.pointer, p.x, p.y);
    // The DOM counts left 0, middle 1, right 2; ButtonBitOf counts from 1.
    PressButton(g_web.pointer, ButtonBitOf(static_cast<uint8_t>(e->button + 1)));
    return EM_TRUE;
}

// Over the picture, or anywhere while a button is held (a stroke that
// leaves the picture goes on along its edge); elsewhere the pointer is the
// system's and the editor's stays where it was.
EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* e, void*) {
    bool inside = false;
    const CanvasPoint p = PointOnCanvas(*e, inside);
    if (inside || g_web.pointer.held != 0) MovePointer(g_web.pointer, p.x, p.y);
    return EM_FALSE;
}

EM_BOOL OnMouseUp(int, const EmscriptenMouseEvent* e, void*) {
    ReleaseButton(g_web.pointer, ButtonBitOf(static_cast<uint8_t>(e->button + 1)));
    return EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    ReleaseAllButtons(g_web.pointer);
    g_web.altGraph = false;
    return EM_FALSE;
}

web::WebKeyEvent KeyEventOf(const EmscriptenKeyboardEvent& e) {
    return web::WebKeyEvent{std::string_view(e.key, strnlen(e.key, sizeof e.key)),
                            e.ctrlKey != 0,
                            e.shiftKey != 0,
                            e.altKey != 0,
                            e.metaKey != 0,
                            g_web.altGraph};
}

// Puts the codes in the buffer; a code that finds it full is dropped, as
// the PC's buffer drops keys.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    if (std::string_view(e->key) == "AltGraph") g_web.altGraph = true;
    const web::WebKeyEvent event = KeyEventOf(*e);
    const KeyTranslation translation = web::TranslateWebKey(event);
    DeliverKeys(translation);
    return web::TakeFromBrowser(event, translation) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* e, void*) {
    if (std::string_view(e->key) == "AltGraph") g_web.altGraph = false;
    return EM_FALSE;
}

// The handlers, in place (or, with false, gone again).
void Listen(bool on) {
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, on ? OnMouseDown : nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? OnMouseMove : nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? OnMouseUp : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on ? OnBlur : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? OnKeyDown : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? OnKeyUp : nullptr);
}

// However the program ends, the page's keys and mouse are the page's own
// again (its buttons, the browser's keys).
void StopListening() { Listen(false); }

void Start() {
    if (g_web.started) return;
    g_web.started = true;
    Listen(true);
    rt::AtExit(&StopListening, true);
}

}  // namespace

void SetGraphicsMode() {
    Start();
    g_web.shown.fill(0);
    g_web.stale = true;
    WebGraphicsMode();
    Draw(false);
}

void SetTextMode() { WebTextMode(); }

void UploadPalette(const PaletteEntry* entries, uint16_t count, uint8_t first, uint16_t wait) {
    // The page takes the whole upload between two frames, so the batches
    // that `wait` asks for would change nothing on the screen.
    (void)wait;
    if (count == 0) return;
    StoreDacEntries(g_web.dac, entries, count, first);
    UpdateColours();
    g_web.stale = true;
    Draw(false);
}

void WaitRetrace() {
    const double now = emscripten_get_now();
    if (g_web.workStart >= 0) WebPass(now - g_web.workStart);
    if (g_web.epoch == 0) {
        // The clock starts with the first frame, which is shown at once.
        g_web.epoch = now;
    } else {
        const double tick = (static_cast<long long>((now - g_web.epoch) / kMsPerRetrace) + 1) * kMsPerRetrace;
        emscripten_sleep(static_cast<unsigned>(std::max(0.0, g_web.epoch + tick - now)));
    }
    if (WebEndRequested() != 0) std::raise(SIGTERM);
    g_web.workStart = emscripten_get_now();
}

void ShowFrame(const Canvas& frame) {
    if (!g_web.stale && frame == g_web.shown) return;
    g_web.shown = frame;
    Draw(true);
}

MouseDriverInfo MouseReset() {
    Start();
    g_web.pointer = ResetPointer();
    return MouseDriverInfo{1};
}

MouseState MouseRead() { return ReadPointer(g_web.pointer); }

void MouseSetXRange(int16_t a, int16_t b) { SetXRange(g_web.pointer, a, b); }
void MouseSetYRange(int16_t a, int16_t b) { SetYRange(g_web.pointer, a, b); }

void ConsoleWrite(std::string_view text) { WebConsole(text.data(), static_cast<int>(text.size())); }

// The tab shows the file's name: the folder is the page's own, in memory.
void SetWindowTitle(std::string_view title) {
    const size_t slash = title.rfind('/');
    std::string shown;
    if (slash != std::string_view::npos) {
        if (!title.empty() && title.front() == '*') shown += '*';
        shown += title.substr(slash + 1);
    } else {
        shown = title;
    }
    WebTitle(shown.data(), static_cast<int>(shown.size()));
}

// A page is never closed through the editor: the browser asks before a tab
// with unsaved changes goes (the page's beforeunload).
bool TakeCloseRequest() { return false; }

// The page shows the console's lines; a start that failed needs no box.
void ReportFailedStart(std::string_view) {}

int64_t ClockMs() { return static_cast<int64_t>(emscripten_get_now()); }

}  // namespace display
