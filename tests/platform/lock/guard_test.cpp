// The guard with real children and no display: a cover of its own that only
// counts what the guard asks of it and, past the test's deadline, ends the
// run with SIGTERM and says what the test waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "lock/lock.h"

namespace {

using platform::lock::Cover;

uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

class CountingCover final : public Cover {
public:
    CountingCover(int deadline_ms, std::string waited_for) : m_waited_for(std::move(waited_for)) {
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        itimerspec at{};
        at.it_value.tv_sec = deadline_ms / 1000;
        at.it_value.tv_nsec = (deadline_ms % 1000) * 1000000L;
        timerfd_settime(m_timer, 0, &at, nullptr);
    }
    ~CountingCover() override { close(m_timer); }

    bool cover(std::string&) override { return true; }
    unsigned long window() const override { return 0; }
    int fd() const override { return m_timer; }
    Served serve(std::vector<platform::backend::Event>&) override {
        uint64_t n = 0;
        if (read(m_timer, &n, sizeof n) == sizeof n) {
            timed_out = true;
            ADD_FAILURE() << "the guard was still running at the test's deadline, waiting for " << m_waited_for;
            raise(SIGTERM);
        }
        return Served::as_before;
    }
    void clear() override { ++clears; }
    void hold_input() override { ++holds; }
    void show_cursor(bool) override {}

    bool timed_out = false;
    int clears = 0;
    int holds = 0;

private:
    int m_timer;
    std::string m_waited_for;
};

// What the children of one run share: how many have started, and what
// each saw at its start.
struct Shared {
    std::atomic<int> starts;
    platform::lock::Hold handed[8];
    uint64_t started_at[8];
    int dumpable[8];
};

class Guard : public testing::Test {
protected:
    void SetUp() override {
        void* at = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(at, MAP_FAILED);
        shared = new (at) Shared{};
    }
    void TearDown() override { munmap(shared, sizeof(Shared)); }

    // Runs the guard over `saver`, which is given its number (0 for the
    // first) and returns its exit status.
    int run(CountingCover& cover, const std::function<int(int)>& saver) {
        Shared* s = shared;
        return platform::lock::run_locked(cover, [s, &saver] {
            const int n = s->starts.fetch_add(1);
            if (n < 8) {
                s->handed[n] = platform::lock::guarded()->hold;
                s->started_at[n] = now_ms();
                s->dumpable[n] = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
            }
            return saver(n);
        });
    }

    static platform::lock::GuardLink& link() { return *platform::lock::guarded()->link; }

    Shared* shared = nullptr;
};

// Exit status 0 alone does not end the run: the word must come first.
TEST_F(Guard, ASaverThatExitsZeroWithoutTheWordLeavesTheLockHeld) {
    CountingCover cover(10000, "a second saver after one that exited 0 without the word");
    const int status = run(cover, [](int n) {
        if (n == 0) return 0;
        link().permit_end(now_ms());
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(cover.timed_out);
    EXPECT_EQ(shared->starts.load(), 2) << "the first saver's end was taken for the unlock";
    EXPECT_EQ(cover.clears, 1) << "the cover is cleared for the next saver";
}

// A saver that stops beating is killed and replaced.
TEST_F(Guard, ASilentSaverIsKilledAndStartedAgain) {
    CountingCover cover(15000, "the silent saver to be killed and a second to start");
    const int status = run(cover, [](int n) {
        if (n == 0) {
            for (;;) pause();
        }
        link().permit_end(now_ms());
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(cover.timed_out);
    EXPECT_EQ(shared->starts.load(), 2);
    EXPECT_GE(cover.holds, 1) << "the input is checked while the saver is silent";
}

// The hold after a wrong password outlives the saver that judged it: the
// next one is handed it and does not start before it is over.
TEST_F(Guard, TheHoldIsHandedToTheNextSaver) {
    CountingCover cover(10000, "a second saver after the hold");
    uint64_t judged = now_ms();
    const int status = run(cover, [judged](int n) {
        if (n == 0) {
            link().report_hold({judged, 700}, now_ms());
            return 1;
        }
        link().permit_end(now_ms());
        return 0;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(shared->starts.load(), 2);
    EXPECT_EQ(shared->handed[0], (platform::lock::Hold{}));
    EXPECT_EQ(shared->handed[1], (platform::lock::Hold{judged, 700}));
    EXPECT_GE(shared->started_at[1], judged + 700) << "the second saver started inside the hold";
    // No other process may trace a saver at any moment of its life.
    EXPECT_EQ(shared->dumpable[0], 0) << "the first saver was dumpable at its start";
    EXPECT_EQ(shared->dumpable[1], 0) << "the second saver was dumpable at its start";
}

// A process other than the saver writing on the saver's socket (its own
// child here, which inherited it) cannot say the word for it.
TEST_F(Guard, NoOtherProcessCanSayTheWord) {
    CountingCover cover(10000, "a second saver after one whose word came from another process");
    const int status = run(cover, [](int n) {
        if (n == 0) {
            const pid_t other = fork();
            if (other == 0) {
                link().permit_end(now_ms());
                _exit(0);
            }
            waitpid(other, nullptr, 0);
            usleep(200 * 1000);
            return 0;
        }
        link().permit_end(now_ms());
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(cover.timed_out);
    EXPECT_EQ(shared->starts.load(), 2) << "the word of another process ended the run";
}

// Input reaches the saver only through the guard; a heartbeat makes the
// guard take the input again at once, not at its next timer.
TEST_F(Guard, TheInputIsTakenAgainAtTheHeartbeat) {
    CountingCover cover(10000, "the saver's end after its beats");
    const int status = run(cover, [](int) {
        // Three beats, a beat's time apart, then the end.
        for (int i = 0; i < 3; ++i) {
            usleep(platform::lock::kHeartbeatMs * 1000);
            link().beat_if_due(now_ms());
        }
        link().permit_end(now_ms());
        return 0;
    });
    EXPECT_EQ(status, 0);
    // The timer alone, a quarter slower than the beats, checks twice in
    // this time; the beats make three.
    EXPECT_GE(cover.holds, 3);
}

}  // namespace
