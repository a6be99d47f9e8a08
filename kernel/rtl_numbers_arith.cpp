// Byte swaps and the 64-bit multiply and divide helpers.
#include "kernel/bridge.h"
#include "kernel/rtl_numbers.h"

void bridge_RtlUlongByteSwap() {
    uint32_t x = bridge_arg(0);
    g_eax = (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

void bridge_RtlUshortByteSwap() {
    uint32_t x = bridge_arg(0);
    g_eax = ((x >> 8) & 0xFFu) | ((x & 0xFFu) << 8);
}

// (multiplicand 64-bit, multiplier 32-bit) -> low 64 bits of the signed product.
void bridge_RtlExtendedIntegerMultiply() {
    int64_t a = static_cast<int64_t>(bridge_arg64(0));
    int64_t b = static_cast<int32_t>(bridge_arg(2));
    bridge_result64(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// (dividend 64-bit, divisor 32-bit, remainder pointer) -> unsigned quotient.
void bridge_RtlExtendedLargeIntegerDivide() {
    uint64_t dividend = bridge_arg64(0);
    uint32_t divisor = bridge_arg(2), remainder = bridge_arg(3);
    uint64_t q = divisor ? dividend / divisor : 0;
    uint32_t r = divisor ? static_cast<uint32_t>(dividend % divisor) : 0;
    if (bridge_range_ok(remainder, 4)) wr32(remainder, r);
    bridge_result64(q);
}

// (dividend 64-bit, magic divisor 64-bit, shift count) -> the quotient by
// reciprocal multiplication: the high 64 bits of |dividend| x magic, shifted
// right by the count (low 8 bits, at most 63), with the dividend's sign. The
// words after the dividend are the reciprocal, not a divisor and a pointer,
// so nothing is written through them.
void bridge_RtlExtendedMagicDivide() {
    int64_t dividend = static_cast<int64_t>(bridge_arg64(0));
    uint64_t magic = bridge_arg64(2);
    uint32_t shift = bridge_arg(4) & 0xFFu;
    if (shift > 63) shift = 63;
    bool negative = dividend < 0;
    uint64_t magnitude = negative ? 0ull - static_cast<uint64_t>(dividend) : static_cast<uint64_t>(dividend);
    unsigned __int128 product = static_cast<unsigned __int128>(magnitude) * magic;
    uint64_t q = static_cast<uint64_t>(product >> 64) >> shift;
    bridge_result64(negative ? 0ull - q : q);
}
