// Guest-memory helpers shared by the runtime-library bridges: counted strings
// and zero-terminated texts read with every length bounded by the 4 GB window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/bridge.h"

// 0xC0000205, the insufficient-resources status the string conversions answer
// for a destination that is too small.
enum : uint32_t { RTL_STATUS_NO_RESOURCES = 0xC0000205 };

// A guest counted string (ANSI or UTF-16): lengths in bytes, guest buffer.
struct rtl_counted {
    uint16_t length;
    uint16_t maximum;
    uint32_t buffer;
};

// Reads the 8-byte record at `address`; false for 0 or a record that would
// leave the window.
bool rtl_read_counted(uint32_t address, rtl_counted* out);
void rtl_write_counted(uint32_t address, const rtl_counted& s);

// Whether `buffer` holds `bytes` readable bytes: a zero length always does,
// otherwise the buffer must be non-zero and inside the window.
bool rtl_span_ok(uint32_t buffer, uint64_t bytes);

// Bytes before the terminating zero of a guest byte string, at most `cap`,
// never reading past the window. 0 for a zero pointer.
uint32_t rtl_cstr_length(uint32_t text, uint32_t cap);
// UTF-16 units before the terminating zero unit, at most `cap`.
uint32_t rtl_wstr_units(uint32_t text, uint32_t cap);

// A host copy of a guest byte string for log lines (cut to `cap` - 1 bytes);
// "?" for a zero pointer.
const char* rtl_guest_text(uint32_t text, char* host, size_t cap);

// A block from the guest heap, 16-byte aligned (0 when the heap is full).
uint32_t rtl_heap_alloc(uint32_t bytes);
void rtl_heap_free(uint32_t address);
