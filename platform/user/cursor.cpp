// The mouse cursor: its position on the screen, its shape and whether it shows.
#include "backend/backend.h"
#include "gdi/framebuffer.h"
#include "user/cursor.h"

#include <algorithm>
#include <vector>

#include "user/input.h"

namespace platform::user {

namespace {
// A system cursor: a handle and nothing more, since the backend draws the
// pointer itself.
class Cursor : public OfKind<Kind::cursor> {};

// The one pointer state behind the calls here. The pointer shows only while `cursor` is nonzero
// and `count` is not negative, so SetCursor(0) and ShowCursor(FALSE) each hide it independently.
struct Pointer {
    HCURSOR cursor = 0;
    int count = 0;  // ShowCursor's display count
    Point pos;
};

Pointer& pointer() {
    static Pointer p;
    return p;
}

HCURSOR system_cursor(WORD id) {
    // One handle per id, so asking again for the same shape gives an equal handle and SetCursor
    // sees no change. A failed add is not remembered, and the next call tries again.
    static std::vector<std::pair<WORD, HCURSOR>> loaded;
    for (auto& [i, h] : loaded)
        if (i == id) return h;
    HCURSOR h = handles().add(std::make_unique<Cursor>());
    if (h) loaded.emplace_back(id, h);
    return h;
}

void show_if_due() {
    Pointer& s = pointer();
    if (backend::has_current()) backend::current().show_cursor(s.cursor && s.count >= 0);
}
}  // namespace

Point cursor_position() { return pointer().pos; }

// Only records the position. SetCursorPos is the one that also moves the backend's pointer and
// calls cursor_moved_by_program.
void set_cursor_position(Point p) { pointer().pos = p; }

void reset_cursor(backend::Backend& b) {
    pointer() = Pointer{};
    pointer().pos = b.cursor_pos();
    pointer().cursor = arrow_cursor();
    b.show_cursor(true);
}

void default_set_cursor(Window* w, WORD hit) {
    if (hit == HTCLIENT) {
        // Without a class cursor the current shape stays, leaving one set by the program in place.
        if (w->cls->cursor) SetCursor(w->cls->cursor);
    } else {
        SetCursor(arrow_cursor());
    }
}

HCURSOR arrow_cursor() { return system_cursor(LOWORD(reinterpret_cast<uintptr_t>(IDC_ARROW))); }

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

void WINAPI GetCursorPos(LPPOINT lppt) {
    if (!lppt) return;
    lppt->x = static_cast<INT16>(pointer().pos.x);
    lppt->y = static_cast<INT16>(pointer().pos.y);
}

void WINAPI SetCursorPos(int x, int y) {
    Pointer& s = pointer();
    // On a screen 640 wide, x = 700 becomes 639. The inner max keeps the upper bound from falling
    // below 0, which std::clamp does not permit.
    Point p{std::clamp(x, 0, std::max(screen().width() - 1, 0)), std::clamp(y, 0, std::max(screen().height() - 1, 0))};
    if (p == s.pos) return;
    s.pos = p;
    if (backend::has_current()) backend::current().set_cursor_pos(p);
    cursor_moved_by_program();
}

HCURSOR WINAPI SetCursor(HCURSOR hcur) {
    Pointer& s = pointer();
    HCURSOR old = s.cursor;
    s.cursor = hcur;
    if (old != hcur) show_if_due();
    return old;
}

HCURSOR WINAPI LoadCursor(HINSTANCE hinst, LPCSTR lpszCursor) {
    // Only the system cursors exist: the program carries no cursor resources.
    if (hinst || !IS_INTRESOURCE(lpszCursor)) return 0;
    WORD id = LOWORD(reinterpret_cast<uintptr_t>(lpszCursor));
    if (id < 32512 || id > 32514) return 0;
    return system_cursor(id);
}

int WINAPI ShowCursor(BOOL fShow) {
    Pointer& s = pointer();
    // Calls nest: from 0, two hides give -2, and the pointer shows again only after two shows.
    s.count += fShow ? 1 : -1;
    show_if_due();
    return s.count;
}
