// Icons: an image and its mask, loaded from the program's resources or drawn
// for the system's own IDI_ icons.
#pragma once

#include <windows.h>

#include "core/geometry.h"
#include "core/handles.h"
#include "gdi/dib.h"

namespace platform {

class Icon : public OfKind<Kind::icon> {
public:
    explicit Icon(IconImage image) : image(std::move(image)) {}
    Size size() const { return {image.colour.width, image.colour.height}; }
    IconImage image;
};

namespace gdi {
// The size an icon draws at (a static icon control takes it), 0 x 0 for a
// handle that is not an icon.
Size icon_size(HICON hicon);
}  // namespace gdi

}  // namespace platform
