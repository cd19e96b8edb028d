// The table of backends and the choice among them.
#include "backend/select.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "backend/headless/headless.h"

#ifdef TOLVANE_HAVE_X11
#include "backend/x11/x11.h"
#endif

namespace platform::backend {

namespace {
struct Bootstrap {
    const char* name;
    std::unique_ptr<Backend> (*create)(std::string& error);
    // The cover of the lock's guard, for a saver on this backend; none
    // where the saver runs without a guard.
    std::unique_ptr<lock::Cover> (*open_cover)(std::string& error) = nullptr;
};

constexpr Bootstrap kBackends[] = {
#ifdef TOLVANE_HAVE_X11
    {"x11", platform::x11::create, platform::x11::open_cover},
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

// The backend's name, or nothing with the reason.
std::optional<std::string> chosen_name(std::string& error) {
    const char* env = std::getenv("TOLVANE_BACKEND");
    if (env && *env) return env;
    if (set("DISPLAY") && find("x11")) return "x11";
    if (set("TOLVANE_SCRIPT")) return "headless";
    // Without a script a headless run would only wait for input that never
    // comes: someone on a text console or over SSH meant a display.
    error = std::string(set("DISPLAY") ? "this build has no X11 backend for DISPLAY"
                                       : "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)") +
            "; to run without one, give a headless script in TOLVANE_SCRIPT (see tolvane(1))";
    return std::nullopt;
}

const Bootstrap* choose(std::string& name, std::string& error) {
    std::optional<std::string> chosen_as = chosen_name(error);
    if (!chosen_as) return nullptr;
    name = *chosen_as;
    const Bootstrap* chosen = find(name);
    if (!chosen) {
        bool known = false;
        for (const char* k : kKnownNames) known = known || name == k;
        error = known ? "the " + name + " backend is not available in this build"
                      : "TOLVANE_BACKEND names no backend: '" + name + "' (x11 or headless)";
    }
    return chosen;
}
}  // namespace

SelectedCover select_cover(std::string& error) {
    std::string name;
    const Bootstrap* chosen = choose(name, error);
    if (!chosen) return {false, nullptr, name};
    if (!chosen->open_cover) return {true, nullptr, name};
    std::unique_ptr<lock::Cover> cover = chosen->open_cover(error);
    return {cover != nullptr, std::move(cover), name};
}

Selected select_backend(Presentation mode, std::string& error) {
    std::string name;
    const Bootstrap* chosen = choose(name, error);
    if (!chosen) return {};
    std::unique_ptr<Backend> backend = chosen->create(error);
    if (!backend) return {};
    if (!backend->open(mode, error)) return {};
    return {std::move(backend), name};
}

}  // namespace platform::backend
