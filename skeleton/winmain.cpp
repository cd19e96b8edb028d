// The program's entry: it sets up the pen registration, the application name
// and the help hook, runs the saver or the configuration dialog as the command
// line says, and takes it all down again.
#include "skeleton/skeleton.h"

// The desktop recognises a saver by the "SCRNSAVE :" prefix and lists it
// under the rest.
const char szModuleDescription[] = "SCRNSAVE :Tolvane 0.1";

HINSTANCE hMainInstance;
// Set only when CreateWindowEx returns, so messages handled during the window's creation still
// find 0 here. ClosingStep passes it to fnGetPassword, which reads the instance from it and makes
// it the owner of the unlock dialog.
HWND hMainWindow;

#define RPA_DEFAULT 1

typedef void(CALLBACK* RPAPROC)(WORD wFlags, BOOL fRegister);

// The whole command line has to equal the switch, in either case: "/S" matches, while "/s x" or "
// /s" does not and ends in the configuration dialog.
static BOOL IsSaverSwitch(LPCSTR lpszCmdLine)
{
    return !lstrcmpi(lpszCmdLine, "/s") || !lstrcmpi(lpszCmdLine, "-s") || !lstrcmpi(lpszCmdLine, "s");
}

static BOOL IsConfigureSwitch(LPCSTR lpszCmdLine)
{
    return !lstrcmpi(lpszCmdLine, "/c") || !lstrcmpi(lpszCmdLine, "-c") || !lstrcmpi(lpszCmdLine, "c");
}

int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int cmdShow)
{
    MSG msg;
    INT16 nExitCode;
    RPAPROC lpfnRegisterPenApp;

    hMainInstance = hInstance;

    // Pen support is optional. A null pointer skips both the registration here and its undoing at
    // the end, so the two calls stay paired.
    lpfnRegisterPenApp =
        (RPAPROC)GetProcAddress((HINSTANCE)GetSystemMetrics(SM_PENWINDOWS), "RegisterPenApp");
    if (lpfnRegisterPenApp)
        (*lpfnRegisterPenApp)(RPA_DEFAULT, TRUE);

    LoadString(hInstance, IDS_APPNAME, szAppName, sizeof(szAppName));

    // The name loaded just above identifies the message, so the string must be in place first. A
    // result of 0 means no help hook, and the teardown tests the same value.
    MyHelpMessage = RegisterWindowMessage(szAppName);
    if (MyHelpMessage) {
        fpMessageFilter = (HOOKPROC)MakeProcInstance((FARPROC)HelpMessageFilterHookFunction, hMainInstance);
        // Installed before any dialog can open, so the unlock dialog of a saver run gets help too.
        // The returned hook is what HelpMessageFilterHookFunction passes to DefHookProc.
        _fnNextMsgFilterHookFunc = SetWindowsHook(WH_MSGFILTER, fpMessageFilter);
    }

    if (IsSaverSwitch(lpszCmdLine)) {
        nExitCode = 0;
        if (AppInit(hInstance, hPrevInstance, cmdShow, lpszCmdLine)) {
            // The loop ends on the quit message that DefScreenSaverProc posts at WM_DESTROY; its
            // wParam becomes the exit code. If AppInit fails, the loop is skipped and the code
            // stays 0.
            while (GetMessage(&msg, 0, 0, 0)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            nExitCode = (INT16)msg.wParam;
        }
    } else {
        nExitCode = DoConfigureDialog(hInstance, IsConfigureSwitch(lpszCmdLine));
    }

    if (lpfnRegisterPenApp)
        (*lpfnRegisterPenApp)(RPA_DEFAULT, FALSE);
    if (MyHelpMessage) {
        // The hook comes off before its procedure instance is freed, or the chain would still
        // point at a freed entry.
        UnhookWindowsHook(WH_MSGFILTER, fpMessageFilter);
        FreeProcInstance((FARPROC)fpMessageFilter);
    }
    return nExitCode;
}

BOOL AppInit(HINSTANCE hInst, HINSTANCE hPrev, int cmdShow, LPSTR lpszCmdLine)
{
    WNDCLASS wc;
    int cxScreen, cyScreen;

    (void)cmdShow;
    (void)lpszCmdLine;

    // One saver at a time.
    if (hPrev)
        return FALSE;

    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = ScreenSaverProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInst;
    wc.hIcon = LoadIcon(hInst, MAKEINTRESOURCE(ID_APP));
    wc.hCursor = 0;
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = "WindowsScreenSaverClass";
    if (!RegisterClass(&wc))
        return FALSE;

    cxScreen = GetSystemMetrics(SM_CXSCREEN);
    cyScreen = GetSystemMetrics(SM_CYSCREEN);
    // WS_VISIBLE shows the window at once, which is why cmdShow plays no part.
    hMainWindow = CreateWindowEx(WS_EX_TOPMOST, "WindowsScreenSaverClass", "", WS_POPUP | WS_VISIBLE, 0, 0,
                                 cxScreen, cyScreen, 0, 0, hInst, NULL);
    return hMainWindow != 0;
}

// Returns 0 only when no procedure instance could be made. A failed class registration, a
// cancelled dialog and an accepted one all return 1.
INT16 DoConfigureDialog(HINSTANCE hInst, BOOL bActiveOwner)
{
    DLGPROC fpDialog;
    HWND hwndOwner;

    fpDialog = (DLGPROC)MakeProcInstance((FARPROC)ScreenSaverConfigureDialog, hInst);
    if (!fpDialog)
        return 0;

    // With the configure switch the dialog is owned by the active window, which is disabled while
    // the dialog runs. Without it, the dialog has no owner.
    hwndOwner = bActiveOwner ? GetActiveWindow() : 0;
    if (RegisterDialogClasses(hInst)) {
        hMainWindow = 0;
        DialogBox(hInst, MAKEINTRESOURCE(DLG_SCRNSAVECONFIGURE), hwndOwner, fpDialog);
    }
    FreeProcInstance((FARPROC)fpDialog);
    return 1;
}
