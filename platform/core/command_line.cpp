// The options the platform owns. XScreenSaver starts a display mode as
// "tolvane /s --window-id 0x600D5F" or with -root, and its settings add
// -fps or -window; all of them are the platform's business, not the
// program's, whose own switches ("/s", "/c") pass through unchanged.
#include "core/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// Printed by parse_command_line for the help options, with status 0. It states the rules the
// parser applies, so a change to an option or to a refused combination has to be made in both
// places.
constexpr const char* kUsage =
    "Usage: tolvane [/s | /c] [--background] [-window-id ID | -root] [-display DISPLAY]\n"
    "Green leaves fall on a black screen and pile up until a key, a click or a\n"
    "movement of the mouse ends it.\n"
    "\n"
    "  /s, -s, s         run the saver: cover every monitor and hold the keyboard\n"
    "                    and the pointer; with password protection on, ending it\n"
    "                    asks for the saver password\n"
    "  --background      with /s: return (status 0) once the session is locked,\n"
    "                    the lock going on; for an idle daemon's before-sleep hook\n"
    "  /c, -c, c         open the settings; so does any other text that is left\n"
    "                    once the options below are taken off, or none: an\n"
    "                    unknown option such as --bogus, or \"/s now\", opens them\n"
    "  -window-id ID     draw the leaves into the X window ID (0x... or decimal),\n"
    "  --window-id ID    as an XScreenSaver display mode: no grabs, no dialogs,\n"
    "                    ends on SIGTERM with status 0\n"
    "  -root             the same, into the root window\n"
    "  -display DISPLAY  the X display to use instead of $DISPLAY\n"
    "  -window, -fps     accepted from XScreenSaver and ignored\n"
    "  -h, --help        print this and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "An option above without its value, a window id that is not one, or a window\n"
    "with a mode other than /s, ends the run with status 2.\n"
    "\n"
    "Environment:\n"
    "  WAYLAND_DISPLAY      the Wayland display, used before DISPLAY\n"
    "  DISPLAY              the X display; with neither it nor WAYLAND_DISPLAY a run\n"
    "                       needs TOLVANE_SCRIPT, else it says no display was found\n"
    "                       and exits with status 2\n"
    "  XSCREENSAVER_WINDOW  the window to draw into, as -window-id\n"
    "  TOLVANE_WINDIR       the directory of the settings file\n"
    "  TOLVANE_BACKEND      wayland, x11 or headless, in place of the choice the\n"
    "                       displays make\n"
    "  TOLVANE_SCRIPT       the input script of a headless run\n"
    "  TOLVANE_SCREEN       the size of a headless screen, WIDTHxHEIGHT\n"
    "\n"
    "The settings and the saver password live in control.ini in $TOLVANE_WINDIR,\n"
    "else in $XDG_CONFIG_HOME/tolvane, else in ~/.config/tolvane.\n"
    "See tolvane(1).\n";

// "-name" and "--name" are the same option, as X toolkits take them.
bool is_option(const std::string& arg, const char* name) {
    // The double dash is tested first: with the single one first, "--root" would become "-root"
    // and match nothing. Text without a dash becomes "", which equals none of the names asked for.
    const std::string bare = arg.rfind("--", 0) == 0 ? arg.substr(2) : arg.rfind('-', 0) == 0 ? arg.substr(1) : "";
    return bare == name;
}

// Starts from a fresh CommandLine, so whatever options were read before the answer are dropped.
CommandLine answer(int status, std::string output) {
    CommandLine c;
    c.exit_status = status;
    c.output = std::move(output);
    return c;
}

// `why` continues the line after "tolvane: ", so it starts with the option or setting at fault and
// has no full stop.
CommandLine bad(const std::string& why) { return answer(2, "tolvane: " + why + " (see tolvane --help)\n"); }

std::optional<HostWindow> g_host;

}  // namespace

// At most one leading '/' or '-' is taken off, and only from two characters: "/S" leaves "S" and
// matches, "ss" stays whole and fails, "--s" is too long.
bool is_saver_switch(const std::string& s) {
    if (s.empty() || s.size() > 2) return false;
    const std::string rest = s.size() == 2 && (s[0] == '/' || s[0] == '-') ? s.substr(1) : s;
    return rest == "s" || rest == "S";
}

std::optional<unsigned long> parse_window_id(const std::string& text) {
    // strtoul alone would also take a sign, blanks and octal.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "0x" alone is too short to count as hex, so its 'x' fails the decimal check below. "010" is
    // decimal 10.
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    // strtoul sets errno only on failure, so an ERANGE left by an earlier call would refuse a good
    // id.
    errno = 0;
    const unsigned long id = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // X ids have 29 bits; anything longer is not one.
    if (errno == ERANGE || id == 0 || id > 0x1FFFFFFFul) return std::nullopt;
    return id;
}

// Arguments are read left to right and the first help, version or error ends the parsing;
// combinations are checked only after the loop, so the order of "/s" and "-root" does not matter.
CommandLine parse_command_line(const std::vector<std::string>& args, const char* xscreensaver_window) {
    CommandLine c;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help" || a == "-help") return answer(0, kUsage);
        if (a == "--version" || a == "-version") return answer(0, std::string("tolvane ") + TOLVANE_VERSION + "\n");
        if (is_option(a, "window-id") || is_option(a, "display")) {
            const bool display = is_option(a, "display");
            if (i + 1 == args.size()) return bad(a + (display ? " takes a display name" : " takes a window id"));
            // The next argument is taken whatever it looks like: "-display -root" names a display
            // "-root" and does not choose the root window.
            const std::string& value = args[++i];
            if (display) {
                c.display = value;
                continue;
            }
            const std::optional<unsigned long> id = parse_window_id(value);
            if (!id) return bad(a + " takes a window id in hex (0x...) or decimal, not '" + value + "'");
            // A later -window-id or -root replaces an earlier one.
            c.host = HostWindow{false, *id, a + " " + value};
        } else if (is_option(a, "background")) {
            c.background = true;
        } else if (is_option(a, "root")) {
            c.host = HostWindow{true, 0, a};
        } else if (!is_option(a, "window") && !is_option(a, "fps")) {
            // Unknown options are kept too, so "--bogus" reaches the program; -window and -fps
            // match no branch and vanish here.
            rest.push_back(a);
        }
    }
    // "/s" and "now" join to "/s now", which is_saver_switch refuses as too long.
    for (size_t i = 0; i < rest.size(); ++i) c.program_line += (i ? " " : "") + rest[i];
    if (c.host) {
        // A window to draw into means a saver run; a settings run cannot be one.
        if (!c.program_line.empty() && !is_saver_switch(c.program_line))
            return bad(c.host->named_by + " shows the saver in a window, so it goes with /s only");
        if (c.program_line.empty()) c.program_line = "/s";
    } else if (xscreensaver_window && *xscreensaver_window && is_saver_switch(c.program_line)) {
        // Read only for an explicit saver switch without a host option, so a settings run ignores
        // the variable even when it is malformed.
        const std::optional<unsigned long> id = parse_window_id(xscreensaver_window);
        if (!id)
            return bad(std::string("XSCREENSAVER_WINDOW is not a window id: '") + xscreensaver_window + "'");
        c.host = HostWindow{false, *id, "$XSCREENSAVER_WINDOW"};
    }
    // Comes after the environment is read, since that may have set the host: "/s --background"
    // with XSCREENSAVER_WINDOW set is refused. So is --background alone, whose program line is
    // empty.
    if (c.background && (c.host || !is_saver_switch(c.program_line)))
        return bad("--background locks the session, so it goes with /s only, without a window to draw into");
    return c;
}

// Refers to the stored value itself, so a later set_host_window shows through a reference already
// held.
const std::optional<HostWindow>& host_window() { return g_host; }
void set_host_window(std::optional<HostWindow> host) { g_host = std::move(host); }

}  // namespace platform
