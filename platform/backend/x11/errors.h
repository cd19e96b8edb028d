// X protocol errors arrive asynchronously; by default Xlib ends the process
// on the first one. We report them and carry on, and trap them around the
// requests whose failure we want to test.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Installs the process's error handlers: protocol errors are reported on
// standard error, a lost connection ends the run with a clear message.
void install_error_handlers();

// What a lost connection does: end the run at once, or only set `lost`
// (the requests after it then do nothing, and the caller connects again).
void end_run_when_lost(Display* display);
void mark_when_lost(Display* display, bool& lost);

// Catches the errors of the requests made during its lifetime.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server to answer everything so far; true if any failed.
    bool failed();

private:
    Display* m_display;
    ErrorTrap* m_outer;
    bool m_failed = false;
    friend int on_error(Display*, XErrorEvent*);
};

}  // namespace platform::x11
