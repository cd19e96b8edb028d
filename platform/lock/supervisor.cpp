// The guard's decisions.
#include "lock/supervisor.h"

#include <sys/wait.h>

#include <algorithm>

namespace platform::lock {

void Supervisor::started(uint64_t now) {
    m_running = true;
    m_may_end = false;
    m_killed = false;
    m_started = now;
    m_last_word = now;
}

void Supervisor::start_failed(uint64_t now) { m_restart_at = now + kMaxBackoffMs; }

void Supervisor::heard(const Said& said, uint64_t now) {
    if (!m_running) return;
    m_last_word = now;
    switch (said.word) {
        case SaverRecord::heartbeat: m_beat = true; break;
        case SaverRecord::may_end: m_may_end = true; break;
        // The end of the hold only ever moves later: no saver can shorten
        // the one its guard handed it (after the right password the run
        // is over, and the hold with it).
        case SaverRecord::hold:
            if (said.hold.until() >= m_hold.until() && said.hold.ms >= m_hold.ms) m_hold = said.hold;
            break;
        default: break;
    }
}

Supervisor::Check Supervisor::check(uint64_t now) {
    Check c;
    if (!m_beat && now < m_next_check) return c;
    m_beat = false;
    m_next_check = now + kCheckMs;
    c.hold_input = true;
    if (m_running && !m_killed && now > m_last_word + kSilenceMs) {
        c.kill_silent = true;
        m_killed = true;
    }
    return c;
}

bool Supervisor::ended(int wait_status, uint64_t now) {
    m_running = false;
    if (m_may_end && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) return true;
    const bool settled = now - m_started >= kSettledMs;
    m_backoff = settled ? kFirstBackoffMs : std::min(kMaxBackoffMs, std::max(kFirstBackoffMs, m_backoff * 2));
    m_restart_at = std::max(now + m_backoff, m_hold.until());
    return false;
}

uint64_t Supervisor::wake() const { return m_running ? m_next_check : std::min(m_next_check, m_restart_at); }

}  // namespace platform::lock
