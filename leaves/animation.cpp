// The saver window's procedure and the leaf animation: at every tick one
// green leaf of random size and place is stamped onto the screen, until a
// pile is complete and the next tick clears it.
#include "leaves/animation.h"

#include "skeleton/skeleton.h"

#define ID_TIMER 200
#define RAND_LIMIT 32767

static HBITMAP hbmImage;
static UINT wTimer;
static INT16 compteur;
static INT16 xPos;
static INT16 yPos;

namespace leaves {

static DWORD dwRandState = 1;

int rand(void)
{
    dwRandState = dwRandState * 214013UL + 2531011UL;
    return (int)((dwRandState >> 16) & 0x7FFF);
}

// r = t div (32767 div nScreen) runs over the screen and a bit past it; a
// leaf that would start within its own length of the edge starts at r. A
// screen of 0 or more than 32767 pixels would make the divisor 0: it is
// kept at 1 or more, so the place stays within 0 to 32767.
INT16 LeafPlace(int t, int nScreen, INT16 nImage)
{
    int q = nScreen > 0 ? RAND_LIMIT / nScreen : RAND_LIMIT;
    INT16 nPos;

    if (q < 1)
        q = 1;
    nPos = (INT16)(t / q - nImage);
    if (nPos < 0)
        nPos = (INT16)(nPos + nImage);
    return nPos;
}

// The exact integer form of the scale: (nImage * i) div 32767 equals the
// truncated nImage * (i / 32767.0) for every i.
INT16 LeafScale(INT16 nImage, INT16 i)
{
    return (INT16)((LONG)nImage * i / RAND_LIMIT);
}

// Stamps one leaf. The three draws (scale, x, y) are made, and the leaf is
// counted, even when nothing can be drawn.
static void MoveImage(HWND hWnd)
{
    INT16 i;
    BITMAP bm = {};
    HDC hDC, hMemDC;
    HBITMAP hbmOld;

    compteur++;
    GetObject(hbmImage, sizeof(BITMAP), &bm);
    hDC = GetDC(hWnd);

    // 32766 and 32767 both give full size.
    i = (INT16)rand();
    if (i != RAND_LIMIT)
        i++;
    xPos = LeafPlace(rand(), GetSystemMetrics(SM_CXSCREEN), bm.bmWidth);
    yPos = LeafPlace(rand(), GetSystemMetrics(SM_CYSCREEN), bm.bmHeight);

    hMemDC = CreateCompatibleDC(hDC);
    hbmOld = (HBITMAP)SelectObject(hMemDC, hbmImage);
    if (hbmOld) {
        // WHITEONBLACK ORs the dropped rows and columns into the kept ones,
        // so thin green parts survive a shrink; SRCPAINT ORs the stamp onto
        // the screen, so the black around the leaf stays transparent.
        SetStretchBltMode(hDC, WHITEONBLACK);
        StretchBlt(hDC, xPos, yPos, LeafScale(bm.bmWidth, i), LeafScale(bm.bmHeight, i), hMemDC, 0, 0,
                   bm.bmWidth, bm.bmHeight, SRCPAINT);
        SelectObject(hMemDC, hbmOld);
    }
    DeleteDC(hMemDC);
    ReleaseDC(hWnd, hDC);
}

}  // namespace leaves

static void ClearScreen(HWND hWnd)
{
    RECT rc;
    HDC hDC;

    GetClientRect(hWnd, &rc);
    hDC = GetDC(hWnd);
    FillRect(hDC, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ReleaseDC(hWnd, hDC);
}

LRESULT CALLBACK ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RECT rc;

    switch (msg) {
    case WM_CREATE:
        GetIniEntries();
        GetIniSettings();
        hbmImage = LoadBitmap(hMainInstance, szDIBName);
        wTimer = SetTimer(hWnd, ID_TIMER, wElapse, NULL);
        break;

    case WM_DESTROY:
        if (hbmImage)
            DeleteObject(hbmImage);
        if (wTimer)
            KillTimer(hWnd, ID_TIMER);
        sndPlaySound(NULL, 0);
        break;

    case WM_ERASEBKGND:
        GetClientRect(hWnd, &rc);
        FillRect((HDC)wParam, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
        return 0L;

    case WM_TIMER:
        // The complete pile stays up for one interval; the clear and the
        // first leaf of the next pile come on the same tick.
        if (compteur >= nLeaves) {
            ClearScreen(hWnd);
            compteur = 0;
        }
        leaves::MoveImage(hWnd);
        break;
    }
    return DefScreenSaverProc(hWnd, msg, wParam, lParam);
}
