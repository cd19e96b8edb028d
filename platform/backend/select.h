// Choosing the backend at start, like a video driver bootstrap table.
#pragma once

#include <memory>
#include <string>

#include "backend/backend.h"

namespace platform::backend {

struct Selected {
    std::unique_ptr<Backend> backend;  // null, with the error set, when none can run
    std::string name;                  // "x11" or "headless"
};

// TOLVANE_BACKEND names the backend; otherwise x11 when DISPLAY is set (and
// this build has it) and headless when not. The chosen backend is opened
// for `mode`.
Selected select_backend(Presentation mode, std::string& error);

}  // namespace platform::backend
