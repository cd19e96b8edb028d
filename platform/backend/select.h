// Choosing the backend at start, like a video driver bootstrap table.
#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"
#include "lock/cover.h"

namespace platform::backend {

struct Selected {
    std::unique_ptr<Backend> backend;  // null, with the error set, when none can run
    std::string name;                  // "wayland", "x11" or "headless"
    int status = 2;                    // the exit status when none can run
};

// TOLVANE_BACKEND names the backend; otherwise wayland when WAYLAND_DISPLAY
// is set, x11 when DISPLAY is, (each when this build has it), and headless
// when neither is. The chosen backend is opened
// for `mode`.
Selected select_backend(Presentation mode, std::string& error);
// The name of the backend select_backend() takes, as the environment says.
std::string chosen_backend_name();

// For a saver: the cover of the lock's guard on the backend chosen as above,
// connected. No cover, and ok, for a backend whose saver runs without the
// lock's guard (a backend this build lacks is select_backend's to report);
// not ok, with the reason, when the cover cannot be had.
struct SelectedCover {
    bool ok = false;
    std::unique_ptr<lock::Cover> cover;
    std::string name;
};
SelectedCover select_cover(std::string& error);

}  // namespace platform::backend
