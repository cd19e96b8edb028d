// What the guard holds the screen with: on X11 a window over every screen
// and both grabs (backend/x11); where the display server keeps the session
// locked by itself (Wayland), nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace platform::lock {

class Cover {
public:
    virtual ~Cover() = default;
    // Covers every screen and takes the input; false, with the reason, when
    // that cannot be had (the run then ends before any saver starts).
    virtual bool cover(std::string& error) = 0;
    // The window a saver draws into; 0 when it makes its own.
    virtual unsigned long window() const = 0;
    // Where the display's news arrives, for the guard's wait; -1 for none.
    virtual int fd() const = 0;
    enum class Served {
        as_before,
        renewed,  // the cover was made anew (a new connection): its saver draws into a window that is gone
        gone,     // the display itself is gone, and with it what there was to lock
    };
    // Reads and answers everything the display has said, mending the cover
    // as it goes; the input meant for the saver is added to `input`.
    virtual Served serve(std::vector<backend::Event>& input) = 0;
    // Black again, as when the saver drawing into it is gone.
    virtual void clear() = 0;
    // Both grabs and the focus taken again: the check at each heartbeat.
    virtual void hold_input() = 0;
    virtual void show_cursor(bool visible) = 0;
    // Whether a live saver's guard owns this display's mark, one the
    // display server vouches for (X11: a selection); nothing for a display
    // with no mark, where the single-copy lock file alone counts.
    virtual std::optional<bool> marked_by_another() { return std::nullopt; }
};

// The guard without a display connection of its own: the display server
// keeps the session locked while no saver runs, and the guard only starts
// savers, each of which makes its own lock surface.
class NoCover : public Cover {
public:
    bool cover(std::string&) override { return true; }
    unsigned long window() const override { return 0; }
    int fd() const override { return -1; }
    Served serve(std::vector<backend::Event>&) override { return Served::as_before; }
    void clear() override {}
    void hold_input() override {}
    void show_cursor(bool) override {}
};

}  // namespace platform::lock
