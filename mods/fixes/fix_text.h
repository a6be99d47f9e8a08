// Switch texts and skin names: decimal numbers parsed without undefined
// behaviour, and names compared ignoring case.
#pragma once
#include <cstdint>

namespace fixes {

// Nonempty and made only of the digits 0 to 9.
inline bool digits_only(const char* s) {
    if (!*s) return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A digits-only text's value, held at the largest 32-bit signed integer.
inline int32_t saturating_value(const char* s) {
    int64_t v = 0;
    for (; *s; s++) {
        v = v * 10 + (*s - '0');
        if (v > 2147483647) return 2147483647;
    }
    return static_cast<int32_t>(v);
}

// Equal but for the case of the letters A to Z.
inline bool same_ignoring_case(const char* a, const char* b) {
    for (;; a++, b++) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

}  // namespace fixes
