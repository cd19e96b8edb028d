// The multimedia system's sndPlaySound, on a machine with no sound system.
#include "windows.h"

// Stopping sound always works, since nothing is ever playing; playing fails.
BOOL WINAPI sndPlaySound(LPCSTR lpszSoundName, UINT) { return lpszSoundName == NULL ? TRUE : FALSE; }
