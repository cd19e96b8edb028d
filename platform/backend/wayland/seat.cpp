// The Wayland backend's seat: the keyboard through xkbcommon into the key
// table, with the compositor's keymap (whenever it sends one) and its key
// repeat, and the pointer's motion and buttons in screen coordinates. A
// keyboard or pointer that goes is released, and one that comes is taken.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>

#include <windows.h>

#include "backend/wayland/wayland_backend.h"

namespace platform::wayland {
namespace {

WaylandBackend& backend_of(void* data) { return *static_cast<WaylandBackend*>(data); }

void seat_capabilities(void* data, wl_seat*, uint32_t caps) { backend_of(data).seat_capabilities(caps); }
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {seat_capabilities, seat_name};

void keyboard_keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    backend_of(data).keymap_received(format, fd, size);
}
void keyboard_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void keyboard_leave(void* data, wl_keyboard*, uint32_t, wl_surface*) { backend_of(data).keyboard_left(); }
void keyboard_key(void* data, wl_keyboard*, uint32_t serial, uint32_t time, uint32_t key, uint32_t state) {
    backend_of(data).key(serial, time, key, state);
}
void keyboard_modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                        uint32_t group) {
    backend_of(data).modifiers(depressed, latched, locked, group);
}
void keyboard_repeat_info(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
    backend_of(data).repeat_info(rate, delay);
}
const wl_keyboard_listener kKeyboardListener = {keyboard_keymap, keyboard_enter,     keyboard_leave,
                                                keyboard_key,    keyboard_modifiers, keyboard_repeat_info};

void pointer_enter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    backend_of(data).pointer_entered(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointer_leave(void* data, wl_pointer*, uint32_t, wl_surface*) { backend_of(data).pointer_left(); }
void pointer_motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    backend_of(data).pointer_moved(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointer_button(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button, uint32_t state) {
    backend_of(data).pointer_button(serial, button, state);
}
// The wheel is not passed on, yet its events need handlers: libwayland aborts when an event
// arrives whose slot is null. So the null last slot below holds only while the seat is bound below
// version 8.
void pointer_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void pointer_frame(void*, wl_pointer*) {}
void pointer_axis_source(void*, wl_pointer*, uint32_t) {}
void pointer_axis_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointer_axis_discrete(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener = {pointer_enter, pointer_leave,       pointer_motion,
                                              pointer_button, pointer_axis,       pointer_frame,
                                              pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
                                              nullptr /* axis_value120: version 8 */};

}  // namespace

void WaylandBackend::add_seat_listener() { wl_seat_add_listener(m_seat, &kSeatListener, this); }

void WaylandBackend::seat_capabilities(uint32_t caps) {
    // caps is the whole set at each event, not a change, so it is compared with what is held; the
    // same set told twice does nothing.
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !m_keyboard) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_keyboard, &kKeyboardListener, this);
    } else if (!keyboard && m_keyboard) {
        // Without a release the compositor would never give us the next one.
        keyboard_left();
        wl_keyboard_release(m_keyboard);
        m_keyboard = nullptr;
    }
    if (pointer && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &kPointerListener, this);
    } else if (!pointer && m_pointer) {
        // The leave comes first, as a pointer that is released sends none: it lets go of a held
        // left button and clears m_pointer_surface.
        pointer_left();
        wl_pointer_release(m_pointer);
        m_pointer = nullptr;
    }
}

void WaylandBackend::keymap_received(uint32_t format, int fd, uint32_t size) {
    // mmap fails on a size of 0, and other formats hold no text for xkbcommon; m_keymap then stays
    // as it was.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            if (!m_keymap.load(static_cast<const char*>(text), size))
                std::fprintf(stderr, "tolvane: the compositor's keymap cannot be read; the one before stays\n");
            munmap(text, size);
        }
    }
    // The descriptor is ours once the event arrives, so it is closed whatever the format or
    // outcome; else each new keymap would leave one open.
    close(fd);
    // Held keys belong to the keymap before.
    m_repeat.stop();
}

void WaylandBackend::key(uint32_t, uint32_t, uint32_t key, uint32_t state) {
    const bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    const keys::Press meaning = m_keymap.translate(key, press, m_key_meaning);
    Event out;
    out.vk = meaning.vk;
    const unsigned code = key & 0xFF;
    // VK_SHIFT, VK_CONTROL and VK_MENU are 0x10 to 0x12, so i picks each in turn. Noting the
    // modifier as told here keeps modifiers(), when it then reports the same state, from sending
    // the press or release again.
    for (int i = 0; i < 3; ++i)
        if (meaning.vk == VK_SHIFT + i) m_modifier_told[i] = press;
    if (press) {
        out.type = Event::Type::key_down;
        // Read before the bit is set below: a press of a key already down is marked as a repeat.
        out.repeat = m_keys_down[code];
        out.ch = meaning.ch;
        m_keys_down[code] = true;
        // A press of a key the keymap does not repeat leaves the clock alone, so a letter held
        // before it goes on repeating.
        if (m_keymap.repeats(key)) m_repeat.pressed(key, now());
    } else {
        out.type = Event::Type::key_up;
        m_keys_down[code] = false;
        m_repeat.released(key);
    }
    push(out);
}

// A keyboard may hold a modifier without a press of its key coming to us:
// held as the keyboard came to our surface, or set alone by a virtual
// keyboard. USER hears of Shift, Ctrl and Alt as key presses all the same.
void WaylandBackend::modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    // The new state goes in first, as held() is asked right after. With Ctrl held as the keyboard
    // came, m_modifier_told[1] is false and held.ctrl true, so one key_down of VK_CONTROL is sent;
    // the next event with Ctrl still held sends nothing.
    m_keymap.set_modifiers(depressed, latched, locked, group);
    const keys::Modifiers held = m_keymap.held();
    const bool now_held[3] = {held.shift, held.ctrl, held.alt};
    static constexpr uint8_t kVk[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
    for (int i = 0; i < 3; ++i) {
        if (now_held[i] == m_modifier_told[i]) continue;
        m_modifier_told[i] = now_held[i];
        Event e;
        e.type = now_held[i] ? Event::Type::key_down : Event::Type::key_up;
        e.vk = kVk[i];
        push(e);
    }
}

void WaylandBackend::repeat_info(int32_t rate, int32_t delay) { m_repeat.set_rate(rate, delay); }

// Keys held when the keyboard goes elsewhere are up as far as we know: the
// compositor tells of no release it does not send us.
void WaylandBackend::keyboard_left() {
    m_repeat.stop();
    // The modifiers are let go from m_modifier_told, as one may be held with no bit in
    // m_keys_down.
    for (int i = 0; i < 3; ++i)
        if (m_modifier_told[i]) {
            m_modifier_told[i] = false;
            Event up;
            up.type = Event::Type::key_up;
            up.vk = static_cast<uint8_t>(VK_SHIFT + i);
            push(up);
        }
    for (unsigned code = 0; code < m_keys_down.size(); ++code) {
        if (!m_keys_down[code]) continue;
        m_keys_down[code] = false;
        Event up;
        up.type = Event::Type::key_up;
        up.vk = m_keymap.translate(code, false, m_key_meaning).vk;
        push(up);
    }
}

void WaylandBackend::check_repeat(uint64_t t) {
    // Events already waiting go first. due() is not asked, so the deadline stays as it was and the
    // repeat comes at a later check, if the key is still held by then.
    if (!m_pending.empty()) return;
    const std::optional<uint32_t> key = m_repeat.due(t);
    if (!key) return;
    const keys::Press meaning = m_keymap.translate(*key, true, m_key_meaning);
    Event out;
    out.type = Event::Type::key_down;
    out.vk = meaning.vk;
    out.ch = meaning.ch;
    out.repeat = true;
    push(out);
}

void WaylandBackend::pointer_entered(uint32_t serial, wl_surface* surface, double x, double y) {
    // Serial and surface are set before the calls: apply_cursor() gives the serial to the
    // compositor, and both calls return early without a surface. The enter carries a position
    // itself, so it is passed on as a move.
    m_pointer_serial = serial;
    m_pointer_surface = surface;
    apply_cursor();
    pointer_moved(x, y);
}

void WaylandBackend::pointer_left() {
    m_pointer_surface = nullptr;
    // A button held as the pointer left is let go of there: the compositor
    // sends its release to whoever has the pointer now.
    if (m_left_down) let_go_of_left_button();
}

void WaylandBackend::let_go_of_left_button() {
    // With this cleared, a pointer_left() that comes later sends no second release. No position
    // comes with this release, so it takes the last one known.
    m_left_down = false;
    Event up;
    up.type = Event::Type::button_up;
    up.button = backend::Button::left;
    up.pos = m_cursor;
    push(up);
}

void WaylandBackend::pointer_moved(double x, double y) {
    Surface* s = surface_at(m_pointer_surface);
    if (!s) return;
    // Surface coordinates become screen ones: with the surface's rect at left 1920, top 0, an x of
    // 10.75 and y of 5.5 give 1930, 5. A move inside the same pixel gives the same point and sends
    // nothing.
    const Point p{s->rect.left + static_cast<int>(x), s->rect.top + static_cast<int>(y)};
    if (p == m_cursor) return;
    m_cursor = p;
    Event e;
    e.type = Event::Type::mouse_move;
    e.pos = p;
    push(e);
}

void WaylandBackend::pointer_button(uint32_t serial, uint32_t button, uint32_t state) {
    // The wheel and extra buttons Windows 3.1 never had are not buttons here either.
    backend::Button b;
    switch (button) {
        case BTN_LEFT: b = backend::Button::left; break;
        case BTN_RIGHT: b = backend::Button::right; break;
        case BTN_MIDDLE: b = backend::Button::middle; break;
        default: return;
    }
    if (!surface_at(m_pointer_surface)) return;
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (b == backend::Button::left) {
        m_left_down = down;
        if (down) {
            m_press_serial = serial;
            Window* w = window_of(m_pointer_surface);
            // 0 stands for no window, as on an output's lock surface. A release leaves this and
            // the serial as they are; m_left_down tells whether the button is still held.
            m_pressed_on = w ? w->hwnd : 0;
        }
    }
    Event e;
    e.type = down ? Event::Type::button_down : Event::Type::button_up;
    e.button = b;
    e.pos = m_cursor;
    push(e);
}

Surface* WaylandBackend::surface_at(wl_surface* surface) {
    // A Surface's own pointer starts as null, so without this a null argument could match one.
    if (!surface) return nullptr;
    for (auto& o : m_outputs)
        if (o->shown && o->shown->surface == surface) return o->shown.get();
    if (Window* w = window_of(surface)) return w->shown.get();
    return nullptr;
}

// Compares addresses only and never looks into the wl_surface. The Window returned belongs to
// m_windows and lasts only as long as its entry there.
Window* WaylandBackend::window_of(wl_surface* surface) {
    for (auto& w : m_windows)
        if (w->shown && w->shown->surface == surface) return w.get();
    return nullptr;
}

}  // namespace platform::wayland
