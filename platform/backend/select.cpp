// The table of backends and the choice among them.
#include "backend/select.h"

#include <cstdlib>
#include <cstring>

#include "backend/headless/headless.h"

#ifdef TOLVANE_HAVE_X11
#include "backend/x11/x11.h"
#endif
#ifdef TOLVANE_HAVE_WAYLAND
#include "backend/wayland/wayland.h"
#endif

namespace platform::backend {

namespace {
struct Bootstrap {
    const char* name;
    std::unique_ptr<Backend> (*create)(std::string& error);
};

constexpr Bootstrap kBackends[] = {
#ifdef TOLVANE_HAVE_WAYLAND
    {"wayland", platform::wayland::create},
#endif
#ifdef TOLVANE_HAVE_X11
    {"x11", platform::x11::create},
#endif
    {"headless", platform::headless::create},
};

// Backends a build may lack, so that naming one gives the right complaint.
constexpr const char* kKnownNames[] = {"wayland", "x11", "headless"};

const Bootstrap* find(const std::string& name) {
    for (const Bootstrap& b : kBackends)
        if (name == b.name) return &b;
    return nullptr;
}
}  // namespace

std::string chosen_backend_name() {
    const char* env = std::getenv("TOLVANE_BACKEND");
    std::string name;
    if (env && *env) {
        name = env;
    } else {
        // A Wayland session with Xwayland sets both; its X server's grabs
        // hold none of the compositor's own windows and keys.
        auto set = [](const char* variable) {
            const char* value = std::getenv(variable);
            return value && *value;
        };
        if (set("WAYLAND_DISPLAY") && find("wayland")) name = "wayland";
        else if (set("DISPLAY") && find("x11")) name = "x11";
        else name = "headless";
    }
    return name;
}

Selected select_backend(Presentation mode, std::string& error) {
    const std::string name = chosen_backend_name();
    const Bootstrap* chosen = find(name);
    if (!chosen) {
        bool known = false;
        for (const char* k : kKnownNames) known = known || name == k;
        error = known ? "the " + name + " backend is not available in this build"
                      : "TOLVANE_BACKEND names no backend: '" + name + "' (wayland, x11 or headless)";
        return {};
    }
    std::unique_ptr<Backend> backend = chosen->create(error);
    if (!backend) return {};
    if (!backend->open(mode, error)) return {nullptr, name, backend->open_failure_status()};
    return {std::move(backend), name};
}

}  // namespace platform::backend
