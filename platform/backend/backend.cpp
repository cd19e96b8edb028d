// The backend of the running process.
#include "backend/backend.h"

#include "core/verify.h"

namespace platform::backend {

namespace {
std::unique_ptr<Backend>& slot() {
    static std::unique_ptr<Backend> backend;
    return backend;
}
}  // namespace

Backend& current() {
    PLATFORM_VERIFY(slot() != nullptr);
    return *slot();
}

void set_current(std::unique_ptr<Backend> backend) { slot() = std::move(backend); }

bool has_current() { return slot() != nullptr; }

}  // namespace platform::backend
