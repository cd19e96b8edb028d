// The dialog tests' fixture: USER on a headless screen big enough for small
// dialogs, and helpers to read controls.
#pragma once

#include "../user/fixture.h"
#include "user/dialog.h"
#include "user/dialog_template.h"

namespace tolvane_test {

constexpr DWORD kModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

inline std::string item_text(HWND dlg, int id) {
    char buf[256];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

class DialogFixture : public UserTest {
protected:
    explicit DialogFixture(platform::Size screen = {320, 240}) : UserTest(screen) {}
};

}  // namespace tolvane_test
