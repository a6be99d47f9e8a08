/*
 * Compares, fills and moves blocks of guest memory for the guest's runtime calls. Each bridge
 * function takes its arguments through bridge_arg and sets g_eax to 0 before touching memory, so
 * an early exit reports 0. The two compares shorten a range that would pass the end of the 32-bit
 * window, while the fills and the move do nothing at all when bridge_range_ok refuses a range.
 */
#include "kernel/rtl_memory.h"

#include <cstring>

#include "kernel/bridge.h"

namespace {

// Bytes from `address` to the end of the guest window.
uint64_t window_room(uint32_t address) {
    // The constant is 64-bit because address 0 has 0x100000000 bytes of room, which 32 bits cannot
    // hold.
    return 0x100000000ull - address;
}

}  // namespace

size_t xbox_RtlCompareMemoryUlong(const void* source, size_t length, uint32_t pattern) {
    if (!source) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(source);
    size_t words = length / 4;
    for (size_t i = 0; i < words; i++) {
        uint32_t w;
        // memcpy reads the word without requiring `source` to be 4-byte aligned.
        std::memcpy(&w, p + 4 * i, 4);
        if (w != pattern) return 4 * i;
    }
    return 4 * words;
}

// (a, b, length) -> equal leading bytes; the comparison ends at the window's end.
void bridge_RtlCompareMemory() {
    uint32_t a = bridge_arg(0), b = bridge_arg(1);
    uint64_t length = bridge_arg(2);
    g_eax = 0;
    if (!a || !b) return;
    // With a = 0xFFFFFFF0 and length 0x40 only 16 bytes remain, so a + n cannot wrap to address 0.
    if (length > window_room(a)) length = window_room(a);
    if (length > window_room(b)) length = window_room(b);
    uint32_t n = 0;
    while (n < length && rd8(a + n) == rd8(b + n)) n++;
    g_eax = n;
}

// (source, length, pattern)
void bridge_RtlCompareMemoryUlong() {
    uint32_t source = bridge_arg(0), length = bridge_arg(1) & ~3u, pattern = bridge_arg(2);
    g_eax = 0;
    if (!source) return;
    // The room is rounded down again: source 0xFFFFFFF9 leaves 7 bytes, so one word is compared.
    if (length > window_room(source)) length = static_cast<uint32_t>(window_room(source)) & ~3u;
    g_eax = static_cast<uint32_t>(xbox_RtlCompareMemoryUlong(vavodo_host(source), length, pattern));
}

// (destination, length, byte)
void bridge_RtlFillMemory() {
    uint32_t destination = bridge_arg(0), length = bridge_arg(1);
    g_eax = 0;
    if (length && bridge_range_ok(destination, length)) vavodo_fill(destination, static_cast<uint8_t>(bridge_arg(2)), length);
}

// (destination, length)
void bridge_RtlZeroMemory() {
    uint32_t destination = bridge_arg(0), length = bridge_arg(1);
    g_eax = 0;
    if (length && bridge_range_ok(destination, length)) vavodo_fill(destination, 0, length);
}

// (destination, source, length), overlapping ranges allowed.
void bridge_RtlMoveMemory() {
    uint32_t destination = bridge_arg(0), source = bridge_arg(1), length = bridge_arg(2);
    g_eax = 0;
    if (length && bridge_range_ok(destination, length) && bridge_range_ok(source, length))
        std::memmove(vavodo_host(destination), vavodo_host(source), length);
}

// (destination, length, pattern): length / 4 words.
void bridge_RtlFillMemoryUlong() {
    uint32_t destination = bridge_arg(0), words = bridge_arg(1) / 4, pattern = bridge_arg(2);
    g_eax = 0;
    // The byte count is formed in 64 bits and checked once, before the first word is written.
    if (!words || !bridge_range_ok(destination, uint64_t{words} * 4)) return;
    for (uint32_t i = 0; i < words; i++) wr32(destination + 4 * i, pattern);
}
