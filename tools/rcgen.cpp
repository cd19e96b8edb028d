// Writes the program's resources as a resource script for the Windows build:
// the same string table, bitmap, icon and dialog templates that resources/
// compiles into our own binary, so both builds carry one set of resources.
//   rcgen OUT.rc DIR HELPFILE
// DIR receives the bitmap and icon files the script names; HELPFILE goes in
// as raw data under its own upper-cased name, where the Windows build's help
// reads it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "resources.h"

namespace {

// A resource script string: quotes doubled, control characters and bytes
// past ASCII as octal escapes.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else
            out += char(c);
    }
    return out + "\"";
}

std::string hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(v));
    return buf;
}

std::string name_of(const platform::ResourceEntry& e) { return e.name ? std::string(e.name) : std::to_string(e.id); }

void put16(std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

// A bitmap resource is a .bmp file without its file header; windres wants the file.
std::string bmp_file(const platform::ResourceEntry& e) {
    const uint8_t* d = e.data;
    uint32_t header = d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24;
    unsigned bpp = d[14] | d[15] << 8;
    uint32_t used = d[32] | d[33] << 8 | d[34] << 16 | uint32_t(d[35]) << 24;
    uint32_t colours = used ? used : bpp <= 8 ? 1u << bpp : 0;
    std::string s = "BM";
    put32(s, uint32_t(14 + e.size));
    put32(s, 0);
    put32(s, 14 + header + colours * 4);
    return s + std::string(reinterpret_cast<const char*>(d), e.size);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) {
        std::fprintf(stderr, "rcgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "rcgen: cannot read %s\n", path.c_str());
        return false;
    }
    bytes = s.str();
    return true;
}

void write_dialog(std::ostream& rc, const platform::user::DialogTemplate& t) {
    rc << t.id << " DIALOG " << t.x << ", " << t.y << ", " << t.cx << ", " << t.cy << "\n"
       << "STYLE " << hex(t.style) << "\n"
       << "CAPTION " << quoted(t.caption) << "\n";
    if (t.font)
        rc << "FONT " << t.point_size << ", " << quoted(t.font) << "\n";
    rc << "BEGIN\n";
    for (const platform::user::DialogItem& i : t.items)
        rc << "    CONTROL " << quoted(i.text) << ", " << i.id << ", " << quoted(i.cls) << ", "
           << hex(i.style | WS_CHILD | WS_VISIBLE) << ", " << i.x << ", " << i.y << ", " << i.cx << ", " << i.cy
           << "\n";
    rc << "END\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: rcgen OUT.rc DIR HELPFILE\n");
        return 2;
    }
    const std::string out = argv[1], dir = argv[2], help = argv[3];

    std::string help_text;
    if (!read_file(help, help_text))
        return 1;
    std::string help_name = help.substr(help.find_last_of('/') + 1);
    for (char& c : help_name)
        c = char(std::toupper(static_cast<unsigned char>(c)));

    std::ostringstream rc;
    rc << "// Written by tools/rcgen from the resources of resources/; do not edit.\n\n";
    rc << "STRINGTABLE\nBEGIN\n";
    for (const platform::ResourceEntry& e : resources::resource_entries())
        if (e.type == platform::ResourceType::string)
            rc << "    " << e.id << ", "
               << quoted(std::string_view(reinterpret_cast<const char*>(e.data), e.size)) << "\n";
    rc << "END\n\n";
    for (const platform::ResourceEntry& e : resources::resource_entries()) {
        if (e.type == platform::ResourceType::string)
            continue;
        bool bitmap = e.type == platform::ResourceType::bitmap;
        std::string file = dir + "/" + name_of(e) + (bitmap ? ".bmp" : ".ico");
        if (!write_file(file, bitmap ? bmp_file(e) : std::string(reinterpret_cast<const char*>(e.data), e.size)))
            return 1;
        rc << name_of(e) << (bitmap ? " BITMAP " : " ICON ") << quoted(file) << "\n";
    }
    rc << help_name << " RCDATA " << quoted(help) << "\n\n";
    for (const platform::user::DialogTemplate& t : resources::dialog_templates())
        write_dialog(rc, t);

    if (!write_file(out + ".tmp", rc.str()))
        return 1;
    if (std::rename((out + ".tmp").c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "rcgen: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
