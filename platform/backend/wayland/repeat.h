// Key repeat as the compositor's repeat_info asks: Wayland sends a key's
// press once, and the client repeats it while it is held.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::wayland {

class KeyRepeat {
public:
    // `rate` repeats a second after `delay` ms; a rate of 0 repeats nothing.
    void set_rate(int32_t rate, int32_t delay);
    // A key the keymap lets repeat went down at `now`; it replaces any other.
    void pressed(uint32_t key, uint64_t now);
    void released(uint32_t key);
    void stop() { m_key.reset(); }
    // When the next repeat is due, while a key repeats.
    std::optional<uint64_t> deadline() const;
    // The key that repeats now, if one is due at `now`. A loop that fell
    // behind gets one repeat, not one for every period it missed.
    std::optional<uint32_t> due(uint64_t now);

private:
    int32_t m_rate = 25, m_delay = 600;  // until the compositor says
    std::optional<uint32_t> m_key;
    uint64_t m_next = 0;
};

}  // namespace platform::wayland
