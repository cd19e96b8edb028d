// The command line as a Linux user and XScreenSaver give it. The platform
// answers --help and --version itself and takes the X options off, as X
// toolkit programs do, before the program sees the rest.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A window another program gives the saver to draw into: -window-id ID,
// -root, or $XSCREENSAVER_WINDOW.
struct HostWindow {
    bool root = false;
    unsigned long id = 0;  // when not the root
    std::string named_by;  // for messages: "-window-id 0x12", "$XSCREENSAVER_WINDOW"
};

struct CommandLine {
    std::string program_line;  // what WinMain gets
    // Set when the platform has answered (help, version, a bad option):
    // print `output` (on standard output for status 0, else on standard
    // error) and end with it.
    std::optional<int> exit_status;
    std::string output;
    std::optional<std::string> display;  // -display
    std::optional<HostWindow> host;
    // --background: return once the session is locked, the lock going on.
    bool background = false;
};

// `args` without the program's name; `xscreensaver_window` is the
// environment's value, or null.
CommandLine parse_command_line(const std::vector<std::string>& args, const char* xscreensaver_window);

// The desktop starts a saver with "/s", "-s" or "s", compared whole and in
// any case.
bool is_saver_switch(const std::string& line);

// A window id as XScreenSaver writes one: "0x" and hex digits, or decimal
// digits; nothing for any other text or 0.
std::optional<unsigned long> parse_window_id(const std::string& text);

// The host window of this run (set once by main).
const std::optional<HostWindow>& host_window();
void set_host_window(std::optional<HostWindow> host);

}  // namespace platform
