// The two ends of the guard's socketpair.
#include "lock/link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::lock {

Link::~Link() {
    if (m_fd >= 0) close(m_fd);
}

// Keeps reading until the queue is empty, the other end is gone or an error occurs, so one call
// can hand over several records. MSG_DONTWAIT keeps it from blocking.
Link::Read Link::receive(size_t max, const std::function<void(const unsigned char*, long)>& take) {
    for (;;) {
        // One byte past the largest record, so that a longer one shows as
        // longer whatever MSG_TRUNC reports.
        unsigned char buf[64];
        const size_t room = std::min(sizeof buf, max + 1);
        iovec iov{buf, room};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_fd, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Read::drained : Read::failed;
        if (n == 0) return Read::closed;
        // Zero means no sender was chosen and records from every process pass. Otherwise a record
        // without credentials leaves `sender` at 0 and is dropped like a foreign one, so
        // name_senders must have succeeded before accept_only takes effect.
        if (m_peer != 0) {
            pid_t sender = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                    ucred cred;
                    std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                    sender = cred.pid;
                }
            if (sender != m_peer) {
                ++m_foreign;
                continue;
            }
        }
        // With max 20, room is 21: a 30-byte record is passed on as 30, or as at least 21 if only
        // the copied length was reported. Either way the size differs from a whole record's and
        // the checks in records.cpp refuse it.
        take(buf, (msg.msg_flags & MSG_TRUNC) || static_cast<size_t>(n) > max ? std::max<long>(n, max + 1) : n);
    }
}

bool Link::send(const void* data, size_t size, bool wait) {
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into a failed send instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(m_fd, data, size, (wait ? 0 : MSG_DONTWAIT) | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(size);
    }
}

bool Link::name_senders(std::string& error) {
    const int on = 1;
    if (setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        error = std::string("cannot have the kernel name the sender of each record (SO_PASSCRED): ") +
                std::strerror(errno);
        return false;
    }
    return true;
}

Link::Read GuardLink::receive_input(Size screen, const std::function<void(const backend::Event&)>& take) {
    return m_link.receive(sizeof(InputRecord), [&](const unsigned char* data, long size) {
        // A malformed record is skipped without ending the read, so the records behind it still
        // arrive.
        if (std::optional<backend::Event> e = event_from_record(data, size, screen)) take(*e);
    });
}

void GuardLink::say(SaverRecord::Word word, uint64_t now, Hold hold) {
    const SaverRecord r = record_from_word(word, hold);
    // A guard too busy to read misses a beat, not the saver's next frame;
    // the words that change what the guard does wait for room.
    m_link.send(&r, sizeof r, word == SaverRecord::may_end || word == SaverRecord::hold);
    // Any word postpones the next heartbeat, not just a heartbeat, and so does one that could not
    // be queued.
    m_last_beat = now;
}

void GuardLink::beat_if_due(uint64_t now) {
    if (now >= m_last_beat + kHeartbeatMs) say(SaverRecord::heartbeat, now);
}

// After a beat at 10000, the next is due from 12000 and latest at 13000: at 12500 this gives 500.
// From 13000 on, the min keeps the unsigned subtraction from wrapping and gives 0.
int GuardLink::ms_to_latest_beat(uint64_t now) const {
    const uint64_t latest = m_last_beat + kHeartbeatMs + kHeartbeatMs / 2;
    return static_cast<int>(latest - std::min(now, latest));
}

void GuardLink::show_cursor(bool visible, uint64_t now) {
    say(visible ? SaverRecord::show_cursor : SaverRecord::hide_cursor, now);
}

void GuardLink::report_hold(const Hold& hold, uint64_t now) { say(SaverRecord::hold, now, hold); }

void GuardLink::permit_end(uint64_t now) { say(SaverRecord::may_end, now); }

}  // namespace platform::lock
