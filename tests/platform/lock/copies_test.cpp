// Whether a /s is a second copy: the lock file and the display's mark.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "lock/lock.h"

namespace {

using platform::lock::Copy;

class MarkedCover final : public platform::lock::Cover {
public:
    explicit MarkedCover(std::optional<bool> marked) : m_marked(marked) {}
    bool cover(std::string&) override { return true; }
    unsigned long window() const override { return 0; }
    int fd() const override { return -1; }
    Served serve(std::vector<platform::backend::Event>&) override { return Served::as_before; }
    void clear() override {}
    void hold_input() override {}
    void show_cursor(bool) override {}
    std::optional<bool> marked_by_another() override { return m_marked; }

private:
    std::optional<bool> m_marked;
};

// Each case in a process of its own, as each /s is: the lock file is held
// until the process ends. The status is the copy it found itself to be.
int copy_in_a_process(std::optional<bool> marked) {
    const pid_t pid = fork();
    if (pid == 0) {
        MarkedCover cover(marked);
        std::string why;
        const Copy copy = platform::lock::count_copies(cover, "headless", why);
        _exit(copy == Copy::first ? 10 : copy == Copy::second ? 11 : 12);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Copies : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/tolvane-copies-XXXXXX";
        m_dir = mkdtemp(dir);
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        setenv("TOLVANE_WINDIR", m_dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A process that holds whatever lock file the directory has, shared,
    // as a saver or an attacker would; it ends when the test does.
    pid_t hold_the_file() {
        std::string path;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().extension() == ".lock") path = entry.path();
        EXPECT_FALSE(path.empty());
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(path.c_str(), O_RDWR);
            flock(fd, LOCK_SH);
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
        return pid;
    }

    std::string m_dir;
};

TEST_F(Copies, AHeldFileCountsOnlyWhereTheDisplayAgrees) {
    struct Case {
        const char* what;
        std::optional<bool> marked;
        int copy;
    } cases[] = {
        {"the display marked by a live saver", true, 11},
        {"a display with no mark: the file counts", std::nullopt, 11},
        {"the display unmarked: the file is taken over", false, 10},
    };
    ASSERT_EQ(copy_in_a_process(false), 10) << "alone, with the file free";
    for (const Case& c : cases) {
        const pid_t holder = hold_the_file();
        EXPECT_EQ(copy_in_a_process(c.marked), c.copy) << c.what;
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

// A file taken over is one the next copy finds held, by the copy that took it.
TEST_F(Copies, AFileTakenOverIsHeldByTheNewCopy) {
    ASSERT_EQ(copy_in_a_process(false), 10);
    const pid_t stranger = hold_the_file();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t first = fork();
    if (first == 0) {
        MarkedCover cover(false);
        std::string why;
        const bool took = platform::lock::count_copies(cover, "headless", why) == Copy::first;
        (void)!write(ready[1], took ? "y" : "n", 1);
        pause();
        _exit(0);
    }
    char took = 0;
    ASSERT_EQ(read(ready[0], &took, 1), 1);
    EXPECT_EQ(took, 'y');
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
    EXPECT_EQ(copy_in_a_process(std::nullopt), 11) << "the copy that took the file over does not hold it";
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
