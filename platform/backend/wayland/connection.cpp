// The Wayland backend's connection: the display, the globals it offers,
// the signals that end a run, the wait loop, and closing. Nothing is read
// or written but in the loop, which sleeps in poll on the display's socket,
// the signal pipe and the next deadline (a timer's or a key repeat's).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lock/lock.h"
#include "backend/wayland/wayland.h"
#include "backend/wayland/wayland_backend.h"
#include "ext-session-lock-v1.h"
#include "xdg-decoration-unstable-v1.h"
#include "xdg-output-unstable-v1.h"
#include "xdg-shell.h"

namespace platform::wayland {
namespace {

// The longest sleep of a saver's during which the compositor's events wait.
constexpr int kBatchedSleepMs = 100;

void registry_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    static_cast<WaylandBackend*>(data)->global_added(registry, name, interface, version);
}
void registry_global_remove(void* data, wl_registry*, uint32_t name) {
    static_cast<WaylandBackend*>(data)->global_removed(name);
}
const wl_registry_listener kRegistryListener = {registry_global, registry_global_remove};

void wm_base_ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {wm_base_ping};

}  // namespace

std::unique_ptr<backend::Backend> create(std::string&) { return std::make_unique<WaylandBackend>(); }

WaylandBackend::~WaylandBackend() {
    if (m_display) {
        // A lock still held stays held: the compositor keeps the session
        // locked without its client, until a new one takes it over.
        while (!m_windows.empty()) destroy_window(*m_windows.back());
        for (auto& o : m_outputs) {
            if (o->lock_surface) ext_session_lock_surface_v1_destroy(o->lock_surface);
            o->shown.reset();
        }
        if (m_cursor_surface) wl_surface_destroy(m_cursor_surface);
        if (m_cursor_theme) wl_cursor_theme_destroy(m_cursor_theme);
        wl_display_flush(m_display);
        wl_display_disconnect(m_display);
    }
}

bool WaylandBackend::open(Presentation mode, std::string& error) {
    m_mode = mode;
    if (mode == Presentation::hosted) {
        error = "a window to draw into is an X11 window; Wayland has no such thing";
        return false;
    }
    if (mode == Presentation::guarded) {
        // A saver its guard started locks the session itself, and tells the
        // guard only that it lives and, once, that it may end.
        lock::Guarded* guarded = lock::guarded();
        if (!guarded || !guarded->link) {
            error = "a guarded saver needs its guard's link";
            return false;
        }
        m_link = guarded->link.get();
        m_mode = mode = Presentation::saver;
    }
    if (!connect(error)) return false;
    if (mode == Presentation::saver) {
        if (!lock(error)) return false;
    } else {
        if (!m_wm_base) {
            error = "the compositor offers no xdg_wm_base, so Tolvane cannot show its windows";
            return false;
        }
        // A screen wide enough for our windows side by side (see place_apart);
        // its pages are touched only where a window draws.
        m_size = {3840, 2160};
    }
    m_cursor_theme = wl_cursor_theme_load(nullptr, 24, m_shm);
    m_cursor_surface = wl_compositor_create_surface(m_compositor);
    if (m_cursor_theme)
        if (wl_cursor* c = wl_cursor_theme_get_cursor(m_cursor_theme, "left_ptr"); c && c->image_count > 0)
            m_cursor_image = c->images[0];
    // A saver run by the guard dies of SIGTERM as of any other signal.
    return m_link || m_quit_signals.install(error);
}

bool WaylandBackend::connect(std::string& error) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        error = std::string("cannot connect to the Wayland display \"") + (name ? name : "wayland-0") +
                "\": " + std::strerror(errno);
        return false;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    // The globals, then what the outputs and the seat say of themselves.
    if (!round_trip() || !round_trip()) {
        error = "the Wayland display closed the connection at its start";
        return false;
    }
    if (!m_compositor || !m_shm) {
        error = "the Wayland display offers no wl_compositor or wl_shm";
        return false;
    }
    return true;
}

bool WaylandBackend::round_trip() { return wl_display_roundtrip(m_display) >= 0; }

void WaylandBackend::global_added(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto bind = [&](const wl_interface* iface, uint32_t highest) {
        return wl_registry_bind(registry, name, iface, std::min(version, highest));
    };
    const std::string_view what = interface;
    if (what == wl_compositor_interface.name) {
        m_compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (what == wl_shm_interface.name) {
        m_shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (what == wl_seat_interface.name && !m_seat) {
        // wl_keyboard.release and repeat_info need version 4.
        m_seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        m_seat_name = name;
        add_seat_listener();
    } else if (what == wl_output_interface.name) {
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
        m_outputs.push_back(std::move(o));
        add_output_listeners(*m_outputs.back());
    } else if (what == xdg_wm_base_interface.name) {
        m_wm_base = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(m_wm_base, &kWmBaseListener, this);
    } else if (what == zxdg_output_manager_v1_interface.name) {
        m_output_manager = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
        for (auto& o : m_outputs) add_output_listeners(*o);
    } else if (what == zxdg_decoration_manager_v1_interface.name) {
        m_decorations = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
    } else if (what == ext_session_lock_manager_v1_interface.name) {
        m_lock_manager =
            static_cast<ext_session_lock_manager_v1*>(bind(&ext_session_lock_manager_v1_interface, 1));
    }
}

uint64_t WaylandBackend::now() { return monotonic_ms(); }

void WaylandBackend::connection_lost() {
    const int code = wl_display_get_error(m_display);
    std::fprintf(stderr, "tolvane: the connection to the Wayland display was lost (%s)%s\n",
                 std::strerror(code ? code : EPIPE),
                 m_lock_state == LockState::locked ? "; the session stays locked" : "");
    // Nothing more can be shown or read; a saver ends without the word that
    // would let its guard end, so a new one takes the lock over.
    std::fflush(stderr);
    _exit(1);
}

void WaylandBackend::dispatch_pending() {
    if (wl_display_dispatch_pending(m_display) < 0) connection_lost();
    if (g_buffer_released) {
        g_buffer_released = false;
        buffer_released();
    }
}

std::optional<Event> WaylandBackend::wait_event(std::optional<uint64_t> deadline) {
    for (;;) {
        dispatch_pending();
        const uint64_t t = now();
        check_repeat(t);
        if (!m_pending.empty()) {
            Event e = m_pending.front();
            m_pending.pop_front();
            return e;
        }
        if (deadline && t >= *deadline) return std::nullopt;
        std::optional<uint64_t> wake = deadline;
        if (std::optional<uint64_t> r = m_repeat.deadline()) wake = wake ? std::min(*wake, *r) : *r;
        if (m_link) {
            // The beat rides on the wakes the saver has anyway, its ticks; it
            // wakes for one only when nothing else comes for a beat's time.
            m_link->beat_if_due(t);
            const uint64_t latest = t + static_cast<uint64_t>(std::max(0, m_link->ms_to_latest_beat(t)));
            wake = wake ? std::min(*wake, latest) : latest;
        }
        const int timeout = wake ? static_cast<int>(std::min<uint64_t>(*wake - std::min(*wake, t), INT_MAX)) : -1;
        if (timeout == 0) continue;

        while (wl_display_prepare_read(m_display) != 0) dispatch_pending();
        // What the events just handled asked for goes out before the sleep;
        // a full socket waits for room in the same poll.
        bool unsent = wl_display_flush(m_display) < 0 && errno == EAGAIN;
        // A saver's sleep until its next tick is not cut short by what the
        // compositor says meanwhile (mostly that it is done with the buffer
        // of the last frame): it is read at the tick, input included, so
        // the process wakes once a tick and a key waits at most one.
        const bool batched = m_mode == Presentation::saver && wake && timeout <= kBatchedSleepMs;
        const short wanted = static_cast<short>((batched ? 0 : POLLIN) | (unsent ? POLLOUT : 0));
        pollfd fds[3] = {{wl_display_get_fd(m_display), wanted, 0},
                         {QuitSignals::reader(), POLLIN, 0},
                         {m_link ? m_link->fd() : -1, POLLIN, 0}};
        int n = poll(fds, 3, timeout);
        if (batched && n >= 0) {
            pollfd now{fds[0].fd, POLLIN, 0};
            if (poll(&now, 1, 0) > 0) fds[0].revents |= now.revents, n += n == 0;
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(m_display) < 0) connection_lost();
        } else {
            wl_display_cancel_read(m_display);
        }
        if (n > 0 && fds[2].revents) read_guard_link();
        if (n > 0 && (fds[1].revents & POLLIN)) {
            QuitSignals::drain();
            // A signal ends the run and gives nothing back: a lock stays held.
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = 128 + QuitSignals::last();
            push(quit);
        }
    }
}

}  // namespace platform::wayland
