// The runtime's float-to-integer conversion and its stack probe.
#include <cmath>
#include <cstdlib>

#include "runtime/address_space.h"
#include "runtime/vavodo.h"

// ftol: pops the x87 top and returns it truncated toward zero as a 64-bit
// integer in edx:eax, whatever the rounding field says. Out of range, NaN
// and infinities give the integer indefinite 0x8000000000000000.
void sub_000FF7BC() {
    const double x = vavodo_fpop();
    uint64_t v = 0x8000000000000000ull;
    // -2^63 is the lowest value that fits; 2^63 is the first that does not.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0)
        v = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(x)));
    vavodo_set_eax_edx(v);
    vavodo_ret();
}

// Stack probe: eax = the bytes a routine reserves. Returns as if the caller
// had subtracted eax from its esp; ecx kept. A probe whose range is not
// mapped guest memory stops the process: the guest would fault on the guard
// page, and carrying on would write locals over whatever lies below.
void sub_000FF900() {
    const uint32_t return_address = rd32(g_esp);
    const uint32_t caller_esp = g_esp + 4;
    const uint32_t bytes = g_eax;
    bool mapped = caller_esp >= 0x10000u && bytes <= caller_esp - 0x10000u;
    const uint32_t low = caller_esp - bytes;
    for (uint64_t page = low & ~0xFFFu; mapped && page < caller_esp; page += 0x1000)
        mapped = xbox_IsMappedWord(static_cast<uint32_t>(page)) != 0;
    if (!mapped) {
        mk_dbg("[CRT] stack probe of %u bytes at esp 0x%08X leaves the guest stack; stopping\n", bytes, caller_esp);
        std::abort();
    }
    g_esp = caller_esp - bytes;
    wr32(g_esp - 4, return_address);  // where the guest's own probe left it
    g_eax = g_esp;
}
