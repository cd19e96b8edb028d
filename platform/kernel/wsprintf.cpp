// wsprintf and wvsprintf: the small printf of the original platform, with its
// 16-bit integers and its 1024-character limit on the output.
#include <algorithm>
#include <cstdint>
#include <string>

#include "windows.h"

namespace platform {

namespace {

// Formats a small set of printf types into a string, then copies it to the caller's buffer. For
// each field, format reads flags, width and 'l', takes the argument and has pad_into append the
// padded text. The buffer's size is never passed in, so the caller must have room for this many
// characters plus the terminator.
constexpr size_t max_output = 1024;

struct Field {
    bool left = false;   // '-'
    bool zero = false;   // '0'
    size_t width = 0;
};

// Zeros go between sign and digits: -42 in width 6 gives "-00042", or "   -42" without the flag.
// Left alignment wins over zero fill.
void pad_into(std::string& out, const Field& f, std::string_view sign, std::string_view body) {
    size_t len = sign.size() + body.size();
    // Padding past the limit would be cut anyway.
    size_t fill = std::min(f.width > len ? f.width - len : 0, max_output);
    if (f.left) {
        out.append(sign).append(body).append(fill, ' ');
    } else if (f.zero) {
        out.append(sign).append(fill, '0').append(body);
    } else {
        out.append(fill, ' ').append(sign).append(body);
    }
}

// Remainders come lowest digit first, so each goes in at the front: 26 in base 16 yields 'a', then
// '1', giving "1a". The test at the end lets 0 print as "0".
std::string digits(uint32_t value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), set[value % base]);
        value /= base;
    } while (value);
    return s;
}

std::string format(const char* fmt, va_list args) {
    std::string out;
    // The limit is tested between fields only, so the last one may overshoot; the resize after the
    // loop trims it.
    for (const char* p = fmt; *p && out.size() < max_output; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        Field f;
        // A leading 0 is a flag, not part of the width: "%05d" sets zero and a width of 5.
        for (++p; *p == '-' || *p == '0'; ++p) (*p == '-' ? f.left : f.zero) = true;
        for (; *p >= '0' && *p <= '9'; ++p) f.width = std::min<size_t>(f.width * 10 + (*p - '0'), 1u << 30);
        bool is_long = *p == 'l';
        if (is_long) ++p;
        switch (*p) {
            case 'd':
            case 'i': {
                // Without 'l' the argument is the original's 16-bit int.
                int32_t v = is_long ? va_arg(args, int32_t) : static_cast<int16_t>(va_arg(args, int));
                // Negating as unsigned also works for the lowest value, -2147483648, whose
                // magnitude does not fit in int32_t.
                uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
                pad_into(out, f, v < 0 ? "-" : "", digits(magnitude, 10, false));
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                // Without 'l' only the low 16 bits count, so -1 prints as 65535 or ffff.
                uint32_t v = is_long ? va_arg(args, uint32_t) : static_cast<uint16_t>(va_arg(args, int));
                pad_into(out, f, "", digits(v, *p == 'u' ? 10 : 16, *p == 'X'));
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(args, int));
                pad_into(out, f, "", std::string_view(&c, 1));
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                pad_into(out, f, "", s ? s : "(null)");
                break;
            }
            case '\0':
                --p;  // a lone '%' at the end: stop at the terminator
                break;
            default:
                out += *p;  // "%%", and an unknown type prints as itself
                break;
        }
    }
    if (out.size() > max_output) out.resize(max_output);
    return out;
}

}  // namespace

}  // namespace platform

int WINAPI wvsprintf(LPSTR lpszOut, LPCSTR lpszFormat, va_list args) {
    if (!lpszOut) return 0;
    std::string out = lpszFormat ? platform::format(lpszFormat, args) : std::string();
    // The result is complete before the buffer is touched, so a "%s" argument may point into
    // lpszOut.
    out.copy(lpszOut, out.size());
    lpszOut[out.size()] = '\0';
    return static_cast<int>(out.size());
}

int wsprintf(LPSTR lpszOut, LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    int n = wvsprintf(lpszOut, lpszFormat, args);
    va_end(args);
    return n;
}
