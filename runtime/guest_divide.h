// Guest div and idiv. The guest instructions fault on a zero divisor and on
// a quotient that does not fit (INT_MIN / -1, or edx:eax too large); the host
// must neither trap nor meet undefined behaviour there. These forms log once
// per division site ("[DIV] guest division by zero at 0x%08X", or
// "[DIV] guest division overflow at 0x%08X") and answer quotient 0 and
// remainder 0. Translated code divides guest operands only through them,
// unless the divisor is a nonzero constant.
#pragma once
#include <cstdint>

// Logs the fault at `site` (the guest address of the division) once.
void vavodo_div_fault(uint32_t site, int overflow);

inline uint32_t vavodo_div32u(uint32_t a, uint32_t b, uint32_t site) {
    if (b == 0) {
        vavodo_div_fault(site, 0);
        return 0;
    }
    return a / b;
}
inline uint32_t vavodo_rem32u(uint32_t a, uint32_t b, uint32_t site) {
    if (b == 0) {
        vavodo_div_fault(site, 0);
        return 0;
    }
    return a % b;
}
inline int32_t vavodo_div32s(int32_t a, int32_t b, uint32_t site) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) {
        vavodo_div_fault(site, b != 0);
        return 0;
    }
    return a / b;
}
inline int32_t vavodo_rem32s(int32_t a, int32_t b, uint32_t site) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) {
        vavodo_div_fault(site, b != 0);
        return 0;
    }
    return a % b;
}

// edx:eax by a 32-bit divisor: quotient for eax, remainder for edx.
struct vavodo_divmod {
    uint32_t quotient, remainder;
};

inline vavodo_divmod vavodo_div64u(uint64_t dividend, uint32_t divisor, uint32_t site) {
    if (divisor == 0 || (dividend >> 32) >= divisor) {
        vavodo_div_fault(site, divisor != 0);
        return {0, 0};
    }
    return {static_cast<uint32_t>(dividend / divisor), static_cast<uint32_t>(dividend % divisor)};
}

inline vavodo_divmod vavodo_div64s(uint64_t dividend, uint32_t divisor, uint32_t site) {
    int64_t n = static_cast<int64_t>(dividend);
    int64_t d = static_cast<int32_t>(divisor);
    if (d == 0 || (n == INT64_MIN && d == -1)) {
        vavodo_div_fault(site, d != 0);
        return {0, 0};
    }
    int64_t q = n / d;
    if (q < INT32_MIN || q > INT32_MAX) {
        vavodo_div_fault(site, 1);
        return {0, 0};
    }
    return {static_cast<uint32_t>(q), static_cast<uint32_t>(n % d)};
}
