// Case mapping of characters and of UTF-16 counted strings.
#include "kernel/rtl_guest.h"
#include "kernel/rtl_strings.h"
#include "kernel/text_tables.h"

namespace {

// Maps each unit of the source through `map`, into a new heap block or the destination's own
// buffer. Each unit is read before the same index is written, so mapping a string onto itself
// works.
void map_unicode_string(uint16_t (*map)(uint16_t)) {
    uint32_t destination = bridge_arg(0), source = bridge_arg(1), allocate = bridge_arg(2);
    rtl_counted d, s;
    if (!rtl_read_counted(source, &s) || !bridge_range_ok(destination, 8) ||
        (s.length && (!s.buffer || !rtl_span_ok(s.buffer, s.length)))) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    rtl_read_counted(destination, &d);
    // Only the low byte of the flag argument counts; the upper bits are ignored.
    if (allocate & 0xFF) {
        uint32_t block = rtl_heap_alloc(uint32_t{s.length} + 2);
        if (!block) {
            g_eax = XSTATUS_NO_MEMORY;
            return;
        }
        uint32_t maximum = uint32_t{s.length} + 2;
        d.buffer = block;
        // Clamped because Length 0xFFFE would need 0x10000, which becomes 0 in 16 bits.
        d.maximum = static_cast<uint16_t>(maximum < RTL_ANSI_MAX_LENGTH ? maximum : RTL_ANSI_MAX_LENGTH);
    } else {
        // An exact fit is accepted: 6 bytes go into a MaximumLength of 6, and the terminator below
        // is then left out.
        if (d.maximum < s.length) {
            g_eax = XSTATUS_BUFFER_TOO_SMALL;
            return;
        }
        if ((s.length && !d.buffer) || (d.buffer && !rtl_span_ok(d.buffer, d.maximum))) {
            g_eax = XSTATUS_INVALID_PARAMETER;
            return;
        }
    }
    uint32_t units = s.length / 2u;
    for (uint32_t i = 0; i < units; i++) wr16(d.buffer + 2 * i, map(rd16(s.buffer + 2 * i)));
    // With an odd Length such as 5, two units are mapped and byte 4 is copied unchanged.
    if (s.length & 1u) wr8(d.buffer + s.length - 1, rd8(s.buffer + s.length - 1));
    if (d.buffer && uint32_t{s.length} + 2 <= d.maximum) wr16(d.buffer + s.length, 0);
    d.length = s.length;
    // The record is written last, so every error return above leaves it as it was.
    rtl_write_counted(destination, d);
    g_eax = XSTATUS_SUCCESS;
}

}  // namespace

void bridge_RtlDowncaseUnicodeString() {
    map_unicode_string(text_wide_lower);
}

void bridge_RtlUpcaseUnicodeString() {
    map_unicode_string(text_wide_upper);
}

void bridge_RtlLowerChar() {
    g_eax = text_byte_lower(static_cast<uint8_t>(bridge_arg(0)));
}

void bridge_RtlUpperChar() {
    g_eax = text_byte_upper(static_cast<uint8_t>(bridge_arg(0)));
}

void bridge_RtlDowncaseUnicodeChar() {
    g_eax = text_wide_lower(static_cast<uint16_t>(bridge_arg(0)));
}

void bridge_RtlUpcaseUnicodeChar() {
    g_eax = text_wide_upper(static_cast<uint16_t>(bridge_arg(0)));
}
