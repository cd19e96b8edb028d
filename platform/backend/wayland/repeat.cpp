// Key repeat's clock.
#include "backend/wayland/repeat.h"

#include <algorithm>

namespace platform::wayland {

void KeyRepeat::set_rate(int32_t rate, int32_t delay) {
    m_rate = std::max(rate, 0);
    m_delay = std::max(delay, 0);
    if (m_rate == 0) stop();
}

void KeyRepeat::pressed(uint32_t key, uint64_t now) {
    if (m_rate == 0) return;
    m_key = key;
    m_next = now + static_cast<uint64_t>(m_delay);
}

void KeyRepeat::released(uint32_t key) {
    if (m_key == key) stop();
}

std::optional<uint64_t> KeyRepeat::deadline() const {
    if (!m_key) return std::nullopt;
    return m_next;
}

std::optional<uint32_t> KeyRepeat::due(uint64_t now) {
    if (!m_key || now < m_next) return std::nullopt;
    // The rate is above 0 while a key is set, so the division holds; above 1000 it gives 0, hence
    // the 1.
    const uint64_t period = std::max<uint64_t>(1, 1000 / static_cast<uint64_t>(m_rate));
    // At 25 a second, one due at 1000 and taken at 1010 leaves 1040 next; taken at 1200 it leaves
    // 1201.
    m_next = std::max(m_next + period, now + 1);
    return m_key;
}

}  // namespace platform::wayland
