// Window classes: the table RegisterClass fills, looked up by name with the
// letter case ignored, and the atom table their names share with registered
// messages.
#include <strings.h>

#include "user/class.h"
#include "user/window.h"

namespace platform::user {

namespace {
// Keeps window classes and the atoms of their names in one process-wide table. RegisterClass
// validates its input, takes an atom through find_atom and stores a filled WindowClass, which
// UnregisterClass can later remove. Atoms have no removal of their own: each is numbered by its
// index, so erasing one would renumber those after it. Only reset_classes drops them, together
// with the classes.
struct Table {
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::vector<std::string> atoms;
};

Table& table() {
    static Table t;
    return t;
}

std::vector<std::shared_ptr<WindowClass>>& classes() { return table().classes; }

bool valid_name(LPCSTR name) { return name && !IS_INTRESOURCE(name) && *name; }

// Atoms of names live in 0xC000..0xFFFF, as on the original.
constexpr size_t kFirstAtom = 0xC000;
}  // namespace

std::shared_ptr<WindowClass> find_class(const char* name) {
    if (!valid_name(name)) return nullptr;
    for (auto& c : classes())
        if (strcasecmp(c->name.c_str(), name) == 0) return c;
    return nullptr;
}

ATOM find_atom(const char* name, bool add) {
    auto& atoms = table().atoms;
    for (size_t i = 0; i < atoms.size(); ++i)
        if (strcasecmp(atoms[i].c_str(), name) == 0) return static_cast<ATOM>(kFirstAtom + i);
    // An index up to 0x3FFF fits: with 0x3FFF names stored, one more gets atom 0xFFFF, and after
    // that every new name gives 0.
    if (!add || atoms.size() > 0xFFFF - kFirstAtom) return 0;
    atoms.emplace_back(name);
    return static_cast<ATOM>(kFirstAtom + atoms.size() - 1);
}

void reset_classes() { table() = Table{}; }

}  // namespace platform::user

using namespace platform::user;

ATOM WINAPI RegisterClass(const WNDCLASS FAR* lpwc) {
    if (!lpwc || !lpwc->lpfnWndProc || !valid_name(lpwc->lpszClassName)) return 0;
    if (lpwc->cbWndExtra < 0 || lpwc->cbWndExtra > 1024) return 0;
    // Runs before find_atom, so a duplicate, even one differing only in letter case, adds nothing.
    // A name already in the atom table without a class keeps its existing atom.
    if (find_class(lpwc->lpszClassName)) return 0;
    ATOM atom = find_atom(lpwc->lpszClassName, true);
    if (!atom) return 0;
    auto c = std::make_shared<WindowClass>();
    c->name = lpwc->lpszClassName;
    c->style = lpwc->style;
    c->proc = lpwc->lpfnWndProc;
    c->cbWndExtra = lpwc->cbWndExtra;
    c->instance = lpwc->hInstance;
    c->icon = lpwc->hIcon;
    c->cursor = lpwc->hCursor;
    c->background = lpwc->hbrBackground;
    classes().push_back(c);
    return atom;
}

BOOL WINAPI UnregisterClass(LPCSTR lpszClassName, HINSTANCE) {
    auto c = find_class(lpszClassName);
    if (!c) return FALSE;
    // Compares the class object itself, not its name, over the windows below the desktop.
    if (find_below(desktop(), [&c](const Window* w) { return w->cls == c; })) return FALSE;  // still in use
    std::erase(classes(), c);
    return TRUE;
}

int WINAPI GetClassName(HWND hwnd, LPSTR lpszClassName, int cchClassName) {
    Window* w = find_window(hwnd);
    if (!w || !lpszClassName || cchClassName <= 0) return 0;
    // One byte is kept for the terminator: "Button" with a count of 5 gives "Butt" and returns 4.
    size_t n = std::min<size_t>(w->cls->name.size(), cchClassName - 1);
    w->cls->name.copy(lpszClassName, n);
    lpszClassName[n] = '\0';
    return static_cast<int>(n);
}
