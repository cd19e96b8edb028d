// The STATIC class: word-wrapped labels with their mnemonic underlined, and
// icons named by the template or set at run time.
#include <cstdlib>

#include "core/farptr.h"
#include "user/controls.h"
#include "user/dialog.h"

namespace platform::user {

namespace {

// Runs a label or icon control whose kind, read from the window's style, decides what is drawn.
// static_proc keeps one StaticState per window in the window's class data; messages that change
// the icon, font or text store the new value and invalidate, and the drawing itself waits for
// WM_PAINT.
struct StaticState : ClassData {
    HICON icon = 0;
    // 0 until WM_SETFONT gives one; the control never deletes it.
    HFONT font = 0;
};

// An icon control takes the size of its icon, whatever its template said.
void fit_icon(HWND hwnd) {
    SetWindowPos(hwnd, 0, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The template's text names the icon: "#100" or a resource name.
HICON load_named_icon(HINSTANCE hinst, LPCSTR name) {
    if (!name || !*name) return 0;
    if (name[0] == '#') {
        char* end = nullptr;
        long id = std::strtol(name + 1, &end, 10);
        // The whole rest must be a number from 1 to 65535: "#100" gives 100, while "#", "#12x" and
        // "#65536" give no icon.
        if (end == name + 1 || *end || id <= 0 || id > 0xFFFF) return 0;
        return LoadIcon(hinst, MAKEINTRESOURCE(id));
    }
    return LoadIcon(hinst, name);
}

HICON set_icon(HWND hwnd, StaticState& s, HICON icon) {
    // The earlier icon is handed back, not destroyed. Setting 0 keeps the control's size and just
    // clears the picture.
    HICON old = s.icon;
    s.icon = icon;
    if (icon) fit_icon(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

UINT text_format(DWORD style) {
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
    // Kinds other than these two keep the default left alignment.
    switch (control_kind(style)) {
    case SS_CENTER: format |= DT_CENTER; break;
    case SS_RIGHT: format |= DT_RIGHT; break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    return format;
}

void paint(HWND hwnd, const StaticState& s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The whole client area is filled here because WM_ERASEBKGND erases nothing.
    fill(hdc, from_api(rc), COLOR_WINDOW);
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (control_kind(style) == SS_ICON) {
        if (s.icon) DrawIcon(hdc, 0, 0, s.icon);
    } else {
        std::string text = window_text(hwnd);
        prepare_text(hdc, s.font, IsWindowEnabled(hwnd));
        DrawText(hdc, text.c_str(), -1, &rc, text_format(style));
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    StaticState* data = make_class_data<StaticState>(hwnd);
    // There is no state when the window is unknown or its class data is of another type; the
    // default handling still answers.
    if (!data) return DefWindowProc(hwnd, msg, wp, lp);
    StaticState& s = *data;
    switch (msg) {
    case WM_CREATE:
        if (control_kind(hwnd) == SS_ICON) {
            // lParam holds a token, not an address, so it must go through far_pointer before the
            // structure can be read.
            auto* cs = static_cast<const CREATESTRUCT*>(far_pointer(lp));
            if (cs) set_icon(hwnd, s, load_named_icon(cs->hInstance, cs->lpszName));
        }
        return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // The mouse passes through the control to the window beneath it.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_SETFONT:
        s.font = wp;
        if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return s.font;
    case STM_SETICON: return set_icon(hwnd, s, wp);
    case STM_GETICON: return s.icon;
    // Claims the background as done, which avoids filling it twice.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(hwnd, s); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETTEXT: {
        // The new text must be stored before the repaint is asked for, since paint reads it from
        // the window.
        LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace platform::user
