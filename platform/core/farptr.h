// Far pointers in a 32-bit LPARAM. On this machine a pointer does not fit in
// an LPARAM, so messages that carry one (WM_CREATE, WM_SETTEXT, WM_GETTEXT)
// carry a token that stands for it while the message is being handled.
#pragma once

#include <cstdint>

namespace platform {

// Registers p for the lifetime of this object; lparam() is its token.
class FarPointer {
public:
    explicit FarPointer(const void* p);
    ~FarPointer();
    FarPointer(const FarPointer&) = delete;
    FarPointer& operator=(const FarPointer&) = delete;
    int32_t lparam() const { return m_token; }

private:
    int32_t m_token;
};

// The pointer a token stands for, or nullptr for 0 and stale tokens.
void* far_pointer(int32_t token);

}  // namespace platform
