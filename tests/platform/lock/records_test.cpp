// The records between the guard and its saver: what each side accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lock/records.h"

namespace {

using platform::lock::InputRecord;
using platform::lock::SaverRecord;
using Type = platform::backend::Event::Type;

// Positions are checked against this size: (5, 6) lies inside it, while x = 640 is the first
// column outside.
constexpr platform::Size kScreen{640, 480};

// Copies the object's raw bytes, padding included, so that both kinds of record fit one case
// table. The caller must pass the object's own size as n.
std::vector<unsigned char> bytes_of(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return {b, b + n};
}

// The good record that each input fault starts from. Its fields must all stay acceptable, its
// position on kScreen included, or the cases built on it would be dropped for a reason other than
// the one they name.
InputRecord key_record() {
    platform::backend::Event e;
    e.type = Type::key_down;
    e.vk = 0x41;
    e.ch = 'a';
    e.pos = {5, 6};
    InputRecord r;
    EXPECT_TRUE(platform::lock::record_from_event(e, r));
    return r;
}

TEST(Records, TravelWhole) {
    const InputRecord r = key_record();
    auto e = platform::lock::event_from_record(&r, sizeof r, kScreen);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, Type::key_down);
    EXPECT_EQ(e->vk, 0x41);
    EXPECT_EQ(e->ch, 'a');
    EXPECT_EQ(e->pos, (platform::Point{5, 6}));

    // A hold carries its start and its length, here 123456 and 8000 ms, and both must come back
    // unchanged.
    const SaverRecord hold = platform::lock::record_from_word(SaverRecord::hold, {123456, 8000});
    auto said = platform::lock::word_from_record(&hold, sizeof hold);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->word, SaverRecord::hold);
    EXPECT_EQ(said->hold, (platform::lock::Hold{123456, 8000}));

    // The refusal comes on the sending side: no record is made of an expose, so only the return
    // value is looked at.
    platform::backend::Event expose;
    expose.type = Type::expose;
    InputRecord unused;
    EXPECT_FALSE(platform::lock::record_from_event(expose, unused)) << "only input travels to the saver";
}

// Every record either side must drop, each from a good one with one fault.
TEST(Records, MalformedOnesAreDropped) {
    struct Case {
        const char* fault;
        std::vector<unsigned char> bytes;
        long size;  // as received; -1 for the bytes' own
    };
    std::vector<Case> input_cases, word_cases;
    // The change is made on a fresh record before its bytes are copied, so no fault leaks into the
    // next case. A size given here alters only the length reported, not the bytes.
    auto input = [&](const char* fault, auto change, long size = -1) {
        InputRecord r = key_record();
        change(r);
        input_cases.push_back({fault, bytes_of(&r, sizeof r), size});
    };
    auto word = [&](const char* fault, auto change, long size = -1) {
        // A heartbeat carries no hold, which is what makes a hold_ms of 2000 a fault further down.
        SaverRecord r = platform::lock::record_from_word(SaverRecord::heartbeat);
        change(r);
        word_cases.push_back({fault, bytes_of(&r, sizeof r), size});
    };
    // Flipping one bit gives a wrong magic whatever the right value is.
    input("wrong magic", [](InputRecord& r) { r.magic ^= 1; });
    input("the saver's magic", [](InputRecord& r) { r.magic = platform::lock::kSaverMagic; });
    input("oversized", [](InputRecord&) {}, sizeof(InputRecord) + 1);
    input("short", [](InputRecord&) {}, sizeof(InputRecord) - 1);
    // Quit is a real event type, unlike 200 below, but not one that counts as input.
    input("not an input event", [](InputRecord& r) { r.type = static_cast<uint8_t>(Type::quit); });
    input("an unknown type", [](InputRecord& r) { r.type = 200; });
    input("an unknown button", [](InputRecord& r) { r.button = 3; });
    input("repeat not a flag", [](InputRecord& r) { r.repeat = 2; });
    input("reserved bytes set", [](InputRecord& r) { r.reserved[1] = 1; });
    input("off the screen", [](InputRecord& r) { r.x = kScreen.width; });
    input("negative position", [](InputRecord& r) { r.y = -1; });
    word("wrong magic", [](SaverRecord& r) { r.magic = 0; });
    word("the guard's magic", [](SaverRecord& r) { r.magic = platform::lock::kInputMagic; });
    word("oversized", [](SaverRecord&) {}, sizeof(SaverRecord) + 1);
    word("short", [](SaverRecord&) {}, sizeof(SaverRecord) - 1);
    word("word 0", [](SaverRecord& r) { r.word = 0; });
    // This counts on hold being the highest word; a new word numbered just after it would turn
    // this into a known one.
    word("an unknown word", [](SaverRecord& r) { r.word = SaverRecord::hold + 1; });
    word("reserved bytes set", [](SaverRecord& r) { r.reserved[2] = 1; });
    word("the second reserved word set", [](SaverRecord& r) { r.reserved2 = 1; });
    word("a hold on a heartbeat", [](SaverRecord& r) { r.hold_ms = 2000; });
    word("a hold longer than any", [](SaverRecord& r) {
        // The word is changed first so that the length is the only fault; on a heartbeat the
        // record would be dropped for having a hold at all.
        r.word = SaverRecord::hold;
        r.hold_ms = platform::lock::kLongestHoldMs + 1;
    });
    // Each side given the other's record: a record of the kind it does not take.
    const InputRecord in = key_record();
    const SaverRecord out = platform::lock::record_from_word(SaverRecord::may_end);
    input_cases.push_back({"a saver's record", bytes_of(&out, sizeof out), -1});
    word_cases.push_back({"an input record", bytes_of(&in, sizeof in), -1});

    for (const Case& c : input_cases) {
        const long size = c.size < 0 ? static_cast<long>(c.bytes.size()) : c.size;
        std::vector<unsigned char> buf = c.bytes;
        // The zero padding keeps a reported size of one byte too many inside the buffer. Both
        // records must stay smaller than 64 bytes for that, and a larger one would be cut short
        // here.
        buf.resize(64);
        EXPECT_FALSE(platform::lock::event_from_record(buf.data(), size, kScreen)) << "input record: " << c.fault;
    }
    for (const Case& c : word_cases) {
        const long size = c.size < 0 ? static_cast<long>(c.bytes.size()) : c.size;
        std::vector<unsigned char> buf = c.bytes;
        buf.resize(64);
        EXPECT_FALSE(platform::lock::word_from_record(buf.data(), size)) << "saver record: " << c.fault;
    }
}

}  // namespace
