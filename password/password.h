// The stored form of a password, shared by the unlock and change-password
// dialogs: the only way from a typed password to what the profile file holds.
#ifndef TOLVANE_PASSWORD_H
#define TOLVANE_PASSWORD_H

#include <windows.h>

// Room for a password: 20 characters and the terminator.
#define PASSWORD_BUFFER 21

INT16 TwiddleBits(BYTE FAR* pb, INT16 n);
void Encrypt(LPSTR lpsz);
void ConvertString(LPSTR lpsz);

// Wipes a buffer that held a typed password, in a way the compiler keeps.
void ClearPassword(LPSTR lpsz, int cb);

#endif  // TOLVANE_PASSWORD_H
