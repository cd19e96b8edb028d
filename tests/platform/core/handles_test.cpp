// The 16-bit handle table: allocation, lookup by type, and late reuse.
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "core/handles.h"

namespace {

using platform::HandleObject;
using platform::HandleTable;
using platform::Kind;

struct Brush : platform::OfKind<Kind::brush> {};
struct Pen : platform::OfKind<Kind::pen> {};

TEST(HandleTable, AllocatesFindsAndReleases) {
    auto table = std::make_unique<HandleTable>();
    uint16_t brush = table->add(std::make_unique<Brush>());
    uint16_t pen = table->add(std::make_unique<Pen>());
    EXPECT_NE(brush, 0);
    EXPECT_NE(pen, brush);
    EXPECT_EQ(table->size(), 2u);
    EXPECT_EQ(table->find(brush)->handle(), brush);
    EXPECT_NE(table->get<Brush>(brush), nullptr);
    EXPECT_EQ(table->get<Pen>(brush), nullptr);  // the wrong kind of object
    EXPECT_EQ(table->find(0), nullptr);

    std::unique_ptr<HandleObject> back = table->release(brush);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->handle(), brush);
    EXPECT_EQ(table->find(brush), nullptr);
    EXPECT_EQ(table->release(brush), nullptr);  // a second release finds nothing
    EXPECT_EQ(table->release(0), nullptr);
    EXPECT_EQ(table->size(), 1u);
}

TEST(HandleTable, AFreedHandleComesBackOnlyWhenAllOthersAreTaken) {
    auto table = std::make_unique<HandleTable>();
    uint16_t first = table->add(std::make_unique<Brush>());
    table->remove(first);
    std::set<uint16_t> seen;
    for (int i = 0; i < 65534; ++i) {
        uint16_t h = table->add(std::make_unique<Brush>());
        ASSERT_NE(h, 0) << "table full after " << i;
        ASSERT_NE(h, first) << "freed handle reused after only " << i << " others";
        seen.insert(h);
    }
    EXPECT_EQ(seen.size(), 65534u);
    // The last free value is the one freed first; then the table is full.
    EXPECT_EQ(table->add(std::make_unique<Pen>()), first);
    EXPECT_EQ(table->add(std::make_unique<Pen>()), 0);
    EXPECT_EQ(table->size(), 65535u);

    // Full again: whatever is freed is what comes back.
    uint16_t a = *seen.begin(), b = *seen.rbegin();
    table->remove(a);
    table->remove(b);
    uint16_t next = table->add(std::make_unique<Brush>());
    uint16_t after = table->add(std::make_unique<Brush>());
    EXPECT_EQ(std::set<uint16_t>({next, after}), std::set<uint16_t>({a, b}));
}

}  // namespace
