// The pad script's parser and its entries' effect on a pad. Pure functions:
// no state, no files.
#include "mods/coop/pad_script.h"

#include <cstring>

namespace {

// The reader of one text: never looks past its end or its first zero.
struct Cursor {
    const unsigned char* at;
    const unsigned char* end;

    // Past the end this gives 0, which is neither spacing, a digit nor above the blank, so each
    // loop built on it stops there without a bounds check of its own.
    int peek() const { return at < end ? *at : 0; }
    bool spacing(int c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skip_spacing() {
        while (spacing(peek())) ++at;
    }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++at;
    }
    // Digits into a magnitude; false without a digit or above `limit`.
    bool digits(uint64_t limit, uint64_t& magnitude) {
        if (peek() < '0' || peek() > '9') return false;
        magnitude = 0;
        while (peek() >= '0' && peek() <= '9') {
            // The limit is tested after every digit and is at most 32 bits wide, so the 64-bit
            // magnitude cannot overflow, however long the run of digits is.
            magnitude = magnitude * 10 + static_cast<uint64_t>(peek() - '0');
            if (magnitude > limit) return false;
            ++at;
        }
        return true;
    }
    bool unsigned_number(uint32_t& v) {
        skip_spacing();
        uint64_t m = 0;
        if (!digits(0xFFFFFFFFu, m)) return false;
        v = static_cast<uint32_t>(m);
        return true;
    }
    bool signed_number(int32_t& v) {
        skip_spacing();
        bool negative = false;
        if (peek() == '-' || peek() == '+') {
            negative = peek() == '-';
            ++at;
        }
        uint64_t m = 0;
        // The negative side reaches one further, so -2147483648 reads while 2147483648 is refused;
        // the sign is applied in 64 bits, where that magnitude can be negated.
        if (!digits(negative ? 0x80000000u : 0x7FFFFFFFu, m)) return false;
        v = static_cast<int32_t>(negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m));
        return true;
    }
    // The next run of up to 7 characters above the blank.
    void control(char (&name)[8]) {
        // Line ends are not skipped here, so a line without a control gives an empty name. A name
        // of eight characters leaves its last one unread: "ABCDEFGH 1" stops at H, the value fails
        // to read and parsing ends.
        skip_blanks();
        size_t n = 0;
        while (n < 7 && peek() > ' ') name[n++] = static_cast<char>(*at++);
        name[n] = 0;
    }
};

struct Analog {
    const char* name;
    int byte;
};
constexpr Analog kAnalog[] = {{"A", 2},     {"B", 3},     {"X", 4},  {"Y", 5},
                              {"BLACK", 6}, {"WHITE", 7}, {"LT", 8}, {"RT", 9}};
constexpr Analog kSticks[] = {{"LX", 10}, {"LY", 12}, {"RX", 14}, {"RY", 16}};
constexpr const char* kButtons[] = {"UP", "DOWN", "LEFT", "RIGHT", "START", "BACK"};

}  // namespace

int coop_pad_parse(const char* text, size_t length, coop_pad_entry* out, int max) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    // A null text counts as zero bytes, so the cursor starts at its end and the result is 0.
    size_t used = 0;
    while (text && used < length && text[used] != 0) ++used;
    Cursor c{begin, begin + used};
    int n = 0;
    while (n < max) {
        c.skip_spacing();
        // The end, or a control character that is not spacing.
        if (c.peek() < '!') break;
        coop_pad_entry e{};
        if (!c.unsigned_number(e.start) || !c.unsigned_number(e.end)) break;
        c.control(e.control);
        if (!c.signed_number(e.value)) break;
        out[n++] = e;
    }
    return n;
}

void coop_pad_apply(const coop_pad_entry* entries, int n, uint32_t t, unsigned char* pad) {
    for (int i = 0; i < n; i++) {
        const coop_pad_entry& e = entries[i];
        if (t < e.start || t >= e.end) continue;
        // Unsigned, so the shifts and cuts below work on the two's complement bits: -32768 on LX
        // stores 00 then 80, low byte first.
        const auto value = static_cast<uint32_t>(e.value);
        for (const Analog& a : kAnalog)
            if (std::strcmp(e.control, a.name) == 0) pad[a.byte] = static_cast<unsigned char>(value);
        for (const Analog& s : kSticks)
            if (std::strcmp(e.control, s.name) == 0) {
                pad[s.byte] = static_cast<unsigned char>(value);
                pad[s.byte + 1] = static_cast<unsigned char>(value >> 8);
            }
        // The value plays no part for a button: even 0 presses it. Bits are only added, from UP as
        // 1 to BACK as 32, so buttons already held in the pad stay held.
        for (int b = 0; b < 6; b++)
            if (std::strcmp(e.control, kButtons[b]) == 0) pad[0] |= static_cast<unsigned char>(1u << b);
    }
}
