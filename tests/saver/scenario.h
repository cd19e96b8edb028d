// Runs the real tolvane binary headless with a script in a fresh Windows
// directory, and hands back what it left: exit status, standard error, the
// profile file, dumps of the window tree and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scenario {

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

class Run {
public:
    // The screen size, e.g. "640x480".
    explicit Run(std::string screen = "640x480");

    // The Windows directory where control.ini lives (a subdirectory of the
    // run's own directory, where scripts, dumps and shots go).
    const std::string& windir() const { return m_windir; }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    void write_ini(const std::string& text) const;
    std::string ini() const;  // empty when there is no file
    void set_fault(const std::string& calls) { m_faults = calls; }
    void set_windir(const std::string& dir) { m_windir = dir; }

    // Runs tolvane with `args` (the command line after the program name)
    // and `script`; relative names in the script are in the run's directory.
    Result run(const std::string& args, const std::string& script) const;

    // Starts tolvane without waiting; finish() waits for it.
    int start(const std::string& args, const std::string& script, const std::string& name = "script") const;
    Result finish(int pid) const;

    std::string text(const std::string& name) const;  // a dump; empty when missing
    Image shot(const std::string& name) const;        // a PNG; empty when missing
    bool exists(const std::string& name) const;

private:
    TempDir m_dir;
    std::string m_screen;
    std::string m_faults;
    std::string m_windir;
    mutable std::vector<std::pair<int, int>> m_running;  // pid, stderr pipe
};

// The lines of a window-tree dump that contain every one of `words`.
std::vector<std::string> dump_lines(const std::string& dump, const std::vector<std::string>& words);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

}  // namespace scenario
