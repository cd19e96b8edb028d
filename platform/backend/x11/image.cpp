// The framebuffer's pixels reach the server without a conversion pass: over
// MIT-SHM only the changed rows are copied into the shared segment; over
// XPutImage an image header points at the framebuffer's own memory.
#include "backend/x11/image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

#include "backend/x11/errors.h"
#include "gdi/framebuffer.h"

namespace platform::x11 {

bool visual_matches_framebuffer(Display* display, const Visual* visual, int depth) {
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) return false;
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    XFree(formats);
    return found;
}

ImageSender::ImageSender(Display* display, Visual* visual, int depth)
    : m_display(display), m_visual(visual), m_depth(depth), m_shm_usable(XShmQueryExtension(display)) {}

ImageSender::~ImageSender() { detach_segment(); }

bool ImageSender::attach_segment(int width, int height) {
    XImage* image = XShmCreateImage(m_display, m_visual, m_depth, ZPixmap, nullptr, &m_segment, width, height);
    if (!image) return false;
    m_segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (m_segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    m_segment.shmaddr = image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    m_segment.readOnly = True;
    bool attached = false;
    if (m_segment.shmaddr != reinterpret_cast<char*>(-1)) {
        // A server on another machine accepts the request and then fails it.
        ErrorTrap trap(m_display);
        XShmAttach(m_display, &m_segment);
        attached = !trap.failed();
    }
    // Marked for removal at once: the segment goes when both sides detach,
    // even if the process is killed.
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (m_segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(m_segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    m_shm_image = image;
    return true;
}

void ImageSender::detach_segment() {
    if (!m_shm_image) return;
    XShmDetach(m_display, &m_segment);
    XSync(m_display, False);
    shmdt(m_segment.shmaddr);
    m_shm_image->data = nullptr;
    XDestroyImage(m_shm_image);
    m_shm_image = nullptr;
}

void ImageSender::send(Drawable drawable, GC gc, const Framebuffer& screen, const Rect& r, int dst_x, int dst_y) {
    if (r.empty()) return;
    if (m_shm_image && (m_shm_image->width != screen.width() || m_shm_image->height != screen.height()))
        detach_segment();
    if (!m_shm_image && m_shm_usable) m_shm_usable = attach_segment(screen.width(), screen.height());

    if (m_shm_image) {
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(m_shm_image->data + static_cast<size_t>(y) * m_shm_image->bytes_per_line + r.left * 4,
                        screen.row(y) + r.left, static_cast<size_t>(r.width()) * 4);
        XShmPutImage(m_display, drawable, gc, m_shm_image, r.left, r.top, dst_x, dst_y, r.width(), r.height(), False);
        return;
    }
    // Xlib only reads the pixels; the header is made for this one request.
    char* pixels = reinterpret_cast<char*>(const_cast<uint32_t*>(screen.row(0)));
    XImage* image = XCreateImage(m_display, m_visual, m_depth, ZPixmap, 0, pixels, screen.width(), screen.height(),
                                 32, screen.width() * 4);
    if (!image) return;
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(m_display, drawable, gc, image, r.left, r.top, dst_x, dst_y, r.width(), r.height());
    image->data = nullptr;
    XDestroyImage(image);
}

void ImageSender::finish() { XSync(m_display, False); }

}  // namespace platform::x11
