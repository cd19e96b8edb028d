// The EDIT class, single-line: typing, the caret and the selection, the text
// limit, and password edits that show a star for each character.
#include <algorithm>
#include <cstring>

#include "core/farptr.h"
#include "user/controls.h"
#include "user/dialog.h"

namespace platform::user {

namespace {

// EM_LIMITTEXT cannot raise the limit past this, and EditState reserves as much up front, so text
// that replace_selection accepts fits the buffer without a reallocation.
constexpr WORD kMaxLimit = 30000;
constexpr int kMargin = 1;  // between the client edge and the text

// The text is edited in place in a buffer that never moves and is wiped when
// the edit goes, so that no copy of a typed password outlives its control.
struct EditState : ClassData {
    EditState() { text.reserve(kMaxLimit); }
    // The whole capacity is wiped, not just the current length, since deleted characters can
    // linger past the end. A plain memset just before the memory is freed could be optimised away.
    ~EditState() { explicit_bzero(text.data(), text.capacity()); }
    EditState(const EditState&) = delete;
    EditState& operator=(const EditState&) = delete;

    std::string text;  // the real text; a password edit's window text holds only stars
    WORD limit = kMaxLimit;
    int anchor = 0;    // the fixed end of the selection
    int caret = 0;     // the moving end, where the caret is
    bool focused = false;
    bool dragging = false;
    HFONT font = 0;

    // Anchor and caret are boundaries from 0 to the text's length, in either order: Shift+Left
    // three times from 5 leaves anchor 5 and caret 2, and the selection runs from 2 to 5.
    int sel_min() const { return std::min(anchor, caret); }
    int sel_max() const { return std::max(anchor, caret); }
};

bool is_password(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & ES_PASSWORD) != 0; }

// One star per byte keeps positions in the shown text equal to those in the real one, so painting
// and hit testing use anchor and caret unchanged.
std::string shown_text(HWND hwnd, const EditState& e) {
    return is_password(hwnd) ? std::string(e.text.size(), '*') : e.text;
}

int text_width(HWND hwnd, const EditState& e, const std::string& s) {
    HDC hdc = GetDC(hwnd);
    if (!hdc) return 0;
    SelectObject(hdc, e.font ? e.font : dialog_font());
    int w = LOWORD(GetTextExtent(hdc, s.c_str(), static_cast<int>(s.size())));
    ReleaseDC(hwnd, hdc);
    return w;
}

int client_width(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.right;
}

// The window text mirrors the edit's for anything that looks at windows
// from outside (a dump, the desktop); a password shows only its length.
void store_text(HWND hwnd, const EditState& e) {
    // The message goes straight to DefWindowProc. Sent to the window, it would reach WM_SETTEXT in
    // edit_proc, which would replace a password with its stars, reset the caret and call back
    // here.
    std::string shown = shown_text(hwnd, e);
    FarPointer token(shown.c_str());
    DefWindowProc(hwnd, WM_SETTEXT, 0, token.lparam());
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Clamping lets callers pass positions outside the text: Left at 0 asks for -1 and stays at 0.
void select(HWND hwnd, EditState& e, int anchor, int caret) {
    int n = static_cast<int>(e.text.size());
    e.anchor = std::clamp(anchor, 0, n);
    e.caret = std::clamp(caret, 0, n);
    redraw(hwnd);
}

// Puts `s` in place of the selection when it fits: within the limit and, as
// the control does not scroll, within its width.
void replace_selection(HWND hwnd, EditState& e, const std::string& s) {
    const size_t length = e.text.size() - (e.sel_max() - e.sel_min()) + s.size();
    // For a password only stars are built for measuring, so the plain text is not copied here.
    std::string shown = is_password(hwnd)
                            ? std::string(length, '*')
                            : e.text.substr(0, e.sel_min()) + s + e.text.substr(e.sel_max());
    bool too_long = length > e.limit;
    // Deletions skip the width check, so text already too wide, say from WM_SETTEXT, can still be
    // shortened. A client area 100 pixels wide takes up to 98 pixels of text.
    bool too_wide = !(GetWindowLong(hwnd, GWL_STYLE) & ES_AUTOHSCROLL) && !s.empty() &&
                    text_width(hwnd, e, shown) > client_width(hwnd) - 2 * kMargin;
    if (too_long || too_wide) {
        notify_parent(hwnd, EN_MAXTEXT);
        return;
    }
    int caret = e.sel_min() + static_cast<int>(s.size());
    e.text.replace(e.sel_min(), e.sel_max() - e.sel_min(), s);
    e.anchor = e.caret = caret;
    store_text(hwnd, e);
    redraw(hwnd);
    // Sent last, once text, caret and window text agree, because the parent may read the control
    // while handling it.
    notify_parent(hwnd, EN_CHANGE);
}

void key_down(HWND hwnd, EditState& e, WPARAM vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    int n = static_cast<int>(e.text.size());
    // Without Shift the anchor follows the caret and the selection collapses; with Shift it stays
    // put and the selection grows or shrinks.
    auto move = [&](int to) { select(hwnd, e, shift ? e.anchor : to, to); };
    switch (vk) {
    case VK_HOME: move(0); break;
    case VK_END: move(n); break;
    case VK_LEFT:
        // A plain arrow key on a selection only collapses it to the end on that side; it does not
        // step a further character.
        if (!shift && e.anchor != e.caret) move(e.sel_min());
        else move(e.caret - 1);
        break;
    case VK_RIGHT:
        if (!shift && e.anchor != e.caret) move(e.sel_max());
        else move(e.caret + 1);
        break;
    case VK_DELETE:
        if (e.anchor == e.caret) {
            if (e.caret >= n) return;
            // With nothing selected, the next character is selected and then removed: in "abc"
            // with the caret at 1, the anchor becomes 2 and "b" goes. At the end of the text
            // nothing happens and no EN_CHANGE is sent.
            e.anchor = e.caret + 1;
        }
        replace_selection(hwnd, e, "");
        break;
    }
}

// Backspace arrives as a character, so it is handled here while Delete is in key_down. Other codes
// below 0x20, such as Tab and Enter, are dropped.
void typed(HWND hwnd, EditState& e, BYTE ch) {
    if (ch == VK_BACK) {
        if (e.anchor == e.caret) {
            if (e.caret == 0) return;
            e.anchor = e.caret - 1;
        }
        replace_selection(hwnd, e, "");
    } else if (ch >= 0x20) {
        replace_selection(hwnd, e, std::string(1, static_cast<char>(ch)));
    }
}

// The character boundary nearest to client x.
int position_at(HWND hwnd, const EditState& e, int x) {
    std::string shown = shown_text(hwnd, e);
    int best = 0, best_distance = 1 << 30;
    // The loop includes the full length, so a click right of the text lands at its end. With
    // characters 8 pixels wide the boundaries are at 1, 9 and 17: x = 6 gives position 1, and x =
    // 5, a tie, keeps the left one, 0.
    for (size_t i = 0; i <= shown.size(); ++i) {
        int d = std::abs(kMargin + text_width(hwnd, e, shown.substr(0, i)) - x);
        if (d < best_distance) best = static_cast<int>(i), best_distance = d;
    }
    return best;
}

void paint(HWND hwnd, const EditState& e) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    Rect client = from_api(rc);
    fill(hdc, client, COLOR_WINDOW);
    bool enabled = IsWindowEnabled(hwnd) != 0;
    prepare_text(hdc, e.font, enabled);
    std::string shown = shown_text(hwnd, e);
    int height = measure_text("M", DT_SINGLELINE).height;
    // Centres the line: a height of 13 in a client of 20 starts at 3. A client shorter than the
    // line starts at 0, so the top of the text stays visible.
    int top = std::max(0, (client.height() - height) / 2);
    TextOut(hdc, kMargin, top, shown.c_str(), static_cast<int>(shown.size()));
    // Without the focus the selection is kept but not drawn. The caret is a bar painted here,
    // which is why each change of selection must invalidate the window.
    if (e.focused) {
        auto x_of = [&](int i) { return kMargin + text_width(hwnd, e, shown.substr(0, i)); };
        if (e.anchor != e.caret) {
            // The selection in the highlight colours.
            int x0 = x_of(e.sel_min()), x1 = x_of(e.sel_max());
            fill(hdc, {x0, top, x1, top + height}, COLOR_HIGHLIGHT);
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            std::string part = shown.substr(e.sel_min(), e.sel_max() - e.sel_min());
            TextOut(hdc, x0, top, part.c_str(), static_cast<int>(part.size()));
        }
        fill(hdc, Rect::from_size(x_of(e.caret), top, 1, height), COLOR_WINDOWTEXT);
    }
    EndPaint(hwnd, &ps);
}

// `size` counts the terminator: 4 for "hello" copies "hel" and returns 3. This reads the real
// text, so a dialog gets the password and not its stars.
LRESULT get_text(const EditState& e, WPARAM size, LPARAM lp) {
    auto* buffer = static_cast<char*>(far_pointer(lp));
    if (!buffer || size == 0) return 0;
    size_t n = std::min<size_t>(e.text.size(), size - 1);
    std::memcpy(buffer, e.text.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

}  // namespace

LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    EditState* data = make_class_data<EditState>(hwnd);
    if (!data) return DefWindowProc(hwnd, msg, wp, lp);
    EditState& e = *data;
    bool enabled = IsWindowEnabled(hwnd) != 0;
    switch (msg) {
    case WM_CREATE: {
        auto* cs = static_cast<const CREATESTRUCT*>(far_pointer(lp));
        e.text = cs && cs->lpszName ? cs->lpszName : "";
        store_text(hwnd, e);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFONT:
        e.font = wp;
        if (LOWORD(lp)) redraw(hwnd);
        return 0;
    case WM_GETFONT: return e.font;
    case WM_SETTEXT: {
        auto* text = static_cast<const char*>(far_pointer(lp));
        e.text = text ? text : "";
        // The old positions may lie past the end of the new text, where substr and replace would
        // throw.
        e.anchor = e.caret = 0;
        store_text(hwnd, e);
        redraw(hwnd);
        notify_parent(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: return get_text(e, wp, lp);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e.text.size());
    // Zero asks for the maximum. A lower limit does not cut text already present; it is checked
    // when the text is next edited.
    case EM_LIMITTEXT: e.limit = wp == 0 || wp > kMaxLimit ? kMaxLimit : wp; return 0;
    case EM_GETSEL: return MAKELRESULT(e.sel_min(), e.sel_max());
    // The words are taken as unsigned and clamped in select, so 0 and 0xFFFF select the whole
    // text.
    case EM_SETSEL: select(hwnd, e, static_cast<WORD>(LOWORD(lp)), static_cast<WORD>(HIWORD(lp))); return 0;
    // Claims the background is erased, since paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(hwnd, e); return 0;
    case WM_ENABLE: redraw(hwnd); return 0;
    case WM_SETFOCUS:
        e.focused = true;
        redraw(hwnd);
        control_got_focus(hwnd);
        notify_parent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e.focused = false;
        // Losing the focus ends a drag, or later mouse moves would go on changing the selection.
        // The capture is released only if this edit took it for a drag.
        if (e.dragging) ReleaseCapture();
        e.dragging = false;
        redraw(hwnd);
        notify_parent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_CHAR:
        if (enabled) typed(hwnd, e, static_cast<BYTE>(wp));
        return 0;
    case WM_KEYDOWN:
        if (enabled) key_down(hwnd, e, wp);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!enabled) return 0;
        if (GetFocus() != hwnd) SetFocus(hwnd);
        int at = position_at(hwnd, e, static_cast<INT16>(LOWORD(lp)));
        // Comes after SetFocus, so that the click decides the selection whatever the focus
        // handlers did to it.
        select(hwnd, e, (wp & MK_SHIFT) ? e.anchor : at, at);
        SetCapture(hwnd);
        e.dragging = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        // With the capture held the pointer may be left of the client area, so x is read as
        // signed: 0xFFFB is -5, which gives position 0.
        if (e.dragging) select(hwnd, e, e.anchor, position_at(hwnd, e, static_cast<INT16>(LOWORD(lp))));
        return 0;
    case WM_LBUTTONUP:
        if (e.dragging) ReleaseCapture();
        e.dragging = false;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace platform::user
