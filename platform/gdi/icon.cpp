// LoadIcon, DrawIcon, and the system icons, drawn here from simple shapes in
// the manner of Windows 3.1's: stop, exclamation, information, question and
// the plain application window.
#include "gdi/icon.h"

#include <array>
#include <cmath>
#include <map>

#include "gdi/device_context.h"
#include "kernel/resource.h"

namespace platform {
namespace {

constexpr int kSide = 32;
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kYellow = 0xFFFF00, kBlue = 0x0000FF,
                   kNavy = 0x000080;

// A 32 x 32 icon being drawn: paint() covers the pixels whose centres the
// shape holds, in painter's order.
class Sketch {
public:
    Sketch() {
        m_icon.colour = {kSide, kSide, std::vector<uint32_t>(kSide * kSide, 0)};
        m_icon.mask.assign(kSide * kSide, true);
    }
    template <class Shape>
    Sketch& paint(uint32_t colour, Shape&& holds) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (holds(x + 0.5, y + 0.5)) {
                    m_icon.colour.pixels[y * kSide + x] = colour;
                    m_icon.mask[y * kSide + x] = false;
                }
        return *this;
    }
    IconImage done() { return std::move(m_icon); }

private:
    IconImage m_icon;
};

auto disc(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
auto ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; };
}
auto box(double l, double t, double r, double b) {
    return [=](double x, double y) { return x >= l && x < r && y >= t && y < b; };
}
// The triangle (ax,ay) (bx,by) (cx,cy), pulled in by `inset` on every side.
auto triangle(double ax, double ay, double bx, double by, double cx, double cy, double inset = 0) {
    return [=](double x, double y) {
        auto side = [&](double x0, double y0, double x1, double y1, double ox, double oy) {
            double nx = y1 - y0, ny = x0 - x1;
            double len = std::sqrt(nx * nx + ny * ny);
            double here = ((x - x0) * nx + (y - y0) * ny) / len;
            double other = ((ox - x0) * nx + (oy - y0) * ny) / len;
            return other > 0 ? here >= inset : here <= -inset;
        };
        return side(ax, ay, bx, by, cx, cy) && side(bx, by, cx, cy, ax, ay) && side(cx, cy, ax, ay, bx, by);
    };
}

// A white speech bubble with a black edge and a tail down to the left.
Sketch bubble() {
    Sketch s;
    s.paint(kBlack, triangle(5, 20, 13, 24, 3, 31)).paint(kBlack, ellipse(16, 13.5, 15, 12.5));
    s.paint(kWhite, triangle(5, 20, 13, 24, 3, 31, 1.2)).paint(kWhite, ellipse(16, 13.5, 14, 11.5));
    return s;
}

IconImage draw_system_icon(int index) {
    switch (index) {
    case 1: {  // IDI_HAND: a red stop disc with a white cross
        auto band = [](double slope) {
            return [slope](double x, double y) {
                return std::abs((x - 16) * slope - (y - 16)) <= 3.2 && std::abs(x - 16) <= 7.5;
            };
        };
        return Sketch{}
            .paint(kBlack, disc(16, 16, 15.5))
            .paint(kRed, disc(16, 16, 14.5))
            .paint(kWhite, band(1))
            .paint(kWhite, band(-1))
            .done();
    }
    case 2: {  // IDI_QUESTION: a bubble holding a blue question mark
        auto hook = [](double x, double y) {
            double d = std::sqrt((x - 16) * (x - 16) + (y - 10) * (y - 10));
            return d >= 2.8 && d <= 5.6 && !(x < 16 && y > 10);
        };
        return bubble()
            .paint(kBlue, hook)
            .paint(kBlue, box(14.5, 13, 17.5, 18))
            .paint(kBlue, disc(16, 21.5, 1.8))
            .done();
    }
    case 3:  // IDI_EXCLAMATION: a yellow warning triangle with a black "!"
        return Sketch{}
            .paint(kBlack, triangle(16, 0.5, 0.5, 30.5, 31.5, 30.5))
            .paint(kYellow, triangle(16, 0.5, 0.5, 30.5, 31.5, 30.5, 1.5))
            .paint(kBlack, box(14.5, 9, 17.5, 21))
            .paint(kBlack, disc(16, 25.5, 1.9))
            .done();
    case 4:  // IDI_ASTERISK: a bubble holding a blue "i"
        return bubble()
            .paint(kBlue, disc(16, 6.5, 2))
            .paint(kBlue, box(14.5, 10, 17.5, 21))
            .paint(kBlue, box(12.5, 19, 19.5, 21))
            .paint(kBlue, box(12.5, 10, 14.5, 12))
            .done();
    default:  // IDI_APPLICATION: an empty window with a dark-blue caption
        return Sketch{}
            .paint(kBlack, box(2, 4, 30, 28))
            .paint(kWhite, box(3, 5, 29, 27))
            .paint(kNavy, box(3, 5, 29, 10))
            .paint(kBlack, box(3, 10, 29, 11))
            .done();
    }
}

HICON register_icon(IconImage image) { return register_object(std::make_unique<Icon>(std::move(image))); }

HICON system_icon(LPCSTR id) {
    constexpr uintptr_t first = 32512;  // IDI_APPLICATION .. IDI_ASTERISK
    uintptr_t n = reinterpret_cast<uintptr_t>(id);
    if (!IS_INTRESOURCE(id) || n < first || n > first + 4) return 0;
    static std::array<HICON, 5> icons{};
    HICON& h = icons[n - first];
    if (!h) h = register_icon(draw_system_icon(static_cast<int>(n - first)));
    return h;
}

}  // namespace

namespace gdi {
Size icon_size(HICON hicon) {
    Icon* icon = handles().get<Icon>(hicon);
    return icon ? icon->size() : Size{};
}
}  // namespace gdi

}  // namespace platform

using namespace platform;

HICON WINAPI LoadIcon(HINSTANCE hinst, LPCSTR pszicon) {
    if (!hinst) return system_icon(pszicon);
    const ResourceEntry* entry = find_resource(ResourceType::icon, pszicon);
    if (!entry) return 0;
    // Loading a resource twice gives the same icon, as on the original.
    static std::map<const ResourceEntry*, HICON> loaded;
    static unsigned generation = 0;
    if (generation != resource_generation()) {
        loaded.clear();  // icons of an earlier table stay valid handles, but are not this table's
        generation = resource_generation();
    }
    if (HICON h = loaded[entry]) return h;
    std::optional<IconImage> image = decode_ico({entry->data, entry->size});
    if (!image) return 0;
    return loaded[entry] = register_icon(std::move(*image));
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON hicon) {
    DeviceContext* dc = device_context(hdc);
    Icon* icon = handles().get<Icon>(hicon);
    if (!dc || !icon) return FALSE;
    Target t = dc->target();
    Rect r = t.to_device(Rect::from_size(x, y, icon->size().width, icon->size().height));
    const IconImage& image = icon->image;
    const bool mono = t.surface.mono;
    // The mask keeps the screen where it is set; the colour image is then
    // XORed on, as the original draws icons.
    paint_rect(t, r, [&](uint32_t& p, int px, int py) {
        size_t i = static_cast<size_t>(py - r.top) * image.colour.width + (px - r.left);
        uint32_t c = mono ? mono_of(image.colour.pixels[i]) : image.colour.pixels[i];
        p = (image.mask[i] ? p : 0) ^ c;
    });
    return TRUE;
}
