// Switch texts and skin names: decimal numbers parsed without undefined
// behaviour, and names compared ignoring case.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fixes {

// Nonempty and made only of the digits 0 to 9.
inline bool digits_only(const char* s) {
    if (!*s) return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The number a switch's text gives, read as the C library's atoi reads it
// (leading blanks, a sign, the digits up to the first other character) but
// held to the 32-bit signed range instead of overflowing.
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

// Equal but for the case of the letters A to Z.
inline bool same_ignoring_case(const char* a, const char* b) {
    for (;; a++, b++) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

// Appends one formatted piece (at most 511 characters) to a log line.
inline void append_format(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void append_format(std::string& s, const char* format, ...) {
    char piece[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n > 0) s.append(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
}

}  // namespace fixes
