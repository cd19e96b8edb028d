// The change-password dialog: sets a password when none is stored, changes
// or removes it after the old one has been given, and answers Help and F1.
#include "password/password.h"
#include "skeleton/skeleton.h"

#define IDD_OLDPWTEXT 100
#define IDD_NEWPWTEXT 101
#define IDD_RETYPEPWTEXT 102
#define IDD_OLDPW 104
#define IDD_NEWPW 105
#define IDD_RETYPEPW 106
#define IDD_HELP 109

#define HELP_TOPIC 9000L

static HWND hOldPW;
static HWND hNewPW;
static HWND hRetypePW;
static HWND hOldPWText;
static HWND hNewPWText;
static HWND hRetypePWText;
static HWND hOKButton;
static char szStoredPW[PASSWORD_BUFFER];
static BOOL bHelpActive = FALSE;

// Set mode while no password is stored: the mode is decided at opening.
static BOOL IsSetMode(void)
{
    return szStoredPW[0] == 0;
}

static void EnableNewFields(BOOL bEnable)
{
    EnableWindow(hNewPW, bEnable);
    EnableWindow(hNewPWText, bEnable);
    EnableWindow(hRetypePW, bEnable);
    EnableWindow(hRetypePWText, bEnable);
}

// The first character of a field, widened with its sign: non-zero exactly
// when the field holds text. The rest of the text is wiped at once.
static BOOL FieldHasText(HWND hDlg, int idField)
{
    char szText[PASSWORD_BUFFER];
    BOOL bText;

    GetDlgItemText(hDlg, idField, szText, sizeof(szText));
    bText = (BOOL)(signed char)szText[0];
    ClearPassword(szText, sizeof(szText));
    return bText;
}

static void InitChangePassword(HWND hDlg)
{
    hOldPW = GetDlgItem(hDlg, IDD_OLDPW);
    hNewPW = GetDlgItem(hDlg, IDD_NEWPW);
    hRetypePW = GetDlgItem(hDlg, IDD_RETYPEPW);
    hOKButton = GetDlgItem(hDlg, IDOK);
    hOldPWText = GetDlgItem(hDlg, IDD_OLDPWTEXT);
    hNewPWText = GetDlgItem(hDlg, IDD_NEWPWTEXT);
    hRetypePWText = GetDlgItem(hDlg, IDD_RETYPEPWTEXT);

    PostMessage(hOldPW, EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0L);
    PostMessage(hNewPW, EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0L);
    PostMessage(hRetypePW, EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0L);

    GetPrivateProfileString(szScreenSaver, szPassword, "", szStoredPW, sizeof(szStoredPW), szIniFile);

    if (!IsSetMode()) {
        EnableNewFields(FALSE);
        SetFocus(hOldPW);
    } else {
        EnableWindow(hOldPW, FALSE);
        EnableWindow(hOldPWText, FALSE);
        SendMessage(hDlg, DM_SETDEFID, IDCANCEL, 0L);
        EnableWindow(hOKButton, FALSE);
        SetFocus(hNewPW);
    }
}

// The rules of the two edits hang only on the mode and the field's text, so
// they hold however often they run, and after the dialog clears a field too.
static void OldPasswordRule(HWND hDlg)
{
    EnableNewFields(FieldHasText(hDlg, IDD_OLDPW));
}

static void NewPasswordRule(HWND hDlg)
{
    BOOL bText = FieldHasText(hDlg, IDD_NEWPW);

    if (!IsSetMode()) {
        EnableWindow(hOKButton, TRUE);
        return;
    }
    SendMessage(hDlg, DM_SETDEFID, bText ? IDOK : IDCANCEL, 0L);
    EnableWindow(hOKButton, bText);
}

static void QuitHelp(HWND hDlg)
{
    if (bHelpActive)
        WinHelp(hDlg, szHelpFile, HELP_QUIT, 0L);
}

static void DoHelp(HWND hDlg)
{
    bHelpActive = WinHelp(hDlg, szHelpFile, HELP_CONTEXT, HELP_TOPIC);
    if (!bHelpActive)
        MessageBox(hDlg, szNoHelpMemory, szName, MB_OK);
}

// Returns TRUE once the new stored form is written and the dialog ended. The
// write comes before EndDialog, so a failed write leaves the dialog open
// with the fields as the user typed them.
static BOOL ChangePassword(HWND hDlg, LPSTR szOld, LPSTR szNew, LPSTR szRetype)
{
    GetDlgItemText(hDlg, IDD_OLDPW, szOld, PASSWORD_BUFFER);
    ConvertString(szOld);
    GetDlgItemText(hDlg, IDD_NEWPW, szNew, PASSWORD_BUFFER);
    GetDlgItemText(hDlg, IDD_RETYPEPW, szRetype, PASSWORD_BUFFER);

    // The stored form read at opening counts; the file is not read again.
    if (!IsSetMode() && lstrcmpi(szOld, szStoredPW)) {
        MessageBox(hDlg, szBadOldPW, szChangePW, MB_OK | MB_ICONHAND);
        SetDlgItemText(hDlg, IDD_NEWPW, "");
        SetDlgItemText(hDlg, IDD_RETYPEPW, "");
        SetDlgItemText(hDlg, IDD_OLDPW, "");
        SetFocus(hOldPW);
        return FALSE;
    }

    if (lstrcmpi(szNew, szRetype)) {
        MessageBox(hDlg, szDifferentPW, szChangePW, MB_OK | MB_ICONHAND);
        SetDlgItemText(hDlg, IDD_NEWPW, "");
        SetDlgItemText(hDlg, IDD_RETYPEPW, "");
        SetFocus(hNewPW);
        return FALSE;
    }

    ConvertString(szNew);
    if (!WritePrivateProfileString(szScreenSaver, szPassword, szNew, szIniFile)) {
        ReportWriteFailure(hDlg);
        return FALSE;
    }
    EndDialog(hDlg, TRUE);
    QuitHelp(hDlg);
    return TRUE;
}

static BOOL DoOK(HWND hDlg)
{
    char szOld[PASSWORD_BUFFER];
    char szNew[PASSWORD_BUFFER];
    char szRetype[PASSWORD_BUFFER];
    BOOL bChanged;

    bChanged = ChangePassword(hDlg, szOld, szNew, szRetype);
    ClearPassword(szOld, sizeof(szOld));
    ClearPassword(szNew, sizeof(szNew));
    ClearPassword(szRetype, sizeof(szRetype));
    return bChanged;
}

BOOL CALLBACK DlgChangePassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;

    switch (msg) {
    case WM_INITDIALOG:
        // The focus is set here, so the platform must not move it.
        InitChangePassword(hDlg);
        return 0;

    case WM_COMMAND:
        // Told apart by the id alone (the low word: a 32-bit wParam carries
        // the notification above it): every notification of an edit, its
        // focus coming and going included, runs that edit's rule.
        switch (LOWORD(wParam)) {
        case IDOK:
            return DoOK(hDlg);

        case IDCANCEL:
            EndDialog(hDlg, FALSE);
            QuitHelp(hDlg);
            return 0;

        case IDD_OLDPW:
            OldPasswordRule(hDlg);
            return 0;

        case IDD_NEWPW:
            NewPasswordRule(hDlg);
            return 0;

        case IDD_HELP:
            DoHelp(hDlg);
            return 0;
        }
        return 0;
    }

    if (MyHelpMessage && msg == MyHelpMessage)
        DoHelp(hDlg);
    return 0;
}
