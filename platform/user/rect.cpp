// The rectangle helpers: plain arithmetic on RECT, with the original's rule
// that a rectangle without area is empty.
#include "user/window.h"

namespace {
// Keeps the low 16 bits, so coordinates wrap: 40000 becomes -25536.
INT16 s16(int v) { return static_cast<INT16>(v); }
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
}  // namespace

void WINAPI SetRect(LPRECT lprc, int left, int top, int right, int bottom) {
    if (lprc) *lprc = {s16(left), s16(top), s16(right), s16(bottom)};
}

void WINAPI SetRectEmpty(LPRECT lprc) { SetRect(lprc, 0, 0, 0, 0); }

void WINAPI CopyRect(LPRECT lprcDst, LPCRECT lprcSrc) {
    if (lprcDst && lprcSrc) *lprcDst = *lprcSrc;
}

void WINAPI OffsetRect(LPRECT lprc, int x, int y) {
    // Going through SetRect makes the moved edges wrap at 16 bits too.
    if (lprc) SetRect(lprc, lprc->left + x, lprc->top + y, lprc->right + x, lprc->bottom + y);
}

void WINAPI InflateRect(LPRECT lprc, int xAmt, int yAmt) {
    // Negative amounts shrink the rectangle and may turn it inside out, which then counts as
    // empty.
    if (lprc) SetRect(lprc, lprc->left - xAmt, lprc->top - yAmt, lprc->right + xAmt, lprc->bottom + yAmt);
}

BOOL WINAPI IntersectRect(LPRECT lprcDst, LPCRECT a, LPCRECT b) {
    if (!lprcDst || !a || !b) return FALSE;
    // Rectangles that do not meet give an inverted result: {0,0,10,10} and {20,0,30,10} give left
    // 20 and right 10, which empty() catches. Building in a local lets lprcDst be one of the
    // sources.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (empty(r)) r = {};
    *lprcDst = r;
    return !empty(r);
}

BOOL WINAPI UnionRect(LPRECT lprcDst, LPCRECT a, LPCRECT b) {
    if (!lprcDst || !a || !b) return FALSE;
    // An empty operand is left out, or its coordinates would stretch the union over ground it does
    // not cover.
    if (empty(*a))
        *lprcDst = empty(*b) ? RECT{} : *b;
    else if (empty(*b))
        *lprcDst = *a;
    else
        *lprcDst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    return !empty(*lprcDst);
}

BOOL WINAPI IsRectEmpty(LPCRECT lprc) { return !lprc || empty(*lprc); }

BOOL WINAPI PtInRect(LPCRECT lprc, POINT pt) {
    // The right and bottom edges lie outside: {0,0,10,10} holds (9,9) but not (10,10).
    return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

BOOL WINAPI EqualRect(LPCRECT a, LPCRECT b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
