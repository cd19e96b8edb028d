// Runs the real tolvane binary headless with a script in a fresh Windows
// directory, and hands back what it left: exit status, standard error, the
// profile file, dumps of the window tree and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scenario {

// The captions of the program's windows: the settings dialog, the
// change-password dialog, and the saver's name on the unlock dialog and the
// notice.
inline const char* const kConfig = "Tolvane 0.1";
inline const char* const kChange = "Change Password";
inline const char* const kName = "Tolvane v.0.0";

// A screenshot: RGB pixels, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool empty() const { return width == 0; }
    uint32_t at(int x, int y) const;  // 0xRRGGBB
    bool green(int x, int y) const { return at(x, y) == 0x00FF00; }
};

// A rectangle as the tests speak of stamps: left, top, width, height.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The bounding box of the green pixels inside `within`; empty when none.
Box green_bounds(const Image& image, Box within);
// How many green pixels lie outside every one of `boxes`.
int green_outside(const Image& image, const std::vector<Box>& boxes);

struct Result {
    int status = -1;  // exit status; -1 when killed by a signal or hung
    std::string err;  // standard error
};

// A fresh directory that is removed again with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class Program {
public:
    // The screen size, e.g. "640x480".
    explicit Program(std::string screen = "640x480");

    // The Windows directory where control.ini lives (a subdirectory of the
    // run's own directory, where scripts, dumps and shots go).
    const std::string& windir() const { return m_windir; }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    void write_ini(const std::string& text) const;
    std::string ini() const;  // empty when there is no file
    // An extra variable for the child, e.g. TOLVANE_FAULTS.
    void set_env(const std::string& name, const std::string& value) { m_env.push_back(name + "=" + value); }
    void set_windir(const std::string& dir) { m_windir = dir; }

    // Runs tolvane with `args` (the command line after the program name)
    // and `script`; relative names in the script are in the run's directory.
    Result run(const std::string& args, const std::string& script) const;

    // Starts tolvane without waiting; finish() waits for it.
    int start(const std::string& args, const std::string& script, const std::string& name = "script") const;
    Result finish(int pid) const;

    // A named pipe in the run's directory: a `dump` to it holds the program
    // until read_fifo() takes the text, which lets a test act mid-run.
    void make_fifo(const std::string& name) const;
    std::string read_fifo(const std::string& name) const;

    std::string text(const std::string& name) const;  // a dump; empty when missing
    Image shot(const std::string& name) const;        // a PNG; empty when missing
    bool exists(const std::string& name) const;

private:
    TempDir m_dir;
    std::string m_screen;
    std::vector<std::string> m_env;
    std::string m_windir;
    mutable std::vector<std::pair<int, int>> m_running;  // pid, stderr pipe
};

// One line of a window-tree dump.
struct Window {
    int depth = 0;  // 0 for a top-level window, 1 for its children...
    std::string cls;
    std::string text;  // unquoted; "<N characters>" for a password edit
    int left = 0, top = 0, right = 0, bottom = 0;
    unsigned style = 0, exstyle = 0;
    bool enabled = false, visible = false, focus = false, active = false;
    int checked = -1;      // buttons only
    bool is_default = false;  // buttons only
};

std::vector<Window> parse_dump(const std::string& dump);
// The first window of the dump with this class and text; a default-made
// Window (empty class) when there is none.
Window find_window(const std::vector<Window>& windows, const std::string& cls, const std::string& text);
// The children of the first top-level window with this caption.
std::vector<Window> children_of(const std::vector<Window>& windows, const std::string& caption);
int count_windows(const std::vector<Window>& windows, const std::string& cls, const std::string& text);
// The top-level window with this caption that has a child showing `text`
// (a dialog or message box by its message); a default-made Window when none.
Window window_showing(const std::string& dump, const std::string& caption, const std::string& text);

// A script, one command a line.
std::string lines(std::initializer_list<std::string> commands);

// A control.ini with "PWProtected" set to `flag` and the stored form of
// `password` (none when empty) under the password key.
std::string protected_ini(const std::string& password, const std::string& flag = "1");

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

}  // namespace scenario
