// The DIB and icon decoders. Every offset is checked against the bytes
// given before it is read, in 64-bit arithmetic so that no size can wrap.
#include "gdi/dib.h"

#include <cstdlib>

#include "gdi/objects.h"
#include "kernel/resource.h"

namespace platform {
namespace {

// Turns packed DIBs and icon files into 0x00RRGGBB pixels. decode() serves both: it reads the
// header, works out where colour table, pixel rows and mask lie, compares their end with the size
// given, and only then reads them. decode_ico() runs each directory entry through it and keeps the
// image that preference() scores highest, while LoadBitmap moves the result of decode_dib() into a
// new bitmap. The little-endian readers u16 and u32 check nothing, so callers must test the size
// first.
uint32_t u16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(std::span<const uint8_t> b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;

// Decodes one packed DIB. In an icon the header's height counts the colour
// image and the AND mask together, and the mask follows the pixels.
std::optional<Image> decode(std::span<const uint8_t> b, std::vector<bool>* mask, uint32_t* depth = nullptr) {
    if (b.size() < 4) return std::nullopt;
    const uint32_t header = u32(b, 0);
    int64_t width, height;
    uint32_t planes, bpp, colours, entry;
    if (header == kCoreHeader && b.size() >= kCoreHeader) {
        width = u16(b, 4);
        height = u16(b, 6);
        planes = u16(b, 8);
        bpp = u16(b, 10);
        // The depth is validated only further down, so the test for 8 keeps this shift small
        // whatever the header says.
        colours = bpp <= 8 ? 1u << bpp : 0;
        entry = 3;  // blue, green, red
    } else if (header >= kInfoHeader && header <= b.size()) {
        width = static_cast<int32_t>(u32(b, 4));
        height = static_cast<int32_t>(u32(b, 8));
        planes = u16(b, 12);
        bpp = u16(b, 14);
        if (u32(b, 16) != 0) return std::nullopt;  // compressed
        // A 24-bit DIB may carry a table too; its count is kept so that `bits` skips over it.
        colours = u32(b, 32);  // 0: as many as the pixels can index
        if (bpp <= 8 && colours == 0) colours = 1u << bpp;
        if (bpp <= 8 && colours > (1u << bpp)) return std::nullopt;
        entry = 4;  // blue, green, red, unused
    } else {
        return std::nullopt;
    }
    if (planes != 1 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)) return std::nullopt;
    const bool top_down = height < 0;
    // Taken in 64 bits, because the lowest 32-bit height has no positive 32-bit counterpart.
    height = std::llabs(height);
    if (mask) {
        if (top_down || height % 2 != 0) return std::nullopt;
        // A stored height of 64 means 32 image rows and 32 mask rows.
        height /= 2;
    }
    if (!bitmap_size_ok(width, height)) return std::nullopt;
    if (depth) *depth = bpp;

    const uint64_t table = header;
    const uint64_t bits = table + uint64_t{colours} * entry;
    // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, or 30 bytes, stored as 32.
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    const uint64_t mask_at = bits + stride * height;
    const uint64_t mask_stride = (width + 31) / 32 * 4;
    const uint64_t end = mask ? mask_at + mask_stride * height : mask_at;
    // This one check covers the table, pixels and mask, and the unchecked reads below depend on
    // it. Extra bytes at the end are accepted.
    if (end > b.size()) return std::nullopt;

    auto colour_at = [&](uint32_t index) -> uint32_t {
        // A table may be shorter than the depth allows; with 16 entries, index 200 gives black.
        if (index >= colours) return 0;
        size_t at = table + size_t{index} * entry;
        return (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 1]} << 8) | b[at];
    };
    Image image{static_cast<int>(width), static_cast<int>(height), {}};
    image.pixels.resize(static_cast<size_t>(width * height));
    if (mask) mask->assign(image.pixels.size(), false);
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first: with height 32, output row 0 is stored row 31.
        // The mask uses the same row order.
        const int64_t stored = top_down ? y : height - 1 - y;
        const uint8_t* row = b.data() + bits + stored * stride;
        uint32_t* out = image.pixels.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            if (bpp == 24) {
                const uint8_t* p = row + 3 * x;
                out[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            } else {
                const int64_t bit = x * bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 is the upper half
                // of byte 1 and x = 3 the lower.
                out[x] = colour_at((row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
            }
        }
        if (mask) {
            const uint8_t* m = b.data() + mask_at + stored * mask_stride;
            for (int64_t x = 0; x < width; ++x) (*mask)[y * width + x] = (m[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return image;
}

// Which of an icon's images to show: the 32 x 32 16-colour one, else the
// biggest, the most colourful among equals.
int64_t preference(const Image& image, uint32_t bpp) {
    if (image.width == 32 && image.height == 32 && bpp == 4) return INT64_MAX;
    // Depth stays below 64, so it only breaks ties in area: 48 x 48 at 1 bit scores 147457, 32 x
    // 32 at 8 bits 65544.
    return int64_t{image.width} * image.height * 64 + bpp;
}

}  // namespace

std::optional<Image> decode_dib(std::span<const uint8_t> bytes) { return decode(bytes, nullptr); }

std::optional<IconImage> decode_ico(std::span<const uint8_t> bytes) {
    if (bytes.size() < 6 || u16(bytes, 0) != 0 || u16(bytes, 2) != 1) return std::nullopt;
    const uint32_t count = u16(bytes, 4);
    if (count == 0 || 6 + uint64_t{count} * 16 > bytes.size()) return std::nullopt;
    std::optional<IconImage> best;
    int64_t best_score = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 6 + size_t{i} * 16;
        const uint64_t size = u32(bytes, entry + 8), offset = u32(bytes, entry + 12);
        if (offset + size > bytes.size()) return std::nullopt;
        std::span<const uint8_t> dib = bytes.subspan(offset, size);
        IconImage candidate;
        uint32_t bpp = 0;
        std::optional<Image> colour = decode(dib, &candidate.mask, &bpp);
        // One undecodable image rejects the whole file, even after a good one was found.
        if (!colour) return std::nullopt;
        int64_t score = preference(*colour, bpp);
        // The strict comparison keeps the earlier of two equal images.
        if (score > best_score) {
            best_score = score;
            candidate.colour = std::move(*colour);
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace platform

HBITMAP WINAPI LoadBitmap(HINSTANCE, LPCSTR lpszBitmap) {
    using namespace platform;
    const ResourceEntry* entry = find_resource(ResourceType::bitmap, lpszBitmap);
    if (!entry) return 0;
    std::optional<Image> image = decode_dib({entry->data, entry->size});
    if (!image) return 0;
    // Created as a colour bitmap even for a 1-bit DIB, since decoding has already turned indices
    // into colours.
    HBITMAP h = create_bitmap(image->width, image->height, false);
    if (h) gdi_object<Bitmap>(h)->pixels = std::move(image->pixels);
    return h;
}
