// Which copy of the program this is: the previous-instance answer the loader
// gives WinMain, for savers that own a screen.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// One name for every way of writing a DISPLAY that reaches the same local
// server: ":41", ":41.0", "unix:41" and "unix/:41" are all ":41".
std::string canonical_display(std::string_view display);

// Whether another saver of this user already holds the same screen (the X
// display, or for the headless backend the Windows directory). This copy
// holds the screen from now on, until the process ends.
bool another_saver_runs(const std::string& backend_name);

// The same, for the lock's guard, which asks the display too before it
// believes the file: whether another process holds the file, and where it is.
struct LockFile {
    bool held_by_another = false;
    std::string path;  // empty when savers are not counted
};
LockFile hold_lock_file(const std::string& backend_name);
// A fresh file in place of one held by a process that holds no screen: the
// holder keeps the old one, and this copy holds the new one until it ends.
bool take_over_lock_file(const LockFile& file, std::string& error);

}  // namespace platform
