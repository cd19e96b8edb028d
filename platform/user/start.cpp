// Starting USER: the one reset of every part of it, then the screen, the
// desktop and the system classes.
#include "user/start.h"

#include "backend/backend.h"
#include "gdi/framebuffer.h"
#include "user/class.h"
#include "user/cursor.h"
#include "user/focus.h"
#include "user/hook.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/queue.h"
#include "user/system.h"
#include "user/timer.h"
#include "user/window.h"
#include "user/window_words.h"

namespace platform::user {

bool start(backend::Backend& b, std::string& error) {
    // Nothing of an earlier start survives, whether this one succeeds or not.
    reset_window_tree();
    reset_dcs();
    reset_classes();
    reset_queue();
    reset_timers();
    reset_hooks();
    reset_focus();
    reset_input();
    reset_window_words();
    if (!init_screen(b.screen_size())) {
        error = "no memory for a " + std::to_string(b.screen_size().width) + "x" +
                std::to_string(b.screen_size().height) + " screen";
        return false;
    }
    make_desktop();
    reset_cursor(b);
    b.describe_windows = dump_window_tree;
    if (register_system_classes()) return true;
    error = "the system window classes could not be registered";
    return false;
}

}  // namespace platform::user
