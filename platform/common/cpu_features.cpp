#include "platform/cpu_features.h"

#include <cpuid.h>

#include <cstdint>

bool plat_cpu_has_avx() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const unsigned kOsSaves = 1u << 27, kAvx = 1u << 28;
    if ((c & kOsSaves) == 0 || (c & kAvx) == 0) return false;
    // Extended control register 0: bits 1 and 2 say the system keeps the
    // SSE and the upper AVX register halves.
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
    return (lo & 6u) == 6u;
}
