// Scenario tests of configuration mode through the real binary: the settings
// dialog, the F1 help hook, the change-password dialog and the profile file.
#include <gtest/gtest.h>

#include <regex>

#include "scenario.h"

namespace {

using scenario::Program;
using scenario::Window;
using scenario::lines;

using scenario::kConfig;
using scenario::kChange;
using scenario::kName;
// Compared with == against a window's whole text in the F1 test, so one changed character here
// makes the box count as missing.
const char* const kHelpBox = "Insert your call to WinHelp() here.";
const char* const kBadOld =
    "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try again.";
const char* const kDifferent = "The values for New Password and Retype New Password do not match.\n\nTry again.";
const char* const kNoHelp =
    "Not enough memory to start Help.\n\nQuit one or more applications to increase available memory, and then try "
    "again.";
const char* const kWriteFailed =
    "Tolvane could not save its settings to control.ini.\n\nCheck that the file and its folder can be written, and "
    "then try again.";

// The controls of the first top-level window with this caption, in the
// order of their template.
std::vector<Window> dialog(const std::string& dump, const std::string& caption) {
    // No window with that caption gives an empty vector, which the tests use as proof that a
    // dialog has closed. Callers also index the result by position: in the settings dialog 1 is
    // the Time interval edit and 4 the Number of leaves edit, so a reordered template breaks them.
    return scenario::children_of(scenario::parse_dump(dump), caption);
}

// The match is on the exact text, the ampersand of the access key included, and the first hit
// wins. A miss returns a value-initialised Window instead of failing the test.
Window item(const std::vector<Window>& controls, const std::string& text) {
    for (const Window& w : controls)
        if (w.text == text) return w;
    return {};
}

bool box_up(const std::string& dump, const std::string& caption, const std::string& text) {
    // window_showing hands back a Window whose class name is empty when nothing matches, so the
    // class name serves as the found flag.
    return !scenario::window_showing(dump, caption, text).cls.empty();
}

int help_windows(const std::string& dump) {
    int n = 0;
    // The conditional binds looser than && and ==, so this adds 1 when both tests hold and 0
    // otherwise. Depth 0 limits the count to top-level windows.
    for (const Window& w : scenario::parse_dump(dump)) n += w.depth == 0 && w.cls == "TolvaneHelp" ? 1 : 0;
    return n;
}

// The change-password dialog's three edits, in the order Old, New, Retype.
struct PasswordFields {
    // password_fields fills these members by position from a braced list, so their order must stay
    // in step with that list. All of them have the same type, so the compiler would accept a
    // swapped pair.
    Window old_label, old_edit, new_label, new_edit, retype_label, retype_edit, ok, cancel;
};
PasswordFields password_fields(const std::string& dump) {
    auto c = dialog(dump, kChange);
    // The highest index used below is 8, so fewer than nine controls means the dialog is not there
    // in full. The blank result has an empty ok.cls, which callers assert on before trusting the
    // other fields.
    if (c.size() < 9) return {};
    // Position 7 has no member in the struct and is skipped, so cancel comes from 8.
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[8]};
}

// Opens the change-password dialog from a dialog whose Set Password button is
// enabled, fills its fields and presses Enter.
std::string change_script(bool change_mode, const std::string& old_pw, const std::string& new_pw,
                          const std::string& retype) {
    // Set mode opens with the focus in New and Old disabled, so neither Old's text nor the Tab out
    // of it may be sent. In change mode "old", "abc", "abd" becomes Alt+S, type old, Tab, type
    // abc, Tab, type abd, Enter.
    std::string s = "key Alt+S\n";
    // With both new fields empty no Tab is sent and Enter follows the old password directly. That
    // is the script for removing a password.
    bool more = !new_pw.empty() || !retype.empty();
    if (change_mode && !old_pw.empty()) s += "type " + old_pw + "\n";
    if (change_mode && more) s += "key Tab\n";
    if (!new_pw.empty()) s += "type " + new_pw + "\n";
    if (more) s += "key Tab\n";
    if (!retype.empty()) s += "type " + retype + "\n";
    return s + "key Enter\n";
}

// Gives the value that a file protected with this password holds after Password=, so the tests
// need not spell out the stored form.
std::string stored(const std::string& password) {
    std::string ini = scenario::protected_ini(password);
    // 9 is the length of "Password=". The value is taken to run to the end of the file less one
    // newline, so this works only while protected_ini ends with the Password line: a file ending
    // in "Password=XY\n" gives "XY".
    size_t at = ini.find("Password=") + 9;
    return ini.substr(at, ini.size() - at - 1);
}

TEST(Configure, OpensWithTheSettings) {
    struct Case {
        const char* ini;
        const char *speed, *leaves;
        int checked;
    };
    // In the last row 65586 is 65536 + 50, so its low 16 bits read 50, while 65536 leaves 0 in the
    // other two keys. The null row writes no file and so shows the defaults.
    const Case cases[] = {
        {nullptr, "50", "15", 0},
        {"[Tolvane.Drune]\nSpeed=100\nLeaves=65535\nPWProtected=1\n", "100", "65535", 1},
        {"[Tolvane.Drune]\nSpeed=65586\nLeaves=65536\nPWProtected=65536\n", "50", "0", 0},  // 16-bit values
    };
    for (const Case& c : cases) {
        Program run;
        if (c.ini) run.write_ini(c.ini);
        // The dump has to come before Escape, because the dialog is gone once the key is handled.
        auto r = run.run("/c", lines({"dump tree.txt", "key Escape"}));
        EXPECT_EQ(r.status, 1) << r.err;
        auto controls = dialog(run.text("tree.txt"), kConfig);
        // Guards the fixed positions read below. ASSERT leaves the whole test, so the remaining
        // rows are not run after a failure here.
        ASSERT_GE(controls.size(), 10u) << run.text("tree.txt");
        EXPECT_EQ(controls[1].text, c.speed);
        EXPECT_TRUE(controls[1].focus) << "the focus starts in Time interval";
        EXPECT_EQ(controls[4].text, c.leaves);
        EXPECT_EQ(item(controls, "&Password Protected").checked, c.checked);
        EXPECT_EQ(item(controls, "&Set Password...").enabled, c.checked == 1);
        // For the null row the expected text is empty, so a Cancel that created a profile with
        // default values would fail too.
        EXPECT_EQ(run.ini(), c.ini ? c.ini : "") << "Cancel writes nothing";
    }
}

// The box follows the flag and the Set Password button follows the box; a
// Cancel afterwards leaves the file byte for byte as it was.
TEST(Configure, ProtectionToggleAndCancel) {
    Program run;
    const std::string ini = "; mine\r\n[Tolvane.Drune]\r\nPWProtected=0\r\n";
    run.write_ini(ini);
    // Three toggles leave the box marked when Escape arrives, while the file says 0. A Cancel that
    // saved the settings would therefore show in the comparison at the end.
    auto r = run.run("/c", lines({"key Alt+P", "dump on.txt", "key Alt+P", "dump off.txt", "key Alt+P",
                                  "key Escape"}));
    EXPECT_EQ(r.status, 1) << r.err;
    for (auto [file, on] : {std::pair{"on.txt", true}, std::pair{"off.txt", false}}) {
        auto controls = dialog(run.text(file), kConfig);
        EXPECT_EQ(item(controls, "&Password Protected").checked, on ? 1 : 0) << file;
        EXPECT_EQ(item(controls, "&Set Password...").enabled, on) << file;
    }
    EXPECT_EQ(run.ini(), ini);
}

TEST(Configure, OKWritesAllSevenKeysInOrder) {
    Program run;
    auto r = run.run("/c", lines({"key Enter"}));
    EXPECT_EQ(r.status, 1) << r.err;
    // regex_match must cover the whole file, so an extra key, such as a Password line, fails as
    // surely as a missing one. Only xPosition is left open to any number, and either line ending
    // is accepted.
    std::regex expected(
        "\\[Tolvane\\.Drune\\]\r?\nSpeed=50\r?\nxPosition=[0-9]+\r?\nyPosition=0\r?\nxVelocity=0\r?\nLeaves=15\r?\n"
        "Pause at bottom=0\r?\nPWProtected=0\r?\n");
    EXPECT_TRUE(std::regex_match(run.ini(), expected)) << run.ini();
}

// Time interval is read unsigned and Number of leaves signed; anything that
// does not read as a number writes 0. The edits are narrow and do not scroll,
// so the long numbers come from the file.
TEST(Configure, FieldValuesAsWritten) {
    struct Case {
        const char* ini;    // the settings section's lines
        bool leaves;        // the Number of leaves field, else Time interval
        const char* typed;  // nullptr: leave the field as it opened
        const char* line;
    };
    // A typed -1 shows the two readings apart: Time interval rejects the sign and writes 0, while
    // Number of leaves accepts it and stores its 16 bits, 65535. Signed reading stops at 32767, so
    // 40000 from the file is shown as it is but written back as 0.
    const Case cases[] = {
        {"Speed=65535\n", false, nullptr, "Speed=65535"},
        {"", false, "-1", "Speed=0"},
        {"", false, "", "Speed=0"},
        {"", false, "abc", "Speed=0"},
        {"", false, "12x", "Speed=0"},
        {"", true, "-1", "Leaves=65535"},
        {"Leaves=32767\n", true, nullptr, "Leaves=32767"},
        {"Leaves=40000\n", true, nullptr, "Leaves=0"},
        {"Leaves=65535\n", true, nullptr, "Leaves=0"},  // shown as 65535, read back signed
        {"", true, "", "Leaves=0"},
    };
    for (const Case& c : cases) {
        Program run;
        run.write_ini(std::string("[Tolvane.Drune]\n") + c.ini);
        // The focus arrives with the text selected, so typing replaces it.
        std::string script = c.leaves ? "key Tab\n" : "";
        // An empty string means the field is to be emptied, which takes a Delete on the selected
        // text, since there is nothing to type. A null pointer sends no key at all.
        if (c.typed) script += *c.typed ? std::string("type ") + c.typed + "\n" : "key Delete\n";
        auto r = run.run("/c", script + "dump tree.txt\nkey Enter\n");
        EXPECT_EQ(r.status, 1) << r.err;
        auto controls = dialog(run.text("tree.txt"), kConfig);
        // For an empty ini, find returns npos and npos + 1 wraps to 0, so substr stays in range
        // and gives an empty string. "Leaves=40000\n" gives "40000\n", and the next line drops the
        // newline.
        std::string ini_value = std::string(c.ini).substr(std::string(c.ini).find('=') + 1);
        std::string shown = c.typed ? c.typed : ini_value.substr(0, ini_value.size() - 1);
        EXPECT_EQ(controls.at(c.leaves ? 4 : 1).text, shown) << c.ini << "shown unsigned, or as typed";
        // The newline added to the expected line pins the end of the value; without it Speed=6
        // would also be found in Speed=65535.
        EXPECT_NE(run.ini().find(std::string(c.line) + "\n"), std::string::npos)
            << c.ini << "typed \"" << (c.typed ? c.typed : "") << "\", expected " << c.line << " in\n" << run.ini();
    }
}

TEST(Configure, ExitStatusIsOneWhicheverWayItCloses) {
    // The last ending moves two controls on from Time interval and presses Space there, so it
    // closes the dialog without Enter, Escape or the window frame.
    for (const char* ending : {"key Enter", "key Escape", "close", "key Alt+F4", "key Tab\nkey Tab\nkey Space"}) {
        Program run;
        auto r = run.run("/c", std::string(ending) + "\n");
        EXPECT_EQ(r.status, 1) << ending << "\n" << r.err;
    }
}

// F1 reaches the dialog it was pressed in through the message-filter hook;
// only a plain key-down of F1 in a dialog's own loop counts.
TEST(HelpHook, F1InTheConfigurationDialog) {
    struct Case {
        std::vector<std::string> keys;
        const char* fault;
        bool box;
    };
    const Case cases[] = {
        {{"key F1"}, "", true},
        {{"key Shift+F1"}, "", true},
        {{"key Ctrl+F1"}, "", true},
        {{"key Tab", "key F1"}, "", true},  // from another control
        {{"key Alt+F1"}, "", false},
        {{"keyup F1"}, "", false},
        {{"key Alt+Space", "key F1"}, "", false},  // in the system menu's loop
        {{"key F1"}, "RegisterWindowMessage", false},
    };
    for (const Case& c : cases) {
        Program run;
        // The variable names the call that is to fail. With RegisterWindowMessage failing, F1
        // brings up no box, but the dialog must still open and stay usable.
        if (*c.fault) run.set_env("TOLVANE_FAULTS", c.fault);
        std::string script;
        for (const auto& k : c.keys) script += k + "\n";
        auto r = run.run("/c", script + "dump tree.txt\n");
        std::string what = c.keys.back() + (*c.fault ? std::string(" with ") + c.fault + " failing" : "");
        // No script here closes the dialog, and 124 is the status these tests expect when a script
        // runs out with the program still up.
        EXPECT_EQ(r.status, 124) << what << ": the dialog stays open\n" << r.err;
        auto windows = scenario::parse_dump(run.text("tree.txt"));
        int boxes = 0;
        // Counts the text in windows at any depth and under any caption, so a second box, or one
        // shown by the wrong window, is noticed. The box_up check below then ties it to the
        // caption.
        for (size_t i = 0; i < windows.size(); ++i) boxes += windows[i].text == kHelpBox ? 1 : 0;
        EXPECT_EQ(boxes, c.box ? 1 : 0) << what << "\n" << run.text("tree.txt");
        EXPECT_EQ(box_up(run.text("tree.txt"), kName, kHelpBox), c.box) << what << ": captioned " << kName;
        EXPECT_FALSE(dialog(run.text("tree.txt"), kConfig).empty()) << what;
    }
}

// F1 in an edit of the change-password dialog helps that dialog, not its
// owner; the help window goes when the dialog ends.
TEST(HelpHook, F1InTheChangePasswordDialog) {
    struct Case {
        const char* key;
        bool help;
    };
    const Case cases[] = {{"key F1", true}, {"key Shift+F1", true}, {"key Alt+H", true}, {"key Alt+F1", false}};
    for (const Case& c : cases) {
        Program run;
        // Protection is off without a profile, so Alt+P must come first to enable the button that
        // Alt+S presses. Escape ends only the change-password dialog; the settings dialog beneath
        // it remains, hence status 124.
        auto r = run.run("/c", lines({"key Alt+P", "key Alt+S", c.key, "dump help.txt", "key Escape",
                                      "dump after.txt"}));
        EXPECT_EQ(r.status, 124) << r.err;
        EXPECT_EQ(help_windows(run.text("help.txt")), c.help ? 1 : 0) << c.key << "\n" << run.text("help.txt");
        EXPECT_FALSE(box_up(run.text("help.txt"), kName, kHelpBox)) << c.key << ": the owner got the request";
        EXPECT_FALSE(dialog(run.text("help.txt"), kChange).empty()) << c.key;
        EXPECT_EQ(help_windows(run.text("after.txt")), 0) << c.key << ": help is closed with the dialog";
    }
}

TEST(HelpHook, HelpThatCannotStartIsReported) {
    Program run;
    scenario::TempDir empty;
    // With an empty data directory the help has nothing to start from, so F1 must end in the
    // message box and leave no help window behind.
    run.set_env("TOLVANE_DATADIR", empty.path());
    auto r = run.run("/c", lines({"key Alt+P", "key Alt+S", "key F1", "dump tree.txt"}));
    EXPECT_TRUE(box_up(run.text("tree.txt"), kName, kNoHelp)) << run.text("tree.txt");
    EXPECT_EQ(help_windows(run.text("tree.txt")), 0);
}

TEST(ChangePassword, FocusReturnsToOK) {
    // One ending cancels and the other sets a password. The typing starts in New, since no
    // password is stored yet.
    for (const char* ending : {"key Escape", "type abc\nkey Tab\ntype abc\nkey Enter"}) {
        Program run;
        auto r = run.run("/c", std::string("key Alt+P\nkey Alt+S\n") + ending + "\ndump tree.txt\n");
        auto controls = dialog(run.text("tree.txt"), kConfig);
        ASSERT_FALSE(controls.empty()) << run.text("tree.txt");
        EXPECT_TRUE(dialog(run.text("tree.txt"), kChange).empty()) << ending;
        // The dialog was opened through Set Password, so merely restoring the earlier focus would
        // not pass.
        EXPECT_TRUE(item(controls, "OK").focus) << ending << "\n" << run.text("tree.txt");
        EXPECT_TRUE(item(controls, "OK").is_default) << ending;
    }
}

TEST(ChangePassword, SetMode) {
    Program run;
    // Each edit of New is followed by a dump, because the default button moves with the text: to
    // OK after the first character, and back to Cancel once the field is empty. The final Enter
    // depends on that last move.
    auto r = run.run("/c", lines({"key Alt+P", "key Alt+S", "dump open.txt", "type a", "dump typed.txt",
                                  "key Backspace", "dump emptied.txt", "key Enter", "dump cancelled.txt"}));
    auto open = password_fields(run.text("open.txt"));
    ASSERT_FALSE(open.ok.cls.empty()) << run.text("open.txt");
    EXPECT_FALSE(open.old_edit.enabled || open.old_label.enabled);
    EXPECT_TRUE(open.new_edit.enabled && open.retype_edit.enabled);
    EXPECT_TRUE(open.new_edit.focus);
    EXPECT_FALSE(open.ok.enabled);
    EXPECT_TRUE(open.cancel.is_default);
    auto typed = password_fields(run.text("typed.txt"));
    EXPECT_TRUE(typed.ok.enabled && typed.ok.is_default && !typed.cancel.is_default) << run.text("typed.txt");
    auto emptied = password_fields(run.text("emptied.txt"));
    EXPECT_TRUE(!emptied.ok.enabled && emptied.cancel.is_default) << run.text("emptied.txt");
    EXPECT_TRUE(dialog(run.text("cancelled.txt"), kChange).empty()) << "Enter pressed Cancel";
    EXPECT_EQ(run.ini().find("Password="), std::string::npos) << run.ini();
}

TEST(ChangePassword, ChangeMode) {
    Program run;
    run.write_ini(scenario::protected_ini("old"));
    // The x in Old enables the other fields, which Tab needs in order to reach New. Shift+Tab and
    // Backspace then empty Old again while New still holds three characters.
    auto r = run.run("/c", lines({"key Alt+S", "dump open.txt", "type x", "dump typed.txt", "key Tab", "type abc",
                                  "key Shift+Tab", "key Backspace", "dump emptied.txt"}));
    auto open = password_fields(run.text("open.txt"));
    ASSERT_FALSE(open.ok.cls.empty()) << run.text("open.txt");
    EXPECT_TRUE(open.old_edit.focus);
    EXPECT_FALSE(open.new_edit.enabled || open.new_label.enabled || open.retype_edit.enabled ||
                 open.retype_label.enabled);
    // Unlike set mode, OK is available with every field empty. The first row of the Refusals test
    // relies on this to submit an empty old password.
    EXPECT_TRUE(open.ok.enabled && open.ok.is_default);
    auto typed = password_fields(run.text("typed.txt"));
    EXPECT_TRUE(typed.new_edit.enabled && typed.new_label.enabled && typed.retype_edit.enabled &&
                typed.retype_label.enabled)
        << run.text("typed.txt");
    auto emptied = password_fields(run.text("emptied.txt"));
    EXPECT_FALSE(emptied.new_edit.enabled || emptied.retype_edit.enabled) << run.text("emptied.txt");
    // The dump gives a password edit as a character count, so tests can check its length but not
    // its content.
    EXPECT_EQ(emptied.new_edit.text, "<3 characters>") << "a disabled field keeps its text";
}

TEST(ChangePassword, Refusals) {
    struct Case {
        const char* stored;  // "" for set mode
        const char *old_pw, *new_pw, *retype;
        const char* message;
    };
    const Case cases[] = {
        {"old", "", "", "", kBadOld},
        {"old", "wrong", "abc", "abc", kBadOld},
        {"old", "old", "abc", "abd", kDifferent},
        {"", "", "abc", "abd", kDifferent},
    };
    for (const Case& c : cases) {
        Program run;
        // Set mode needs protection on and no password stored. Having the flag in the file enables
        // Set Password at once, so change_script can begin with Alt+S and no Alt+P.
        std::string ini = *c.stored ? scenario::protected_ini(c.stored) : "[Tolvane.Drune]\nPWProtected=1\n";
        run.write_ini(ini);
        // The first character of stored converts to the bool change_mode: the terminator of ""
        // gives false, any other character true.
        std::string script = change_script(*c.stored, c.old_pw, c.new_pw, c.retype);
        // The first dump catches the message box, Enter dismisses it, and the second dump shows
        // what the refusal did to the fields.
        script += lines({"dump box.txt", "key Enter", "dump after.txt"});
        auto r = run.run("/c", script);
        std::string what = std::string(c.old_pw) + "/" + c.new_pw + "/" + c.retype;
        EXPECT_TRUE(box_up(run.text("box.txt"), kChange, c.message)) << what << "\n" << run.text("box.txt");
        auto after = password_fields(run.text("after.txt"));
        ASSERT_FALSE(after.ok.cls.empty()) << what << ": the dialog stays open\n" << run.text("after.txt");
        EXPECT_EQ(after.new_edit.text, "<0 characters>") << what;
        EXPECT_EQ(after.retype_edit.text, "<0 characters>") << what;
        // This compares pointers, not text. It holds because the table rows store this very
        // constant; a row with its own copy of the message would take the wrong branch.
        if (c.message == kBadOld) {
            EXPECT_EQ(after.old_edit.text, "<0 characters>") << what;
            EXPECT_TRUE(after.old_edit.focus) << what;
            // A wrong old password empties Old, and an empty Old disables the other two fields, as
            // in the ChangeMode test.
            EXPECT_FALSE(after.new_edit.enabled || after.retype_edit.enabled) << what;
        } else {
            EXPECT_TRUE(after.new_edit.focus) << what;
            // Only set mode ties OK to the text in New, so only there does clearing the fields
            // disable it and make Cancel the default.
            if (!*c.stored) {
                EXPECT_TRUE(!after.ok.enabled && after.cancel.is_default) << what << ": back to waiting";
            }
        }
        EXPECT_EQ(run.ini(), ini) << what << ": nothing written";
    }
}

TEST(ChangePassword, AcceptedChangesWriteTheStoredForm) {
    struct Case {
        const char* stored;
        const char *old_pw, *new_pw, *retype;
        std::string result;
    };
    // Here stored("abc") calls the function above; the Case member of the same name is in scope
    // only inside the struct. An empty result means the Password key is still written, with
    // nothing after the equals sign.
    const Case cases[] = {
        {"", "", "abc", "ABC", stored("abc")},       // letter case does not matter
        {"old", "OLD", "new", "new", stored("new")},  // nor in the old password
        {"old", "old", "", "", ""},                    // removed
    };
    for (const Case& c : cases) {
        Program run;
        run.write_ini(*c.stored ? scenario::protected_ini(c.stored) : "[Tolvane.Drune]\nPWProtected=1\n");
        std::string script = change_script(*c.stored, c.old_pw, c.new_pw, c.retype);
        // The settings dialog is never confirmed in this script, so the Password line checked
        // below must have been written when the change-password dialog was accepted. Alt+S then
        // opens that dialog again to show its new mode.
        script += lines({"dump after.txt", "key Alt+S", "dump reopened.txt"});
        auto r = run.run("/c", script);
        std::string what = std::string(c.old_pw) + "/" + c.new_pw + "/" + c.retype;
        EXPECT_NE(run.ini().find("Password=" + c.result + "\n"), std::string::npos) << what << "\n" << run.ini();
        auto reopened = password_fields(run.text("reopened.txt"));
        // Old is enabled exactly when a password is stored, so it tells change mode from set mode.
        EXPECT_EQ(reopened.old_edit.enabled, !c.result.empty()) << what << ": the mode of the next opening";
    }
}

TEST(ChangePassword, FieldsTakeTwentyCharacters) {
    Program run;
    // The text is 25 letters, a to y, so the last five must be dropped.
    auto r = run.run("/c", lines({"key Alt+P", "key Alt+S", "type abcdefghijklmnopqrstuvwxy", "dump tree.txt"}));
    EXPECT_EQ(password_fields(run.text("tree.txt")).new_edit.text, "<20 characters>") << run.text("tree.txt");
}

// A password set in one run of the configuration unlocks the saver in the next.
TEST(ChangePassword, EndToEnd) {
    Program run;
    // The first Enter accepts the password and returns the focus to OK; the second presses OK,
    // which saves the protection flag and ends the program with status 1.
    auto set = run.run("/c", lines({"key Alt+P", "key Alt+S", "type Secret1", "key Tab", "type Secret1",
                                    "key Enter", "key Enter"}));
    EXPECT_EQ(set.status, 1) << set.err;
    EXPECT_EQ(run.ini().find("Secret1"), std::string::npos) << "the password in clear:\n" << run.ini();
    // Letter case does not count in a password, so an upper-case copy in the file would give it
    // away just as well.
    EXPECT_EQ(run.ini().find("SECRET1"), std::string::npos) << run.ini();
    struct Case {
        const char* entry;
        int status;
    };
    // Both entries use the same profile but a fresh run of the saver. The wrong one leaves it
    // locked until the script ends, 124, and the right one, typed in lower case, ends it with 0.
    for (const Case& c : {Case{"nope", 124}, Case{"secret1", 0}}) {
        auto r = run.run("/s", lines({"move 100 100", "move 110 110", std::string("type ") + c.entry, "key Enter"}));
        EXPECT_EQ(r.status, c.status) << c.entry << "\n" << r.err;
    }
}

TEST(Configure, OtherLinesOfTheProfileSurvive) {
    Program run;
    // Password stands in a second section, after the one being updated, so the new keys have to go
    // in before that header and leave the lines below it alone.
    const std::string before = "; Tolvane settings\r\n[Desktop]\r\nWallpaper=leaves.bmp\r\n\r\n"
                               "[Tolvane.Drune]\r\n; keep me\r\nSpeed=70\r\n[Tolvane]\r\nPassword=\r\n";
    run.write_ini(before);
    auto r = run.run("/c", lines({"key Enter"}));
    std::string after = run.ini();
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(after.rfind("; Tolvane settings\r\n[Desktop]\r\nWallpaper=leaves.bmp\r\n\r\n[Tolvane.Drune]\r\n", 0), 0u)
        << after;
    EXPECT_NE(after.find("; keep me\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Speed=70\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\r\n[Tolvane]\r\nPassword=\r\n"), std::string::npos) << after;
    // Visits each line feed in turn: lines the program adds must take the CR LF endings of the
    // existing file. The i > 0 test keeps the index from wrapping when the file begins with a line
    // feed.
    for (size_t i = after.find('\n'); i != std::string::npos; i = after.find('\n', i + 1))
        EXPECT_TRUE(i > 0 && after[i - 1] == '\r') << "a bare line feed at " << i << " in\n" << after;
}

// A Windows directory whose parent is a regular file cannot be written, even
// by root: the write fails, the dialog says so and keeps what was typed.
TEST(Configure, AFailedWriteKeepsTheDialogAndItsFields) {
    struct Case {
        const char* script;
        const char* caption;  // the dialog that stays
    };
    // Each row reaches a different write: Enter in the settings dialog saves the settings, and
    // Enter in the change-password dialog saves the password.
    const Case cases[] = {
        {"type 123\nkey Enter\n", kConfig},
        {"key Alt+P\nkey Alt+S\ntype abc\nkey Tab\ntype abc\nkey Enter\n", kChange},
    };
    for (const Case& c : cases) {
        Program run;
        scenario::write_file(run.file("plain"), "not a directory");
        run.set_windir(run.file("plain") + "/windir");
        // Enter dismisses the error box, so the second dump shows the dialog as the user gets it
        // back.
        auto r = run.run("/c", std::string(c.script) + lines({"dump box.txt", "key Enter", "dump after.txt"}));
        EXPECT_EQ(r.status, 124) << r.err;
        EXPECT_TRUE(box_up(run.text("box.txt"), kName, kWriteFailed)) << run.text("box.txt");
        auto controls = dialog(run.text("after.txt"), c.caption);
        ASSERT_FALSE(controls.empty()) << c.caption << " stays open\n" << run.text("after.txt");
        // Again a pointer comparison, valid because the rows hold the constants themselves.
        if (c.caption == kConfig) {
            EXPECT_EQ(controls[1].text, "123");
        } else {
            // Unlike a refused password, a failed write must not clear the fields, so the same
            // entry can be submitted again.
            auto fields = password_fields(run.text("after.txt"));
            EXPECT_EQ(fields.new_edit.text, "<3 characters>");
            EXPECT_EQ(fields.retype_edit.text, "<3 characters>");
        }
    }
}

}  // namespace
