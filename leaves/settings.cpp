// The settings and the texts: the seven 16-bit settings of "control.ini", the
// buffers filled from the table of texts, and the routines that read and
// write them.
#include "skeleton/skeleton.h"

WORD wElapse;
INT16 xPosInit;
INT16 yPosInit;
INT16 xVelocInit;
INT16 nLeaves;
BOOL bPause;
BOOL bPassword;

char szIsPassword[22];
char szIniFile[13];
char szScreenSaver[22];
char szPassword[16];
char szDifferentPW[255];
char szChangePW[30];
char szBadOldPW[255];
char szAppName[40];
char szNoHelpMemory[255];
char szHelpFile[13];

char szName[40] = "Tolvane v.0.0";
char szDIBName[9] = "LeaveDIB";
char szSpeedName[6] = "Speed";
char szXPosName[10] = "xPosition";
char szYPosName[10] = "yPosition";
char szXVelocityName[10] = "xVelocity";
char szLeavesName[7] = "Leaves";
char szPauseName[16] = "Pause at bottom";

static const char szWriteFailed[] =
    "Tolvane could not save its settings to %s.\n\nCheck that the file and its folder can be written, "
    "and then try again.";

// Text 1007, the settings section, is loaded by WinMain before anything else.
void GetIniEntries(void)
{
    LoadString(hMainInstance, IDS_ISPASSWORD, szIsPassword, sizeof(szIsPassword));
    LoadString(hMainInstance, IDS_INIFILE, szIniFile, sizeof(szIniFile));
    LoadString(hMainInstance, IDS_SCREENSAVER, szScreenSaver, sizeof(szScreenSaver));
    LoadString(hMainInstance, IDS_PASSWORD, szPassword, sizeof(szPassword));
    LoadString(hMainInstance, IDS_DIFFERENTPW, szDifferentPW, sizeof(szDifferentPW));
    LoadString(hMainInstance, IDS_CHANGEPW, szChangePW, sizeof(szChangePW));
    LoadString(hMainInstance, IDS_BADOLDPW, szBadOldPW, sizeof(szBadOldPW));
    LoadString(hMainInstance, IDS_HELPFILE, szHelpFile, sizeof(szHelpFile));
    LoadString(hMainInstance, IDS_NOHELPMEMORY, szNoHelpMemory, sizeof(szNoHelpMemory));
}

// Each result keeps its low 16 bits, so a stored 65535 reads as -1 in a
// signed setting and as 65535 in wElapse, and 65536 reads as 0 even where
// the function returns more bits.
void GetIniSettings(void)
{
    wElapse = (WORD)GetPrivateProfileInt(szAppName, szSpeedName, 50, szIniFile);
    xPosInit = (INT16)GetPrivateProfileInt(szAppName, szXPosName, -110, szIniFile);
    yPosInit = (INT16)GetPrivateProfileInt(szAppName, szYPosName, 0, szIniFile);
    xVelocInit = (INT16)GetPrivateProfileInt(szAppName, szXVelocityName, 5, szIniFile);
    nLeaves = (INT16)GetPrivateProfileInt(szAppName, szLeavesName, 15, szIniFile);
    bPause = (BOOL)(INT16)GetPrivateProfileInt(szAppName, szPauseName, 1, szIniFile);
    bPassword = (BOOL)(INT16)GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile);
}

// Written unsigned whatever the sign: -110 is stored as 65426.
BOOL WriteProfileInt(LPCSTR szSection, LPCSTR szKey, INT16 i)
{
    char achBuf[40];

    wsprintf(achBuf, "%u", (WORD)i);
    return WritePrivateProfileString(szSection, szKey, achBuf, szIniFile);
}

// Shown by a dialog whose write of the profile file failed; the dialog stays
// open so that nothing the user typed is lost.
void ReportWriteFailure(HWND hDlg)
{
    char szText[255];

    wsprintf(szText, szWriteFailed, (LPCSTR)szIniFile);
    MessageBox(hDlg, szText, szName, MB_OK | MB_ICONHAND);
}
