// MessageBox: a dialog laid out at run time around its text, with an icon
// at the left and its buttons centred below, run like any modal dialog.
#include <algorithm>
#include <string>

#include "core/farptr.h"
#include "user/controls.h"
#include "user/dialog.h"

namespace platform::user {

namespace {

// Runs a message box as a modal dialog whose controls are made at start-up instead of listed in
// its template. MessageBox keeps the request on its stack and passes a token for it as the
// dialog's lParam. On WM_INITDIALOG, message_box_proc turns the token back into a pointer and
// build measures, creates and places everything. A button's WM_COMMAND then ends the dialog, and
// its id becomes the result.
struct MessageBoxRequest {
    std::string text;
    UINT style;
    HWND owner;
};

constexpr int kMargin = 12;
constexpr int kIconGap = 12;
constexpr int kButtonGap = 8;
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

// Null when the style names none of these icons; build then leaves out both the icon and its gap.
LPCSTR icon_for(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    }
    return nullptr;
}

// For a child window the menu parameter carries the control id; build passes -1 for the icon and
// text, which are not looked up later.
HWND add_control(HWND dlg, const char* cls, const char* text, DWORD style, const Rect& r, int id) {
    HWND c = CreateWindowEx(0, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.width(), r.height(), dlg,
                            static_cast<HMENU>(id), 0, nullptr);
    if (c) SendMessage(c, WM_SETFONT, dialog_font(), FALSE);
    return c;
}

// Lays the box out: the text wrapped to at most three quarters of the screen,
// the whole centred over the owner and kept on the screen.
bool build(HWND dlg, const MessageBoxRequest& req) {
    int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    LPCSTR icon_name = icon_for(req.style);
    HICON icon = icon_name ? LoadIcon(0, icon_name) : 0;
    Size icon_size = icon ? Size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)} : Size{};
    int text_left = kMargin + (icon ? icon_size.width + kIconGap : 0);
    // On a screen 640 wide with a 32-pixel icon, text_left is 12 + 32 + 12 = 56 and the room is
    // 480 - 56 - 12 = 412. The lower limit of 1 keeps the wrapping width positive on a tiny
    // screen.
    int text_room = std::max(1, screen_w * 3 / 4 - text_left - kMargin);
    Size text = measure_text(req.text, kTextFormat, text_room);

    bool cancel = (req.style & MB_TYPEMASK) == MB_OKCANCEL;
    Size button = standard_button_size();
    int buttons_w = button.width * (cancel ? 2 : 1) + (cancel ? kButtonGap : 0);
    int body_h = std::max(icon_size.height, text.height);
    // The buttons set the width when the text is short.
    int client_w = std::max(text_left + text.width + kMargin, buttons_w + 2 * kMargin);
    // An icon 32 high, text 16 high and buttons 24 high give 12 + 32 + 12 + 24 + 12 = 92.
    int client_h = kMargin + body_h + kMargin + button.height + kMargin;

    if (icon) {
        HWND ic = add_control(dlg, "STATIC", "", SS_ICON, Rect::from_size(kMargin, kMargin, 0, 0), -1);
        if (!ic) return false;
        SendMessage(ic, STM_SETICON, icon, 0);
    }
    // Centres short text beside the icon: 12 + (32 - 16) / 2 = 20. Text taller than the icon
    // starts at the margin.
    int text_top = kMargin + (body_h - text.height) / 2;
    if (!add_control(dlg, "STATIC", req.text.c_str(), SS_LEFT | SS_NOPREFIX,
                     Rect::from_size(text_left, text_top, text.width, text.height), -1))
        return false;
    // A client 300 wide with two 80-pixel buttons puts OK at (300 - 168) / 2 = 66 and Cancel at 66
    // + 80 + 8 = 154.
    int x = (client_w - buttons_w) / 2, y = kMargin + body_h + kMargin;
    HWND ok = add_control(dlg, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
                          Rect::from_size(x, y, button.width, button.height), IDOK);
    if (!ok) return false;
    if (cancel && !add_control(dlg, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP,
                               Rect::from_size(x + button.width + kButtonGap, y, button.width, button.height),
                               IDCANCEL))
        return false;

    // Without an owner the box is centred on the screen.
    RECT over{0, 0, static_cast<INT16>(screen_w), static_cast<INT16>(screen_h)};
    if (req.owner) GetWindowRect(req.owner, &over);
    Rect client = Rect::from_size((over.left + over.right - client_w) / 2, (over.top + over.bottom - client_h) / 2,
                                  client_w, client_h);
    place_client(dlg, client);
    // Must follow place_client, since centring over an owner near an edge can push the box off the
    // screen.
    keep_on_screen(dlg);

    SendMessage(dlg, DM_SETDEFID, IDOK, 0);
    set_dialog_focus(ok);
    return true;
}

BOOL CALLBACK message_box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto* req = static_cast<const MessageBoxRequest*>(far_pointer(lp));
        // If the controls can't be made, the dialog ends with 0, which MessageBox returns as its
        // failure value.
        if (!req || !build(dlg, *req)) EndDialog(dlg, 0);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (wp == IDOK || wp == IDCANCEL) {
            // Escape and Close mean OK when there is no Cancel button.
            EndDialog(dlg, wp == IDCANCEL && !GetDlgItem(dlg, IDCANCEL) ? IDOK : wp);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

}  // namespace platform::user

using namespace platform::user;

int WINAPI MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
    // A null parent is accepted; a handle that names no window fails before anything is built.
    if (hwndParent && !IsWindow(hwndParent)) return 0;
    MessageBoxRequest req{lpszText ? lpszText : "", fuStyle, hwndParent};
    // The request and its token must live until run_modal_dialog returns, as the dialog reads them
    // through its lParam.
    platform::FarPointer token(&req);
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN;
    // The size is zero and the control list empty because build supplies both.
    DialogTemplate t{0, 0, 0, 0, 0, lpszTitle ? lpszTitle : "Error", nullptr, 0, kStyle, {}};
    int result = run_modal_dialog(t, 0, hwndParent, message_box_proc, token.lparam());
    // Negative results become 0, so callers see one failure value.
    return result > 0 ? result : 0;
}
