// Choosing the backend at start, like a video driver bootstrap table.
#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"
#include "lock/cover.h"

namespace platform::backend {

struct Selected {
    std::unique_ptr<Backend> backend;  // null, with the error set, when none can run
    std::string name;                  // "x11" or "headless"
};

// TOLVANE_BACKEND names the backend; otherwise x11 when DISPLAY is set (and
// this build has it) and headless when not. The chosen backend is opened
// for `mode`.
Selected select_backend(Presentation mode, std::string& error);

// For a saver: the cover of the lock's guard on the backend chosen as above,
// connected. No cover, and ok, for a backend whose saver runs without a
// guard (headless); not ok, with the reason, when the cover cannot be had.
struct SelectedCover {
    bool ok = false;
    std::unique_ptr<lock::Cover> cover;
    std::string name;
};
SelectedCover select_cover(std::string& error);

}  // namespace platform::backend
