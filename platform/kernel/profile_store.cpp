// Where profile files live and how they change on disk: a write is a whole new
// file beside the old one, fsync'ed and renamed over it under an flock, so no
// crash leaves a torn file and concurrent writers never lose each other's keys.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "profile.h"

namespace platform {

namespace {

bool fail(const std::string& what, int error) {
    std::fprintf(stderr, "tolvane: %s: %s\n", what.c_str(), std::strerror(error));
    return false;
}

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a late write error is seen.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

std::string profile_path(const char* name) {
    if (!name || !*name) return {};
    if (std::strchr(name, '/')) return name;
    std::string dir = windows_directory();
    return dir.empty() ? dir : dir + "/" + name;
}

std::string parent_directory(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p, giving what it creates mode 0700.
bool make_directories(const std::string& dir) {
    for (size_t at = 1; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        std::string prefix = dir.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create " + prefix, errno);
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return fail("cannot create " + dir, errno);
    if (!S_ISDIR(st.st_mode)) return fail("cannot create " + dir, ENOTDIR);
    return true;
}

// Reads a regular file whole, with what fstat says of it; false with errno
// set otherwise.
bool read_whole(const std::string& path, std::string& text, struct stat& st) {
    // Without O_NONBLOCK, opening a FIFO in the file's place would wait for a
    // writer forever; on a regular file the flag changes nothing.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return false;
    if (::fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Puts text in place of path all at once: a unique temporary file beside it
// (one a killed save leaves behind goes at the next save, see below), renamed
// over it once its bytes are on disk, then the directory entry made durable.
bool replace_file(const std::string& path, const std::string& text, mode_t mode) {
    std::string temp = path + ".tmp-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return fail("cannot create a file beside " + path, errno);
    bool written = ::fchmod(fd.get(), mode) == 0 && write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    if (!written || !fd.close() || ::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail("cannot write " + path, error);
    }
    std::string dir = parent_directory(path);
    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() < 0 || ::fsync(dfd.get()) != 0) return fail("cannot make " + path + " durable", errno);
    return true;
}

// Temporary files are made only under the lock, so one found by a writer
// that holds it was left by a save killed before its rename: it goes.
void remove_stale_temporaries(const std::string& path) {
    const std::string dir = parent_directory(path);
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// A profile file reached through a symbolic link is edited where it lies, so
// the link survives the rename.
std::string resolve_link(const std::string& path) {
    char real[PATH_MAX];
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), real)) return real;
    return path;
}

// What reads of each profile file have given in this process, or what it
// wrote there last: the answer to a read that cannot be believed. A saver
// decides at its trigger whether to ask for the password, so a read that
// fails then (a home unmounted, the file gone when it was there) or a change
// that another user could have made must not turn "protected" into "open".
// A file missing from the first read on reads as missing: no password.
// A saver that its guard restarts goes on from the texts of the one before,
// kept in a file the guard hands down (see keep_known_profiles).
class KnownTexts {
public:
    using Map = std::map<std::string, std::optional<std::string>>;

    // The entry for path and whether this is the first read of it.
    std::pair<Map::iterator, bool> find(const std::string& path) {
        auto found = m_texts.try_emplace(path);
        if (found.second) save();
        return found;
    }
    void set(Map::iterator at, std::optional<std::string> text) {
        if (at->second == text) return;
        at->second = std::move(text);
        save();
    }
    void set(const std::string& path, std::string text) { set(m_texts.try_emplace(path).first, std::move(text)); }

    // The length of what follows ("L length NL"), then entries as
    // "path NUL -" (missing) or "path NUL + length NL text"; an empty file
    // holds nothing yet. Whatever lies past the length is the tail of a
    // longer one before it. False, with the reason, when the file cannot be
    // read or does not hold that: nothing of it is then taken, since a
    // saver that went on from part of it would forget the rest.
    bool keep_in(int fd, std::string& error) {
        std::string blob;
        char buffer[65536];
        ssize_t n;
        while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(blob.size()))) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) blob.append(buffer, static_cast<size_t>(n));
        if (n < 0) {
            error = std::string("cannot read it: ") + std::strerror(errno);
            return false;
        }
        Map texts;
        if (!blob.empty()) {
            const size_t head = blob.find('\n');
            char* end = nullptr;
            const unsigned long long length =
                blob[0] == 'L' && head != std::string::npos ? std::strtoull(blob.c_str() + 1, &end, 10) : 0;
            if (head == std::string::npos || blob[0] != 'L' || end != blob.c_str() + head || length > blob.size() - head - 1) {
                error = "it is cut short or holds something else";
                return false;
            }
            blob = blob.substr(head + 1, length);
        }
        for (size_t at = 0; at < blob.size();) {
            size_t nul = blob.find('\0', at);
            if (nul == std::string::npos || nul + 1 >= blob.size()) {
                error = "an entry at byte " + std::to_string(at) + " has no end";
                return false;
            }
            std::string path = blob.substr(at, nul - at);
            if (blob[nul + 1] == '-') {
                texts[path] = std::nullopt;
                at = nul + 2;
                continue;
            }
            size_t nl = blob.find('\n', nul);
            size_t length = nl == std::string::npos ? 0 : std::strtoul(blob.c_str() + nul + 2, nullptr, 10);
            if (blob[nul + 1] != '+' || nl == std::string::npos || length > blob.size() - nl - 1) {
                error = "the entry for " + path + " is malformed";
                return false;
            }
            texts[path] = blob.substr(nl + 1, length);
            at = nl + 1 + length;
        }
        m_fd = fd;
        for (auto& [path, text] : texts) m_texts[path] = std::move(text);
        return true;
    }

private:
    // One write of the whole, its length first: a saver killed in the middle
    // of it leaves a file the next one refuses, never one it half believes.
    void save() const {
        if (m_fd < 0) return;
        std::string blob;
        for (const auto& [path, text] : m_texts) {
            blob += path + '\0';
            blob += text ? "+" + std::to_string(text->size()) + "\n" + *text : "-";
        }
        blob = "L" + std::to_string(blob.size()) + "\n" + blob;
        if (::pwrite(m_fd, blob.data(), blob.size(), 0) != static_cast<ssize_t>(blob.size()) ||
            ::ftruncate(m_fd, static_cast<off_t>(blob.size())) != 0)
            std::fprintf(stderr, "tolvane: cannot keep what the profile files said: %s\n", std::strerror(errno));
    }

    Map m_texts;
    int m_fd = -1;
};

KnownTexts& known_texts() {
    static KnownTexts texts;
    return texts;
}

// What was said on stderr of each file, so that it is said once.
std::set<std::string>& warned() {
    static std::set<std::string> paths;
    return paths;
}

// Why another user could have written what a read found, or empty when only
// this user could: the file, and the directory that holds it (which lets its
// writers replace the file), must be this user's and closed to group and
// others. The first read of an untrusted file is taken, as there is nothing
// else to go on; later reads keep that text.
std::string untrusted(const std::string& path, const struct stat& file) {
    auto why = [](const struct stat& st, const char* what) -> std::string {
        if (st.st_uid != ::getuid()) return std::string(what) + " belongs to another user";
        if (st.st_mode & (S_IWGRP | S_IWOTH)) return std::string(what) + " is writable by group or others";
        return {};
    };
    if (std::string reason = why(file, "the file"); !reason.empty()) return reason;
    char real[PATH_MAX];
    struct stat dir;
    std::string parent = parent_directory(::realpath(path.c_str(), real) ? std::string(real) : path);
    if (::stat(parent.c_str(), &dir) != 0) return "its directory cannot be examined";
    return why(dir, "its directory");
}

}  // namespace

std::string windows_directory() {
    if (std::string dir = env("TOLVANE_WINDIR"); !dir.empty()) return dir;
    if (std::string dir = env("XDG_CONFIG_HOME"); !dir.empty()) return dir + "/tolvane";
    std::string home = env("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home.empty() ? home : home + "/.config/tolvane";
}

std::optional<std::string> read_profile(const char* name) {
    std::string path = profile_path(name);
    if (path.empty()) return std::nullopt;
    auto [known, first] = known_texts().find(path);
    std::string text;
    struct stat st;
    if (!read_whole(path, text, st)) {
        const char* why = std::strerror(errno);
        if (known->second && warned().insert(path + ": " + why).second)
            std::fprintf(stderr, "tolvane: cannot read %s (%s): what it said before still counts\n", path.c_str(),
                         why);
        return known->second;
    }
    if (std::string why = untrusted(path, st); !why.empty()) {
        if (warned().insert(path + ": " + why).second)
            std::fprintf(stderr, "tolvane: %s: %s, so no change made to it while tolvane runs is believed\n",
                         path.c_str(), why.c_str());
        if (!first) return known->second;
    }
    known_texts().set(known, text);
    return text;
}

bool keep_known_profiles(int fd, std::string& error) { return known_texts().keep_in(fd, error); }

bool update_profile(const char* name, const std::function<bool(ProfileFile&)>& edit) {
    std::string path = profile_path(name);
    if (path.empty()) {
        std::fprintf(stderr, "tolvane: no profile file to write: %s\n",
                     name && *name ? "no home directory (set HOME or TOLVANE_WINDIR)" : "no file name");
        return false;
    }
    // Only the Windows directory is ours to create; a path given in full is used as it is.
    if (!std::strchr(name, '/') && !make_directories(parent_directory(path))) return false;
    const std::string known_as = path;
    path = resolve_link(path);

    std::string lock_path = path + ".lock";
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) return fail("cannot lock " + lock_path, errno);
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return fail("cannot lock " + lock_path, errno);

    remove_stale_temporaries(path);
    std::string text;
    struct stat st {};
    st.st_mode = 0600;  // a new file: it holds the password's stored form
    if (!read_whole(path, text, st) && errno != ENOENT) return fail("cannot read " + path, errno);
    ProfileFile file(text);
    if (!edit(file)) return true;
    // The file may hold the stored form of the password: what is written is
    // the owner's alone, whatever the old file let others do.
    if (!replace_file(path, file.text(), st.st_mode & 0600)) return false;
    known_texts().set(known_as, file.text());
    return true;
}

}  // namespace platform
