// The help engine's file side, for WinHelp and its tests.
#pragma once

#include <windows.h>

#include <istream>
#include <map>
#include <optional>
#include <string>

namespace platform::user {

struct HelpTopic {
    std::string title;
    std::string text;  // paragraphs separated by "\n\n"
};

// Reads a help file's topics by context number; nothing, with the line and
// the fault on stderr, when the file is malformed.
std::optional<std::map<int, HelpTopic>> parse_help(std::istream& in, const std::string& path);

// Where a help file name leads: a bare name is looked for in the Windows
// directory, then in the program's installed data. Empty when not found.
std::string find_help_file(const std::string& name);

// The help window while it is up, else 0.
HWND help_window();

}  // namespace platform::user
