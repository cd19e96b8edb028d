// The application queue: sent messages, the posted and input queues, the
// quit flag, and the time and place of the last message taken. The queue is
// queue.cpp's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "user/window.h"

namespace platform::user {

uint64_t now();  // the backend's clock, in ms
LRESULT send(Window* w, UINT msg, WPARAM wp, LPARAM lp);
void drop_messages_for(HWND hwnd);
void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Empty queues, no quit (a new start).
void reset_queue();

}  // namespace platform::user
