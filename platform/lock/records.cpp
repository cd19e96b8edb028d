// Writing and checking the records between the guard and its saver.
#include "lock/records.h"

#include <cstring>

namespace platform::lock {

using Type = backend::Event::Type;

namespace {
// Decides for both directions which types may travel, so writer and checker agree. It takes the
// raw byte, and a value that names no event type falls to the default.
bool is_input(uint8_t type) {
    switch (static_cast<Type>(type)) {
        case Type::mouse_move:
        case Type::button_down:
        case Type::button_up:
        case Type::key_down:
        case Type::key_up: return true;
        default: return false;
    }
}
}  // namespace

bool record_from_event(const backend::Event& e, InputRecord& out) {
    // Clearing everything first also zeroes `reserved`, which event_from_record insists on. `out`
    // is overwritten even when the result is false.
    out = {};
    out.magic = kInputMagic;
    out.type = static_cast<uint8_t>(e.type);
    if (!is_input(out.type)) return false;
    out.button = static_cast<uint8_t>(e.button);
    out.vk = e.vk;
    out.ch = e.ch;
    out.repeat = e.repeat;
    out.x = e.pos.x;
    out.y = e.pos.y;
    return true;
}

SaverRecord record_from_word(SaverRecord::Word word, Hold hold) {
    SaverRecord r{};
    r.magic = kSaverMagic;
    r.word = word;
    // The hold is copied for this word alone, since word_from_record refuses any other word with
    // nonzero hold fields.
    if (word == SaverRecord::hold) {
        r.hold_ms = hold.ms;
        r.judged_at = hold.judged_at;
    }
    return r;
}

std::optional<backend::Event> event_from_record(const void* data, long size, Size screen) {
    InputRecord r;
    // Must come before the copy: it ensures `data` holds a full record, and it drops records that
    // receive reported as too long.
    if (size != static_cast<long>(sizeof r)) return std::nullopt;
    std::memcpy(&r, data, sizeof r);
    if (r.magic != kInputMagic || !is_input(r.type) || r.repeat > 1) return std::nullopt;
    if (r.reserved[0] | r.reserved[1] | r.reserved[2]) return std::nullopt;
    if (r.button > static_cast<uint8_t>(backend::Button::middle)) return std::nullopt;
    // Positions run from 0 to one less than the size: at width 1920, x 1919 passes and 1920 is
    // dropped.
    if (r.x < 0 || r.y < 0 || r.x >= screen.width || r.y >= screen.height) return std::nullopt;
    backend::Event e;
    e.type = static_cast<Type>(r.type);
    e.button = static_cast<backend::Button>(r.button);
    e.vk = r.vk;
    e.ch = r.ch;
    e.repeat = r.repeat != 0;
    e.pos = {r.x, r.y};
    return e;
}

std::optional<Said> word_from_record(const void* data, long size) {
    SaverRecord r;
    if (size != static_cast<long>(sizeof r)) return std::nullopt;
    std::memcpy(&r, data, sizeof r);
    if (r.magic != kSaverMagic || (r.reserved[0] | r.reserved[1] | r.reserved[2] | r.reserved2)) return std::nullopt;
    // Relies on the words being numbered without gaps from heartbeat (1) to hold (5). A word added
    // after hold would be dropped until this bound moves.
    if (r.word < SaverRecord::heartbeat || r.word > SaverRecord::hold) return std::nullopt;
    const bool hold = r.word == SaverRecord::hold;
    if (!hold && (r.hold_ms || r.judged_at)) return std::nullopt;
    // A hold of exactly 60000 ms still passes; 60001 drops the whole record rather than being
    // shortened.
    if (hold && r.hold_ms > kLongestHoldMs) return std::nullopt;
    return Said{static_cast<SaverRecord::Word>(r.word), {r.judged_at, r.hold_ms}};
}

}  // namespace platform::lock
