// The BUTTON class: push buttons (plain and default), check boxes and group
// boxes, with the mouse and keyboard handling of a press.
#include <algorithm>

#include "user/controls.h"
#include "user/dialog.h"

namespace platform::user {

namespace {

// Runs a button window: button_proc turns mouse, keyboard and BM_ messages into changes of this
// state, and paint draws from it by the kind held in the window's style. During a press, tracking
// says that the mouse is captured and pushed that the button looks pressed; the space key sets
// pushed alone. A completed press goes through release and click, which notifies the parent, while
// losing the focus drops the press without a click.
struct ButtonState : ClassData {
    UINT check = 0;
    bool pushed = false;    // drawn pressed in
    bool tracking = false;  // the left button went down on it and is held
    bool focused = false;
    HFONT font = 0;
};

bool is_push(UINT kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }
// Relies on the order of the BS_ values: every style numbered between these two counts as a check
// box here.
bool is_check(UINT kind) { return kind >= BS_CHECKBOX && kind <= BS_AUTO3STATE; }

constexpr int kCheckBoxSize = 12;

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

Rect client_of(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return from_api(rc);
}

// The box of text centred in `r` as DrawText lays it out on one line.
Rect text_box(const std::string& text, const Rect& r, UINT format) {
    Size s = measure_text(text, DT_SINGLELINE);
    // Must place the text as DrawText does in draw_label, or the focus rectangle would not
    // surround it. Text 30 wide in a 50-pixel box starts 10 pixels in when centred.
    int left = format & DT_CENTER ? r.left + (r.width() - s.width) / 2 : r.left;
    int top = r.top + (r.height() - s.height) / 2;
    return Rect::from_size(left, top, s.width, s.height);
}

void draw_label(HDC hdc, HWND hwnd, const ButtonState& b, const Rect& r, UINT format) {
    std::string text = window_text(hwnd);
    prepare_text(hdc, b.font, IsWindowEnabled(hwnd));
    RECT rc = to_api(r);
    DrawText(hdc, text.c_str(), -1, &rc, format | DT_SINGLELINE | DT_VCENTER);
    if (b.focused && !text.empty()) {
        Rect box = text_box(text, r, format);
        // One pixel wider on either side, so that the dotted line does not touch the first and
        // last letters.
        RECT focus = to_api({box.left - 1, box.top, box.right + 1, box.bottom});
        DrawFocusRect(hdc, &focus);
    }
}

void paint_push(HDC hdc, HWND hwnd, const ButtonState& b, bool is_default) {
    Rect r = client_of(hwnd);
    fill(hdc, r, COLOR_WINDOW);
    // A black outline with its corners left out, two pixels thick on the default button.
    fill(hdc, {r.left + 1, r.top, r.right - 1, r.top + 1}, COLOR_WINDOWFRAME);
    fill(hdc, {r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, COLOR_WINDOWFRAME);
    fill(hdc, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, COLOR_WINDOWFRAME);
    fill(hdc, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, COLOR_WINDOWFRAME);
    // In a client area of 50 by 20 the face is {1, 1, 49, 19}; the default button's second frame
    // shrinks it to {2, 2, 48, 18}.
    Rect face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (is_default) {
        frame(hdc, face, COLOR_WINDOWFRAME);
        face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    }
    fill(hdc, face, COLOR_BTNFACE);
    if (b.pushed) {
        fill(hdc, {face.left, face.top, face.right, face.top + 1}, COLOR_BTNSHADOW);
        fill(hdc, {face.left, face.top, face.left + 1, face.bottom}, COLOR_BTNSHADOW);
        // Moves only the label, as the face is already filled: the text shifts down and right with
        // the press.
        face = face.offset(1, 1);
    } else {
        // The light edges are one pixel thick and the dark ones two. Each stops short of the top
        // right and bottom left corners, which keep the face colour where light meets dark.
        fill(hdc, {face.left, face.top, face.right - 1, face.top + 1}, COLOR_BTNHIGHLIGHT);
        fill(hdc, {face.left, face.top, face.left + 1, face.bottom - 1}, COLOR_BTNHIGHLIGHT);
        fill(hdc, {face.left + 1, face.bottom - 2, face.right, face.bottom}, COLOR_BTNSHADOW);
        fill(hdc, {face.right - 2, face.top + 1, face.right, face.bottom}, COLOR_BTNSHADOW);
    }
    draw_label(hdc, hwnd, b, face, DT_CENTER);
}

void paint_check(HDC hdc, HWND hwnd, const ButtonState& b) {
    Rect r = client_of(hwnd);
    fill(hdc, r, COLOR_WINDOW);
    // Centres the box vertically: in a client area 20 high it starts 4 pixels down.
    int top = r.top + (r.height() - kCheckBoxSize) / 2;
    Rect box = Rect::from_size(r.left, top, kCheckBoxSize, kCheckBoxSize);
    frame(hdc, box, COLOR_WINDOWFRAME);
    if (b.pushed) frame(hdc, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, COLOR_WINDOWFRAME);
    if (b.check) {
        // The X from corner to corner inside the frame.
        for (int i = 1; i < kCheckBoxSize - 1; ++i) {
            fill(hdc, Rect::from_size(box.left + i, box.top + i, 1, 1), COLOR_WINDOWFRAME);
            // Mirrors the first diagonal. With a box of 12, i = 1 sets columns 1 and 10, and i =
            // 10 sets columns 10 and 1.
            fill(hdc, Rect::from_size(box.right - 1 - i, box.top + i, 1, 1), COLOR_WINDOWFRAME);
        }
    }
    draw_label(hdc, hwnd, b, {box.right + 4, r.top, r.right, r.bottom}, DT_LEFT);
}

void paint_group(HDC hdc, HWND hwnd, const ButtonState& b) {
    Rect r = client_of(hwnd);
    std::string text = window_text(hwnd);
    Size s = measure_text(text, DT_SINGLELINE);
    // The top edge runs through the middle of the caption: with text 16 high it lies 8 pixels
    // down.
    int line = r.top + s.height / 2;
    // An etched frame: a shadow line with a highlight line just inside it.
    frame(hdc, {r.left, line, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW);
    frame(hdc, {r.left + 1, line + 1, r.right, r.bottom}, COLOR_BTNHIGHLIGHT);
    if (text.empty()) return;
    Rect caption = Rect::from_size(r.left + 8, r.top, s.width + 4, s.height);
    // Erases the piece of frame behind the caption, with a margin of 2 pixels on both sides of the
    // text. It has to come after the frames and before the text.
    fill(hdc, caption, COLOR_WINDOW);
    prepare_text(hdc, b.font, IsWindowEnabled(hwnd));
    RECT rc = to_api({caption.left + 2, caption.top, caption.right, caption.bottom});
    DrawText(hdc, text.c_str(), -1, &rc, DT_SINGLELINE | DT_LEFT);
}

void paint(HWND hwnd, const ButtonState& b) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even for a kind that draws nothing; without them the window
    // would stay invalid and WM_PAINT would keep coming.
    HDC hdc = BeginPaint(hwnd, &ps);
    UINT kind = control_kind(hwnd);
    if (is_push(kind))
        paint_push(hdc, hwnd, b, kind == BS_DEFPUSHBUTTON);
    else if (is_check(kind))
        paint_check(hdc, hwnd, b);
    else if (kind == BS_GROUPBOX)
        paint_group(hdc, hwnd, b);
    EndPaint(hwnd, &ps);
}

// Only BS_AUTOCHECKBOX changes its own mark; for other kinds the parent decides. The notification
// comes last, so the parent's handler already sees the new state through BM_GETCHECK.
void click(HWND hwnd, ButtonState& b) {
    if (control_kind(hwnd) == BS_AUTOCHECKBOX) {
        b.check = b.check ? 0 : 1;
        redraw(hwnd);
    }
    notify_parent(hwnd, BN_CLICKED);
}

// Does nothing when the look is unchanged, so mouse moves and repeated key messages cause no
// repainting. UpdateWindow paints at once, before a click handler can keep the program busy.
void set_pushed(HWND hwnd, ButtonState& b, bool pushed) {
    if (b.pushed == pushed) return;
    b.pushed = pushed;
    redraw(hwnd);
    UpdateWindow(hwnd);
}

// A press that ends here: release the look, then act (the handler may destroy us).
void release(HWND hwnd, ButtonState& b) {
    set_pushed(hwnd, b, false);
    click(hwnd, b);
}

bool inside_client(HWND hwnd, LPARAM lp) {
    // The coordinates are signed: with the capture held, a point 5 pixels left of the window
    // arrives as 0xFFFB and must read as -5, not 65531.
    POINT pt{static_cast<INT16>(LOWORD(lp)), static_cast<INT16>(HIWORD(lp))};
    RECT rc;
    GetClientRect(hwnd, &rc);
    return PtInRect(&rc, pt) != 0;
}

UINT dialog_code_of(UINT kind) {
    if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (kind == BS_GROUPBOX) return DLGC_STATIC;
    if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
}

}  // namespace

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ButtonState* data = make_class_data<ButtonState>(hwnd);
    if (!data) return DefWindowProc(hwnd, msg, wp, lp);
    ButtonState& b = *data;
    // Read afresh for each message, since BM_SETSTYLE can turn a plain button into a default one
    // at any time.
    UINT kind = control_kind(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != 0;
    switch (msg) {
    case WM_CREATE:
        // A group box frames the controls over it without hiding them.
        if (kind == BS_GROUPBOX) SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        return 0;
    case WM_GETDLGCODE: return dialog_code_of(kind);
    case WM_SETFONT:
        // Only the handle is kept; nothing here deletes the font.
        b.font = wp;
        if (LOWORD(lp)) redraw(hwnd);
        return 0;
    case WM_GETFONT: return b.font;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: paint(hwnd, b); return 0;
    case WM_ENABLE: redraw(hwnd); return 0;
    case WM_SETTEXT: {
        // The default procedure handles the new text first, and the repaint follows it.
        LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
        redraw(hwnd);
        return r;
    }
    case BM_GETCHECK: return b.check;
    case BM_SETCHECK: {
        // A two-state box is checked or not; only a three-state one has the
        // grey third state. Anything larger is the largest state it has.
        const UINT largest = kind == BS_3STATE || kind == BS_AUTO3STATE ? 2 : 1;
        const UINT check = std::min<UINT>(wp, largest);
        if (is_check(kind) && b.check != check) {
            b.check = check;
            redraw(hwnd);
        }
        return 0;
    }
    // The check value takes the low two bits and the flags lie above them: checked, pushed and
    // focused gives 1 + 4 + 8 = 13.
    case BM_GETSTATE: return b.check | (b.pushed ? BST_PUSHED : 0) | (b.focused ? BST_FOCUS : 0);
    case BM_SETSTATE: set_pushed(hwnd, b, wp != 0); return 0;
    case BM_SETSTYLE:
        // Replaces just the kind bits, so visibility, tab stop and other styles survive.
        SetWindowLong(hwnd, GWL_STYLE, (GetWindowLong(hwnd, GWL_STYLE) & ~kControlKindMask) | (wp & kControlKindMask));
        if (LOWORD(lp)) redraw(hwnd);
        return 0;
    case kControlClick:
        if (enabled) click(hwnd, b);
        return 0;
    case WM_SETFOCUS:
        b.focused = true;
        redraw(hwnd);
        control_got_focus(hwnd);
        return 0;
    case WM_KILLFOCUS:
        b.focused = false;
        // Releases the capture only if a mouse press took it; a press by the space key holds none.
        if (b.tracking) ReleaseCapture();
        b.tracking = false;
        b.pushed = false;
        redraw(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a fast pair arrives as a double click and has to start a press like any
    // other.
    case WM_LBUTTONDBLCLK:
        if (!enabled || kind == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        b.tracking = true;
        // With the capture held, a press can arrive from anywhere on the screen.
        set_pushed(hwnd, b, inside_client(hwnd, lp));
        return 0;
    case WM_MOUSEMOVE:
        if (b.tracking) set_pushed(hwnd, b, inside_client(hwnd, lp));
        return 0;
    case WM_LBUTTONUP:
        if (!b.tracking) return 0;
        // Cleared before the capture goes and before release, so that messages sent during either
        // find no mouse press in progress.
        b.tracking = false;
        ReleaseCapture();
        if (b.pushed && inside_client(hwnd, lp)) release(hwnd, b);
        else set_pushed(hwnd, b, false);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE && enabled && !b.tracking && kind != BS_GROUPBOX) set_pushed(hwnd, b, true);
        return 0;
    case WM_KEYUP:
        // Space let go during a mouse press is ignored, leaving that press to the mouse. After a
        // loss of focus pushed is already false, so no click follows.
        if (wp == VK_SPACE && b.pushed && !b.tracking) release(hwnd, b);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace platform::user
