// The headless backend's clock, input and commands.
#include "backend/headless/headless.h"

#include <windows.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

namespace platform::headless {

using backend::Event;

namespace {
// Upper bound for each side in parse_screen_size. At the limit on both sides the picture has
// 1,600,000,000 pixels, a count a 32-bit int still holds. The error text in create() spells the
// number out, so the two must change together.
constexpr int kMaxSide = 40000;

// Default for on_end: prints the message and turns the status into a quit event, which wait_event
// hands to the program like other input.
std::optional<Event> end_with_message(int status, const std::string& message) {
    std::fprintf(stderr, "tolvane: %s\n", message.c_str());
    Event e;
    e.type = Event::Type::quit;
    e.exit_code = status;
    return e;
}

bool write_text(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    // Closing flushes the buffered text, so a failure that shows only then, such as a full disk,
    // is still seen by the check below. The destructor would swallow it.
    if (out) out.close();
    if (!out) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
}  // namespace

// The pointer starts in the middle: 320,240 on a 640x480 screen. Allocating m_shown may throw
// std::bad_alloc, which create() catches.
HeadlessBackend::HeadlessBackend(Size screen, std::vector<Command> script, std::string script_name)
    : on_end(end_with_message), m_size(screen), m_script(std::move(script)), m_script_name(std::move(script_name)),
      m_cursor{screen.width / 2, screen.height / 2}, m_shown(screen.width, screen.height) {}

// Works even after the script has run out, because wait_event compares m_next with the current
// size on each pass.
void HeadlessBackend::append(std::vector<Command> commands) {
    for (Command& c : commands) m_script.push_back(std::move(c));
}

// Turns the oldest queued step into an event and updates the pointer and held keys on the way. The
// queue must not be empty; wait_event checks that first.
std::optional<Event> HeadlessBackend::next_ready() {
    Step s = m_ready.front();
    m_ready.pop_front();
    Event e;
    switch (s.kind) {
    case Step::Kind::move:
        e.type = Event::Type::mouse_move;
        // The pointer stays on the screen: with a width of 640, x = 700 becomes 639. The inner max
        // keeps the upper bound at 0 for a side of 0, since std::clamp needs low <= high.
        m_cursor = {std::clamp(s.pos.x, 0, std::max(m_size.width - 1, 0)),
                    std::clamp(s.pos.y, 0, std::max(m_size.height - 1, 0))};
        e.pos = m_cursor;
        break;
    case Step::Kind::button_down:
    case Step::Kind::button_up:
        e.type = s.kind == Step::Kind::button_down ? Event::Type::button_down : Event::Type::button_up;
        e.button = s.button;
        e.pos = m_cursor;
        break;
    case Step::Kind::key_down: {
        // Read before this key joins m_keys_down, so the first press of Shift does not count
        // itself as held.
        const keys::Modifiers held{m_keys_down.count(VK_SHIFT) > 0, m_keys_down.count(VK_CONTROL) > 0,
                                   m_keys_down.count(VK_MENU) > 0};
        const keys::Press press = m_keyboard.press(s.key, s.typed ? s.typed : keys::us_layout(s.key, held.shift), held);
        e.type = Event::Type::key_down;
        e.vk = press.vk;
        e.ch = press.ch;
        // insert() reports false when the key is already down, so a second key_down without a
        // key_up between them is a repeat.
        e.repeat = !m_keys_down.insert(press.vk).second;
        break;
    }
    case Step::Kind::key_up:
        e.type = Event::Type::key_up;
        e.vk = keys::virtual_key(s.key);
        m_keys_down.erase(e.vk);
        break;
    case Step::Kind::activate: e.type = Event::Type::activate; break;
    case Step::Kind::deactivate: e.type = Event::Type::deactivate; break;
    case Step::Kind::close: e.type = Event::Type::close; break;
    }
    return e;
}

// Carries out one command. Nothing returned means the script goes on; an event returned ends the
// wait. Neither wait nor input delivers anything here: they set m_wait_until or fill m_ready,
// which wait_event looks at on its next pass.
std::optional<Event> HeadlessBackend::run(const Command& cmd) {
    std::string error;
    switch (cmd.kind) {
    case Command::Kind::wait: m_wait_until = m_now + cmd.ms; break;
    case Command::Kind::input: m_ready.insert(m_ready.end(), cmd.steps.begin(), cmd.steps.end()); break;
    case Command::Kind::shot:
        // Writes what present() has delivered so far, so drawing not yet presented is missing from
        // the file.
        if (!write_png(cmd.file, m_shown, error)) break;
        return std::nullopt;
    case Command::Kind::dump:
        if (!describe_windows) {
            error = "no window tree to write to " + cmd.file;
            break;
        }
        if (!write_text(cmd.file, describe_windows(), error)) break;
        return std::nullopt;
    }
    if (error.empty()) return std::nullopt;
    // The message reads like "script:3: cannot write ...". If a test's on_end returns nothing,
    // wait_event carries on with the next command.
    return on_end(2, m_script_name + ":" + std::to_string(cmd.line) + ": " + error);
}

void HeadlessBackend::present(const Framebuffer& screen, const Damage& damage) {
    // With a cost of 30 and a wait ending at 100, a present at 90 moves the clock to 100, not 120.
    // Outside a wait the clock stands still.
    if (m_wait_until) m_now = std::min(m_now + present_cost_ms, *m_wait_until);
    // Clipping to both pictures keeps the row copies below within bounds even if their sizes
    // differ.
    const Rect bounds = m_shown.bounds().intersect(screen.bounds());
    for (const Damage::Fill& f : damage.fills) m_shown.fill(Region(f.rect.intersect(bounds)), f.colour);
    for (const Rect& damaged : damage.pixels.rects()) {
        const Rect r = damaged.intersect(bounds);
        if (r.empty()) continue;
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(m_shown.row(y) + r.left, screen.row(y) + r.left, sizeof(uint32_t) * r.width());
        m_shown.mark_drawn(r);
    }
    m_shown.take_dirty();  // nothing shows this picture further
}

// The order of the checks matters. Queued input goes first, even when the deadline has passed;
// then a reached deadline returns before the script can advance; then a running wait moves the
// clock; only then does the next command run.
std::optional<Event> HeadlessBackend::wait_event(std::optional<uint64_t> deadline) {
    for (;;) {
        if (!m_ready.empty()) return next_ready();
        if (deadline && *deadline <= m_now) return std::nullopt;
        if (m_wait_until) {
            // Time passes to the earlier of the wait's end and the deadline;
            // the program then runs what fell due before the script goes on.
            if (deadline && *deadline < *m_wait_until) {
                // At 500 with a wait until 700 and a deadline of 550, this call stops at 550 and
                // keeps the wait. A later call without an earlier deadline reaches 700 and clears
                // it.
                m_now = *deadline;
            } else {
                m_now = *m_wait_until;
                m_wait_until.reset();
            }
            return std::nullopt;
        }
        if (m_next == m_script.size()) return on_end(124, "script ended");
        // m_next moves on before the command runs, so a failed command is not tried again.
        if (auto end = run(m_script[m_next++])) return end;
    }
}

std::optional<Size> parse_screen_size(std::string_view text) {
    size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto side = [](std::string_view s, int& out) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole side must be digits: "640x480x2" fails because parsing its second side stops
        // at the last x. Zero is accepted.
        return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && out >= 0 && out <= kMaxSide;
    };
    Size size;
    if (!side(text.substr(0, x), size.width) || !side(text.substr(x + 1), size.height)) return std::nullopt;
    return size;
}

std::unique_ptr<backend::Backend> create(std::string& error) {
    Size size{640, 480};
    // A variable that is set but empty is an error here, while an empty TOLVANE_SCRIPT below
    // counts as unset.
    if (const char* env = std::getenv("TOLVANE_SCREEN")) {
        auto parsed = parse_screen_size(env);
        if (!parsed) {
            error = std::string("TOLVANE_SCREEN must be WIDTHxHEIGHT with sides from 0 to 40000, not '") + env + "'";
            return nullptr;
        }
        size = *parsed;
    }
    std::vector<Command> commands;
    std::string name = "script";
    if (const char* file = std::getenv("TOLVANE_SCRIPT"); file && *file) {
        name = file;
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        if (in) text << in.rdbuf();
        // An empty file passes: inserting no characters marks text as failed, not in.
        if (!in || in.bad()) {
            error = "cannot read the script " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        ParsedScript parsed = parse_script(text.str());
        if (parsed.error) {
            error = name + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->message;
            return nullptr;
        }
        commands = std::move(parsed.commands);
    }
    // A size can pass the range check and still need more memory than there is, so that case
    // becomes a reason as well.
    try {
        return std::make_unique<HeadlessBackend>(size, std::move(commands), name);
    } catch (const std::bad_alloc&) {
        error = "no memory for a " + std::to_string(size.width) + "x" + std::to_string(size.height) + " screen";
        return nullptr;
    }
}

}  // namespace platform::headless
