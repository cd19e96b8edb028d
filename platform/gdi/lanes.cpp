// The vector loops behind lanes.h. One body serves every width: the generic
// vectors of GCC and Clang become SSE2, AVX2 or NEON instructions as the
// function they are compiled in allows.
#include "gdi/lanes.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::lanes {
namespace {

// Spelled out: GCC drops a vector_size that depends on a template argument.
using Four = uint32_t __attribute__((vector_size(16)));
using Eight = uint32_t __attribute__((vector_size(32)));

// Rows need not be aligned, so vectors move through memcpy; each width is
// tried in turn, the widest first, and the last pixels one at a time.
template <class V, bool Or>
[[gnu::always_inline]] inline int combine_by(uint32_t* out, const uint32_t* a, const uint32_t* b, int k, int n) {
    constexpr int Pixels = sizeof(V) / sizeof(uint32_t);
    for (; k + 2 * Pixels <= n; k += 2 * Pixels) {
        V a0, a1, b0, b1;
        std::memcpy(&a0, a + k, sizeof a0);
        std::memcpy(&a1, a + k + Pixels, sizeof a1);
        std::memcpy(&b0, b + k, sizeof b0);
        std::memcpy(&b1, b + k + Pixels, sizeof b1);
        if constexpr (Or) {
            a0 |= b0;
            a1 |= b1;
        } else {
            a0 &= b0;
            a1 &= b1;
        }
        std::memcpy(out + k, &a0, sizeof a0);
        std::memcpy(out + k + Pixels, &a1, sizeof a1);
    }
    return k;
}

template <bool Or>
[[gnu::always_inline]] inline void finish(uint32_t* out, const uint32_t* a, const uint32_t* b, int k, int n) {
    k = combine_by<Four, Or>(out, a, b, k, n);
    for (; k < n; ++k) out[k] = Or ? a[k] | b[k] : a[k] & b[k];
}

void combine_narrow(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, Op op) {
    if (op == Op::or_)
        finish<true>(out, a, b, 0, n);
    else
        finish<false>(out, a, b, 0, n);
}

void or_gathered_narrow(uint32_t* d, const uint32_t* from, const int* at, int n) {
    for (int i = 0; i < n; ++i) d[i] |= from[at[i]];
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void combine_wide(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, Op op) {
    if (op == Op::or_)
        finish<true>(out, a, b, combine_by<Eight, true>(out, a, b, 0, n), n);
    else
        finish<false>(out, a, b, combine_by<Eight, false>(out, a, b, 0, n), n);
}

[[gnu::target("avx2")]] void or_gathered_wide(uint32_t* d, const uint32_t* from, const int* at, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i));
        __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(from), k, 4);
        __m256i* p = reinterpret_cast<__m256i*>(d + i);
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_loadu_si256(p), v));
    }
    for (; i < n; ++i) d[i] |= from[at[i]];
}
#endif

// Chosen once, when the program starts: the hot loops call through these.
struct Loops {
    decltype(&combine_narrow) combine = combine_narrow;
    decltype(&or_gathered_narrow) or_gathered = or_gathered_narrow;
};

Loops chosen(bool wide) {
    Loops loops;
#if defined(__x86_64__)
    // This runs among the static constructors, perhaps before the one that
    // reads the processor's features: so read them here first.
    __builtin_cpu_init();
    if (wide && __builtin_cpu_supports("avx2")) loops = {combine_wide, or_gathered_wide};
#endif
    return loops;
}

Loops g_loops = chosen(true);

}  // namespace

void combine(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, Op op) { g_loops.combine(out, a, b, n, op); }

void or_gathered(uint32_t* d, const uint32_t* from, const int* at, int n) { g_loops.or_gathered(d, from, at, n); }

void touch_for_write(uint32_t* d, int n) {
    constexpr uintptr_t kPage = 4096;  // the smallest page of the machines we run on
    const uintptr_t end = reinterpret_cast<uintptr_t>(d + n);
    for (uintptr_t at = reinterpret_cast<uintptr_t>(d); at < end; at = (at | (kPage - 1)) + 1) {
        auto* p = reinterpret_cast<uint32_t*>(at & ~uintptr_t{3});
#if defined(__x86_64__) || defined(__i386__)
        // An OR into memory faults as a write; a compiler would make an
        // atomic OR of 0 a load.
        asm volatile("orl $0, %0" : "+m"(*p));
#else
        __atomic_fetch_or(p, 0u, __ATOMIC_RELAXED);
#endif
    }
}

bool choose_wide(bool wide) {
    g_loops = chosen(wide);
    return g_loops.combine != combine_narrow;
}

}  // namespace platform::lanes
