// leafgen: draws the leaf and writes the two resource files made from it,
// resources/leaf.bmp (the 150 x 158 bitmap stamped by the saver) and
// resources/tolvane.ico (the program icon, the same leaf at 32 x 32).
//
//   leafgen LEAF.bmp ICON.ico
//
// The leaf is seven lanceolate lobes fanned out from the top of a short stem,
// each with saw teeth along its edges that point towards its tip. The lobe
// width is then tuned so the leaf covers exactly 6450 pixels: a binary search
// on the width, then single pixels added along the edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int width = 150, height = 158;
constexpr int target_area = 6450;
// The leaf stays inside these columns and rows (counted from the top).
constexpr int min_x = 1, max_x = 149, min_y = 3, max_y = 152;
// Where the lobes meet the stem.
constexpr double centre_x = 75, centre_y = 101;

struct Lobe {
    double angle;   // degrees clockwise from straight up
    double length;  // from the centre to the tip, in pixels
    double width;   // relative width; the area search scales all of them together
};

// Tip positions: the top lobe reaches row 3, the upper side lobes columns 1
// and 149, the lower ones droop a little below the centre.
constexpr std::array<Lobe, 7> lobes = {{
    {0, 98, 1.0},
    {-38, 92, 0.97},
    {38, 92, 0.97},
    {-75, 79, 0.88},
    {75, 79, 0.88},
    {-114, 50, 0.72},
    {114, 50, 0.72},
}};

constexpr double body_radius = 17;  // the solid palm the lobes grow from
constexpr double tooth_depth = 3.6, tooth_pitch = 8;

using Mask = std::vector<uint8_t>;  // width * height, 1 = leaf, row 0 at the top

// Half the lobe's width at fraction s of its length: narrow at the base,
// widest about two fifths up, then straight flanks to a sharp tip.
double lobe_profile(double s) {
    return std::sin(std::numbers::pi * std::pow(s, 0.72));
}

// A saw tooth on each flank: the edge swells towards the tip and then steps
// back, fading out near the base and at the very tip.
double tooth(double u, double s) {
    double phase = u / tooth_pitch;
    double ramp = phase - std::floor(phase);
    double fade = std::clamp((s - 0.3) / 0.2, 0.0, 1.0) * std::clamp((1 - s) / 0.12, 0.0, 1.0);
    return tooth_depth * ramp * fade;
}

bool in_lobe(const Lobe& lobe, double scale, double dx, double dy) {
    double a = lobe.angle * std::numbers::pi / 180;
    double u = dx * std::sin(a) - dy * std::cos(a);  // along the lobe, outwards
    double v = dx * std::cos(a) + dy * std::sin(a);  // across it
    if (u < 0 || u > lobe.length)
        return false;
    double s = u / lobe.length;
    double half = scale * lobe.width * lobe_profile(s);
    return std::abs(v) <= half + tooth(u, s) * std::min(1.0, half / 3);
}

// A slightly tapering stem from the palm to the bottom row, bent a little.
bool in_stem(double x, double y) {
    if (y < centre_y || y > max_y)
        return false;
    double t = (y - centre_y) / (max_y - centre_y);
    double axis = centre_x + 3 * t * t;
    return std::abs(x - axis) <= 2.2 - 0.9 * t;
}

bool inside_bounds(int x, int y) {
    return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
}

int count(const Mask& m) {
    int n = 0;
    for (uint8_t p : m)
        n += p;
    return n;
}

// Marks the pixels of value `value` reachable from the seeds through
// 4-neighbours of the same value.
std::vector<bool> flood(const Mask& m, uint8_t value, const std::vector<int>& seeds) {
    std::vector<bool> seen(m.size());
    std::deque<int> queue;
    for (int s : seeds)
        if (m[size_t(s)] == value && !seen[size_t(s)]) {
            seen[size_t(s)] = true;
            queue.push_back(s);
        }
    while (!queue.empty()) {
        int p = queue.front();
        queue.pop_front();
        int x = p % width, y = p / width;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            int q = ny * width + nx;
            if (m[size_t(q)] == value && !seen[size_t(q)]) {
                seen[size_t(q)] = true;
                queue.push_back(q);
            }
        }
    }
    return seen;
}

std::vector<int> border_pixels() {
    std::vector<int> b;
    for (int x = 0; x < width; ++x)
        b.insert(b.end(), {x, (height - 1) * width + x});
    for (int y = 0; y < height; ++y)
        b.insert(b.end(), {y * width, y * width + width - 1});
    return b;
}

// No black pocket is cut off from the border.
bool solid(const Mask& m) {
    std::vector<bool> outside = flood(m, 0, border_pixels());
    for (size_t i = 0; i < m.size(); ++i)
        if (!m[i] && !outside[i])
            return false;
    return true;
}

Mask draw(double scale) {
    Mask m(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!inside_bounds(x, y))
                continue;
            double dx = x - centre_x, dy = y - centre_y;
            bool leaf = dx * dx + dy * dy <= body_radius * body_radius || in_stem(x, y);
            for (const Lobe& lobe : lobes)
                leaf = leaf || in_lobe(lobe, scale, dx, dy);
            m[size_t(y * width + x)] = leaf;
        }
    // Fill any pocket enclosed where two lobes touch beyond the palm.
    std::vector<bool> outside = flood(m, 0, border_pixels());
    for (size_t i = 0; i < m.size(); ++i)
        if (!outside[i])
            m[i] = 1;
    return m;
}

int green_neighbours(const Mask& m, int x, int y) {
    int n = 0;
    if (x > 0) n += m[size_t(y * width + x - 1)];
    if (x < width - 1) n += m[size_t(y * width + x + 1)];
    if (y > 0) n += m[size_t((y - 1) * width + x)];
    if (y < height - 1) n += m[size_t((y + 1) * width + x)];
    return n;
}

// Grows the leaf by single edge pixels, snuggest notches first, until it has
// `target` pixels; keeps it solid. Returns false if it cannot.
bool grow_to(Mask& m, int target) {
    while (count(m) < target) {
        bool grown = false;
        for (int need = 4; need >= 1 && !grown; --need)
            for (int y = min_y; y <= max_y && !grown; ++y)
                for (int x = min_x; x <= max_x && !grown; ++x) {
                    size_t p = size_t(y * width + x);
                    if (m[p] || green_neighbours(m, x, y) != need)
                        continue;
                    m[p] = 1;
                    if (solid(m))
                        grown = true;
                    else
                        m[p] = 0;
                }
        if (!grown)
            return false;
    }
    return true;
}

// Every leaf pixel is reachable from every other through 4-neighbours.
bool one_region(const Mask& m) {
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i]) {
            int reached = 0;
            for (bool b : flood(m, 1, {int(i)}))
                reached += b;
            return reached == count(m);
        }
    return false;
}

Mask make_leaf() {
    double lo = 1, hi = 40;  // lo draws too little, hi too much
    if (count(draw(lo)) > target_area || count(draw(hi)) < target_area)
        throw Failure("the lobe width search range does not bracket the area");
    for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        (count(draw(mid)) <= target_area ? lo : hi) = mid;
    }
    Mask m = draw(lo);
    std::fprintf(stderr, "leafgen: width scale %.4f draws %d pixels, growing to %d\n", lo, count(m), target_area);
    if (!grow_to(m, target_area))
        throw Failure("cannot grow the leaf to its area while keeping it solid");
    if (!one_region(m))
        throw Failure("the leaf falls apart into several pieces");
    return m;
}

// The 16-colour table, as blue, green, red, 0.
constexpr std::array<std::array<uint8_t, 3>, 16> palette_rgb = {{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128},
    {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};
constexpr uint8_t black = 0, green = 10, white = 15;

struct Bytes : std::vector<uint8_t> {
    void u8(unsigned v) { push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
};

void info_header(Bytes& out, int w, int h, int bpp, uint32_t image_size) {
    out.u32(40);
    out.u32(uint32_t(w));
    out.u32(uint32_t(h));
    out.u16(1);
    out.u16(unsigned(bpp));
    out.u32(0);  // BI_RGB
    out.u32(image_size);
    out.u32(0), out.u32(0), out.u32(0), out.u32(0);
}

void palette(Bytes& out, int colours) {
    if (colours == 2) {
        out.u32(0);
        out.u32(0x00FFFFFF);
        return;
    }
    for (auto [r, g, b] : palette_rgb)
        out.u8(b), out.u8(g), out.u8(r), out.u8(0);
}

// Packs rows bottom-up, `bpp` bits a pixel with the leftmost in the high
// bits, each row padded to four bytes. `pixel(x, y)` counts y from the top.
template <typename Pixel>
void pixel_rows(Bytes& out, int w, int h, int bpp, Pixel pixel) {
    size_t stride = size_t(w * bpp + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride);
        for (int x = 0; x < w; ++x)
            row[size_t(x * bpp / 8)] |= uint8_t(pixel(x, y) << (8 - bpp - x * bpp % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
}

Bytes leaf_bitmap(const Mask& m) {
    Bytes dib;
    info_header(dib, width, height, 4, 76 * height);
    palette(dib, 16);
    pixel_rows(dib, width, height, 4, [&](int x, int y) { return m[size_t(y * width + x)] ? green : black; });
    Bytes file;
    file.u8('B'), file.u8('M');
    file.u32(uint32_t(14 + dib.size()));
    file.u32(0);
    file.u32(14 + 40 + 64);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// The leaf at 32 x 32: its bounding box shrunk onto 30 x 30 with a one-pixel
// margin; an icon pixel is leaf when enough of the bitmap under it is.
std::vector<bool> icon_mask(const Mask& m) {
    constexpr int size = 32, inner = 30;
    std::vector<bool> icon(size * size);
    double sx = double(max_x - min_x + 1) / inner, sy = double(max_y - min_y + 1) / inner;
    for (int iy = 0; iy < inner; ++iy)
        for (int ix = 0; ix < inner; ++ix) {
            int covered = 0, total = 0;
            for (int y = int(min_y + iy * sy); y < int(min_y + (iy + 1) * sy); ++y)
                for (int x = int(min_x + ix * sx); x < int(min_x + (ix + 1) * sx); ++x)
                    ++total, covered += m[size_t(y * width + x)];
            icon[size_t((iy + 1) * size + ix + 1)] = covered * 10 >= total * 4;
        }
    return icon;
}

Bytes icon_file(const Mask& m) {
    std::vector<bool> leaf = icon_mask(m);
    auto image = [&](int bpp) {
        Bytes img;
        uint32_t xor_size = uint32_t((32 * bpp + 31) / 32 * 4 * 32), and_size = 4 * 32;
        info_header(img, 32, 64, bpp, xor_size + and_size);  // height covers both masks
        palette(img, 1 << bpp);
        uint8_t ink = bpp == 4 ? green : 0, ground = bpp == 4 ? white : 1;
        pixel_rows(img, 32, 32, bpp, [&](int x, int y) { return leaf[size_t(y * 32 + x)] ? ink : ground; });
        pixel_rows(img, 32, 32, 1, [](int, int) { return 0; });  // opaque everywhere
        return img;
    };
    Bytes colour = image(4), mono = image(1);
    Bytes file;
    file.u16(0), file.u16(1), file.u16(2);
    uint32_t offset = 6 + 2 * 16;
    for (auto [img, colours, bpp] : {std::tuple{&colour, 16, 4}, std::tuple{&mono, 2, 1}}) {
        file.u8(32), file.u8(32), file.u8(unsigned(colours)), file.u8(0);
        file.u16(1), file.u16(unsigned(bpp));
        file.u32(uint32_t(img->size()));
        file.u32(offset);
        offset += uint32_t(img->size());
    }
    file.insert(file.end(), colour.begin(), colour.end());
    file.insert(file.end(), mono.begin(), mono.end());
    return file;
}

// Written beside the old file and renamed over it, so a failure keeps the old one.
void write_file(const std::string& path, const Bytes& bytes) {
    std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        throw Failure(temporary + ": cannot write");
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Failure(path + ": write failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: leafgen LEAF.bmp ICON.ico\n", stderr);
        return 2;
    }
    try {
        Mask leaf = make_leaf();
        write_file(argv[1], leaf_bitmap(leaf));
        write_file(argv[2], icon_file(leaf));
    } catch (const Failure& e) {
        std::fprintf(stderr, "leafgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
