// The seam between our Windows and the outside world. A backend turns a
// display, a keyboard, a clock or a script into input events and a place to
// show pixels; USER asks it for events and time, GDI's screen is what it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace platform {
class Framebuffer;
struct Damage;
}

namespace platform::backend {

enum class Button { left, right, middle };

// Key presses carry a virtual-key code and the Windows-1252 character the
// press types through the keyboard layout (0 when it types none).
struct Event {
    enum class Type {
        mouse_move,   // pos
        button_down,  // button, pos
        button_up,    // button, pos
        key_down,     // vk, ch, repeat
        key_up,       // vk
        activate,     // the program regains the desktop's focus
        deactivate,   // the program loses it
        close,        // the desktop asks the program's top window to close (window: which, or 0 for the top one)
        moved,        // the desktop moved top-level window `window` to pos
        expose,       // part of the screen must be shown again: rect
        resized,      // the screen changed size: rect is the new screen
        quit,         // end the run (a signal): exit_code
    };
    Type type = Type::mouse_move;
    Point pos;
    Button button = Button::left;
    uint8_t vk = 0;
    bool repeat = false;
    uint8_t ch = 0;
    uint16_t window = 0;
    Rect rect;
    int exit_code = 0;
};

// How the program shows itself, told at start by the command line: the
// saver covers the screen and holds the input; hosted draws into a window
// another program gives it (a display mode of XScreenSaver); desktop shows
// each top-level window as a window of the desktop (the settings dialogs);
// guarded is a saver its guard started, drawing into the guard's cover (or
// making its own lock surface) with its input from the guard.
enum class Presentation { saver, hosted, desktop, guarded };

// How a top-level window appears on the outside.
struct TopLevel {
    uint16_t window = 0;  // the HWND
    Rect rect;            // screen coordinates
    std::string caption;
    bool visible = false;
    uint16_t owner = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Connects; false with a one-line reason when this backend cannot run.
    virtual bool open(Presentation mode, std::string& error) = 0;
    // The exit status of a run whose open() failed: 2, or what says more
    // (a saver whose lock cannot be had ends as one whose grabs failed).
    virtual int open_failure_status() const { return 2; }
    // The program ended by itself (WinMain returned): what the run held
    // for as long as it ran, such as a session lock, is given back. A run
    // ended any other way (a signal, a crash) gives back nothing.
    virtual void finish() {}
    virtual Size screen_size() const = 0;
    // Milliseconds since an arbitrary start; never goes back.
    virtual uint64_t now() = 0;
    // The next event, or nothing once `deadline` (a now() value) has passed.
    // Without a deadline it waits for as long as it takes.
    virtual std::optional<Event> wait_event(std::optional<uint64_t> deadline) = 0;
    // Shows the changed parts of the screen: the damage's fills in order,
    // then its pixels.
    virtual void present(const Framebuffer& screen, const Damage& damage) = 0;

    virtual Point cursor_pos() const = 0;
    virtual void set_cursor_pos(Point p) = 0;
    virtual void show_cursor(bool visible) = 0;

    // The set of top-level windows changed (created, moved, shown, hidden,
    // destroyed, retitled). A backend that shows windows on a desktop follows it.
    virtual void update_top_levels(const std::vector<TopLevel>& windows) { (void)windows; }

    // The parts of the screen the monitors show, in screen coordinates: the
    // whole screen for a backend that knows of one monitor only.
    virtual std::vector<Rect> monitors() const { return {Rect::from_size(0, 0, screen_size().width, screen_size().height)}; }

    // A top-level window of the program accepted its close (DefWindowProc's
    // WM_CLOSE): the saver asks it only once the password matched or there
    // is none. The one moment a guarded saver may tell its guard so.
    virtual void permit_end() {}

    // What the platform tells a backend that asks: the window tree as text,
    // one line per window. USER sets it when it starts on this backend.
    std::function<std::string()> describe_windows;
};

// The backend of the running process (set once at start by main).
Backend& current();
void set_current(std::unique_ptr<Backend> backend);
bool has_current();

}  // namespace platform::backend
