// Splitting a text into lines, for fuzzers that check what a parser or a
// writer did line by line.
#pragma once

#include <string_view>
#include <vector>

// Lines split at '\n' only, so a '\r' stays part of its line.
inline std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    return lines;
}
