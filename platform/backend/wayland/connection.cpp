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

#include "backend/wayland/guard.h"
#include "backend/wayland/wayland.h"
#include "backend/wayland/wayland_backend.h"
#include "ext-session-lock-v1.h"
#include "xdg-decoration-unstable-v1.h"
#include "xdg-output-unstable-v1.h"
#include "xdg-shell.h"

namespace platform::wayland {
namespace {

int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_last_signal = 0;

void on_signal(int signo) {
    g_last_signal = signo;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &byte, 1);
}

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
    if (m_signals_installed) {
        sigaction(SIGTERM, &m_old_term, nullptr);
        sigaction(SIGINT, &m_old_int, nullptr);
        close(g_signal_pipe[0]);
        close(g_signal_pipe[1]);
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
    }
}

bool WaylandBackend::open(Presentation mode, std::string& error) {
    m_mode = mode;
    if (mode == Presentation::hosted) {
        error = "a window to draw into is an X11 window; Wayland has no such thing";
        return false;
    }
    if (const char* fd = std::getenv(kGuardFdVariable); fd && mode == Presentation::saver)
        if (!open_guard_link(fd, error)) return false;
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
    return m_guard_fd >= 0 || install_signal_handlers(error);
}

bool WaylandBackend::open_guard_link(const char* text, std::string& error) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(text, &end, 10);
    struct stat st {};
    if (!*text || *end || errno || fd < 0 || fd > 1024 || fstat(static_cast<int>(fd), &st) != 0 ||
        !S_ISSOCK(st.st_mode)) {
        error = std::string(kGuardFdVariable) + " is not the guard's socket: \"" + text + "\"";
        return false;
    }
    m_guard_fd = static_cast<int>(fd);
    return true;
}

void WaylandBackend::tell_guard(char word) {
    if (m_guard_fd < 0) return;
    // A guard too busy to read misses a beat, not the saver's next frame.
    [[maybe_unused]] ssize_t n = send(m_guard_fd, &word, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    m_last_beat = now();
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

bool WaylandBackend::install_signal_handlers(std::string& error) {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create the signal pipe";
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &m_old_term);
    sigaction(SIGINT, &sa, &m_old_int);
    m_signals_installed = true;
    return true;
}

uint64_t WaylandBackend::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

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
        if (std::optional<uint64_t> r = repeat_deadline()) wake = wake ? std::min(*wake, *r) : *r;
        if (m_guard_fd >= 0) {
            // The beat rides on the wakes the saver has anyway, its ticks; it
            // wakes for one only when nothing else comes for a beat's time.
            if (t >= m_last_beat + kHeartbeatMs) tell_guard(heartbeat);
            const uint64_t latest = m_last_beat + kHeartbeatMs + kHeartbeatMs / 2;
            wake = wake ? std::min(*wake, latest) : latest;
        }
        const int timeout = wake ? static_cast<int>(std::min<uint64_t>(*wake - std::min(*wake, t), INT_MAX)) : -1;
        if (timeout == 0) continue;

        while (wl_display_prepare_read(m_display) != 0) dispatch_pending();
        // What the events just handled asked for goes out before the sleep;
        // a full socket waits for room in the same poll.
        bool unsent = wl_display_flush(m_display) < 0 && errno == EAGAIN;
        pollfd fds[2] = {{wl_display_get_fd(m_display), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0},
                         {g_signal_pipe[0], POLLIN, 0}};
        const int n = poll(fds, 2, timeout);
        if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(m_display) < 0) connection_lost();
        } else {
            wl_display_cancel_read(m_display);
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char buf[16];
            while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
            }
            // A signal ends the run and gives nothing back: a lock stays held.
            Event quit;
            quit.type = Event::Type::quit;
            quit.exit_code = 128 + g_last_signal;
            push(quit);
        }
    }
}

}  // namespace platform::wayland
