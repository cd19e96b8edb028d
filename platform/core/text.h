// Small text helpers that several layers need: trimming and the environment.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

// `s` without any of `blanks` at either end.
inline std::string_view trim(std::string_view s, std::string_view blanks) {
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The value of an environment variable; empty when it is not set.
inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace platform
