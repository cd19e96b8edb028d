// Small fixtures for the GDI tests: bitmaps from pixel lists, memory DCs
// holding them, and an 8 x 8 screen.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/framebuffer.h"
#include "gdi/objects.h"

namespace gdi_test {

using Pixels = std::vector<uint32_t>;  // 0x00RRGGBB, top row first

inline HBITMAP colour_bitmap(int w, int h, const Pixels& px) {
    std::vector<uint8_t> bits;
    for (uint32_t p : px) bits.insert(bits.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 0});
    return CreateBitmap(w, h, 1, 32, bits.data());
}

inline Pixels pixels_of(HBITMAP h) { return platform::gdi_object<platform::Bitmap>(h)->pixels; }

inline Pixels screen_pixels() {
    const platform::Framebuffer& fb = platform::screen();
    Pixels out;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) out.push_back(fb.pixel(x, y));
    return out;
}

// Prints a pixel list as rows, so a failure shows expected and got as pictures.
inline std::string picture(const Pixels& px, int w) {
    std::string s;
    char buf[16];
    for (size_t i = 0; i < px.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%06X%c", px[i], (i + 1) % w ? ' ' : '\n');
        s += buf;
    }
    return s;
}
#define EXPECT_PIXELS(got, expected, w) EXPECT_EQ(gdi_test::picture(got, w), gdi_test::picture(expected, w))

// A memory DC with its own bitmap selected, undone at the end of the scope.
struct MemoryDC {
    explicit MemoryDC(HBITMAP bitmap) : bitmap(bitmap) {
        dc = CreateCompatibleDC(0);
        old = SelectObject(dc, bitmap);
    }
    ~MemoryDC() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    Pixels pixels() const { return pixels_of(bitmap); }

    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
};

// An 8 x 8 black screen with nothing dirty, and a DC on all of it.
struct Screen : ::testing::Test {
    static constexpr int kSide = 8;
    void SetUp() override {
        ASSERT_TRUE(platform::init_screen({kSide, kSide}));
        platform::screen().take_dirty();
        dc = platform::gdi::create_screen_dc({0, 0}, platform::Region({0, 0, kSide, kSide}));
        ASSERT_NE(dc, 0);
    }
    void TearDown() override { platform::gdi::delete_screen_dc(dc); }
    HDC dc = 0;
};

constexpr uint32_t W = 0xFFFFFF, K = 0x000000, G = 0x00FF00, R = 0xFF0000, B = 0x0000FF;

}  // namespace gdi_test
