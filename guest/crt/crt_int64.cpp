// The runtime's 64-bit integer helpers. Operands are (low, high) word pairs
// on the stack; results in edx:eax.
#include "runtime/vavodo.h"

namespace {

uint64_t operand(uint32_t k) {
    return static_cast<uint64_t>(vavodo_arg(k)) | static_cast<uint64_t>(vavodo_arg(k + 1)) << 32;
}

// The guest faults on a zero divisor; here the answer is 0, reported once
// per routine.
void divide(bool remainder, int* reported) {
    const uint64_t dividend = operand(0), divisor = operand(2);
    uint64_t v = 0;
    if (divisor == 0) {
        if (!__atomic_exchange_n(reported, 1, __ATOMIC_RELAXED)) mk_dbg("[CRT] 64-bit division by zero\n");
    } else {
        v = remainder ? dividend % divisor : dividend / divisor;
    }
    vavodo_set_eax_edx(v);
    vavodo_ret(16);
}

}  // namespace

// Multiply: (a low, a high, b low, b high), pops 16, the low 64 bits.
void sub_00100ED0() {
    vavodo_set_eax_edx(operand(0) * operand(2));
    vavodo_ret(16);
}

// Unsigned divide (two copies in the image): the quotient.
void sub_001009A0() {
    static int s_reported;
    divide(false, &s_reported);
}

void sub_00101510() {
    static int s_reported;
    divide(false, &s_reported);
}

// Unsigned remainder.
void sub_00101390() {
    static int s_reported;
    divide(true, &s_reported);
}

// Shift edx:eax left by cl; counts of 64 and more give 0.
void sub_00100030() {
    const uint32_t count = g_ecx & 0xFF;
    const uint64_t v = static_cast<uint64_t>(g_edx) << 32 | g_eax;
    vavodo_set_eax_edx(count >= 64 ? 0 : v << count);
    vavodo_ret();
}
