// The process's screen and its dirty-rectangle bookkeeping.
#include "gdi/framebuffer.h"

#include <algorithm>
#include <utility>

namespace platform {

Framebuffer::Framebuffer(int width, int height, uint32_t fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * m_height, fill) {
    mark_dirty(bounds());
}

Region Framebuffer::take_dirty() { return std::exchange(m_dirty, Region{}); }

Framebuffer& screen() {
    static Framebuffer framebuffer;
    return framebuffer;
}

void init_screen(Size size) { screen() = Framebuffer(size.width, size.height); }

}  // namespace platform
