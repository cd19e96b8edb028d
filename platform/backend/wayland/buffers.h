// A surface's pixels for the compositor: a few wl_shm buffers cut from one
// memfd, each brought up to date from our screen only where it is behind,
// and used again once the compositor releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"

struct wl_shm;
struct wl_buffer;

namespace platform {
class Framebuffer;
}

namespace platform::wayland {

// Brings `pixels` (`size`, rows of size.width words) up to date in `stale`
// (in the buffer's own coordinates) from the part of `screen` at `origin`.
// Whatever of it lies off the screen is black. While `black` (the buffer
// is all black) only the screen's painted area is copied, the rest of the
// screen being its black background.
void copy_from_screen(const Framebuffer& screen, Point origin, uint32_t* pixels, Size size, const Region& stale,
                      bool black);

// Adds `changed` to a buffer's `stale` region. A buffer the compositor
// seldom leaves us gathers the changes of many ticks: past a few dozen
// rectangles they go as their bounds, so that each tick's bookkeeping stays
// small, and the buffer, when it is used, copies a little more.
void add_stale(Region& stale, const Region& changed);

// Set when the compositor released a buffer, for the wait loop to see.
inline bool g_buffer_released = false;

class BufferSet {
public:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
        bool busy = false;   // the compositor holds it
        bool black = true;   // as the memfd's fresh pages are
        Region stale;        // what of it is behind the screen
    };

    BufferSet() = default;
    BufferSet(const BufferSet&) = delete;
    BufferSet& operator=(const BufferSet&) = delete;
    ~BufferSet() { destroy(); }

    // `count` buffers of `size`; false, with the reason, when there is no
    // memory or the compositor's shm refuses.
    bool create(wl_shm* shm, Size size, int count, std::string& error);
    void destroy();
    Size size() const { return m_size; }
    bool empty() const { return m_buffers.empty(); }

    // Everything of `region` (buffer coordinates) changed on the screen.
    void changed(const Region& region);
    // A buffer the compositor does not hold, or null when it holds them all.
    Buffer* free_buffer();

private:
    Size m_size;
    void* m_map = nullptr;
    size_t m_map_size = 0;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
};

}  // namespace platform::wayland
