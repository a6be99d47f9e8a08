// The reader of one line of our small text files, as a scanf format reads
// it: blanks skipped before each field, words up to a length, decimal
// numbers with a sign. It never reads past the line's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct LineScanner {
    const char* p;
    const char* end;

    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skip_space() {
        while (p < end && is_space(*p)) p++;
    }
    // A literal word at the very start, then (as a blank in a format does)
    // any run of blanks, none included.
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return false;
        p += n;
        skip_space();
        return true;
    }
    // At most `most` characters that are not blanks, ended by a zero
    // (`out` holds most + 1).
    bool word(char* out, size_t most) {
        skip_space();
        size_t n = 0;
        while (p < end && n < most && !is_space(*p)) out[n++] = *p++;
        out[n] = 0;
        return n > 0;
    }
    // A decimal number; past 16 times the 32-bit range its digits no longer
    // grow it, so every value a caller keeps reads exactly and the rest
    // stays beyond it.
    bool number(int64_t& out) {
        skip_space();
        bool minus = false;
        if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
        if (p >= end || *p < '0' || *p > '9') return false;
        int64_t v = 0;
        for (; p < end && *p >= '0' && *p <= '9'; p++)
            if (v <= int64_t{INT32_MAX} * 16) v = v * 10 + (*p - '0');
        out = minus ? -v : v;
        return true;
    }
};
