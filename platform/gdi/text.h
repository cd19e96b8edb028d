// GDI's text services for USER's dialog manager and controls.
#pragma once

#include <windows.h>

#include "core/geometry.h"

namespace platform::gdi {

// The font dialogs and their controls draw with: the regular face, or the
// bold one (for captions and push buttons). Never deleted.
HFONT dialog_font(bool bold);
// The average character width and the height of the regular face: the base
// of dialog units (4 horizontal units to the width, 8 vertical to the height).
Size dialog_base_units();

}  // namespace platform::gdi
