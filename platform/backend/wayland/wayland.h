// The Wayland backend, for the backend table: a session lock through
// ext-session-lock-v1 for the saver, xdg_toplevel windows for the settings.
#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"
#include "lock/cover.h"

namespace platform::wayland {

// A backend still to be opened; everything that can fail happens in open().
std::unique_ptr<backend::Backend> create(std::string& error);

// The cover of the lock's guard for `tolvane /s`: it holds no connection,
// and cannot cover a compositor without a session lock. Null, with the
// reason, when the display cannot be reached.
std::unique_ptr<lock::Cover> open_cover(std::string& error);

}  // namespace platform::wayland
