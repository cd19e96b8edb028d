// The words and longs a window carries (GetWindowWord, GetWindowLong), and
// the tokens GWL_WNDPROC hands out for procedures; the token table is
// window_words.cpp's.
#pragma once

namespace platform::user {

void reset_window_words();  // no tokens handed out (a new start)

}  // namespace platform::user
