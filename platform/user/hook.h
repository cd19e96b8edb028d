// The message-filter hook chain is hook.cpp's.
#pragma once

namespace platform::user {

void reset_hooks();  // no hooks (a new start)

}  // namespace platform::user
