// The lock fails closed: what the saver reads at its trigger (the protection
// flag, then the stored password) cannot turn "protected" into "open" because
// a read failed, or because another user changed control.ini or could have.
// Each case changes things while the saver runs, then presses a key.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "scenario.h"

namespace {

using scenario::Program;

const std::string kPassword = "Right";
// What another user would write: no protection, and an empty password.
const std::string kOpened = "[Tolvane.Drune]\nPWProtected=0\n[Tolvane]\nPassword=\n";

bool unlock_dialog_up(const std::string& dump) {
    return !scenario::window_showing(dump, "Tolvane v.0.0",
                                     "The tolvane you are using is password protected.  You must type in the "
                                     "screen saver password to turn off the tolvane.")
                .cls.empty();
}

TEST(FailClosed, TheTriggerKeepsWhatCannotBeBelieved) {
    const bool root = ::getuid() == 0;
    const struct {
        const char* what;
        bool protected_at_start;
        std::function<void(const Program&)> change;
        bool dialog;          // whether the key brings up the unlock dialog
        const char* err;      // what standard error must say, or nullptr for nothing
        bool needs_root = false;  // to give a file to another user
    } cases[] = {
        {"control.ini removed", true, [](const Program& r) { ::unlink((r.windir() + "/control.ini").c_str()); }, true,
         "still counts"},
        {"the Windows directory gone (a home unmounted)", true,
         [](const Program& r) { std::rename(r.windir().c_str(), (r.windir() + ".away").c_str()); }, true,
         "still counts"},
        {"a directory in control.ini's place", true,
         [](const Program& r) {
             ::unlink((r.windir() + "/control.ini").c_str());
             ::mkdir((r.windir() + "/control.ini").c_str(), 0700);
         },
         true, "still counts"},
        {"a file in the Windows directory's place", true,
         [](const Program& r) {
             std::rename(r.windir().c_str(), (r.windir() + ".away").c_str());
             scenario::write_file(r.windir(), "not a directory");
         },
         true, "still counts"},
        {"control.ini writable by others, and opened", true,
         [](const Program& r) {
             ::chmod((r.windir() + "/control.ini").c_str(), 0666);
             r.write_ini(kOpened);
         },
         true, "the file is writable by group or others"},
        {"the Windows directory writable by others, and control.ini opened", true,
         [](const Program& r) {
             ::chmod(r.windir().c_str(), 0777);
             r.write_ini(kOpened);
         },
         true, "its directory is writable by group or others"},
        {"control.ini another user's, and opened", true,
         [](const Program& r) {
             r.write_ini(kOpened);
             ::chown((r.windir() + "/control.ini").c_str(), 65534, 65534);
         },
         true, "the file belongs to another user", true},
        {"the Windows directory another user's, and control.ini opened", true,
         [](const Program& r) {
             r.write_ini(kOpened);
             ::chown(r.windir().c_str(), 65534, 65534);
         },
         true, "its directory belongs to another user", true},
        // The flag in the file at the trigger counts when only the user could set it.
        {"control.ini opened by its user", true, [](const Program& r) { r.write_ini(kOpened); }, false, nullptr},
        // Missing at start means no password; a file others could have put there changes nothing.
        {"control.ini missing, then put there protected by others", false,
         [](const Program& r) {
             r.write_ini(scenario::protected_ini(kPassword));
             ::chmod((r.windir() + "/control.ini").c_str(), 0666);
         },
         false, "the file is writable by group or others"},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !root) {
            std::printf("not run without root: %s\n", c.what);
            continue;
        }
        SCOPED_TRACE(c.what);
        Program run;
        if (c.protected_at_start) run.write_ini(scenario::protected_ini(kPassword));
        run.make_fifo("started");
        run.make_fifo("hold");
        int pid = run.start("/s", scenario::lines({"dump started", "dump hold", "key Space", "dump tree.txt",
                                                   "type " + kPassword, "key Enter", "dump after.txt"}));
        run.read_fifo("started");
        c.change(run);
        run.read_fifo("hold");
        auto r = run.finish(pid);

        EXPECT_EQ(r.status, 0) << "the right password, or no protection, ends the saver\n" << r.err;
        EXPECT_EQ(run.exists("tree.txt"), c.dialog) << "a key alone ended the saver";
        if (c.dialog) {
            EXPECT_TRUE(unlock_dialog_up(run.text("tree.txt"))) << run.text("tree.txt");
        }
        EXPECT_EQ(c.err ? r.err.find(c.err) != std::string::npos : r.err.empty(), true) << r.err;
    }
}

}  // namespace
