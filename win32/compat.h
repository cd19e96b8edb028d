// What the saver code gets from Windows through other names in the Windows
// build: the 16-bit meaning of a few calls, the settings file where a user
// may write, help without WinHelp, and the preview and owner windows that
// today's Windows hands a screen saver on its command line.
#ifndef TOLVANE_WIN32_COMPAT_H
#define TOLVANE_WIN32_COMPAT_H

// Handles of one type and untyped procedure pointers, as in 16-bit Windows:
// the saver code and this layer must agree on them.
#ifndef NO_STRICT
#define NO_STRICT
#endif
#include <windows.h>

int PASCAL SaverWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int cmdShow);

// Declared under their own names, which windows.h makes macros of.
#undef GetPrivateProfileInt
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef WinHelp
#undef RegisterClass
#undef CreateWindowEx
#undef DialogBox

namespace compat {

// A profile file named without a folder lives in the user's application-data
// folder (under Tolvane\), since the Windows folder is not writable for
// users today; names with a folder are used as given.
UINT GetPrivateProfileInt(LPCSTR lpApp, LPCSTR lpKey, INT nDefault, LPCSTR lpFile);
DWORD GetPrivateProfileString(LPCSTR lpApp, LPCSTR lpKey, LPCSTR lpDefault, LPSTR lpBuf, DWORD cb, LPCSTR lpFile);
BOOL WritePrivateProfileString(LPCSTR lpApp, LPCSTR lpKey, LPCSTR lpValue, LPCSTR lpFile);

// The 16-bit range: a number that does not fit 16 bits (-32768 to 32767
// signed, 0 to 65535 unsigned) is no number, and reads as 0.
UINT GetDlgItemInt(HWND hDlg, int nId, BOOL* lpTranslated, BOOL bSigned);

// The window handed with /c:HWND, else the thread's active window.
HWND GetActiveWindow(void);

// HELP_CONTEXT shows the topic from the help text the module carries under
// the help file's name, in a message box; HELP_QUIT has nothing to close.
BOOL WinHelp(HWND hWnd, LPCSTR lpHelpFile, UINT uCommand, ULONG_PTR dwData);

// The screen of 16-bit Windows is today's virtual screen: every monitor, in
// a rectangle whose top-left corner lies left of or above the primary
// monitor's when a monitor is there. Screen coordinates start at that corner,
// so a window at 0,0 of the screen's size covers every monitor. A top-level
// window moved where no one monitor shows it whole goes onto the monitor with
// the pointer, as far from its centre as it was from the screen's: a dialog
// centred on the screen is centred there.
//
// In preview (/p HWND) the saver window becomes a child filling the preview
// window, the "screen" is that window's client area, and input is not the
// saver's to judge: it belongs to the settings page.
ATOM RegisterClass(const WNDCLASS* lpWndClass);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClass, LPCSTR lpName, DWORD dwStyle, int x, int y, int cx, int cy,
                    HWND hParent, HMENU hMenu, HINSTANCE hInst, LPVOID lpParam);
int GetSystemMetrics(int nIndex);
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int x, int y);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL bRepaint);
INT_PTR DialogBox(HINSTANCE hInst, LPCSTR lpTemplate, HWND hOwner, DLGPROC lpProc);

// The hold after wrong passwords: on Windows no guard starts the saver
// again, so it lives in the process alone.
void GetPasswordHold(DWORD* lpdwJudged, DWORD* lpdwDelay);
void SetPasswordHold(DWORD dwJudged, DWORD dwDelay);

// Set by main.cpp from the command line before the saver starts.
void SetConfigureOwner(HWND hOwner);
void SetPreviewWindow(HWND hPreview);

}  // namespace compat

#endif  // TOLVANE_WIN32_COMPAT_H
