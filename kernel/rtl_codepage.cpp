// ANSI <-> UTF-16 conversions. The code page is single-byte, so n bytes make
// n units and back; a conversion that produces nothing is unsuccessful.
#include "kernel/rtl_codepage.h"

#include "kernel/rtl_guest.h"
#include "kernel/text_tables.h"

namespace {

// Lets the plain conversion share wide_to_bytes_n with the upcasing one.
uint16_t identity(uint16_t u) {
    return u;
}

// The result address is optional: one that is zero or outside the window is skipped and does not
// fail the conversion.
void store_result(uint32_t result, uint32_t value) {
    if (bridge_range_ok(result, 4)) wr32(result, value);
}

// (destination, destination bytes, result bytes, source, source bytes)
void wide_to_bytes_n(uint16_t (*map)(uint16_t)) {
    uint32_t dst = bridge_arg(0), dst_bytes = bridge_arg(1), result = bridge_arg(2);
    uint32_t src = bridge_arg(3), src_bytes = bridge_arg(4);
    // A zero destination passes only with a zero size; the count is then 0 and the call ends as
    // unsuccessful.
    if ((!dst && dst_bytes) || !rtl_span_ok(dst, dst_bytes) || !rtl_span_ok(src, src_bytes)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    // The shorter side decides, and an odd last source byte is ignored: 9 source bytes hold 4
    // units, and a 3-byte destination takes 3 of them. A cut conversion still answers success.
    uint32_t n = src_bytes / 2 < dst_bytes ? src_bytes / 2 : dst_bytes;
    // The mapping works on the UTF-16 unit, before it is narrowed to the code page.
    for (uint32_t i = 0; i < n; i++) wr8(dst + i, text_wide_to_ansi(map(rd16(src + 2 * i))));
    store_result(result, n);
    g_eax = n ? XSTATUS_SUCCESS : XSTATUS_UNSUCCESSFUL;
}

}  // namespace

void bridge_RtlAnsiStringToUnicodeString() {
    // Only the low byte of the allocate argument counts; the rest of its stack slot is ignored.
    uint32_t destination = bridge_arg(0), allocate = bridge_arg(2) & 0xFF;
    rtl_counted d, s;
    if (!rtl_read_counted(bridge_arg(1), &s) || !s.buffer || !rtl_span_ok(s.buffer, s.length) ||
        !rtl_read_counted(destination, &d)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    // Two bytes for each source byte and two for the terminator: a length of 5 needs 12. The sum
    // is kept in 32 bits so that it cannot wrap before the check below.
    uint32_t needed = 2u * s.length + 2u;
    if (needed > RTL_ANSI_MAX_LENGTH) {  // would not fit the 16-bit MaximumLength
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    if (allocate) {
        // A failed allocation returns before the destination record has been changed.
        uint32_t block = rtl_heap_alloc(needed);
        if (!block) {
            g_eax = XSTATUS_NO_MEMORY;
            return;
        }
        d.buffer = block;
        d.maximum = static_cast<uint16_t>(needed);
    } else {
        // A short destination is refused, not filled in part: 5 characters with a maximum of 10
        // have room for the text but not for its terminator.
        if (d.maximum < needed) {
            g_eax = RTL_STATUS_NO_RESOURCES;
            return;
        }
        if (!d.buffer || !rtl_span_ok(d.buffer, needed)) {
            g_eax = XSTATUS_INVALID_PARAMETER;
            return;
        }
    }
    uint32_t n = s.length;
    for (uint32_t i = 0; i < n; i++) wr16(d.buffer + 2 * i, text_ansi_to_wide(rd8(s.buffer + i)));
    // The block is recorded before the empty-source exit below, so the caller can still find and
    // free it after the unsuccessful status.
    if (allocate) wr32(destination + 4, d.buffer), wr16(destination + 2, d.maximum);
    if (!n) {
        g_eax = XSTATUS_UNSUCCESSFUL;
        return;
    }
    wr16(d.buffer + 2 * n, 0);
    d.length = static_cast<uint16_t>(2 * n);
    rtl_write_counted(destination, d);
    g_eax = XSTATUS_SUCCESS;
}

void bridge_RtlUnicodeStringToAnsiString() {
    uint32_t destination = bridge_arg(0), allocate = bridge_arg(2) & 0xFF;
    rtl_counted d, s;
    if (!rtl_read_counted(bridge_arg(1), &s) || !s.buffer || !rtl_span_ok(s.buffer, s.length) ||
        !rtl_read_counted(destination, &d)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    // An odd last byte of the source is dropped. At most 32767 units can result, so the maximum
    // with its terminator fits 16 bits without the check the opposite direction needs.
    uint32_t units = s.length / 2u;
    if (allocate) {
        uint32_t block = rtl_heap_alloc(units + 1);
        if (!block) {
            g_eax = XSTATUS_NO_MEMORY;
            return;
        }
        d.buffer = block;
        d.maximum = static_cast<uint16_t>(units + 1);
    } else {
        // Equality is refused too, since the terminator needs a byte: 5 units call for a maximum
        // of at least 6.
        if (units >= d.maximum) {
            g_eax = RTL_STATUS_NO_RESOURCES;
            return;
        }
        // The whole declared maximum must lie in the window, not just the bytes about to be
        // written.
        if (!d.buffer || !rtl_span_ok(d.buffer, d.maximum)) {
            g_eax = XSTATUS_INVALID_PARAMETER;
            return;
        }
    }
    for (uint32_t i = 0; i < units; i++) wr8(d.buffer + i, text_wide_to_ansi(rd16(s.buffer + 2 * i)));
    if (allocate) wr32(destination + 4, d.buffer), wr16(destination + 2, d.maximum);
    if (!units) {
        g_eax = XSTATUS_UNSUCCESSFUL;
        return;
    }
    if (units < d.maximum) wr8(d.buffer + units, 0);
    d.length = static_cast<uint16_t>(units);
    rtl_write_counted(destination, d);
    g_eax = XSTATUS_SUCCESS;
}

void bridge_RtlMultiByteToUnicodeN() {
    uint32_t dst = bridge_arg(0), dst_bytes = bridge_arg(1), result = bridge_arg(2);
    uint32_t src = bridge_arg(3), src_bytes = bridge_arg(4);
    if ((!dst && dst_bytes) || !rtl_span_ok(dst, dst_bytes) || !rtl_span_ok(src, src_bytes)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    // Only whole units are written and no terminator is added: a 7-byte destination takes 3 units,
    // reported as 6 bytes.
    uint32_t n = src_bytes < dst_bytes / 2 ? src_bytes : dst_bytes / 2;
    for (uint32_t i = 0; i < n; i++) wr16(dst + 2 * i, text_ansi_to_wide(rd8(src + i)));
    store_result(result, 2 * n);
    g_eax = n ? XSTATUS_SUCCESS : XSTATUS_UNSUCCESSFUL;
}

void bridge_RtlUnicodeToMultiByteN() {
    wide_to_bytes_n(identity);
}

void bridge_RtlUpcaseUnicodeToMultiByteN() {
    wide_to_bytes_n(text_wide_upper);
}

// Only the length matters, as each byte makes one unit; the source is range-checked but not read.
// 5 bytes report 10, with no terminator included.
void bridge_RtlMultiByteToUnicodeSize() {
    uint32_t result = bridge_arg(0), src = bridge_arg(1), src_bytes = bridge_arg(2);
    if (!rtl_span_ok(src, src_bytes)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    store_result(result, 2 * src_bytes);
    g_eax = src_bytes ? XSTATUS_SUCCESS : XSTATUS_UNSUCCESSFUL;
}

void bridge_RtlUnicodeToMultiByteSize() {
    uint32_t result = bridge_arg(0), src = bridge_arg(1), src_bytes = bridge_arg(2);
    if (!rtl_span_ok(src, src_bytes)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    // Halving drops an odd byte: 5 bytes report 2, and a single byte reports 0 and is
    // unsuccessful.
    store_result(result, src_bytes / 2);
    g_eax = src_bytes / 2 ? XSTATUS_SUCCESS : XSTATUS_UNSUCCESSFUL;
}
