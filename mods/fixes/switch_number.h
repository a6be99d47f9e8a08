// The number a switch's text gives, read as the C library's atoi reads it
// (leading blanks, a sign, the digits up to the first other character) but
// held to the 32-bit signed range instead of overflowing.
#pragma once
#include <cstdint>

namespace fixes {

inline int32_t switch_number(const char* s) {
    if (!s) return 0;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > 2147483648LL) v = 2147483648LL;
    }
    if (negative) return static_cast<int32_t>(-v);
    return v > 2147483647 ? 2147483647 : static_cast<int32_t>(v);
}

}  // namespace fixes
