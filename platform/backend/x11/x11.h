// The X11 backend, for the backend table: real desktops, idle launchers
// (xss-lock, xautolock) and XScreenSaver's display modes.
#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"
#include "lock/cover.h"

namespace platform::x11 {

// A backend still to be opened; `error` is for the table's signature, as
// everything that can fail happens in open().
std::unique_ptr<backend::Backend> create(std::string& error);

}  // namespace platform::x11

namespace platform::x11 {

// The guard's cover for `tolvane /s` on this display, connected; null, with
// the reason, when the display cannot be had.
std::unique_ptr<lock::Cover> open_cover(std::string& error);

}  // namespace platform::x11
