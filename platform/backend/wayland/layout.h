// Where things stand on our one screen when the compositor decides where
// they stand on its own: the outputs laid out by their logical positions,
// and our desktop windows kept apart on the screen though the compositor
// places them where it likes.
#pragma once

#include <optional>
#include <vector>

#include "core/geometry.h"

namespace platform::wayland {

struct ScreenLayout {
    Size size;                 // the bounds of all outputs
    std::vector<Rect> shown;   // each output's part of the screen, in the order given
    Point origin;              // the compositor's position of the screen's top-left
};

// The outputs' logical rectangles in the compositor's space (which may
// start anywhere, negative included) as parts of one screen whose top-left
// is the outputs' top-left. Empty outputs (not yet told their size) take no
// room and show nothing.
ScreenLayout lay_out_outputs(const std::vector<Rect>& logical);

// Each desktop window shows its own rectangle of the screen, so two that
// overlap on it would show each other's pixels, wherever the compositor
// put them. The top-left a window of `size` must move to, so that it lies
// within `screen` and over none of `others`; nothing when `current` already
// does. Places are tried row by row from the top-left, at the edges of the
// others; when none is free it goes below them all.
std::optional<Point> place_apart(const Rect& current, const std::vector<Rect>& others, Size screen);

}  // namespace platform::wayland
