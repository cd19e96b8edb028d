// What a display backend's process needs of the system: the monotonic
// clock, and the signals that end a run (SIGTERM and SIGINT, turned into a
// pipe that a wait loop polls beside its display).
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

namespace platform {

// Milliseconds of CLOCK_MONOTONIC: never goes back.
uint64_t monotonic_ms();

// While installed, SIGTERM and SIGINT only write to a pipe, and the handlers
// before come back when it goes. One at a time in a process.
class QuitSignals {
public:
    QuitSignals() = default;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    ~QuitSignals();
    bool install(std::string& error);

    // The pipe's read end, or -1 when none is installed.
    static int reader();
    // The last of them that came.
    static int last();
    // True when one came, or comes within `ms`.
    static bool arrives_within(int ms);
    // Reads the pipe empty; true when something was in it.
    static bool drain();

private:
    bool m_installed = false;
    struct sigaction m_old_term {}, m_old_int {};
};

}  // namespace platform
