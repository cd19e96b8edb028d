// The Windows build's side of compat.h: the settings file's folder, the 16-bit
// range of dialog numbers, help from the module's own text, and the preview.
#include "compat.h"

#include <shlobj.h>

#include <algorithm>
#include <string>

#include "../resources/help_file.h"

namespace compat {

namespace {

HWND hConfigureOwner;
HWND hPreview;
WNDPROC lpfnSaverProc;

// The name after the last folder of a path.
LPCSTR FileName(LPCSTR lpPath)
{
    LPCSTR lpName = lpPath;
    for (LPCSTR p = lpPath; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            lpName = p + 1;
    return lpName;
}

bool HasFolder(LPCSTR lpFile) { return FileName(lpFile) != lpFile; }

// The folder the settings file lives in; empty when Windows names none.
std::string SettingsFolder()
{
    char szPath[MAX_PATH];

    if (SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, szPath) != S_OK)
        return {};
    return std::string(szPath) + "\\Tolvane";
}

std::string ProfilePath(LPCSTR lpFile)
{
    if (HasFolder(lpFile))
        return lpFile;
    std::string folder = SettingsFolder();
    return folder.empty() ? std::string(lpFile) : folder + "\\" + lpFile;
}

// Input over the preview is the settings page's; the saver only draws.
LRESULT CALLBACK PreviewProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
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
    return CreateWindowExA(dwExStyle, lpClass, lpName, dwStyle, x, y, cx, cy, hParent, hMenu, hInst, lpParam);
}

int GetSystemMetrics(int nIndex)
{
    if (hPreview && (nIndex == SM_CXSCREEN || nIndex == SM_CYSCREEN)) {
        RECT rc;
        GetClientRect(hPreview, &rc);
        return nIndex == SM_CXSCREEN ? rc.right : rc.bottom;
    }
    return ::GetSystemMetrics(nIndex);
}

void SetConfigureOwner(HWND hOwner) { hConfigureOwner = hOwner; }
void SetPreviewWindow(HWND hWnd) { hPreview = hWnd; }

}  // namespace compat
