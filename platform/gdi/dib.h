// Decoding device-independent bitmaps and icon files into device pixels.
// Both take untrusted bytes: anything malformed gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// A packed DIB (a .bmp file without its 14-byte file header): a
// BITMAPINFOHEADER or BITMAPCOREHEADER, the colour table, the pixels;
// uncompressed, 1, 4, 8 or 24 bits per pixel, bottom-up or top-down.
std::optional<Image> decode_dib(std::span<const uint8_t> bytes);

struct IconImage {
    Image colour;             // the XOR image
    std::vector<bool> mask;   // the AND mask: true where the screen shows through
};

// An .ico file: picks the 32 x 32 16-colour image when there is one, else
// the largest image with the most colours (1, 4 or 8 bits per pixel).
std::optional<IconImage> decode_ico(std::span<const uint8_t> bytes);

}  // namespace platform
