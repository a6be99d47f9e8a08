// The sound engine's guest text helpers: bounded copies, upper case, joined
// names and blank-free copies.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"
#include "runtime/guest_strings.h"

namespace sound {

// Copies at most `max` characters of guest text and a terminator; returns
// the length copied. Names from scripts are cut this way to the buffers and
// fields they go into.
inline uint32_t copy_text(uint32_t out, uint32_t text, uint32_t max) {
    const uint32_t length = vavodo_guest_strlen(text, max);
    for (uint32_t k = 0; k < length; k++) wr8(out + k, rd8(text + k));
    wr8(out + length, 0);
    return length;
}

// Letters a-z become A-Z, in place.
inline void upper_case(uint32_t text) {
    for (;; text++) {
        const uint8_t c = rd8(text);
        if (c == 0) return;
        if (c >= 'a' && c <= 'z') wr8(text, static_cast<uint8_t>(c - 'a' + 'A'));
    }
}

// base + suffix into a buffer of `bytes`: at most bytes - 1 characters, the
// base cut first so a long name fails its lookup instead of running over.
inline void join_name(uint32_t out, uint32_t bytes, uint32_t base, uint32_t suffix) {
    const uint32_t room = bytes - 1;
    const uint32_t tail = suffix != 0 ? vavodo_guest_strlen(suffix, room) : 0;
    const uint32_t head = vavodo_guest_strlen(base, room - tail);
    uint32_t k = 0;
    for (; k < head; k++) wr8(out + k, rd8(base + k));
    for (uint32_t j = 0; j < tail; j++) wr8(out + k + j, rd8(suffix + j));
    wr8(out + head + tail, 0);
}

// Copies text into a 128-byte buffer leaving out tabs and spaces; false
// (the copy unterminated) when more than 127 characters would be kept.
inline bool copy_without_blanks(uint32_t out, uint32_t text) {
    uint32_t kept = 0;
    for (;; text++) {
        const uint8_t c = rd8(text);
        if (c == 0) break;
        if (c == '\t' || c == ' ') continue;
        if (kept == 127) return false;
        wr8(out + kept++, c);
    }
    wr8(out + kept, 0);
    return true;
}

// Script names go through 128-byte buffers and 64-byte fields.
constexpr uint32_t kNameBuffer = 128, kNameChars = kNameBuffer - 1, kFieldChars = 63;

}  // namespace sound
