// The F1 help hook: a message-filter hook that turns an F1 key-down in any of
// the program's modal dialogs into a posted MyHelpMessage to that dialog.
#include "skeleton/skeleton.h"

UINT MyHelpMessage;
HOOKPROC fpMessageFilter;
HOOKPROC _fnNextMsgFilterHookFunc;

// The first window up the parent chain that is not a child: the dialog box,
// whichever of its controls had the key. Owners are never followed, so a
// dialog owned by another dialog gets its own help.
static HWND HelpTarget(HWND hWnd)
{
    HWND hParent;

    while (GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD) {
        hParent = (HWND)GetWindowWord(hWnd, GWW_HWNDPARENT);
        if (!hParent)
            break;
        hWnd = hParent;
    }
    return hWnd;
}

LRESULT CALLBACK HelpMessageFilterHookFunction(int nCode, WPARAM wParam, LPMSG lpMsg)
{
    HWND hTarget;

    if (nCode < 0)
        return DefHookProc(nCode, wParam, lpMsg, &_fnNextMsgFilterHookFunc);
    if (nCode != MSGF_DIALOGBOX)
        return 0;
    // Alt+F1 arrives as WM_SYSKEYDOWN and passes on; the shift state is not
    // looked at, so Shift+F1 and Ctrl+F1 are help too.
    if (lpMsg->message != WM_KEYDOWN || lpMsg->wParam != VK_F1)
        return DefHookProc(nCode, wParam, lpMsg, &_fnNextMsgFilterHookFunc);

    // A key-down that names no window has no dialog to help: it is consumed
    // all the same.
    hTarget = HelpTarget(lpMsg->hwnd);
    if (hTarget)
        PostMessage(hTarget, MyHelpMessage, 0, 0L);
    return 1;
}
