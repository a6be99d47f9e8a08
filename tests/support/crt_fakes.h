// Recording stand-ins for the guest C runtime routines the system library
// and the other guest libraries call by guest address: the guarded-frame
// prologue and epilogue (building and taking down the frame exactly as the
// runtime does), the 64-bit multiply and vsprintf.
#pragma once
#include <cstdint>

#include "support/fake_fn.h"

namespace vavodo_test {

// Frame after the prologue, from ebp: +4 the routine's return address, +0
// the saved ebp, -4 the try level (-1), -8 the scope table, -0x0C the frame
// handler 0x00105108, -0x10 the previous chain head (the record is linked at
// ebp - 0x10), -0x18 the stack pointer below the saved ebx, esi and edi that
// follow the local area.
struct CrtFrameFakes {
    CrtFrameFakes();
    FakeFn open{0x00100F04, 0};
    FakeFn close{0x00100F3F, 0};
};

// The 64-bit multiply: (a low, a high, b low, b high), pops 16, the low 64
// bits of the product in edx:eax.
struct CrtMultiplyFake : FakeFn {
    CrtMultiplyFake();
};

// vsprintf(buffer, format, argument list), caller removes its arguments:
// formats %d, %u, %x and %s from the guest argument list and %% with the
// host formatter, writes the text and its terminator and returns its length.
struct CrtVsprintfFake : FakeFn {
    CrtVsprintfFake();
};

}  // namespace vavodo_test
