// The X11 backend's one object, shared by the files that each do one of its
// jobs: the connection and signals, the wait loop, the cover and its grabs,
// the desktop windows, event translation and showing the screen.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>

#include <bitset>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/x11/image.h"
#include "core/command_line.h"
#include "core/keys.h"
#include "core/process.h"
#include "lock/link.h"

struct xcb_connection_t;

namespace platform::x11 {

using backend::Event;
using backend::Presentation;
using backend::TopLevel;

struct Surface {
    enum class Kind { saver, hosted, desktop };
    Kind kind = Kind::desktop;
    uint16_t hwnd = 0;
    Window xid = None;
    Rect rect;  // the part of our screen it shows, in screen coordinates
    std::string caption;
    uint16_t owner = 0;
    Point requested;         // the last position we asked the desktop for
    int pending_moves = 0;   // moves asked for and not yet answered
    // Still all black, as the server painted its background when it was
    // mapped (or the guard cleared its cover): a black fill need not be sent.
    bool black = false;
};

// What the cover's pointer grab reports.
inline constexpr unsigned kCoverPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

inline Point top_left(const Rect& r) { return {r.left, r.top}; }

class X11Backend final : public backend::Backend {
public:
    ~X11Backend() override;

    bool open(Presentation mode, std::string& error) override;
    Size screen_size() const override { return m_size; }
    uint64_t now() override;
    std::optional<Event> wait_event(std::optional<uint64_t> deadline) override;
    void present(const Framebuffer& screen, const Damage& damage) override;
    Point cursor_pos() const override { return m_cursor; }
    std::vector<Rect> monitors() const override;
    void set_cursor_pos(Point p) override;
    void show_cursor(bool visible) override;
    void update_top_levels(const std::vector<TopLevel>& windows) override;
    void permit_end() override;

    // The guard's cover (saver mode, with no USER above it; see X11Cover).
    // Covers every screen and takes both grabs; false, with the reason,
    // when they cannot be had.
    bool raise_cover(std::string& error);
    Window cover_window() { return cover_surface() ? cover_surface()->xid : None; }
    int connection_fd() const { return m_display && !m_lost ? ConnectionNumber(m_display) : -1; }
    // The server closed the connection (XKillClient on any of our
    // resources, XF86ClearGrab, a server reset).
    bool lost() const { return m_lost; }
    // The display's mark, a selection the guard owns while it locks: taken
    // (again, should another client take it), and whether another owns it.
    void take_mark();
    bool marked_by_another();
    // Reads everything the server sent, mends the cover, and hands on the input.
    void serve_cover(std::vector<Event>& input);
    // Black again, as when the saver drawing into it is gone.
    void clear_cover();
    // Both grabs and the focus taken again, without waiting for the
    // server's answer: the guard's check at each heartbeat, and what
    // follows whenever the server says the grabs were broken or taken.
    void hold_input();

private:
    // The cursor the program chose: the empty one while hidden, else the server's.
    Cursor chosen_cursor() const { return m_cursor_hidden ? m_empty_cursor : None; }
    bool open_hosted(const std::optional<HostWindow>& host, std::string& error);
    void intern_atoms();

    Surface* find(Window xid);
    Surface* find_hwnd(uint16_t hwnd);
    // The guard's cover (saver mode), or the window drawn into (hosted, guarded).
    Surface* cover_surface();
    Surface* hosted_surface();
    void destroy(Surface& s);

    void start_hosted(const TopLevel& w);
    void start_cover(const TopLevel& w);
    Window create_cover(int screen, Window parent, bool main);
    void restore_covers();
    bool restore_cover(Window& cover, int screen, Window parent);  // true: windows were put under an obscurer
    bool cover_event(const XEvent& e);
    bool is_cover(Window xid) const;
    bool is_overlay(Window xid) const;
    void watch_the_chain(Window main_cover);
    void unshape(Window xid, int kind);
    void mend_overlay(int screen);
    enum class Grab { held, refused, interrupted };
    Grab grab(const char* what, Window win, bool keyboard, std::string& why);
    void sync_desktop(const std::vector<TopLevel>& windows);
    void pass_focus(uint16_t hwnd);
    void create_desktop_window(const TopLevel& w);
    void update_desktop_window(Surface& s, const TopLevel& w);
    void set_size_hints(Window xid, const Rect& r);
    void set_caption(Window xid, const std::string& caption);

    void translate(XEvent& e);
    void translate_key(XKeyEvent& e, bool press);
    void window_configured(Surface& s);
    void focus_changed(const XFocusChangeEvent& e);
    void push(Event e) { m_pending.push_back(e); }
    // Hands the requests made so far to the server (XFlush, which then
    // reads the socket to its end, as XPending does).
    void flush();
    // Notes that Xlib has written every request and read the socket to its
    // end: until more requests go out, only poll can tell of more to read.
    void caught_up() {
        m_read_serial = XNextRequest(m_display);
        m_readable = false;
    }
    // The connection for requests sent through XCB. They pass Xlib's count
    // of requests by, and XCB reads what has come while it writes or waits
    // for a reply: the next wait reads the socket.
    xcb_connection_t* xcb();
    // A guarded saver's input, from its guard.
    void read_guard_link();
    // The screen is the root window, or the host window of a display mode:
    // when it changes size, USER follows.
    void screen_changed(Size size);

    Presentation m_mode = Presentation::desktop;
    Display* m_display = nullptr;
    Window m_root = None;
    Window m_hosted = None;  // the host window: -window-id, -root, $XSCREENSAVER_WINDOW
    // Where covers live: the Composite overlay window of each screen, above
    // every other window, or the root window without the extension.
    std::vector<Window> m_cover_parents;
    std::vector<Window> m_overlays;  // the Composite overlay window of each screen, or None
    std::vector<Window> m_other_covers;  // black, on the screens past the default one
    // A compositor paints the desktop's windows into the overlay window, over
    // the cover in it, wherever they change. Over each of them, top-most and
    // black, stands this screen's obscurer, so that all a compositor has to
    // paint is black. None without an overlay.
    std::vector<Window> m_obscurers;
    // The covers are put right, and the input taken again, once for all the
    // events about them that came together: a client restacking its window
    // in a loop sends thousands.
    bool m_restore_due = false;
    lock::GuardLink* m_link = nullptr;  // guarded: the link to the guard
    std::optional<Point> m_warped;       // a warp whose motion the guard will echo
    Visual* m_visual = nullptr;
    int m_depth = 0;
    GC m_gc = nullptr;
    Size m_size;
    std::unique_ptr<ImageSender> m_sender;
    Cursor m_empty_cursor = None;
    bool m_cursor_hidden = false;
    Point m_cursor;
    bool m_active = true;  // one of our windows has the desktop's focus
    bool m_grab_failed = false;
    int m_randr_event_base = -1;
    int m_shape_event_base = -1;
    bool m_lost = false;
    Window m_mark = None;  // the window that owns the mark
    Atom m_mark_atom = None;
    std::bitset<256> m_keys_down;
    keys::Keyboard m_keyboard;
    std::vector<Surface> m_surfaces;
    std::deque<Event> m_pending;
    // The serial of the next request when Xlib last caught up, and whether
    // there may be something to read since: poll said so, or XCB was used.
    unsigned long m_read_serial = 0;
    bool m_readable = true;
    // SIGTERM and SIGINT: the wait loop polls their pipe beside the X
    // connection and turns them into a quit event.
    QuitSignals m_quit_signals;

    Atom m_wm_protocols = None, m_wm_delete = None, m_net_wm_name = None, m_utf8 = None,
         m_window_type = None, m_type_dialog = None, m_motif_hints = None, m_opacity = None;
};

}  // namespace platform::x11
