/* The least an X11 saver of the same work can cost, for bench/run to compare
 * with: a black override-redirect window over the screen and every 50 ms one
 * OR of a 150 x 158 leaf into a framebuffer at a random place, one XPutImage
 * of the leaf's rectangle and a flush, sleeping in poll in between. Plain C,
 * built by bench/run with the project's flags; SIGTERM ends it. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kLeafWidth = 150, kLeafHeight = 158, kIntervalMs = 50 };

static uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

/* The leaf's rows ORed into the screen's: the loop the compiler vectorises. */
__attribute__((target_clones("avx2", "default"))) static void or_leaf(uint32_t* restrict dst, int stride,
                                                                      const uint32_t* restrict src) {
    for (int y = 0; y < kLeafHeight; ++y)
        for (int x = 0; x < kLeafWidth; ++x) dst[(size_t)y * stride + x] |= src[y * kLeafWidth + x];
}

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "floor: cannot open the display\n");
        return 2;
    }
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    XSetWindowAttributes a = {0};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, screen);
    Window win = XCreateWindow(d, RootWindow(d, screen), 0, 0, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    GC gc = XCreateGC(d, win, 0, NULL);

    uint32_t* fb = calloc((size_t)w * h, 4);
    static uint32_t leaf[kLeafWidth * kLeafHeight];
    for (int i = 0; i < kLeafWidth * kLeafHeight; ++i) leaf[i] = (i * 7919u) % 5 ? 0x00FF00 : 0;
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen), ZPixmap, 0,
                                 (char*)fb, (unsigned)w, (unsigned)h, 32, w * 4);
    if (!fb || !image || w < kLeafWidth || h < kLeafHeight) {
        fprintf(stderr, "floor: no framebuffer\n");
        return 2;
    }
    XFlush(d);

    uint64_t deadline = now_ms() + kIntervalMs;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        const uint64_t t = now_ms();
        if (t < deadline) {
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, (int)(deadline - t));
            continue;
        }
        deadline = t + kIntervalMs;
        const int x = rand() % (w - kLeafWidth + 1), y = rand() % (h - kLeafHeight + 1);
        or_leaf(fb + (size_t)y * w + x, w, leaf);
        XPutImage(d, win, gc, image, x, y, x, y, kLeafWidth, kLeafHeight);
        XFlush(d);
    }
}
