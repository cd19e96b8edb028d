// A stand-in for the settings page's preview, built for Windows and run under
// Wine by the Wine tests: it opens a window, starts the saver with /p and the
// window's handle, lets it draw, then destroys the window and reports on
// standard output what the saver did:
//   child <1 when the saver window is a child filling the client area, else 0>
//   exit <the saver's exit code, or -1 when it did not end after the window went>
//   preview_host SCR X Y WIDTH HEIGHT
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Pump(DWORD ms)
{
    DWORD end = GetTickCount() + ms;
    MSG msg;
    while ((LONG)(end - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: preview_host SCR X Y WIDTH HEIGHT\n");
        return 2;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "PreviewHost";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowExA(0, "PreviewHost", "Preview host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, std::atoi(argv[2]),
                                std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), NULL, NULL,
                                wc.hInstance, NULL);
    if (!hWnd) {
        std::fprintf(stderr, "preview_host: no window\n");
        return 1;
    }
    Pump(300);

    std::string cmd = std::string("\"") + argv[1] + "\" /p " + std::to_string((UINT_PTR)hWnd);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        std::fprintf(stderr, "preview_host: cannot start %s\n", cmd.c_str());
        return 1;
    }
    Pump(3000);

    RECT rcClient, rcChild;
    GetClientRect(hWnd, &rcClient);
    HWND hChild = FindWindowExA(hWnd, NULL, "WindowsScreenSaverClass", NULL);
    bool bFills = hChild && (GetWindowLongA(hChild, GWL_STYLE) & WS_CHILD) && GetClientRect(hChild, &rcChild) &&
                  EqualRect(&rcClient, &rcChild);
    std::printf("child %d\n", bFills ? 1 : 0);
    std::fflush(stdout);

    // What the desktop does when the settings page closes: the preview ends.
    DestroyWindow(hWnd);
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    std::printf("exit %d\n", (int)code);
    return 0;
}
