// The Wayland backend's desktop windows: in configuration mode each of our
// top-level windows is an xdg_toplevel showing its rectangle of our screen,
// frame and caption drawn by us. The compositor places them, and tells us
// nothing of where: on our screen they are only kept from overlapping (see
// place_apart). A drag on the caption is handed to the compositor's move,
// its close asks the window to close, and its activated state is ours.
#include <wayland-client.h>

#include "backend/wayland/layout.h"
#include "backend/wayland/wayland_backend.h"
#include "core/cp1252.h"
#include "xdg-decoration-unstable-v1.h"
#include "xdg-shell.h"

namespace platform::wayland {
namespace {

WaylandBackend* g_backend = nullptr;
Window& win(void* data) { return *static_cast<Window*>(data); }

void xdg_surface_configure(void* data, xdg_surface*, uint32_t serial) {
    g_backend->window_configured(win(data), serial);
}
const xdg_surface_listener kXdgSurfaceListener = {xdg_surface_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32_t, int32_t, wl_array* states) {
    bool activated = false;
    const auto* begin = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        activated = activated || begin[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
    g_backend->toplevel_states(win(data), activated);
}
void toplevel_close(void* data, xdg_toplevel*) { g_backend->window_closed(win(data)); }
void toplevel_configure_bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevel_wm_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {toplevel_configure, toplevel_close, toplevel_configure_bounds,
                                                 toplevel_wm_capabilities};

}  // namespace

Window* WaylandBackend::find(uint16_t hwnd) {
    for (auto& w : m_windows)
        if (w->hwnd == hwnd) return w.get();
    return nullptr;
}

void WaylandBackend::update_top_levels(const std::vector<TopLevel>& windows) {
    // The saver's window covers the screen, which the lock surfaces show.
    if (m_mode == Presentation::saver) return;
    sync_windows(windows);
}

void WaylandBackend::sync_windows(const std::vector<TopLevel>& windows) {
    auto shown = [&](uint16_t hwnd) -> const TopLevel* {
        for (const TopLevel& w : windows)
            if (w.window == hwnd && w.visible) return &w;
        return nullptr;
    };
    for (size_t i = m_windows.size(); i-- > 0;)
        if (!shown(m_windows[i]->hwnd)) destroy_window(*m_windows[i]);
    for (const TopLevel& t : windows) {
        if (!t.visible) continue;
        Window* w = find(t.window);
        if (!w) {
            create_window(t);
            continue;
        }
        if (t.caption != w->caption) {
            w->caption = t.caption;
            xdg_toplevel_set_title(w->toplevel, utf8_from_cp1252(t.caption).c_str());
        }
        Surface& s = *w->shown;
        if (w->moving_to && Point{t.rect.left, t.rect.top} == *w->moving_to) w->moving_to.reset();
        else if (!w->moving_to && t.rect.width() == s.rect.width() && t.rect.height() == s.rect.height() &&
                 t.rect != s.rect && m_left_down && m_pressed_on == w->hwnd)
            caption_dragged(*w);
        if (t.rect.width() != s.rect.width() || t.rect.height() != s.rect.height()) {
            xdg_toplevel_set_min_size(w->toplevel, t.rect.width(), t.rect.height());
            xdg_toplevel_set_max_size(w->toplevel, t.rect.width(), t.rect.height());
            std::string error;
            if (s.configured.width > 0 && !s.buffers.create(m_shm, {t.rect.width(), t.rect.height()}, 2, error))
                std::fprintf(stderr, "tolvane: %s\n", error.c_str());
            s.configured = {t.rect.width(), t.rect.height()};
        }
        if (t.rect != s.rect) {
            s.rect = t.rect;
            const Rect whole = Rect::from_size(0, 0, t.rect.width(), t.rect.height());
            s.buffers.changed(Region(whole));
            s.pending.add(whole);
        }
    }
    keep_apart();
    wl_display_flush(m_display);
}

void WaylandBackend::create_window(const TopLevel& t) {
    g_backend = this;
    auto w = std::make_unique<Window>();
    w->hwnd = t.window;
    w->owner = t.owner;
    w->caption = t.caption;
    w->shown = new_surface();
    w->shown->rect = t.rect;
    w->xdg = xdg_wm_base_get_xdg_surface(m_wm_base, w->shown->surface);
    xdg_surface_add_listener(w->xdg, &kXdgSurfaceListener, w.get());
    w->toplevel = xdg_surface_get_toplevel(w->xdg);
    xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w.get());
    xdg_toplevel_set_title(w->toplevel, utf8_from_cp1252(t.caption).c_str());
    xdg_toplevel_set_app_id(w->toplevel, "tolvane");
    // A fixed size, so that tiling compositors float the window.
    xdg_toplevel_set_min_size(w->toplevel, t.rect.width(), t.rect.height());
    xdg_toplevel_set_max_size(w->toplevel, t.rect.width(), t.rect.height());
    if (Window* o = find(t.owner)) xdg_toplevel_set_parent(w->toplevel, o->toplevel);
    // Our frame is the window's own; the compositor's would stack over it.
    if (m_decorations) {
        w->decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(m_decorations, w->toplevel);
        zxdg_toplevel_decoration_v1_set_mode(w->decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }
    // The first commit has no buffer; the configure that answers it lets one come.
    wl_surface_commit(w->shown->surface);
    m_windows.push_back(std::move(w));
}

void WaylandBackend::destroy_window(Window& w) {
    if (m_pointer_surface && w.shown && m_pointer_surface == w.shown->surface) m_pointer_surface = nullptr;
    // Owned windows lose their parent with it.
    for (auto& other : m_windows)
        if (other->owner == w.hwnd && other->toplevel) xdg_toplevel_set_parent(other->toplevel, nullptr);
    if (w.decoration) zxdg_toplevel_decoration_v1_destroy(w.decoration);
    if (w.toplevel) xdg_toplevel_destroy(w.toplevel);
    if (w.xdg) xdg_surface_destroy(w.xdg);
    w.shown.reset();
    for (size_t i = 0; i < m_windows.size(); ++i)
        if (m_windows[i].get() == &w) {
            m_windows.erase(m_windows.begin() + static_cast<long>(i));
            break;
        }
    toplevel_states_changed();
}

void WaylandBackend::window_configured(Window& w, uint32_t serial) {
    xdg_surface_ack_configure(w.xdg, serial);
    Surface& s = *w.shown;
    if (s.buffers.empty()) {
        const Size size{s.rect.width(), s.rect.height()};
        std::string error;
        if (size.width <= 0 || size.height <= 0 || !s.buffers.create(m_shm, size, 2, error)) {
            if (!error.empty()) std::fprintf(stderr, "tolvane: %s\n", error.c_str());
            return;
        }
        s.configured = size;
        const Rect whole = Rect::from_size(0, 0, size.width, size.height);
        s.buffers.changed(Region(whole));
        s.pending.add(whole);
    }
    if (!w.moving_to) show(s);
}

void WaylandBackend::toplevel_states(Window& w, bool activated) {
    w.activated = activated;
    toplevel_states_changed();
}

void WaylandBackend::toplevel_states_changed() {
    bool any = false;
    for (auto& w : m_windows) any = any || w->activated;
    if (any == m_active || m_windows.empty()) return;
    m_active = any;
    Event e;
    e.type = any ? Event::Type::activate : Event::Type::deactivate;
    push(e);
}

void WaylandBackend::window_closed(Window& w) {
    Event e;
    e.type = Event::Type::close;
    e.window = w.hwnd;
    push(e);
}

// USER moves a window whose caption is dragged; here the compositor moves
// it instead, from the press that began the drag, and the window goes back
// to its place on our screen. The compositor takes the pointer for the
// move, so the button's release never comes to us: it is given to USER now.
void WaylandBackend::caption_dragged(Window& w) {
    xdg_toplevel_move(w.toplevel, m_seat, m_press_serial);
    let_go_of_left_button();
    Event back;
    back.type = Event::Type::moved;
    back.window = w.hwnd;
    back.pos = {w.shown->rect.left, w.shown->rect.top};
    w.moving_to = back.pos;
    push(back);
}

void WaylandBackend::keep_apart() {
    std::vector<Rect> placed;
    for (auto& w : m_windows) {
        const Rect r = w->moving_to ? Rect::from_size(w->moving_to->x, w->moving_to->y, w->shown->rect.width(),
                                                      w->shown->rect.height())
                                    : w->shown->rect;
        if (!w->moving_to)
            if (std::optional<Point> to = place_apart(r, placed, m_size)) {
                w->moving_to = *to;
                Event e;
                e.type = Event::Type::moved;
                e.window = w->hwnd;
                e.pos = *to;
                push(e);
                placed.push_back(Rect::from_size(to->x, to->y, r.width(), r.height()));
                continue;
            }
        placed.push_back(r);
    }
}

}  // namespace platform::wayland
