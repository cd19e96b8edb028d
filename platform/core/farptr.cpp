// The token table behind FarPointer. Tokens count up and are never reused
// within a run, so a stale token reads as nullptr.
#include "farptr.h"

#include <unordered_map>

namespace platform {

namespace {
std::unordered_map<int32_t, const void*>& live() {
    static std::unordered_map<int32_t, const void*> table;
    return table;
}
int32_t g_next_token = 0x10000;
}  // namespace

FarPointer::FarPointer(const void* p) : m_token(0) {
    if (!p) return;
    m_token = g_next_token++;
    if (g_next_token <= 0) g_next_token = 0x10000;
    live()[m_token] = p;
}

FarPointer::~FarPointer() {
    if (m_token) live().erase(m_token);
}

void* far_pointer(int32_t token) {
    auto it = live().find(token);
    return it == live().end() ? nullptr : const_cast<void*>(it->second);
}

}  // namespace platform
