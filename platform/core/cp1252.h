// Windows-1252, the character set of our windows' text, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Windows-1252 code of a Unicode code point; 0 when it has none.
uint8_t cp1252_from_unicode(uint32_t code);
// The Unicode code point of a Windows-1252 character; U+FFFD for the five
// codes it leaves undefined.
uint32_t unicode_from_cp1252(uint8_t ch);

std::string utf8_from_cp1252(std::string_view text);

}  // namespace platform
