/*
 * Compares text byte by byte with A to Z folded to lower case; other bytes must match exactly.
 */
#include "input/text.h"

static char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool text_ieq(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b)) return false;
    // True only if both ended together: "ab" does not equal "abc".
    return *a == *b;
}

bool text_istarts(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (lower(*text) != lower(*prefix)) return false;
    return true;
}
