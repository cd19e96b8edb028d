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
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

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
        if (m_mode == Presentation::guarded && m_link) {
            // The heartbeat rides on the wakes the saver has anyway, its
            // ticks: it wakes for one only when nothing else comes for
            // another beat's time.
            m_link->beat_if_due(t);
            const int beat = m_link->ms_to_latest_beat(t);
            timeout = timeout < 0 ? beat : std::min(timeout, beat);
        }
        // What the events just handled sent or read is looked at first.
        if (m_readable || XNextRequest(m_display) != m_read_serial) continue;
        pollfd fds[3] = {{ConnectionNumber(m_display), POLLIN, 0},
                         {QuitSignals::reader(), POLLIN, 0},
                         {m_link ? m_link->fd() : -1, POLLIN, 0}};
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) {
            // Said, and the run ends: a wait that cannot wait would spin.
            std::fprintf(stderr, "tolvane: cannot wait for the display: %s\n", std::strerror(errno));
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = 1;
            push(quit);
            continue;
        }
        if (ready <= 0) continue;
        m_readable = fds[0].revents != 0;  // data, or a hang-up that Xlib must be the one to see
        if (fds[2].revents) read_guard_link();
        if (fds[1].revents & POLLIN) {
            QuitSignals::drain();
            // A saver ended by its launcher ends as any saver does; anything
            // else stopped by a signal says so the usual way.
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = hosted_surface() ? 0 : 128 + QuitSignals::last();
            push(quit);
        }
    }
}

void X11Backend::read_guard_link() {
    const lock::Link::Read read = m_link->receive_input(m_size, [&](const Event& e) {
        if (e.type == Event::Type::mouse_move) {
            if (m_warped && *m_warped == e.pos) {
                m_warped.reset();
                return;
            }
            m_cursor = e.pos;
        }
        if (e.type == Event::Type::button_down || e.type == Event::Type::button_up) m_cursor = e.pos;
        push(e);
    });
    if (read == lock::Link::Read::drained) return;
    // The guard is gone, and with it the cover and the grabs: the run ends,
    // without the word that gives the screen back.
    std::fprintf(stderr, "tolvane: the guard ended\n");
    Event quit;
    quit.type = Event::Type::quit;
    quit.exit_code = 1;
    push(quit);
    m_link = nullptr;
}

// The guard's cover reads all the server has sent and puts the cover right
// once for the whole batch; what it hands on is the input alone.
void X11Backend::serve_cover(std::vector<Event>& input) {
    for (;;) {
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            translate(e);
        }
        if (!m_restore_due) break;
        m_restore_due = false;
        restore_covers();
    }
    caught_up();
    for (const Event& e : m_pending) {
        lock::InputRecord r;
        if (lock::record_from_event(e, r)) input.push_back(e);
    }
    m_pending.clear();
}

}  // namespace platform::x11
