// The unlock dialog that asks for the saver password before the saver may
// close, and the notice shown when the password was wrong.
#include "password/password.h"
#include "skeleton/skeleton.h"

#define IDD_PASSWORD 107
#define IDD_ICON 108

// After a wrong password the next one is judged only once a delay has
// passed: 2 seconds, doubled at every wrong one up to 30, back to none after
// the right one. Guessing by a program then costs what it costs a person.
// The hold is kept outside the process too, so that ending the saver after
// each guess buys no earlier one.
#define FIRST_DELAY 2000
#define LONGEST_DELAY 30000

static BOOL bInvalidShowing = FALSE;
static DLGPROC fpInvalidPassword;
static BOOL bInvalidClosing;
static DWORD dwWrongTime;
static DWORD dwDelay;

// Centres the dialog on the screen, keeping its size, without repainting.
static void CentreDialog(HWND hDlg)
{
    RECT rc;
    INT16 x, y;

    GetWindowRect(hDlg, &rc);
    x = (INT16)((INT16)(GetSystemMetrics(SM_CXSCREEN) / 2) + (INT16)(rc.left - rc.right) / 2);
    y = (INT16)((INT16)(GetSystemMetrics(SM_CYSCREEN) / 2) + (INT16)(rc.top - rc.bottom) / 2);
    MoveWindow(hDlg, x, y, rc.right - rc.left, rc.bottom - rc.top, FALSE);
}

static void InitGetPassword(HWND hDlg)
{
    SendDlgItemMessage(hDlg, IDD_ICON, STM_SETICON, (WPARAM)LoadIcon(0, IDI_EXCLAMATION), 0L);
    SetWindowText(hDlg, szName);
    CentreDialog(hDlg);
    PostMessage(GetDlgItem(hDlg, IDD_PASSWORD), EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0L);
    ShowWindow(hDlg, SW_SHOWNORMAL);
    EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
}

// The stored form of the entry against the one in the file. The stored form
// is never empty for a non-empty entry, so an empty stored form (no password)
// lets only the empty entry through.
static BOOL PasswordMatches(HWND hDlg)
{
    char szEntered[PASSWORD_BUFFER];
    char szStored[PASSWORD_BUFFER];
    BOOL bMatch;

    GetDlgItemText(hDlg, IDD_PASSWORD, szEntered, sizeof(szEntered));
    GetPrivateProfileString(szScreenSaver, szPassword, "", szStored, sizeof(szStored), szIniFile);
    ConvertString(szEntered);
    bMatch = !lstrcmpi(szEntered, szStored);
    ClearPassword(szEntered, sizeof(szEntered));
    ClearPassword(szStored, sizeof(szStored));
    return bMatch;
}

static BOOL TooSoon(void)
{
    return dwDelay && GetTickCount() - dwWrongTime < dwDelay;
}

static void CountWrongPassword(void)
{
    dwDelay = dwDelay ? dwDelay * 2 : FIRST_DELAY;
    if (dwDelay > LONGEST_DELAY)
        dwDelay = LONGEST_DELAY;
    dwWrongTime = GetTickCount();
    SetPasswordHold(dwWrongTime, dwDelay);
}

static void ShowInvalidPassword(HWND hDlg)
{
    HINSTANCE hInst = (HINSTANCE)GetWindowWord(hDlg, GWW_HINSTANCE);

    bInvalidShowing = TRUE;
    fpInvalidPassword = (DLGPROC)MakeProcInstance((FARPROC)DlgInvalidPassword, hInst);
    if (fpInvalidPassword) {
        DialogBox(hInst, MAKEINTRESOURCE(DLG_INVALIDPASSWORD), hDlg, fpInvalidPassword);
        FreeProcInstance((FARPROC)fpInvalidPassword);
    }
    bInvalidShowing = FALSE;
}

static void EndGetPassword(HWND hDlg)
{
    GetSystemMenu(hDlg, TRUE);
    EndDialog(hDlg, FALSE);
}

BOOL CALLBACK DlgGetPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;

    switch (msg) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        // Answered, so the default deactivation does not run, except while
        // the notice (which has to take the activation) is up. The state is
        // the low word: a 32-bit WM_ACTIVATE carries more above it.
        return !LOWORD(wParam) && !bInvalidShowing;

    case WM_INITDIALOG:
        GetPasswordHold(&dwWrongTime, &dwDelay);
        InitGetPassword(hDlg);
        return TRUE;

    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The notice holds out the delay; where it could not, OK waits.
            if (TooSoon())
                return TRUE;
            if (PasswordMatches(hDlg)) {
                dwDelay = 0;
                SetPasswordHold(dwWrongTime, dwDelay);
                EndDialog(hDlg, TRUE);
                return TRUE;
            }
            CountWrongPassword();
            // A wrong password is not asked for again in the same dialog.
            ShowInvalidPassword(hDlg);
            EndGetPassword(hDlg);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndGetPassword(hDlg);
        }
        return 0;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            // The handle's low word is its 16-bit form, never 0.
            return bInvalidShowing ? 0 : (BOOL)LOWORD(hDlg);
        case SC_CLOSE:
        case SC_TASKLIST:
        case SC_HOTKEY:
            return TRUE;
        }
        return 0;
    }
    return 0;
}

BOOL CALLBACK DlgInvalidPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;

    switch (msg) {
    case WM_NCACTIVATE:
        return !LOWORD(wParam) && !bInvalidClosing;

    case WM_INITDIALOG:
        bInvalidClosing = FALSE;
        SendDlgItemMessage(hDlg, IDD_ICON, STM_SETICON, (WPARAM)LoadIcon(0, IDI_HAND), 0L);
        ShowWindow(hDlg, SW_SHOWNORMAL);
        SetWindowText(hDlg, szName);
        return TRUE;

    case WM_COMMAND:
        // The notice stays until the next password may be judged; what is
        // typed or clicked meanwhile goes nowhere.
        if (TooSoon())
            return TRUE;
        bInvalidClosing = TRUE;
        EndDialog(hDlg, TRUE);
        return TRUE;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            return (BOOL)LOWORD(hDlg);
        case SC_TASKLIST:
        case SC_HOTKEY:
            return TRUE;
        }
        return 0;
    }
    return 0;
}
