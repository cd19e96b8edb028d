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

const Bootstrap* find(const std::string& name) {
    for (const Bootstrap& b : kBackends)
        if (name == b.name) return &b;
    return nullptr;
}

std::string chosen_name() {
    const char* env = std::getenv("TOLVANE_BACKEND");
    if (env && *env) return env;
    const char* display = std::getenv("DISPLAY");
    return display && *display && find("x11") ? "x11" : "headless";
}

const Bootstrap* choose(std::string& name, std::string& error) {
    name = chosen_name();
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
