// Profile (INI) files: the text model that finds sections and keys and edits
// them in place, and the store that says where a file lives and replaces it
// atomically under a lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An INI file's text, parsed just enough to find sections and keys. Edits
// touch only the lines they must, so every other byte (comments, unknown
// sections, blank lines, line endings, garbage) comes back out unchanged.
// Names are compared without regard to case; the first match wins.
class ProfileFile {
public:
    explicit ProfileFile(std::string_view text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Each returns whether the text changed.
    bool set_value(std::string_view section, std::string_view key, std::string_view value);
    bool remove_key(std::string_view section, std::string_view key);
    bool remove_section(std::string_view section);

    std::string text() const;

private:
    struct Line {
        std::string text;  // without its line ending
        std::string eol;   // "\r\n", "\n", or "" for a last line with none
        size_t start = 0;  // 3 on a first line that opens with a UTF-8 byte-order mark
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t find_section(std::string_view section) const;
    size_t section_end(size_t header) const;
    size_t find_key(size_t header, std::string_view key) const;
    void insert_line(size_t at, std::string text);

    std::vector<Line> m_lines;
    std::string m_eol;  // the ending new lines get: the file's own
};

// The directory a bare profile file name means: $TOLVANE_WINDIR, else
// $XDG_CONFIG_HOME/tolvane, else ~/.config/tolvane. Empty when there is no home.
std::string windows_directory();

// The whole text of a profile file, or nothing when it is missing. A read
// that fails, or that finds the file gone, or changed where another user
// could have changed it, gives what this process read or wrote there before
// (nothing when it never saw the file), and says so on stderr.
// Needs no lock: writers replace the file by rename, so a read sees either the
// old file or the new one.
std::optional<std::string> read_profile(const char* name);

// Keeps what reads and writes of profile files gave (the fallback above) in
// the file open as fd, beginning with what it already holds: a guard that
// restarts a saver hands the same file to each, so a saver started after a
// failure goes on from what the saver before it had read. False, with the
// reason, when fd cannot be read or holds something else. (The Wayland
// guard hands fd over in the variable named here.)
constexpr const char* kKnownProfilesVariable = "TOLVANE_KNOWN_PROFILES_FD";
bool keep_known_profiles(int fd, std::string& error);

// Runs edit on the file's text under an exclusive lock and, when edit reports
// a change, replaces the file atomically. False, with a message on stderr, on
// any failure; the old file is then untouched.
bool update_profile(const char* name, const std::function<bool(ProfileFile&)>& edit);

}  // namespace platform
