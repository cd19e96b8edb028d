// Dialog templates as data: the dialog's frame and the controls to create in
// it, positions and sizes in dialog units, the way a resource script gives them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace platform::user {

struct DialogItem {
    int16_t id;
    const char* cls;   // "BUTTON", "EDIT", "STATIC" or a registered class
    const char* text;  // SS_ICON statics: the icon's resource, "#100" or a name
    int16_t x, y, cx, cy;
    DWORD style;       // WS_CHILD and WS_VISIBLE are implied
};

struct DialogTemplate {
    uint16_t id;
    int16_t x, y, cx, cy;  // cx, cy: the client area
    const char* caption;
    const char* font;  // with DS_SETFONT; "MS Sans Serif" and "Helv" are our dialog font
    int16_t point_size;
    DWORD style;
    std::span<const DialogItem> items;
};

// The program's templates, registered by main with its other resources.
void register_dialog_templates(std::span<const DialogTemplate> templates);

// The template `id` names (MAKEINTRESOURCE(n) or "#n"); nullptr when none.
const DialogTemplate* find_dialog_template(LPCSTR id);

}  // namespace platform::user
