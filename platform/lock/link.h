// The socketpair between the guard and a saver it runs, one object for each
// end: it owns the socket, reads it with one record loop for both sides,
// and on the saver's side keeps the beats and says the words.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "lock/records.h"

namespace platform::lock {

class Link {
public:
    explicit Link(int fd) : m_fd(fd) {}
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    int fd() const { return m_fd; }

    enum class Read {
        drained,  // every record waiting was read
        closed,   // the other end is gone
        failed,   // recv failed (errno says why)
    };
    // Hands every record waiting on the socket to `take`, with its whole
    // size as sent (more than `max` for one longer than any record the
    // receiver takes). Records from any process but the one named by
    // accept_only are dropped and counted.
    Read receive(size_t max, const std::function<void(const unsigned char*, long)>& take);
    // False when the record could not be queued (the other end is full,
    // unless `wait`, or gone).
    bool send(const void* data, size_t size, bool wait = false);
    // Has the kernel name the sender of every record from now on
    // (SCM_CREDENTIALS): SO_PEERCRED of a socketpair would name only the
    // process that made it. Before the other end is handed out.
    bool name_senders(std::string& error);
    // Only records that `pid` sent count from now on.
    void accept_only(pid_t pid) { m_peer = pid; }
    // Records dropped so far because another process sent them.
    unsigned foreign_records() const { return m_foreign; }

private:
    int m_fd;
    pid_t m_peer = 0;
    unsigned m_foreign = 0;
};

// The saver's end: input from the guard, words to it.
class GuardLink {
public:
    explicit GuardLink(int fd) : m_link(fd) {}

    int fd() const { return m_link.fd(); }
    // Input for the saver; closed once the guard is gone (and with it the
    // cover and the grabs).
    Link::Read receive_input(Size screen, const std::function<void(const backend::Event&)>& take);
    // A beat when one is due; the milliseconds until the latest time for
    // the next one, for the saver's wait.
    void beat_if_due(uint64_t now);
    int ms_to_latest_beat(uint64_t now) const;
    void show_cursor(bool visible, uint64_t now);
    void report_hold(const Hold& hold, uint64_t now);
    // The only place that tells the guard the saver may end: the program
    // accepted its saver window's close, which it asks only once the
    // password matched or there is none. Nothing else, no clean-up nor
    // destructor, gives the screen back.
    void permit_end(uint64_t now);

private:
    void say(SaverRecord::Word word, uint64_t now, Hold hold = {});
    Link m_link;
    uint64_t m_last_beat = 0;
};

}  // namespace platform::lock
