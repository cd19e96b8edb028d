// What the X11 tests share: a private Xvfb (or Xorg) on a free display
// number, child processes with bounded waits, and reading pixels back from
// the server.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace x11test {

class Xvfb {
public:
    // Starts a server of width x height at depth 24 with `extra` arguments;
    // null with the reason when Xvfb cannot start.
    static std::unique_ptr<Xvfb> start(int width, int height, const std::vector<std::string>& extra,
                                       std::string& why);
    // Xorg with the dummy video driver instead, one screen of width x height
    // whose monitors `xrandr --setmonitor` sets (Xvfb ignores them) and
    // whose keys can break grabs (XF86Ungrab: Xvfb has none); its
    // configuration and log go in `dir`.
    static std::unique_ptr<Xvfb> start_dummy_xorg(int width, int height, const std::string& dir, std::string& why);
    ~Xvfb();
    const std::string& name() const { return m_name; }
    Display* connection() const { return m_display; }
    pid_t pid() const { return m_pid; }

private:
    static std::unique_ptr<Xvfb> launch(std::vector<std::string> argv, std::string& why);
    pid_t m_pid = -1;
    std::string m_name;
    Display* m_display = nullptr;
};

// A child process; killed and reaped when it goes out of scope.
class Child {
public:
    // Runs argv with the test's environment plus `env` ("NAME=value"; an
    // empty value removes NAME). Standard error is kept for stderr_text().
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The exit status (128 + signal when killed), or nothing after timeout_ms.
    std::optional<int> wait_exit(int timeout_ms);
    bool running();
    void signal(int signo);
    std::string stderr_text() const;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_stderr_path;
};

// Runs a command to its end (at most timeout_ms); its exit status, or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms = 10000);
// Runs a command and returns its standard output.
std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int timeout_ms = 10000);

// The live processes whose parent is `parent`, but for the guard's helper.
std::vector<pid_t> children_of(pid_t parent);

// Polls `done` every 20 ms for at most timeout_ms.
bool wait_until(const std::function<bool()>& done, int timeout_ms);
// Lets the server and the clients run for `ms` milliseconds, waiting for nothing in particular.
void pause_for(int ms);

// What a window manager's close button sends: WM_DELETE_WINDOW.
void send_wm_delete(Display* display, Window window);

// The pixels of a drawable's rectangle as 0x00RRGGBB, row by row.
std::vector<uint32_t> read_pixels(Display* display, Drawable d, int x, int y, int width, int height);

// How many pixels of the root's top left width x height are `colour`.
size_t count_on_root(Display* display, uint32_t colour, int width, int height);

// Whether this client can take the keyboard or the pointer (and gives
// either back at once): a lock holds both.
bool can_grab_input(Display* display);

// The key events this client's windows got since the last call.
int key_events(Display* display);

}  // namespace x11test
