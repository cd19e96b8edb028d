// The table of backends and the choice among them.
#include "backend/select.h"

#include <cstdlib>
#include <cstring>

#include "backend/headless/headless.h"

#ifdef TOLVANE_HAVE_X11
#include "backend/x11/x11.h"
#endif

namespace platform::backend {

namespace {
struct Bootstrap {
    const char* name;
    std::unique_ptr<Backend> (*create)(std::string& error);
};

constexpr Bootstrap kBackends[] = {
#ifdef TOLVANE_HAVE_X11
    {"x11", platform::x11::create},
#endif
    {"headless", platform::headless::create},
};

// Backends a build may lack, so that naming one gives the right complaint.
constexpr const char* kKnownNames[] = {"x11", "headless"};

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

const Bootstrap* find(const std::string& name) {
    for (const Bootstrap& b : kBackends)
        if (name == b.name) return &b;
    return nullptr;
}
}  // namespace

Selected select_backend(Presentation mode, std::string& error) {
    const char* env = std::getenv("TOLVANE_BACKEND");
    std::string name;
    if (env && *env) {
        name = env;
    } else if (set("DISPLAY") && find("x11")) {
        name = "x11";
    } else if (set("TOLVANE_SCRIPT")) {
        name = "headless";
    } else {
        // Without a script a headless run would only wait for input that never
        // comes: someone on a text console or over SSH meant a display.
        error = std::string(set("DISPLAY") ? "this build has no X11 backend for DISPLAY"
                                           : "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)") +
                "; to run without one, give a headless script in TOLVANE_SCRIPT (see tolvane(1))";
        return {};
    }
    const Bootstrap* chosen = find(name);
    if (!chosen) {
        bool known = false;
        for (const char* k : kKnownNames) known = known || name == k;
        error = known ? "the " + name + " backend is not available in this build"
                      : "TOLVANE_BACKEND names no backend: '" + name + "' (x11 or headless)";
        return {};
    }
    std::unique_ptr<Backend> backend = chosen->create(error);
    if (!backend) return {};
    if (!backend->open(mode, error)) return {};
    return {std::move(backend), name};
}

}  // namespace platform::backend
