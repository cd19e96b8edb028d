// The Wayland backend's output: each surface's buffers brought up to date
// only where the screen changed, that part alone damaged, and one commit a
// surface a tick. A surface whose buffers the compositor holds all waits
// for one to come back, then shows what it missed.
#include <wayland-client.h>
#include <wayland-cursor.h>

#include "backend/wayland/wayland_backend.h"
#include "gdi/framebuffer.h"

namespace platform::wayland {
namespace {
// More damaged rectangles than this in one commit go as their bounds.
constexpr size_t kMostDamageRects = 16;
}  // namespace

Surface::~Surface() {
    buffers.destroy();
    if (surface) wl_surface_destroy(surface);
}

std::unique_ptr<Surface> WaylandBackend::new_surface() {
    auto s = std::make_unique<Surface>();
    s->surface = wl_compositor_create_surface(m_compositor);
    return s;
}

void WaylandBackend::present(const Framebuffer& screen, const Damage& damage) {
    m_screen = &screen;
    const Region changed = damage.region();
    auto take = [&](Surface& s) {
        if (s.rect.empty()) return;
        Region mine = changed;
        mine.intersect(s.rect);
        if (mine.empty() && s.pending.empty()) return;
        mine.offset(-s.rect.left, -s.rect.top);
        s.buffers.changed(mine);
        for (const Rect& r : mine.rects()) s.pending.add(r);
        show(s);
    };
    for (auto& o : m_outputs)
        if (o->shown) take(*o->shown);
    // Windows still moving apart on our screen would show each other.
    for (auto& w : m_windows)
        if (w->moving_to) return;
    for (auto& w : m_windows)
        if (w->shown) take(*w->shown);
}

void WaylandBackend::show(Surface& s) {
    if (s.configured.width <= 0 || s.buffers.empty()) return;
    if (s.committed && s.pending.empty()) return;
    BufferSet::Buffer* b = s.buffers.free_buffer();
    if (!b) return;  // the release brings it back here
    if (m_screen) {
        copy_from_screen(*m_screen, {s.rect.left, s.rect.top}, b->pixels, s.configured, b->stale, b->black);
        b->black = b->black && m_screen->painted().empty();
    }
    b->stale.clear();
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    if (!s.committed) {
        wl_surface_damage_buffer(s.surface, 0, 0, s.configured.width, s.configured.height);
    } else if (s.pending.rects().size() > kMostDamageRects) {
        // A frame of many small changes (a dialog drawn control by control)
        // says the rectangle around them, not each one.
        const Rect r = s.pending.bounds();
        wl_surface_damage_buffer(s.surface, r.left, r.top, r.width(), r.height());
    } else {
        for (const Rect& r : s.pending.rects())
            wl_surface_damage_buffer(s.surface, r.left, r.top, r.width(), r.height());
    }
    s.pending.clear();
    b->busy = true;
    wl_surface_commit(s.surface);
    s.committed = true;
}

void WaylandBackend::buffer_released() {
    for (auto& o : m_outputs)
        if (o->shown && !o->shown->pending.empty()) show(*o->shown);
    for (auto& w : m_windows)
        if (w->shown && !w->shown->pending.empty() && !w->moving_to) show(*w->shown);
}

void WaylandBackend::show_cursor(bool visible) {
    m_cursor_hidden = !visible;
    apply_cursor();
}

// The pointer's image over our surfaces: none while the program hides it,
// else the cursor theme's arrow. Only the holder of the pointer's last
// enter may set it.
void WaylandBackend::apply_cursor() {
    if (!m_pointer || !m_pointer_surface) return;
    if (m_cursor_hidden || !m_cursor_image) {
        wl_pointer_set_cursor(m_pointer, m_pointer_serial, nullptr, 0, 0);
        return;
    }
    wl_buffer* buffer = wl_cursor_image_get_buffer(m_cursor_image);
    if (!buffer) return;
    wl_surface_attach(m_cursor_surface, buffer, 0, 0);
    wl_surface_damage_buffer(m_cursor_surface, 0, 0, static_cast<int32_t>(m_cursor_image->width),
                             static_cast<int32_t>(m_cursor_image->height));
    wl_surface_commit(m_cursor_surface);
    wl_pointer_set_cursor(m_pointer, m_pointer_serial, m_cursor_surface,
                          static_cast<int32_t>(m_cursor_image->hotspot_x),
                          static_cast<int32_t>(m_cursor_image->hotspot_y));
}

}  // namespace platform::wayland
