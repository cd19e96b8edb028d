// A key event of the X server in the terms of the one key table
// (core/keys.h), for every client of ours that reads the keyboard.
#pragma once

#include <X11/Xlib.h>

#include "core/keys.h"

namespace platform::x11 {

// What a key press or release means, through the server's keyboard layout;
// `keyboard` holds a dead key from one press to the next.
keys::Press translate_key(XKeyEvent& e, keys::Keyboard& keyboard);

}  // namespace platform::x11
