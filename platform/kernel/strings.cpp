// The lstr* functions and AnsiUpper/AnsiLower over the Windows ANSI (1252)
// character set, with one fixed casing instead of a language driver.
#include <cstdint>
#include <cstring>

#include "ansi.h"
#include "windows.h"

namespace platform {

unsigned char ansi_upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // 0xF7 is the division sign
    switch (c) {
        case 0x9A: return 0x8A;  // s caron
        case 0x9C: return 0x8C;  // oe
        case 0x9E: return 0x8E;  // z caron
        case 0xFF: return 0x9F;  // y diaeresis
        default: return c;
    }
}

unsigned char ansi_lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // 0xD7 is the multiplication sign
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

int ansi_compare_nocase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = ansi_upper(static_cast<unsigned char>(a[i])) - ansi_upper(static_cast<unsigned char>(b[i]));
        if (d) return d < 0 ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

// A null pointer, or an integer smuggled in a pointer as MAKEINTRESOURCE does.
bool not_a_string(LPCSTR p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

std::string_view view(LPCSTR p) { return p ? std::string_view(p) : std::string_view(); }

template <unsigned char (*convert)(unsigned char)>
LPSTR convert_in_place(LPSTR lpsz) {
    if (not_a_string(lpsz)) return lpsz;
    for (char* p = lpsz; *p; ++p) *p = static_cast<char>(convert(static_cast<unsigned char>(*p)));
    return lpsz;
}

}  // namespace

}  // namespace platform

int WINAPI lstrlen(LPCSTR lpsz) { return lpsz ? static_cast<int>(std::strlen(lpsz)) : 0; }

LPSTR WINAPI lstrcpy(LPSTR lpszDest, LPCSTR lpszSrc) {
    if (!lpszDest || !lpszSrc) return NULL;
    return std::strcpy(lpszDest, lpszSrc);
}

LPSTR WINAPI lstrcat(LPSTR lpszDest, LPCSTR lpszSrc) {
    if (!lpszDest || !lpszSrc) return NULL;
    return std::strcat(lpszDest, lpszSrc);
}

int WINAPI lstrcmp(LPCSTR lpsz1, LPCSTR lpsz2) {
    int d = platform::view(lpsz1).compare(platform::view(lpsz2));
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int WINAPI lstrcmpi(LPCSTR lpsz1, LPCSTR lpsz2) {
    return platform::ansi_compare_nocase(platform::view(lpsz1), platform::view(lpsz2));
}

LPSTR WINAPI AnsiUpper(LPSTR lpsz) { return platform::convert_in_place<platform::ansi_upper>(lpsz); }

LPSTR WINAPI AnsiLower(LPSTR lpsz) { return platform::convert_in_place<platform::ansi_lower>(lpsz); }
