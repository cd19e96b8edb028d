// The Windows build's side of compat.h: the settings file's folder, the 16-bit
// range of dialog numbers, help from the module's own text, and the preview.
#include "compat.h"

#include <shlobj.h>

#include <algorithm>
#include <string>

#include "../resources/help_file.h"

namespace compat {

namespace {

// These two stay null unless set before the saver starts, and null means ordinary behaviour: the
// calls below then go straight to Windows. A non-null hPreview switches RegisterClass,
// CreateWindowEx and GetSystemMetrics together, so it must not change once the saver has
// registered its class.
HWND hConfigureOwner;
HWND hPreview;
WNDPROC lpfnSaverProc;

// The name after the last folder of a path.
LPCSTR FileName(LPCSTR lpPath)
{
    // The result points into lpPath and is not a copy. "C:\a\b.ini" gives "b.ini", and a path
    // ending in a separator gives an empty name.
    LPCSTR lpName = lpPath;
    for (LPCSTR p = lpPath; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            lpName = p + 1;
    return lpName;
}

// Compares addresses, not text: FileName returns its argument unchanged only when it met no
// separator. A bare drive, as in "C:b.ini", counts as a folder too.
bool HasFolder(LPCSTR lpFile) { return FileName(lpFile) != lpFile; }

// The folder the settings file lives in; empty when Windows names none.
std::string SettingsFolder()
{
    char szPath[MAX_PATH];

    // Only S_OK will do: S_FALSE, which means the folder does not exist, is a success code but
    // counts as none here.
    if (SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, szPath) != S_OK)
        return {};
    return std::string(szPath) + "\\Tolvane";
}

std::string ProfilePath(LPCSTR lpFile)
{
    if (HasFolder(lpFile))
        return lpFile;
    std::string folder = SettingsFolder();
    // With no settings folder the bare name goes through, and Windows then looks for it in its own
    // folder.
    return folder.empty() ? std::string(lpFile) : folder + "\\" + lpFile;
}

// Where the screen's 0,0 lies: the virtual screen's top-left corner, or the
// preview window's client area's.
POINT ScreenOrigin()
{
    if (hPreview)
        return {0, 0};
    return {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN)};
}

bool IsTopLevel(HWND hWnd) { return !(GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD); }

RECT MonitorRect(HMONITOR hMonitor)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    GetMonitorInfoA(hMonitor, &mi);
    return mi.rcMonitor;
}

// Where a window of rc (in Windows' own coordinates) goes: where it is, when
// one monitor shows it whole; else onto the monitor with the pointer, as far
// from that monitor's centre as it was from the virtual screen's, and whole
// on it as far as it fits.
RECT OnAMonitor(const RECT& rc)
{
    RECT rcOn = MonitorRect(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST)), rcBoth;
    if (IntersectRect(&rcBoth, &rcOn, &rc) && EqualRect(&rcBoth, &rc))
        return rc;

    POINT pt;
    ::GetCursorPos(&pt);
    RECT rcTo = MonitorRect(MonitorFromPoint(pt, MONITOR_DEFAULTTOPRIMARY));
    int xScreen = ::GetSystemMetrics(SM_XVIRTUALSCREEN), yScreen = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    int dx = (rcTo.left + rcTo.right - 2 * xScreen - ::GetSystemMetrics(SM_CXVIRTUALSCREEN)) / 2;
    int dy = (rcTo.top + rcTo.bottom - 2 * yScreen - ::GetSystemMetrics(SM_CYVIRTUALSCREEN)) / 2;
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    int x = std::clamp((int)rc.left + dx, (int)rcTo.left, std::max((int)rcTo.left, (int)rcTo.right - cx));
    int y = std::clamp((int)rc.top + dy, (int)rcTo.top, std::max((int)rcTo.top, (int)rcTo.bottom - cy));
    return {x, y, x + cx, y + cy};
}

bool IsDialog(HWND hWnd)
{
    char szClass[8];
    return GetClassNameA(hWnd, szClass, sizeof szClass) && !lstrcmpA(szClass, "#32770");
}

// Under a window manager the keyboard goes back to a dialog's owner only
// after the dialog's window is gone, when the manager hands it on. An owner
// dialog that ends in its turn before it has taken it leaves the keyboard
// with no window at all, and only a click brings it back: a refused password
// ends the notice and then the unlock dialog at once. So the owner's messages
// run until nothing has come for a moment (a second at most), as its own
// loop would run them.
void LetTheOwnerDialogSettle(HWND hOwner)
{
    const DWORD dwQuiet = 100, dwLongest = 1000;
    DWORD dwStart = GetTickCount();
    MSG msg;

    while (GetTickCount() - dwStart < dwLongest) {
        // Timer ticks keep coming while the saver draws: they are no news.
        if (MsgWaitForMultipleObjects(0, NULL, FALSE, dwQuiet, QS_ALLINPUT & ~QS_TIMER) == WAIT_TIMEOUT)
            break;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam);
                return;
            }
            if (IsWindow(hOwner) && IsDialogMessageA(hOwner, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Input over the preview is the settings page's; the saver only draws.
LRESULT CALLBACK PreviewProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Painting, timers and the rest still reach the saver's procedure.
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
        msg == WM_SETCURSOR || msg == WM_ACTIVATE || msg == WM_ACTIVATEAPP)
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    return lpfnSaverProc(hWnd, msg, wParam, lParam);
}

}  // namespace

UINT GetPrivateProfileInt(LPCSTR lpApp, LPCSTR lpKey, INT nDefault, LPCSTR lpFile)
{
    return GetPrivateProfileIntA(lpApp, lpKey, nDefault, ProfilePath(lpFile).c_str());
}

DWORD GetPrivateProfileString(LPCSTR lpApp, LPCSTR lpKey, LPCSTR lpDefault, LPSTR lpBuf, DWORD cb, LPCSTR lpFile)
{
    return GetPrivateProfileStringA(lpApp, lpKey, lpDefault, lpBuf, cb, ProfilePath(lpFile).c_str());
}

BOOL WritePrivateProfileString(LPCSTR lpApp, LPCSTR lpKey, LPCSTR lpValue, LPCSTR lpFile)
{
    // The profile call creates a missing file but not its folder, so the folder is made first.
    // Reading needs no such step, as a missing file yields the default.
    if (!HasFolder(lpFile)) {
        std::string folder = SettingsFolder();
        if (!folder.empty())
            CreateDirectoryA(folder.c_str(), NULL);  // a folder already there is what we want
    }
    return WritePrivateProfileStringA(lpApp, lpKey, lpValue, ProfilePath(lpFile).c_str());
}

UINT GetDlgItemInt(HWND hDlg, int nId, BOOL* lpTranslated, BOOL bSigned)
{
    BOOL bTranslated;
    UINT v = ::GetDlgItemInt(hDlg, nId, &bTranslated, bSigned);
    // 40000 passes unsigned but fails signed; 70000 fails both ways. The cast matters because -5
    // arrives in v as 4294967291.
    bool bFits = bTranslated && (bSigned ? (INT)v >= -32768 && (INT)v <= 32767 : v <= 65535);

    if (lpTranslated)
        *lpTranslated = bFits;
    return bFits ? v : 0;
}

HWND GetActiveWindow(void)
{
    return hConfigureOwner ? hConfigureOwner : ::GetActiveWindow();
}

BOOL WinHelp(HWND hWnd, LPCSTR lpHelpFile, UINT uCommand, ULONG_PTR dwData)
{
    if (uCommand == HELP_QUIT)
        return TRUE;
    if (uCommand != HELP_CONTEXT)
        return FALSE;

    HRSRC hRes = FindResourceA(GetModuleHandleA(NULL), FileName(lpHelpFile), (LPCSTR)RT_RCDATA);
    HGLOBAL hData = hRes ? LoadResource(GetModuleHandleA(NULL), hRes) : NULL;
    if (!hData)
        return FALSE;
    std::string text((const char*)LockResource(hData), SizeofResource(GetModuleHandleA(NULL), hRes));

    // A malformed file shows nothing, as a missing topic does.
    std::string error;
    auto topics = resources::parse_help(text, error);
    if (!topics || dwData > 0x7FFFFFFF)
        return FALSE;
    auto it = topics->find((long)dwData);
    if (it == topics->end())
        return FALSE;
    MessageBoxA(hWnd, it->second.text.c_str(), it->second.title.c_str(), MB_OK | MB_ICONINFORMATION);
    return TRUE;
}

ATOM RegisterClass(const WNDCLASS* lpWndClass)
{
    if (!hPreview)
        return RegisterClassA(lpWndClass);
    WNDCLASS wc = *lpWndClass;
    // Stored before registering, since PreviewProc receives messages while CreateWindowExA is
    // still running. There is one slot, so in preview it serves a single class.
    lpfnSaverProc = wc.lpfnWndProc;
    wc.lpfnWndProc = PreviewProc;
    return RegisterClassA(&wc);
}

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClass, LPCSTR lpName, DWORD dwStyle, int x, int y, int cx, int cy,
                    HWND hParent, HMENU hMenu, HINSTANCE hInst, LPVOID lpParam)
{
    if (hPreview && !hParent) {
        RECT rc;
        GetClientRect(hPreview, &rc);
        return CreateWindowExA(0, lpClass, lpName, WS_CHILD | WS_VISIBLE, 0, 0, rc.right, rc.bottom, hPreview,
                               NULL, hInst, lpParam);
    }
    if (!hParent && !(dwStyle & WS_CHILD) && x != CW_USEDEFAULT) {
        POINT ptOrigin = ScreenOrigin();
        x += ptOrigin.x;
        y += ptOrigin.y;
    }
    return CreateWindowExA(dwExStyle, lpClass, lpName, dwStyle, x, y, cx, cy, hParent, hMenu, hInst, lpParam);
}

int GetSystemMetrics(int nIndex)
{
    if (nIndex != SM_CXSCREEN && nIndex != SM_CYSCREEN)
        return ::GetSystemMetrics(nIndex);
    if (hPreview) {
        RECT rc;
        GetClientRect(hPreview, &rc);
        return nIndex == SM_CXSCREEN ? rc.right : rc.bottom;
    }
    return ::GetSystemMetrics(nIndex == SM_CXSCREEN ? SM_CXVIRTUALSCREEN : SM_CYVIRTUALSCREEN);
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!::GetCursorPos(lpPoint))
        return FALSE;
    POINT ptOrigin = ScreenOrigin();
    lpPoint->x -= ptOrigin.x;
    lpPoint->y -= ptOrigin.y;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    POINT ptOrigin = ScreenOrigin();
    return ::SetCursorPos(x + ptOrigin.x, y + ptOrigin.y);
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    if (!::GetWindowRect(hWnd, lpRect))
        return FALSE;
    POINT ptOrigin = ScreenOrigin();
    OffsetRect(lpRect, -ptOrigin.x, -ptOrigin.y);
    return TRUE;
}

// A child's place is in its parent's client area, as on every Windows.
BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL bRepaint)
{
    if (!IsWindow(hWnd) || !IsTopLevel(hWnd))
        return ::MoveWindow(hWnd, x, y, cx, cy, bRepaint);
    POINT ptOrigin = ScreenOrigin();
    RECT rc = {x + ptOrigin.x, y + ptOrigin.y, x + ptOrigin.x + cx, y + ptOrigin.y + cy};
    if (!hPreview)
        rc = OnAMonitor(rc);
    return ::MoveWindow(hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, bRepaint);
}

INT_PTR DialogBox(HINSTANCE hInst, LPCSTR lpTemplate, HWND hOwner, DLGPROC lpProc)
{
    INT_PTR nResult = DialogBoxParamA(hInst, lpTemplate, hOwner, lpProc, 0);
    if (hOwner && IsDialog(hOwner))
        LetTheOwnerDialogSettle(hOwner);
    return nResult;
}

static DWORD dwHeldSince, dwHold;

void GetPasswordHold(DWORD* lpdwJudged, DWORD* lpdwDelay)
{
    *lpdwJudged = dwHeldSince;
    *lpdwDelay = dwHold;
}

void SetPasswordHold(DWORD dwJudged, DWORD dwDelay)
{
    dwHeldSince = dwJudged;
    dwHold = dwDelay;
}

void SetConfigureOwner(HWND hOwner) { hConfigureOwner = hOwner; }
void SetPreviewWindow(HWND hWnd) { hPreview = hWnd; }

}  // namespace compat
