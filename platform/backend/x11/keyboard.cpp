// Keysyms from the server, meanings from the key table.
#include "backend/x11/keyboard.h"

#include <X11/Xutil.h>

namespace platform::x11 {

keys::Press translate_key(XKeyEvent& e, keys::Keyboard& keyboard) {
    char text[8];
    KeySym typed = NoSymbol;
    // The layout's keysym for the modifiers held, AltGr and Shift included.
    XLookupString(&e, text, sizeof text, &typed, nullptr);
    // The key's own keysym, so that Shift+1 is still the key 1; the keypad
    // alone takes the one Num Lock chose, as its keys change meaning with it.
    const KeySym key = IsKeypadKey(typed) ? typed : XLookupKeysym(&e, 0);
    if (e.type != KeyPress) return {keys::virtual_key(static_cast<uint32_t>(key)), 0};
    const keys::Modifiers held{(e.state & ShiftMask) != 0, (e.state & ControlMask) != 0, (e.state & Mod1Mask) != 0};
    return keyboard.press(static_cast<uint32_t>(key), static_cast<uint32_t>(typed), held);
}

}  // namespace platform::x11
