// The X11 backend, for the backend table: real desktops, idle launchers
// (xss-lock, xautolock) and XScreenSaver's display modes.
#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"

namespace platform::x11 {

// A backend still to be opened; `error` is for the table's signature, as
// everything that can fail happens in open().
std::unique_ptr<backend::Backend> create(std::string& error);

}  // namespace platform::x11

namespace platform::x11 {

// `tolvane /s` on a desktop: the guard that covers the screen, holds the
// input and runs the saver program (this binary, with `argv`) as its child
// until the child says it may end and exits 0. `backend` is this backend,
// opened for the saver. Returns the exit status.
int run_guard(backend::Backend& backend, char** argv);

}  // namespace platform::x11
