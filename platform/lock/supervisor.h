// What the guard decides, given what its saver said and did and when: when
// to start one, when to take the input again, when a silent one is killed,
// and whether an ended one ends the run. No processes and no display, so
// that each rule is tested on its own.
#pragma once

#include <cstdint>

#include "lock/records.h"

namespace platform::lock {

// A saver that had run a good while is back in a blink. One that keeps
// ending soon after its start, crashing or killed, is started again less and
// less often, up to a few seconds.
inline constexpr uint64_t kFirstBackoffMs = 100;
inline constexpr uint64_t kMaxBackoffMs = 3000;
inline constexpr uint64_t kSettledMs = 60000;
// The grabs are checked at each of the saver's heartbeats, so that the guard
// has no wake of its own while a saver runs; without beats (no saver yet, or
// a silent one) on a timer a little slower than they come.
inline constexpr uint64_t kCheckMs = kHeartbeatMs + kHeartbeatMs / 4;

class Supervisor {
public:
    explicit Supervisor(uint64_t now) : m_next_check(now + kCheckMs) {}

    bool start_due(uint64_t now) const { return !m_running && now >= m_restart_at; }
    void started(uint64_t now);
    // The start failed: the next try comes after the longest backoff.
    void start_failed(uint64_t now);
    void heard(const Said& said, uint64_t now);

    // What the guard does at a wake: take the input again (at a heartbeat,
    // or when a check is due without one), and kill a silent saver.
    struct Check {
        bool hold_input = false;
        bool kill_silent = false;
    };
    Check check(uint64_t now);

    // The saver ended with `wait_status`: the run is over only when it had
    // said it may end and then exited 0. Otherwise the next one is due after
    // the backoff, and never before the hold it was in has passed.
    bool ended(int wait_status, uint64_t now);

    // The next time the guard must wake without news.
    uint64_t wake() const;

    bool running() const { return m_running; }
    uint64_t restart_at() const { return m_restart_at; }
    // What the next saver goes on from: its delay only grows, and its end
    // only moves later.
    const Hold& hold() const { return m_hold; }

private:
    bool m_running = false;
    bool m_may_end = false;
    bool m_beat = false;  // a heartbeat came since the last check
    bool m_killed = false;
    uint64_t m_started = 0;
    uint64_t m_last_word = 0;
    uint64_t m_next_check;
    uint64_t m_restart_at = 0;
    uint64_t m_backoff = 0;
    Hold m_hold;
};

}  // namespace platform::lock
