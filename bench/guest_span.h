// Guest memory for benchmarks: the guest span reserved and 64 MiB of RAM
// committed at its base; with `apertures` the contiguous memory and NV2A
// windows too. Mapped once per program (the first call's choice holds);
// false when the host refuses.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

namespace bench_guest {

inline bool map_guest_memory(bool apertures) {
    static bool done = false;
    if (done) return true;
    uint8_t* span = plat_span_reserve(uint64_t{8} << 30);
    if (!span || !plat_commit_fixed(span, 64u << 20)) return false;
    if (apertures &&
        (!plat_commit_fixed(span + XBOX_CONTIG_VA, 64u << 20) || !plat_commit_fixed(span + XBOX_NV2A_VA, 16u << 20)))
        return false;
    g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
    g_memory_base = span;
    g_memory_size = 64u << 20;
    if (apertures) {
        g_contig_memory = span + XBOX_CONTIG_VA;
        g_nv2a_memory = span + XBOX_NV2A_VA;
    }
    return done = true;
}

}  // namespace bench_guest
