// What the saver's drawing costs: the leaf's stamp at three scales, one tick
// and one clear at three screen sizes, each as a ratio to its floor, a plain
// loop doing the bare work (OR the leaf's pixels in, or memset a leaf's
// rectangle), timed in the same run, iteration by iteration.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/headless/headless.h"
#include "gdi/dc.h"
#include "gdi/framebuffer.h"
#include "gdi/objects.h"
#include "leaves/animation.h"
#include "resources.h"
#include "user/start.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLeafWidth = 150, kLeafHeight = 158;
constexpr int kPile = 15;  // leaves per pile at the default setting

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The leaf as the saver loads it.
struct Leaf {
    Leaf() : bitmap(load()), pixels(&platform::gdi_object<platform::Bitmap>(bitmap)->pixels) {}
    ~Leaf() { DeleteObject(bitmap); }
    static HBITMAP load() {
        resources::register_program_resources();
        return LoadBitmap(1, "LeaveDIB");
    }
    HBITMAP bitmap;
    const std::vector<uint32_t>* pixels;
};

// The leaf selected into a memory DC for the whole run.
struct LeafDC {
    LeafDC() : dc(CreateCompatibleDC(0)), old(SelectObject(dc, leaf.bitmap)) {}
    ~LeafDC() {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    Leaf leaf;
    HDC dc;
    HGDIOBJ old;
};

// Floors. The OR of every source pixel into a leaf-sized buffer is the least
// a stamp that reads its whole source can do; a memset of one leaf's
// rectangle of the screen is the least a clear of one leaf can do.
//
// The stamp's own floor: the leaf's pixels ORed straight into the same
// place on the screen, each destination pixel taking the OR of its
// divisor x divisor block of source pixels, in plain loops over restrict
// pointers that the compiler vectorises for the same processors as the
// stamp's vector loops (AVX2 where there is one).
template <int kDivisor>
[[gnu::target_clones("avx2", "default")]] void or_shrunk(uint32_t* __restrict dst, int stride,
                                                         const uint32_t* __restrict src) {
    constexpr int w = kLeafWidth / kDivisor, h = kLeafHeight / kDivisor;
    for (int y = 0; y < h; ++y) {
        uint32_t* __restrict d = dst + static_cast<size_t>(y) * stride;
        for (int k = 0; k < kDivisor; ++k) {
            const uint32_t* __restrict s = src + static_cast<size_t>(y * kDivisor + k) * kLeafWidth;
            for (int x = 0; x < w; ++x) {
                uint32_t block = 0;
                for (int j = 0; j < kDivisor; ++j) block |= s[x * kDivisor + j];
                d[x] |= block;
            }
        }
    }
}

struct StampFloor {
    StampFloor(const Leaf& leaf, int divisor) : src(leaf.pixels->data()), divisor(divisor) {}
    void operator()() const {
        platform::Framebuffer& fb = platform::screen();
        uint32_t* dst = fb.row(100) + 100;
        if (divisor == 1) or_shrunk<1>(dst, fb.width(), src);
        else if (divisor == 2) or_shrunk<2>(dst, fb.width(), src);
        else or_shrunk<8>(dst, fb.width(), src);
        benchmark::ClobberMemory();
    }
    const uint32_t* src;
    int divisor;
};

struct OrFloor {
    explicit OrFloor(const Leaf& leaf) : src(leaf.pixels->data()), dst(leaf.pixels->size()) {}
    void operator()() {
        for (size_t i = 0; i < dst.size(); ++i) dst[i] |= src[i];
        benchmark::DoNotOptimize(dst.data());
    }
    const uint32_t* src;
    std::vector<uint32_t> dst;
};

struct MemsetFloor {
    void operator()() const {
        platform::Framebuffer& fb = platform::screen();
        const int w = std::min(kLeafWidth, fb.width()), h = std::min(kLeafHeight, fb.height());
        for (int y = 0; y < h; ++y) std::memset(fb.row(y), 0, static_cast<size_t>(w) * 4);
        benchmark::ClobberMemory();
    }
};

// Times `op` and `floor` one after the other in every iteration; the
// benchmark's time is op's, and x_floor is op's total over floor's.
class AgainstFloor {
public:
    explicit AgainstFloor(benchmark::State& state) : m_state(state) {}
    ~AgainstFloor() {
        m_state.counters["floor_us"] = benchmark::Counter(m_floor * 1e6, benchmark::Counter::kAvgIterations);
        m_state.counters["x_floor"] = m_floor > 0 ? m_op / m_floor : 0;
    }
    template <class Op, class Floor>
    void iterate(Op&& op, Floor&& floor) {
        auto t0 = Clock::now();
        op();
        auto t1 = Clock::now();
        floor();
        auto t2 = Clock::now();
        m_op += seconds(t0, t1);
        m_floor += seconds(t1, t2);
        m_state.SetIterationTime(seconds(t0, t1));
    }

private:
    benchmark::State& m_state;
    double m_op = 0;
    double m_floor = 0;
};

// The stamp alone, onto a 640 x 480 screen, at scale 1/state.range(0).
void StretchBltLeaf(benchmark::State& state) {
    if (!platform::init_screen({640, 480})) std::abort();
    HDC screen = platform::gdi::create_screen_dc({0, 0}, platform::Region({0, 0, 640, 480}));
    LeafDC leaf;
    const int divisor = static_cast<int>(state.range(0));
    StampFloor floor(leaf.leaf, divisor);
    SetStretchBltMode(screen, WHITEONBLACK);
    {
        AgainstFloor timer(state);
        for (auto _ : state)
            timer.iterate(
                [&] {
                    StretchBlt(screen, 100, 100, kLeafWidth / divisor, kLeafHeight / divisor, leaf.dc, 0, 0,
                               kLeafWidth, kLeafHeight, SRCPAINT);
                    platform::screen().take_dirty();
                },
                floor);
    }
    platform::gdi::delete_screen_dc(screen);
}
BENCHMARK(StretchBltLeaf)->Arg(8)->Arg(2)->Arg(1)->UseManualTime();

// A headless backend that counts the pixels it is given to show.
class CountingBackend : public platform::headless::HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    void present(const platform::Framebuffer& screen, const platform::Damage& damage) override {
        const platform::Region dirty = damage.region();
        for (const platform::Rect& r : dirty.rects()) pixels += int64_t{r.width()} * r.height();
        rects += static_cast<int64_t>(dirty.rects().size());
        HeadlessBackend::present(screen, damage);
    }
    int64_t pixels = 0;
    int64_t rects = 0;
};

LRESULT CALLBACK BlackWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProc(hwnd, msg, wp, lp);
}

// USER on a headless screen of the given size with one black full-screen
// window, as the saver has, and the leaf. stamp() and clear() make the calls
// the saver makes on a tick; present() is what the message loop does next.
class SaverScreen {
public:
    SaverScreen(int width, int height) {
        auto backend = std::make_unique<CountingBackend>(platform::Size{width, height},
                                                         std::vector<platform::headless::Command>{});
        m_backend = backend.get();
        platform::backend::set_current(std::move(backend));
        if (std::string error; !platform::user::start(platform::backend::current(), error)) std::abort();
        WNDCLASS wc{};
        wc.lpfnWndProc = BlackWindowProc;
        wc.hbrBackground = GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = "BenchSaver";
        RegisterClass(&wc);
        m_hwnd = CreateWindowEx(WS_EX_TOPMOST, "BenchSaver", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0,
                                0, nullptr);
        UpdateWindow(m_hwnd);
        present();
        m_leaf = std::make_unique<Leaf>();
    }
    ~SaverScreen() {
        m_leaf.reset();
        DestroyWindow(m_hwnd);
        platform::backend::set_current(nullptr);
    }

    // Returns the leaf's rectangle on the screen.
    platform::Rect stamp() {
        HDC hdc = GetDC(m_hwnd);
        int i = leaves::rand();
        if (i != 32767) ++i;
        INT16 x = leaves::LeafPlace(leaves::rand(), GetSystemMetrics(SM_CXSCREEN), kLeafWidth);
        INT16 y = leaves::LeafPlace(leaves::rand(), GetSystemMetrics(SM_CYSCREEN), kLeafHeight);
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, m_leaf->bitmap);
        if (!old) std::abort();  // a benchmark of nothing would mislead
        SetStretchBltMode(hdc, WHITEONBLACK);
        StretchBlt(hdc, x, y, leaves::LeafScale(kLeafWidth, static_cast<INT16>(i)),
                   leaves::LeafScale(kLeafHeight, static_cast<INT16>(i)), mem, 0, 0, kLeafWidth, kLeafHeight,
                   SRCPAINT);
        SelectObject(mem, old);
        DeleteDC(mem);
        ReleaseDC(m_hwnd, hdc);
        return platform::Rect::from_size(x, y, leaves::LeafScale(kLeafWidth, static_cast<INT16>(i)),
                                         leaves::LeafScale(kLeafHeight, static_cast<INT16>(i)))
            .intersect(platform::screen().bounds());
    }
    void clear() {
        RECT rc;
        GetClientRect(m_hwnd, &rc);
        HDC hdc = GetDC(m_hwnd);
        FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(m_hwnd, hdc);
    }
    // What was handed to the backend to show.
    struct Sent {
        int64_t pixels = 0;
        int64_t rects = 0;
        Sent& operator+=(const Sent& o) {
            pixels += o.pixels;
            rects += o.rects;
            return *this;
        }
    };
    Sent present() {
        const Sent before{m_backend->pixels, m_backend->rects};
        platform::Framebuffer& fb = platform::screen();
        m_backend->present(fb, fb.take_dirty());
        return {m_backend->pixels - before.pixels, m_backend->rects - before.rects};
    }
    const Leaf& leaf() const { return *m_leaf; }

private:
    CountingBackend* m_backend = nullptr;
    HWND m_hwnd = 0;
    std::unique_ptr<Leaf> m_leaf;
};

int64_t area(const platform::Region& region) {
    int64_t n = 0;
    for (const platform::Rect& r : region.rects()) n += int64_t{r.width()} * r.height();
    return n;
}

// What went to the backend, per iteration, and as a share of `drawn`: the
// pixels of the leaves' rectangles that the iteration had to show.
void report(benchmark::State& state, const SaverScreen::Sent& sent, int64_t drawn) {
    using benchmark::Counter;
    state.counters["px_sent"] = Counter(static_cast<double>(sent.pixels), Counter::kAvgIterations);
    state.counters["rects_sent"] = Counter(static_cast<double>(sent.rects), Counter::kAvgIterations);
    state.counters["x_drawn"] = drawn > 0 ? static_cast<double>(sent.pixels) / static_cast<double>(drawn) : 0;
}

// One tick without a clear: the next leaf of the saver's own sequence and
// its present. The pile is cleared, untimed, every kPile leaves.
void Tick(benchmark::State& state) {
    SaverScreen saver(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OrFloor floor(saver.leaf());
    SaverScreen::Sent sent;
    int64_t drawn = 0;
    int leaves_down = 0;
    {
        AgainstFloor timer(state);
        for (auto _ : state) {
            timer.iterate(
                [&] {
                    const platform::Rect leaf = saver.stamp();
                    sent += saver.present();
                    drawn += area(platform::Region(leaf));
                },
                floor);
            if (++leaves_down == kPile) {
                saver.clear();
                saver.present();
                leaves_down = 0;
            }
        }
    }
    report(state, sent, drawn);
}

// One clear of a full pile and its present; the pile is stamped untimed.
void Clear(benchmark::State& state) {
    SaverScreen saver(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MemsetFloor floor;
    SaverScreen::Sent sent;
    int64_t drawn = 0;
    {
        AgainstFloor timer(state);
        for (auto _ : state) {
            platform::Region pile;
            for (int i = 0; i < kPile; ++i) pile.add(saver.stamp());
            drawn += area(pile);
            saver.present();
            timer.iterate(
                [&] {
                    saver.clear();
                    sent += saver.present();
                },
                floor);
        }
    }
    report(state, sent, drawn);
}

void ScreenSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseManualTime();
}
BENCHMARK(Tick)->Apply(ScreenSizes);
BENCHMARK(Clear)->Apply(ScreenSizes);

}  // namespace

BENCHMARK_MAIN();
