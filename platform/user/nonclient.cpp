// The non-client area: frame and caption metrics, hit-testing, and drawing
// the frame in the look of Windows 3.1.
#include "gdi/dc.h"
#include "gdi/framebuffer.h"
#include "user/nonclient.h"
#include "user/queue.h"
#include "user/window.h"
#include "user/controls.h"

namespace platform::user {

namespace {

struct Frame {
    int edge = 0;     // thickness of each side
    int caption = 0;  // the caption band below the top edge, its bottom line included
};

Frame frame_of(const Window* w) {
    Frame f;
    DWORD caption = w->style & WS_CAPTION;
    // DS_MODALFRAME shares its bit with styles of the controls, so it counts
    // only for top-level windows.
    bool modal = (w->exstyle & WS_EX_DLGMODALFRAME) || (!w->is_child() && (w->style & DS_MODALFRAME));
    if (modal || caption == WS_DLGFRAME)
        f.edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER)
        f.edge = GetSystemMetrics(SM_CXBORDER);
    if (caption == WS_CAPTION) f.caption = GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER);
    return f;
}

// In window coordinates.
Rect caption_rect(const Window* w, const Frame& f) {
    return {f.edge, f.edge, w->rect.width() - f.edge, f.edge + f.caption - 1};
}

Rect sysmenu_rect(const Rect& caption) { return {caption.left, caption.top, caption.left + caption.height(), caption.bottom}; }

void draw_sysmenu_box(HDC hdc, const Rect& box) {
    fill(hdc, box, COLOR_BTNFACE);
    fill(hdc, {box.right - 1, box.top, box.right, box.bottom}, COLOR_WINDOWFRAME);
    // The bar: white with a black outline and a grey shadow below it.
    int mid = box.top + box.height() / 2;
    Rect bar{box.left + 3, mid - 2, box.right - 4, mid + 1};
    fill(hdc, {bar.left + 1, bar.top + 1, bar.right + 1, bar.bottom + 1}, COLOR_BTNSHADOW);
    fill(hdc, bar, COLOR_WINDOWFRAME);
    fill(hdc, {bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1}, COLOR_BTNHIGHLIGHT);
}
}  // namespace

Rect client_from_window(const Window* w, const Rect& r) {
    Frame f = frame_of(w);
    Rect c{r.left + f.edge, r.top + f.edge + f.caption, r.right - f.edge, r.bottom - f.edge};
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

bool has_frame(const Window* w) {
    Frame f = frame_of(w);
    return f.edge > 0 || f.caption > 0;
}

int hit_test(const Window* w, Point p) {
    Rect r = window_rect_screen(w);
    if (!r.contains(p)) return HTNOWHERE;
    if (client_rect_screen(w).contains(p)) return HTCLIENT;
    Frame f = frame_of(w);
    Rect caption = caption_rect(w, f).offset(r.left, r.top);
    if (f.caption && caption.contains(p))
        return (w->style & WS_SYSMENU) && sysmenu_rect(caption).contains(p) ? HTSYSMENU : HTCAPTION;
    return HTBORDER;  // the frame outside the caption
}

void paint_nonclient(Window* w) { send(w, WM_NCPAINT, 1, 0); }

void draw_nonclient(Window* w) {
    Frame f = frame_of(w);
    if (!f.edge && !f.caption) return;
    HDC hdc = GetWindowDC(w->hwnd());
    if (!hdc) return;
    Rect whole{0, 0, w->rect.width(), w->rect.height()};
    int face = w->nc_active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION;
    frame(hdc, whole, COLOR_WINDOWFRAME);
    if (f.edge > 1) {
        // The thick dialog frame: the caption's colour between two black lines.
        for (int i = 1; i < f.edge - 1; ++i) frame(hdc, {i, i, whole.right - i, whole.bottom - i}, face);
        frame(hdc, {f.edge - 1, f.edge - 1, whole.right - f.edge + 1, whole.bottom - f.edge + 1}, COLOR_WINDOWFRAME);
    }
    if (f.caption) {
        Rect caption = caption_rect(w, f);
        fill(hdc, caption, face);
        fill(hdc, {caption.left, caption.bottom, caption.right, caption.bottom + 1}, COLOR_WINDOWFRAME);
        Rect text_area = caption;
        if (w->style & WS_SYSMENU) {
            Rect box = sysmenu_rect(caption);
            draw_sysmenu_box(hdc, box);
            text_area.left = box.right;
        }
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(w->nc_active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT rc = to_api(text_area);
        DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &rc,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ReleaseDC(w->hwnd(), hdc);
}

void erase_desktop(const Region& screen_region) {
    HDC hdc = gdi::create_screen_dc({0, 0}, screen_region);
    if (!hdc) return;
    fill(hdc, screen().bounds(), COLOR_BACKGROUND);
    gdi::delete_screen_dc(hdc);
}

}  // namespace platform::user
