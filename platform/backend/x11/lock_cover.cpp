// The guard's cover on X11: a saver-mode backend, with no USER above it, as
// the lock's Cover. Any client can have the server close the guard's
// connection (XKillClient on any of its windows, XF86ClearGrab): the cover
// then connects again, covers every screen and grabs again, and the guard
// starts its saver again, into the new cover.
#include <cstdio>
#include <memory>

#include "backend/x11/x11.h"
#include "backend/x11/x11_backend.h"
#include "core/background.h"

namespace platform::x11 {
namespace {

class X11Cover final : public lock::Cover {
public:
    bool open(std::string& error) {
        m_backend = std::make_unique<X11Backend>();
        return m_backend->open(Presentation::saver, error);
    }

    bool cover(std::string& error) override {
        if (!m_backend->raise_cover(error)) return false;
        m_backend->take_mark();
        // Covered and grabbed: a caller waiting for that (--background) may go.
        tell_locked();
        return true;
    }
    unsigned long window() const override { return m_backend->cover_window(); }
    int fd() const override { return m_backend->connection_fd(); }
    Served serve(std::vector<Event>& input) override {
        if (!m_backend->lost()) m_backend->serve_cover(input);
        if (!m_backend->lost()) return Served::as_before;
        return connect_again();
    }
    void clear() override { m_backend->clear_cover(); }
    void hold_input() override { m_backend->hold_input(); }
    void show_cursor(bool visible) override { m_backend->show_cursor(visible); }
    std::optional<bool> marked_by_another() override { return m_backend->marked_by_another(); }

private:
    // Until it succeeds, each wake of the guard tries again. A display that
    // takes no connection for half a minute is gone (its server ended); a
    // refusal for a while (every client slot taken) is no reason to end.
    Served connect_again() {
        const uint64_t lost_at = m_backend->now();
        if (!m_refused_since) m_refused_since = lost_at;
        auto fresh = std::make_unique<X11Backend>();
        std::string error;
        if (!fresh->open(Presentation::saver, error)) {
            std::fprintf(stderr, "tolvane: the guard's connection to the display was closed, and %s\n", error.c_str());
            return lost_at - m_refused_since >= kGoneAfterMs ? Served::gone : Served::as_before;
        }
        m_refused_since = 0;
        if (fresh->raise_cover(error)) fresh->take_mark();
        else {
            std::fprintf(stderr, "tolvane: cannot cover the display again (%s); trying again\n", error.c_str());
            return Served::as_before;
        }
        std::fprintf(stderr, "tolvane: the guard's connection to the display was closed; covered again in %d ms\n",
                     static_cast<int>(fresh->now() - lost_at));
        m_backend = std::move(fresh);
        return Served::renewed;
    }

    static constexpr uint64_t kGoneAfterMs = 30000;
    std::unique_ptr<X11Backend> m_backend;
    uint64_t m_refused_since = 0;
};

}  // namespace

std::unique_ptr<lock::Cover> open_cover(std::string& error) {
    auto cover = std::make_unique<X11Cover>();
    if (!cover->open(error)) return nullptr;
    return cover;
}

}  // namespace platform::x11
