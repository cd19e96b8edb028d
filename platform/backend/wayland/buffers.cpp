// The wl_shm buffers of a surface and the copy that brings one up to date.
#include "backend/wayland/buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "gdi/framebuffer.h"

namespace platform::wayland {

namespace {

// Copies r, in surface pixels, from the screen, whose point `origin` lies at the surface's top
// left. What falls outside the screen becomes black. The caller must clip r to the surface, as
// nothing here checks it.
void copy_rect(const Framebuffer& screen, Point origin, uint32_t* pixels, Size size, const Rect& r) {
    const Rect on_screen = r.offset(origin.x, origin.y).intersect(screen.bounds());
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * size.width;
        const int sy = y + origin.y;
        if (on_screen.empty() || sy < on_screen.top || sy >= on_screen.bottom) {
            std::memset(row + r.left, 0, static_cast<size_t>(r.width()) * 4);
            continue;
        }
        // The parts left and right of the screen, then the screen's own.
        const int from = on_screen.left - origin.x, to = on_screen.right - origin.x;
        // With a screen 100 wide, origin.x = -10 and r from 0 to 120, from is 10 and to is 110:
        // ten black pixels, the 100 of the screen, then ten black ones.
        if (from > r.left) std::memset(row + r.left, 0, static_cast<size_t>(from - r.left) * 4);
        if (to < r.right) std::memset(row + to, 0, static_cast<size_t>(r.right - to) * 4);
        std::memcpy(row + from, screen.row(sy) + on_screen.left, static_cast<size_t>(to - from) * 4);
    }
}

// The compositor no longer reads this buffer, so free_buffer may hand it out again. The data
// pointer is the one create() registered.
void release(void* data, wl_buffer*) {
    static_cast<BufferSet::Buffer*>(data)->busy = false;
    g_buffer_released = true;
}
const wl_buffer_listener kBufferListener = {release};

}  // namespace

// Brings the stale parts of a surface's pixels up to date. `stale` is in surface coordinates and
// may reach past the surface. Pass `black` only when the stale pixels are already zero, because
// unpainted parts may then be left untouched.
void copy_from_screen(const Framebuffer& screen, Point origin, uint32_t* pixels, Size size, const Region& stale,
                      bool black) {
    const Rect inside = Rect::from_size(0, 0, size.width, size.height);
    for (Rect r : stale.rects()) {
        r = r.intersect(inside);
        if (r.empty()) continue;
        if (!black || screen.background() != 0) {
            copy_rect(screen, origin, pixels, size, r);
            continue;
        }
        // On a zero background only painted areas can differ from the black already there. They
        // are in screen coordinates, so they are shifted: with origin 100,50, screen point 120,60
        // becomes 20,10.
        Region painted = screen.painted();
        painted.offset(-origin.x, -origin.y);
        painted.intersect(r);
        for (const Rect& p : painted.rects()) copy_rect(screen, origin, pixels, size, p);
    }
}

// Replaces the whole set, so earlier Buffer pointers become invalid. All buffers share one
// mapping, one after another: at 100x50 the stride is 400 bytes, each takes 20000, and the second
// starts at offset 20000. A size with a zero side fails at mmap, which refuses a length of 0.
bool BufferSet::create(wl_shm* shm, Size size, int count, std::string& error) {
    destroy();
    const size_t stride = static_cast<size_t>(size.width) * 4;
    const size_t one = stride * size.height;
    m_map_size = one * count;
    const int fd = memfd_create("tolvane-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(m_map_size)) != 0) {
        if (fd >= 0) close(fd);
        error = "cannot make the shared memory for a surface of " + std::to_string(size.width) + "x" +
                std::to_string(size.height);
        return false;
    }
    m_map = mmap(nullptr, m_map_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m_map == MAP_FAILED) {
        // MAP_FAILED is not null, and destroy() would try to unmap it.
        m_map = nullptr;
        close(fd);
        error = "cannot map the shared memory for a surface";
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(m_map_size));
    for (int i = 0; i < count; ++i) {
        auto b = std::make_unique<Buffer>();
        b->buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one * i), size.width, size.height,
                                              static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        b->pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(m_map) + one * i);
        // The listener keeps this raw address. Each Buffer is allocated on its own, so it stays
        // put when the vector grows.
        wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
        m_buffers.push_back(std::move(b));
    }
    // The buffers keep the pool's memory; the pool and the fd are not needed again.
    wl_shm_pool_destroy(pool);
    close(fd);
    m_size = size;
    return true;
}

// Can be called repeatedly or on an empty set; create() relies on that.
void BufferSet::destroy() {
    for (auto& b : m_buffers) wl_buffer_destroy(b->buffer);
    m_buffers.clear();
    if (m_map) munmap(m_map, m_map_size);
    m_map = nullptr;
    m_map_size = 0;
    m_size = {};
}

void add_stale(Region& stale, const Region& changed) {
    constexpr size_t kMostStaleRects = 32;
    for (const Rect& r : changed.rects()) stale.add(r);
    // Past 32 rectangles the region becomes its bounding box. That copies more than needed but
    // never misses a changed pixel.
    if (stale.rects().size() > kMostStaleRects) stale = Region(stale.bounds());
}

// Busy buffers are marked too: each one collects what changed since it was last brought up to
// date.
void BufferSet::changed(const Region& region) {
    for (auto& b : m_buffers) add_stale(b->stale, region);
}

// Returns null while the compositor holds every buffer; a release event is what frees one. The set
// keeps ownership.
BufferSet::Buffer* BufferSet::free_buffer() {
    for (auto& b : m_buffers)
        if (!b->busy) return b.get();
    return nullptr;
}

}  // namespace platform::wayland
