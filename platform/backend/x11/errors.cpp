// Protocol errors are reported and survived; a lost connection is fatal,
// but for the guard's cover, which connects again.
#include "backend/x11/errors.h"

#include <unistd.h>

#include <cstdio>

namespace platform::x11 {
namespace {
// Innermost live trap, null when there is none; each trap restores the one it replaced, so traps
// must end in reverse order.
ErrorTrap* g_trap = nullptr;

int on_io_error(Display*) {
    std::fprintf(stderr, "tolvane: lost the connection to the X display\n");
    return 0;
}

void end_run(Display*, void*) { _exit(1); }

void mark_lost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }
}  // namespace

void end_run_when_lost(Display* display) { XSetIOErrorExitHandler(display, end_run, nullptr); }

void mark_when_lost(Display* display, bool& lost) { XSetIOErrorExitHandler(display, mark_lost, &lost); }

int on_error(Display* display, XErrorEvent* error) {
    if (g_trap) {
        g_trap->m_failed = true;
        return 0;
    }
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "tolvane: X error: %s (request %d.%d)\n", text, error->request_code, error->minor_code);
    return 0;
}

void install_error_handlers() {
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
}

ErrorTrap::ErrorTrap(Display* display) : m_display(display), m_outer(g_trap) {
    // Brings in the errors of earlier requests while the outer trap, or the report, still receives
    // them.
    XSync(m_display, False);
    g_trap = this;
}

ErrorTrap::~ErrorTrap() {
    // Errors still on their way must land in this trap before the outer one takes over.
    XSync(m_display, False);
    g_trap = m_outer;
}

bool ErrorTrap::failed() {
    XSync(m_display, False);
    return m_failed;
}

}  // namespace platform::x11
