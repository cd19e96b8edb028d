// What the guard and the saver it runs say to each other over their
// socketpair (SOCK_SEQPACKET, so each record arrives whole or not at all).
// Both sides check every record: a record of the wrong size or with a field
// out of range is dropped, never half-obeyed.
#pragma once

#include <cstdint>
#include <optional>

#include "backend/backend.h"

namespace platform::lock {

// The saver beats about this often, on the first of its wakes after the
// time (and at most half as long again apart); the guard takes a longer
// silence for a hung or stopped saver.
inline constexpr int kHeartbeatMs = 2000;
inline constexpr int kSilenceMs = 5000;
// The longest hold after wrong passwords a saver may report.
inline constexpr uint32_t kLongestHoldMs = 60000;

// Guard to saver: one input event, already translated by the guard.
struct InputRecord {
    uint32_t magic;
    uint8_t type;  // backend::Event::Type, input types only
    uint8_t button;
    uint8_t vk;
    uint8_t ch;
    uint8_t repeat;
    uint8_t reserved[3];
    int32_t x, y;
};

// When the last wrong password was judged (a monotonic clock's milliseconds,
// the clock every process of the machine shares) and how long the hold that
// followed it is: what a saver must go on from when its guard starts it
// again, so that ending a saver buys no earlier guess.
struct Hold {
    uint64_t judged_at = 0;
    uint32_t ms = 0;
    bool operator==(const Hold&) const = default;
    // The time before which no password may be judged.
    uint64_t until() const { return judged_at + ms; }
};

// Saver to guard.
struct SaverRecord {
    enum Word : uint8_t { heartbeat = 1, may_end = 2, hide_cursor = 3, show_cursor = 4, hold = 5 };
    uint32_t magic;
    uint8_t word;
    uint8_t reserved[3];
    uint32_t hold_ms;  // hold only, else 0
    uint32_t reserved2;
    uint64_t judged_at;  // hold only, else 0
};

// What a saver's record says.
struct Said {
    SaverRecord::Word word;
    Hold hold;  // for SaverRecord::hold
};

inline constexpr uint32_t kInputMagic = 0x546C5631;  // "TlV1"
inline constexpr uint32_t kSaverMagic = 0x546C5632;

// Only the events a saver is given by its input devices travel; false for
// the rest.
bool record_from_event(const backend::Event& e, InputRecord& out);
SaverRecord record_from_word(SaverRecord::Word word, Hold hold = {});
// Nothing when the record is malformed; `screen` bounds the positions.
// `size` is the record's whole size as received (larger than the buffer for
// one that was cut short).
std::optional<backend::Event> event_from_record(const void* data, long size, Size screen);
std::optional<Said> word_from_record(const void* data, long size);

}  // namespace platform::lock
