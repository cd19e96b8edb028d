// USER's start: a fresh window manager on the screen the backend gives.
#include "backend/backend.h"
#include "user/start.h"
#include "user/system.h"

namespace platform::user {

void start(backend::Backend& backend) {
    start_window_manager(backend);
    register_system_classes();
}

}  // namespace platform::user
