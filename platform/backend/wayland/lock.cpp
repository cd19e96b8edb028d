// The Wayland backend's session lock (ext-session-lock-v1) and the outputs:
// one lock surface on each output, each showing the output's part of our
// one screen, which spans them all by their logical positions. An output
// that comes while locked gets its surface at once; one that goes is let
// go. The lock is given back only when the program ends by itself.
#include <wayland-client.h>

#include <cstdio>

#include "backend/wayland/layout.h"
#include "core/background.h"
#include "lock/lock.h"
#include "backend/wayland/wayland_backend.h"
#include "ext-session-lock-v1.h"
#include "xdg-output-unstable-v1.h"

namespace platform::wayland {
namespace {

Output& out(void* data) { return *static_cast<Output*>(data); }

// The backend of an output's callbacks: outputs keep no pointer back, the
// one backend of the process is the current one.
WaylandBackend* g_backend = nullptr;

void output_geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {
    out(data).geometry_at = {x, y};
}
void output_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) out(data).mode = {width, height};
}
void output_done(void* data, wl_output*) { g_backend->output_changed(out(data)); }
void output_scale(void* data, wl_output*, int32_t factor) { out(data).scale = factor > 0 ? factor : 1; }
// Bound at version 3: name and description are never sent.
const wl_output_listener kOutputListener = {output_geometry, output_mode, output_done, output_scale, nullptr, nullptr};

void xdg_output_position(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    Rect& r = out(data).logical;
    r = Rect::from_size(x, y, r.width(), r.height());
}
void xdg_output_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    Rect& r = out(data).logical;
    r = Rect::from_size(r.left, r.top, width, height);
}
// Version 3 and up end a change with wl_output.done alone.
void xdg_output_done(void*, zxdg_output_v1*) {}
void xdg_output_name(void*, zxdg_output_v1*, const char*) {}
void xdg_output_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {xdg_output_position, xdg_output_size, xdg_output_done,
                                                    xdg_output_name, xdg_output_description};

void lock_locked(void* data, ext_session_lock_v1*) { static_cast<WaylandBackend*>(data)->locked(); }
void lock_finished(void* data, ext_session_lock_v1*) { static_cast<WaylandBackend*>(data)->lock_finished(); }
const ext_session_lock_v1_listener kLockListener = {lock_locked, lock_finished};

void lock_surface_configure(void* data, ext_session_lock_surface_v1*, uint32_t serial, uint32_t width,
                            uint32_t height) {
    g_backend->lock_surface_configured(out(data), serial, width, height);
}
const ext_session_lock_surface_v1_listener kLockSurfaceListener = {lock_surface_configure};

}  // namespace

void WaylandBackend::add_output_listeners(Output& o) {
    g_backend = this;
    if (!o.listened) wl_output_add_listener(o.output, &kOutputListener, &o);
    o.listened = true;
    if (!o.xdg && m_output_manager) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(m_output_manager, o.output);
        zxdg_output_v1_add_listener(o.xdg, &kXdgOutputListener, &o);
    }
}

void WaylandBackend::output_changed(Output& o) {
    // Without xdg-output, the output's own position and its mode's size in
    // logical pixels (a scaled output shows fewer of them).
    if (!o.xdg && o.mode.width > 0)
        o.logical = Rect::from_size(o.geometry_at.x, o.geometry_at.y, o.mode.width / o.scale, o.mode.height / o.scale);
    if (m_lock_surfaces_wanted && !o.lock_surface) make_lock_surface(o);
    relayout();
}

void WaylandBackend::global_removed(uint32_t name) {
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        Output& o = *m_outputs[i];
        if (o.name != name) continue;
        // The role object goes before its surface, as the protocol demands.
        if (o.lock_surface) ext_session_lock_surface_v1_destroy(o.lock_surface);
        o.shown.reset();
        if (o.xdg) zxdg_output_v1_destroy(o.xdg);
        wl_output_release(o.output);
        m_outputs.erase(m_outputs.begin() + static_cast<long>(i));
        relayout();
        return;
    }
    if (name == m_seat_name) seat_capabilities(0);
}

bool WaylandBackend::lock(std::string& error) {
    if (!m_lock_manager) {
        m_failure_status = kNoLockStatus;
        error = "this compositor offers no session lock (ext-session-lock-v1), so Tolvane cannot lock it";
        return false;
    }
    m_lock = ext_session_lock_manager_v1_lock(m_lock_manager);
    ext_session_lock_v1_add_listener(m_lock, &kLockListener, this);
    m_lock_state = LockState::asked;
    m_lock_surfaces_wanted = true;
    for (auto& o : m_outputs) make_lock_surface(*o);
    // The compositor answers once every output shows a surface of ours:
    // each one's first buffer goes with its first configure.
    while (m_lock_state == LockState::asked)
        if (wl_display_dispatch(m_display) < 0) {
            error = "the Wayland display closed the connection while Tolvane asked to lock the session";
            m_failure_status = kNoLockStatus;
            return false;
        }
    if (m_lock_state != LockState::locked) {
        m_failure_status = kNoLockStatus;
        error = "the compositor refused to lock the session (another locker may hold it)";
        return false;
    }
    relayout();
    return true;
}

void WaylandBackend::make_lock_surface(Output& o) {
    if (!o.output || o.lock_surface) return;
    o.shown = new_surface();
    o.lock_surface = ext_session_lock_v1_get_lock_surface(m_lock, o.shown->surface, o.output);
    ext_session_lock_surface_v1_add_listener(o.lock_surface, &kLockSurfaceListener, &o);
}

void WaylandBackend::lock_surface_configured(Output& o, uint32_t serial, uint32_t width, uint32_t height) {
    ext_session_lock_surface_v1_ack_configure(o.lock_surface, serial);
    Surface& s = *o.shown;
    const Size size{static_cast<int>(width), static_cast<int>(height)};
    if (size != s.configured) {
        std::string error;
        if (!s.buffers.create(m_shm, size, 2, error)) {
            std::fprintf(stderr, "tolvane: %s\n", error.c_str());
            return;
        }
        s.configured = size;
        s.committed = false;
        // Fresh buffers are black: what the screen shows there is still to come.
        const Rect whole = Rect::from_size(0, 0, size.width, size.height);
        s.buffers.changed(Region(whole));
        s.pending.add(whole);
    }
    // The lock surface's size is the output's logical size, whatever
    // xdg-output said or did not say.
    if (o.logical.width() != size.width || o.logical.height() != size.height)
        o.logical = Rect::from_size(o.logical.left, o.logical.top, size.width, size.height);
    relayout();
    show(s);
}

void WaylandBackend::locked() {
    m_lock_state = LockState::locked;
    // A caller waiting for the lock (--background) may go now.
    tell_locked();
}

void WaylandBackend::lock_finished() {
    const bool was_locked = m_lock_state == LockState::locked;
    m_lock_state = LockState::finished;
    if (!was_locked) return;  // lock() says so
    std::fprintf(stderr, "tolvane: the compositor ended the session lock\n");
    Event quit;
    quit.type = Event::Type::quit;
    quit.exit_code = kNoLockStatus;
    push(quit);
}

void WaylandBackend::relayout() {
    if (m_mode != Presentation::saver) return;
    std::vector<Rect> logical;
    for (auto& o : m_outputs) logical.push_back(o->shown && !o->shown->configured.width ? Rect{} : o->logical);
    const ScreenLayout layout = lay_out_outputs(logical);
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        Surface* s = m_outputs[i]->shown.get();
        if (!s || s->rect == layout.shown[i]) continue;
        // What it shows now is another part of the screen: all of it anew.
        s->rect = layout.shown[i];
        const Region whole(Rect::from_size(0, 0, s->configured.width, s->configured.height));
        s->buffers.changed(whole);
        s->pending.add(whole.bounds());
    }
    if (layout.size == m_size || layout.size.width == 0) return;
    m_size = layout.size;
    if (m_lock_state != LockState::locked) return;  // USER starts with the size
    Event e;
    e.type = Event::Type::resized;
    e.rect = Rect::from_size(0, 0, m_size.width, m_size.height);
    push(e);
}

std::vector<Rect> WaylandBackend::monitors() const {
    std::vector<Rect> out;
    if (m_mode == Presentation::saver)
        for (auto& o : m_outputs)
            if (o->shown && !o->shown->rect.empty()) out.push_back(o->shown->rect);
    if (out.empty()) out.push_back(Rect::from_size(0, 0, m_size.width, m_size.height));
    return out;
}

void WaylandBackend::finish() {
    if (m_lock_state != LockState::locked) return;
    // The lock surfaces go first: the protocol ends the lock with them gone
    // or about to go. The round trip makes sure the compositor has it all
    // before the process ends.
    for (auto& o : m_outputs) {
        if (o->lock_surface) ext_session_lock_surface_v1_destroy(o->lock_surface);
        o->lock_surface = nullptr;
        o->shown.reset();
    }
    ext_session_lock_v1_unlock_and_destroy(m_lock);
    m_lock = nullptr;
    m_lock_state = LockState::none;
    m_lock_surfaces_wanted = false;
    if (round_trip()) return;
    // Whether the compositor had it is not known: a guarded saver ends so
    // that its guard starts another, which takes the lock over if it still
    // holds; any other says so.
    std::fprintf(stderr, "tolvane: the connection to the Wayland display was lost as the session was unlocked\n");
    std::fflush(stderr);
    _exit(1);
}

void WaylandBackend::permit_end() {
    if (m_link) m_link->permit_end(now());
}

void WaylandBackend::read_guard_link() {
    // The guard sends no input here (the compositor gives it to us): only
    // its end matters, when it takes the saver with it.
    if (m_link->receive_input(m_size, [](const Event&) {}) == lock::Link::Read::closed) {
        std::fprintf(stderr, "tolvane: the guard ended\n");
        _exit(1);
    }
}

}  // namespace platform::wayland
