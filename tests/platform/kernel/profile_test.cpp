// The private profile functions: reads, in-place edits compared byte for byte,
// where files live, failures that keep the old file, and concurrent writers.
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kernel/profile.h"
#include "windows.h"

namespace {

// The bytes come back unchanged, so comparisons see line endings and zero bytes. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Rewrites an existing file in place, so its mode stays: a test can open a file to others with
// chmod and change its text afterwards. The stream is a temporary, flushed and closed at the end
// of the statement, before the code under test looks at the file.
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Follows symbolic links. A missing file gives 0, which no test here expects, so it fails the
// comparison.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Does not follow a symbolic link, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A directory that cannot be opened gives an empty set, just like one with nothing in it.
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Tells a missing key from an empty value by passing a default that no test file holds as a value.
// Values of 256 bytes or more would come back cut to 255.
std::optional<std::string> read_string(const std::string& file, const char* section, const char* key) {
    char buffer[256];
    GetPrivateProfileString(section, key, "\x01missing", buffer, sizeof buffer, file.c_str());
    if (std::string(buffer) == "\x01missing") return std::nullopt;
    return std::string(buffer);
}

// A scratch directory per test, and the environment put back afterwards.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tolvane-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/control.ini";
        // An unset variable is saved as nullopt, apart from one set to the empty string, so that
        // TearDown can unset the first and restore the second.
        for (const char* name : {"TOLVANE_WINDIR", "XDG_CONFIG_HOME", "HOME"})
            if (const char* v = std::getenv(name)) saved_env.emplace_back(name, v);
            else saved_env.emplace_back(name, std::nullopt);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_env)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        std::filesystem::remove_all(dir);
    }

    std::string dir;
    // Only the name is made here. The file does not exist until a test or the code under test
    // writes it.
    std::string file;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
};

// Holds the traps for both tests that use it: spaces around a key and its value, a commented-out
// key, a key repeated in another case, and a section repeated in another case with a key of its
// own.
const std::string fixture =
    "; Game settings\r\n"
    "[Other]\r\n"
    "Speed=1\r\n"
    "\r\n"
    "[Game.Options]\r\n"
    "  Speed = 50  \r\n"
    "; Leaves=3\r\n"
    "Leaves=15\r\n"
    "speed=77\r\n"
    "\r\n"
    "[game.options]\r\n"
    "Extra=99\r\n"
    "[Foreign]\r\n"
    "x = y z\r\n";

TEST_F(Profile, ReadsFirstMatchIgnoringCase) {
    spit(file, fixture);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"GAME.OPTIONS", "speed", "50"},  // the first section and the first key win
        {" Other ", " SPEED ", "1"},
        {"Foreign", "X", "y z"},
        {"Game.Options", "; Leaves", std::nullopt},  // comments are not keys
        {"Game.Options", "Extra", std::nullopt},     // only in a later duplicate section
        {"Missing", "Speed", std::nullopt},
        {"Game.Options", "Missing", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_string(file, c.section, c.key), c.expected) << c.section << " / " << c.key;
}

// The whole file is compared after each edit. A replaced value keeps the spaces around it, and a
// new key goes after the last key of its section, before the blank line. Deleting a key removes
// both Speed=50 and speed=77, and deleting a section removes both spellings of its header with all
// that follows, comments included. An edit with nothing to change still returns success.
TEST_F(Profile, WritesTouchOnlyWhatTheyMust) {
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"replace in place", "GAME.OPTIONS", "SPEED", "70",
         "; Game settings\r\n[Other]\r\nSpeed=1\r\n\r\n[Game.Options]\r\n  Speed = 70  \r\n; Leaves=3\r\n"
         "Leaves=15\r\nspeed=77\r\n\r\n[game.options]\r\nExtra=99\r\n[Foreign]\r\nx = y z\r\n"},
        {"new key at the end of its section", "Game.Options", "Pause at bottom", "1",
         "; Game settings\r\n[Other]\r\nSpeed=1\r\n\r\n[Game.Options]\r\n  Speed = 50  \r\n; Leaves=3\r\n"
         "Leaves=15\r\nspeed=77\r\nPause at bottom=1\r\n\r\n[game.options]\r\nExtra=99\r\n[Foreign]\r\nx = y z\r\n"},
        {"new section at the end", "Game", "Password", "AB!",
         fixture + "\r\n[Game]\r\nPassword=AB!\r\n"},
        {"delete key, duplicates too", "Game.Options", "SPEED", nullptr,
         "; Game settings\r\n[Other]\r\nSpeed=1\r\n\r\n[Game.Options]\r\n; Leaves=3\r\n"
         "Leaves=15\r\n\r\n[game.options]\r\nExtra=99\r\n[Foreign]\r\nx = y z\r\n"},
        {"delete section, duplicates too", "Game.Options", nullptr, nullptr,
         "; Game settings\r\n[Other]\r\nSpeed=1\r\n\r\n[Foreign]\r\nx = y z\r\n"},
        {"delete a missing key", "Foreign", "nothing", nullptr, fixture},
        {"write the value it already has", "Foreign", "x", "y z", fixture},
    };
    for (const Case& c : cases) {
        // Each case starts from the full fixture, so no case depends on the edit before it.
        spit(file, fixture);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << c.what;
        EXPECT_EQ(slurp(file), c.expected) << c.what;
    }
}

TEST_F(Profile, KeepsTheFilesOwnShape) {
    // The length 7 is given because the text begins with a zero byte, at which a plain C string
    // would end. The block ends in a newline, so the [s] that a case appends starts a line of its
    // own.
    const std::string garbage = std::string("\x00\xff\xfe=\x01\x02[", 7) + "\n" + std::string(1 << 20, 'q') + "\n";
    // An added line takes the ending the file already uses, and a file without a final newline
    // stays without one: "[a]\nk=1" becomes "[a]\nk=1\nj=2". A new section gets a blank line
    // before it, except in an empty file, which also shows that LF is the ending when there is
    // none to copy. In a section without keys the new key goes right below the header, above the
    // comment.
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"LF endings", "[a]\nk=1\n\n[b]\n", "a", "j", "2", "[a]\nk=1\nj=2\n\n[b]\n"},
        {"no final newline", "[a]\nk=1", "a", "j", "2", "[a]\nk=1\nj=2"},
        {"no final newline, new section", "[a]\nk=1", "b", "j", "2", "[a]\nk=1\n\n[b]\nj=2"},
        {"byte-order mark", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "A", "K", "3", "\xEF\xBB\xBF[a]\r\nk=3\r\n"},
        {"empty file", "", "a", "k", "v", "[a]\nk=v\n"},
        {"section with no keys", "[a]\n; note\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n; note\n\n[b]\n"},
        {"garbage and a megabyte line", garbage + "[s]\r\nk=old\r\n", "s", "k", "new", garbage + "[s]\r\nk=new\r\n"},
        {"value with a zero byte", std::string("[s]\nk=a\0b\n", 10), "s", "j", "1",
         std::string("[s]\nk=a\0b\nj=1\n", 14)},
    };
    for (const Case& c : cases) {
        spit(file, c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << c.what;
        EXPECT_EQ(slurp(file), c.after) << c.what;
        // Reading the value back shows that the parser finds what the writer put there, also past
        // the byte-order mark and the garbage lines.
        EXPECT_EQ(read_string(file, c.section, c.key), std::string(c.value)) << c.what;
    }
    spit(file, std::string("[s]\nk=a\0b\n", 10));
    EXPECT_EQ(read_string(file, "s", "k"), "a");  // a C string ends at the zero byte
}

TEST_F(Profile, IntReadsLow16BitsOfTheLeadingNumber) {
    spit(file, "[s]\nmax=65535\nneg=-110\nlead=  42abc\nword=abc\nbig=70000\nplus=+7\nempty=\n");
    // Negative numbers wrap to 16 bits: -110 gives 65536 - 110 = 65426, and the fallback goes
    // through the same cut, as the last case shows. 70000 gives 70000 - 65536 = 4464. A key that
    // is present but has no number, such as word or empty, reads as 0 and not as the fallback.
    struct Case {
        const char* section;
        const char* key;
        int fallback;
        UINT expected;
    } cases[] = {
        {"s", "max", 5, 65535},       {"s", "neg", 5, 65426},      {"s", "lead", 5, 42},
        {"s", "word", 5, 0},          {"s", "big", 5, 70000 & 0xFFFF}, {"s", "plus", 5, 7},
        {"s", "empty", 5, 0},         {"s", "missing", 5, 5},      {"none", "max", -110, 65426},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.fallback, file.c_str()), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("s", "max", 50, (dir + "/absent.ini").c_str()), 50u);
}

TEST_F(Profile, StringCopiesAtMostSizeMinusOne) {
    spit(file, "[s]\nk=Hello\n");
    // The count leaves out the terminating zero. Size 3 holds "He" and the zero, so 2 is returned;
    // size 1 has room for the zero alone; size 0 must not touch the buffer. A fallback is cut the
    // same way, and a null one counts as empty.
    struct Case {
        const char* key;
        const char* fallback;
        int size;
        const char* expected;  // nullptr: the buffer is left alone
        int count;
    } cases[] = {
        {"k", "", 0, nullptr, 0}, {"k", "", 1, "", 0},        {"k", "", 3, "He", 2},
        {"k", "", 6, "Hello", 5}, {"k", "", 10, "Hello", 5},  {"x", "Default", 4, "Def", 3},
        {"x", nullptr, 10, "", 0},
    };
    for (const Case& c : cases) {
        // Filled again for each case, so that a call which writes nothing can be told from one
        // which writes an empty string.
        char buffer[16] = "untouched";
        EXPECT_EQ(GetPrivateProfileString("s", c.key, c.fallback, buffer, c.size, file.c_str()), c.count) << c.size;
        EXPECT_STREQ(buffer, c.expected ? c.expected : "untouched") << c.size;
    }
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", nullptr, 10, file.c_str()), 0);
}

TEST_F(Profile, BareNamesLiveInTheWindowsDirectory) {
    // A loose umask, so that the 0700 and 0600 checked below must come from the code under test.
    // Under a umask of 077 they would appear even if it asked for wider modes.
    mode_t old_umask = ::umask(022);
    // The cases walk down the order of choice: TOLVANE_WINDIR as it stands, then XDG_CONFIG_HOME
    // with tolvane below it, then HOME with .config/tolvane. Where a variable further down should
    // not be used, HOME points to /nonexistent.
    struct Case {
        const char* windir;
        const char* xdg;
        const char* home;
        std::string expected_dir;
        std::string first_created;  // the outermost directory the write must make, 0700
    } cases[] = {
        {"win/sub", nullptr, "/nonexistent", "win/sub", "win"},
        {nullptr, "xdg", "/nonexistent", "xdg/tolvane", "xdg"},
        {"", "", "home", "home/.config/tolvane", "home"},
    };
    for (const Case& c : cases) {
        // nullptr unsets the variable, "" sets it empty (which counts as unset).
        auto set = [&](const char* name, const char* value) {
            // A relative value is placed under the scratch directory, an absolute one is used as
            // it is, and null or empty becomes the empty string.
            std::string v = value && *value && *value != '/' ? dir + "/" + value : value ? value : "";
            value ? ::setenv(name, v.c_str(), 1) : ::unsetenv(name);
        };
        set("TOLVANE_WINDIR", c.windir);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        std::string where = dir + "/" + c.expected_dir;

        // The read comes before the write on purpose: it must give the fallback and leave the disk
        // alone, which can be seen only while the directory is still missing.
        EXPECT_EQ(GetPrivateProfileInt("s", "k", 7, "control.ini"), 7u);
        EXPECT_FALSE(exists(dir + "/" + c.first_created)) << "a read created " << c.first_created;
        EXPECT_TRUE(WritePrivateProfileString("s", "k", "1", "control.ini")) << where;
        EXPECT_EQ(slurp(where + "/control.ini"), "[s]\nk=1\n") << where;
        EXPECT_EQ(GetPrivateProfileInt("s", "k", 7, "control.ini"), 1u) << where;
        EXPECT_EQ(mode_of(dir + "/" + c.first_created), 0700u) << c.first_created;
        EXPECT_EQ(mode_of(where), 0700u) << where;
        EXPECT_EQ(mode_of(where + "/control.ini"), 0600u) << where;
    }
    ::umask(old_umask);
}

// Group and others lose what the old file let them do; the owner keeps his.
TEST_F(Profile, AWrittenFileIsTheOwnersAlone) {
    // The mode afterwards is the old one with everything but the owner's read and write bits taken
    // away: 0755 & 0600 is 0600, and 0400 & 0600 stays 0400, so a save does not make a read-only
    // file writable.
    const struct {
        mode_t before, after;
    } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}, {0755, 0600}};
    for (const auto& c : cases) {
        spit(file, "[s]\nk=1\n");
        ::chmod(file.c_str(), c.before);
        EXPECT_TRUE(WritePrivateProfileString("s", "k", "2", file.c_str()));
        EXPECT_EQ(mode_of(file), c.after) << std::oct << c.before;
        EXPECT_EQ(slurp(file), "[s]\nk=2\n");
    }
}

// A read that fails, or finds a change another user could have made, gives
// what the process read or wrote before, so that a saver's decision at its
// trigger never rests on it. Steps in order, on one file.
TEST_F(Profile, AReadThatCannotBeBelievedGivesWhatCameBefore) {
    // The fallback is 0 and no step writes 0, so a 0 means that the read found nothing and nothing
    // was remembered either.
    auto k = [&](const std::string& path) { return GetPrivateProfileInt("s", "k", 0, path.c_str()); };
    const struct {
        const char* what;
        std::function<void()> change;
        UINT reads;
    } steps[] = {
        {"the first read", [&] { spit(file, "[s]\nk=1\n"); }, 1},
        {"the file gone", [&] { ::unlink(file.c_str()); }, 1},
        {"a directory in its place", [&] { ::mkdir(file.c_str(), 0700); }, 1},
        {"a change only the user could make", [&] { ::rmdir(file.c_str()), spit(file, "[s]\nk=2\n"); }, 2},
        {"a change in a file others may write", [&] { ::chmod(file.c_str(), 0666), spit(file, "[s]\nk=3\n"); }, 2},
        {"the file closed again by its owner", [&] { ::chmod(file.c_str(), 0600); }, 3},
        {"a change in a directory others may write", [&] { ::chmod(dir.c_str(), 0777), spit(file, "[s]\nk=4\n"); }, 3},
        {"the directory closed again", [&] { ::chmod(dir.c_str(), 0700); }, 4},
        {"a change in a file its group may write", [&] { ::chmod(file.c_str(), 0620), spit(file, "[s]\nk=5\n"); }, 4},
        {"a change in a directory its group may write",
         [&] { ::chmod(file.c_str(), 0600), ::chmod(dir.c_str(), 0770), spit(file, "[s]\nk=6\n"); }, 4},
        {"both closed again", [&] { ::chmod(dir.c_str(), 0700); }, 6},
        {"its own write, then the file gone",
         [&] { WritePrivateProfileString("s", "k", "7", file.c_str()), ::unlink(file.c_str()); }, 7},
    };
    // Each step builds on the file, the modes and the remembered value left by the one before, so
    // the order matters. The value 3 is written while the file is 0666, so the read still gives 2;
    // once the mode is 0600 the same text is believed and gives 3. The value 5 is never returned:
    // it was written under mode 0620 and replaced by 6 before both file and directory were closed
    // again.
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(k(file), step.reads) << step.what;
    }

    // Another file: missing at first, it stays missing when it appears open to
    // others; one that is open to others from its first read is taken as it is.
    const std::string late = dir + "/late.ini", open = dir + "/open.ini";
    // This read is needed: it makes the absence of the file something the process knows. Without
    // it, the read after the chmod would be a first read and would be taken as it is, like that of
    // open.ini below.
    EXPECT_EQ(k(late), 0u);
    spit(late, "[s]\nk=6\n");
    ::chmod(late.c_str(), 0666);
    EXPECT_EQ(k(late), 0u) << "a file that appeared open to others";
    spit(open, "[s]\nk=7\n");
    ::chmod(open.c_str(), 0666);
    EXPECT_EQ(k(open), 7u) << "the first read of a file open to others";
    spit(open, "[s]\nk=8\n");
    EXPECT_EQ(k(open), 7u) << "a change to it";
}

// A saver its guard restarts goes on from what the one before it read, kept
// in a file the guard hands to each: the successor's first read is no first
// read. Each saver is a process of its own here.
TEST_F(Profile, ASuccessorGoesOnFromWhatItsPredecessorRead) {
    // The descriptor stays open in each forked child, and its contents are shared by them all. The
    // children never call exec, so the close-on-exec flag does not take it away.
    const int kept = ::memfd_create("known", MFD_CLOEXEC);
    ASSERT_GE(kept, 0);
    const std::string late = dir + "/late.ini";
    // Runs one saver in a child and tells whether it took the kept file and read what it should.
    // This process reads none of the profiles itself, so a child can know an earlier value only
    // through the kept file. The child leaves by _exit, so it does not run the test program's own
    // exit work a second time.
    auto saver = [&](const std::function<bool()>& reads_right) {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string error;
            _exit(platform::keep_known_profiles(kept, error) && reads_right() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    auto k = [](const std::string& path) { return GetPrivateProfileInt("s", "k", 0, path.c_str()); };

    spit(file, "[s]\nk=1\n");
    // The kept file starts empty and must be accepted so. This saver leaves two facts in it: k is
    // 1 in the first file, and late.ini is missing.
    EXPECT_TRUE(saver([&] { return k(file) == 1 && k(late) == 0; })) << "the first saver";
    ::unlink(file.c_str());
    spit(late, "[s]\nk=2\n");
    ::chmod(late.c_str(), 0666);
    EXPECT_TRUE(saver([&] { return k(file) == 1 && k(late) == 0; })) << "the file gone, the other open to others";
    spit(file, "[s]\nk=3\n");
    EXPECT_TRUE(saver([&] { return k(file) == 3; })) << "a change the user made";
    ::unlink(file.c_str());
    EXPECT_TRUE(saver([&] { return k(file) == 3; })) << "what the saver before read last";

    // What lies past the kept length is an older, longer file's tail.
    struct stat st {};
    // The size is taken before the junk is added, so the junk starts exactly where the kept data
    // ends.
    ASSERT_EQ(::fstat(kept, &st), 0);
    ASSERT_EQ(::pwrite(kept, "junk", 4, st.st_size), 4);
    EXPECT_TRUE(saver([&] { return k(file) == 3; })) << "with a tail past the kept length";
    // A kept file cut anywhere is refused whole, with its reason: no saver
    // goes on from part of it.
    for (off_t cut = 1; cut < st.st_size; ++cut) {
        ASSERT_EQ(::ftruncate(kept, cut), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string error;
            _exit(!platform::keep_known_profiles(kept, error) && !error.empty() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cut at " << cut << " was taken";
    }
    ::close(kept);
}

TEST_F(Profile, EditsThroughASymbolicLinkKeepTheLink) {
    spit(dir + "/real.ini", "[s]\nk=1\n");
    ASSERT_EQ(::symlink((dir + "/real.ini").c_str(), file.c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileString("s", "k", "2", file.c_str()));
    // The link itself is looked at, not its target. A save that renamed its new file over the path
    // it was given would leave a plain file here and the old text in real.ini.
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(dir + "/real.ini"), "[s]\nk=2\n");
}

TEST_F(Profile, AFailedWriteReturnsFalseAndKeepsTheOldFile) {
    const std::string old_text = "; mine\r\n[s]\r\nk=1\r\n";
    spit(file, old_text);

    // Bad input never reaches the file.
    struct Bad {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {{"s", "k", "two\nlines"}, {"s", "a=b", "1"}, {"s]", "k", "1"}, {"s", "", "1"},
               {"s", ";k", "1"},         {nullptr, "k", "1"}};
    // Each of these would change the meaning of the file if written as given: a newline starts
    // another line, "a=b" would read back as key a, a bracket ends the section name early, and a
    // leading semicolon makes the line a comment.
    for (const Bad& b : bad) {
        EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, file.c_str())) << b.key;
        EXPECT_EQ(slurp(file), old_text) << b.key;
    }

    // The disk refuses the bytes: the temporary file goes, the old file stays.
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is set in a child because it cannot be raised again without privilege and
        // would hold for the rest of the tests. With SIGXFSZ ignored, a write past 64 bytes fails
        // with an error instead of killing the process. The old text is 18 bytes and fits; the new
        // one, with its 200-byte value, does not.
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        _exit(WritePrivateProfileString("s", "k", std::string(200, 'v').c_str(), file.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write under a 64-byte limit succeeded";
    EXPECT_EQ(slurp(file), old_text);
    // The exact listing shows that no temporary file is left. The lock file is expected to stay.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"control.ini", "control.ini.lock"}));

    // A directory where the file should be.
    std::string in_place = dir + "/taken.ini";
    ASSERT_EQ(::mkdir(in_place.c_str(), 0700), 0);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "1", in_place.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 9, in_place.c_str()), 9u);
    // Nothing may be left inside the directory by the refused save either.
    EXPECT_EQ(listing(in_place), std::set<std::string>{});

    // A Windows directory that cannot be made: a file is in its way.
    spit(dir + "/blocker", "keep");
    ::setenv("TOLVANE_WINDIR", (dir + "/blocker/win").c_str(), 1);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "1", "control.ini"));
    EXPECT_EQ(slurp(dir + "/blocker"), "keep");

    // A full path into a directory that does not exist is not created.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "1", (dir + "/nowhere/control.ini").c_str()));
    // Unlike a bare name, for which the missing directories are made, a full path must not bring
    // any into being.
    EXPECT_FALSE(exists(dir + "/nowhere"));
}

TEST_F(Profile, TwoProcessesWritingAtOnceLoseNoKey) {
    constexpr int writes = 100;
    // Used as a starting gate: nothing is ever written to it, and closing it releases both
    // children at once.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        if (children[c] == 0) {
            char byte;
            ::close(go[1]);
            // The read returns 0 only when every copy of the write end is closed. That is why each
            // child closes its own first; otherwise it would wait for itself for ever.
            if (::read(go[0], &byte, 1) != 0) _exit(2);  // wait for the start: the pipe closing
            bool ok = true;
            for (int i = 0; i < writes; ++i) {
                // The processes use different keys, p0k0 and p1k0 for example, so neither
                // overwrites the other's on purpose. A key can vanish only if one saves a file it
                // read before the other's save.
                std::string key = "p" + std::to_string(c) + "k" + std::to_string(i);
                ok &= WritePrivateProfileString("shared", key.c_str(), std::to_string(i).c_str(), file.c_str()) != 0;
            }
            _exit(ok ? 0 : 1);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int lost = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < writes; ++i) {
            std::string key = "p" + std::to_string(c) + "k" + std::to_string(i);
            // The fallback -1 reads as 65535, which is none of the values 0 to 99, so a missing
            // key counts as lost.
            if (GetPrivateProfileInt("shared", key.c_str(), -1, file.c_str()) != static_cast<UINT>(i)) ++lost;
        }
    EXPECT_EQ(lost, 0);
}

TEST_F(Profile, AKilledWriterLeavesAWholeFile) {
    // The padding makes each save large, which gives a reader a better chance to meet a
    // half-written file if saves were not done whole.
    const std::string pad(200000, 'p');
    // Builds the exact file that save number n should leave, so a torn or mixed version differs
    // somewhere.
    auto whole = [&](int n) { return "[s]\npad=" + pad + "\nn=" + std::to_string(n) + "\n"; };
    spit(file, whole(0));

    pid_t child = ::fork();
    if (child == 0) {
        // This loop has no end. The child leaves it only through the kill below.
        for (int i = 1;; ++i) WritePrivateProfileString("s", "n", std::to_string(i).c_str(), file.c_str());
    }
    // Every read while the writer runs, and the file after it is killed, is one whole version.
    int seen = 0, torn = 0;
    // Waiting for number 20 makes sure that the kill falls among real saves and not before the
    // first.
    while (seen < 20) {
        std::string text = slurp(file);
        int n = static_cast<int>(GetPrivateProfileInt("s", "n", 0, file.c_str()));
        // The text and n come from two separate reads, and the writer may have saved in between.
        // The text is therefore checked against the number it carries itself, not against n.
        if (text != whole(static_cast<int>(std::strtol(text.c_str() + text.rfind("n=") + 2, nullptr, 10)))) ++torn;
        seen = std::max(seen, n);
        int status;
        // Without this check a writer that died early would leave the loop waiting for ever for a
        // number that cannot come.
        if (::waitpid(child, &status, WNOHANG) == child) FAIL() << "the writer stopped by itself";
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(torn, 0);
    std::string text = slurp(file);
    int last = static_cast<int>(GetPrivateProfileInt("s", "n", 0, file.c_str()));
    EXPECT_GE(last, 20);
    // Compared with EXPECT_TRUE so that a failure prints the two sizes and not two texts of 200000
    // bytes.
    EXPECT_TRUE(text == whole(last)) << "the file after the kill is not the whole version " << last << " (" << text.size()
                                     << " bytes, expected " << whole(last).size() << ")";

    // A later run is not disturbed by whatever the killed one left behind,
    // and clears away a temporary file it left; other files stay.
    spit(file + ".tmp-Ab12Cd", "left by a killed save");
    // These two must survive the next save: one has the right file name but another kind of
    // ending, the other has the right ending but belongs to other.ini.
    spit(file + ".tmp-notes", "not ours");
    spit(dir + "/other.ini.tmp-Ab12Cd", "another file's");
    EXPECT_TRUE(WritePrivateProfileString("s", "n", "done", file.c_str()));
    EXPECT_EQ(read_string(file, "s", "n"), "done");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.insert(e.path().filename().string());
    // The whole directory is compared, so a temporary file really left by the killed writer would
    // also show here, not just the one planted above.
    EXPECT_EQ(left, (std::set<std::string>{"control.ini", "control.ini.lock", "control.ini.tmp-notes",
                                           "other.ini.tmp-Ab12Cd"}));
}

}  // namespace
