// The script language of the headless backend. Parsing is a function of the
// text alone, so that every error is found before anything runs.
#include "backend/headless/script.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <strings.h>

#include <windows.h>

#include "core/keys.h"

namespace platform::headless {

namespace {
// Turns script text into a list of commands without running any of them. parse_script cuts the
// text into lines, drops blank ones and comments, and gives each other line to parse_line, which
// splits it into words and fills one Command. Key, text and mouse commands are expanded there into
// single press, release and move steps. Errors travel up as messages, with an empty string for
// success, and the first one discards all commands parsed so far.
bool is_modifier(uint32_t key) {
    const uint8_t vk = keys::virtual_key(key);
    return vk == VK_MENU || vk == VK_CONTROL || vk == VK_SHIFT;
}

// The words are views into the caller's text, not copies, so they are valid only as long as it is.
// A blank line gives an empty list.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Accepts the word only if the number uses all of it: "12x" stops at the x and fails, as do an
// empty word, a leading plus and a value too large for T. An unsigned T also refuses a minus sign.
template <class T>
bool number(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

Step key_step(Step::Kind kind, uint32_t key, uint32_t typed = 0) {
    Step s;
    s.kind = kind;
    s.key = key;
    s.typed = typed;
    return s;
}

// Splits a chord at each '+' and appends its steps. Keys go down in the order written and come up
// in reverse, so Ctrl+Shift+A gives Ctrl, Shift, A down, then A, Shift, Ctrl up. Nothing is
// appended unless the whole chord is valid.
std::string parse_key(std::string_view name, const std::string& command, std::vector<Step>& steps) {
    std::vector<uint32_t> held;
    size_t start = 0;
    for (;;) {
        size_t plus = name.find('+', start);
        std::string_view part = name.substr(start, plus == std::string_view::npos ? plus : plus - start);
        auto key = keys::keysym_named(part);
        if (!key) return "unknown key '" + std::string(part) + "' in " + command;
        held.push_back(*key);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // The last key is exempt and may be of any kind, a modifier included.
    for (size_t i = 0; i + 1 < held.size(); ++i)
        if (!is_modifier(held[i])) return "only Alt, Ctrl and Shift can come before '+' in " + command;
    // The command's own name picks the halves: keydown leaves the keys held for later commands,
    // keyup only releases, and key does both.
    bool press = command != "keyup", release = command != "keydown";
    if (press)
        for (uint32_t key : held) steps.push_back(key_step(Step::Kind::key_down, key));
    if (release)
        for (auto it = held.rbegin(); it != held.rend(); ++it) steps.push_back(key_step(Step::Kind::key_up, *it));
    return {};
}

// Each character as the US key that types it, Shift included, as a person
// would type it; a character no US key has comes on a key of no name.
void type_text(std::string_view text, std::vector<Step>& steps) {
    constexpr uint32_t kShift = 0xFFE1;
    for (char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        const std::optional<keys::UsKey> us = keys::us_key_typing(ch);
        // Just one of the two is filled in. With a US key, typed stays 0 and the character follows
        // from the modifiers held at playback, which is why Shift is pressed around it; without
        // one, typed carries the character itself.
        const uint32_t key = us ? us->key : 0, typed = us ? 0 : keys::keysym_of(ch);
        const bool shift = us && us->shift;
        if (shift) steps.push_back(key_step(Step::Kind::key_down, kShift));
        steps.push_back(key_step(Step::Kind::key_down, key, typed));
        steps.push_back(key_step(Step::Kind::key_up, key, typed));
        if (shift) steps.push_back(key_step(Step::Kind::key_up, kShift));
    }
}

// The view need not end in a null, so the comparison is bounded by its length. That alone would
// let a prefix such as "le" match, which the length check rules out.
std::optional<backend::Button> button_of(std::string_view s) {
    if (strncasecmp(s.data(), "left", s.size()) == 0 && s.size() == 4) return backend::Button::left;
    if (strncasecmp(s.data(), "right", s.size()) == 0 && s.size() == 5) return backend::Button::right;
    if (strncasecmp(s.data(), "middle", s.size()) == 0 && s.size() == 6) return backend::Button::middle;
    return std::nullopt;
}

// Parses one line that is not blank or a comment; an error message or "".
std::string parse_line(std::string_view line, Command& cmd) {
    // The caller has skipped blank lines, so there is a first word to read.
    auto w = words(line);
    std::string name(w[0]);
    // Drops exactly one character after the command name and keeps the rest as written: "type"
    // followed by two blanks and "hi" types a blank and then "hi".
    auto rest_after_blank = [&]() -> std::string_view {
        size_t at = line.find(w[0]) + w[0].size();
        return at < line.size() ? line.substr(at + 1) : std::string_view{};
    };
    cmd.kind = Command::Kind::input;
    if (name == "wait") {
        cmd.kind = Command::Kind::wait;
        if (w.size() != 2 || !number(w[1], cmd.ms)) return "wait takes a number of milliseconds";
        return {};
    }
    if (name == "move") {
        // A new Step is already a move, so only the position needs filling in.
        Step s;
        if (w.size() != 3 || !number(w[1], s.pos.x) || !number(w[2], s.pos.y)) return "move takes X Y";
        cmd.steps.push_back(s);
        return {};
    }
    if (name == "down" || name == "up" || name == "click" || name == "dblclick") {
        if (w.size() != 2 && w.size() != 4) return name + " takes BUTTON [X Y]";
        auto button = button_of(w[1]);
        if (!button) return "unknown button '" + std::string(w[1]) + "' (left, right or middle)";
        // The move goes in ahead of the button steps because those carry no position of their own:
        // "click left 10 20" becomes move to 10,20, left down, left up.
        if (w.size() == 4) {
            Step move;
            if (!number(w[2], move.pos.x) || !number(w[3], move.pos.y)) return name + " takes BUTTON [X Y]";
            cmd.steps.push_back(move);
        }
        // A double click is down, up, down, up, with no wait between the steps.
        int presses = name == "dblclick" ? 2 : 1;
        for (int i = 0; i < presses; ++i) {
            Step s;
            s.button = *button;
            if (name != "up") {
                s.kind = Step::Kind::button_down;
                cmd.steps.push_back(s);
            }
            if (name != "down") {
                s.kind = Step::Kind::button_up;
                cmd.steps.push_back(s);
            }
        }
        return {};
    }
    if (name == "key" || name == "keydown" || name == "keyup") {
        if (w.size() != 2) return name + " takes one key name";
        return parse_key(w[1], name, cmd.steps);
    }
    if (name == "type") {
        // Blanks count as text, so "type" followed by two blanks is accepted and types one; the
        // bare word is refused.
        if (w.size() < 2 && line.size() <= name.size()) return "type takes the text to type";
        type_text(rest_after_blank(), cmd.steps);
        return {};
    }
    if (name == "activate" || name == "deactivate" || name == "close") {
        if (w.size() != 1) return name + " takes nothing";
        Step s;
        s.kind = name == "activate" ? Step::Kind::activate
                 : name == "close"  ? Step::Kind::close
                                    : Step::Kind::deactivate;
        cmd.steps.push_back(s);
        return {};
    }
    if (name == "shot" || name == "dump") {
        cmd.kind = name == "shot" ? Command::Kind::shot : Command::Kind::dump;
        if (w.size() < 2) return name + " takes a file name";
        // Only the ends are trimmed, so a file name may contain blanks.
        std::string_view file = rest_after_blank();
        while (!file.empty() && std::isspace(static_cast<unsigned char>(file.back()))) file.remove_suffix(1);
        while (!file.empty() && std::isspace(static_cast<unsigned char>(file.front()))) file.remove_prefix(1);
        cmd.file = file;
        return {};
    }
    return "unknown command '" + name + "'";
}
}  // namespace

ParsedScript parse_script(std::string_view text) {
    ParsedScript result;
    int number_of_line = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Skipped lines are counted too, so that reported numbers match the script as an editor
        // shows it.
        ++number_of_line;
        // Lets scripts with CRLF line ends parse like the others.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto w = words(line);
        // A '#' starts a comment only at the front of a line; in "type #1" it is text.
        if (w.empty() || w[0].front() == '#') continue;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        Command cmd;
        cmd.line = number_of_line;
        std::string error = parse_line(line, cmd);
        if (!error.empty()) {
            // Leaves no commands beside the error, so a caller cannot run the part before the bad
            // line.
            result.commands.clear();
            result.error = ScriptError{number_of_line, error};
            return result;
        }
        result.commands.push_back(std::move(cmd));
    }
    return result;
}

}  // namespace platform::headless
