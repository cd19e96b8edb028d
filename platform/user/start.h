// USER as the rest of the process sees it: starting it on a backend, and the
// window tree as text.
#pragma once

#include <string>

namespace platform::backend {
class Backend;
}

namespace platform::user {

// Starts USER afresh: the screen at the backend's size, the desktop, no
// windows, classes, timers, hooks or atoms, then the system classes. Every
// earlier window is gone. False with the reason when the screen or the
// system classes could not be made (USER is then unusable).
bool start(backend::Backend& backend, std::string& error);

// One line per window; the format is described in dump.cpp.
std::string dump_window_tree();

}  // namespace platform::user
