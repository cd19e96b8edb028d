// The X11 backend's wait loop: the clock, and blocking on the X connection
// and the signal pipe until an event or the deadline.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "backend/x11/x11_backend.h"

namespace platform::x11 {

uint64_t X11Backend::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

std::optional<Event> X11Backend::wait_event(std::optional<uint64_t> deadline) {
    for (;;) {
        while (m_pending.empty() && XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            translate(e);
        }
        if (!m_pending.empty()) {
            Event e = m_pending.front();
            m_pending.pop_front();
            return e;
        }
        int timeout = -1;
        if (deadline) {
            const uint64_t t = now();
            if (t >= *deadline) return std::nullopt;
            timeout = static_cast<int>(std::min<uint64_t>(*deadline - t, INT_MAX));
        }
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {signal_pipe_reader(), POLLIN, 0}};
        if (poll(fds, 2, timeout) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            char buf[16];
            while (read(signal_pipe_reader(), buf, sizeof buf) > 0) {
            }
            // A saver ended by its launcher ends as any saver does; anything
            // else stopped by a signal says so the usual way.
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = saver_surface() ? 0 : 128 + last_signal();
            push(quit);
        }
    }
}

}  // namespace platform::x11
