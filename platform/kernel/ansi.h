// The one Windows-1252 letter casing that AnsiUpper, AnsiLower, lstrcmpi, the
// profile functions and the resource lookup all share.
#pragma once

#include <string_view>

namespace platform {

unsigned char ansi_upper(unsigned char c);
unsigned char ansi_lower(unsigned char c);

// Byte order after upper-casing both sides: <0, 0 or >0.
int ansi_compare_nocase(std::string_view a, std::string_view b);
inline bool ansi_equal_nocase(std::string_view a, std::string_view b) { return ansi_compare_nocase(a, b) == 0; }

}  // namespace platform
