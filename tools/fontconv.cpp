// fontconv: turns X11 PCF bitmap fonts into platform/gdi/font_data.cpp, the
// system font in its regular and bold faces, indexed by Windows-1252 code.
//
//   fontconv OUTPUT.cpp --regular FONT.pcf.gz... --bold FONT.pcf.gz...
//
// Each face takes one or more fonts; a character comes from the first font of
// its face that has it. ISO8859-1 fonts are indexed by Latin-1 code, ISO10646-1
// fonts by Unicode, so the latter can supply 0x80-0x9F (euro, quotes, dashes).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A glyph as the font gives it: its ink box relative to the pen and baseline,
// and its rows, one bool per pixel.
struct SourceGlyph {
    int left = 0, right = 0, advance = 0, ascent = 0, descent = 0;
    std::vector<std::vector<bool>> rows;  // ascent + descent rows of right - left pixels
};

struct PcfFont {
    std::string path;
    bool unicode = false;  // ISO10646-1, else ISO8859-1
    int ascent = 0, descent = 0;
    std::vector<SourceGlyph> glyphs;
    std::map<unsigned, unsigned> glyph_of_code;

    const SourceGlyph* find(unsigned code) const {
        auto it = glyph_of_code.find(code);
        return it == glyph_of_code.end() ? nullptr : &glyphs[it->second];
    }
};

std::vector<uint8_t> read_gzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        throw Failure(path + ": cannot open");
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    bool failed = n < 0;
    gzclose(file);
    if (failed)
        throw Failure(path + ": cannot decompress");
    return data;
}

// Reads one PCF table; each table carries its own byte order in its format word.
class TableReader {
public:
    TableReader(const std::vector<uint8_t>& data, size_t offset, size_t size, const std::string& path)
        : m_data(data), m_pos(offset), m_end(std::min(data.size(), offset + size)), m_path(path) {
        // bdftopcf records some table sizes rounded past the end of the file,
        // so the file's end, not the recorded size, bounds the last table.
        if (offset > data.size())
            fail("table starts past the end of the file");
        m_format = raw32(false);
        m_big_endian = (m_format & 4) != 0;
    }

    uint32_t format() const { return m_format; }
    size_t position() const { return m_pos; }
    void seek(size_t pos) {
        if (pos > m_end)
            fail("offset past the end of its table");
        m_pos = pos;
    }
    uint8_t u8() {
        need(1);
        return m_data[m_pos++];
    }
    int16_t i16() {
        need(2);
        unsigned a = m_data[m_pos], b = m_data[m_pos + 1];
        m_pos += 2;
        return static_cast<int16_t>(m_big_endian ? (a << 8 | b) : (b << 8 | a));
    }
    int32_t i32() { return static_cast<int32_t>(raw32(m_big_endian)); }
    const uint8_t* bytes(size_t n) {
        need(n);
        const uint8_t* p = &m_data[m_pos];
        m_pos += n;
        return p;
    }
    [[noreturn]] void fail(const std::string& what) const { throw Failure(m_path + ": " + what); }

private:
    void need(size_t n) const {
        if (m_end - m_pos < n)
            fail("table is truncated");
    }
    uint32_t raw32(bool big_endian) {
        need(4);
        const uint8_t* p = &m_data[m_pos];
        m_pos += 4;
        return big_endian ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                          : uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }

    const std::vector<uint8_t>& m_data;
    size_t m_pos, m_end;
    const std::string& m_path;
    uint32_t m_format = 0;
    bool m_big_endian = false;
};

enum : uint32_t {
    pcf_properties = 1 << 0,
    pcf_accelerators = 1 << 1,
    pcf_metrics = 1 << 2,
    pcf_bitmaps = 1 << 3,
    pcf_bdf_encodings = 1 << 5,
    pcf_bdf_accelerators = 1 << 8,
    pcf_compressed_metrics = 0x100,
};

PcfFont read_pcf(const std::string& path) {
    std::vector<uint8_t> data = read_gzip(path);
    if (data.size() < 8 || std::memcmp(data.data(), "\1fcp", 4) != 0)
        throw Failure(path + ": not a PCF font");
    auto le32 = [&](size_t at) {
        if (at + 4 > data.size())
            throw Failure(path + ": table of contents is truncated");
        return uint32_t(data[at]) | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
    };
    std::map<uint32_t, std::pair<size_t, size_t>> tables;  // type -> offset, size
    uint32_t count = le32(4);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 8 + size_t(i) * 16;
        tables[le32(at)] = {le32(at + 12), le32(at + 8)};
    }
    auto table = [&](uint32_t type) -> std::optional<TableReader> {
        auto it = tables.find(type);
        if (it == tables.end())
            return std::nullopt;
        return TableReader(data, it->second.first, it->second.second, path);
    };
    auto required = [&](uint32_t type, const char* name) {
        auto t = table(type);
        if (!t)
            throw Failure(path + ": no " + name + " table");
        return *t;
    };

    PcfFont font;
    font.path = path;

    {
        TableReader t = required(pcf_properties, "properties");
        int32_t n = t.i32();
        if (n < 0 || n > 10000)
            t.fail("implausible property count");
        struct Prop { int32_t name; bool is_string; int32_t value; };
        std::vector<Prop> props;
        for (int32_t i = 0; i < n; ++i) {
            Prop p;
            p.name = t.i32();
            p.is_string = t.u8() != 0;
            p.value = t.i32();
            props.push_back(p);
        }
        if (n & 3)
            t.bytes(4 - (n & 3));
        int32_t strings_size = t.i32();
        if (strings_size < 0)
            t.fail("negative string pool size");
        const char* strings = reinterpret_cast<const char*>(t.bytes(size_t(strings_size)));
        auto string_at = [&](int32_t off) {
            if (off < 0 || off >= strings_size)
                t.fail("property string out of range");
            return std::string(strings + off, strnlen(strings + off, size_t(strings_size - off)));
        };
        std::string registry;
        for (const Prop& p : props)
            if (string_at(p.name) == "CHARSET_REGISTRY" && p.is_string)
                registry = string_at(p.value);
        if (registry == "ISO10646")
            font.unicode = true;
        else if (registry != "ISO8859")
            t.fail("unsupported character set '" + registry + "'");
    }

    {
        auto t = table(pcf_bdf_accelerators);
        if (!t)
            t.emplace(required(pcf_accelerators, "accelerators"));
        t->bytes(8);  // the flag bytes
        font.ascent = t->i32();
        font.descent = t->i32();
    }

    {
        TableReader t = required(pcf_metrics, "metrics");
        bool compressed = (t.format() & pcf_compressed_metrics) != 0;
        int32_t n = compressed ? t.i16() : t.i32();
        if (n < 0)
            t.fail("negative glyph count");
        for (int32_t i = 0; i < n; ++i) {
            SourceGlyph g;
            if (compressed) {
                g.left = t.u8() - 0x80;
                g.right = t.u8() - 0x80;
                g.advance = t.u8() - 0x80;
                g.ascent = t.u8() - 0x80;
                g.descent = t.u8() - 0x80;
            } else {
                g.left = t.i16();
                g.right = t.i16();
                g.advance = t.i16();
                g.ascent = t.i16();
                g.descent = t.i16();
                t.i16();  // attributes
            }
            if (g.right < g.left || g.ascent + g.descent < 0)
                t.fail("glyph " + std::to_string(i) + " has a negative size");
            font.glyphs.push_back(g);
        }
    }

    {
        TableReader t = required(pcf_bitmaps, "bitmaps");
        uint32_t format = t.format();
        size_t pad = size_t(1) << (format & 3);
        size_t unit = size_t(1) << ((format >> 4) & 3);
        bool msb_byte = (format & 4) != 0, msb_bit = (format & 8) != 0;
        int32_t n = t.i32();
        if (n != int32_t(font.glyphs.size()))
            t.fail("bitmap and metrics glyph counts differ");
        std::vector<int32_t> offsets;
        for (int32_t i = 0; i < n; ++i)
            offsets.push_back(t.i32());
        int32_t sizes[4];
        for (int32_t& s : sizes)
            s = t.i32();
        size_t base = t.position();
        size_t total = size_t(sizes[format & 3]);
        const uint8_t* bits = t.bytes(total);
        for (int32_t i = 0; i < n; ++i) {
            SourceGlyph& g = font.glyphs[size_t(i)];
            int width = g.right - g.left, height = g.ascent + g.descent;
            size_t stride = (size_t(width + 7) / 8 + pad - 1) / pad * pad;
            if (offsets[size_t(i)] < 0 || size_t(offsets[size_t(i)]) + stride * size_t(height) > total)
                t.fail("glyph " + std::to_string(i) + " bitmap out of range");
            std::vector<uint8_t> glyph(bits + offsets[size_t(i)], bits + offsets[size_t(i)] + stride * size_t(height));
            // Put the bytes of each scan unit in bit order, then read MSB first.
            if (unit > 1 && msb_byte != msb_bit)
                for (size_t at = 0; at + unit <= glyph.size(); at += unit)
                    for (size_t a = at, b = at + unit - 1; a < b; ++a, --b)
                        std::swap(glyph[a], glyph[b]);
            for (int y = 0; y < height; ++y) {
                std::vector<bool> row(static_cast<size_t>(width));
                for (int x = 0; x < width; ++x) {
                    uint8_t byte = glyph[size_t(y) * stride + size_t(x) / 8];
                    int bit = msb_bit ? 7 - x % 8 : x % 8;
                    row[size_t(x)] = (byte >> bit) & 1;
                }
                g.rows.push_back(std::move(row));
            }
        }
        t.seek(base + total);
    }

    {
        TableReader t = required(pcf_bdf_encodings, "encodings");
        int min2 = t.i16(), max2 = t.i16(), min1 = t.i16(), max1 = t.i16();
        t.i16();  // default char
        if (min2 > max2 || min1 > max1 || min1 < 0 || min2 < 0)
            t.fail("bad encoding ranges");
        for (int b1 = min1; b1 <= max1; ++b1)
            for (int b2 = min2; b2 <= max2; ++b2) {
                uint16_t index = uint16_t(t.i16());
                if (index == 0xFFFF)
                    continue;
                if (index >= font.glyphs.size())
                    t.fail("encoding points past the last glyph");
                font.glyph_of_code[unsigned(b1 << 8 | b2)] = index;
            }
    }
    return font;
}

// Windows-1252's 0x80-0x9F in Unicode; 0 where the code page leaves a hole.
constexpr std::array<uint16_t, 32> cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Unicode character for a Windows-1252 code, or nullopt for a hole.
std::optional<unsigned> unicode_of(unsigned code) {
    if (code < 0x80 || code >= 0xA0)
        return code;
    if (unsigned u = cp1252_high[code - 0x80])
        return u;
    return std::nullopt;
}

const SourceGlyph* lookup(const std::vector<PcfFont>& fonts, unsigned code) {
    std::optional<unsigned> u = unicode_of(code);
    if (!u)
        return nullptr;
    for (const PcfFont& f : fonts) {
        if (!f.unicode && *u > 0xFF)
            continue;
        if (const SourceGlyph* g = f.find(*u))
            return g;
    }
    return nullptr;
}

struct OutGlyph {
    int width = 0, advance = 0, x_offset = 0;
    std::vector<std::vector<bool>> rows;  // cell height rows when width > 0
};

struct OutFace {
    int height = 0, ascent = 0, average_width = 0;
    std::array<OutGlyph, 256> glyphs;
};

std::string describe(unsigned code) {
    char text[32];
    if (code >= 0x20 && code < 0x7F && code != '\\' && code != '\'')
        std::snprintf(text, sizeof text, "'%c'", char(code));
    else
        std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// The default glyph: an outlined box the height of a capital, so a missing
// character shows rather than vanishes.
OutGlyph box_glyph(int height, int ascent, int cap_height) {
    OutGlyph g;
    g.width = 5;
    g.advance = 7;
    g.x_offset = 1;
    g.rows.assign(size_t(height), std::vector<bool>(5));
    int top = ascent - cap_height;
    for (int y = top; y < ascent; ++y)
        for (int x = 0; x < 5; ++x)
            g.rows[size_t(y)][size_t(x)] = y == top || y == ascent - 1 || x == 0 || x == 4;
    return g;
}

OutFace build_face(const std::vector<PcfFont>& fonts) {
    OutFace face;
    // The cell covers every glyph we take, so accented capitals keep their
    // accents; the fonts' own ascent and descent are the least it can be.
    int ascent = fonts.front().ascent, descent = fonts.front().descent;
    for (unsigned code = 0x20; code < 256; ++code)
        if (const SourceGlyph* g = lookup(fonts, code)) {
            ascent = std::max(ascent, g->ascent);
            descent = std::max(descent, g->descent);
        }
    face.ascent = ascent;
    face.height = ascent + descent;

    const SourceGlyph* capital = lookup(fonts, 'H');
    if (!capital)
        throw Failure(fonts.front().path + ": no capital H to size the default glyph by");

    for (unsigned code = 0; code < 256; ++code) {
        OutGlyph& out = face.glyphs[code];
        if (code < 0x20)
            continue;  // control characters draw nothing
        const SourceGlyph* g = lookup(fonts, code);
        if (!g) {
            out = box_glyph(face.height, face.ascent, capital->ascent);
            continue;
        }
        out.advance = g->advance;
        out.x_offset = g->left;
        bool ink = false;
        for (const auto& row : g->rows)
            for (bool b : row)
                ink |= b;
        if (!ink)
            continue;  // a space: advance only
        out.width = g->right - g->left;
        if (out.width > 255 || out.x_offset < -128 || out.x_offset > 127 || out.advance < 0)
            throw Failure(fonts.front().path + ": glyph " + describe(code) + " does not fit the glyph record");
        out.rows.assign(size_t(face.height), std::vector<bool>(size_t(out.width)));
        for (int y = 0; y < g->ascent + g->descent; ++y)
            out.rows[size_t(face.ascent - g->ascent + y)] = g->rows[size_t(y)];
    }

    int sum = 0;
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        sum += face.glyphs[c].advance + face.glyphs[c + 'a' - 'A'].advance;
    face.average_width = (sum / 26 + 1) / 2;
    return face;
}

void write_face(std::FILE* out, const char* name, const OutFace& face) {
    std::vector<uint8_t> bits;
    std::fprintf(out, "const Glyph %s_glyphs[256] = {\n", name);
    for (unsigned code = 0; code < 256; ++code) {
        const OutGlyph& g = face.glyphs[code];
        std::fprintf(out, "    {%d, %d, %d, %zu},  // %s\n", g.width, g.advance, g.x_offset, bits.size(),
                     describe(code).c_str());
        for (const auto& row : g.rows)
            for (int x = 0; x < g.width; x += 8) {
                uint8_t byte = 0;
                for (int b = 0; b < 8 && x + b < g.width; ++b)
                    if (row[size_t(x + b)])
                        byte |= uint8_t(0x80 >> b);
                bits.push_back(byte);
            }
    }
    std::fprintf(out, "};\n\nconst uint8_t %s_bits[] = {", name);
    for (size_t i = 0; i < bits.size(); ++i)
        std::fprintf(out, "%s0x%02X,", i % 16 ? " " : "\n    ", bits[i]);
    std::fprintf(out, "\n};\n\n");
}

void write_output(const std::string& path, const OutFace& regular, const OutFace& bold) {
    // Written beside the old file and renamed over it, so a failure keeps the old one.
    std::string temporary = path + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        throw Failure(temporary + ": cannot write");
    std::fprintf(out,
                 "// The system font's data, generated by tools/fontconv from the 100 dpi\n"
                 "// Helvetica 8 point faces of xfonts-100dpi; see FONT-LICENSE. Do not edit.\n"
                 "#include \"gdi/font.h\"\n\n"
                 "namespace platform::font {\n\n"
                 "namespace {\n\n");
    write_face(out, "regular", regular);
    write_face(out, "bold", bold);
    std::fprintf(out, "}  // namespace\n\n");
    for (auto [name, face] : {std::pair{"regular", &regular}, std::pair{"bold", &bold}})
        std::fprintf(out,
                     "const Face& %s() {\n"
                     "    static const Face face{%d, %d, %d, %s_glyphs, %s_bits};\n"
                     "    return face;\n"
                     "}\n\n",
                     name, face->height, face->ascent, face->average_width, name, name);
    std::fprintf(out, "}  // namespace platform::font\n");
    bool failed = std::ferror(out) != 0;
    failed = std::fclose(out) != 0 || failed;
    if (failed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Failure(path + ": write failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: fontconv OUTPUT.cpp --regular FONT.pcf.gz... --bold FONT.pcf.gz...\n";
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::vector<std::string> regular_paths, bold_paths, *current = nullptr;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--regular")
            current = &regular_paths;
        else if (arg == "--bold")
            current = &bold_paths;
        else if (current)
            current->push_back(arg);
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (regular_paths.empty() || bold_paths.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        auto load = [](const std::vector<std::string>& paths) {
            std::vector<PcfFont> fonts;
            for (const std::string& p : paths)
                fonts.push_back(read_pcf(p));
            return fonts;
        };
        OutFace regular = build_face(load(regular_paths));
        OutFace bold = build_face(load(bold_paths));
        write_output(argv[1], regular, bold);
        for (auto [name, face] : {std::pair{"regular", &regular}, std::pair{"bold", &bold}})
            std::printf("%s: height %d, ascent %d, average width %d\n", name, face->height, face->ascent,
                        face->average_width);
    } catch (const Failure& e) {
        std::fprintf(stderr, "fontconv: %s\n", e.what());
        return 1;
    }
    return 0;
}
