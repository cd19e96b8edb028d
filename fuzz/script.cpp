// Fuzzes the headless script parser: any text either parses or names the
// line at fault. An error's line exists, every line before it parses, and the
// text cut after it fails the same way; a parsed script's commands each come
// from a line that is neither blank nor a comment, in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/lines.h"

#include "backend/headless/script.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "script fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The text of lines [0, n), each with its newline.
std::string_view first_lines(std::string_view text, size_t n) {
    size_t end = 0;
    for (size_t i = 0; i < n && end < text.size(); ++i) {
        size_t nl = text.find('\n', end);
        end = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    return text.substr(0, end);
}

bool blank_or_comment(std::string_view line) {
    size_t b = line.find_first_not_of(" \t\r\n\v\f");
    return b == std::string_view::npos || line[b] == '#';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto lines = lines_of(text);
    platform::headless::ParsedScript parsed = platform::headless::parse_script(text);

    if (parsed.error) {
        const auto& e = *parsed.error;
        std::string where = "line " + std::to_string(e.line) + " of " + std::to_string(lines.size());
        if (e.line < 1 || static_cast<size_t>(e.line) > lines.size()) fail("an error names no line of the text", where);
        if (e.message.empty()) fail("an error without a message", where);
        if (!parsed.commands.empty()) fail("a failed parse still gave commands", where);
        if (blank_or_comment(lines[e.line - 1])) fail("an error on a blank or comment line", where);
        if (auto before = platform::headless::parse_script(first_lines(text, e.line - 1)); before.error)
            fail("the lines before an error do not parse", where + ", and before it line " + std::to_string(before.error->line));
        auto cut = platform::headless::parse_script(first_lines(text, e.line));
        if (!cut.error || cut.error->line != e.line || cut.error->message != e.message)
            fail("the error depends on the lines after it", where + ": " + e.message);
        return 0;
    }

    int last = 0;
    for (const auto& cmd : parsed.commands) {
        std::string where = "line " + std::to_string(cmd.line) + " of " + std::to_string(lines.size());
        if (cmd.line <= last || static_cast<size_t>(cmd.line) > lines.size()) fail("a command out of order", where);
        if (blank_or_comment(lines[cmd.line - 1])) fail("a command from a blank or comment line", where);
        last = cmd.line;
    }
    return 0;
}
