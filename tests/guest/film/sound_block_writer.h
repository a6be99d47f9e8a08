// Film sound blocks written by the tests: the float codes and coefficient
// runs of the block decoder's layout, over BitWriter.
#pragma once
#include <cstdint>
#include <vector>

#include "bit_writer.h"

namespace vavodo_test {

// A coefficient run of 8 (or a long run of code r) with its width and values.
inline void put_run(BitWriter& w, uint32_t width, const std::vector<int32_t>& values, int32_t long_code = -1) {
    w.put(long_code >= 0 ? 1 : 0, 1);
    if (long_code >= 0) w.put(static_cast<uint32_t>(long_code), 4);
    w.put(width, 4);
    if (width)
        for (int32_t v : values) w.signed_value(v, width);
}

// A 29-bit float code: exponent, 23-bit mantissa, sign.
inline void put_float(BitWriter& w, uint32_t exponent, uint32_t mantissa, bool negative) {
    w.put(exponent, 5);
    w.put(mantissa, 23);
    w.put(negative ? 1 : 0, 1);
}

}  // namespace vavodo_test
