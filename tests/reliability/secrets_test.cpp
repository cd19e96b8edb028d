// The password is never kept in clear: setting it through the settings dialog
// leaves it neither in the profile file, nor in what the program prints, nor
// anywhere in the memory of the process once the password dialog has closed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"

namespace {

using scenario::Program;

const std::string kPassword = "Zebra42x";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool contains_nocase(const std::string& haystack, const std::string& needle) {
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

// Whether the process sleeps in openat (on the FIFO the script writes to).
bool blocked_in_open(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    in >> number;
    return number == SYS_openat || number == SYS_open;
}

// Which of `needles` appear, in any letter case, anywhere in the readable
// memory of the process. Mappings of a gigabyte or more are the sanitizers'
// shadow, reserved but never holding program data, and are skipped.
std::vector<bool> search_memory(int pid, const std::vector<std::string>& needles) {
    std::vector<bool> found(needles.size(), false);
    std::vector<std::string> wanted;
    size_t longest = 0;
    for (const auto& n : needles) {
        wanted.push_back(lower(n));
        longest = std::max(longest, n.size());
    }
    int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    EXPECT_GE(mem, 0) << "cannot open the memory of " << pid;
    if (mem < 0) return found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<char> chunk(1 << 20);
    for (std::string line; std::getline(maps, line);) {
        unsigned long begin = 0, end = 0;
        char perms[5] = "";
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3 || perms[0] != 'r') continue;
        if (end - begin >= (1ul << 30) || line.find("[vvar]") != std::string::npos) continue;
        std::string carry;  // the tail of the last chunk, so no match is split
        for (unsigned long at = begin; at < end;) {
            size_t n = std::min<unsigned long>(chunk.size(), end - at);
            ssize_t got = ::pread(mem, chunk.data(), n, static_cast<off_t>(at));
            if (got <= 0) break;
            std::string text = carry + lower(std::string(chunk.data(), static_cast<size_t>(got)));
            for (size_t i = 0; i < wanted.size(); ++i)
                if (!found[i] && text.find(wanted[i]) != std::string::npos) found[i] = true;
            carry = text.substr(text.size() - std::min(text.size(), longest - 1));
            at += static_cast<unsigned long>(got);
        }
    }
    ::close(mem);
    return found;
}

TEST(Secrets, APasswordSetInTheDialogIsNowhereInClear) {
    Program run;
    ASSERT_EQ(::mkfifo(run.file("hold.txt").c_str(), 0600), 0);
    // The password goes in by pieces, so that the script the program reads
    // never holds it whole: only what the program puts together counts.
    int pid = run.start("/c", scenario::lines({"key Alt+P", "key Alt+S", "type Zeb", "type ra4", "type 2x", "key Tab",
                                               "type Zeb", "type ra4", "type 2x", "key Enter", "dump closed.txt",
                                               "dump hold.txt", "key Enter"}));
    // The program now writes its window tree into a FIFO nobody reads, and
    // waits there: the password dialog has closed, the settings dialog is up.
    // Other files open in passing; only the FIFO keeps it there for long.
    bool blocked = false;
    for (int i = 0, seen = 0; i < 6000 && !blocked; ++i) {
        seen = blocked_in_open(pid) ? seen + 1 : 0;
        blocked = seen == 5;
        usleep(10000);
    }
    if (!blocked) {
        kill(pid, SIGKILL);
        FAIL() << "the program never reached the FIFO\n" << run.finish(pid).err;
    }
    const std::vector<bool> found = search_memory(pid, {kPassword, "Tolvane.Drune"});
    {
        std::ifstream release(run.file("hold.txt"));
        std::stringstream drained;
        drained << release.rdbuf();
    }
    auto r = run.finish(pid);
    EXPECT_EQ(r.status, 1) << r.err;

    ASSERT_TRUE(scenario::children_of(scenario::parse_dump(run.text("closed.txt")), "Change Password").empty())
        << "the password dialog is still up\n" << run.text("closed.txt");
    EXPECT_TRUE(found[1]) << "the search of the memory finds nothing at all, not even the section name";
    EXPECT_FALSE(found[0]) << "the password lies in clear in the memory of the process";

    const std::string ini = run.ini();
    const std::string stored = scenario::protected_ini(kPassword);
    const std::string stored_line = stored.substr(stored.find("Password="));
    EXPECT_NE(ini.find(stored_line), std::string::npos) << "the stored form was not written\n" << ini;
    EXPECT_FALSE(contains_nocase(ini, kPassword)) << ini;
    EXPECT_FALSE(contains_nocase(r.err, kPassword)) << r.err;
}

}  // namespace
