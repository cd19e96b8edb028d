// The system classes (the dialog class, BUTTON, EDIT, STATIC, the popup menu
// and the help window) and the drawing helpers the controls share.
#include "user/controls.h"

#include "user/dialog.h"
#include "user/system.h"

namespace platform::user {

namespace {

// With background 0 the class has no brush, so DefWindowProc's erase step fills nothing and the
// control must paint its own ground.
bool register_class(const char* name, WNDPROC proc, int extra, HBRUSH background, UINT style = 0) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClass(&wc) != 0;
}

// FillRect and WNDCLASS take a system colour plus one in place of a brush handle. The one keeps
// colour index 0 distinct from "no brush".
HBRUSH colour_brush(int sys_colour) { return static_cast<HBRUSH>(sys_colour + 1); }

}  // namespace

bool register_system_classes() {
    constexpr int kDialogExtra = 30;  // DWL_MSGRESULT and the words after it
    // The && chain stops at the first failure and leaves the classes before it registered. The
    // dialog class needs its extra bytes because DefDlgProc stores DWL_MSGRESULT there.
    return register_class(kDialogClass, DefDlgProc, kDialogExtra, colour_brush(COLOR_WINDOW), CS_SAVEBITS) &&
           register_class("BUTTON", button_proc, 0, 0, CS_DBLCLKS) &&
           register_class("EDIT", edit_proc, 0, 0, CS_DBLCLKS) && register_class("STATIC", static_proc, 0, 0) &&
           register_class(kMenuClass, menu_popup_proc, 0, colour_brush(COLOR_MENU), CS_SAVEBITS) &&
           register_class(kHelpClass, help_window_proc, 0, colour_brush(COLOR_WINDOW));
}

UINT control_kind(HWND hwnd) { return control_kind(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE))); }

// Sent, not posted: the parent has already acted on the notification when this returns.
void notify_parent(HWND control, WORD code) {
    SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
                MAKELPARAM(control, code));
}

void fill(HDC hdc, const Rect& r, int sys_colour) {
    RECT rc = to_api(r);
    FillRect(hdc, &rc, colour_brush(sys_colour));
}

void frame(HDC hdc, const Rect& r, int sys_colour) {
    RECT rc = to_api(r);
    FrameRect(hdc, &rc, colour_brush(sys_colour));
}

void prepare_text(HDC hdc, HFONT font, bool enabled) {
    // The previous font is not handed back, so a caller that must restore it has to save it first.
    SelectObject(hdc, font ? font : dialog_font());
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
}

// DT_CALCRECT draws nothing and only resizes the rectangle. The old font goes back before the
// screen DC is released; without a DC the size is 0 x 0.
Size measure_text(const std::string& text, UINT format, int width) {
    HDC hdc = GetDC(0);
    if (!hdc) return {};
    HGDIOBJ old = SelectObject(hdc, dialog_font());
    RECT rc;
    SetRect(&rc, 0, 0, width, 0);
    DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &rc, format | DT_CALCRECT);
    SelectObject(hdc, old);
    ReleaseDC(0, hdc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace platform::user
