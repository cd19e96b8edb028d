// Fuzzes the checks of the records between the guard and its saver. The
// first byte picks the receiver (the saver's input or the guard's words),
// the rest is the record as received. A record either side takes must be the
// one its sender would write for what it was taken to say, byte for byte:
// nothing malformed is half-obeyed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lock/records.h"

namespace {

constexpr platform::Size kScreen{1920, 1080};

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "records fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* record = data + 1;
    const long length = static_cast<long>(size - 1);
    unsigned char buf[64] = {};
    std::memcpy(buf, record, std::min<size_t>(size - 1, sizeof buf));
    if (data[0] % 2 == 0) {
        const std::optional<platform::backend::Event> e = platform::lock::event_from_record(buf, length, kScreen);
        if (!e) return 0;
        platform::lock::InputRecord again;
        if (!platform::lock::record_from_event(*e, again)) die("an input record was taken for an event that is no input");
        if (length != static_cast<long>(sizeof again) || std::memcmp(&again, buf, sizeof again) != 0)
            die("an input record was taken that its sender would not write");
        if (e->pos.x < 0 || e->pos.y < 0 || e->pos.x >= kScreen.width || e->pos.y >= kScreen.height)
            die("an input record off the screen was taken");
    } else {
        const std::optional<platform::lock::Said> said = platform::lock::word_from_record(buf, length);
        if (!said) return 0;
        const platform::lock::SaverRecord again = platform::lock::record_from_word(said->word, said->hold);
        if (length != static_cast<long>(sizeof again) || std::memcmp(&again, buf, sizeof again) != 0)
            die("a saver's record was taken that its sender would not write");
        if (said->hold.ms > platform::lock::kLongestHoldMs) die("a hold longer than any was taken");
    }
    return 0;
}
