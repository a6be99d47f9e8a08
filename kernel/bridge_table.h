// The kernel's exports by ordinal (1 to 378): name, bridge, the stack bytes
// the dispatcher pops after the bridge, and calling-convention marks.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

enum : uint16_t {
    KX_DATA = 1 << 0,   // data export: bound to its kernel data address, never called
    KX_NONE = 1 << 1,   // neither bridge nor argument size
    KX_REG = 1 << 3,    // arguments in ecx (and edx); pops nothing
    KX_CDECL = 1 << 4,  // variadic or argument-list printer: the caller cleans
    KX_RET64 = 1 << 5,  // result in edx:eax
    KX_G = 1 << 6,      // in the built-in import list used when no thunk table is known
    KX_H = 1 << 7,      // has a host-side service (start-up report only)
};

struct kernel_export {
    uint16_t ordinal;
    const char* name;
    vavodo_fn bridge;      // null for data and unnamed exports
    int16_t arg_bytes;     // -1: no size known
    uint16_t flags;
};

enum { KERNEL_EXPORT_COUNT = 378 };
extern const kernel_export g_kernel_exports[KERNEL_EXPORT_COUNT];

// The row of an ordinal from 1 to 378, else null.
const kernel_export* kernel_export_for(uint32_t ordinal);
// Whether the table names the ordinal: a data export or a bridge (false for
// the unnamed ordinals and those outside 1..378).
bool kernel_ordinal_known(uint32_t ordinal);
// The bridge of an ordinal, null for data exports, unnamed ordinals and
// ordinals outside 1..378.
vavodo_fn bridge_for_ordinal(uint32_t ordinal);
// Stack argument bytes of an ordinal, -1 where none is known.
int stdcall_args_for_ordinal(uint32_t ordinal);

// Answers the running kernel call with 0xC0000002 and logs one line under
// `tag` the first time each ordinal gets here.
void kernel_not_implemented(const char* tag);
