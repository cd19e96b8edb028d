// The compositor rig itself, on each compositor the lock tests use: it
// starts, a desktop client (foot with a bright background) shows on the
// output in a capture, and what wtype types reaches that client.
#include <gtest/gtest.h>

#include <filesystem>

#include "compositor.h"

namespace {

constexpr uint32_t kBright = 0xFF00FF;

class Rig : public testing::TestWithParam<const char*> {};

TEST_P(Rig, ShowsAClientAndTypesIntoIt) {
    std::string why;
    bool skip = false;
    auto compositor = wltest::Compositor::start(GetParam(), 1, why, skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(compositor) << why;

    const std::string typed = compositor->runtime_dir() + "/typed";
    x11test::Child foot(compositor->in_root({"foot", "-o", "colors.background=ff00ff", "sh", "-c",
                                             "read line; echo \"$line\" >" + typed + ".new; mv " + typed +
                                                 ".new " + typed + "; sleep 60"}),
                        {});
    wltest::Image shot;
    ASSERT_TRUE(x11test::wait_until(
        [&] {
            shot = compositor->capture();
            return shot.width > 0 && shot.count(kBright) > long(shot.width) * shot.height / 5;
        },
        10000))
        << "no capture within 10 s showed foot's background over a fifth of the output; the last was "
        << shot.width << "x" << shot.height << " with " << shot.count(kBright) << " such pixels\n"
        << foot.stderr_text();
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 720);

    ASSERT_TRUE(compositor->type("rig check", {"Return"}));
    EXPECT_TRUE(x11test::wait_until([&] { return std::filesystem::exists(typed); }, 10000))
        << "foot got no line from wtype within 10 s";
    EXPECT_EQ(wltest::read_file(typed), "rig check\n");
}

INSTANTIATE_TEST_SUITE_P(Wayland, Rig, testing::Values("sway", "labwc"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
