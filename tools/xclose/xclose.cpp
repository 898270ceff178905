// xclose: asks an X11 window to close, as a window manager's close button
// does: a WM_DELETE_WINDOW client message of the WM_PROTOCOLS kind.
//
//   xclose <window-id>        (decimal, or hexadecimal with 0x)
//
// Uses the display named by DISPLAY. Exit code 0 when the message was sent,
// 1 otherwise, with the reason on standard error.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool g_failed = false;

int NoteError(Display*, XErrorEvent*) {
    g_failed = true;
    return 0;
}

int Fail(const char* message) {
    std::fprintf(stderr, "xclose: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: xclose <window-id>");
    errno = 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) return Fail("not a window id");

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return Fail("cannot open the display");
    XSetErrorHandler(NoteError);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, static_cast<Window>(id), False, NoEventMask, &event);
    XSync(display, False);  // any error (a window that is gone) arrives here
    XCloseDisplay(display);
    if (g_failed) return Fail("the window does not exist");
    return 0;
}
