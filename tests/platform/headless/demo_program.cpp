// A small program on our Windows, run by the headless tests through the real
// entry: a white window, a timer whose ticks draw black squares down the
// diagonal, Escape to end. Its caption tells the command line and whether
// another copy ran and whether it could register a message; the exit code is
// the number the command line starts with.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

static int nTicks;
static int nExitCode;

LRESULT CALLBACK DemoProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER: {
        HDC hdc = GetDC(hWnd);
        RECT rc;
        SetRect(&rc, 2 * nTicks, 2 * nTicks, 2 * nTicks + 2, 2 * nTicks + 2);
        FillRect(hdc, &rc, GetStockObject(BLACK_BRUSH));
        ReleaseDC(hWnd, hdc);
        nTicks++;
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        KillTimer(hWnd, 1);
        PostQuitMessage(nExitCode);
        return 0;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "Demo";
    if (!RegisterClass(&wc)) return 100;
    char szTitle[200];
    std::snprintf(szTitle, sizeof szTitle, "prev=%d msg=%d cmd=[%s]", hPrevInstance ? 1 : 0,
                  RegisterWindowMessage("Demo.Message") != 0, lpszCmdLine);
    nExitCode = std::atoi(lpszCmdLine);
    HWND hWnd = CreateWindow("Demo", szTitle, WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), 0, 0, hInstance, NULL);
    if (!hWnd || !SetTimer(hWnd, 1, 100, NULL)) return 101;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return msg.wParam;
}
