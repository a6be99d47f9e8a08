// Integer to text: RtlIntegerToChar (bytes) and RtlIntegerToUnicodeString.
#include "kernel/rtl_guest.h"
#include "kernel/rtl_numbers.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

// Digits of `value` in `base`, most significant first, into `out` (33 bytes
// hold base 2); returns the count.
uint32_t format_digits(uint32_t value, uint32_t base, char* out) {
    char reversed[32];
    uint32_t n = 0;
    do {
        reversed[n++] = kDigits[value % base];
        value /= base;
    } while (value);
    for (uint32_t i = 0; i < n; i++) out[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

// Fills exactly `length` bytes: (length - digits) '0' characters, then the
// digits. No terminator is written behind them, so a buffer of exactly
// `length` bytes is never overrun; callers that want a terminated text pass a
// zeroed buffer longer than `length`.
void bridge_RtlIntegerToChar() {
    uint32_t value = bridge_arg(0), base = bridge_arg(1), length = bridge_arg(2), buffer = bridge_arg(3);
    if (!buffer || base < 2 || base > 16) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    char digits[33];
    uint32_t n = format_digits(value, base, digits);
    if (length < n) {
        g_eax = XSTATUS_BUFFER_TOO_SMALL;
        return;
    }
    if (!bridge_range_ok(buffer, length)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    vavodo_fill(buffer, '0', length - n);
    vavodo_copy_in(buffer + (length - n), digits, n);
    g_eax = XSTATUS_SUCCESS;
}

void bridge_RtlIntegerToUnicodeString() {
    uint32_t value = bridge_arg(0), base = bridge_arg(1), string = bridge_arg(2);
    rtl_counted s;
    if (!rtl_read_counted(string, &s) || base < 2 || base > 16 || !s.buffer) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    char text[34];
    uint32_t c = 0;
    if (base == 10 && static_cast<int32_t>(value) < 0) {
        text[c++] = '-';
        value = 0u - value;
    }
    c += format_digits(value, base, text + c);
    if (2 * c > s.maximum) {
        g_eax = XSTATUS_BUFFER_TOO_SMALL;
        return;
    }
    if (!rtl_span_ok(s.buffer, s.maximum)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    for (uint32_t i = 0; i < c; i++) wr16(s.buffer + 2 * i, static_cast<uint8_t>(text[i]));
    if (2 * c + 2 <= s.maximum) wr16(s.buffer + 2 * c, 0);
    wr16(string, static_cast<uint16_t>(2 * c));
    g_eax = XSTATUS_SUCCESS;
}
