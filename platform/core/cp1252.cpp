// Windows-1252 is Latin-1 with 27 more characters where Latin-1 has its
// second block of control codes.
#include "core/cp1252.h"

#include <array>

namespace platform {
namespace {

// Windows-1252 0x80..0x9F; 0 marks the five codes it leaves undefined.
constexpr std::array<uint16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Control codes, 0x7F and 0x80..0x9F give 0 just as unmapped characters do, so 0 can only mean "no
// character" to a caller.
uint8_t cp1252_from_unicode(uint32_t code) {
    if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF)) return static_cast<uint8_t>(code);
    // Without the zero test, code 0 would match the first undefined slot and come back as 0x81.
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == code) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

uint32_t unicode_from_cp1252(uint8_t ch) {
    // Outside the table's range the number is its own code point, control codes included; this
    // also keeps the index below within 0..31.
    if (ch < 0x80 || ch > 0x9F) return ch;
    return kHighControls[ch - 0x80] ? kHighControls[ch - 0x80] : 0xFFFD;
}

std::string utf8_from_cp1252(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        const uint32_t code = unicode_from_cp1252(c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // Three bytes are enough, as no code from the table or the 0xFFFD fallback exceeds 16
            // bits: 0x80 becomes U+20AC, written E2 82 AC.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace platform
