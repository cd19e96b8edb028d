// Our own Windows 3.1 API: the only header the saver code includes.
// Types keep their 16-bit widths where behaviour depends on them; every entry
// point fails the Windows way (0, FALSE, NULL) and never throws.
#ifndef TOLVANE_WINDOWS_H
#define TOLVANE_WINDOWS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Calling conventions and pointer qualifiers: meaningless on a flat model.
#define FAR
#define NEAR
#define PASCAL
#define CALLBACK
#define WINAPI
#define EXPORT

#ifndef NULL
#define NULL nullptr
#endif
#define TRUE 1
#define FALSE 0

// ---------------------------------------------------------------------------
// Basic types.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits, because a plain C++ long is 64 bits wide on many Unix systems and would change
// how packed message values wrap and shift.
typedef int32_t LONG;
typedef uint16_t UINT;  // 16 bits, as on the original platform
// Signed and 16 bits wide, so a masked style must be compared with zero before it is stored: style
// & WS_VISIBLE gives 0x10000000, whose low word is 0, and would be kept as FALSE.
typedef int16_t BOOL;
typedef int16_t INT16;  // the original's `int`, where the width matters
// Has room for one id, flag word or handle. A COLORREF or a pair of coordinates needs the 32 bits
// of LPARAM.
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef char FAR* LPSTR;
typedef const char FAR* LPCSTR;
typedef char NEAR* PSTR;
typedef void FAR* LPVOID;
// Holds red in the low byte, then green, then blue, so a colour prints in hex as 0x00BBGGRR rather
// than in web order.
typedef DWORD COLORREF;
typedef WORD ATOM;

// Handles are 16-bit values from one table inside the platform.
typedef WORD HANDLE;
// This and the handle types below are aliases of one integer type. The compiler therefore accepts
// an HDC where an HWND is wanted, and functions cannot be overloaded on the kind of handle.
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBITMAP;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HFONT;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HMENU;
typedef HANDLE HRSRC;
typedef HANDLE HGLOBAL;
typedef HANDLE HTASK;

#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
// The value is made unsigned before the shift, so a negative LONG brings in zeros, not sign bits.
// The result is unsigned too: a coordinate of -5 comes out as 65531 and needs a cast to INT16 to
// become negative again.
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w) & 0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
// Each half is cut to 16 bits before they are joined, or a negative low half would overwrite the
// high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(low, high) ((LONG)(((WORD)(low)) | (((DWORD)((WORD)(high))) << 16)))
#define MAKELPARAM(low, high) ((LPARAM)MAKELONG(low, high))
#define MAKELRESULT(low, high) ((LRESULT)MAKELONG(low, high))
// Reads the bytes of the argument in place, so it needs a 32-bit variable, not an expression. On a
// little-endian machine the low word lands in x and the high word in y, and both keep their sign
// because POINT's fields are INT16.
#define MAKEPOINT(l) (*((POINT FAR*)&(l)))

// Integer resource ids travel in the pointer, as on the original platform.
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))
// Test this before reading a name as text, since an id in pointer form points at no string. A null
// pointer passes the test as well, as id 0.
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)

// Two 16-bit fields make exactly the 32 bits that MAKEPOINT reads from an LPARAM; widening them
// would break that.
typedef struct tagPOINT {
    INT16 x;
    INT16 y;
} POINT, FAR* LPPOINT;

// By the GDI convention right and bottom lie just outside the area, so width is right - left with
// no 1 added. The subtraction is done in int, but storing a result above 32767 in an INT16 wraps.
typedef struct tagRECT {
    INT16 left;
    INT16 top;
    INT16 right;
    INT16 bottom;
} RECT, FAR* LPRECT;
typedef const RECT FAR* LPCRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, FAR* LPMSG;

// Callbacks. A message-filter hook receives the message record itself: a
// 32-bit LPARAM cannot carry a pointer on this machine.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// The 16-bit result can say "handled" or carry a brush handle, but not a full LRESULT. By the
// Windows convention a 32-bit answer goes through DWL_MSGRESULT.
typedef BOOL(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPMSG lpMsg);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT, DWORD);
// In C++ the empty list means no parameters at all, so a pointer kept in this type has to be cast
// back to its real signature before it is called.
typedef int(CALLBACK* FARPROC)();

// The fields have no default values, so a local WNDCLASS holds garbage until each one is set.
// Clear the structure or fill in all ten fields before RegisterClass.
typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, FAR* LPWNDCLASS;

// The geometry runs backwards, cy, cx, y, x, so a positional initializer written in the usual x,
// y, width, height order would swap them silently.
typedef struct tagCREATESTRUCT {
    // A full-width pointer, unlike an LPARAM, so the creator can hand the new window the address
    // of an object here.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT16 cy;
    INT16 cx;
    INT16 y;
    INT16 x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, FAR* LPCREATESTRUCT;

// Belongs to one BeginPaint and EndPaint pair: the structure BeginPaint filled is the one to pass
// back, and hdc is not to be used after that.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT, FAR* LPPAINTSTRUCT;

// The pointer at the end makes this larger than the 16-bit structure, so pass sizeof(BITMAP) to
// GetObject, not a fixed size. By the GDI rule rows are padded to whole words: a monochrome row of
// 17 pixels takes bmWidthBytes of 4, not 3.
typedef struct tagBITMAP {
    INT16 bmType;
    INT16 bmWidth;
    INT16 bmHeight;
    INT16 bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    void FAR* bmBits;
} BITMAP, FAR* LPBITMAP;

// ---------------------------------------------------------------------------
// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Makes GetMessage return 0, which is what ends a message loop; it is not dispatched to a window.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
// One message serves every kind of control here. By the Windows 3.1 packing wParam is the device
// context, and lParam has the control's window in its low word and its kind in the high word.
#define WM_CTLCOLOR 0x0019
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NCCREATE 0x0081
// Follows WM_DESTROY and is the last message a window gets, so state kept for the window can be
// released here but not earlier.
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// Keys pressed with Alt held arrive as this instead of WM_KEYDOWN, so code that watches for any
// key has to handle both.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
// Packed the 16-bit way: wParam is the control's id, the low word of lParam its window and the
// high word the notification code. Code written for the 32-bit packing would look for the code in
// wParam.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_USER 0x0400

// Dialog, button, edit and static control messages.
#define DM_GETDEFID (WM_USER + 0)
// Numbers from WM_USER up mean something different to each window class. WM_USER + 1 is
// DM_SETDEFID to a dialog, BM_SETCHECK to a button, EM_SETSEL to an edit and STM_GETICON to a
// static, so a message sent to the wrong kind of window does something else instead of failing.
#define DM_SETDEFID (WM_USER + 1)
// Goes in the high word of the answer to DM_GETDEFID, with the id in the low word, which tells a
// real default button from a plain 0 answer.
#define DC_HASDEFID 0x534B
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
// BM_GETSTATE's bits: the check state in the low two, then pushed and focused.
#define BST_CHECKMASK 0x0003
// A flag beside the two-bit check state, so mask before comparing: a state of 0x0005 is pushed,
// and 0x0005 & BST_CHECKMASK leaves 1 for checked.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)
#define EM_GETSEL (WM_USER + 0)
// In the Windows 3.1 form both ends of the selection travel in lParam, start in the low word and
// end in the high word.
#define EM_SETSEL (WM_USER + 1)
#define EM_LIMITTEXT (WM_USER + 21)
#define STM_SETICON (WM_USER + 0)
#define STM_GETICON (WM_USER + 1)

// Notification codes, in the high word of WM_COMMAND's lParam.
#define BN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// The same bit as DLGC_WANTALLKEYS, so an answer cannot tell the two names apart.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// WM_ACTIVATE states.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// System commands (WM_SYSCOMMAND wParam).
#define SC_SIZE 0xF000
// Windows uses the low four bits of a WM_SYSCOMMAND wParam itself. Mask them off before comparing:
// 0xF012 & 0xFFF0 is 0xF010, which is SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_HOTKEY 0xF150

// Hit-test codes.
#define HTERROR (-2)
// The negative codes change when they pass through a word: LOWORD of -1 is 65535. Cast the word to
// INT16 before comparing it with these.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTBORDER 18

// WM_MOUSEACTIVATE's answers.
#define MA_ACTIVATE 1
// The two answers ending in EAT also throw away the mouse click that caused the question, so the
// window does not see a button message for it.
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// ---------------------------------------------------------------------------
// Styles.
#define WS_OVERLAPPED 0x00000000L
// The top bit, so a style held in a LONG is negative once this is set. Test styles with & and not
// by size or sign.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Equal to WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). A nonzero style & WS_CAPTION may be
// just a border, so a test for a caption has to compare the masked value with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// Starts a group that runs up to the next control with this bit. GetNextDlgGroupItem moves within
// such a group, so the control after the last radio button needs the bit too.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// WS_ bits fill the high word and the styles of each class the low word, so these values overlap:
// 0x01 is DS_ABSALIGN for a dialog, SS_CENTER for a static, BS_DEFPUSHBUTTON for a button and
// ES_CENTER for an edit.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_NOPREFIX 0x80L

// Button kinds are numbers in the low four bits, not flags. BS_AUTOCHECKBOX (3) contains the bits
// of BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2), so mask with 0x0F and compare for equality.
#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_AUTORADIOBUTTON 0x09L

// The alignment is a number in the low two bits, and left is 0, so it cannot be found with &. The
// ES_ values from 0x0004 up are separate flags.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L

// ---------------------------------------------------------------------------
// Window words, system metrics, show commands, relationships.
#define GWL_WNDPROC (-4)
// Negative offsets name the window's built-in values; offsets from 0 up address the cbWndExtra
// bytes. GWW_ offsets go with the Word functions and GWL_ with the Long ones.
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Not negative like the offsets above, so it addresses the extra bytes and has this meaning only
// for a dialog window.
#define DWL_MSGRESULT 0

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_PENWINDOWS 41

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// The NO flags each hold one thing back, so passing 0 to SetWindowPos asks for move, resize,
// restacking and activation together.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
// The same value as a null handle, so a 0 for hwndInsertAfter means the top of the stack, not
// "leave the order alone"; SWP_NOZORDER says that.
#define HWND_TOP ((HWND)0)

// Queue, keyboard and mouse.
#define PM_NOREMOVE 0x0000
// Without this bit PeekMessage leaves the message queued, and a loop that goes on while messages
// are found would see the same one again.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// These are bits of a mouse message's wParam, while the VK_ values are key numbers. The middle
// button is 0x0010 here but 0x04 as VK_MBUTTON.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// The ten keypad digits are consecutive, so vk - VK_NUMPAD0 is the digit: 0x65 gives 5.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// F1 to F12 are consecutive, so vk - VK_F1 + 1 is the key's number: 0x79 gives 10.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91

// Hooks.
#define WH_MSGFILTER (-1)
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_MOVE 3

// Dialog results and message boxes.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ICONHAND 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
// Icons are numbers within this mask, not flags: MB_ICONEXCLAMATION (0x30) has the bits of both
// MB_ICONHAND and MB_ICONQUESTION. For a style of 0x1031 the mask leaves 0x30, and MB_TYPEMASK
// leaves 1, MB_OKCANCEL.
#define MB_ICONMASK 0x00F0
#define MB_TYPEMASK 0x000F
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000

// Menus.
#define MF_BYCOMMAND 0x0000
// Zero, like MF_BYCOMMAND, so it cannot be tested with &: an item is enabled when both MF_GRAYED
// and MF_DISABLED are clear.
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_BYPOSITION 0x0400

// Stock resources.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
// The same number as IDI_APPLICATION. The function it is passed to, LoadCursor or LoadIcon,
// decides which resource is meant.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)

// Help engine.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003

// ---------------------------------------------------------------------------
// GDI constants.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
// For RGB(255, 128, 0), which is 0x000080FF, the cast to WORD leaves 0x80FF and the shift gives
// 0x80, or 128.
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

#define WHITE_BRUSH 0
// Brushes and pens share one numbering, because GetStockObject takes a bare index and returns an
// untyped handle.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

#define SRCCOPY 0x00CC0020L
// The third byte from the right is a truth table over pattern (0xF0), source (0xCC) and
// destination (0xAA). Here 0xCC | 0xAA is 0xEE, SRCAND is 0xCC & 0xAA or 0x88, and SRCINVERT is
// 0xCC ^ 0xAA or 0x66.
#define SRCPAINT 0x00EE0086L
#define SRCAND 0x008800C6L
#define SRCINVERT 0x00660046L
#define PATCOPY 0x00F00021L
#define DSTINVERT 0x00550009L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L

#define TRANSPARENT 1
#define OPAQUE 2

#define PS_SOLID 0
#define PS_DOT 2
#define PS_NULL 5

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
// Takes effect together with DT_SINGLELINE, as does DT_BOTTOM; wrapped text starts at the top.
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
// Measures instead of drawing: DrawText changes the rectangle to fit the text, so pass a copy if
// the original is still needed.
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20

// Multimedia.
#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001

// ---------------------------------------------------------------------------
// The program's entry, supplied by the saver code.
int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int cmdShow);

// KERNEL -------------------------------------------------------------------
UINT WINAPI GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault, LPCSTR lpszFile);
int WINAPI GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault,
                                   LPSTR lpszReturnBuffer, int cbReturnBuffer, LPCSTR lpszFile);
BOOL WINAPI WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString,
                                      LPCSTR lpszFile);

FARPROC WINAPI MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
// Call this after the last use of the pointer MakeProcInstance returned, and pass that pointer
// rather than the original procedure.
void WINAPI FreeProcInstance(FARPROC lpProc);
FARPROC WINAPI GetProcAddress(HINSTANCE hModule, LPCSTR lpszProcName);

int WINAPI LoadString(HINSTANCE hInstance, UINT idResource, LPSTR lpszBuffer, int cbBuffer);

int WINAPI lstrlen(LPCSTR lpsz);
LPSTR WINAPI lstrcpy(LPSTR lpszDest, LPCSTR lpszSrc);
LPSTR WINAPI lstrcat(LPSTR lpszDest, LPCSTR lpszSrc);
int WINAPI lstrcmp(LPCSTR lpsz1, LPCSTR lpsz2);
int WINAPI lstrcmpi(LPCSTR lpsz1, LPCSTR lpsz2);
LPSTR WINAPI AnsiUpper(LPSTR lpsz);
LPSTR WINAPI AnsiLower(LPSTR lpsz);
// Takes no buffer size, so the caller has to provide room for the longest result and its
// terminator.
int wsprintf(LPSTR lpszOut, LPCSTR lpszFormat, ...);
int WINAPI wvsprintf(LPSTR lpszOut, LPCSTR lpszFormat, va_list args);

// USER: classes and windows ------------------------------------------------
ATOM WINAPI RegisterClass(const WNDCLASS FAR* lpwc);
BOOL WINAPI UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInstance);
// For a child window hmenu carries the control's id instead of a menu, the id that GetDlgItem
// looks for.
HWND WINAPI CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                           int x, int y, int nWidth, int nHeight, HWND hwndParent, HMENU hmenu,
                           HINSTANCE hinst, void FAR* lpvCreateParams);
#define CreateWindow(cls, name, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowEx(0L, cls, name, style, x, y, w, h, parent, menu, inst, param)
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI IsWindow(HWND hwnd);
BOOL WINAPI IsWindowVisible(HWND hwnd);
BOOL WINAPI IsWindowEnabled(HWND hwnd);
BOOL WINAPI IsChild(HWND hwndParent, HWND hwnd);
BOOL WINAPI EnableWindow(HWND hwnd, BOOL fEnable);
BOOL WINAPI ShowWindow(HWND hwnd, int nCmdShow);
void WINAPI MoveWindow(HWND hwnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL fRepaint);
BOOL WINAPI SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int x, int y, int cx, int cy, UINT fuFlags);
void WINAPI BringWindowToTop(HWND hwnd);
void WINAPI GetWindowRect(HWND hwnd, LPRECT lprc);
void WINAPI GetClientRect(HWND hwnd, LPRECT lprc);
void WINAPI ClientToScreen(HWND hwnd, LPPOINT lppt);
void WINAPI ScreenToClient(HWND hwnd, LPPOINT lppt);
HWND WINAPI WindowFromPoint(POINT pt);
HWND WINAPI ChildWindowFromPoint(HWND hwndParent, POINT pt);
void WINAPI SetWindowText(HWND hwnd, LPCSTR lpsz);
int WINAPI GetWindowText(HWND hwnd, LPSTR lpsz, int cbMax);
int WINAPI GetWindowTextLength(HWND hwnd);
HWND WINAPI GetParent(HWND hwnd);
HWND WINAPI GetWindow(HWND hwnd, UINT fuRel);
HWND WINAPI GetDesktopWindow(void);
WORD WINAPI GetWindowWord(HWND hwnd, int nOffset);
WORD WINAPI SetWindowWord(HWND hwnd, int nOffset, WORD nVal);
LONG WINAPI GetWindowLong(HWND hwnd, int nOffset);
LONG WINAPI SetWindowLong(HWND hwnd, int nOffset, LONG nVal);
int WINAPI GetClassName(HWND hwnd, LPSTR lpszClassName, int cchClassName);

// USER: messages -------------------------------------------------------------
LRESULT WINAPI SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Queues the message and returns before it is handled, where SendMessage waits for the window
// procedure's result.
BOOL WINAPI PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI GetMessage(LPMSG lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
BOOL WINAPI PeekMessage(LPMSG lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove);
// Belongs before DispatchMessage in the loop, as it is what turns a WM_KEYDOWN into a following
// WM_CHAR.
BOOL WINAPI TranslateMessage(const MSG FAR* lpmsg);
LONG WINAPI DispatchMessage(const MSG FAR* lpmsg);
void WINAPI PostQuitMessage(int nExitCode);
LRESULT WINAPI DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProc(WNDPROC wndprcPrev, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
UINT WINAPI RegisterWindowMessage(LPCSTR lpsz);
// Milliseconds in 32 bits, which wrap to 0 after about 49.7 days. Compare times by unsigned
// subtraction, which survives the wrap: 0x00000010 - 0xFFFFFFF0 is 0x20, or 32 ms.
DWORD WINAPI GetTickCount(void);
DWORD WINAPI GetMessagePos(void);
LONG WINAPI GetMessageTime(void);

// The 16-bit timeout ends at 65535 ms. A request for 70000 would be cut to 4464, so longer waits
// have to count several ticks.
UINT WINAPI SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL WINAPI KillTimer(HWND hwnd, UINT idTimer);

// USER: painting -------------------------------------------------------------
void WINAPI InvalidateRect(HWND hwnd, LPCRECT lprc, BOOL fErase);
void WINAPI ValidateRect(HWND hwnd, LPCRECT lprc);
void WINAPI UpdateWindow(HWND hwnd);
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT lpps);
void WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT FAR* lpps);
HDC WINAPI GetDC(HWND hwnd);
HDC WINAPI GetWindowDC(HWND hwnd);
// Pairs with GetDC and GetWindowDC. A context from BeginPaint goes back through EndPaint, and one
// from CreateCompatibleDC through DeleteDC.
int WINAPI ReleaseDC(HWND hwnd, HDC hdc);

// USER: focus, activation, input -------------------------------------------
HWND WINAPI SetFocus(HWND hwnd);
HWND WINAPI GetFocus(void);
HWND WINAPI SetActiveWindow(HWND hwnd);
HWND WINAPI GetActiveWindow(void);
HWND WINAPI SetCapture(HWND hwnd);
void WINAPI ReleaseCapture(void);
HWND WINAPI GetCapture(void);
// The 0x8000 bit tells that the key is down and the low bit that it is toggled, as for Caps Lock,
// so a plain nonzero test mixes the two.
int WINAPI GetKeyState(int vkey);
int WINAPI GetAsyncKeyState(int vkey);
void WINAPI GetCursorPos(LPPOINT lppt);
void WINAPI SetCursorPos(int x, int y);
HCURSOR WINAPI SetCursor(HCURSOR hcur);
HCURSOR WINAPI LoadCursor(HINSTANCE hinst, LPCSTR lpszCursor);
// Moves a counter up or down rather than setting a state, so each hide needs one matching show.
int WINAPI ShowCursor(BOOL fShow);
void WINAPI MessageBeep(UINT uAlert);
int WINAPI GetSystemMetrics(int nIndex);
DWORD WINAPI GetSysColor(int nIndex);

// USER: hooks ----------------------------------------------------------------
HOOKPROC WINAPI SetWindowsHook(int idHook, HOOKPROC hkprc);
BOOL WINAPI UnhookWindowsHook(int idHook, HOOKPROC hkprc);
// The last argument is the address of the variable that keeps SetWindowsHook's result, so that
// variable has to outlive the hook.
LRESULT WINAPI DefHookProc(int code, WPARAM wParam, LPMSG lpMsg, HOOKPROC FAR* lplpfnNextHook);
BOOL WINAPI CallMsgFilter(LPMSG lpmsg, int nCode);

// USER: rectangles -----------------------------------------------------------
void WINAPI SetRect(LPRECT lprc, int left, int top, int right, int bottom);
void WINAPI SetRectEmpty(LPRECT lprc);
void WINAPI CopyRect(LPRECT lprcDst, LPCRECT lprcSrc);
void WINAPI OffsetRect(LPRECT lprc, int x, int y);
void WINAPI InflateRect(LPRECT lprc, int xAmt, int yAmt);
BOOL WINAPI IntersectRect(LPRECT lprcDst, LPCRECT lprcSrc1, LPCRECT lprcSrc2);
BOOL WINAPI UnionRect(LPRECT lprcDst, LPCRECT lprcSrc1, LPCRECT lprcSrc2);
BOOL WINAPI IsRectEmpty(LPCRECT lprc);
// The right and bottom edges are outside: a rectangle 0, 0, 10, 10 contains 9, 9 but not 10, 10.
BOOL WINAPI PtInRect(LPCRECT lprc, POINT pt);
BOOL WINAPI EqualRect(LPCRECT lprc1, LPCRECT lprc2);

// USER: resources ------------------------------------------------------------
HICON WINAPI LoadIcon(HINSTANCE hinst, LPCSTR pszicon);
BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON hicon);
HBITMAP WINAPI LoadBitmap(HINSTANCE hinst, LPCSTR lpszBitmap);

// USER: menus ----------------------------------------------------------------
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL fRevert);
BOOL WINAPI EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable);

// USER: dialogs ----------------------------------------------------------------
int WINAPI DialogBox(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
int WINAPI DialogBoxParam(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc, LPARAM lParamInit);
// Marks the dialog as finished but returns to its caller, so the dialog procedure still runs to
// its own return.
void WINAPI EndDialog(HWND hwndDlg, int nResult);
HWND WINAPI GetDlgItem(HWND hwndDlg, int idControl);
int WINAPI GetDlgCtrlID(HWND hwnd);
void WINAPI SetDlgItemText(HWND hwndDlg, int idControl, LPCSTR lpsz);
int WINAPI GetDlgItemText(HWND hwndDlg, int idControl, LPSTR lpsz, int cbMax);
void WINAPI SetDlgItemInt(HWND hwndDlg, int idControl, UINT uValue, BOOL fSigned);
// A result of 0 may be a real zero or a failure, and lpfTranslated tells which. A signed -5 comes
// back as 65531 in the 16-bit UINT and needs a cast to INT16.
UINT WINAPI GetDlgItemInt(HWND hwndDlg, int idControl, BOOL FAR* lpfTranslated, BOOL fSigned);
void WINAPI CheckDlgButton(HWND hwndDlg, int idButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hwndDlg, int idButton);
LRESULT WINAPI SendDlgItemMessage(HWND hwndDlg, int idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam);
// TRUE means the message has been dealt with; passing it on to TranslateMessage and
// DispatchMessage would handle it twice.
BOOL WINAPI IsDialogMessage(HWND hwndDlg, LPMSG lpmsg);
HWND WINAPI GetNextDlgTabItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious);
HWND WINAPI GetNextDlgGroupItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious);
void WINAPI MapDialogRect(HWND hwndDlg, LPRECT lprc);
LRESULT WINAPI DefDlgProc(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
int WINAPI MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);
BOOL WINAPI WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData);

// GDI ------------------------------------------------------------------------
HGDIOBJ WINAPI GetStockObject(int fnObject);
// Returns the object that was selected before. Keep it and select it again before deleting the new
// one, as an object still selected in a context must not be deleted.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ hgdiobj);
BOOL WINAPI DeleteObject(HGDIOBJ hgdiobj);
int WINAPI GetObject(HGDIOBJ hgdiobj, int cbBuffer, void FAR* lpvObject);
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);
// Pass a window's context for a colour bitmap: a new memory context holds a monochrome one, and
// the result would match that.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT cbPlanes, UINT cbBits, const void FAR* lpvBits);
HBRUSH WINAPI CreateSolidBrush(COLORREF clrref);
HPEN WINAPI CreatePen(int fnPenStyle, int nWidth, COLORREF clrref);
int WINAPI FillRect(HDC hdc, LPCRECT lprc, HBRUSH hbr);
int WINAPI FrameRect(HDC hdc, LPCRECT lprc, HBRUSH hbr);
void WINAPI InvertRect(HDC hdc, LPCRECT lprc);
void WINAPI DrawFocusRect(HDC hdc, LPCRECT lprc);
BOOL WINAPI Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
DWORD WINAPI MoveTo(HDC hdc, int nXPos, int nYPos);
// Stops one pixel short of the end point, so joined lines do not draw their shared corner twice.
BOOL WINAPI LineTo(HDC hdc, int nXEnd, int nYEnd);
COLORREF WINAPI SetPixel(HDC hdc, int nXPos, int nYPos, COLORREF clrref);
COLORREF WINAPI GetPixel(HDC hdc, int nXPos, int nYPos);
BOOL WINAPI PatBlt(HDC hdc, int nLeft, int nTop, int nWidth, int nHeight, DWORD fdwRop);
BOOL WINAPI BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc,
                   int nYSrc, DWORD dwRop);
BOOL WINAPI StretchBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest,
                       HDC hdcSrc, int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc,
                       DWORD dwRop);
int WINAPI SetStretchBltMode(HDC hdc, int fnStretchMode);
int WINAPI GetStretchBltMode(HDC hdc);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF clrref);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF clrref);
int WINAPI SetBkMode(HDC hdc, int fnBkMode);
BOOL WINAPI TextOut(HDC hdc, int nXStart, int nYStart, LPCSTR lpszString, int cbString);
int WINAPI DrawText(HDC hdc, LPCSTR lpsz, int cb, LPRECT lprc, UINT fuFormat);
// Width in the low word and height in the high word: 0x00100040 is 64 wide and 16 high.
DWORD WINAPI GetTextExtent(HDC hdc, LPCSTR lpszString, int cbString);

// Multimedia -----------------------------------------------------------------
BOOL WINAPI sndPlaySound(LPCSTR lpszSoundName, UINT fuOptions);

// Beyond Windows 3.1 ---------------------------------------------------------
// The hold after wrong passwords, kept outside the saver's own process: a
// saver the lock's guard starts again goes on from the hold of the one
// before it. Times are GetTickCount's.
void WINAPI GetPasswordHold(DWORD FAR* lpdwJudged, DWORD FAR* lpdwDelay);
// Replaces both values at once and passes them to the platform's listener, if there is one, before
// it returns.
void WINAPI SetPasswordHold(DWORD dwJudged, DWORD dwDelay);

#endif  // TOLVANE_WINDOWS_H
