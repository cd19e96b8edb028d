// The program's four dialog templates: the configuration dialog (2003), the
// change-password dialog (2000), the unlock dialog (2001) and its notice (2002).
#include "resources.h"

namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

// Base style of all four dialogs. DS_SETFONT says that a template names its own font, so each row
// of kTemplates has to give a face and a point size; the font also sets the scale, because dialog
// units are fractions of its character size. WS_VISIBLE is left out here and added only by the row
// that wants it.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Nothing here limits input to digits, so the text of the two number fields in kConfigure still
// needs checking when it is read.
constexpr DWORD kEdit = ES_LEFT | WS_BORDER | WS_TABSTOP;
// ES_PASSWORD masks only what is drawn; the control's text is still the typed characters.
// WS_TABSTOP puts the field in the Tab order, which follows the order of the item array. A label's
// mnemonic moves on to the next control that takes focus, so Alt+O reaches 104 only while label
// 100 stands just before it.
constexpr DWORD kPasswordEdit = ES_PASSWORD | WS_BORDER | WS_TABSTOP;

// Change Password
constexpr DialogItem kChangePassword[] = {
    {100, "STATIC", "&Old Password:", 4, 3, 80, 14, SS_LEFT | WS_GROUP},
    {104, "EDIT", "", 84, 3, 80, 14, kPasswordEdit},
    {101, "STATIC", "&New Password:", 4, 21, 80, 14, SS_LEFT | WS_GROUP},
    {105, "EDIT", "", 84, 21, 80, 14, kPasswordEdit},
    {102, "STATIC", "&Retype New Password:", 4, 39, 80, 14, SS_LEFT | WS_GROUP},
    {106, "EDIT", "", 84, 39, 80, 14, kPasswordEdit},
    {1, "BUTTON", "OK", 4, 59, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {109, "BUTTON", "&Help", 64, 59, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {2, "BUTTON", "Cancel", 124, 59, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};

// The unlock dialog
constexpr DialogItem kGetPassword[] = {
    {-1, "STATIC",
     "The tolvane you are using is password protected.  You must type in the screen saver "
     "password to turn off the tolvane.",
     31, 3, 140, 40, SS_LEFT | WS_GROUP},
    {103, "STATIC", "Password:", 31, 45, 40, 14, SS_LEFT | WS_GROUP},
    {107, "EDIT", "", 71, 45, 80, 14, kPasswordEdit},
    {1, "BUTTON", "OK", 31, 66, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {2, "BUTTON", "Cancel", 111, 66, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {108, "STATIC", "", 3, 3, 18, 20, SS_ICON},
};

// Incorrect password
constexpr DialogItem kInvalidPassword[] = {
    {108, "STATIC", "", 3, 3, 0, 0, SS_ICON},
    {-1, "STATIC", "Incorrect password;\n\nCheck your screen saver password and try again.", 40, 3, 130, 40,
     SS_LEFT | WS_GROUP},
    {1, "BUTTON", "OK", 70, 50, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};

// Configuration
constexpr DialogItem kConfigure[] = {
    {0, "STATIC", "&Time interval:", 33, 78, 48, 8, SS_LEFT},
    {101, "EDIT", "", 88, 74, 17, 12, kEdit},
    {0, "STATIC", "ms", 109, 78, 12, 10, SS_LEFT},
    {0, "STATIC", "&Number of leaves :", 16, 103, 63, 13, SS_LEFT},
    {105, "EDIT", "", 88, 101, 17, 12, kEdit},
    {1, "BUTTON", "OK", 125, 71, 67, 16, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {2, "BUTTON", "Cancel", 125, 98, 67, 16, BS_PUSHBUTTON | WS_TABSTOP},
    {-1, "BUTTON", "Password Options", 14, 123, 179, 30, BS_GROUPBOX},
    {109, "BUTTON", "&Set Password...", 125, 133, 66, 16, BS_PUSHBUTTON | WS_TABSTOP},
    {108, "BUTTON", "&Password Protected", 18, 136, 78, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {100, "STATIC", "#100", 8, 20, 18, 20, SS_ICON | WS_GROUP},
    {102, "STATIC", "#100", 187, 20, 18, 20, SS_ICON | WS_GROUP},
    {-1, "BUTTON", "Authoring", 4, 0, 205, 50, BS_GROUPBOX},
    {-1, "STATIC",
     "Tolvane v.0.1. (zero-one)\n"
     "Made in Rennes, March 1993\n"
     "Freeware: copy it and give it away freely.",
     35, 18, 140, 30, SS_CENTER | WS_GROUP},
};

// Each row gives id, x, y, width, height, title, font face, point size, style and items, with
// positions and sizes in dialog units. Control ids are unique only within a dialog: 109 is Help in
// 2000 but Set Password in 2003, and 108 is an icon in 2001 but a checkbox in 2003.
constexpr DialogTemplate kTemplates[] = {
    {2000, 8, 16, 174, 79, "Change Password", "MS Sans Serif", 8, kModal, kChangePassword},
    {2001, 250, 175, 170, 96, "<name of screensaver>", "MS Sans Serif", 8, kModal, kGetPassword},
    {2002, 8, 16, 174, 79, "<name of screen saver>", "MS Sans Serif", 8, kModal, kInvalidPassword},
    {2003, 34, 32, 213, 162, "Tolvane 0.1", "Helv", 8, kModal | WS_VISIBLE, kConfigure},
};

}  // namespace

// The span views the static array without copying, so it stays valid for the whole run, and its
// length follows the number of rows.
std::span<const DialogTemplate> resources::dialog_templates() { return kTemplates; }
