// Where libFuzzer's inline coverage counters lie. Compiled without coverage:
// naming the section's bounds in an instrumented file would hide them from
// the counters' own registration.
#include "coverage_counters.h"

extern "C" {
__attribute__((weak)) extern uint8_t __start___sancov_cntrs[];
__attribute__((weak)) extern uint8_t __stop___sancov_cntrs[];
}

std::span<uint8_t> coverage_counters() {
    if (!__start___sancov_cntrs || +__stop___sancov_cntrs <= +__start___sancov_cntrs) return {};
    return {__start___sancov_cntrs, __stop___sancov_cntrs};
}
