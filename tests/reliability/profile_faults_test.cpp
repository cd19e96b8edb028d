// Faults of the profile file, through the real program: whatever lies where
// control.ini should be, the saver starts and the settings dialog opens with
// what can be read, and its OK either saves while keeping every line it found
// or says the file could not be written, stays open and changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scenario.h"
#include "windows.h"

namespace {

using scenario::Program;

using scenario::kConfig;
using scenario::kName;
const char* const kKeys[] = {"Speed", "xPosition", "yPosition", "xVelocity", "Leaves", "Pause at bottom", "PWProtected"};

// Cuts at '\n' and drops one '\r' before it, so "a\r\nb" and "a\nb\n" both give {a, b}: neither
// the kind of line ending nor a missing final newline counts as a difference.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// The first line of `before` that `after` lost, keeping their order; empty
// when every line is still there.
std::string first_lost_line(const std::string& before, const std::string& after) {
    auto old_lines = lines_of(before), new_lines = lines_of(after);
    // j only moves forward, so lines that `after` adds are skipped and each old line needs a
    // partner of its own: with {a, a} before and {a, b} after, the second a is reported.
    size_t j = 0;
    for (const std::string& line : old_lines) {
        while (j < new_lines.size() && new_lines[j] != line) ++j;
        // A lost blank line has to come back as some text, since an empty result means nothing was
        // lost. The cut to 80 characters keeps a megabyte line out of the failure message.
        if (j == new_lines.size()) return line.empty() ? "(a blank line)" : line.substr(0, 80);
        ++j;
    }
    return {};
}

// Bytes of every value, line breaks and brackets among them, from a fixed seed.
std::string garbage(size_t n) {
    std::string s;
    // A xorshift generator, whose state must start nonzero: from 0 it would yield nothing but
    // zeros.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        s += static_cast<char>(x & 0xFF);
    }
    return s;
}

std::string file_kind(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so the link to itself is told as "link"; stat would fail on the
    // loop and make it "missing". A path below a regular file fails here too and is "missing".
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISDIR(st.st_mode)) return "directory";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISLNK(st.st_mode)) return "link";
    return "other";
}

struct Case {
    const char* what;
    std::function<void(Program&)> make;  // lays out what stands in the file's place
    const char* speed;                   // what the dialog shows
    const char* leaves;
    bool saves;  // whether OK can write the file
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::string ini_path(const Program& run) { return run.windir() + "/control.ini"; }

void write(Program& run, const std::string& text) { run.write_ini(text); }

// 77 and 9 differ from the 50 and 15 that an empty file gives, so a dialog showing them has read
// this section.
const std::string kSection = "[Tolvane.Drune]\r\nSpeed=77\r\nLeaves=9\r\n";

// In the row of duplicates the first section counts, matched without regard to case, and in it the
// first key: Speed is 77, not 88 or 99, and Leaves=9 in the second section is not seen, which
// leaves 15.
const Case kCases[] = {
    {"binary garbage", [](Program& r) { write(r, garbage(4096)); }, "50", "15", true},
    {"empty", [](Program& r) { write(r, ""); }, "50", "15", true},
    {"huge",
     [](Program& r) {
         std::string big;
         // 100 bytes a line, so the loop stops after 251,659 lines, just past 24 MiB; the section
         // comes last and is found only by a reader that gets that far.
         std::string line = "; " + std::string(96, 'h') + "\r\n";
         while (big.size() < (24u << 20)) big += line;
         write(r, big + kSection);
     },
     "77", "9", true},
    {"a line of a megabyte",
     [](Program& r) { write(r, "[Other]\r\nlong=" + std::string(1 << 20, 'm') + "\r\n" + kSection); }, "77", "9", true},
    {"no final newline", [](Program& r) { write(r, "[Tolvane.Drune]\nSpeed=77\nLeaves=9"); }, "77", "9", true},
    {"a byte-order mark", [](Program& r) { write(r, "\xEF\xBB\xBF" + kSection); }, "77", "9", true},
    {"duplicate sections and keys",
     [](Program& r) { write(r, "[tolvane.drune]\nSpeed=77\nspeed=88\n[Tolvane.Drune]\nLeaves=9\nSpeed=99\n"); }, "77",
     "15", true},
    {"a directory in its place", [](Program& r) { ASSERT_EQ(::mkdir(ini_path(r).c_str(), 0700), 0); }, "50", "15",
     false},
    {"a FIFO in its place", [](Program& r) { ASSERT_EQ(::mkfifo(ini_path(r).c_str(), 0600), 0); }, "50", "15", false},
    {"a symbolic link to itself", [](Program& r) { ASSERT_EQ(::symlink("control.ini", ini_path(r).c_str()), 0); },
     "50", "15", false},
    {"a Windows directory under a regular file",
     [](Program& r) {
         scenario::write_file(r.file("plain"), "a file, not a directory");
         r.set_windir(r.file("plain") + "/windir");
     },
     "50", "15", false},
};

class ProfileFault : public ::testing::TestWithParam<Case> {};

TEST_P(ProfileFault, TheSaverStartsWithWhatItCanRead) {
    const Case& c = GetParam();
    Program run;
    c.make(run);
    auto r = run.run("/s", scenario::lines({"wait 120", "dump saver.txt", "key Enter"}));
    EXPECT_EQ(r.status, 0) << c.what << ": a key ends the saver, protection being off\n" << r.err;
    EXPECT_EQ(scenario::count_windows(scenario::parse_dump(run.text("saver.txt")), "WindowsScreenSaverClass", ""), 1)
        << c.what << "\n" << run.text("saver.txt");
}

TEST_P(ProfileFault, OKSavesKeepingEveryLineOrSaysItCannot) {
    const Case& c = GetParam();
    Program run;
    c.make(run);
    const std::string path = ini_path(run), kind = file_kind(path);
    // Only a regular file is read: opening a FIFO for reading normally waits for a writer, and
    // here there is none.
    const std::string before = kind == "file" ? run.ini() : "";

    // The first Enter presses OK. If the save works the dialog is gone and box.txt is never
    // written; if it fails, box.txt catches the message box, the second Enter dismisses it,
    // stays.txt shows the dialog still up and Escape closes it.
    auto r = run.run("/c", scenario::lines({"dump open.txt", "key Enter", "dump box.txt", "key Enter",
                                            "dump stays.txt", "key Escape"}));
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    auto controls = scenario::children_of(scenario::parse_dump(run.text("open.txt")), kConfig);
    // Speed is child 1 and Leaves child 4 in the dialog's order, so a change of that order must be
    // followed here; the assertion keeps both indices in range.
    ASSERT_GE(controls.size(), 5u) << c.what << "\n" << run.text("open.txt");
    EXPECT_EQ(controls[1].text, c.speed) << c.what;
    EXPECT_EQ(controls[4].text, c.leaves) << c.what;

    if (c.saves) {
        EXPECT_FALSE(run.exists("box.txt")) << c.what << ": OK closes the dialog\n" << run.text("box.txt");
        const std::string after = run.ini();
        EXPECT_EQ(first_lost_line(before, after), "") << c.what << ": a line was lost";
        for (const char* key : kKeys) {
            // Large enough for "(missing)" and its terminator; cut short, the default would no
            // longer equal the text below and an absent key would pass.
            char value[16] = "";
            GetPrivateProfileString("Tolvane.Drune", key, "(missing)", value, sizeof value, path.c_str());
            EXPECT_STRNE(value, "(missing)") << c.what << ": " << key << " was not saved where it reads back";
        }
        EXPECT_EQ(GetPrivateProfileInt("Tolvane.Drune", "Speed", 0, path.c_str()), std::stoul(c.speed)) << c.what;
        EXPECT_EQ(GetPrivateProfileInt("Tolvane.Drune", "Leaves", 0, path.c_str()), std::stoul(c.leaves)) << c.what;
    } else {
        EXPECT_FALSE(scenario::window_showing(run.text("box.txt"), kName,
                                              "Tolvane could not save its settings to control.ini.\n\nCheck that the "
                                              "file and its folder can be written, and then try again.")
                         .cls.empty())
            << c.what << ": no message box names the file\n" << run.text("box.txt");
        EXPECT_FALSE(scenario::children_of(scenario::parse_dump(run.text("stays.txt")), kConfig).empty())
            << c.what << ": the dialog closed after a failed save\n" << run.text("stays.txt");
        // A save that put a new file over the FIFO or the link would turn the kind into "file".
        EXPECT_EQ(file_kind(path), kind) << c.what << ": what stood in the file's place was changed";
        EXPECT_NE(r.err.find(run.windir()), std::string::npos) << c.what << ": the failure names no path\n" << r.err;
    }
}

// GoogleTest wants names of letters, digits and underscores, so "a byte-order mark" becomes
// a_byte_order_mark; two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Reliability, ProfileFault, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

}  // namespace
