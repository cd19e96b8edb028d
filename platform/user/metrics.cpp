// System metrics of a VGA-like display whose size the backend gives, and the
// warning beep, which this machine keeps silent.
#include "gdi/framebuffer.h"
#include "user/window.h"

int WINAPI GetSystemMetrics(int nIndex) {
    const platform::Framebuffer& fb = platform::screen();
    switch (nIndex) {
    case SM_CXSCREEN: return fb.width();
    case SM_CYSCREEN: return fb.height();
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 4;
    case SM_CXICON: case SM_CYICON: return 32;
    case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_PENWINDOWS: return 0;  // no pen extensions
    }
    return 0;
}

void WINAPI MessageBeep(UINT) {}
