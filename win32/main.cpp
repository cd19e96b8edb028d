// The process entry of the Windows build. Today's Windows starts a screen
// saver with /s, /p HWND (draw into the settings page's preview window) or
// /c:HWND (settings owned by that window); this turns those into the saver's
// own command line and keeps one saver at a time with a named mutex, since
// hPrevInstance is always 0 on Win32.
#include <cctype>
#include <cstdlib>

#include "compat.h"

namespace {

// "/p 1234", "/p:1234", "/c:1234": the mode letter, and the window after it
// (0 when none is given).
char ModeOf(LPCSTR lpCmdLine, HWND* phWnd)
{
    LPCSTR p = lpCmdLine;
    char mode;

    *phWnd = NULL;
    while (*p == ' ')
        ++p;
    if (*p != '/' && *p != '-')
        return 0;
    mode = (char)std::tolower((unsigned char)p[1]);
    p += 2;
    if (*p && *p != ':' && *p != ' ')
        return 0;
    while (*p == ':' || *p == ' ')
        ++p;
    *phWnd = (HWND)(UINT_PTR)std::strtoull(p, NULL, 10);
    return mode;
}

// The saver's own switches, compared whole as its entry compares them.
bool IsSaverSwitch(LPCSTR lpCmdLine)
{
    return !lstrcmpiA(lpCmdLine, "/s") || !lstrcmpiA(lpCmdLine, "-s") || !lstrcmpiA(lpCmdLine, "s");
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow)
{
    HWND hWnd;
    char mode = ModeOf(lpCmdLine, &hWnd);
    char szSaver[] = "/s";
    char szConfigure[] = "/c";

    if (mode == 'p') {
        if (!IsWindow(hWnd)) {
            MessageBoxA(NULL, "/p needs the handle of the window to draw the preview in.", "Tolvane",
                        MB_OK | MB_ICONHAND);
            return 2;
        }
        compat::SetPreviewWindow(hWnd);
        return SaverWinMain(hInstance, NULL, szSaver, nCmdShow);
    }

    // A handle that names no window leaves the settings with no owner, as
    // the saver's own rules do for a switch they do not know.
    if (mode == 'c' && IsWindow(hWnd)) {
        compat::SetConfigureOwner(hWnd);
        return SaverWinMain(hInstance, NULL, szConfigure, nCmdShow);
    }
    // Only a saver that covers the screen counts as a copy: the settings and
    // the preview hold nothing, so a saver started beside them (the settings
    // page's own Preview among them) still covers the screen. The mutex is
    // held until the process ends.
    HINSTANCE hPrev = NULL;
    if (IsSaverSwitch(lpCmdLine)) {
        HANDLE hMutex = CreateMutexA(NULL, FALSE, "Local\\Tolvane.Drune");
        if (hMutex && GetLastError() == ERROR_ALREADY_EXISTS)
            hPrev = hInstance;
    }
    return SaverWinMain(hInstance, hPrev, lpCmdLine, nCmdShow);
}
