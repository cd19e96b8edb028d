// Scenario tests of the dialog manager's behaviour in the program's own
// dialogs: icon statics, the arrow keys, two-state check boxes, and where
// the help window goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "scenario.h"

namespace {

using scenario::lines;
using scenario::Program;
using scenario::Window;

using scenario::kConfig;
using scenario::kChange;
using scenario::kName;

std::vector<Window> controls_of(const std::string& dump, const std::string& caption) {
    return scenario::children_of(scenario::parse_dump(dump), caption);
}

std::vector<Window> icons(const std::vector<Window>& controls) {
    std::vector<Window> out;
    for (const Window& w : controls)
        if (w.cls == "STATIC" && (w.style & 0x0F) == SS_ICON) out.push_back(w);
    return out;
}

Window focused(const std::string& dump) {
    for (const Window& w : scenario::parse_dump(dump))
        if (w.focus) return w;
    return {};
}

// Every icon static shows its icon whole: 32 x 32, whatever its template
// gave (the unlock dialog's is 18 x 20 dialog units, 27 x 33 pixels).
TEST(DialogManager, IconStaticsTakeTheIconsSize) {
    Program unlock;
    unlock.write_ini(scenario::protected_ini("secret"));
    unlock.run("/s", lines({"move 100 100", "move 110 110", "dump unlock.txt"}));
    Program config;
    config.run("/c", lines({"dump config.txt"}));
    const struct {
        std::string dump;
        const char* caption;
        size_t count;
    } cases[] = {{unlock.text("unlock.txt"), kName, 1}, {config.text("config.txt"), kConfig, 2}};
    for (const auto& c : cases) {
        auto found = icons(controls_of(c.dump, c.caption));
        EXPECT_EQ(found.size(), c.count) << c.dump;
        for (const Window& w : found) {
            EXPECT_EQ(w.right - w.left, 32) << c.caption;
            EXPECT_EQ(w.bottom - w.top, 32) << c.caption;
        }
    }
}

// The arrows move the focus within its group, past labels, icons and group
// boxes: what is typed next reaches a control that takes it.
TEST(DialogManager, ArrowsPassOverLabelsIconsAndGroupBoxes) {
    {
        // Tab to OK, then right to Cancel and right again: past the icon to
        // the edit, where the password typed next goes.
        Program run;
        run.write_ini(scenario::protected_ini("secret"));
        auto r = run.run("/s", lines({"move 100 100", "move 110 110", "key Tab", "key Right", "key Right",
                                      "dump arrows.txt", "type secret", "key Enter"}));
        Window focus = focused(run.text("arrows.txt"));
        EXPECT_EQ(focus.cls, "EDIT") << run.text("arrows.txt");
        EXPECT_EQ(r.status, 0) << "the password typed after the arrows unlocks\n" << r.err;
    }
    const struct {
        const char* keys;
        const char* focus;
    } cases[] = {
        // From Cancel down: past the group box, and past Set Password (greyed
        // while protection is off), to the check box.
        {"key Tab\nkey Tab\nkey Down\nkey Down", "&Password Protected"},
        // And back up from there: Cancel, not the group box.
        {"key Tab\nkey Tab\nkey Down\nkey Down\nkey Up", "Cancel"},
    };
    for (const auto& c : cases) {
        Program run;
        run.run("/c", std::string(c.keys) + "\ndump focus.txt\n");
        Window focus = focused(run.text("focus.txt"));
        EXPECT_EQ(focus.text, c.focus) << c.keys << "\n" << run.text("focus.txt");
    }
}

// A two-state check box is marked or not, whatever number the program hands
// it: the settings write 1 for a marked box and 0 for an empty one.
TEST(DialogManager, TheProtectionBoxStoresOnlyMarkedOrNot) {
    const struct {
        const char* stored;
        int toggles;
        int written;
    } cases[] = {{"2", 0, 1}, {"2", 1, 1}, {"65535", 1, 1}, {"7", 2, 1}, {"1", 1, 0}, {"0", 1, 1}, {"0", 2, 0}};
    for (const auto& c : cases) {
        Program run;
        run.write_ini(scenario::protected_ini("", c.stored));
        std::string script;
        for (int i = 0; i < c.toggles; ++i) script += "key Alt+P\n";
        auto r = run.run("/c", script + "dump box.txt\nkey Enter\n");
        std::string what = std::string("PWProtected=") + c.stored + ", " + std::to_string(c.toggles) + " toggles";
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        auto box = scenario::find_window(controls_of(run.text("box.txt"), kConfig), "BUTTON", "&Password Protected");
        EXPECT_EQ(box.checked, c.written) << what;
        std::smatch m;
        std::string ini = run.ini();
        ASSERT_TRUE(std::regex_search(ini, m, std::regex("PWProtected=(\\d+)"))) << what << "\n" << ini;
        EXPECT_EQ(m[1].str(), std::to_string(c.written)) << what << "\n" << ini;
    }
}

bool overlap(const Window& a, const Window& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// F1 in the change-password dialog: the help window lies beside the dialog
// and covers none of its controls, on a small screen too.
TEST(DialogManager, HelpLeavesTheChangePasswordDialogUncovered) {
    for (const char* screen : {"640x480", "800x600", "1024x768"}) {
        Program run(screen);
        run.run("/c", lines({"key Alt+P", "key Alt+S", "key F1", "dump help.txt"}));
        auto windows = scenario::parse_dump(run.text("help.txt"));
        Window help;
        for (const Window& w : windows)
            if (w.depth == 0 && w.cls == "TolvaneHelp") help = w;
        ASSERT_FALSE(help.cls.empty()) << screen << "\n" << run.text("help.txt");
        auto controls = scenario::children_of(windows, kChange);
        ASSERT_FALSE(controls.empty()) << screen;
        for (const Window& c : controls) EXPECT_FALSE(overlap(help, c)) << screen << ": the help covers " << c.text;
    }
}

}  // namespace
