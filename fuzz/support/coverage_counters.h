// The coverage counters of the fuzzer, so that a forked child can share them.
#pragma once

#include <cstdint>
#include <span>

std::span<uint8_t> coverage_counters();
