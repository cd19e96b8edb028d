// The system font: one bitmap face in regular and bold, indexed by Windows-1252
// code, generated into font_data.cpp by tools/fontconv from the 100 dpi
// Helvetica 8 point faces of xfonts-100dpi (licence in FONT-LICENSE).
#pragma once

#include <cstdint>

namespace platform::font {

// One character. Its bitmap is `width` pixels wide and Face::height rows tall,
// aligned to the cell: row 0 is the top of the cell, row `ascent` - 1 the last
// row above the baseline. Each row takes (width + 7) / 8 bytes, the most
// significant bit the leftmost pixel; rows follow each other with no padding.
// Draw the bitmap at pen x + x_offset (x_offset may be negative), then move
// the pen by `advance`. A glyph of width 0 draws nothing (a space; control
// characters also have advance 0). Characters the font lacks already carry a
// box glyph here, so text drawing needs no special case for them.
struct Glyph {
    uint8_t width;
    uint16_t advance;
    int8_t x_offset;
    uint32_t offset;  // into Face::bits
};

struct Face {
    int height;         // cell height: ascent + descent (internal leading included)
    int ascent;         // rows from the top of the cell to the baseline
    int average_width;  // dialog-unit base: (sum of the advances of 'A'..'Z'
                        // and 'a'..'z' / 26 + 1) / 2, in integer arithmetic
    const Glyph* glyphs;  // 256 entries, by Windows-1252 code
    const uint8_t* bits;
};

const Face& regular();
const Face& bold();

}  // namespace platform::font
