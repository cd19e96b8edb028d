// The configuration dialog: the timer interval, the number of leaves, the
// Password Protected box and the button that opens the change-password
// dialog; OK writes all seven settings, Cancel none.
#include "skeleton/skeleton.h"

#define IDD_ELAPSE 101
#define IDD_XPOS 102
#define IDD_YPOS 103
#define IDD_XVELOC 104
#define IDD_LEAVES 105
#define IDD_PAUSE 107
#define IDD_PROTECTED 108
#define IDD_SETPASSWORD 109
#define IDD_HELP 110

static HWND hIDOK;
static HWND hSetPassword;

BOOL RegisterDialogClasses(HINSTANCE hInst)
{
    (void)hInst;
    return TRUE;
}

// Controls 102 to 104 and 107 carry the settings the dialog never shows; the
// template has no 103, 104 or 107, so those read back as 0.
static void InitSettings(HWND hDlg)
{
    GetIniEntries();
    GetIniSettings();
    SetDlgItemInt(hDlg, IDD_ELAPSE, wElapse, FALSE);
    SetDlgItemInt(hDlg, IDD_XPOS, (UINT)xPosInit, TRUE);
    SetDlgItemInt(hDlg, IDD_YPOS, (UINT)yPosInit, TRUE);
    SetDlgItemInt(hDlg, IDD_XVELOC, (UINT)xVelocInit, TRUE);
    // Shown unsigned but read back signed: a stored 65535 is written as 0.
    SetDlgItemInt(hDlg, IDD_LEAVES, (WORD)nLeaves, FALSE);
    SendDlgItemMessage(hDlg, IDD_PAUSE, BM_SETCHECK, (WPARAM)bPause, 0L);
    SendDlgItemMessage(hDlg, IDD_PROTECTED, BM_SETCHECK, (WPARAM)bPassword, 0L);
    hSetPassword = GetDlgItem(hDlg, IDD_SETPASSWORD);
    EnableWindow(hSetPassword, bPassword);
    hIDOK = GetDlgItem(hDlg, IDOK);
}

// The seven writes stop at the first that fails; the dialog then stays open.
static BOOL SaveSettings(HWND hDlg)
{
    wElapse = (WORD)GetDlgItemInt(hDlg, IDD_ELAPSE, NULL, FALSE);
    xPosInit = (INT16)GetDlgItemInt(hDlg, IDD_XPOS, NULL, TRUE);
    yPosInit = (INT16)GetDlgItemInt(hDlg, IDD_YPOS, NULL, TRUE);
    xVelocInit = (INT16)GetDlgItemInt(hDlg, IDD_XVELOC, NULL, TRUE);
    nLeaves = (INT16)GetDlgItemInt(hDlg, IDD_LEAVES, NULL, TRUE);
    bPause = (BOOL)IsDlgButtonChecked(hDlg, IDD_PAUSE);
    bPassword = (BOOL)IsDlgButtonChecked(hDlg, IDD_PROTECTED);

    return WriteProfileInt(szAppName, szSpeedName, (INT16)wElapse) &&
           WriteProfileInt(szAppName, szXPosName, xPosInit) && WriteProfileInt(szAppName, szYPosName, yPosInit) &&
           WriteProfileInt(szAppName, szXVelocityName, xVelocInit) &&
           WriteProfileInt(szAppName, szLeavesName, nLeaves) && WriteProfileInt(szAppName, szPauseName, bPause) &&
           WriteProfileInt(szAppName, szIsPassword, bPassword);
}

static void SetPassword(HWND hDlg)
{
    DLGPROC fpDialog;

    fpDialog = (DLGPROC)MakeProcInstance((FARPROC)DlgChangePassword, hMainInstance);
    if (!fpDialog)
        return;
    DialogBox(hMainInstance, MAKEINTRESOURCE(DLG_CHANGEPASSWORD), hDlg, fpDialog);
    FreeProcInstance((FARPROC)fpDialog);
    SendMessage(hDlg, WM_NEXTDLGCTL, (WPARAM)hIDOK, 1L);
}

static void DoHelp(HWND hDlg)
{
    MessageBox(hDlg, "Insert your call to WinHelp() here.", szName, MB_OK);
}

BOOL CALLBACK ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;

    switch (msg) {
    case WM_INITDIALOG:
        InitSettings(hDlg);
        return TRUE;

    case WM_COMMAND:
        // The id is the low word; a 32-bit wParam has the notification above.
        switch (LOWORD(wParam)) {
        case IDOK:
            if (SaveSettings(hDlg))
                EndDialog(hDlg, TRUE);
            else
                ReportWriteFailure(hDlg);
            return TRUE;

        case IDCANCEL:
            EndDialog(hDlg, FALSE);
            return TRUE;

        case IDD_PROTECTED:
            // The box shows the flag, whatever the automatic toggle did.
            bPassword ^= 1;
            CheckDlgButton(hDlg, IDD_PROTECTED, (UINT)bPassword);
            EnableWindow(hSetPassword, bPassword);
            break;

        case IDD_SETPASSWORD:
            SetPassword(hDlg);
            break;

        case IDD_HELP:
            DoHelp(hDlg);
            break;
        }
        return 0;
    }

    // A failed registration leaves MyHelpMessage 0, which is no message.
    if (MyHelpMessage && msg == MyHelpMessage)
        DoHelp(hDlg);
    return 0;
}
