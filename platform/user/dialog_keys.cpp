// The dialog's keyboard interface: Tab and the arrows walk the controls,
// Enter and Escape press the default and Cancel buttons, and mnemonics jump.
#include <cctype>

#include "user/dialog.h"

namespace platform::user {

namespace {

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// The control's own state: a dialog not shown yet still has its tab stops.
bool can_take_focus(HWND hwnd) { return (style_of(hwnd) & WS_VISIBLE) && IsWindowEnabled(hwnd); }

int index_of(const std::vector<HWND>& controls, HWND hwnd) {
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == hwnd) return static_cast<int>(i);
    return -1;
}

// Presses a button by id as Enter and Escape do: nothing when it is there and disabled.
void press(HWND dlg, int id) {
    HWND button = GetDlgItem(dlg, id);
    if (button && !IsWindowEnabled(button)) return;
    SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(button, BN_CLICKED));
}

void press_default(HWND dlg, HWND focus) {
    if (focus && (dialog_code(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        press(dlg, GetDlgCtrlID(focus));
        return;
    }
    DWORD def = static_cast<DWORD>(SendMessage(dlg, DM_GETDEFID, 0, 0));
    press(dlg, HIWORD(def) == DC_HASDEFID ? static_cast<INT16>(LOWORD(def)) : IDOK);
}

// The control after `from` that takes the focus by Tab; a label's mnemonic lands there.
HWND next_tab_stop_after(const std::vector<HWND>& controls, int from) {
    for (size_t i = from + 1; i < controls.size(); ++i)
        if ((style_of(controls[i]) & WS_TABSTOP) && can_take_focus(controls[i])) return controls[i];
    return 0;
}

// Finds the label or button whose mnemonic is `ch`, searching after the focus.
bool do_mnemonic(HWND dlg, HWND focus, BYTE ch) {
    char wanted = static_cast<char>(std::toupper(ch));
    if (!wanted || wanted == ' ') return false;
    std::vector<HWND> controls = dialog_controls(dlg);
    int n = static_cast<int>(controls.size());
    int start = index_of(controls, focus);
    for (int k = 1; k <= n; ++k) {
        int i = (start + k + n) % n;
        HWND c = controls[i];
        UINT code = dialog_code(c);
        if (!(code & (DLGC_STATIC | DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        if (!can_take_focus(c) || mnemonic_of(window_text(c)) != wanted) continue;
        if (code & DLGC_STATIC) {
            if (HWND target = next_tab_stop_after(controls, i)) set_dialog_focus(target);
        } else {
            set_dialog_focus(c);
            SendMessage(c, kControlClick, 0, 0);
        }
        return true;
    }
    return false;
}

void move_focus(HWND target) {
    if (target) set_dialog_focus(target);
}

// The arrows walk the focus's group, passing over labels, icons and group
// boxes, which take no input: a key typed after the move must reach a control.
HWND next_in_group(HWND dlg, HWND from, bool previous) {
    HWND c = from;
    for (size_t n = dialog_controls(dlg).size(); n > 0; --n) {
        c = GetNextDlgGroupItem(dlg, c, previous);
        if (!c || c == from) return 0;
        if (!(dialog_code(c) & DLGC_STATIC)) return c;
    }
    return 0;
}

// The keys the dialog takes for itself; false leaves the message to the control.
bool dialog_key(HWND dlg, const MSG& msg) {
    HWND focus = GetFocus();
    if (focus && focus != dlg && !IsChild(dlg, focus)) focus = 0;
    HWND control = focus && focus != dlg ? focus : 0;
    UINT code = dialog_code(msg.hwnd);
    if (code & DLGC_WANTMESSAGE) return false;

    switch (msg.message) {
    case WM_KEYDOWN:
        switch (msg.wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) return false;
            move_focus(GetNextDlgTabItem(dlg, control, GetKeyState(VK_SHIFT) < 0));
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (code & DLGC_WANTARROWS) return false;
            if (control) move_focus(next_in_group(dlg, control, msg.wParam == VK_LEFT || msg.wParam == VK_UP));
            return true;
        case VK_RETURN: press_default(dlg, control); return true;
        case VK_ESCAPE: press(dlg, IDCANCEL); return true;
        }
        return false;
    case WM_CHAR:
        if (code & DLGC_WANTCHARS) return false;
        return do_mnemonic(dlg, control, static_cast<BYTE>(msg.wParam));
    case WM_SYSCHAR: return do_mnemonic(dlg, control, static_cast<BYTE>(msg.wParam));
    case WM_SYSKEYDOWN:
        // Alt+letter: keyboards that type no character with Alt still name the
        // key. Only letter and digit keys: F4's code is a lower-case 's'.
        if ((msg.wParam >= 'A' && msg.wParam <= 'Z') || (msg.wParam >= '0' && msg.wParam <= '9'))
            return do_mnemonic(dlg, control, static_cast<BYTE>(msg.wParam));
        return false;
    }
    return false;
}

}  // namespace

std::vector<HWND> dialog_controls(HWND dlg) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
    return controls;
}

UINT dialog_code(HWND hwnd) { return IsWindow(hwnd) ? static_cast<UINT>(SendMessage(hwnd, WM_GETDLGCODE, 0, 0)) : 0; }

std::string window_text(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    std::string text(n + 1, '\0');
    text.resize(GetWindowText(hwnd, text.data(), n + 1));
    return text;
}

char mnemonic_of(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        ++i;  // "&&" is a plain ampersand
    }
    return 0;
}

}  // namespace platform::user

using namespace platform::user;

BOOL WINAPI IsDialogMessage(HWND hwndDlg, LPMSG lpmsg) {
    if (!lpmsg || !IsWindow(hwndDlg)) return FALSE;
    if (lpmsg->hwnd != hwndDlg && !IsChild(hwndDlg, lpmsg->hwnd)) return FALSE;
    if (!platform::user::dialog_key(hwndDlg, *lpmsg)) {
        TranslateMessage(lpmsg);
        DispatchMessage(lpmsg);
    }
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious) {
    if (!IsWindow(hwndDlg)) return 0;
    std::vector<HWND> controls = dialog_controls(hwndDlg);
    int n = static_cast<int>(controls.size());
    int start = platform::user::index_of(controls, hwndCtrl);
    if (start < 0) start = fPrevious ? 0 : n - 1;  // from nowhere: the first (or last) tab stop
    for (int k = 1; k <= n; ++k) {
        HWND c = controls[(start + (fPrevious ? -k : k) + 2 * n) % n];
        if ((platform::user::style_of(c) & WS_TABSTOP) && platform::user::can_take_focus(c)) return c;
    }
    return hwndCtrl;
}

HWND WINAPI GetNextDlgGroupItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious) {
    if (!IsWindow(hwndDlg)) return 0;
    std::vector<HWND> controls = dialog_controls(hwndDlg);
    int at = platform::user::index_of(controls, hwndCtrl);
    if (at < 0) return 0;
    // The group: from the last WS_GROUP control at or before `at` to the next one.
    int first = at, end = at + 1;
    while (first > 0 && !(platform::user::style_of(controls[first]) & WS_GROUP)) --first;
    while (end < static_cast<int>(controls.size()) && !(platform::user::style_of(controls[end]) & WS_GROUP)) ++end;
    int n = end - first;
    for (int k = 1; k < n; ++k) {
        HWND c = controls[first + (at - first + (fPrevious ? -k : k) + n) % n];
        if (platform::user::can_take_focus(c)) return c;
    }
    return hwndCtrl;
}

HWND WINAPI GetDlgItem(HWND hwndDlg, int idControl) {
    if (!IsWindow(hwndDlg)) return 0;
    for (HWND c = GetWindow(hwndDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowWord(c, GWW_ID) == static_cast<WORD>(idControl)) return c;
    return 0;
}

int WINAPI GetDlgCtrlID(HWND hwnd) { return IsWindow(hwnd) ? static_cast<INT16>(GetWindowWord(hwnd, GWW_ID)) : 0; }

void WINAPI SetDlgItemText(HWND hwndDlg, int idControl, LPCSTR lpsz) {
    if (HWND c = GetDlgItem(hwndDlg, idControl)) SetWindowText(c, lpsz ? lpsz : "");
}

int WINAPI GetDlgItemText(HWND hwndDlg, int idControl, LPSTR lpsz, int cbMax) {
    HWND c = GetDlgItem(hwndDlg, idControl);
    if (!c) {
        if (lpsz && cbMax > 0) lpsz[0] = '\0';
        return 0;
    }
    return GetWindowText(c, lpsz, cbMax);
}

void WINAPI SetDlgItemInt(HWND hwndDlg, int idControl, UINT uValue, BOOL fSigned) {
    char text[8];
    if (fSigned)
        wsprintf(text, "%d", static_cast<int>(static_cast<INT16>(uValue)));
    else
        wsprintf(text, "%u", static_cast<unsigned>(uValue));
    SetDlgItemText(hwndDlg, idControl, text);
}

UINT WINAPI GetDlgItemInt(HWND hwndDlg, int idControl, BOOL FAR* lpfTranslated, BOOL fSigned) {
    if (lpfTranslated) *lpfTranslated = FALSE;
    HWND c = GetDlgItem(hwndDlg, idControl);
    if (!c) return 0;
    std::string text = window_text(c);
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    bool negative = fSigned && text[i] == '-';
    if (negative) ++i;
    if (i == text.size()) return 0;
    long value = 0;
    const long limit = fSigned ? (negative ? 32768 : 32767) : 65535;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        value = value * 10 + (text[i] - '0');
        if (value > limit) return 0;
    }
    if (lpfTranslated) *lpfTranslated = TRUE;
    return static_cast<UINT>(negative ? -value : value);
}

void WINAPI CheckDlgButton(HWND hwndDlg, int idButton, UINT uCheck) {
    SendDlgItemMessage(hwndDlg, idButton, BM_SETCHECK, uCheck, 0);
}

UINT WINAPI IsDlgButtonChecked(HWND hwndDlg, int idButton) {
    return static_cast<UINT>(SendDlgItemMessage(hwndDlg, idButton, BM_GETCHECK, 0, 0));
}

LRESULT WINAPI SendDlgItemMessage(HWND hwndDlg, int idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hwndDlg, idDlgItem);
    return c ? SendMessage(c, uMsg, wParam, lParam) : 0;
}
