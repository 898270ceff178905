/* Measures the editor's key-to-screen latency under an X server: the time
 * from an XTest key press to the X damage event that brings the changed
 * picture into the window.
 *
 *   key_latency WINDOW-ID [PRESSES]
 *
 * Presses "b" (bombs on/off, which changes the panel every time) PRESSES
 * times (default 41), each after a pause of a random length so that the
 * presses fall on every point of a frame. For each press it takes the
 * window's picture first, then waits for damage events and stamps each as
 * it arrives; the first one after which the picture differs ends the
 * measurement. Prints the median, the lowest and the highest latency in
 * milliseconds, one line. Exits with 1 when the picture did not change
 * within two seconds of a press.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int same_picture(XImage* a, XImage* b) {
    return a->height == b->height && a->bytes_per_line == b->bytes_per_line &&
           memcmp(a->data, b->data, (size_t)a->bytes_per_line * (size_t)a->height) == 0;
}

static int cmp_double(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

/* Waits up to `ms` for the next event; 0 when none came. */
static int next_event(Display* dpy, XEvent* ev, int ms) {
    double end = now_ms() + ms;
    while (!XPending(dpy)) {
        int left = (int)(end - now_ms());
        if (left <= 0) return 0;
        struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, left);
    }
    XNextEvent(dpy, ev);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: key_latency WINDOW-ID [PRESSES]\n");
        return 2;
    }
    Window win = (Window)strtoul(argv[1], NULL, 0);
    int presses = argc > 2 ? atoi(argv[2]) : 41;
    if (presses < 1 || presses > 1000) presses = 41;
    Display* dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "key_latency: no display\n");
        return 2;
    }
    int damageEvent, damageError, major, minor, xtestEvent, xtestError;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError) ||
        !XTestQueryExtension(dpy, &xtestEvent, &xtestError, &major, &minor)) {
        fprintf(stderr, "key_latency: the server lacks DAMAGE or XTEST\n");
        return 2;
    }
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, win, &wa)) return 2;
    Damage damage = XDamageCreate(dpy, win, XDamageReportRawRectangles);
    KeyCode key = XKeysymToKeycode(dpy, XK_b);
    double* latency = calloc((size_t)presses, sizeof *latency);
    srand(14);

    for (int i = 0; i < presses; ++i) {
        usleep(100000 + (useconds_t)(rand() % 30000));
        XEvent ev;
        XSync(dpy, False);
        while (XPending(dpy)) XNextEvent(dpy, &ev);
        XDamageSubtract(dpy, damage, None, None);
        XImage* before = XGetImage(dpy, win, 0, 0, (unsigned)wa.width, (unsigned)wa.height, AllPlanes, ZPixmap);
        if (before == NULL) return 2;
        XTestFakeKeyEvent(dpy, key, True, 0);
        XFlush(dpy);
        double pressed = now_ms();
        double changed = -1;
        while (changed < 0) {
            if (!next_event(dpy, &ev, 2000)) {
                fprintf(stderr, "key_latency: the picture did not change after press %d\n", i + 1);
                return 1;
            }
            if (ev.type != damageEvent + XDamageNotify) continue;
            double at = now_ms();
            XDamageSubtract(dpy, damage, None, None);
            XImage* after = XGetImage(dpy, win, 0, 0, (unsigned)wa.width, (unsigned)wa.height, AllPlanes, ZPixmap);
            if (after == NULL) return 2;
            if (!same_picture(before, after)) changed = at;
            XDestroyImage(after);
        }
        XDestroyImage(before);
        XTestFakeKeyEvent(dpy, key, False, 0);
        XFlush(dpy);
        latency[i] = changed - pressed;
    }
    qsort(latency, (size_t)presses, sizeof *latency, cmp_double);
    printf("%.2f %.2f %.2f\n", latency[(presses - 1) / 2], latency[0], latency[presses - 1]);
    XCloseDisplay(dpy);
    return 0;
}
