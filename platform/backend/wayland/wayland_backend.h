// The Wayland backend's one object, shared by the files that each do one of
// its jobs: the connection and the wait loop, the session lock and its
// surfaces, the desktop windows, the seat's keyboard and pointer, and
// showing the screen.
#pragma once

#include <signal.h>

#include <bitset>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/wayland/buffers.h"
#include "backend/wayland/keymap.h"
#include "backend/wayland/repeat.h"
#include "core/keys.h"
#include "core/process.h"
#include "lock/link.h"
#include "lock/lock.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_output;
struct wl_surface;
struct wl_cursor_theme;
struct wl_cursor_image;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct ext_session_lock_manager_v1;
struct ext_session_lock_v1;
struct ext_session_lock_surface_v1;

namespace platform {
class Framebuffer;
}

namespace platform::wayland {

using backend::Event;
using backend::Presentation;
using backend::TopLevel;

// The status of a lock that cannot be had or cannot hold, the same as the
// X11 backend's when its grabs fail; the guard ends with it.
inline constexpr int kNoLockStatus = lock::kCannotLockStatus;


// One wl_surface of ours showing rectangle `rect` of our screen: a lock
// surface on an output, or a desktop window.
struct Surface {
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();
    wl_surface* surface = nullptr;
    Rect rect;
    Size configured;      // the size the compositor gave; nothing is shown before it
    bool committed = false;  // a buffer went with a commit since the last configure
    BufferSet buffers;
    Region pending;       // changed since the last commit: the next one's damage
};

struct Output {
    uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    Rect logical;       // in the compositor's space, once told
    bool listened = false;
    Point geometry_at;  // wl_output's own position, without xdg-output
    Size mode;          // wl_output's current mode, without xdg-output
    int scale = 1;
    ext_session_lock_surface_v1* lock_surface = nullptr;
    std::unique_ptr<Surface> shown;
};

struct Window {
    uint16_t hwnd = 0;
    uint16_t owner = 0;
    std::string caption;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    bool activated = false;
    // A place on our screen asked of USER and not yet taken.
    std::optional<Point> moving_to;
    std::unique_ptr<Surface> shown;
};

class WaylandBackend final : public backend::Backend {
public:
    ~WaylandBackend() override;

    bool open(Presentation mode, std::string& error) override;
    int open_failure_status() const override { return m_failure_status; }
    Size screen_size() const override { return m_size; }
    uint64_t now() override;
    std::optional<Event> wait_event(std::optional<uint64_t> deadline) override;
    void present(const Framebuffer& screen, const Damage& damage) override;
    Point cursor_pos() const override { return m_cursor; }
    void set_cursor_pos(Point p) override { m_cursor = p; }  // Wayland lets no client warp the pointer
    void show_cursor(bool visible) override;
    void update_top_levels(const std::vector<TopLevel>& windows) override;
    std::vector<Rect> monitors() const override;
    void finish() override;
    void permit_end() override;

    // The protocol's callbacks, each in the file of its job.
    void global_added(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void global_removed(uint32_t name);
    void output_changed(Output& o);
    void lock_surface_configured(Output& o, uint32_t serial, uint32_t width, uint32_t height);
    void locked();
    void lock_finished();
    void seat_capabilities(uint32_t caps);
    void keymap_received(uint32_t format, int fd, uint32_t size);
    void key(uint32_t serial, uint32_t time, uint32_t key, uint32_t state);
    void modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void repeat_info(int32_t rate, int32_t delay);
    void keyboard_left();
    void pointer_entered(uint32_t serial, wl_surface* surface, double x, double y);
    void pointer_left();
    void pointer_moved(double x, double y);
    void pointer_button(uint32_t serial, uint32_t button, uint32_t state);
    void window_configured(Window& w, uint32_t serial);
    void toplevel_states(Window& w, bool activated);
    void window_closed(Window& w);
    void push(Event e) { m_pending.push_back(e); }

private:
    bool connect(std::string& error);
    void read_guard_link();
    void add_seat_listener();
    void add_output_listeners(Output& o);
    bool round_trip();
    void connection_lost();
    void dispatch_pending();
    void check_repeat(uint64_t t);

    bool lock(std::string& error);
    void make_lock_surface(Output& o);
    void relayout();
    Output* output_of(wl_surface* surface);
    Surface* surface_at(wl_surface* surface);
    Window* find(uint16_t hwnd);
    Window* window_of(wl_surface* surface);

    void sync_windows(const std::vector<TopLevel>& windows);
    void create_window(const TopLevel& t);
    void destroy_window(Window& w);
    void keep_apart();
    void toplevel_states_changed();
    void caption_dragged(Window& w);
    void let_go_of_left_button();

    std::unique_ptr<Surface> new_surface();
    void show(Surface& s);
    void buffer_released();
    void apply_cursor();

    Presentation m_mode = Presentation::desktop;
    int m_failure_status = 2;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    wl_seat* m_seat = nullptr;
    uint32_t m_seat_name = 0;
    wl_keyboard* m_keyboard = nullptr;
    wl_pointer* m_pointer = nullptr;
    xdg_wm_base* m_wm_base = nullptr;
    zxdg_output_manager_v1* m_output_manager = nullptr;
    zxdg_decoration_manager_v1* m_decorations = nullptr;
    ext_session_lock_manager_v1* m_lock_manager = nullptr;
    ext_session_lock_v1* m_lock = nullptr;
    enum class LockState { none, asked, locked, finished } m_lock_state = LockState::none;
    bool m_lock_surfaces_wanted = false;
    std::vector<std::unique_ptr<Output>> m_outputs;
    std::vector<std::unique_ptr<Window>> m_windows;
    Size m_size;
    const Framebuffer* m_screen = nullptr;  // the screen last shown, for buffers that come free

    Keymap m_keymap;
    keys::Keyboard m_key_meaning;
    std::bitset<256> m_keys_down;
    bool m_modifier_told[3] = {};  // Shift, Ctrl, Alt as USER was told of them
    KeyRepeat m_repeat;

    wl_surface* m_pointer_surface = nullptr;  // where the pointer is, when on ours
    uint32_t m_pointer_serial = 0;
    uint32_t m_press_serial = 0;
    uint16_t m_pressed_on = 0;  // the window a held left button went down on
    bool m_left_down = false;
    Point m_cursor;
    bool m_cursor_hidden = false;
    wl_cursor_theme* m_cursor_theme = nullptr;
    wl_surface* m_cursor_surface = nullptr;
    wl_cursor_image* m_cursor_image = nullptr;

    lock::GuardLink* m_link = nullptr;  // a saver its guard started tells it here that it lives
    bool m_active = true;
    std::deque<Event> m_pending;
    QuitSignals m_quit_signals;
};

}  // namespace platform::wayland
