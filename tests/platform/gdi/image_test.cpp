// DIB and icon decoding from hand-built bytes, LoadBitmap and LoadIcon of a
// small table of the test's own, and DrawIcon.
#include <climits>
#include <set>

#include "gdi/dib.h"
#include "gdi/icon.h"
#include "kernel/resource.h"
#include "gdi_fixture.h"

namespace gdi_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes are appended low first, as DIB and icon files store them; bits above the low 16 are
// dropped.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

// The optional fields come last so that a case names only what it needs: {3, 2, 1} is a plain 3 x
// 2 image of 1 bpp, while {3, 2, 4, 0, 2} goes on to set compression to 2.
struct Info {
    // Height is signed because a negative one means the top row is stored first.
    int32_t width, height;
    uint16_t bpp;
    // Zero stands for the full palette of the depth, such as 2 entries for 1 bpp or 256 for 8 bpp.
    uint32_t colours_used = 0;
    uint32_t compression = 0;
    uint16_t planes = 1;
};

// A BITMAPINFOHEADER, then the palette (0x00RRGGBB, stored blue first), then
// the rows exactly as given.
Bytes dib(const Info& info, const Pixels& palette, const Bytes& rows) {
    Bytes b;
    put32(b, 40);
    // A negative number converts to the same 32 bits in two's complement, so -2 is written as FE
    // FF FF FF.
    put32(b, info.width);
    put32(b, info.height);
    put16(b, info.planes);
    put16(b, info.bpp);
    put32(b, info.compression);
    put32(b, static_cast<uint32_t>(rows.size()));
    put32(b, 0), put32(b, 0);
    put32(b, info.colours_used);
    put32(b, 0);
    for (uint32_t c : palette) put32(b, c);
    // Nothing is padded here: the caller supplies rows already filled up to a multiple of 4 bytes,
    // or wrong ones on purpose.
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// In the first case 0xA0 starts with bits 101, giving red, black, red for the bottom row, and 0x40
// starts with 010 for the top one, so the expected list begins with black, red, black. The core
// header case has a 12-byte header with 16-bit sizes and palette entries of 3 bytes, not 4.
TEST(DecodeDib, EachDepthBothRowOrders) {
    struct Case {
        const char* name;
        Bytes bytes;
        int width, height;
        Pixels expected;
    } cases[] = {
        {"1 bpp bottom-up", dib({3, 2, 1}, {K, R}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), 3, 2, {K, R, K, R, K, R}},
        {"4 bpp top-down, 3 colours", dib({3, -2, 4, 3}, {K, G, B}, {0x12, 0x00, 0, 0, 0x00, 0x10, 0, 0}), 3, 2,
         {G, B, K, K, K, G}},
        {"8 bpp bottom-up, 2 colours", dib({2, 2, 8, 2}, {R, W}, {1, 0, 0, 0, 0, 1, 0, 0}), 2, 2, {R, W, W, R}},
        {"24 bpp", dib({2, 1, 24}, {}, {0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0, 0}), 2, 1, {0x123456, 0xABCDEF}},
        {"24 bpp with an unused palette", dib({1, 1, 24, 1}, {W}, {1, 2, 3, 0}), 1, 1, {0x030201}},
        {"index past the palette is black", dib({2, 1, 4, 1}, {W}, {0x05, 0, 0, 0}), 2, 1, {W, K}},
        {"core header, 1 bpp",
         {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0x40, 0, 0, 0},
         2, 1, {B, G}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::Image> image = platform::decode_dib(c.bytes);
        // This must stop the test, since the lines below look into the optional.
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_PIXELS(image->pixels, c.expected, c.width);
    }
}

TEST(DecodeDib, MalformedInputsAllFail) {
    const Bytes good = dib({3, 2, 1}, {K, R}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0});
    // The undamaged bytes have to decode first; otherwise the inputs derived from them could fail
    // for some reason other than the damage.
    ASSERT_TRUE(platform::decode_dib(good));
    // The byte removed is only padding of the last row, yet the decoder wants every row in full.
    Bytes truncated_pixels(good.begin(), good.end() - 1);
    // One byte short of the 40-byte header.
    Bytes truncated_header(good.begin(), good.begin() + 39);
    Bytes header_too_long = good;
    // The first byte is the low byte of the header size. The whole input is 40 + 8 + 8 = 56 bytes,
    // so 200 points past its end.
    header_too_long[0] = 200;
    Bytes header_size_odd = good;
    // 20 fits in the input but is neither the 12 of a core header nor the 40 of an info header.
    header_size_odd[0] = 20;
    // Some cases differ from a valid input in one respect. The 40000-pixel row comes with all its
    // 5000 bytes, so it must be refused for its width and not for missing data. INT32_MIN has no
    // positive counterpart, so negating it for a top-down image would overflow.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"three bytes", {40, 0, 0}},
        {"header cut short", truncated_header},
        {"header size past the end", header_too_long},
        {"unknown header size", header_size_odd},
        {"pixels cut short", truncated_pixels},
        {"zero width", dib({0, 2, 1}, {K, R}, Bytes(8))},
        {"zero height", dib({3, 0, 1}, {K, R}, Bytes(8))},
        {"negative width", dib({-3, 2, 1}, {K, R}, Bytes(8))},
        {"most negative height", dib({3, INT32_MIN, 1}, {K, R}, Bytes(8))},
        {"absurd width", dib({40000, 1, 1}, {K, R}, Bytes(5000))},
        {"absurd area", dib({30000, 30000, 1}, {K, R}, Bytes(8))},
        {"compressed", dib({3, 2, 4, 0, 2}, Pixels(16), Bytes(8))},
        {"16 bpp", dib({1, 1, 16}, {}, Bytes(4))},
        {"32 bpp", dib({1, 1, 32}, {}, Bytes(4))},
        {"2 planes", dib({3, 2, 1, 0, 0, 2}, {K, R}, Bytes(8))},
        {"more colours than the depth has", dib({1, 1, 1, 3}, {K, R, G}, Bytes(4))},
        {"palette past the end", dib({1, 1, 8}, {K, R}, {})},
        {"24 bpp palette past the end", dib({1, 1, 24, 1000}, {}, Bytes(4))},
        {"core header cut short", {12, 0, 0, 0, 2, 0, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_FALSE(platform::decode_dib(c.bytes).has_value()) << c.name;
}

// An .ico of the given DIBs (each with its doubled height and AND mask).
Bytes ico(const std::vector<Bytes>& images) {
    Bytes b;
    // The file header is three words: a reserved 0, type 1 for icons, and the number of images.
    put16(b, 0), put16(b, 1), put16(b, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and a 16-byte entry for each image, so with three
    // images the first lies at 6 + 48 = 54.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const Bytes& image : images) {
        b.insert(b.end(), {0, 0, 0, 0});  // size and colours: the DIB header says
        // The bit count is left 0 in the directory, so the depth has to come from the image's own
        // header.
        put16(b, 1), put16(b, 0);
        put32(b, static_cast<uint32_t>(image.size()));
        put32(b, offset);
        offset += static_cast<uint32_t>(image.size());
    }
    // The images must follow in the order of the entries, because the offsets above were summed up
    // in that order.
    for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
    return b;
}

// A square icon image of one colour index, whose mask shows the screen
// through the top-left pixel.
Bytes icon_image(int side, uint16_t bpp, uint8_t index) {
    // Both strides round up to 4 bytes: 32 pixels at 4 bpp are 128 bits or 16 bytes, and the 1-bit
    // mask of 48 pixels takes 8 bytes, not 6.
    const int stride = (side * bpp + 31) / 32 * 4, mask_stride = (side + 31) / 32 * 4;
    Bytes rows;
    // At 4 bpp a byte holds two pixels, and multiplying by 0x11 puts the index in both halves: 2
    // becomes 0x22.
    for (int y = 0; y < side; ++y)
        for (int i = 0; i < stride; ++i) rows.push_back(bpp == 4 ? uint8_t(index * 0x11) : index);
    // Rows are stored bottom first, so the last one written is the top row, and 0x80 sets its
    // leftmost pixel.
    for (int y = 0; y < side; ++y)
        for (int i = 0; i < mask_stride; ++i) rows.push_back(y == side - 1 && i == 0 ? 0x80 : 0);
    // The header's height counts image and mask together. Every palette entry is red, so the index
    // changes the bytes but not the picture.
    return dib({side, 2 * side, bpp}, Pixels(bpp == 4 ? 16 : 256, R), rows);
}

TEST(DecodeIco, PicksThe32By32SixteenColourImage) {
    // The wanted image sits in the middle, so taking the first, the last or the largest would all
    // be noticed.
    Bytes file = ico({icon_image(16, 8, 1), icon_image(32, 4, 1), icon_image(48, 8, 1)});
    std::optional<platform::IconImage> icon = platform::decode_ico(file);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->colour.width, 32);
    EXPECT_EQ(icon->colour.height, 32);
    EXPECT_EQ(icon->colour.pixels[5], R);
    EXPECT_TRUE(icon->mask[0]) << "the bottom row stored last is the top row";
    EXPECT_FALSE(icon->mask[1]);

    // With no 32 x 32 image to be had, the larger of the two is taken although it comes second.
    std::optional<platform::IconImage> largest = platform::decode_ico(ico({icon_image(16, 4, 1), icon_image(48, 8, 1)}));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->colour.width, 48);

    Bytes bad_type = file;
    bad_type[2] = 2;  // a cursor file
    Bytes cut = file;
    // The missing byte belongs to the 48 x 48 image, which would not be chosen; the file is
    // refused all the same.
    cut.resize(cut.size() - 1);
    Bytes past = file;
    // Bytes 12 to 15 of an entry hold the offset, low byte first, so this sets its highest byte.
    past[6 + 15] = 0xFF;  // first image's offset past the end
    // An odd height cannot be split evenly into image and mask.
    Bytes odd_height = ico({dib({2, 3, 4}, Pixels(16), Bytes(64))});
    // The 8 bytes are just enough for two 4-byte rows of the image and leave none for the mask.
    Bytes no_mask = ico({dib({2, 4, 4}, Pixels(16), Bytes(8))});
    for (const Bytes& b : {Bytes{}, Bytes{0, 0, 1, 0, 0, 0}, bad_type, cut, past, odd_height, no_mask})
        EXPECT_FALSE(platform::decode_ico(b).has_value());
}

TEST_F(Screen, DrawIconAndsTheMaskThenXorsTheImage) {
    // The four pixels cover each pairing of mask and image. A clear mask bit blackens the screen
    // first, leaving red and black; a set one keeps the green, which then meets black and stays,
    // or meets white and becomes its inverse, 0xFF00FF.
    platform::IconImage image{{2, 2, {R, K, K, W}}, {false, true, false, true}};
    HICON icon = platform::handles().add(std::make_unique<platform::Icon>(image));
    RECT all = {0, 0, 8, 8};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    EXPECT_TRUE(DrawIcon(dc, 7, 7, icon));  // only the top-left pixel is on screen
    EXPECT_TRUE(DrawIcon(dc, 1, 1, icon));
    Pixels expected(64, G);
    expected[1 * 8 + 1] = R;
    expected[2 * 8 + 1] = K;
    expected[2 * 8 + 2] = 0xFF00FF;
    expected[7 * 8 + 7] = R;
    EXPECT_PIXELS(screen_pixels(), expected, 8);
    // A valid handle of another kind is refused just like the null DC below.
    EXPECT_FALSE(DrawIcon(dc, 0, 0, green));
    EXPECT_FALSE(DrawIcon(0, 0, 0, icon));
    EXPECT_EQ(platform::gdi::icon_size(icon), (platform::Size{2, 2}));
    EXPECT_EQ(platform::gdi::icon_size(green), (platform::Size{}));
    DeleteObject(green);
    // The icon was put into the handle table directly, so it is taken out the same way.
    platform::handles().remove(icon);
}

// The test's own resources, registered as main registers the program's: a
// 3 x 2 bitmap by name and a 32 x 32 icon by number.
class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored rows read 0,1,1 for the bottom and 1,1,0 for the top, so a decoder that
        // forgot to flip them would be caught.
        m_bitmap = dib({3, 2, 4, 2}, {K, G}, {0x01, 0x10, 0, 0, 0x11, 0x00, 0, 0});
        m_icon = ico({icon_image(32, 4, 1)});
        // The entries point into m_bitmap and m_icon, so neither vector may be resized or
        // destroyed while the table is in use.
        m_table = {{platform::ResourceType::bitmap, 0, "SMALLDIB", m_bitmap.data(), m_bitmap.size()},
                   {platform::ResourceType::icon, 7, nullptr, m_icon.data(), m_icon.size()}};
        platform::register_resources(m_table);
    }
    // The empty table replaces the test's own before the members it points into are destroyed.
    void TearDown() override { platform::register_resources({}); }

    Bytes m_bitmap, m_icon;
    std::vector<platform::ResourceEntry> m_table;
};

// A table registered later, even one whose entry lies where the old one did,
// has its own icons: what was loaded before is not taken for them.
TEST_F(Resources, ANewTableLoadsItsOwnIcons) {
    HICON first = LoadIcon(1, MAKEINTRESOURCE(7));
    ASSERT_NE(first, 0);
    // Index 2 gives different bytes but the same red picture, so the handles are compared below
    // and not the pixels.
    Bytes other = ico({icon_image(32, 4, 2)});
    // Changing the entry in place keeps its address and its number 7, so neither can tell the new
    // icon from the old.
    m_table[1].data = other.data();
    m_table[1].size = other.size();
    platform::register_resources(m_table);
    HICON second = LoadIcon(1, MAKEINTRESOURCE(7));
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
}

TEST_F(Resources, LoadBitmapByEitherCase) {
    for (const char* name : {"SmallDIB", "smalldib"}) {
        HBITMAP h = LoadBitmap(1, name);
        ASSERT_NE(h, 0) << name;
        BITMAP bm{};
        EXPECT_EQ(GetObject(h, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 3);
        EXPECT_EQ(bm.bmHeight, 2);
        // The source has 4 bits per pixel; loading turns it into a 32-bit bitmap.
        EXPECT_EQ(bm.bmBitsPixel, 32);
        EXPECT_PIXELS(pixels_of(h), (Pixels{G, G, K, K, G, G}), 3);  // stored bottom-up
        // The bitmap belongs to the caller, and the second name still loads after the first one's
        // bitmap is deleted.
        EXPECT_TRUE(DeleteObject(h));
    }
    EXPECT_EQ(LoadBitmap(1, "NoSuchBitmap"), 0);
    EXPECT_EQ(LoadBitmap(1, MAKEINTRESOURCE(7)), 0) << "7 is an icon, not a bitmap";
}

TEST_F(Resources, LoadIconOfTheProgramAndTheSystemIcons) {
    HICON program = LoadIcon(1, MAKEINTRESOURCE(7));
    ASSERT_NE(program, 0);
    EXPECT_EQ(LoadIcon(1, MAKEINTRESOURCE(7)), program) << "a resource loads once";
    EXPECT_EQ(platform::gdi::icon_size(program), (platform::Size{32, 32}));
    EXPECT_EQ(LoadIcon(1, MAKEINTRESOURCE(8)), 0);
    // Instance 0 looks among the system icons only, so the program's own number 7 is not found
    // there.
    EXPECT_EQ(LoadIcon(0, MAKEINTRESOURCE(7)), 0) << "no system icon 7";

    // Each system icon: transparent in the corner, its own colour at a
    // characteristic point.
    struct Case {
        LPCSTR id;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {IDI_HAND, 16, 3, R},       {IDI_HAND, 16, 16, W},     {IDI_EXCLAMATION, 8, 27, 0xFFFF00},
        {IDI_EXCLAMATION, 16, 25, K}, {IDI_ASTERISK, 16, 6, B}, {IDI_ASTERISK, 6, 13, W},
        {IDI_QUESTION, 16, 21, B},  {IDI_QUESTION, 6, 13, W},  {IDI_APPLICATION, 10, 7, 0x000080},
    };
    std::set<HICON> distinct;
    for (const Case& c : cases) {
        HICON h = LoadIcon(0, c.id);
        ASSERT_NE(h, 0);
        distinct.insert(h);
        EXPECT_EQ(platform::gdi::icon_size(h), (platform::Size{32, 32}));
        // Each icon gets a fresh screen, so no pixel of the one before can make a check pass.
        ASSERT_TRUE(platform::init_screen({32, 32}));
        HDC dc = platform::gdi::create_screen_dc({0, 0}, platform::Region({0, 0, 32, 32}));
        RECT all = {0, 0, 32, 32};
        // The corner is later compared with this background colour, which is how a transparent
        // pixel shows.
        FillRect(dc, &all, static_cast<HBRUSH>(COLOR_BACKGROUND + 1));
        EXPECT_TRUE(DrawIcon(dc, 0, 0, h));
        EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BACKGROUND));
        // The table holds 0x00RRGGBB while GetPixel returns a COLORREF with red in the low byte,
        // hence the conversion.
        EXPECT_EQ(GetPixel(dc, c.x, c.y), platform::colorref_of(c.colour)) << c.x << "," << c.y;
        platform::gdi::delete_screen_dc(dc);
    }
    // Nine cases name five icons, so this shows both that the icons differ and that loading one
    // again gives the same handle.
    EXPECT_EQ(distinct.size(), 5u);
}

}  // namespace
}  // namespace gdi_test
