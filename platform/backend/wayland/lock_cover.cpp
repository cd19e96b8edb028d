// The guard's cover on Wayland: nothing to hold, as the compositor keeps the
// session locked while no saver runs. Before any saver starts, one look at
// the compositor's globals says whether it can be locked at all; that
// connection is closed again, so the guard holds none while it runs.
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "backend/wayland/wayland.h"
#include "ext-session-lock-v1.h"

namespace platform::wayland {
namespace {

class WaylandCover final : public lock::NoCover {
public:
    explicit WaylandCover(bool lockable) : m_lockable(lockable) {}
    bool cover(std::string& error) override {
        if (!m_lockable) error = "this compositor offers no session lock (ext-session-lock-v1), so Tolvane cannot lock it";
        return m_lockable;
    }

private:
    bool m_lockable;
};

void note_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, ext_session_lock_manager_v1_interface.name) == 0) *static_cast<bool*>(data) = true;
}
void ignore_removal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kProbeListener = {note_global, ignore_removal};

}  // namespace

std::unique_ptr<lock::Cover> open_cover(std::string& error) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        error = std::string("cannot connect to the Wayland display \"") + (name ? name : "wayland-0") +
                "\": " + std::strerror(errno);
        return nullptr;
    }
    bool lockable = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kProbeListener, &lockable);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) {
        error = "the Wayland display closed the connection at its start";
        return nullptr;
    }
    return std::make_unique<WaylandCover>(lockable);
}

}  // namespace platform::wayland
