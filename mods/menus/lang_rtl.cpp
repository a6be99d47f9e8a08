// Right-to-left lines: each drawn line reordered into visual order for the
// draw and put back after it, so the game's own strings never change between
// draws. Latin letters and digits keep their reading order inside the
// reversed line; paired brackets are mirrored outside them.
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "runtime/guest_memory.h"

namespace {

constexpr int kMaxUnits = 2048;
enum Class : uint8_t { kNeutral = 0, kPrivate = 1, kLatin = 2, kRightToLeft = 3 };

uint16_t s_back[kMaxUnits];  // not per player
int s_back_n;                // not per player
uint32_t s_back_at;          // not per player

Class class_of(uint16_t u) {
    if (u >= 0xE000 && u <= 0xF8FF) return kPrivate;
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return kLatin;
    if (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7) return kLatin;
    return kNeutral;
}

uint16_t mirrored(uint16_t u) {
    switch (u) {
        case '(': return ')';
        case ')': return '(';
        case '<': return '>';
        case '>': return '<';
        case '[': return ']';
        case ']': return '[';
        case 0xAB: return 0xBB;
        case 0xBB: return 0xAB;
        default: return u;
    }
}

// Neutrals from left to right: left to right only between two left-to-right
// neighbours (the one before may be a neutral already resolved; the one
// after is the next unit that was not neutral to begin with).
void resolve_neutrals(Class* cls, int n) {
    Class next_strong[kMaxUnits];
    Class after = kNeutral;
    for (int i = n - 1; i >= 0; i--) {
        next_strong[i] = after;
        if (cls[i] != kNeutral) after = cls[i];
    }
    for (int i = 0; i < n; i++) {
        if (cls[i] != kNeutral) continue;
        const bool latin_before = i > 0 && cls[i - 1] == kLatin;
        cls[i] = latin_before && next_strong[i] == kLatin ? kLatin : kRightToLeft;
    }
}

template <typename T>
void reverse(T* v, int from, int to) {  // [from, to)
    for (int a = from, b = to - 1; a < b; a++, b--) {
        const T t = v[a];
        v[a] = v[b];
        v[b] = t;
    }
}

}  // namespace

int mk_lang_line(uint32_t start, uint32_t end, uint32_t* out_start, uint32_t* out_end) {
    if (!mk_lang_rtl() || start >= end) return 0;
    const uint32_t bytes = end - start;
    if (bytes < 2 || bytes > 2 * kMaxUnits + 1) return 0;
    const int n = static_cast<int>(bytes / 2);
    uint16_t units[kMaxUnits];
    Class cls[kMaxUnits];
    for (int i = 0; i < n; i++) {
        units[i] = rd16(start + 2 * static_cast<uint32_t>(i));
        s_back[i] = units[i];
        cls[i] = class_of(units[i]);
    }
    resolve_neutrals(cls, n);
    reverse(units, 0, n);
    reverse(cls, 0, n);
    for (int i = 0; i < n;) {
        if (cls[i] != kLatin) {
            units[i] = mirrored(units[i]);
            i++;
            continue;
        }
        int j = i;
        while (j < n && cls[j] == kLatin) j++;
        reverse(units, i, j);
        i = j;
    }
    s_back_n = n;
    s_back_at = start;
    for (int i = 0; i < n; i++) wr16(start + 2 * static_cast<uint32_t>(i), units[i]);
    *out_start = start;
    *out_end = end;
    return 1;
}

void mk_lang_line_back() {
    for (int i = 0; i < s_back_n; i++) wr16(s_back_at + 2 * static_cast<uint32_t>(i), s_back[i]);
    s_back_n = 0;
}

void lang_rtl_reset_for_tests() {
    s_back_n = 0;
    s_back_at = 0;
}
