// The k-th of n equal runs of a processor mask's processors, for tests that
// keep the programs they start to processors of their own.
#pragma once
#include <bit>
#include <cstdint>

namespace vavodo_test {

// Processors [index * p / count, (index + 1) * p / count) of the p in
// `mask`; with more runs than processors, processor index * p / count, so
// that each processor serves as many runs as any other, give or take one.
// 0 for an empty mask or a bad index.
inline uint64_t processor_slice(uint64_t mask, int index, int count) {
    const int n = std::popcount(mask);
    if (n == 0 || count < 1 || index < 0 || index >= count) return 0;
    int from = index * n / count, to = (index + 1) * n / count;
    if (count > n) to = from + 1;
    uint64_t slice = 0;
    int at = 0;
    for (uint64_t rest = mask; rest; rest &= rest - 1, at++)
        if (at >= from && at < to) slice |= rest & (~rest + 1);
    return slice;
}

}  // namespace vavodo_test
