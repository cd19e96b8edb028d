// The guard's decisions, each rule on its own clock.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "lock/supervisor.h"

namespace {

using platform::lock::Said;
using platform::lock::SaverRecord;
using platform::lock::Supervisor;

constexpr int exited(int code) { return code << 8; }
constexpr int killed(int signo) { return signo; }

Said said(SaverRecord::Word w) { return {w, {}}; }

// Only a saver that said it may end and then exited 0 ends the run.
TEST(Supervisor, TheRunEndsOnlyOnTheWordAndStatusZero) {
    struct Case {
        const char* what;
        bool may_end;
        int status;
        bool over;
    } cases[] = {
        {"exit 0 after the word", true, exited(0), true},
        {"exit 0 without the word", false, exited(0), false},
        {"exit 1 after the word", true, exited(1), false},
        {"killed after the word", true, killed(SIGKILL), false},
        {"killed without the word", false, killed(SIGSEGV), false},
    };
    for (const Case& c : cases) {
        Supervisor s(0);
        ASSERT_TRUE(s.start_due(0));
        s.started(0);
        s.heard(said(SaverRecord::heartbeat), 10);
        if (c.may_end) s.heard(said(SaverRecord::may_end), 20);
        EXPECT_EQ(s.ended(c.status, 30), c.over) << c.what;
        EXPECT_FALSE(s.running()) << c.what;
    }
}

// A saver that keeps dying young is started again ever later, up to a cap;
// one that had settled is back at once.
TEST(Supervisor, TheRestartDelayDoublesUpToItsCap) {
    Supervisor s(0);
    uint64_t t = 0;
    std::vector<uint64_t> delays;
    for (int i = 0; i < 7; ++i) {
        s.started(t);
        t += 50;
        EXPECT_FALSE(s.ended(killed(SIGKILL), t));
        delays.push_back(s.restart_at() - t);
        EXPECT_FALSE(s.start_due(s.restart_at() - 1)) << "restart " << i << " came early";
        t = s.restart_at();
        EXPECT_TRUE(s.start_due(t));
    }
    EXPECT_EQ(delays, (std::vector<uint64_t>{100, 200, 400, 800, 1600, 3000, 3000}));
    s.started(t);
    t += platform::lock::kSettledMs;
    s.ended(killed(SIGKILL), t);
    EXPECT_EQ(s.restart_at() - t, platform::lock::kFirstBackoffMs) << "after a settled run";
}

// The wake after a death is the restart, not the next check of the grabs.
TEST(Supervisor, ARestartDoesNotWaitForTheNextCheck) {
    Supervisor s(0);
    s.started(0);
    s.ended(killed(SIGKILL), 10);
    EXPECT_LT(s.restart_at(), uint64_t{platform::lock::kCheckMs});
    EXPECT_EQ(s.wake(), s.restart_at());
    s.started(s.restart_at());
    EXPECT_EQ(s.wake(), uint64_t{platform::lock::kCheckMs}) << "while a saver runs, only the check";
}

// The grabs are taken again at every heartbeat, and without beats when the
// check is due; a saver silent for too long is killed, once.
TEST(Supervisor, TheInputIsTakenAgainAtEachBeatAndASilentSaverIsKilled) {
    Supervisor s(0);
    s.started(0);
    EXPECT_FALSE(s.check(100).hold_input) << "no beat, no check due";
    s.heard(said(SaverRecord::heartbeat), 200);
    EXPECT_TRUE(s.check(200).hold_input) << "at the beat";
    EXPECT_FALSE(s.check(300).hold_input) << "the beat is spent";
    const uint64_t due = 200 + platform::lock::kCheckMs;
    EXPECT_TRUE(s.check(due).hold_input) << "the timer's check without a beat";
    EXPECT_FALSE(s.check(due).kill_silent);
    const uint64_t silent = 200 + platform::lock::kSilenceMs + 1;
    const Supervisor::Check c = s.check(silent + platform::lock::kCheckMs);
    EXPECT_TRUE(c.hold_input);
    EXPECT_TRUE(c.kill_silent) << "silent for longer than the silence allowed";
    s.heard(said(SaverRecord::heartbeat), silent + 2 * platform::lock::kCheckMs);
    EXPECT_FALSE(s.check(silent + 2 * platform::lock::kCheckMs).kill_silent) << "killed once";
}

// What a saver said of its hold outlives it: the next one is not started
// before the hold is over, and is handed the hold.
TEST(Supervisor, TheHoldOutlivesTheSaver) {
    Supervisor s(0);
    s.started(0);
    s.heard({SaverRecord::hold, {1000, 8000}}, 1000);
    s.ended(killed(SIGKILL), 1100);
    EXPECT_EQ(s.restart_at(), 9000u);
    EXPECT_EQ(s.hold(), (platform::lock::Hold{1000, 8000}));
    s.started(9000);
    for (platform::lock::Hold shorter : {platform::lock::Hold{9100, 0}, platform::lock::Hold{2000, 4000}})
        s.heard({SaverRecord::hold, shorter}, 9100);
    EXPECT_EQ(s.hold(), (platform::lock::Hold{1000, 8000})) << "a hold that ends sooner may not replace it";
    s.heard({SaverRecord::hold, {9200, 16000}}, 9200);
    EXPECT_EQ(s.hold(), (platform::lock::Hold{9200, 16000}));
}

}  // namespace
