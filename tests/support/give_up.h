// A wait that might never end gives up by its own deadline: while a GiveUp
// lives, a watcher thread waits for it to go; if it outlives its limit, the
// test process says which test waited for what, and for how long, and exits
// failing, instead of hanging until the test runner kills it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class GiveUp {
public:
    explicit GiveUp(std::string waiting_for, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_what(std::move(waiting_for)), m_limit(limit) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_test = test ? std::string(test->test_suite_name()) + "." + test->name() : "a test";
        m_watcher = std::thread([this] { watch(); });
    }
    ~GiveUp() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        m_watcher.join();
    }
    GiveUp(const GiveUp&) = delete;
    GiveUp& operator=(const GiveUp&) = delete;

    // What the test waits for from now on, for the message.
    void now_waiting_for(std::string what) {
        std::lock_guard lock(m_mutex);
        m_what = std::move(what);
    }

private:
    void watch() {
        std::unique_lock lock(m_mutex);
        if (m_ended.wait_for(lock, m_limit, [this] { return m_done; })) return;
        std::fprintf(stderr, "%s: FAILED: gave up after %lld s waiting for %s\n", m_test.c_str(),
                     static_cast<long long>(m_limit.count()), m_what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string m_test;
    std::string m_what;
    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watcher;
};

}  // namespace testsupport
