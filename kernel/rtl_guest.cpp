/*
 * Moves counted-string records and zero-terminated texts between guest memory and the host, and
 * passes block requests on to the guest heap. The text scans stop at the terminator, the caller's
 * cap or the end of the 4 GB window, whichever comes first. rtl_write_counted does no range check,
 * so its address must already have passed rtl_read_counted.
 */
#include "kernel/rtl_guest.h"

#include "runtime/guest_heap.h"

namespace {
const uint64_t kWindowEnd = 0x100000000ull;
}

bool rtl_read_counted(uint32_t address, rtl_counted* out) {
    if (!bridge_range_ok(address, 8)) return false;
    out->length = rd16(address);
    out->maximum = rd16(address + 2);
    out->buffer = rd32(address + 4);
    return true;
}

void rtl_write_counted(uint32_t address, const rtl_counted& s) {
    wr16(address, s.length);
    wr16(address + 2, s.maximum);
    wr32(address + 4, s.buffer);
}

bool rtl_span_ok(uint32_t buffer, uint64_t bytes) {
    return bytes == 0 || bridge_range_ok(buffer, bytes);
}

uint32_t rtl_cstr_length(uint32_t text, uint32_t cap) {
    if (!text) return 0;
    uint64_t room = kWindowEnd - text;
    uint32_t limit = room < cap ? static_cast<uint32_t>(room) : cap;
    uint32_t n = 0;
    while (n < limit && rd8(text + n)) n++;
    return n;
}

uint32_t rtl_wstr_units(uint32_t text, uint32_t cap) {
    if (!text) return 0;
    // Counts whole units only: a text at 0xFFFFFFFD has 3 bytes left, which is room for one.
    uint64_t room = (kWindowEnd - text) / 2;
    uint32_t limit = room < cap ? static_cast<uint32_t>(room) : cap;
    uint32_t n = 0;
    while (n < limit && rd16(text + 2 * n)) n++;
    return n;
}

const char* rtl_guest_text(uint32_t text, char* host, size_t cap) {
    if (!text || cap == 0) return "?";
    uint32_t n = rtl_cstr_length(text, static_cast<uint32_t>(cap - 1));
    vavodo_copy_out(host, text, n);
    host[n] = 0;
    return host;
}

uint32_t rtl_heap_alloc(uint32_t bytes) {
    return xbox_HeapAlloc(bytes, 16);
}

void rtl_heap_free(uint32_t address) {
    xbox_HeapFree(address);
}
