// The out-of-room messages' UTF-16 joins: a text copied or appended into a
// message buffer of a fixed number of units, always cut and terminated
// there (the string table's texts are language data).
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace app {

// Copies `source` into the `units` units at `buffer`; ra the call's return
// address. A missing text leaves the buffer empty.
inline void copy_wide(uint32_t buffer, uint32_t units, uint32_t source, uint32_t ra) {
    wr16(buffer, 0);
    vavodo_call_cdecl(sub_000C90D0, ra, {buffer, source, units});
}

// Appends `source` to the text at `buffer`, cut to the buffer's units; ra,
// ra + 1 the calls' return addresses.
inline void append_wide(uint32_t buffer, uint32_t units, uint32_t source, uint32_t ra) {
    vavodo_call_cdecl(sub_000C90B0, ra, {buffer});
    const uint32_t used = g_eax;
    if (used + 1 < units) vavodo_call_cdecl(sub_000C90D0, ra + 1, {buffer + 2 * used, source, units - used});
}

}  // namespace app
