// The help file's format, read the same way by both builds' WinHelp:
//
//     # a comment
//     [9000] Tolvane: the saver password
//     Lines that follow join into one paragraph;
//     a blank line ends it.
//
// A line "[n] Title" opens topic n (a decimal context number) with that
// title; the lines after it, up to the next topic, are its text. Lines
// starting with '#' are comments; nothing but comments and blank lines may
// come before the first topic. Either line end is read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace resources {

struct HelpTopic {
    std::string title;
    std::string text;  // paragraphs separated by "\n\n"
};

// The topics by context number; nothing when the text is malformed, with
// `error` saying where and what ("line 3: ...").
std::optional<std::map<long, HelpTopic>> parse_help(std::string_view text, std::string& error);

}  // namespace resources
