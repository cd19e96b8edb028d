// Writers of the profile file that die or race: the settings dialog killed at
// random moments of its save, and eight processes writing at once.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scenario.h"
#include "windows.h"

namespace {

using scenario::Program;

const char* const kKeys[] = {"Speed", "xPosition", "yPosition", "xVelocity", "Leaves", "Pause at bottom", "PWProtected"};

std::string value_of(const std::string& path, const char* section, const char* key) {
    char buffer[64] = "";
    GetPrivateProfileString(section, key, "(missing)", buffer, sizeof buffer, path.c_str());
    return buffer;
}

void sleep_us(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0) {
    }
}

// The dialog's OK writes its seven keys one at a time, each write replacing
// the file whole. Killed anywhere, it must leave one of the files on the way:
// the old one, the new one, or the old one with the first few keys written.
TEST(Writers, AKilledSaveLeavesAWholeFileOnTheWay) {
    std::string old_file;
    for (int i = 0; i < 8000; ++i) old_file += "; padding that makes each write take a while " + std::to_string(i) + "\r\n";
    old_file += "[Tolvane.Drune]\r\nSpeed=50\r\nLeaves=15\r\n[Desktop]\r\nWallpaper=leaves.bmp\r\n";
    const std::string script = scenario::lines({"type 345", "key Tab", "type 12", "key Enter"});

    // One save to the end gives the new values; writing them in the dialog's
    // order gives every file on the way.
    Program whole;
    whole.write_ini(old_file);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(whole.run("/c", script).status, 1);
    const long run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string new_path = whole.windir() + "/control.ini";
    ASSERT_EQ(value_of(new_path, "Tolvane.Drune", "Speed"), "345") << whole.ini().substr(old_file.size() - 80);
    std::vector<std::string> states{old_file};
    {
        Program steps;
        steps.write_ini(old_file);
        const std::string path = steps.windir() + "/control.ini";
        for (const char* key : kKeys) {
            ASSERT_TRUE(WritePrivateProfileString("Tolvane.Drune", key, value_of(new_path, "Tolvane.Drune", key).c_str(),
                                                  path.c_str()));
            states.push_back(steps.ini());
        }
    }
    ASSERT_EQ(states.back(), whole.ini()) << "the dialog writes its keys in another order";

    // Kill moments spread over the whole run, start-up included, so that some
    // land before the save, some after, and the rest inside it.
    std::mt19937 random(20260);
    std::uniform_int_distribution<long> moment(0, run_us + run_us / 5);
    std::map<size_t, int> landed;  // state index -> how many kills left it
    for (int i = 0; i < 300; ++i) {
        Program run;
        run.write_ini(old_file);
        int pid = run.start("/c", script);
        sleep_us(moment(random));
        kill(pid, SIGKILL);
        run.finish(pid);
        const std::string left = run.ini();
        size_t which = 0;
        while (which < states.size() && states[which] != left) ++which;
        ASSERT_LT(which, states.size()) << "kill " << i << " left a file that is none of the files on the way ("
                                        << left.size() << " bytes, ending\n"
                                        << left.substr(left.size() > 200 ? left.size() - 200 : 0) << ")";
        ++landed[which];
    }
    std::string spread;
    for (auto [state, n] : landed) spread += " " + std::to_string(state) + ":" + std::to_string(n);
    RecordProperty("keys_written_when_killed", spread);
}

// Eight processes write their own key into one file a thousand times each;
// every write reads back at once and no key is lost in the end.
TEST(Writers, EightProcessesLoseNoKey) {
    scenario::TempDir dir;
    const std::string path = dir.file("control.ini");
    scenario::write_file(path, "; shared\n[S]\nkeep=1\n");
    constexpr int kWriters = 8, kWrites = 1000;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string key = "writer" + std::to_string(w);
            for (int i = 1; i <= kWrites; ++i) {
                const std::string value = std::to_string(i);
                if (!WritePrivateProfileString("S", key.c_str(), value.c_str(), path.c_str())) _exit(1);
                if (value_of(path, "S", key.c_str()) != value) _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a writer ended with " << status << " (1: a write failed, 2: its own key did not read back)";
    }
    EXPECT_EQ(value_of(path, "S", "keep"), "1");
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(value_of(path, "S", ("writer" + std::to_string(w)).c_str()), std::to_string(kWrites)) << w;
    const std::string text = scenario::read_file(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + kWriters) << text;
}

}  // namespace
