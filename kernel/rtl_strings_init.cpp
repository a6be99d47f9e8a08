// Initialising, creating, copying, appending and freeing counted strings.
#include "kernel/rtl_guest.h"
#include "kernel/rtl_strings.h"
#include "kernel/text_tables.h"

namespace {

// Appends `bytes` bytes at guest `source` to the string at `destination`.
uint32_t append_bytes(uint32_t destination, uint32_t source, uint32_t bytes) {
    // Works on byte counts only, so it serves both byte and UTF-16 strings. It writes no
    // terminator behind the appended data.
    rtl_counted d;
    if (!rtl_read_counted(destination, &d) || !d.buffer) return XSTATUS_INVALID_PARAMETER;
    // The sum is taken in 32 bits: 0xFFF0 + 0x20 is 0x10010 and is refused, where 16 bits would
    // wrap to 0x10. An exact fit passes.
    if (uint32_t{d.maximum} < uint32_t{d.length} + bytes) return XSTATUS_BUFFER_TOO_SMALL;
    if (!rtl_span_ok(d.buffer, uint64_t{d.length} + bytes) || !rtl_span_ok(source, bytes)) return XSTATUS_INVALID_PARAMETER;
    // memmove, because the source may overlap the destination, for example when it is part of the
    // same buffer.
    if (bytes) std::memmove(vavodo_host(d.buffer + d.length), vavodo_host(source), bytes);
    d.length = static_cast<uint16_t>(d.length + bytes);
    // Only Length changes, and only after the bytes are in place; MaximumLength and the buffer
    // pointer stay as they are.
    wr16(destination, d.length);
    return XSTATUS_SUCCESS;
}

void append_string() {
    rtl_counted s;
    // A null source buffer is refused even when its Length is 0.
    if (!rtl_read_counted(bridge_arg(1), &s) || !s.buffer) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    g_eax = append_bytes(bridge_arg(0), s.buffer, s.length);
}

// Copy with an optional byte mapping; Length becomes the bytes copied.
void copy_string(bool upper) {
    g_eax = 0;
    rtl_counted d, s;
    if (!rtl_read_counted(bridge_arg(0), &d) || !rtl_read_counted(bridge_arg(1), &s)) return;
    // A source that is too long is cut without an error: 10 bytes into a MaximumLength of 6 copies
    // 6.
    uint32_t n = s.length < d.maximum ? s.length : d.maximum;
    // If either buffer is missing or out of range, nothing is copied and the destination becomes
    // empty.
    if (!s.buffer || !d.buffer || !rtl_span_ok(s.buffer, n) || !rtl_span_ok(d.buffer, n)) n = 0;
    if (upper) {
        for (uint32_t i = 0; i < n; i++) wr8(d.buffer + i, text_byte_upper(rd8(s.buffer + i)));
    } else if (n) {
        std::memmove(vavodo_host(d.buffer), vavodo_host(s.buffer), n);
    }
    wr16(bridge_arg(0), static_cast<uint16_t>(n));
}

void free_string() {
    uint32_t string = bridge_arg(0);
    g_eax = 0;
    rtl_counted s;
    if (!rtl_read_counted(string, &s)) return;
    if (s.buffer) rtl_heap_free(s.buffer);
    // Clearing the record means a second free of the same string finds a null buffer and releases
    // nothing.
    rtl_write_counted(string, rtl_counted{0, 0, 0});
}

}  // namespace

void bridge_RtlInitAnsiString() {
    uint32_t string = bridge_arg(0), text = bridge_arg(1);
    g_eax = 0;
    if (!bridge_range_ok(string, 8)) return;
    if (!text) {
        rtl_write_counted(string, rtl_counted{0, 0, 0});
        return;
    }
    // The limit keeps n + 1 within 16 bits. The record refers to the guest's own text, so it must
    // not be passed to the free calls, which hand the buffer to rtl_heap_free.
    uint32_t n = rtl_cstr_length(text, RTL_ANSI_MAX_LENGTH);
    rtl_write_counted(string, rtl_counted{static_cast<uint16_t>(n), static_cast<uint16_t>(n + 1), text});
}

void bridge_RtlInitUnicodeString() {
    uint32_t string = bridge_arg(0), text = bridge_arg(1);
    g_eax = 0;
    if (!bridge_range_ok(string, 8)) return;
    if (!text) {
        rtl_write_counted(string, rtl_counted{0, 0, 0});
        return;
    }
    // The scan limit counts units: 0x7FFE of them give 0xFFFC bytes, and the + 2 below reaches
    // 0xFFFE.
    uint32_t n = 2 * rtl_wstr_units(text, RTL_UNICODE_MAX_LENGTH / 2);
    rtl_write_counted(string, rtl_counted{static_cast<uint16_t>(n), static_cast<uint16_t>(n + 2), text});
}

void bridge_RtlAppendStringToString() {
    append_string();
}

void bridge_RtlAppendUnicodeStringToString() {
    append_string();
}

void bridge_RtlAppendUnicodeToString() {
    uint32_t text = bridge_arg(1);
    if (!text) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    // At most 0x7FFF units are measured, so the byte count stays at or below 0xFFFE. Text that
    // does not fit is refused by append_bytes, not cut.
    g_eax = append_bytes(bridge_arg(0), text, 2 * rtl_wstr_units(text, RTL_ANSI_MAX_LENGTH / 2));
}

void bridge_RtlCopyString() {
    copy_string(false);
}

void bridge_RtlCopyUnicodeString() {
    copy_string(false);
}

void bridge_RtlUpperString() {
    copy_string(true);
}

// Returns 1 with a heap copy of the text, or 0 with the destination record untouched.
void bridge_RtlCreateUnicodeString() {
    uint32_t destination = bridge_arg(0), text = bridge_arg(1);
    g_eax = 0;
    if (!bridge_range_ok(destination, 8) || !text) return;
    uint32_t bytes = 2 * rtl_wstr_units(text, RTL_UNICODE_MAX_LENGTH / 2);
    // The string owns this block; bridge_RtlFreeUnicodeString gives it back to the same heap.
    uint32_t block = rtl_heap_alloc(bytes + 2);
    if (!block) return;
    // The copied bytes exclude the terminator, which is written separately so that text cut at the
    // limit is terminated too.
    if (bytes) std::memmove(vavodo_host(block), vavodo_host(text), bytes);
    wr16(block + bytes, 0);
    rtl_write_counted(destination, rtl_counted{static_cast<uint16_t>(bytes), static_cast<uint16_t>(bytes + 2), block});
    g_eax = 1;
}

void bridge_RtlFreeAnsiString() {
    free_string();
}

void bridge_RtlFreeUnicodeString() {
    free_string();
}
