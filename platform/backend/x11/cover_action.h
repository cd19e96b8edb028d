// What the guard's cover does about one event of the server's, decided
// apart from doing it: the cover's defence as a table of cases.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

enum class CoverAction {
    not_ours,         // not about the cover's defence: translated as input
    none,             // about the cover, and nothing to do
    destroy_window,   // a window another client made inside a cover
    restore,          // the covers put right and the input taken again, once for the batch
    raise_overlays,   // something over an overlay window: raised, then restore
    report_ungrab,    // the server broke the grabs: said, then restore
    take_mark_again,  // another client took the display's mark
    unshape,          // a shape set on a window of the chain
    delete_opacity,   // a cover made see-through for a compositor
    screen_changed,   // the root changed size
};

// The windows of the chain and the numbers the decision needs.
struct CoverChain {
    std::vector<Window> covers;    // the covers and the obscurers
    std::vector<Window> overlays;  // the Composite overlay windows in use
    Atom opacity = None;
    Window mark = None;  // the owner of the display's mark
    int shape_event_base = -1;
    int randr_event_base = -1;
    bool is_cover(Window w) const;
    bool is_overlay(Window w) const;
};

CoverAction cover_action(const XEvent& e, const CoverChain& chain);

}  // namespace platform::x11
