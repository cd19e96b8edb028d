// The default behaviour of the saver window: what ends the saver (a key, a
// button, a movement past the threshold), the close permission that asks for
// the password, and the refusals that keep the saver on top.
#include "skeleton/skeleton.h"

// The sum of the axis distances from the reference that still keeps the saver.
#define MOUSE_THRESHOLD 3

static BOOL bCursorRecorded = FALSE;
static POINT ptCursorStart;
static BOOL bClosing = FALSE;

static INT16 Distance16(INT16 a, INT16 b)
{
    INT16 d = (INT16)(a - b);
    return d < 0 ? (INT16)-d : d;
}

// Moves the cursor off the place of the press. When the first move reached
// the new place in neither axis (the bottom-right corner), it goes left instead.
static void NudgeCursor(void)
{
    POINT p, q;
    int x;

    GetCursorPos(&p);
    SetCursorPos(p.x + 1, p.y + 1);
    GetCursorPos(&q);
    if (q.x != p.x + 1 && q.y != p.y + 1)
        x = p.x - 1;
    else
        x = p.x + 1;
    SetCursorPos(x, p.y - 1);
}

static LRESULT ClosingStep(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A closing step is undecided or the close already posted: the unlock
    // dialog's loop brings us here again, and nothing may start twice.
    if (bClosing)
        return 0;
    bClosing = TRUE;

    if (fnGetPassword(hMainWindow)) {
        PostMessage(hWnd, WM_CLOSE, 0, 0L);
    } else {
        bClosing = FALSE;
        SetFocus(hWnd);
        // Only a refused movement forgets the reference; after a key, a
        // button or a deactivation the old one stays.
        if (msg == WM_MOUSEMOVE)
            bCursorRecorded = FALSE;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

// The position carried in lParam is not used: the cursor is read afresh.
static LRESULT MouseRule(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT pt;

    if (!bCursorRecorded) {
        GetCursorPos(&ptCursorStart);
        bCursorRecorded = TRUE;
        return DefWindowProc(hWnd, msg, wParam, lParam);
    }

    GetCursorPos(&pt);
    if ((INT16)(Distance16(pt.x, ptCursorStart.x) + Distance16(pt.y, ptCursorStart.y)) <= MOUSE_THRESHOLD)
        return DefWindowProc(hWnd, msg, wParam, lParam);
    return ClosingStep(hWnd, msg, wParam, lParam);
}

LRESULT DefScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;

    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        // Losing the activation is judged like a movement of the mouse. The
        // state is the low word: a 32-bit WM_ACTIVATE carries more above it.
        if (!LOWORD(wParam))
            return MouseRule(hWnd, msg, wParam, lParam);
        break;

    case WM_SETCURSOR:
        SetCursor(0);
        break;

    case WM_NCACTIVATE:
        // Refuse the deactivation, except in favour of the unlock dialog.
        if (!wParam && !bClosing)
            return 0;
        break;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return ClosingStep(hWnd, msg, wParam, lParam);

    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE)
            return 0;
        break;

    case WM_MOUSEMOVE:
        return MouseRule(hWnd, msg, wParam, lParam);

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        NudgeCursor();
        return ClosingStep(hWnd, msg, wParam, lParam);
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

BOOL fnGetPassword(HWND hWnd)
{
    HINSTANCE hInst;
    DLGPROC fpDialog;
    int nResult;

    hInst = (HINSTANCE)GetWindowWord(hWnd, GWW_HINSTANCE);

    // The flag in the file at this moment counts, not the one read at start,
    // and as a 16-bit value: 65536 reads as 0.
    if (!(WORD)GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile))
        return TRUE;

    fpDialog = (DLGPROC)MakeProcInstance((FARPROC)DlgGetPassword, hInst);
    if (!fpDialog)
        return FALSE;
    nResult = DialogBox(hInst, MAKEINTRESOURCE(DLG_GETPASSWORD), hWnd, fpDialog);
    FreeProcInstance((FARPROC)fpDialog);

    // -1, a dialog that could not be created, refuses like Cancel.
    return nResult == TRUE;
}
