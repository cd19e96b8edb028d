// Reading the help file's format; help_file.h describes it.
#include "help_file.h"

namespace resources {

namespace {

// Dropping '\r' is what lets files with CRLF line ends read the same. The result points into the
// caller's text and copies nothing.
std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The number of "[n] Title", or -1 when the line does not read so.
long topic_number(std::string_view line, size_t close) {
    // A close of 1 is "[]", with no digits between the brackets.
    if (close == std::string_view::npos || close == 1) return -1;
    long long id = 0;
    for (char c : line.substr(1, close - 1)) {
        if (c < '0' || c > '9') return -1;
        id = id * 10 + (c - '0');
        // Tested after each digit, so id cannot overflow however long the number is, and the
        // result fits a 32-bit long: 2147483647 passes, 2147483648 does not.
        if (id > 0x7FFFFFFF) return -1;
    }
    return static_cast<long>(id);
}

}  // namespace

std::optional<std::map<long, HelpTopic>> parse_help(std::string_view text, std::string& error) {
    std::map<long, HelpTopic> topics;
    // Points into the map, whose elements stay in place as later topics are added.
    HelpTopic* topic = nullptr;
    bool paragraph_open = false;
    auto fail = [&error](int number, const char* what) {
        error = "line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(at, end - at));
        // Steps past the newline; after a last line without one, this is beyond the end and stops
        // the loop.
        at = end + 1;
        ++number;
        // Leaves paragraph_open alone, so a comment inside a paragraph does not split it.
        if (!line.empty() && line[0] == '#') continue;
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            const long id = topic_number(line, close);
            if (id < 0) return fail(number, "a topic line must read \"[number] Title\"");
            // Must come before topics[id], which would create the entry.
            if (topics.count(id)) return fail(number, "this topic number is used twice");
            topic = &topics[id];
            topic->title = trim(line.substr(close + 1));
            paragraph_open = false;
            continue;
        }
        if (line.empty()) {
            paragraph_open = false;
            continue;
        }
        if (!topic) return fail(number, "text before the first topic");
        // The lines "a", "b", "", "c" become "a b\n\nc". Several blank lines still make one break,
        // and those right after the title add nothing.
        if (paragraph_open)
            topic->text += ' ';
        else if (!topic->text.empty())
            topic->text += "\n\n";
        topic->text += line;
        paragraph_open = true;
    }
    return topics;
}

}  // namespace resources
