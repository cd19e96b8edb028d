// The contract between the saver framework and the routines the leaf display
// and the password protection supply under fixed names, and the globals that
// all three share for the whole process.
#ifndef TOLVANE_SKELETON_H
#define TOLVANE_SKELETON_H

#include <windows.h>

// Procedure instances travel as FARPROC and are cast back to the callback's
// own type, as every program of this platform does.
#pragma GCC diagnostic ignored "-Wcast-function-type"

// Resource ids: the table of texts, the dialog templates, the icon.
#define IDS_ISPASSWORD 1000
#define IDS_INIFILE 1001
#define IDS_SCREENSAVER 1002
#define IDS_PASSWORD 1003
#define IDS_DIFFERENTPW 1004
#define IDS_CHANGEPW 1005
#define IDS_BADOLDPW 1006
#define IDS_APPNAME 1007
#define IDS_NOHELPMEMORY 1008
#define IDS_HELPFILE 1009

#define DLG_CHANGEPASSWORD 2000
#define DLG_GETPASSWORD 2001
#define DLG_INVALIDPASSWORD 2002
#define DLG_SCRNSAVECONFIGURE 2003

#define ID_APP 100

// How the program presents itself to the desktop.
extern const char szModuleDescription[];

// winmain.cpp
extern HINSTANCE hMainInstance;
extern HWND hMainWindow;

BOOL AppInit(HINSTANCE hInst, HINSTANCE hPrev, int cmdShow, LPSTR lpszCmdLine);
INT16 DoConfigureDialog(HINSTANCE hInst, BOOL bActiveOwner);

// helphook.cpp
extern UINT MyHelpMessage;
extern HOOKPROC fpMessageFilter;
extern HOOKPROC _fnNextMsgFilterHookFunc;

LRESULT CALLBACK HelpMessageFilterHookFunction(int nCode, WPARAM wParam, LPMSG lpMsg);

// defsaver.cpp
LRESULT DefScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL fnGetPassword(HWND hWnd);

// settings.cpp: the seven settings, the texts and the profile file.
extern WORD wElapse;
extern INT16 xPosInit;
extern INT16 yPosInit;
extern INT16 xVelocInit;
extern INT16 nLeaves;
extern BOOL bPause;
extern BOOL bPassword;

extern char szIsPassword[22];
extern char szIniFile[13];
extern char szScreenSaver[22];
extern char szPassword[16];
extern char szDifferentPW[255];
extern char szChangePW[30];
extern char szBadOldPW[255];
extern char szAppName[40];
extern char szNoHelpMemory[255];
extern char szHelpFile[13];

extern char szName[40];
extern char szDIBName[9];
extern char szSpeedName[6];
extern char szXPosName[10];
extern char szYPosName[10];
extern char szXVelocityName[10];
extern char szLeavesName[7];
extern char szPauseName[16];

void GetIniEntries(void);
void GetIniSettings(void);
BOOL WriteProfileInt(LPCSTR szSection, LPCSTR szKey, INT16 i);
void ReportWriteFailure(HWND hDlg);

// animation.cpp
LRESULT CALLBACK ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// configure.cpp
BOOL RegisterDialogClasses(HINSTANCE hInst);
BOOL CALLBACK ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// unlock.cpp, change.cpp
BOOL CALLBACK DlgGetPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK DlgInvalidPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK DlgChangePassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

#endif  // TOLVANE_SKELETON_H
