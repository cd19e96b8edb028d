// The cover's decisions, one event at a time.
#include "backend/x11/cover_action.h"

#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>

namespace platform::x11 {

bool CoverChain::is_cover(Window w) const {
    return w != None && std::find(covers.begin(), covers.end(), w) != covers.end();
}

bool CoverChain::is_overlay(Window w) const {
    return w != None && std::find(overlays.begin(), overlays.end(), w) != overlays.end();
}

CoverAction cover_action(const XEvent& e, const CoverChain& chain) {
    switch (e.type) {
        case CreateNotify:
            return chain.is_cover(e.xcreatewindow.parent) ? CoverAction::destroy_window : CoverAction::not_ours;
        case MapNotify:
            // Another window came up, over the root or inside a cover; or an
            // overlay window mapped again.
            return chain.is_cover(e.xmap.window) ? CoverAction::none : CoverAction::restore;
        case UnmapNotify:
        case DestroyNotify:
        case ReparentNotify:
        case ConfigureNotify:
        case CirculateNotify:
        case GravityNotify: return CoverAction::restore;
        case VisibilityNotify:
            // A window raised over the overlay window itself: the server
            // keeps no window above it for us, and does not list it among
            // the root's children, so this is the only word of it.
            return e.xvisibility.state == VisibilityUnobscured ? CoverAction::none : CoverAction::raise_overlays;
        case FocusOut:
            // The grabs broken by the server (XF86Ungrab), taken by another
            // client after that, or the focus taken away: all come back with
            // the covers, which may be what lost them (an unmap reported in
            // the same batch: the focus cannot go to a cover not yet mapped).
            if (e.xfocus.detail == NotifyInferior) return CoverAction::none;
            return e.xfocus.mode == NotifyUngrab ? CoverAction::report_ungrab : CoverAction::restore;
        case FocusIn:
            // Another client's grab let go: the focus comes back to us.
            return e.xfocus.mode == NotifyUngrab ? CoverAction::restore : CoverAction::none;
        case SelectionClear:
            return e.xselectionclear.window == chain.mark && chain.mark != None ? CoverAction::take_mark_again
                                                                                 : CoverAction::none;
        case PropertyNotify:
            return e.xproperty.atom == chain.opacity && e.xproperty.state == PropertyNewValue
                       ? CoverAction::delete_opacity
                       : CoverAction::none;
        default:
            if (chain.shape_event_base >= 0 && e.type == chain.shape_event_base + ShapeNotify) {
                const XShapeEvent& shape = reinterpret_cast<const XShapeEvent&>(e);
                // An overlay window's input shape is the compositor's to set;
                // its bounding shape is what shows the screen.
                if (!shape.shaped || (chain.is_overlay(shape.window) && shape.kind == ShapeInput)) return CoverAction::none;
                return chain.is_cover(shape.window) || chain.is_overlay(shape.window) ? CoverAction::unshape
                                                                                      : CoverAction::none;
            }
            if (chain.randr_event_base >= 0 && e.type == chain.randr_event_base + RRScreenChangeNotify)
                return CoverAction::screen_changed;
            return CoverAction::not_ours;
    }
}

}  // namespace platform::x11
