// The saver's end of the guard's socketpair: a saver run by the guard draws
// into the guard's cover as a hosted one does, takes its input from the
// guard's records instead of the server, beats every two seconds so that the
// guard knows it is alive, and says when the program may end.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/x11/x11_backend.h"

namespace platform::x11 {

bool X11Backend::open_guard_link(const char* text, std::string& error) {
    const std::optional<int> fd = inherited_socket(text);
    if (!fd) {
        error = std::string(kGuardFdVariable) + " is not the guard's socket: \"" + text + "\"";
        return false;
    }
    m_guard_fd = *fd;
    return true;
}

void X11Backend::send_word(SaverRecord::Word word) {
    SaverRecord r{};
    r.magic = kSaverMagic;
    r.word = word;
    // A guard too busy to read misses a beat, not the saver's next frame.
    [[maybe_unused]] ssize_t n = send(m_guard_fd, &r, sizeof r, MSG_DONTWAIT | MSG_NOSIGNAL);
    m_last_beat = now();
}

void X11Backend::read_guard_link() {
    for (;;) {
        unsigned char buf[sizeof(InputRecord) + 1];
        const ssize_t n = recv(m_guard_fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) {
            // The guard is gone, and with it the cover and the grabs.
            std::fprintf(stderr, "tolvane: the guard ended\n");
            _exit(1);
        }
        std::optional<Event> e = event_from_record(buf, n, m_size);
        if (!e) continue;
        if (e->type == Event::Type::mouse_move) {
            if (m_warped && *m_warped == e->pos) {
                m_warped.reset();
                continue;
            }
            m_cursor = e->pos;
        }
        if (e->type == Event::Type::button_down || e->type == Event::Type::button_up) m_cursor = e->pos;
        push(*e);
    }
}

}  // namespace platform::x11
