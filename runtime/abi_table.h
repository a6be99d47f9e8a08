// The ABI manifest at run time: one row per guest address of the program
// (built or not), generated from the dispatch.inc lists. Checked calls and
// the test harness read the pops, result and kind of a routine here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/dispatch.h"

enum vavodo_abi_kind : uint8_t {
    VAVODO_KIND_ROUTINE,
    VAVODO_KIND_FILLER,
    VAVODO_KIND_MID,
    VAVODO_KIND_CONTINUATION,
    VAVODO_KIND_TAIL,
    VAVODO_KIND_UNREACHED,
    VAVODO_KIND_OVERRIDE,
    VAVODO_KIND_HOST,
};

enum vavodo_abi_result : uint8_t {
    VAVODO_RESULT_NONE,
    VAVODO_RESULT_EAX,
    VAVODO_RESULT_AL,
    VAVODO_RESULT_AX,
    VAVODO_RESULT_EAX_EDX,  // a 64-bit value
    VAVODO_RESULT_X87,      // one push
    VAVODO_RESULT_REGS,     // several registers
    VAVODO_RESULT_X87_POP,  // takes one x87 value more than it leaves (the result in registers or the new top)
};

struct vavodo_abi_row {
    uint32_t address;
    vavodo_fn fn;
    const char* name;
    const char* area;
    vavodo_abi_kind kind;
    vavodo_abi_result result;
    int16_t pops;  // -1: not known yet
    uint8_t this_ecx;
    uint8_t built;
    uint8_t replaced;  // a translated body that a host function replaces (its name ends in _gen)
};

// Binds the rows (sorted by address, must stay alive); nullptr unbinds.
void vavodo_abi_bind(const vavodo_abi_row* rows, size_t count);
size_t vavodo_abi_count();
// The row callers of `address` reach: the override row where a body is
// replaced, else the address's only row. Null when the address has none.
const vavodo_abi_row* vavodo_abi_find(uint32_t address);
// The row whose host function is `fn`, or null.
const vavodo_abi_row* vavodo_abi_find_fn(vavodo_fn fn);
