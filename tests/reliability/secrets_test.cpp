// The password is never kept in clear: setting it through the settings dialog
// leaves it neither in the profile file, nor in what the program prints, nor
// anywhere in the memory of the process once the password dialog has closed.
// A saver, which is typed the password, cannot be read by the user's other
// processes at all.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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
    // A file others could read before: it is the owner's alone once it holds the password.
    run.write_ini("[Tolvane.Drune]\nSpeed=50\n");
    ASSERT_EQ(::chmod((run.windir() + "/control.ini").c_str(), 0644), 0);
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
    struct stat st {};
    ASSERT_EQ(::stat((run.windir() + "/control.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
    EXPECT_FALSE(contains_nocase(r.err, kPassword)) << r.err;
}

// Runs tolvane with `args` as `uid` (the binary copied into the run's
// directory, which becomes that user's) under a process of the same user,
// which tries to open the memory of its child while the child runs its loop.
// Being its parent, it passes any rule that lets only ancestors trace. What
// the test learns: whether the memory opened, and the child's exit status.
struct Probe {
    bool readable = false;
    int status = -1;
};

Probe probe_memory(const Program& run, const std::string& args, uid_t uid, gid_t gid) {
    const std::string binary = run.file("tolvane");
    std::filesystem::copy_file(TOLVANE_BINARY, binary);
    run.make_fifo("started");
    run.make_fifo("hold");
    scenario::write_file(run.file("probe.script"), scenario::lines({"dump started", "dump hold", "key Escape"}));
    const std::string dir = run.file("");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        EXPECT_EQ(::chown(entry.path().c_str(), uid, gid), 0) << entry.path();
    EXPECT_EQ(::chown(dir.c_str(), uid, gid), 0);

    std::vector<std::string> env = {"TOLVANE_BACKEND=headless", "TOLVANE_SCREEN=320x240",
                                    "TOLVANE_WINDIR=" + run.windir(), "TOLVANE_SCRIPT=" + run.file("probe.script"),
                                    "XDG_RUNTIME_DIR=" + dir};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg = args;
    char* argv[] = {const_cast<char*>(binary.c_str()), arg.data(), nullptr};

    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    pid_t prober = ::fork();
    if (prober == 0) {
        ::close(report[0]);
        if (uid != ::getuid() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            _exit(2);
        pid_t target = ::fork();
        if (target == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            if (::chdir(dir.c_str()) != 0) _exit(126);
            ::execve(argv[0], argv, envp.data());
            _exit(127);
        }
        run.read_fifo("started");
        int mem = ::open(("/proc/" + std::to_string(target) + "/mem").c_str(), O_RDONLY);
        Probe p{mem >= 0, -1};
        run.read_fifo("hold");
        int status = 0;
        ::waitpid(target, &status, 0);
        p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::write(report[1], &p, sizeof p);
        _exit(0);
    }
    ::close(report[1]);
    Probe p;
    EXPECT_EQ(::read(report[0], &p, sizeof p), static_cast<ssize_t>(sizeof p)) << "the probe gave no answer";
    ::close(report[0]);
    ::waitpid(prober, nullptr, 0);
    return p;
}

// Root may read any process; as root the test runs both as nobody.
TEST(Secrets, NoOtherProcessOfTheUserReadsASaver) {
    const uid_t uid = ::getuid() == 0 ? 65534 : ::getuid();
    const gid_t gid = ::getuid() == 0 ? 65534 : ::getgid();
    const struct {
        const char* args;
        bool readable;
        int status;
    } cases[] = {{"/c", true, 1}, {"/s", false, 0}};
    for (const auto& c : cases) {
        Program run;
        Probe p = probe_memory(run, c.args, uid, gid);
        EXPECT_EQ(p.status, c.status) << c.args;
        EXPECT_EQ(p.readable, c.readable) << c.args << (c.readable ? ": the probe cannot read even a settings dialog"
                                                                    : ": another process of the user reads the saver");
    }
}

}  // namespace
