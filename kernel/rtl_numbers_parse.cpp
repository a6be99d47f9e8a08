// Text to integer: RtlCharToInteger (zero-terminated bytes) and
// RtlUnicodeStringToInteger (a counted UTF-16 string).
#include "kernel/rtl_guest.h"
#include "kernel/rtl_numbers.h"

namespace {

// A character source: bytes up to a zero, or a fixed count of UTF-16 units.
struct char_cursor {
    // Address of the next unread character; next() moves it by one byte or one UTF-16 unit.
    uint32_t address;
    uint32_t remaining;  // characters left (byte texts: up to the window end)
    bool wide;

    // Looks ahead without consuming. Past the end it returns 0, so a counted string without a
    // terminator ends the parse just as a zero byte does.
    uint32_t peek(uint32_t ahead = 0) const {
        if (ahead >= remaining) return 0;
        return wide ? rd16(address + 2 * ahead) : rd8(address + ahead);
    }
    // Must follow a peek() that returned a nonzero character; with `remaining` at 0 the decrement
    // would wrap and open up the whole window.
    void next() {
        address += wide ? 2 : 1;
        remaining--;
    }
};

int digit_value(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    // Higher than the largest base, 16, so any non-digit, including the 0 at the end, stops the
    // digit loop.
    return 99;
}

// Byte texts also skip vertical tab and form feed (11 and 12); wide texts do not.
bool is_space(uint32_t c, bool wide) {
    if (wide) return c == '\t' || c == '\n' || c == '\r' || c == ' ';
    return (c >= 9 && c <= 13) || c == ' ';
}

// Parses at the cursor; returns the status and leaves the 32-bit result.
uint32_t parse(char_cursor cur, uint32_t base, uint32_t* value) {
    while (cur.peek() && is_space(cur.peek(), cur.wide)) cur.next();
    bool negative = false;
    if (cur.peek() == '+' || cur.peek() == '-') {
        negative = cur.peek() == '-';
        cur.next();
    }
    // Only base 0 looks at a prefix: "0x1F" gives 31, "017" gives 15 and "42" gives 42. With an
    // explicit base 16, "0x1F" stops at the x and gives 0.
    if (base == 0) {
        if (cur.peek() == '0' && (cur.peek(1) == 'x' || cur.peek(1) == 'X')) {
            base = 16;
            cur.next();
            cur.next();
        } else {
            base = cur.peek() == '0' ? 8 : 10;
        }
    }
    uint64_t v = 0;
    for (;;) {
        int d = digit_value(cur.peek());
        if (d >= static_cast<int>(base)) break;
        // v never exceeds 32 bits and base is at most 16, so this cannot overflow 64 bits;
        // 4294967296 is caught by the next test.
        uint64_t next = v * base + static_cast<uint64_t>(d);
        if (next > 0xFFFFFFFFull) {
            *value = 0xFFFFFFFFu;  // -1, whatever the sign
            return XSTATUS_INTEGER_OVERFLOW;
        }
        v = next;
        cur.next();
    }
    // A text without digits arrives here with v = 0 and succeeds. The sign is applied modulo 2^32,
    // so "-1" yields 0xFFFFFFFF.
    uint32_t r = static_cast<uint32_t>(v);
    *value = negative ? 0u - r : r;
    return XSTATUS_SUCCESS;
}

bool base_ok(uint32_t base) {
    return base == 0 || (base >= 2 && base <= 16);
}

}  // namespace

void bridge_RtlCharToInteger() {
    uint32_t text = bridge_arg(0), base = bridge_arg(1), out = bridge_arg(2);
    // Checked before parsing, so a refused call writes nothing to the guest.
    if (!bridge_range_ok(out, 4) || !base_ok(base)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    uint32_t value = 0;
    g_eax = XSTATUS_SUCCESS;
    if (text) {
        uint64_t room = 0x100000000ull - text;
        char_cursor cur{text, room > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(room), false};
        g_eax = parse(cur, base, &value);
    }
    // Written on overflow too, when parse has left 0xFFFFFFFF. A null text stores 0 and reports
    // success.
    wr32(out, value);
}

void bridge_RtlUnicodeStringToInteger() {
    uint32_t string = bridge_arg(0), base = bridge_arg(1), out = bridge_arg(2);
    if (!bridge_range_ok(out, 4) || !base_ok(base)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    uint32_t value = 0;
    g_eax = XSTATUS_SUCCESS;
    rtl_counted s;
    // An unreadable record or buffer skips the parse, which leaves value 0 with a success status.
    // Length counts bytes, so halving it gives units and drops an odd last byte.
    if (string && rtl_read_counted(string, &s) && s.buffer && rtl_span_ok(s.buffer, s.length))
        g_eax = parse(char_cursor{s.buffer, s.length / 2u, true}, base, &value);
    wr32(out, value);
}
