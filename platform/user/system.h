// What the window manager core asks of the dialog manager, the controls and
// the system menu, which live beside it in USER.
#pragma once

#include <windows.h>

namespace platform::user {

// Registers the system window classes: the dialog class and the BUTTON,
// EDIT and STATIC controls. Called once when USER starts; false when one
// of them could not be registered.
bool register_system_classes();

// The system menu of hwnd (Move, Close, Switch To...): opened by a click on
// the caption's menu box or by Alt+Space; runs its own modal loop and sends
// the chosen WM_SYSCOMMAND.
void track_system_menu(HWND hwnd, bool by_keyboard);

// FALSE when the system menu of hwnd has `command` greyed or disabled, so
// its accelerator (Alt+F4 for SC_CLOSE) must do nothing.
BOOL system_menu_allows(HWND hwnd, UINT command);

}  // namespace platform::user
