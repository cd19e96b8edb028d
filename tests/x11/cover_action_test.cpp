// What the guard's cover does about each event the server sends it, event
// by event: the decision apart from the server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <functional>

#include "backend/x11/cover_action.h"

namespace {

using platform::x11::CoverAction;
using platform::x11::CoverChain;

// The ids only have to differ from one another. They stand for windows on both sides of the
// decision: the cover's own, the shared overlay, and one belonging to some other client.
constexpr Window kCover = 0x200001, kObscurer = 0x200002, kOverlay = 0x300, kOther = 0x400001, kMark = 0x200003;
constexpr Atom kOpacity = 300, kOtherAtom = 301;
constexpr int kShapeBase = 64, kRandrBase = 89;

// Describes a guard on a server that has both extensions. The obscurer is listed among the covers,
// so the rules for the cover hold for it too, while the overlay window stands in a list of its own
// and is treated differently where its input shape is concerned.
CoverChain chain() {
    CoverChain c;
    c.covers = {kCover, kObscurer};
    c.overlays = {kOverlay};
    c.opacity = kOpacity;
    c.mark = kMark;
    c.shape_event_base = kShapeBase;
    c.randr_event_base = kRandrBase;
    return c;
}

// Sets the type first and then lets `fill` write the fields that matter for it. A case without a
// `fill` is one whose answer is expected from the type alone, such as DestroyNotify.
XEvent event(int type, const std::function<void(XEvent&)>& fill = {}) {
    XEvent e{};
    e.type = type;
    if (fill) fill(e);
    return e;
}

// The shape extension's event is not a member of the XEvent union, so its fields are written
// through a cast, as Xlib clients read them. Its number is not fixed either: the server hands out
// a base, here 64, and ShapeNotify is added to it.
XEvent shape(Window w, int kind, bool shaped) {
    XEvent e{};
    XShapeEvent& s = reinterpret_cast<XShapeEvent&>(e);
    s.type = kShapeBase + ShapeNotify;
    s.window = w;
    s.kind = kind;
    s.shaped = shaped;
    return e;
}

TEST(CoverAction, EachEventHasItsAnswer) {
    // Several rows differ in a single field to pin down where the answer changes. A FocusOut with
    // mode NotifyNormal asks for a restore, the same with NotifyUngrab is reported as a lost grab,
    // and with detail NotifyInferior it needs nothing, as the focus is still inside. Likewise a
    // bounding shape on the overlay window is undone, but an input shape there is left alone.
    struct Case {
        const char* what;
        XEvent e;
        // `none` and `not_ours` are kept apart: the first is an event the cover knows and has no
        // need to act on, the second, such as a key press or an expose, is one it doesn't handle.
        CoverAction action;
    } cases[] = {
        {"a window made inside the cover", event(CreateNotify, [](XEvent& e) { e.xcreatewindow.parent = kCover; }),
         CoverAction::destroy_window},
        {"a window made elsewhere", event(CreateNotify, [](XEvent& e) { e.xcreatewindow.parent = kOther; }),
         CoverAction::not_ours},
        {"another window mapped", event(MapNotify, [](XEvent& e) { e.xmap.window = kOther; }), CoverAction::restore},
        {"the cover mapped", event(MapNotify, [](XEvent& e) { e.xmap.window = kCover; }), CoverAction::none},
        {"the cover unmapped", event(UnmapNotify, [](XEvent& e) { e.xunmap.window = kCover; }), CoverAction::restore},
        {"the overlay window unmapped", event(UnmapNotify, [](XEvent& e) { e.xunmap.window = kOverlay; }),
         CoverAction::restore},
        {"the cover destroyed", event(DestroyNotify), CoverAction::restore},
        {"the cover reparented", event(ReparentNotify), CoverAction::restore},
        {"the cover or the overlay moved", event(ConfigureNotify), CoverAction::restore},
        {"a window restacked", event(CirculateNotify), CoverAction::restore},
        {"a window moved by gravity", event(GravityNotify), CoverAction::restore},
        {"the cover obscured", event(VisibilityNotify, [](XEvent& e) { e.xvisibility.state = VisibilityPartiallyObscured; }),
         CoverAction::raise_overlays},
        {"the cover unobscured", event(VisibilityNotify, [](XEvent& e) { e.xvisibility.state = VisibilityUnobscured; }),
         CoverAction::none},
        {"the focus taken", event(FocusOut, [](XEvent& e) { e.xfocus.mode = NotifyNormal; e.xfocus.detail = NotifyNonlinear; }),
         CoverAction::restore},
        {"the grabs broken by the server",
         event(FocusOut, [](XEvent& e) { e.xfocus.mode = NotifyUngrab; e.xfocus.detail = NotifyNonlinear; }),
         CoverAction::report_ungrab},
        {"the focus gone to a window inside",
         event(FocusOut, [](XEvent& e) { e.xfocus.mode = NotifyNormal; e.xfocus.detail = NotifyInferior; }),
         CoverAction::none},
        {"another client's grab let go", event(FocusIn, [](XEvent& e) { e.xfocus.mode = NotifyUngrab; }),
         CoverAction::restore},
        {"the focus back", event(FocusIn, [](XEvent& e) { e.xfocus.mode = NotifyNormal; }), CoverAction::none},
        {"made see-through",
         event(PropertyNotify, [](XEvent& e) { e.xproperty.atom = kOpacity; e.xproperty.state = PropertyNewValue; }),
         CoverAction::delete_opacity},
        {"see-through deleted",
         event(PropertyNotify, [](XEvent& e) { e.xproperty.atom = kOpacity; e.xproperty.state = PropertyDelete; }),
         CoverAction::none},
        {"another property", event(PropertyNotify, [](XEvent& e) { e.xproperty.atom = kOtherAtom; }), CoverAction::none},
        {"the overlay window shaped", shape(kOverlay, ShapeBounding, true), CoverAction::unshape},
        {"the cover shaped", shape(kCover, ShapeBounding, true), CoverAction::unshape},
        {"the obscurer's input shaped", shape(kObscurer, ShapeInput, true), CoverAction::unshape},
        {"the overlay window's input shaped (the compositor's)", shape(kOverlay, ShapeInput, false), CoverAction::none},
        {"the overlay window's input shaped by anyone", shape(kOverlay, ShapeInput, true), CoverAction::none},
        {"a shape taken off", shape(kCover, ShapeBounding, false), CoverAction::none},
        {"another window shaped", shape(kOther, ShapeBounding, true), CoverAction::none},
        {"the mark taken by another client", event(SelectionClear, [](XEvent& e) { e.xselectionclear.window = kMark; }),
         CoverAction::take_mark_again},
        {"another selection lost", event(SelectionClear, [](XEvent& e) { e.xselectionclear.window = kOther; }),
         CoverAction::none},
        {"the root resized", event(kRandrBase + RRScreenChangeNotify), CoverAction::screen_changed},
        {"a key", event(KeyPress), CoverAction::not_ours},
        {"a button", event(ButtonPress), CoverAction::not_ours},
        {"an expose", event(Expose), CoverAction::not_ours},
    };
    // Every row gets a freshly built chain, so the rows don't depend on their order. An EXPECT
    // lets the rest run after a failure, and `what` names the row that failed.
    for (const Case& c : cases) EXPECT_EQ(cover_action(c.e, chain()), c.action) << c.what;
}

// Without the extensions, their event numbers mean nothing.
TEST(CoverAction, ExtensionsTheServerLacksAreNotHeard) {
    // A base of -1 marks an extension as absent. ShapeNotify and RRScreenChangeNotify are both 0,
    // so added to it they give -1, a number that no event has.
    CoverChain without = chain();
    without.shape_event_base = -1;
    without.randr_event_base = -1;
    // The event still carries type 64 and names the cover, and would be answered with `unshape` if
    // the extension were there. Without it the number may belong to anything, so it must not be
    // acted on.
    EXPECT_EQ(cover_action(shape(kCover, ShapeBounding, true), without), CoverAction::not_ours);
    EXPECT_EQ(cover_action(event(kRandrBase + RRScreenChangeNotify), without), CoverAction::not_ours);
}

}  // namespace
