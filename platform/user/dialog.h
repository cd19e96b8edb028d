// The dialog manager's insides shared by the dialog code, the controls,
// message boxes and the help window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/geometry.h"
#include "user/dialog_template.h"

namespace platform::user {

// The dialog class and the control classes, as templates and CreateWindow name them.
inline constexpr const char* kDialogClass = "#32770";
inline constexpr const char* kMenuClass = "#32768";
inline constexpr const char* kHelpClass = "TolvaneHelp";

// Private control messages, above the ones controls answer publicly.
inline constexpr UINT kControlClick = WM_USER + 0x7F00;  // a button's mnemonic: press and release

// Creates and runs a modal dialog from `t`: the engine of DialogBoxParam and
// MessageBox. -1 when the dialog cannot be created.
int run_modal_dialog(const DialogTemplate& t, HINSTANCE hinst, HWND owner, DLGPROC proc, LPARAM param);

// The dialog font and its dialog-unit base (average character width, height).
HFONT dialog_font();
Size dialog_base_units();
Rect dialog_units_to_pixels(const Rect& r);
// The size of the system's own push buttons (Close, OK, Cancel): 40 x 14
// dialog units, as in the templates of the original.
Size standard_button_size();

// Moves and sizes a top-level window so that its client area is `client`
// (screen coordinates), the frame and caption around it.
void place_client(HWND hwnd, const Rect& client);

// Where a window manager keeps a top-level window `r`: a window whole on one
// monitor stays; one across monitors, or partly where none shows, goes onto
// the monitor with the pointer (else the first), as far from its centre as it
// was from the screen's, and then as little further as it takes to lie on it.
Rect place_on_a_monitor(const Rect& r, const std::vector<Rect>& monitors, const Rect& screen, Point pointer);

// Moves a top-level window there.
void keep_on_screen(HWND hwnd);

// True when hwnd is a window of the dialog class (or one whose procedure is DefDlgProc).
bool is_dialog(HWND hwnd);

// Controls call this when they take the focus, so that the dialog moves its
// default-button border onto a focused push button and back.
void control_got_focus(HWND control);

// The controls of a dialog in tab order (the order of creation).
std::vector<HWND> dialog_controls(HWND dlg);
// What a control answers to WM_GETDLGCODE; 0 for a missing window.
UINT dialog_code(HWND hwnd);
// Gives the focus to a dialog's control as the keyboard does: an edit gets
// all of its text selected.
void set_dialog_focus(HWND control);

// The text of a window, through WM_GETTEXT as any program would read it.
std::string window_text(HWND hwnd);

// A control's mnemonic: the letter after a single '&', upper-cased; 0 when none.
char mnemonic_of(const std::string& text);

// The message loop every modal thing runs: GetMessage, the message-filter hook
// with `filter`, then `handle` (false: translate and dispatch), until `done`
// says so. False when WM_QUIT ended it (the quit is posted again).
template <class Done, class Handle>
bool modal_loop(int filter, Done&& done, Handle&& handle) {
    while (!done()) {
        MSG msg;
        if (!GetMessage(&msg, 0, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (CallMsgFilter(&msg, filter)) continue;
        if (!handle(msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return true;
}

}  // namespace platform::user
