// The window tree as text, for tests and the `dump` script command. One line
// per window: top-level windows in z-order from the top, each child indented
// two blanks under its parent, then
//   CLASS "TEXT" (LEFT,TOP)-(RIGHT,BOTTOM) style=XXXXXXXX exstyle=XXXXXXXX
//   enabled=0|1 visible=0|1 focus=0|1 active=0|1 [checked=N default=0|1]
// with the rectangle in screen coordinates and the style in hex; checked and
// default only for BUTTON windows (BM_GETCHECK, and the BS_DEFPUSHBUTTON
// style). A password edit (EDIT with ES_PASSWORD) shows its length only:
// "<N characters>" in place of the quoted text.
#include <strings.h>

#include <cstdio>

#include "user/controls.h"
#include "user/focus.h"

namespace platform::user {

namespace {
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

void dump(const Window* w, int depth, std::string& out) {
    HWND hwnd = w->hwnd();
    bool button = strcasecmp(w->cls->name.c_str(), "BUTTON") == 0;
    bool password = strcasecmp(w->cls->name.c_str(), "EDIT") == 0 && (w->style & ES_PASSWORD);
    std::string text(1024, '\0');
    text.resize(GetWindowText(hwnd, text.data(), static_cast<int>(text.size())));
    Rect r = window_rect_screen(w);
    char line[256];
    std::snprintf(line, sizeof line,
                  " (%d,%d)-(%d,%d) style=%08X exstyle=%08X enabled=%d visible=%d focus=%d active=%d", r.left,
                  r.top, r.right, r.bottom, static_cast<unsigned>(w->style), static_cast<unsigned>(w->exstyle),
                  is_enabled(w) ? 1 : 0, is_visible(w) ? 1 : 0, focus_window() == hwnd ? 1 : 0, active_window() == hwnd ? 1 : 0);
    out += std::string(2 * depth, ' ') + w->cls->name + ' ';
    out += password ? "<" + std::to_string(text.size()) + " characters>" : quoted(text);
    out += line;
    if (button) {
        std::snprintf(line, sizeof line, " checked=%d default=%d",
                      static_cast<int>(SendMessage(hwnd, BM_GETCHECK, 0, 0)),
                      control_kind(w->style) == BS_DEFPUSHBUTTON ? 1 : 0);
        out += line;
    }
    out += '\n';
    if (!find_window(hwnd)) return;
    for (const Window* c : w->children) dump(c, depth + 1, out);
}
}  // namespace

std::string dump_window_tree() {
    std::string out;
    for (const Window* t : top_levels()) dump(t, 0, out);
    return out;
}

}  // namespace platform::user
