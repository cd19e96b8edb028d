// The control classes' procedures and what they share: the dialog colours
// and drawing in the dialog font. Each control keeps its state as its
// window's class data (window.h).
#pragma once

#include <windows.h>

#include <string>

#include "core/api_rect.h"
#include "core/geometry.h"
#include "user/paint.h"
#include "user/queue.h"
#include "user/window.h"

namespace platform::user {

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK menu_popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK help_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The low four bits of a control's style: its kind (BS_..., SS_...).
inline constexpr DWORD kControlKindMask = 0x0F;
inline UINT control_kind(DWORD style) { return static_cast<UINT>(style & kControlKindMask); }
UINT control_kind(HWND hwnd);

// Sends WM_COMMAND with a control's notification to its parent.
void notify_parent(HWND control, WORD code);

// Painting helpers, in the DC's coordinates.
void fill(HDC hdc, const Rect& r, int sys_colour);
void frame(HDC hdc, const Rect& r, int sys_colour);
// Selects `font` (the dialog font when 0) and the text colour for the control's
// enabled state, with a transparent background.
void prepare_text(HDC hdc, HFONT font, bool enabled);
// The size DrawText gives `text` in the dialog font (DT_CALCRECT); with
// DT_WORDBREAK, lines are broken to fit `width`.
Size measure_text(const std::string& text, UINT format, int width = 0);

}  // namespace platform::user
