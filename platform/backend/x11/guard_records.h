// What the guard and the saver it runs say to each other over their
// socketpair (SOCK_SEQPACKET, so each record arrives whole or not at all).
// Both sides check every record: a record of the wrong size or with a field
// out of range is dropped, never half-obeyed.
#pragma once

#include <cstdint>
#include <optional>

#include "backend/backend.h"

namespace platform::x11 {

// The environment variable that hands the saver its end of the socketpair.
inline constexpr const char* kGuardFdVariable = "TOLVANE_GUARD_FD";
// The saver beats about this often, on the first of its wakes after the
// time (and at most half as long again apart); the guard takes a longer
// silence for a hung or stopped saver.
inline constexpr int kHeartbeatMs = 2000;
inline constexpr int kSilenceMs = 5000;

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

// Saver to guard.
struct SaverRecord {
    enum Word : uint8_t { heartbeat = 1, may_end = 2, hide_cursor = 3, show_cursor = 4 };
    uint32_t magic;
    uint8_t word;
    uint8_t reserved[3];
};

inline constexpr uint32_t kInputMagic = 0x546C5631;  // "TlV1"
inline constexpr uint32_t kSaverMagic = 0x546C5632;

// Only the events a saver is given by its input devices travel; false for
// the rest.
bool record_from_event(const backend::Event& e, InputRecord& out);
// Nothing when the record is malformed; `screen` bounds the positions.
std::optional<backend::Event> event_from_record(const void* data, long size, Size screen);
std::optional<SaverRecord::Word> word_from_record(const void* data, long size);

}  // namespace platform::x11
