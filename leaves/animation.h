// The leaf animation's own generator and the placing of a leaf, kept apart
// from the C library's rand by a namespace of their own.
#ifndef TOLVANE_LEAVES_ANIMATION_H
#define TOLVANE_LEAVES_ANIMATION_H

#include <windows.h>

namespace leaves {

// 0 to 32767; the state starts at 1 with the process and is never reseeded.
int rand(void);

// Where a leaf nImage pixels long starts on a screen nScreen pixels long,
// for the random value t.
INT16 LeafPlace(int t, int nScreen, INT16 nImage);

// A leaf side nImage pixels long drawn at the scale i / 32767 (i from 1 to
// 32767), truncated.
INT16 LeafScale(INT16 nImage, INT16 i);

}  // namespace leaves

#endif  // TOLVANE_LEAVES_ANIMATION_H
