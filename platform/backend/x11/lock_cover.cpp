// The guard's cover on X11: a saver-mode backend, with no USER above it, as
// the lock's Cover.
#include <memory>

#include "backend/x11/x11.h"
#include "backend/x11/x11_backend.h"
#include "core/background.h"

namespace platform::x11 {
namespace {

class X11Cover final : public lock::Cover {
public:
    bool open(std::string& error) { return m_backend.open(Presentation::saver, error); }

    bool cover(std::string& error) override {
        if (!m_backend.raise_cover(error)) return false;
        // Covered and grabbed: a caller waiting for that (--background) may go.
        tell_locked();
        return true;
    }
    unsigned long window() const override { return m_backend.cover_window(); }
    int fd() const override { return m_backend.connection_fd(); }
    Served serve(std::vector<Event>& input) override {
        m_backend.serve_cover(input);
        return Served::as_before;
    }
    void clear() override { m_backend.clear_cover(); }
    void hold_input() override { m_backend.hold_input(); }
    void show_cursor(bool visible) override { m_backend.show_cursor(visible); }

private:
    mutable X11Backend m_backend;
};

}  // namespace

std::unique_ptr<lock::Cover> open_cover(std::string& error) {
    auto cover = std::make_unique<X11Cover>();
    if (!cover->open(error)) return nullptr;
    return cover;
}

}  // namespace platform::x11
