// The headless backend: its script language, the screen size, and how the
// script meets the clock.
#include <gtest/gtest.h>

#include <windows.h>

#include "backend/headless/headless.h"

namespace platform::headless {
namespace {

// Checks the script parser, the screen size parser and the backend that plays parsed commands as
// events. A script gives either its commands or one error with a line number, where comments and
// blank lines count as lines. The backend tests call `wait_event` by hand and look at the clock,
// the event or the end callback after each call. Clock, pointer and held keys carry over from call
// to call, so the order of the calls is part of each test.
TEST(Script, BadLinesNameTheLineAndWhatIsWrong) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"jump 3", 1, "unknown command 'jump'"},
        {"wait 10\nwait", 2, "wait takes a number of milliseconds"},
        {"wait -5", 1, "wait takes a number of milliseconds"},
        {"wait 10ms", 1, "wait takes a number of milliseconds"},
        {"move 10", 1, "move takes X Y"},
        {"move 10 y", 1, "move takes X Y"},
        {"# comment\n\nclick left 1", 3, "click takes BUTTON [X Y]"},
        {"down top", 1, "unknown button 'top' (left, right or middle)"},
        {"dblclick left 1 2 3", 1, "dblclick takes BUTTON [X Y]"},
        {"key", 1, "key takes one key name"},
        {"key Alt+F13", 1, "unknown key 'F13' in key"},
        {"keydown Hyper", 1, "unknown key 'Hyper' in keydown"},
        {"key a+b", 1, "only Alt, Ctrl and Shift can come before '+' in key"},
        {"key Alt+", 1, "unknown key '' in key"},
        {"type", 1, "type takes the text to type"},
        {"shot", 1, "shot takes a file name"},
        {"activate now", 1, "activate takes nothing"},
        {"Wait 5", 1, "unknown command 'Wait'"},
    };
    for (const Case& c : cases) {
        ParsedScript parsed = parse_script(c.text);
        ASSERT_TRUE(parsed.error) << c.text;
        EXPECT_EQ(parsed.error->line, c.line) << c.text;
        EXPECT_EQ(parsed.error->message, c.message) << c.text;
        // One bad line empties the whole result: "wait 10\nwait" keeps nothing of its good first
        // line.
        EXPECT_TRUE(parsed.commands.empty()) << c.text;
    }
}

TEST(Script, CommandsBecomeSteps) {
    // Mixes line endings, indentation and letter case on purpose. In the shot line the blanks
    // around the file name go, while the one inside it stays.
    ParsedScript parsed = parse_script(
        "  # setup\r\n"
        "wait 250\r\n"
        "click right 3 4\n"
        "key ctrl+SHIFT+f1\n"
        "type A b\n"
        "shot  out dir/a.png \n"
        "close\n");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    ASSERT_EQ(parsed.commands.size(), 6u);
    EXPECT_EQ(parsed.commands[0].kind, Command::Kind::wait);
    EXPECT_EQ(parsed.commands[0].ms, 250u);
    EXPECT_EQ(parsed.commands[0].line, 2);
    using K = Step::Kind;
    // Flattens each step to its kind and one number, so that a whole command compares at once. A
    // move to (3, 4) becomes 3 * 100 + 4 = 304, other steps give their key's virtual code, and a
    // button step gives 0.
    auto kinds = [](const Command& c) {
        std::vector<std::pair<K, int>> out;
        for (const Step& s : c.steps)
            out.emplace_back(s.kind, s.kind == K::move ? s.pos.x * 100 + s.pos.y : keys::virtual_key(s.key));
        return out;
    };
    EXPECT_EQ(kinds(parsed.commands[1]),
              (std::vector<std::pair<K, int>>{{K::move, 304}, {K::button_down, 0}, {K::button_up, 0}}));
    // The button is not part of the flattened pairs, so it is checked by itself.
    EXPECT_EQ(parsed.commands[1].steps[1].button, backend::Button::right);
    // Modifiers go down in the order written and come up in reverse, around the key itself.
    EXPECT_EQ(kinds(parsed.commands[2]),
              (std::vector<std::pair<K, int>>{{K::key_down, VK_CONTROL},
                                              {K::key_down, VK_SHIFT},
                                              {K::key_down, VK_F1},
                                              {K::key_up, VK_F1},
                                              {K::key_up, VK_SHIFT},
                                              {K::key_up, VK_CONTROL}}));
    // "A b": Shift around the capital, the blank typed as Space.
    EXPECT_EQ(kinds(parsed.commands[3]), (std::vector<std::pair<K, int>>{{K::key_down, VK_SHIFT},
                                                                         {K::key_down, 'A'},
                                                                         {K::key_up, 'A'},
                                                                         {K::key_up, VK_SHIFT},
                                                                         {K::key_down, VK_SPACE},
                                                                         {K::key_up, VK_SPACE},
                                                                         {K::key_down, 'B'},
                                                                         {K::key_up, 'B'}}));
    EXPECT_EQ(parsed.commands[4].kind, Command::Kind::shot);
    EXPECT_EQ(parsed.commands[4].file, "out dir/a.png");
    EXPECT_EQ(parsed.commands[5].steps[0].kind, K::close);
}

TEST(Script, ScreenSizes) {
    // Each side runs from 0 to 40000, and the text must match whole: a small 'x', no sign, no
    // blank, nothing left over.
    struct Case {
        const char* text;
        std::optional<Size> size;
    } cases[] = {
        {"640x480", Size{640, 480}}, {"0x0", Size{0, 0}},     {"40000x1", Size{40000, 1}},
        {"40001x1", std::nullopt},   {"640X480", std::nullopt}, {"640x", std::nullopt},
        {"x480", std::nullopt},      {"-1x5", std::nullopt},   {"640x480x2", std::nullopt},
        {" 640x480", std::nullopt},  {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_screen_size(c.text), c.size) << c.text;
}

TEST(Script, AWaitStopsAtEachDeadlineAndAPollRunsNothing) {
    HeadlessBackend b({10, 10}, parse_script("wait 100\nmove 1 2").commands);
    std::vector<std::string> ends;
    // Records how the script ended instead of ending the process, and returns no event, which
    // `wait_event` then passes on.
    b.on_end = [&](int status, const std::string& message) -> std::optional<backend::Event> {
        ends.push_back(std::to_string(status) + " " + message);
        return std::nullopt;
    };
    EXPECT_EQ(b.wait_event(0), std::nullopt);  // a poll: the wait does not start
    EXPECT_EQ(b.now(), 0u);
    EXPECT_EQ(b.wait_event(30), std::nullopt);
    EXPECT_EQ(b.now(), 30u);
    // Deadlines are points on the clock and not lengths: after 30, a deadline of 70 stops at 70
    // and not at 100.
    EXPECT_EQ(b.wait_event(70), std::nullopt);
    EXPECT_EQ(b.now(), 70u);
    EXPECT_EQ(b.wait_event(500), std::nullopt);  // the wait ends first
    EXPECT_EQ(b.now(), 100u);
    // The call before returned nothing when the wait ended at 100, so the move arrives only now,
    // at the same time on the clock.
    auto move = b.wait_event(500);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->type, backend::Event::Type::mouse_move);
    EXPECT_EQ(move->pos, (Point{1, 2}));
    EXPECT_TRUE(ends.empty());
    // With no deadline and no commands left, this is the call that ends the script.
    EXPECT_EQ(b.wait_event(std::nullopt), std::nullopt);
    EXPECT_EQ(ends, (std::vector<std::string>{"124 script ended"}));
    EXPECT_EQ(b.now(), 100u);  // time passes only when the script says so
}

TEST(Script, ThePointerStartsInTheMiddleAndStaysOnTheScreen) {
    HeadlessBackend b({640, 480}, parse_script("click left\nmove -10 9999\nkeydown a\nkeydown a").commands);
    auto e = b.wait_event(std::nullopt);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, backend::Event::Type::button_down);
    EXPECT_EQ(e->pos, (Point{320, 240}));
    // Passes over the button going up, the second half of the click.
    b.wait_event(std::nullopt);
    e = b.wait_event(std::nullopt);
    ASSERT_TRUE(e);
    // The move to (-10, 9999) is held to the screen, whose last row is 479.
    EXPECT_EQ(e->pos, (Point{0, 479}));
    e = b.wait_event(std::nullopt);
    EXPECT_FALSE(e->repeat);
    EXPECT_EQ(e->ch, 'a');
    // The key was not released in between, so its second press counts as a repeat.
    e = b.wait_event(std::nullopt);
    EXPECT_TRUE(e->repeat);
}

}  // namespace
}  // namespace platform::headless
