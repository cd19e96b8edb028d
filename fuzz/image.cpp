// Fuzzes the bitmap and icon decoders with the same bytes: each either gives
// nothing or an image whose size is the one its header declares, with one
// pixel (and, for an icon, one mask bit) for every place in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "gdi/dib.h"

namespace {

void fail(const char* what, int64_t expected_w, int64_t expected_h, const platform::Image& got) {
    std::fprintf(stderr, "image fuzzer: %s: expected %lld x %lld, got %d x %d with %zu pixels\n", what,
                 static_cast<long long>(expected_w), static_cast<long long>(expected_h), got.width, got.height,
                 got.pixels.size());
    std::abort();
}

uint32_t u16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(std::span<const uint8_t> b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

// The width and height a DIB header declares; false when there is no header.
bool declared_size(std::span<const uint8_t> b, int64_t& w, int64_t& h) {
    if (b.size() >= 12 && u32(b, 0) == 12) {
        w = u16(b, 4);
        h = u16(b, 6);
        return true;
    }
    if (b.size() >= 40 && u32(b, 0) >= 40) {
        w = static_cast<int32_t>(u32(b, 4));
        h = std::llabs(static_cast<int32_t>(u32(b, 8)));
        return true;
    }
    return false;
}

bool whole(const platform::Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);

    if (std::optional<platform::Image> dib = platform::decode_dib(bytes)) {
        int64_t w = 0, h = 0;
        if (!declared_size(bytes, w, h)) fail("a bitmap decoded without a header", 0, 0, *dib);
        if (dib->width != w || dib->height != h || !whole(*dib)) fail("a bitmap's size is not its header's", w, h, *dib);
    }

    if (std::optional<platform::IconImage> ico = platform::decode_ico(bytes)) {
        const platform::Image& colour = ico->colour;
        if (!whole(colour) || ico->mask.size() != colour.pixels.size())
            fail("an icon's image and mask do not cover it", colour.width, colour.height, colour);
        // The image shown is one of the directory's, at the size its header
        // declares (the height there counts the mask too).
        bool listed = false;
        for (uint32_t i = 0, n = u16(bytes, 4); i < n && !listed; ++i) {
            size_t entry = 6 + size_t{i} * 16;
            uint64_t length = u32(bytes, entry + 8), offset = u32(bytes, entry + 12);
            int64_t w = 0, h = 0;
            if (offset + length <= size && declared_size(bytes.subspan(offset, length), w, h))
                listed = colour.width == w && colour.height * 2 == h;
        }
        if (!listed) fail("an icon's image is none of its directory's", 0, 0, colour);
    }
    return 0;
}
