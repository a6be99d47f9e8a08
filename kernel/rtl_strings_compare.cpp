// Comparison of counted strings.
#include "kernel/rtl_guest.h"
#include "kernel/rtl_strings.h"
#include "kernel/text_tables.h"

namespace {

// Both records and their buffers present and readable.
bool read_pair(rtl_counted* a, rtl_counted* b) {
    // A null buffer fails even when its Length is 0. The callers have already set g_eax to 0, so
    // that is what the guest gets on failure.
    return rtl_read_counted(bridge_arg(0), a) && rtl_read_counted(bridge_arg(1), b) && a->buffer && b->buffer &&
           rtl_span_ok(a->buffer, a->length) && rtl_span_ok(b->buffer, b->length);
}

// Borrows the guest buffer through its host address; nothing is copied or owned, so the result is
// only for immediate use.
xbox_ansi_string host_ansi(const rtl_counted& s) {
    return xbox_ansi_string{s.length, s.maximum, reinterpret_cast<char*>(vavodo_host(s.buffer))};
}

}  // namespace

int xbox_RtlEqualString(const xbox_ansi_string* a, const xbox_ansi_string* b, int case_insensitive) {
    if (!a || !b || !a->Buffer || !b->Buffer || a->Length != b->Length) return 0;
    for (uint32_t i = 0; i < a->Length; i++) {
        uint8_t x = static_cast<uint8_t>(a->Buffer[i]), y = static_cast<uint8_t>(b->Buffer[i]);
        if (case_insensitive) {
            x = text_byte_lower(x);
            y = text_byte_lower(y);
        }
        if (x != y) return 0;
        // Both bytes are zero at this point, so "ab\0x" and "ab\0y" with Length 4 count as equal.
        if (x == 0) break;
    }
    return 1;
}

// The result is negative, zero or positive. Unlike xbox_RtlEqualString, it does not stop at a zero
// byte but compares up to the shorter Length.
void bridge_RtlCompareString() {
    rtl_counted a, b;
    g_eax = 0;
    if (!read_pair(&a, &b)) return;
    // Only the low byte of the flag argument is examined.
    bool fold = (bridge_arg(2) & 0xFF) != 0;
    uint32_t n = a.length < b.length ? a.length : b.length;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t x = rd8(a.buffer + i), y = rd8(b.buffer + i);
        if (fold) {
            x = text_byte_lower(x);
            y = text_byte_lower(y);
        }
        if (x != y) {
            // Both bytes are widened to signed 32 bits first, so 'a' against 'b' gives -1, stored
            // as 0xFFFFFFFF.
            g_eax = static_cast<uint32_t>(int32_t{x} - int32_t{y});
            return;
        }
    }
    // With a common prefix the shorter string sorts first: "ab" against "abcd" gives -2.
    g_eax = static_cast<uint32_t>(int32_t{a.length} - int32_t{b.length});
}

void bridge_RtlCompareUnicodeString() {
    rtl_counted a, b;
    g_eax = 0;
    if (!read_pair(&a, &b)) return;
    bool fold = (bridge_arg(2) & 0xFF) != 0;
    // Lengths are in bytes, so the shorter one is halved to get the units to compare.
    uint32_t n = (a.length < b.length ? a.length : b.length) / 2u;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t x = rd16(a.buffer + 2 * i), y = rd16(b.buffer + 2 * i);
        if (fold) {
            x = text_wide_lower(x);
            y = text_wide_lower(y);
        }
        if (x != y) {
            g_eax = static_cast<uint32_t>(int32_t{x} - int32_t{y});
            return;
        }
    }
    // This difference is in bytes, not units: wide "ab" against "abc" gives 4 - 6 = -2.
    g_eax = static_cast<uint32_t>(int32_t{a.length} - int32_t{b.length});
}

void bridge_RtlEqualString() {
    rtl_counted a, b;
    g_eax = 0;
    if (!read_pair(&a, &b)) return;
    // Wrapping the guest buffers in host records lets the guest and host calls share one
    // comparison.
    xbox_ansi_string ha = host_ansi(a), hb = host_ansi(b);
    g_eax = static_cast<uint32_t>(xbox_RtlEqualString(&ha, &hb, (bridge_arg(2) & 0xFF) != 0));
}

void bridge_RtlEqualUnicodeString() {
    rtl_counted a, b;
    g_eax = 0;
    // read_pair is not used here, because two empty strings are equal even when their buffers are
    // null.
    if (!rtl_read_counted(bridge_arg(0), &a) || !rtl_read_counted(bridge_arg(1), &b)) return;
    // Unequal byte lengths settle the answer before either buffer is touched.
    if (a.length != b.length) return;
    if (a.length == 0) {
        g_eax = 1;
        return;
    }
    if (!a.buffer || !b.buffer || !rtl_span_ok(a.buffer, a.length) || !rtl_span_ok(b.buffer, b.length)) return;
    bool fold = (bridge_arg(2) & 0xFF) != 0;
    for (uint32_t i = 0; i < a.length / 2u; i++) {
        uint16_t x = rd16(a.buffer + 2 * i), y = rd16(b.buffer + 2 * i);
        if (fold) {
            x = text_wide_lower(x);
            y = text_wide_lower(y);
        }
        if (x != y) return;
    }
    g_eax = 1;
}
