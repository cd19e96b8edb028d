// Handle allocation: a cursor walks round the 16-bit space and takes the next
// free value, so reuse comes as late as possible.
#include "handles.h"

#include "verify.h"

namespace platform {

uint16_t HandleTable::add(std::unique_ptr<HandleObject> object) {
    PLATFORM_VERIFY(object != nullptr);
    if (m_count >= 65535) return 0;
    while (m_slots[m_next]) m_next = m_next == 65535 ? 1 : m_next + 1;
    uint16_t h = m_next;
    m_next = m_next == 65535 ? 1 : m_next + 1;
    object->m_handle = h;
    m_slots[h] = std::move(object);
    ++m_count;
    return h;
}

std::unique_ptr<HandleObject> HandleTable::release(uint16_t handle) {
    if (handle == 0 || !m_slots[handle]) return nullptr;
    --m_count;
    return std::move(m_slots[handle]);
}

HandleObject* HandleTable::find(uint16_t handle) const { return m_slots[handle].get(); }

HandleTable& handles() {
    static HandleTable table;
    return table;
}

}  // namespace platform
