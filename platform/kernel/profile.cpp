// The private profile functions: reading and writing INI files the way Windows
// does, over the text model below.
#include "profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ansi.h"
#include "core/text.h"
#include "windows.h"

namespace platform {

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";


// A line that fits no other kind is other; lookups pass over it and it is written back as it
// stands.
enum class Kind { blank, comment, section, key, other };

// The name is a view into the line's text, so it must not be used once that text is edited. The
// value is kept as offsets instead, so that set_value can replace exactly that span.
struct Parsed {
    Kind kind = Kind::other;
    std::string_view name;   // section or key name, trimmed
    size_t value_begin = 0;  // the trimmed value's span within the line's text
    size_t value_end = 0;

    // The defaults let parse return a bare Kind for lines that carry neither a name nor a value.
    Parsed(Kind k = Kind::other, std::string_view n = {}, size_t vb = 0, size_t ve = 0)
        : kind(k), name(n), value_begin(vb), value_end(ve) {}
};

// Sorts one line by its first non-blank character, looking from start so that a byte-order mark
// does not hide a header or key. The value offsets count from the beginning of the line, not from
// start: "Key = 12 " with start 0 gives the name "Key" and the span 6 to 8.
Parsed parse(std::string_view line, size_t start) {
    std::string_view t = line.substr(start);
    size_t b = t.find_first_not_of(blanks);
    if (b == std::string_view::npos) return Kind::blank;
    if (t[b] == ';') return Kind::comment;
    if (t[b] == '[') {
        // A header with no ']' takes the rest of the line as its name, and text after the ']' is
        // ignored.
        size_t e = t.find(']', b + 1);
        return {Kind::section, trim(t.substr(b + 1, e == std::string_view::npos ? e : e - b - 1), blanks)};
    }
    // The first '=' splits the line, so a value may hold more of them: "a=b=c" is key "a" with
    // value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return Kind::other;
    std::string_view value = trim(t.substr(eq + 1), blanks);
    // A blank value gets an empty span at the end of the line, where set_value then puts the new
    // text.
    size_t vb = value.empty() ? t.size() : static_cast<size_t>(value.data() - t.data());
    return {Kind::key, trim(t.substr(0, eq), blanks), start + vb, start + vb + value.size()};
}

}  // namespace

// Splits the text so that joining each line's text and ending gives back the same bytes. Endings
// are kept line by line, so a file that mixes them stays mixed. Empty input gives no lines, and a
// final LF adds no empty line after it.
ProfileFile::ProfileFile(std::string_view text) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        Line l;
        if (nl == std::string_view::npos) {
            text = {};
            // A CR LF file cut short of its last LF: the CR still ends the line,
            // so that no value ever holds it.
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
                l.eol = "\r";
            }
        } else {
            bool crlf = line.ends_with('\r');
            if (crlf) line.remove_suffix(1);
            l.eol = crlf ? "\r\n" : "\n";
            text.remove_prefix(nl + 1);
        }
        l.text = line;
        // The mark stays in the text, so it is written back; start only makes parse skip it.
        if (m_lines.empty() && line.starts_with(byte_order_mark)) l.start = byte_order_mark.size();
        // The first line that ends in LF decides what new lines get; a lone CR at the end of the
        // file does not count.
        if (m_eol.empty() && l.eol.ends_with('\n')) m_eol = l.eol;
        m_lines.push_back(std::move(l));
    }
    if (m_eol.empty()) m_eol = "\n";
}

std::string ProfileFile::text() const {
    std::string out;
    for (const Line& l : m_lines) out.append(l.text).append(l.eol);
    return out;
}

size_t ProfileFile::find_section(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Parsed p = parse(m_lines[i].text, m_lines[i].start);
        if (p.kind == Kind::section && ansi_equal_nocase(p.name, section)) return i;
    }
    return npos;
}

// Gives the index one past the section's last line, which is the line count for the last section.
// Comments and blank lines ahead of the next header belong to this section.
size_t ProfileFile::section_end(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && parse(m_lines[i].text, m_lines[i].start).kind != Kind::section) ++i;
    return i;
}

size_t ProfileFile::find_key(size_t header, std::string_view key) const {
    // Passing npos through lets callers hand over the result of find_section unchecked.
    if (header == npos) return npos;
    for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
        Parsed p = parse(m_lines[i].text, m_lines[i].start);
        if (p.kind == Kind::key && ansi_equal_nocase(p.name, key)) return i;
    }
    return npos;
}

// A missing key gives nothing, while a key with a blank value gives an empty string. Only the
// first section of that name is searched.
std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const {
    size_t i = find_key(find_section(section), key);
    if (i == npos) return std::nullopt;
    const Line& l = m_lines[i];
    Parsed p = parse(l.text, l.start);
    std::string v = l.text.substr(p.value_begin, p.value_end - p.value_begin);
    v.resize(std::strlen(v.c_str()));  // a C string ends at the first zero byte
    return v;
}

// Inserting shifts the indices of later lines and can move the stored lines, so indices and
// references taken before the call must not be reused.
void ProfileFile::insert_line(size_t at, std::string text) {
    Line l{std::move(text), m_eol};
    // Only the last line can lack an ending (or its LF); a line after it needs
    // one there, and the new last line lacks it instead.
    if (at > 0 && !m_lines[at - 1].eol.ends_with('\n')) {
        std::string& before = m_lines[at - 1].eol;
        // A lone CR is completed to CR LF, and a bare line gets the file's ending: adding "k=v" to
        // "[a]" with no ending gives "[a]", LF, "k=v", still with no final LF.
        before = before.empty() ? l.eol : "\r\n";
        l.eol.clear();
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
}

// Returns false only when the key already holds this value, which lets update_profile skip
// replacing the file.
bool ProfileFile::set_value(std::string_view section, std::string_view key, std::string_view value) {
    size_t header = find_section(section);
    if (header == npos) {
        // A blank line keeps the new section apart from whatever ends the file.
        if (!m_lines.empty() && parse(m_lines.back().text, m_lines.back().start).kind != Kind::blank)
            insert_line(m_lines.size(), "");
        insert_line(m_lines.size(), "[" + std::string(section) + "]");
        insert_line(m_lines.size(), std::string(key) + "=" + std::string(value));
        return true;
    }
    if (size_t i = find_key(header, key); i != npos) {
        Line& l = m_lines[i];
        Parsed p = parse(l.text, l.start);
        if (l.text.compare(p.value_begin, p.value_end - p.value_begin, value) == 0) return false;
        // Only the trimmed span changes, so spacing survives: setting "Key = 12 " to 5 gives "Key
        // = 5 ".
        l.text.replace(p.value_begin, p.value_end - p.value_begin, value);
        return true;
    }
    size_t after = header;
    for (size_t i = header + 1, end = section_end(header); i < end; ++i)
        if (parse(m_lines[i].text, m_lines[i].start).kind == Kind::key) after = i;
    insert_line(after + 1, std::string(key) + "=" + std::string(value));
    return true;
}

bool ProfileFile::remove_key(std::string_view section, std::string_view key) {
    // One lookup is enough, because the lines erased below all come after the header and leave its
    // index valid.
    size_t header = find_section(section);
    bool changed = false;
    // Duplicates go too, or the next one would surface as the key's value.
    for (size_t i; (i = find_key(header, key)) != npos; changed = true)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
    return changed;
}

// Removes all sections of this name, each with its comments and blank lines up to the next header.
// Stopping at the first would let a duplicate take its place.
bool ProfileFile::remove_section(std::string_view section) {
    bool changed = false;
    for (size_t h; (h = find_section(section)) != npos; changed = true)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(h),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(section_end(h)));
    return changed;
}

namespace {

std::optional<std::string> read_value(LPCSTR section, LPCSTR key, LPCSTR file) {
    // A string view cannot be made from a null pointer, so null names count as not found and the
    // callers fall back to their defaults.
    if (!section || !key) return std::nullopt;
    std::optional<std::string> text = read_profile(file);
    if (!text) return std::nullopt;
    return ProfileFile(*text).value(trim(section, blanks), trim(key, blanks));
}

// Names and values that would not read back as written: they would end the
// line, the section name or the key early. Says what is wrong, or nullptr.
const char* unwritable(std::string_view section, const char* key, const char* value) {
    auto breaks_line = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
    if (breaks_line(section) || section.find(']') != std::string_view::npos)
        return "a section name may not hold ']' or a line break";
    if (key) {
        // Blanks around the name do no harm, as parse trims them too, so the checks apply to the
        // trimmed name.
        std::string_view k = trim(key, blanks);
        if (k.empty()) return "a key name may not be empty";
        if (breaks_line(k) || k.find('=') != std::string_view::npos || k[0] == '[' || k[0] == ';')
            return "a key name may not hold '=' or a line break, nor start with '[' or ';'";
    }
    if (value && breaks_line(value)) return "a value may not hold a line break";
    return nullptr;
}

}  // namespace

}  // namespace platform

// The default is used only when the key is not found; a value that is empty or starts with no
// number gives 0.
UINT WINAPI GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault, LPCSTR lpszFile) {
    std::optional<std::string> value = platform::read_value(lpszSection, lpszEntry, lpszFile);
    if (!value) return static_cast<UINT>(nDefault);
    // The number the value starts with, kept to its low 16 bits.
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    UINT n = 0;
    // Stops at the first character that is not a digit, so "12abc" gives 12. Too large a number
    // wraps around rather than being capped.
    for (; *p >= '0' && *p <= '9'; ++p) n = static_cast<UINT>(n * 10 + (*p - '0'));
    return negative ? static_cast<UINT>(0u - n) : n;
}

int WINAPI GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault,
                                   LPSTR lpszReturnBuffer, int cbReturnBuffer, LPCSTR lpszFile) {
    // This also keeps the size minus one below from going negative before it is cast to size_t.
    if (!lpszReturnBuffer || cbReturnBuffer <= 0) return 0;
    std::string value = platform::read_value(lpszSection, lpszEntry, lpszFile)
                            .value_or(lpszDefault ? lpszDefault : "");
    // One byte is kept for the terminating zero: "abcdef" in a buffer of 5 gives "abcd" and
    // returns 4.
    size_t n = std::min(value.size(), static_cast<size_t>(cbReturnBuffer - 1));
    value.copy(lpszReturnBuffer, n);
    lpszReturnBuffer[n] = '\0';
    return static_cast<int>(n);
}

// A null entry removes the whole section, and a null string removes the key. An edit that changes
// nothing still counts as success.
BOOL WINAPI WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString,
                                      LPCSTR lpszFile) {
    if (!lpszSection) return FALSE;
    std::string_view section = platform::trim(lpszSection, platform::blanks);
    // Checked before update_profile is called, so a refused name or value neither takes the lock
    // nor touches the file.
    if (const char* what = platform::unwritable(section, lpszEntry, lpszString)) {
        std::fprintf(stderr, "tolvane: %s: not written: %s\n", lpszFile ? lpszFile : "(no file)", what);
        return FALSE;
    }
    return platform::update_profile(lpszFile, [&](platform::ProfileFile& file) {
        if (!lpszEntry) return file.remove_section(section);
        std::string_view key = platform::trim(lpszEntry, platform::blanks);
        return lpszString ? file.set_value(section, key, lpszString) : file.remove_key(section, key);
    });
}
