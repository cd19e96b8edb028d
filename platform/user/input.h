// Input from the backend: events become key and mouse messages, the key
// state follows them, and a caption drag or keyboard move runs as it
// happens. The input in progress is input.cpp's.
#pragma once

#include <windows.h>

#include "backend/backend.h"
#include "user/window.h"

namespace platform::user {

void handle_event(const backend::Event& e);
void cursor_moved_by_program();  // queues the mouse move SetCursorPos makes
bool handle_synthetic_input();  // handles one such move; false when none waits
void start_keyboard_move(Window* w);  // SC_MOVE: arrows move the window, Enter ends, Escape undoes
void track_caption_drag(Window* w, Point press);
void refresh_cursor();  // after the window tree changed under the pointer
// The window is freed: no double click starts from it.
void forget_input_of(HWND hwnd);
void reset_input();  // no key down, no drag or move, no click (a new start)

}  // namespace platform::user
