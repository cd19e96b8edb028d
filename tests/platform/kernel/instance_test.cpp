// The single-copy lock's names for displays: every spelling of the local
// server is one name, and nothing that may reach another server shares it.
#include <gtest/gtest.h>

#include "kernel/instance.h"

namespace {

TEST(Instance, CanonicalDisplay) {
    const struct {
        const char* display;
        const char* name;
    } cases[] = {
        {":41", ":41"},
        {":41.0", ":41"},
        {":41.3", ":41"},
        {"unix:41", ":41"},
        {"unix:41.1", ":41"},
        {"unix/:41", ":41"},
        // Over TCP, perhaps through a tunnel to another machine's server.
        {"localhost:41", "localhost:41"},
        {"localhost:41.0", "localhost:41"},
        {"tcp/localhost:41", "tcp/localhost:41"},
        {"host.example:41", "host.example:41"},
        {"[::1]:41", "[::1]:41"},
        {":42", ":42"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::canonical_display(c.display), c.name) << '"' << c.display << '"';
}

}  // namespace
