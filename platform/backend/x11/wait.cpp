// The X11 backend's wait loop: the clock, and blocking on the X connection
// and the signal pipe until an event or the deadline. USER looks for events
// many times a tick; the socket is read only when poll said it has data, or
// when requests went out since Xlib last read it (Xlib reads what has come
// while it writes, and while it waits for a reply), not by a failing read
// each time.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "backend/x11/x11_backend.h"

namespace platform::x11 {

uint64_t X11Backend::now() { return monotonic_ms(); }

std::optional<Event> X11Backend::wait_event(std::optional<uint64_t> deadline) {
    for (;;) {
        uint64_t t = now();
        const bool look = m_readable || XNextRequest(m_display) != m_read_serial;
        while (m_pending.empty() && (look ? XPending(m_display) : XEventsQueued(m_display, QueuedAlready))) {
            XEvent e;
            XNextEvent(m_display, &e);
            translate(e);
        }
        if (m_restore_due && m_pending.empty()) {
            m_restore_due = false;
            restore_covers();
            continue;
        }
        if (!m_pending.empty()) {
            Event e = m_pending.front();
            m_pending.pop_front();
            return e;
        }
        if (look) caught_up();  // XPending flushed, then read
        int timeout = -1;
        if (deadline) {
            if (t >= *deadline) return std::nullopt;
            timeout = static_cast<int>(std::min<uint64_t>(*deadline - t, INT_MAX));
        }
        if (m_guard_fd >= 0) {
            // The heartbeat rides on the wakes the saver has anyway, its
            // ticks: it wakes for one only when nothing else comes for
            // another beat's time.
            if (t >= m_last_beat + kHeartbeatMs) send_word(SaverRecord::heartbeat);
            const uint64_t latest = m_last_beat + kHeartbeatMs + kHeartbeatMs / 2;
            const int beat = static_cast<int>(latest - std::min(t, latest));
            timeout = timeout < 0 ? beat : std::min(timeout, beat);
        }
        // What the events just handled sent or read is looked at first.
        if (m_readable || XNextRequest(m_display) != m_read_serial) continue;
        pollfd fds[8] = {{ConnectionNumber(m_display), POLLIN, 0}, {QuitSignals::reader(), POLLIN, 0},
                         {m_guard_fd, POLLIN, 0}};
        nfds_t count = 3;
        for (int fd : m_watched)
            if (count < 8) fds[count++] = {fd, POLLIN, 0};
        if (poll(fds, count, timeout) <= 0) continue;
        m_readable = fds[0].revents != 0;  // data, or a hang-up that Xlib must be the one to see
        for (nfds_t i = 3; i < count; ++i)
            if (fds[i].revents) return std::nullopt;
        if (fds[2].revents) read_guard_link();
        if (fds[1].revents & POLLIN) {
            QuitSignals::drain();
            // A saver ended by its launcher ends as any saver does; anything
            // else stopped by a signal says so the usual way.
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = saver_surface() ? 0 : 128 + QuitSignals::last();
            push(quit);
        }
    }
}

}  // namespace platform::x11
