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
    // The cover of the lock's guard, for a saver on this backend; none
    // where the saver runs without one (or with a guard of its own).
    std::unique_ptr<lock::Cover> (*open_cover)(std::string& error) = nullptr;
};

constexpr Bootstrap kBackends[] = {
#ifdef TOLVANE_HAVE_WAYLAND
    {"wayland", platform::wayland::create, platform::wayland::open_cover},
#endif
#ifdef TOLVANE_HAVE_X11
    {"x11", platform::x11::create, platform::x11::open_cover},
#endif
    {"headless", platform::headless::create},
};

// Backends a build may lack, so that naming one gives the right complaint.
constexpr const char* kKnownNames[] = {"wayland", "x11", "headless"};

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Null also covers a known backend that this build leaves out.
const Bootstrap* find(const std::string& name) {
    for (const Bootstrap& b : kBackends)
        if (name == b.name) return &b;
    return nullptr;
}
}  // namespace

// The backend the environment names, or "" with the reason when it names none.
std::string chosen_backend_name(std::string& error) {
    const char* env = std::getenv("TOLVANE_BACKEND");
    if (env && *env) return env;
    // A Wayland session with Xwayland sets both; its X server's grabs hold
    // none of the compositor's own windows and keys.
    if (set("WAYLAND_DISPLAY") && find("wayland")) return "wayland";
    if (set("DISPLAY") && find("x11")) return "x11";
    if (set("TOLVANE_SCRIPT")) return "headless";
    // Without a script a headless run would only wait for input that never
    // comes: someone on a text console or over SSH meant a display.
    error = std::string(set("WAYLAND_DISPLAY") ? "this build has no Wayland backend for WAYLAND_DISPLAY"
                        : set("DISPLAY")       ? "this build has no X11 backend for DISPLAY"
                                               : "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)") +
            "; to run without one, give a headless script in TOLVANE_SCRIPT (see tolvane(1))";
    return {};
}

std::string chosen_backend_name() {
    std::string error;
    return chosen_backend_name(error);
}

SelectedCover select_cover(std::string& error) {
    const std::string name = chosen_backend_name(error);
    if (name.empty()) return {};
    const Bootstrap* chosen = find(name);
    if (!chosen || !chosen->open_cover) return {true, nullptr, name};
    std::unique_ptr<lock::Cover> cover = chosen->open_cover(error);
    return {cover != nullptr, std::move(cover), name};
}

Selected select_backend(Presentation mode, std::string& error) {
    const std::string name = chosen_backend_name(error);
    if (name.empty()) return {};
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
