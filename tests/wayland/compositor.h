// What the Wayland tests share: a real compositor (sway, labwc or weston)
// started headless by scripts/compositor in its Debian root, with its own
// runtime directory, and the tools run beside it: grim to capture the
// outputs, wtype to type through a virtual keyboard, swaymsg, foot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xserver.h"

namespace wltest {

// A capture: 0x00RRGGBB pixels, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // How many pixels of the rectangle are exactly `rgb`.
    long count(uint32_t rgb, int x, int y, int w, int h) const;
    long count(uint32_t rgb) const { return count(rgb, 0, 0, width, height); }
};

// The compositor's virtual pointer, for as long as this lives: start it
// before the client that is to take the seat's pointer.
class Pointer {
public:
    ~Pointer();
    // Sends one command (move DX DY, to X Y W H, press N, release N) and
    // waits until the compositor has had it; false, with the reason in
    // error(), when it did not within 5 s.
    bool send(const std::string& command);
    const std::string& error() const { return m_error; }

private:
    friend class Compositor;
    int m_fifo = -1;
    int m_done = 0;
    std::string m_error;
    std::unique_ptr<x11test::Child> m_process;
};

class Compositor {
public:
    // Starts `kind` with `outputs` outputs of 1280x720 side by side; null
    // with the reason when it cannot (the reason says whether that means
    // skipping: no root privileges, or failing: no root made).
    static std::unique_ptr<Compositor> start(const std::string& kind, int outputs, std::string& why,
                                             bool& skip);
    ~Compositor();

    const std::string& kind() const { return m_kind; }
    const std::string& runtime_dir() const { return m_dir; }
    pid_t pid() const { return m_process->pid(); }
    bool running() { return m_process->running(); }
    std::string log() const { return m_process->stderr_text(); }
    // The environment a client on the host needs to reach it (DISPLAY removed).
    std::vector<std::string> client_env() const;
    // The argv that runs `command` in the root beside the compositor.
    std::vector<std::string> in_root(const std::vector<std::string>& command) const;
    // Runs `command` there to its end; its exit status, or -1.
    int run(const std::vector<std::string>& command, int timeout_ms = 10000) const;
    // Captures every output (or the one named); empty when grim fails.
    Image capture(const std::string& output = "") const;
    // Types `text` through a new virtual keyboard, then the named keys
    // (xkb names: "Return", "Escape").
    bool type(const std::string& text, const std::vector<std::string>& keys = {}) const;
    // wtype with these arguments, after the same pause for the keymap.
    bool wtype(const std::vector<std::string>& args) const;
    // A virtual pointer of the compositor's seat; null with the reason when
    // there is none (`skip` when the compositor offers no virtual pointers).
    std::unique_ptr<Pointer> pointer(std::string& why, bool& skip) const;
    // A sway command through swaymsg; its exit status.
    int swaymsg(const std::string& command) const;

private:
    std::string m_kind;
    std::string m_dir;
    std::vector<std::string> m_ready;  // NAME=value lines of the ready file
    std::unique_ptr<x11test::Child> m_process;
};

std::string read_file(const std::string& path);

}  // namespace wltest
