/* The least an X11 saver of the same work can cost, for bench/run to compare
 * with: a black override-redirect window over the screen and every 50 ms one
 * leaf of the saver's random size and place (the same generator and the same
 * draws), shrunk by ORing the dropped rows and columns into the kept ones and
 * ORed into a calloc'd framebuffer, one XPutImage of its rectangle and a
 * flush, sleeping in poll in between; after 15 leaves the next tick clears
 * them (a memset of their rectangles and one XFillRectangles) before its
 * leaf. It takes the two cheap measures the saver takes against the system:
 * each destination row's fresh pages are faulted in before any row is ORed,
 * and the socket is read only when poll says it has data. Plain C, built by
 * bench/run with the project's flags; SIGTERM ends it. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kLeafWidth = 150, kLeafHeight = 158, kIntervalMs = 50, kLeaves = 15, kRandLimit = 32767 };

static uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

static uint32_t rand_state = 1;
static int next_rand(void) {
    rand_state = rand_state * 214013u + 2531011u;
    return (int)((rand_state >> 16) & 0x7FFF);
}
static int place(int t, int screen, int image) {
    int q = kRandLimit / screen;
    if (q < 1) q = 1;
    int p = (int16_t)(t / q - image);
    return p < 0 ? p + image : p;
}

/* Source rows [y0, y1) ORed into one row: the loop the compiler vectorises. */
__attribute__((target_clones("avx2", "default"))) static void or_rows(uint32_t* restrict row,
                                                                      const uint32_t* restrict src, int y0,
                                                                      int y1) {
    memcpy(row, src + (size_t)y0 * kLeafWidth, kLeafWidth * 4);
    for (int y = y0 + 1; y < y1; ++y)
        for (int x = 0; x < kLeafWidth; ++x) row[x] |= src[(size_t)y * kLeafWidth + x];
}

/* Writes each page of [d, d + n) once: a fresh page faults in, and is
 * cleared by the system, before the stamp's rows are in the cache. */
static void touch_for_write(uint32_t* d, int n) {
    for (uintptr_t at = (uintptr_t)d, end = (uintptr_t)(d + n); at < end; at = (at | 4095) + 1) {
        uint32_t* p = (uint32_t*)(at & ~(uintptr_t)3);
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("orl $0, %0" : "+m"(*p)); /* one write: a load first would fault twice */
#else
        __atomic_fetch_or(p, 0u, __ATOMIC_RELAXED);
#endif
    }
}

/* A leaf of w x h at (x, y), clipped to the screen; returns the drawn part. */
static XRectangle stamp(uint32_t* fb, int fw, int fh, const uint32_t* leaf, int x, int y, int w, int h) {
    static int col0[kLeafWidth + 1];
    uint32_t row[kLeafWidth];
    const int x1 = x + w < fw ? x + w : fw, y1 = y + h < fh ? y + h : fh;
    XRectangle r = {(short)x, (short)y, 0, 0};
    if (w <= 0 || h <= 0 || x1 <= x || y1 <= y) return r;
    for (int dx = 0; dx <= w; ++dx) col0[dx] = dx * kLeafWidth / w;
    for (int dy = 0; dy < y1 - y; ++dy) touch_for_write(fb + (size_t)(y + dy) * fw + x, x1 - x);
    for (int dy = 0; dy < y1 - y; ++dy) {
        or_rows(row, leaf, dy * kLeafHeight / h, (dy + 1) * kLeafHeight / h);
        uint32_t* d = fb + (size_t)(y + dy) * fw + x;
        if (w == kLeafWidth) {
            for (int dx = 0; dx < x1 - x; ++dx) d[dx] |= row[dx];
            continue;
        }
        for (int dx = 0; dx < x1 - x; ++dx) {
            uint32_t v = 0;
            for (int s = col0[dx]; s < col0[dx + 1]; ++s) v |= row[s];
            d[dx] |= v;
        }
    }
    r.width = (unsigned short)(x1 - x);
    r.height = (unsigned short)(y1 - y);
    return r;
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
    XSetForeground(d, gc, BlackPixel(d, screen));

    uint32_t* fb = calloc((size_t)w * h, 4);
    static uint32_t leaf[kLeafWidth * kLeafHeight];
    for (int i = 0; i < kLeafWidth * kLeafHeight; ++i) leaf[i] = (i * 7919u) % 5 ? 0x00FF00 : 0;
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen), ZPixmap, 0,
                                 (char*)fb, (unsigned)w, (unsigned)h, 32, w * 4);
    if (!fb || !image) {
        fprintf(stderr, "floor: no framebuffer\n");
        return 2;
    }
    XFlush(d);

    XRectangle pile[kLeaves];
    int count = 0, drawn = 0;
    uint64_t deadline = now_ms() + kIntervalMs;
    for (;;) {
        while (XEventsQueued(d, QueuedAlready)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        const uint64_t t = now_ms();
        if (t < deadline) {
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            if (poll(&p, 1, (int)(deadline - t)) > 0) XEventsQueued(d, QueuedAfterReading);
            continue;
        }
        deadline = t + kIntervalMs;
        if (count >= kLeaves) {
            for (int i = 0; i < drawn; ++i)
                for (int y = pile[i].y; y < pile[i].y + pile[i].height; ++y)
                    memset(fb + (size_t)y * w + pile[i].x, 0, (size_t)pile[i].width * 4);
            if (drawn) XFillRectangles(d, win, gc, pile, drawn);
            count = drawn = 0;
        }
        ++count;
        int scale = next_rand();
        if (scale != kRandLimit) ++scale;
        const int x = place(next_rand(), w, kLeafWidth), y = place(next_rand(), h, kLeafHeight);
        const XRectangle r = stamp(fb, w, h, leaf, x, y, kLeafWidth * scale / kRandLimit,
                                   kLeafHeight * scale / kRandLimit);
        if (r.width) {
            pile[drawn++] = r;
            XPutImage(d, win, gc, image, r.x, r.y, r.x, r.y, r.width, r.height);
        }
        XFlush(d);
    }
}
