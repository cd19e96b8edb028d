// The password's stored form: upper-cased, then scrambled in place by guarded
// XOR steps. It runs one way only; nothing turns a stored form back.
#include "password/password.h"

// The last XOR partner of the first position of each pass. It is part of the
// profile file's format: a stored form made with another value never matches.
#define SCRAMBLE_CHAR 0xA5

// A step may produce only printable bytes that an INI file keeps intact: no
// control character, space, '=', '[' or ']', and nothing from 0x7F to 0x9F
// but the two curly quotes 0x91 and 0x92.
static BOOL IsAccepted(BYTE b)
{
    if (b >= 0x21 && b <= 0x7E)
        return b != '=' && b != '[' && b != ']';
    return b == 0x91 || b == 0x92 || b >= 0xA0;
}

INT16 TwiddleBits(BYTE FAR* pb, INT16 n)
{
    BYTE b = (BYTE)(*pb ^ LOBYTE(n));

    if (!IsAccepted(b))
        return 0;
    *pb = b;
    return 1;
}

// One pass from iFirst in steps of iStep (+1 forward, -1 backward). The
// neighbour is the byte this pass has just rewritten.
static void ScramblePass(LPSTR lpsz, INT16 n, INT16 iFirst, INT16 iStep)
{
    INT16 i, k;
    BYTE b;

    for (k = 0, i = iFirst; k < n; k++, i = (INT16)(i + iStep)) {
        b = (BYTE)lpsz[i];
        TwiddleBits(&b, n);
        if (i == iFirst) {
            TwiddleBits(&b, SCRAMBLE_CHAR);
        } else {
            TwiddleBits(&b, i);
            TwiddleBits(&b, (BYTE)lpsz[i - iStep]);
        }
        lpsz[i] = (char)b;
    }
}

void Encrypt(LPSTR lpsz)
{
    INT16 n = (INT16)lstrlen(lpsz);

    if (n >= 1)
        ScramblePass(lpsz, n, 0, 1);
    if (n >= 2)
        ScramblePass(lpsz, n, (INT16)(n - 1), -1);
}

void ConvertString(LPSTR lpsz)
{
    AnsiUpper(lpsz);
    Encrypt(lpsz);
}

void ClearPassword(LPSTR lpsz, int cb)
{
    volatile char* p = lpsz;

    while (cb-- > 0)
        *p++ = 0;
}
