// The X11 backend, for the backend table: real desktops, idle launchers
// (xss-lock, xautolock) and XScreenSaver's display modes.
#pragma once

#include <memory>

#include "backend/backend.h"

namespace platform::x11 {

std::unique_ptr<backend::Backend> create_backend();

}  // namespace platform::x11
