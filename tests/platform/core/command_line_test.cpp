// The platform's own options and what is left for the program.
#include <gtest/gtest.h>

#include "core/command_line.h"

namespace platform {
namespace {

// Each row gives the arguments and the environment value, then the line left for the program, the
// display and the host window. Options belonging to the platform vanish from the line: "-S -root
// -fps" leaves "-S".
TEST(CommandLine, XOptionsComeOffAndTheRestPassesWhole) {
    struct Case {
        std::vector<std::string> args;
        const char* env;  // $XSCREENSAVER_WINDOW
        std::string line;
        std::optional<std::string> display;
        // root and id together describe the expected host: either one set means a host must be
        // present, and neither means there must be none.
        bool root;
        unsigned long id;  // 0: no host window
    };
    // When only a host option is given, "/s" is supplied: "-window-id 6294879" yields the line
    // "/s" and id 0x600D5F, the same number in hex. "-window" is removed without producing a host,
    // and an empty environment value counts as unset.
    const Case cases[] = {
        {{"/s"}, nullptr, "/s", {}, false, 0},
        {{"/c"}, nullptr, "/c", {}, false, 0},
        {{}, nullptr, "", {}, false, 0},
        {{"/p", "1234"}, nullptr, "/p 1234", {}, false, 0},
        {{"/s", "--window-id", "0x600D5F"}, "0x600D5F", "/s", {}, false, 0x600D5F},
        {{"-window-id", "6294879"}, nullptr, "/s", {}, false, 6294879},
        {{"-root"}, nullptr, "/s", {}, true, 0},
        {{"-S", "-root", "-fps"}, nullptr, "-S", {}, true, 0},
        {{"-display", ":5", "/c"}, nullptr, "/c", ":5", false, 0},
        {{"--display", ":5", "-window", "s"}, nullptr, "s", ":5", false, 0},
        {{"/s"}, "0x42", "/s", {}, false, 0x42},
        {{"/s"}, "", "/s", {}, false, 0},
        // Only a saver run draws into XScreenSaver's window.
        {{"/c"}, "0x42", "/c", {}, false, 0},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse_command_line(c.args, c.env);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        // A set exit status means the parse ended with an answer instead of a program line, so the
        // row stops here and prints that answer.
        ASSERT_FALSE(got.exit_status) << what << got.output;
        EXPECT_EQ(got.program_line, c.line) << what;
        EXPECT_EQ(got.display, c.display) << what;
        EXPECT_EQ(got.host.has_value(), c.root || c.id) << what;
        if (got.host) {
            EXPECT_EQ(got.host->root, c.root) << what;
            EXPECT_EQ(got.host->id, c.id) << what;
        }
    }
}

TEST(CommandLine, HelpAndVersionAnswerAndBadOptionsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        int status;
        std::string output_starts;
    };
    const Case cases[] = {
        {{"--help"}, nullptr, 0, "Usage: tolvane [/s | /c]"},
        {{"-h"}, nullptr, 0, "Usage: tolvane [/s | /c]"},
        {{"/s", "--help"}, nullptr, 0, "Usage: tolvane [/s | /c]"},
        {{"--version"}, nullptr, 0, std::string("tolvane ") + TOLVANE_VERSION + "\n"},
        {{"-window-id"}, nullptr, 2, "tolvane: -window-id takes a window id (see tolvane --help)\n"},
        {{"-window-id", "zz"}, nullptr, 2, "tolvane: -window-id takes a window id in hex (0x...) or decimal, not 'zz'"},
        {{"--display"}, nullptr, 2, "tolvane: --display takes a display name"},
        {{"/c", "-root"}, nullptr, 2, "tolvane: -root shows the saver in a window, so it goes with /s only"},
        {{"/s"}, "0xZZ", 2, "tolvane: XSCREENSAVER_WINDOW is not a window id: '0xZZ'"},
        {{"/c", "--background"}, nullptr, 2, "tolvane: --background locks the session, so it goes with /s only"},
        {{"--background"}, nullptr, 2, "tolvane: --background locks the session, so it goes with /s only"},
        {{"/s", "--background", "-root"}, nullptr, 2, "tolvane: --background locks the session"},
        {{"/s", "--background"}, "0x42", 2, "tolvane: --background locks the session"},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse_command_line(c.args, c.env);
        ASSERT_TRUE(got.exit_status) << c.args[0];
        EXPECT_EQ(*got.exit_status, c.status) << c.args[0];
        EXPECT_EQ(got.output.substr(0, c.output_starts.size()), c.output_starts) << c.args[0];
    }
}

// The entire text must be a number: a sign, a leading blank, trailing letters or a bare "0x" gives
// no id.
TEST(CommandLine, WindowIds) {
    struct Case {
        const char* text;
        std::optional<unsigned long> id;
    };
    // The largest id accepted here is 0x1FFFFFFF; 0x20000000, one higher, is refused. Zero is
    // refused in both notations, and the twenty-digit value, too large for 64 bits, must fail
    // instead of wrapping to some valid id.
    const Case cases[] = {
        {"0x600D5F", 0x600D5Ful}, {"0X1f", 0x1Ful}, {"12", 12ul},       {"0x1FFFFFFF", 0x1FFFFFFFul},
        {"0x20000000", {}},       {"0", {}},        {"0x0", {}},        {"0x", {}},
        {"-1", {}},               {" 12", {}},      {"12abc", {}},      {"+5", {}},
        {"", {}},                 {"0x-1", {}},     {"99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_window_id(c.text), c.id) << c.text;
}

TEST(CommandLine, BackgroundComesOffTheSaversLine) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/s", "--background"},
                                                 std::vector<std::string>{"-background", "-S"}}) {
        const CommandLine got = parse_command_line(args, nullptr);
        ASSERT_FALSE(got.exit_status) << args[0] << " " << args[1] << ": " << got.output;
        EXPECT_TRUE(got.background) << args[0] << " " << args[1];
        EXPECT_TRUE(is_saver_switch(got.program_line)) << got.program_line;
    }
    EXPECT_FALSE(parse_command_line({"/s"}, nullptr).background);
}

}  // namespace
}  // namespace platform
