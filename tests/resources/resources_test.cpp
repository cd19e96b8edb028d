// The embedded resources as the platform finds them: the leaf bitmap, the
// icon, and the system font's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <iterator>
#include <span>
#include <vector>

#include "gdi/dib.h"
#include "help_file.h"
#include "gdi/font.h"
#include "gdi/icon.h"
#include "kernel/resource.h"
#include "resources.h"

namespace {

using platform::ResourceType;

// Reads the two bytes low byte first, so bytes 28 00 give 0x0028, or 40. Neither this nor the
// four-byte reader checks its range: a caller must know that the span reaches past the last byte
// read, which is why the tests assert sizes first.
unsigned u16(std::span<const uint8_t> d, size_t at) { return d[at] | d[at + 1] << 8; }
uint32_t u32(std::span<const uint8_t> d, size_t at) { return u16(d, at) | uint32_t(u16(d, at + 2)) << 16; }

// Registers the resources on each call, so a test finds them whichever test ran first or if it
// runs alone. An unknown resource gives an empty span, which the callers' size assertions turn
// into a failure. The span refers to the entry's own bytes; nothing is copied.
std::span<const uint8_t> resource(ResourceType type, const char* id_or_name) {
    resources::register_program_resources();
    const platform::ResourceEntry* e = platform::find_resource(type, id_or_name);
    if (!e)
        return {};
    return {e->data, e->size};
}

// Colour indices of a bottom-up DIB's pixels, row 0 at the top.
struct Pixels {
    int width, height;
    std::vector<int> index;
    // The pixels lie row by row, so (1, 2) in an image 150 wide is element 301. There is no range
    // check; flood_count tests the coordinates before it calls this.
    int at(int x, int y) const { return index[size_t(y * width + x)]; }
};

// Works for depths that divide 8, so that no pixel straddles two bytes. `bits` must start at the
// first stored row, behind header and colour table, and hold stride * height bytes.
Pixels decode(std::span<const uint8_t> bits, int width, int height, int bpp) {
    Pixels p{width, height, std::vector<int>(size_t(width * height))};
    // Stored rows are padded to whole 32-bit words: 150 pixels of 4 bits are 600 bits, 631 / 32
    // gives 19 words, hence 76 bytes.
    size_t stride = size_t(width * bpp + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The last stored row is the top of the picture, so y = 0 reads row height - 1 and the
            // result comes out top-down.
            uint8_t byte = bits[size_t(height - 1 - y) * stride + size_t(x * bpp / 8)];
            // The leftmost pixel sits in the highest bits. At 4 bits x = 0 shifts by 4 and x = 1
            // by 0; at 1 bit x = 3 shifts by 4. The mask then drops the neighbours to the left.
            p.index[size_t(y * width + x)] = byte >> (8 - bpp - x * bpp % 8) & ((1 << bpp) - 1);
        }
    return p;
}

// Pixels of `value` reachable from the seeds through 4-neighbours.
int flood_count(const Pixels& p, int value, std::vector<std::pair<int, int>> stack) {
    std::vector<bool> seen(p.index.size());
    int n = 0;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        // Positions are pushed unchecked and filtered here. The bounds must be tested first, since
        // the later terms index with them. Testing `seen` on the way out lets a pixel be on the
        // stack several times and still count once.
        if (x < 0 || y < 0 || x >= p.width || y >= p.height || seen[size_t(y * p.width + x)] || p.at(x, y) != value)
            continue;
        seen[size_t(y * p.width + x)] = true;
        ++n;
        stack.insert(stack.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
    }
    return n;
}

int count_of(const Pixels& p, int value) { return int(std::count(p.index.begin(), p.index.end(), value)); }

// One 4-connected region of `value`, and every other pixel reaches the border
// through other pixels (no holes).
void expect_one_solid_region(const Pixels& p, int value) {
    // The first match in row order is seed enough: if the flood from it counts as many pixels as
    // the whole image has of that value, no second region exists. A failed ASSERT leaves only this
    // helper, not the test that called it.
    auto first = std::find(p.index.begin(), p.index.end(), value);
    ASSERT_NE(first, p.index.end());
    int at = int(first - p.index.begin());
    EXPECT_EQ(flood_count(p, value, {{at % p.width, at / p.width}}), count_of(p, value)) << "not one 4-connected region";
    // Flood the ground from the border; a hole would stay unreached.
    Pixels outside = p;
    // Reduces the copy to region 0 and ground 1, so ground of several colours still floods as one.
    for (int& i : outside.index)
        i = i == value ? 0 : 1;
    // Seeds every edge pixel, because the region may cut the ground into parts that each touch the
    // border. Corners are entered twice and edge pixels of the region too; flood_count discards
    // both.
    std::vector<std::pair<int, int>> border;
    for (int x = 0; x < p.width; ++x)
        border.insert(border.end(), {{x, 0}, {x, p.height - 1}});
    for (int y = 0; y < p.height; ++y)
        border.insert(border.end(), {{0, y}, {p.width - 1, y}});
    // The ground is flooded through 4-neighbours as well, so a pocket joined to the outside only
    // diagonally counts as a hole.
    EXPECT_EQ(flood_count(outside, 1, border), count_of(outside, 1)) << "the region has holes";
}

// The position is the pixel value: the tests below look for 10, bright green, and 15, white.
constexpr std::array<uint32_t, 16> standard_colours = {  // 0x00RRGGBB
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

void expect_colour_table(std::span<const uint8_t> table, std::span<const uint32_t> colours) {
    for (size_t i = 0; i < colours.size(); ++i) {
        // Table entries are stored blue, green, red, reserved, so 0xFF0000 lies there as 00 00 FF
        // 00. The bytes are turned round to compare with the constants.
        uint32_t got = uint32_t(table[i * 4 + 2]) << 16 | table[i * 4 + 1] << 8 | table[i * 4];
        EXPECT_EQ(got, colours[i]) << "colour " << i;
        EXPECT_EQ(table[i * 4 + 3], 0) << "reserved byte of colour " << i;
    }
}

// A size of 2 is read as a 16-bit field; any other size is read as 32 bits.
struct HeaderField {
    size_t offset, size;
    uint32_t value;
    const char* name;
};

void expect_header(std::span<const uint8_t> d, std::span<const HeaderField> fields) {
    for (const HeaderField& f : fields)
        EXPECT_EQ(f.size == 2 ? u16(d, f.offset) : u32(d, f.offset), f.value) << f.name;
}

// --- The leaf bitmap -------------------------------------------------------

constexpr int leaf_width = 150, leaf_height = 158;

TEST(LeafBitmap, HeaderAndColourTableAreTheStandardFourBitLayout) {
    std::span<const uint8_t> dib = resource(ResourceType::bitmap, "LeaveDIB");
    // 40 bytes of header, 16 colours of 4 bytes and 158 rows of 76 bytes: 40 + 64 + 12008 = 12112.
    // It must be an ASSERT, as the fixed offsets below rely on it.
    ASSERT_EQ(dib.size(), 12112u);
    const HeaderField fields[] = {
        {0, 4, 40, "header size"},      {4, 4, 150, "width"},           {8, 4, 158, "height"},
        {12, 2, 1, "planes"},           {14, 2, 4, "bits per pixel"},   {16, 4, 0, "compression"},
        {20, 4, 12008, "image size"},   {24, 4, 0, "x resolution"},     {28, 4, 0, "y resolution"},
        {32, 4, 0, "colours used"},     {36, 4, 0, "colours important"},
    };
    expect_header(dib, fields);
    expect_colour_table(dib.subspan(40, 64), standard_colours);
    // Pixels begin at 40 + 64 = 104. The 150 pixels of a row fill bytes 0 to 74, which leaves byte
    // 75 as the only padding.
    for (int row = 0; row < leaf_height; ++row)
        EXPECT_EQ(dib[104 + size_t(row) * 76 + 75], 0) << "padding byte of stored row " << row;
}

TEST(LeafBitmap, CommittedFileIsTheEmbeddedDataBehindAFileHeader) {
    std::ifstream in(TOLVANE_SOURCE_DIR "/resources/leaf.bmp", std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // Asks for the name in capitals where the other tests write LeaveDIB: the lookup has to ignore
    // letter case.
    std::span<const uint8_t> dib = resource(ResourceType::bitmap, "LEAVEDIB");
    // A file that could not be opened reads as empty and stops here, before its bytes are indexed.
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(file, 2), file.size());
    EXPECT_EQ(u32(file, 10), 14u + 40 + 64) << "offset of the pixels";
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
}

TEST(LeafBitmap, PixelsAreOneSolidGreenLeafWithAStemInsideTheMargins) {
    std::span<const uint8_t> dib = resource(ResourceType::bitmap, "LeaveDIB");
    ASSERT_EQ(dib.size(), 12112u);
    Pixels p = decode(dib.subspan(104), leaf_width, leaf_height, 4);
    // The two counts add up to 23700 = 150 * 158, so together they also rule out any third colour.
    EXPECT_EQ(count_of(p, 10), 6450);
    EXPECT_EQ(count_of(p, 0), 17250);

    // Each bound starts beyond the opposite edge, so the first green pixel sets all four.
    int left = leaf_width, right = -1, top = leaf_height, bottom = -1;
    for (int y = 0; y < leaf_height; ++y)
        for (int x = 0; x < leaf_width; ++x)
            if (p.at(x, y) == 10)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    EXPECT_GE(left, 1);
    EXPECT_LE(right, 149);
    EXPECT_GE(top, 3);
    EXPECT_LE(bottom, 152);
    // It fills the image: within a few pixels of the margins on every side.
    EXPECT_LE(left, 5);
    EXPECT_GE(right, 145);
    EXPECT_LE(top, 7);
    EXPECT_GE(bottom, 148);

    expect_one_solid_region(p, 10);

    // Upright, on a stem: the lowest rows are a narrow stalk, and the leaf
    // is widest well above it.
    for (int y = bottom - 20; y <= bottom; ++y) {
        // Covers the lowest 21 rows of the leaf, each of which needs one to six green pixels.
        int row_green = 0;
        for (int x = 0; x < leaf_width; ++x)
            row_green += p.at(x, y) == 10;
        EXPECT_GE(row_green, 1) << "stem broken at row " << y;
        EXPECT_LE(row_green, 6) << "stem too wide at row " << y;
    }
}

// --- The icon --------------------------------------------------------------

// Damaged copies of the real leaf and icon: decoding either fails or gives
// a whole image, never a read past the bytes (run under the sanitizers).
TEST(DecodeDib, DamagedResourcesDecodeWholeOrNotAtAll) {
    using Bytes = std::vector<uint8_t>;
    const std::span<const uint8_t> leaf = resource(ResourceType::bitmap, "LEAVEDIB");
    // The icon goes by the number 100, carried in the pointer value itself rather than as the
    // address of a string.
    const std::span<const uint8_t> icon = resource(ResourceType::icon, reinterpret_cast<const char*>(uintptr_t{100}));
    ASSERT_TRUE(!leaf.empty() && !icon.empty());
    // The fixed seed makes every run do the same damage, so a failing round can be repeated. The
    // arithmetic wraps at 32 bits, and the low eight bits are dropped because those of such a
    // generator repeat after short periods, which `% 4` would expose.
    uint32_t state = 1;
    auto next = [&state] { return state = state * 1103515245 + 12345, state >> 8; };
    for (int round = 0; round < 3000; ++round) {
        const bool is_leaf = round % 2 != 0;
        const std::span<const uint8_t> e = is_leaf ? leaf : icon;
        Bytes b(e.begin(), e.end());
        // Counts down to zero inclusive, which gives one to four damages a round.
        for (int k = next() % 4; k >= 0; --k) {
            // A quarter of the damages cut the data to between 1 byte and its present size. It
            // never becomes empty, so the remainders by size stay defined. The others overwrite a
            // byte among the first 64, where the headers lie.
            if (next() % 4 == 0) b.resize(next() % b.size() + 1);
            else b[next() % std::min<size_t>(b.size(), 64)] = static_cast<uint8_t>(next());
        }
        if (is_leaf) {
            // A refusal is as good as an image here; only an image that is returned has its pixel
            // count checked against its dimensions.
            if (auto image = platform::decode_dib(b)) {
                EXPECT_EQ(image->pixels.size(), size_t(image->width) * image->height);
            }
        } else if (auto image = platform::decode_ico(b)) {
            EXPECT_EQ(image->colour.pixels.size(), size_t(image->colour.width) * image->colour.height);
            EXPECT_EQ(image->mask.size(), image->colour.pixels.size());
        }
    }
}

TEST(Icon, TwoOpaqueImagesOfTheSameLeafInGreenOnWhiteAndBlackOnWhite) {
    std::span<const uint8_t> ico = resource(ResourceType::icon, reinterpret_cast<const char*>(uintptr_t{100}));
    // The 6-byte header and two directory entries of 16 bytes must be there before they are read.
    ASSERT_GE(ico.size(), 6u + 2 * 16);
    EXPECT_EQ(u16(ico, 0), 0u) << "reserved";
    EXPECT_EQ(u16(ico, 2), 1u) << "type: icon";
    ASSERT_EQ(u16(ico, 4), 2u) << "image count";

    const struct { unsigned colours, bpp; } expected[] = {{16, 4}, {2, 1}};
    std::vector<Pixels> images;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        std::span<const uint8_t> entry = ico.subspan(6 + i * 16, 16);
        EXPECT_EQ(entry[0], 32);
        EXPECT_EQ(entry[1], 32);
        EXPECT_EQ(entry[2], expected[i].colours);
        EXPECT_EQ(u16(entry, 6), expected[i].bpp);
        uint32_t size = u32(entry, 8), offset = u32(entry, 12);
        // Both masks have rows padded to 4 bytes. The colour image takes 16 * 32 = 512 bytes and
        // the mono one 4 * 32 = 128, with 128 more for the AND mask; header and palette included,
        // the sizes are 744 and 304.
        size_t xor_size = (32 * expected[i].bpp + 31) / 32 * 4 * 32, and_size = 4 * 32;
        size_t palette = expected[i].colours * 4;
        ASSERT_EQ(size, 40 + palette + xor_size + and_size);
        // Added as size_t so that a huge offset cannot wrap round on a 64-bit build; subspan below
        // does no checking of its own.
        ASSERT_LE(size_t(offset) + size, ico.size());
        std::span<const uint8_t> img = ico.subspan(offset, size);
        // The header's height is 64 for a 32-row picture because it counts the colour rows and the
        // AND mask rows together.
        const HeaderField fields[] = {
            {0, 4, 40, "header size"}, {4, 4, 32, "width"},          {8, 4, 64, "height (both masks)"},
            {12, 2, 1, "planes"},      {14, 2, expected[i].bpp, "bits per pixel"}, {16, 4, 0, "compression"},
        };
        expect_header(img, fields);
        if (expected[i].bpp == 4)
            expect_colour_table(img.subspan(40, palette), standard_colours);
        else
            expect_colour_table(img.subspan(40, palette), std::array<uint32_t, 2>{0x000000, 0xFFFFFF});
        // The AND mask follows the colour rows. A zero bit there means the pixel is drawn opaque,
        // so all zeros leaves no transparent part.
        std::span<const uint8_t> mask = img.subspan(40 + palette + xor_size, and_size);
        EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](uint8_t b) { return b == 0; })) << "AND mask";
        images.push_back(decode(img.subspan(40 + palette, xor_size), 32, 32, int(expected[i].bpp)));
    }

    const Pixels& colour = images[0];
    const Pixels& mono = images[1];
    int leaf = count_of(colour, 10);
    EXPECT_EQ(leaf + count_of(colour, 15), 32 * 32) << "only green and white";
    EXPECT_GE(leaf, 150) << "a leaf, not a speck";
    EXPECT_LE(leaf, 600) << "a leaf on a white ground";
    // Black is index 0 in the mono palette. Comparing the two truth values checks both directions,
    // so the shapes are equal and the region check on the colour image holds for the mono one too.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(mono.at(x, y) == 0, colour.at(x, y) == 10) << "black and green leaves differ at " << x << "," << y;
    expect_one_solid_region(colour, 10);
}

// --- The font --------------------------------------------------------------

bool ink(const platform::font::Face& f, const platform::font::Glyph& g, int row) {
    // Glyph rows are packed into whole bytes, so a glyph 10 wide takes 2 bytes a row. A width of 0
    // gives no bytes and therefore no ink.
    size_t stride = (g.width + 7u) / 8;
    for (size_t i = 0; i < stride; ++i)
        if (f.bits[g.offset + size_t(row) * stride + i])
            return true;
    return false;
}

bool has_ink(const platform::font::Face& f, unsigned char c) {
    for (int y = 0; y < f.height; ++y)
        if (ink(f, f.glyphs[c], y))
            return true;
    return false;
}

// Copies the glyph's rows for comparison by content; width and advance are not part of the result.
std::vector<uint8_t> bitmap(const platform::font::Face& f, unsigned char c) {
    const platform::font::Glyph& g = f.glyphs[c];
    const uint8_t* bits = f.bits + g.offset;
    return {bits, bits + (g.width + 7u) / 8 * size_t(f.height)};
}

TEST(Font, BothFacesCoverPrintableAsciiInOneCellHeight) {
    for (auto [name, face] : {std::pair{"regular", &platform::font::regular()}, std::pair{"bold", &platform::font::bold()}}) {
        SCOPED_TRACE(name);
        const platform::font::Face& f = *face;
        EXPECT_GE(f.height, 10);
        EXPECT_LE(f.height, 16);
        EXPECT_GT(f.ascent, f.height / 2);
        EXPECT_LT(f.ascent, f.height);
        EXPECT_GE(f.average_width, 4);
        EXPECT_LE(f.average_width, 8);

        // Space is left out, having an advance but no pixels; it is checked separately below.
        for (unsigned c = 0x21; c < 0x7F; ++c) {
            const platform::font::Glyph& g = f.glyphs[c];
            EXPECT_GT(g.width, 0) << "char " << c;
            EXPECT_GT(g.advance, 0) << "char " << c;
            // A glyph may reach up to two pixels outside its advance on either side.
            EXPECT_GE(g.x_offset, -2) << "char " << c;
            EXPECT_LE(g.x_offset + g.width, g.advance + 2) << "char " << c;
            EXPECT_TRUE(has_ink(f, char(c))) << "char " << c;
        }
        EXPECT_EQ(f.glyphs[' '].width, 0);
        EXPECT_GT(f.glyphs[' '].advance, 0);
        for (unsigned c = 0; c < 0x20; ++c)
            EXPECT_EQ(f.glyphs[c].width + f.glyphs[c].advance, 0) << "control char " << c;

        // Cell aligned: capitals sit on the baseline, descenders hang below it.
        EXPECT_TRUE(ink(f, f.glyphs['A'], f.ascent - 1));
        EXPECT_FALSE(ink(f, f.glyphs['A'], f.ascent));
        EXPECT_TRUE(ink(f, f.glyphs['g'], f.ascent));

        // The euro comes from the font; an unassigned code gets the box.
        EXPECT_TRUE(has_ink(f, 0x81));
        EXPECT_TRUE(has_ink(f, 0x80));
        // Ink alone would not prove that the euro exists, since the box has ink too; it must
        // differ from the box at 0x81.
        EXPECT_NE(bitmap(f, 0x80), bitmap(f, 0x81));
        EXPECT_EQ(bitmap(f, 0x8D), bitmap(f, 0x81)) << "another unassigned code";
    }
    EXPECT_GE(platform::font::bold().glyphs['m'].advance, platform::font::regular().glyphs['m'].advance);
}

// The help file's format, as both builds read it: topics, paragraphs and
// comments; every malformed file refused with the line at fault; the
// shipped file read whole.
TEST(HelpFile, Format) {
    std::string error;
    // The sample mixes line endings and leaves a space after the title, which must be trimmed.
    // Adjacent lines join with a space, a blank line separates paragraphs, and topic 8 shows that
    // a topic may have no text.
    auto topics = resources::parse_help("# a comment\n\n[7] Title here \r\nfirst line\nsecond line\n\nnext paragraph\n[8]\n",
                                        error);
    ASSERT_TRUE(topics) << error;
    EXPECT_EQ(topics->size(), 2u);
    EXPECT_EQ(topics->at(7).title, "Title here");
    EXPECT_EQ(topics->at(7).text, "first line second line\n\nnext paragraph");
    EXPECT_EQ(topics->at(8).text, "");
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"text first\n[1] T\n", "line 1: text before the first topic"},
        {"[1] T\n[x] T\n", "line 2: a topic line must read \"[number] Title\""},
        {"[] T\n", "line 1: a topic line must read \"[number] Title\""},
        {"[1 T\n", "line 1: a topic line must read \"[number] Title\""},
        {"[-1] T\n", "line 1: a topic line must read \"[number] Title\""},
        {"[2147483648] T\n", "line 1: a topic line must read \"[number] Title\""},
        {"[1] A\n\n# again\n[1] B\n", "line 4: this topic number is used twice"},
    };
    for (const auto& c : bad) {
        // Cleared for each case, so that a message left by the previous one cannot satisfy the
        // comparison.
        error.clear();
        EXPECT_FALSE(resources::parse_help(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::ifstream shipped(std::string(TOLVANE_SOURCE_DIR) + "/resources/control.hlp");
    std::stringstream text;
    text << shipped.rdbuf();
    auto ours = resources::parse_help(text.str(), error);
    ASSERT_TRUE(ours) << error;
    EXPECT_NE(ours->at(9000).text.find("20 characters"), std::string::npos);
}

}  // namespace
