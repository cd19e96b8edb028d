// The headless backend: a virtual screen, a virtual clock that moves only
// when the script waits, and a script (or a test) as the only input.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "backend/backend.h"
#include "backend/headless/script.h"
#include "core/keys.h"
#include "gdi/framebuffer.h"

namespace platform::headless {

class HeadlessBackend : public backend::Backend {
public:
    HeadlessBackend(Size screen, std::vector<Command> script, std::string script_name = "script");

    bool open(backend::Presentation, std::string&) override { return true; }
    Size screen_size() const override { return m_size; }
    uint64_t now() override { return m_now; }
    // Hands out the script: the next command runs only when the program
    // waits with nothing else to do. A `wait` lets time pass up to its end,
    // stopping at each deadline on the way. A deadline already reached makes
    // this a poll, which runs no command.
    std::optional<backend::Event> wait_event(std::optional<uint64_t> deadline) override;
    // Keeps what it is handed as the picture shown, which `shot` writes;
    // it takes no time unless a test says otherwise.
    void present(const Framebuffer& screen, const Damage& damage) override;
    Point cursor_pos() const override { return m_cursor; }
    void set_cursor_pos(Point p) override { m_cursor = p; }
    void show_cursor(bool visible) override { m_cursor_visible = visible; }
    void update_top_levels(const std::vector<backend::TopLevel>& windows) override { m_top_levels = windows; }

    // More commands at the end of the script.
    void append(std::vector<Command> commands);
    bool script_done() const { return m_next == m_script.size() && m_ready.empty() && !m_wait_until; }
    bool cursor_visible() const { return m_cursor_visible; }
    const std::vector<backend::TopLevel>& top_levels() const { return m_top_levels; }
    // The screen as the presents so far have shown it (black at first).
    const Framebuffer& shown() const { return m_shown; }

    // What ends the run: the script ran out (status 124) or a command failed
    // (status 2). By default a one-line message and a quit event; a test may
    // take over.
    std::function<std::optional<backend::Event>(int status, const std::string& message)> on_end;
    // A fault a test injects: every present takes this long on the virtual
    // clock, as on a server that has fallen behind. Only a script's wait
    // lets time pass, so a present never takes it past the wait's end.
    uint64_t present_cost_ms = 0;

private:
    std::optional<backend::Event> next_ready();
    std::optional<backend::Event> run(const Command& cmd);

    Size m_size;
    uint64_t m_now = 0;
    std::vector<Command> m_script;
    std::string m_script_name;
    size_t m_next = 0;
    std::optional<uint64_t> m_wait_until;
    std::deque<Step> m_ready;
    std::set<uint8_t> m_keys_down;
    keys::Keyboard m_keyboard;
    Point m_cursor;
    bool m_cursor_visible = true;
    std::vector<backend::TopLevel> m_top_levels;
    Framebuffer m_shown;
};

// TOLVANE_SCREEN and TOLVANE_SCRIPT: a backend, or null with a reason.
// The constructor throws std::bad_alloc when the shown picture does not fit.
std::unique_ptr<backend::Backend> create(std::string& error);

// Parses WIDTHxHEIGHT, each side 0 to 40000.
std::optional<Size> parse_screen_size(std::string_view text);

// Writes the screen as an 8-bit RGB PNG; false with a reason.
bool write_png(const std::string& path, const Framebuffer& screen, std::string& error);

}  // namespace platform::headless
