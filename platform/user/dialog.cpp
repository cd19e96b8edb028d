// The dialog manager: modal dialogs made from templates, DefDlgProc, and the
// dialog's side of the focus (saved across activation, the default button).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "backend/backend.h"
#include "core/api_rect.h"
#include "core/faults.h"
#include "gdi/text.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/queue.h"
#include "user/system.h"
#include "user/window.h"

namespace platform::user {

namespace {

// A window counts as a dialog exactly when it has this state. EndDialog just sets `ended` and
// `result`, and the modal loop in run_modal_dialog picks them up.
struct DialogState : ClassData {
    DLGPROC proc = nullptr;
    HFONT font = 0;
    WORD def_id = IDOK;
    HWND saved_focus = 0;  // the control to give the focus back to on activation
    bool ended = false;
    int result = 0;
};

DialogState* dialog_state(HWND hwnd) { return class_data<DialogState>(hwnd); }

// DefDlgProc attaches it at WM_NCCREATE. Set only around the CreateWindowEx
// of a dialog, it holds nothing across a new start.
DLGPROC& creating_dialog_proc() {
    static DLGPROC proc = nullptr;
    return proc;
}

// A dialog's state, made at WM_NCCREATE with the procedure of the dialog
// being created.
void attach_dialog_state(HWND dlg) {
    if (DialogState* d = make_class_data<DialogState>(dlg)) d->proc = std::exchange(creating_dialog_proc(), nullptr);
}

bool is_push_button(HWND hwnd) {
    return (dialog_code(hwnd) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The heavy border goes on the focused push button, else on the default one.
void update_default_border(HWND dlg, HWND focus) {
    DialogState* d = dialog_state(dlg);
    if (!d) return;
    // With OK as default and the focus on Cancel, Cancel gets the border and OK loses it; when the
    // focus moves on to an edit, OK gets it back.
    HWND heavy = focus && is_push_button(focus) ? focus : GetDlgItem(dlg, static_cast<INT16>(d->def_id));
    for (HWND c : dialog_controls(dlg)) {
        UINT code = dialog_code(c);
        // Check boxes and radio buttons are skipped, as BM_SETSTYLE would turn them into push
        // buttons.
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        bool is_default = (code & DLGC_DEFPUSHBUTTON) != 0;
        // Buttons already in the right style get no message and so no needless repaint.
        if (is_default != (c == heavy)) SendMessage(c, BM_SETSTYLE, c == heavy ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

HWND focused_control(HWND dlg) {
    HWND focus = GetFocus();
    return focus && IsChild(dlg, focus) ? focus : 0;
}

void restore_focus(HWND dlg, DialogState& d) {
    // The saved control may have been destroyed since, which the IsChild test catches; the first
    // tab stop then takes its place.
    HWND target = d.saved_focus && IsChild(dlg, d.saved_focus) ? d.saved_focus : GetNextDlgTabItem(dlg, 0, FALSE);
    if (target) set_dialog_focus(target);
}

// Messages whose BOOL from the dialog procedure is itself the result.
bool bool_is_result(UINT msg) { return msg == WM_INITDIALOG || msg == WM_CTLCOLOR; }

// Runs for messages the dialog procedure did not handle. What is not answered here goes on to
// DefWindowProc.
LRESULT default_dialog_processing(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    DialogState* d = dialog_state(dlg);
    if (!d) return DefWindowProc(dlg, msg, wp, lp);
    switch (msg) {
    case WM_SETFONT: d->font = wp; return 0;
    case WM_GETFONT: return d->font;
    case DM_GETDEFID: return MAKELRESULT(d->def_id, DC_HASDEFID);
    case DM_SETDEFID:
        d->def_id = wp;
        update_default_border(dlg, focused_control(dlg));
        return TRUE;
    case WM_NEXTDLGCTL: {
        // A non-zero low word of lp means wp is the control itself; otherwise wp chooses the
        // direction, non-zero for the previous tab stop.
        HWND target = LOWORD(lp) ? static_cast<HWND>(wp) : GetNextDlgTabItem(dlg, focused_control(dlg), wp != 0);
        if (target && IsChild(dlg, target)) set_dialog_focus(target);
        return 0;
    }
    case WM_ACTIVATE:
        if (wp != WA_INACTIVE) {
            restore_focus(dlg, *d);
        } else if (HWND focus = focused_control(dlg)) {
            // When the focus has already left the dialog, the control saved earlier is kept.
            d->saved_focus = focus;
        }
        return 0;
    case WM_SETFOCUS: restore_focus(dlg, *d); return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_CLOSE) {
            if (system_menu_allows(dlg, SC_CLOSE)) SendMessage(dlg, WM_CLOSE, 0, 0);
            // Returning here keeps DefWindowProc from handling SC_CLOSE, which would send WM_CLOSE
            // without asking the system menu.
            return 0;
        }
        break;
    case WM_CLOSE: {
        // Close is Cancel, unless a Cancel button is there and disabled.
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        // The window is not destroyed here: the dialog procedure gets IDCANCEL and decides whether
        // to call EndDialog. DefWindowProc would destroy it at once.
        if (!cancel || IsWindowEnabled(cancel)) SendMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel, BN_CLICKED));
        return 0;
    }
    }
    return DefWindowProc(dlg, msg, wp, lp);
}

// Creates the dialog window and its controls; 0 when any of them fails.
HWND create_dialog(const DialogTemplate& t, HINSTANCE hinst, HWND owner, DLGPROC proc) {
    Rect r = dialog_units_to_pixels(Rect::from_size(t.x, t.y, t.cx, t.cy));
    if (owner && !(t.style & DS_ABSALIGN)) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        r = r.offset(origin.x, origin.y);
    }
    creating_dialog_proc() = proc;
    DWORD exstyle = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    HWND dlg = CreateWindowEx(exstyle, kDialogClass, t.caption, t.style & ~WS_VISIBLE, r.left, r.top, r.width(),
                              r.height(), owner, 0, hinst, nullptr);
    creating_dialog_proc() = nullptr;
    if (!dlg) return 0;
    if (!is_dialog(dlg)) {  // a class of the program's own, not calling DefDlgProc
        creating_dialog_proc() = proc;
        attach_dialog_state(dlg);
    }

    place_client(dlg, r);

    HFONT font = dialog_font();
    SendMessage(dlg, WM_SETFONT, font, FALSE);
    for (const DialogItem& item : t.items) {
        Rect ir = dialog_units_to_pixels(Rect::from_size(item.x, item.y, item.cx, item.cy));
        HWND ctl = CreateWindowEx(0, item.cls, item.text, item.style | WS_CHILD | WS_VISIBLE, ir.left, ir.top,
                                  ir.width(), ir.height(), dlg, static_cast<HMENU>(item.id), hinst, nullptr);
        if (!ctl) {
            DestroyWindow(dlg);
            return 0;
        }
        SendMessage(ctl, WM_SETFONT, font, FALSE);
    }
    if (DialogState* d = dialog_state(dlg)) {
        for (HWND c : dialog_controls(dlg))
            if (dialog_code(c) & DLGC_DEFPUSHBUTTON) {
                d->def_id = static_cast<WORD>(GetDlgCtrlID(c));
                break;
            }
    }
    return dlg;
}

// A window destroyed without EndDialog has no state left and counts as done, or the modal loop
// would wait for it forever.
bool dialog_done(HWND dlg) {
    DialogState* d = dialog_state(dlg);
    return !d || d->ended;
}

}  // namespace

bool is_dialog(HWND hwnd) { return dialog_state(hwnd) != nullptr; }

// Example: monitors at x 0 to 1000 and 1000 to 2000, and a window from 900 to 1100 with the
// pointer on the second. The shift is (1000 + 2000 - 0 - 2000) / 2 = 500, giving 1400 to 1600,
// centred there.
Rect place_on_a_monitor(const Rect& r, const std::vector<Rect>& monitors, const Rect& screen, Point pointer) {
    if (monitors.empty()) return r;
    for (const Rect& m : monitors)
        if (m.intersect(r) == r) return r;
    const Rect* target = &monitors.front();
    for (const Rect& m : monitors)
        if (m.contains(pointer)) {
            target = &m;
            break;
        }
    // As far from the monitor's centre as it was from the screen's, so that a
    // window centred on the screen is centred on the monitor.
    const Rect moved = r.offset((target->left + target->right - screen.left - screen.right) / 2,
                                (target->top + target->bottom - screen.top - screen.bottom) / 2);
    // std::clamp needs its upper bound no lower than the lower one. The inner max ensures that for
    // a window wider than the monitor, which then starts at the left edge.
    const int x = std::clamp(moved.left, target->left, std::max(target->left, target->right - r.width()));
    const int y = std::clamp(moved.top, target->top, std::max(target->top, target->bottom - r.height()));
    return Rect::from_size(x, y, r.width(), r.height());
}

void keep_on_screen(HWND hwnd) {
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT pointer;
    GetCursorPos(&pointer);
    const Rect r{wr.left, wr.top, wr.right, wr.bottom};
    const Rect to = place_on_a_monitor(r, backend::current().monitors(),
                                       Rect::from_size(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                                       {pointer.x, pointer.y});
    if (to != r) MoveWindow(hwnd, to.left, to.top, to.width(), to.height(), FALSE);
}

// Example: if the 200 x 200 window has a 192 x 170 client area at offset (4, 26), the frame is 4
// left, 26 top, 4 right and 4 bottom. A 100 x 50 client at (10, 40) then needs a 108 x 80 window
// at (6, 14).
void place_client(HWND hwnd, const Rect& client) {
    // Measure the frame on a window larger than it: a tiny one has its client
    // area squeezed to nothing and would give the frame wrong.
    constexpr int kRoomy = 200;
    RECT wr, cr;
    GetWindowRect(hwnd, &wr);
    MoveWindow(hwnd, wr.left, wr.top, kRoomy, kRoomy, FALSE);
    GetWindowRect(hwnd, &wr);
    GetClientRect(hwnd, &cr);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    int left = origin.x - wr.left, top = origin.y - wr.top;
    int right = (wr.right - wr.left) - left - cr.right, bottom = (wr.bottom - wr.top) - top - cr.bottom;
    MoveWindow(hwnd, client.left - left, client.top - top, client.width() + left + right,
               client.height() + top + bottom, FALSE);
}

// Windows 3.1 draws its dialogs in the bold face throughout.
HFONT dialog_font() { return gdi::dialog_font(true); }

Size dialog_base_units() { return gdi::dialog_base_units(); }

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height:
// with a base of 8 x 16, 40 x 14 units become 80 x 28 pixels. Edges are converted, not sizes, so
// rectangles that touch in units still touch after rounding.
Rect dialog_units_to_pixels(const Rect& r) {
    Size base = dialog_base_units();
    auto x = [&](int v) { return v * base.width / 4; };
    auto y = [&](int v) { return v * base.height / 8; };
    return {x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

Size standard_button_size() {
    Rect r = dialog_units_to_pixels({0, 0, 40, 14});
    return {r.width(), r.height()};
}

void control_got_focus(HWND control) {
    HWND dlg = GetParent(control);
    DialogState* d = dialog_state(dlg);
    if (!d) return;
    // Saved on each focus change, so the dialog can return here even if no deactivation message
    // records it.
    d->saved_focus = control;
    update_default_border(dlg, control);
}

void set_dialog_focus(HWND control) {
    if (dialog_code(control) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    SetFocus(control);
}

int run_modal_dialog(const DialogTemplate& t, HINSTANCE hinst, HWND owner, DLGPROC proc, LPARAM param) {
    if (owner && !IsWindow(owner)) return -1;
    // A child given as owner is replaced by its top-level window, since that is the one to
    // disable.
    owner = handle_of(top_level_of(find_window(owner)));
    HWND dlg = create_dialog(t, hinst, owner, proc);
    if (!dlg) return -1;

    HWND first = GetNextDlgTabItem(dlg, 0, FALSE);
    // A zero answer means the procedure chose the focus itself. It may also have destroyed the
    // first control, so that is checked again.
    if (SendMessage(dlg, WM_INITDIALOG, first, param) && first && IsWindow(first)) {
        set_dialog_focus(first);
        if (DialogState* d = dialog_state(dlg)) d->saved_focus = first;
    }
    // An owner that was already disabled, say by an outer dialog, must not be enabled when this
    // one ends.
    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    // Across several monitors a window manager would keep the dialog whole on
    // one; with one, the program's own place stands, as on Windows 3.1.
    if (backend::current().monitors().size() > 1) keep_on_screen(dlg);
    // A modal dialog is shown whatever its template says, unless it ended already.
    if (!dialog_done(dlg) && !IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);

    // The end is tested before the first GetMessage, so a dialog ended during WM_INITDIALOG never
    // waits for input.
    modal_loop(
        MSGF_DIALOGBOX, [&] { return dialog_done(dlg); },
        [&](MSG& msg) { return IsDialogMessage(dlg, &msg) != 0; });

    DialogState* d = dialog_state(dlg);
    // Read before DestroyWindow, because the state belongs to the window. A dialog that went away
    // without EndDialog, or was stopped by WM_QUIT, yields 0.
    int result = d && d->ended ? d->result : 0;
    // The owner comes back before the dialog goes, so the focus returns to it.
    if (owner_was_enabled) EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

namespace {
// The span does not own the templates: the registered array must outlive every lookup, and
// registering again replaces the earlier set.
std::span<const DialogTemplate>& templates() {
    static std::span<const DialogTemplate> registered;
    return registered;
}
}  // namespace

void register_dialog_templates(std::span<const DialogTemplate> t) { templates() = t; }

// Accepts an integer id or its decimal text form, so "#12" finds template 12. "#", "#12x" and
// plain names find nothing.
const DialogTemplate* find_dialog_template(LPCSTR id) {
    if (!id) return nullptr;
    long n = 0;
    if (IS_INTRESOURCE(id)) {
        n = static_cast<WORD>(reinterpret_cast<uintptr_t>(id));
    } else {
        if (id[0] != '#') return nullptr;
        char* end = nullptr;
        n = std::strtol(id + 1, &end, 10);
        if (end == id + 1 || *end) return nullptr;
    }
    for (const DialogTemplate& t : templates())
        if (t.id == n) return &t;
    return nullptr;
}

}  // namespace platform::user

using namespace platform::user;

int WINAPI DialogBox(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc) {
    return DialogBoxParam(hinst, lpszDlgTemp, hwndOwner, dlgprc, 0);
}

int WINAPI DialogBoxParam(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc, LPARAM lParamInit) {
    const DialogTemplate* t = find_dialog_template(lpszDlgTemp);
    if (!t || platform::fault_injected("DialogBox")) return -1;
    return run_modal_dialog(*t, hinst, hwndOwner, dlgprc, lParamInit);
}

// The window survives this call, so a dialog procedure can go on using its controls until it
// returns. Until the loop notices, a second call overwrites the result.
void WINAPI EndDialog(HWND hwndDlg, int nResult) {
    platform::user::DialogState* d = platform::user::dialog_state(hwndDlg);
    if (!d) return;
    d->ended = true;
    d->result = nResult;
}

LRESULT WINAPI DefDlgProc(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwndDlg)) return 0;
    // Attached before the procedure is looked up, so it already receives WM_NCCREATE itself.
    if (uMsg == WM_NCCREATE && !is_dialog(hwndDlg)) platform::user::attach_dialog_state(hwndDlg);
    platform::user::DialogState* d = platform::user::dialog_state(hwndDlg);
    if (d && d->proc) {
        // Cleared before the call so that a result left by an earlier message is not returned for
        // this one.
        SetWindowLong(hwndDlg, DWL_MSGRESULT, 0);
        // For most messages the BOOL just says "handled" and the result is in DWL_MSGRESULT. For
        // WM_CTLCOLOR the value is the brush, so it is returned directly.
        if (BOOL handled = d->proc(hwndDlg, uMsg, wParam, lParam))
            return platform::user::bool_is_result(uMsg) ? handled : GetWindowLong(hwndDlg, DWL_MSGRESULT);
    }
    return platform::user::default_dialog_processing(hwndDlg, uMsg, wParam, lParam);
}

void WINAPI MapDialogRect(HWND hwndDlg, LPRECT lprc) {
    if (!lprc || !IsWindow(hwndDlg)) return;
    *lprc = platform::to_api(dialog_units_to_pixels(platform::from_api(*lprc)));
}
