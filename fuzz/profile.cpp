// Fuzzes the profile reader and writer: any bytes as the file, then one write
// of a key through WritePrivateProfileString. The write either refuses and
// leaves the file as it was, or the key reads back as written, the result
// parses to the same text, every other key keeps its value and every line
// but the written ones is kept.
//
// Input: SECTION \0 KEY \0 VALUE \0 FILE; with fewer than three zero bytes the
// whole input is the file and the write is Speed=50 in [Tolvane.Drune].
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/lines.h"

#include "kernel/ansi.h"
#include "kernel/profile.h"
#include "windows.h"

namespace {

std::string g_dir, g_file;

void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "profile fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string_view without_cr(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

bool is_header(std::string_view line) {
    std::string_view t = trim(without_cr(line));
    return !t.empty() && t[0] == '[';
}

// The key a line names, as a reader of INI files sees it; empty for none.
std::string_view key_of(std::string_view line) {
    std::string_view t = trim(without_cr(line));
    if (t.empty() || t[0] == ';' || t[0] == '[') return {};
    size_t eq = t.find('=');
    return eq == std::string_view::npos ? std::string_view{} : trim(t.substr(0, eq));
}

struct SectionKey {
    std::string section, key;
};

// Every (section, key) pair the text names, in the reader's terms; a byte-order
// mark on the first line belongs to no name.
std::vector<SectionKey> pairs_of(const std::vector<std::string_view>& lines) {
    std::vector<SectionKey> pairs;
    std::string section;
    bool in_section = false;
    for (size_t i = 0; i < lines.size() && pairs.size() < 64; ++i) {
        std::string_view line = lines[i];
        if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        if (is_header(line)) {
            std::string_view t = trim(without_cr(line)).substr(1);
            section = trim(t.substr(0, t.find(']')));
            in_section = true;
        } else if (std::string_view k = key_of(line); in_section && !k.empty()) {
            pairs.push_back({section, std::string(k)});
        }
    }
    return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(tmp) + "/tolvane-fuzz-profile-XXXXXX";
    if (!mkdtemp(dir.data())) fail("cannot make a scratch directory");
    g_dir = dir;
    g_file = dir + "/control.ini";
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string section = "Tolvane.Drune", key = "Speed", value = "50";
    size_t a = in.find('\0'), b = a == in.npos ? a : in.find('\0', a + 1), c = b == in.npos ? b : in.find('\0', b + 1);
    if (c != in.npos) {
        section = in.substr(0, a);
        key = in.substr(a + 1, b - a - 1);
        value = in.substr(b + 1, c - b - 1);
        in.remove_prefix(c + 1);
    }
    const std::string before(in);
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out << before;
        if (!out) fail("cannot write the scratch file");
    }

    if (!WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), g_file.c_str())) {
        if (slurp(g_file) != before) fail("a refused write changed the file");
        return 0;
    }
    const std::string after = slurp(g_file);

    // The written key reads back, trimmed as every value is.
    std::vector<char> buffer(value.size() + 2);
    GetPrivateProfileString(section.c_str(), key.c_str(), "\x01", buffer.data(), static_cast<int>(buffer.size()),
                            g_file.c_str());
    if (std::string_view(buffer.data()) != trim(value))
        fail("the written key does not read back", "wrote '" + value + "', read '" + buffer.data() + "'");

    // The result parses back to itself.
    if (platform::ProfileFile(after).text() != after) fail("the written file does not parse back to its own text");

    // Every other key keeps the value it had.
    platform::ProfileFile old_file(before), new_file(after);
    std::string wsection(trim(section)), wkey(trim(key));
    auto lines_before = lines_of(before), lines_after = lines_of(after);
    for (const SectionKey& p : pairs_of(lines_before)) {
        if (platform::ansi_equal_nocase(p.section, wsection) && platform::ansi_equal_nocase(p.key, wkey)) continue;
        if (old_file.value(p.section, p.key) != new_file.value(p.section, p.key))
            fail("another key changed its value", "[" + p.section + "] " + p.key);
    }

    if (after == before) return 0;  // the key already had that value

    // The lines differ only where the write went: between the common prefix
    // and suffix, at most one old line (the key's own) and, new, only the key's
    // line, a header for its section and a blank line before that header. The
    // old last line may gain the ending it lacked.
    size_t head = 0;
    while (head < lines_before.size() && head < lines_after.size() &&
           without_cr(lines_before[head]) == without_cr(lines_after[head]))
        ++head;
    size_t tail = 0;
    while (tail < lines_before.size() - head && tail < lines_after.size() - head &&
           without_cr(lines_before[lines_before.size() - 1 - tail]) ==
               without_cr(lines_after[lines_after.size() - 1 - tail]))
        ++tail;
    size_t old_changed = lines_before.size() - head - tail;
    if (old_changed > 1) fail("the write changed more than one existing line");
    if (old_changed == 1 && !platform::ansi_equal_nocase(key_of(lines_before[head]), wkey))
        fail("the write changed a line of another key", std::string(lines_before[head]));
    int key_lines = 0;
    for (size_t i = head; i < lines_after.size() - tail; ++i) {
        std::string_view line = without_cr(lines_after[i]);
        if (platform::ansi_equal_nocase(key_of(line), wkey)) ++key_lines;
        else if (!trim(line).empty() && !is_header(line)) fail("the write added a stray line", std::string(line));
    }
    if (key_lines != 1) fail("the write did not leave exactly one line for its key where it changed the file");
    return 0;
}
