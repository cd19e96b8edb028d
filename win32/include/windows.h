// The Windows API as the saver code was written for it, over mingw-w64's own
// headers: handles of one type and untyped procedure pointers (NO_STRICT), the
// window words of 16-bit Windows, and the services compat.h supplies where
// today's Windows keeps them elsewhere or no longer has them. Only the saver
// code of the Windows build sees this header.
#ifndef TOLVANE_WIN32_SAVER_WINDOWS_H
#define TOLVANE_WIN32_SAVER_WINDOWS_H

#ifndef NO_STRICT
#define NO_STRICT
#endif
#include_next <windows.h>

#include "compat.h"

// The words of a 16-bit window record are pointer-sized longs here.
#define GWW_HINSTANCE GWLP_HINSTANCE
#define GWW_HWNDPARENT GWLP_HWNDPARENT
#define GetWindowWord(hWnd, nIndex) GetWindowLongPtrA(hWnd, nIndex)

// A message-filter hook gets its record's address in the LPARAM.
#undef DefHookProc
#define DefHookProc(nCode, wParam, lpMsg, phhk) CallNextHookEx((HHOOK) * (phhk), nCode, wParam, (LPARAM)(lpMsg))

// A procedure instance is the procedure itself; freeing one does nothing.
#undef FreeProcInstance
#define FreeProcInstance(lpProc) ((void)(lpProc))

#define GetPrivateProfileInt compat::GetPrivateProfileInt
#define GetPrivateProfileString compat::GetPrivateProfileString
#define WritePrivateProfileString compat::WritePrivateProfileString
#define GetDlgItemInt compat::GetDlgItemInt
#define GetActiveWindow compat::GetActiveWindow
#define WinHelp compat::WinHelp
#define RegisterClass compat::RegisterClass
#define CreateWindowEx compat::CreateWindowEx
#define GetSystemMetrics compat::GetSystemMetrics
#define GetCursorPos compat::GetCursorPos
#define GetPasswordHold compat::GetPasswordHold
#define SetPasswordHold compat::SetPasswordHold
#define SetCursorPos compat::SetCursorPos
#define GetWindowRect compat::GetWindowRect
#define MoveWindow compat::MoveWindow
#define DialogBox compat::DialogBox

// main.cpp owns the process entry and calls the saver's under this name.
#define WinMain SaverWinMain

#endif  // TOLVANE_WIN32_SAVER_WINDOWS_H
