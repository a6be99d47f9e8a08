/*
 * Tracks GPU writes to guest memory in a small fixed table whose entries are stamped from one
 * rising counter. gpu_note_write stamps a span, and gpu_written_generation returns the newest
 * stamp overlapping a queried one. The mapped-span test uses none of this state, only the
 * runtime's memory globals.
 */
#include "gpu/written_ranges.h"

#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

gpu_written_range s_written[GPU_WRITTEN_RANGES];
uint32_t s_wgen;

uint32_t gpu_note_write(uint32_t start, uint32_t length) {
    uint32_t gen = ++s_wgen;
    // Ends are kept inside 32 bits: a span reaching past 4 GB ends at the top.
    uint64_t e64 = uint64_t{start} + length;
    uint32_t end = e64 > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(e64);
    for (gpu_written_range& r : s_written) {
        if (r.start == start && r.end != 0) {
            // A shorter rewrite keeps the longer end, so the new stamp also covers the old tail.
            if (end > r.end) r.end = end;
            r.generation = gen;
            return gen;
        }
    }
    gpu_written_range* pick = nullptr;
    for (gpu_written_range& r : s_written) {
        if (r.end == 0 || r.start == start) {
            pick = &r;
            break;
        }
    }
    // With no free slot, the entry with the lowest generation is replaced.
    if (!pick) {
        pick = &s_written[0];
        for (gpu_written_range& r : s_written)
            if (r.generation < pick->generation) pick = &r;
    }
    *pick = {start, end, gen};
    return gen;
}

uint32_t gpu_written_generation(uint32_t start, uint32_t length) {
    uint64_t s = start, e = s + length;
    uint32_t best = 0;
    // Ends are exclusive: a range ending at 0x2000 does not overlap a query starting there.
    for (const gpu_written_range& r : s_written)
        if (r.end != 0 && s < r.end && e > r.start && r.generation > best) best = r.generation;
    return best;
}

bool gpu_span_mapped(uint32_t start, uint64_t length) {
    if (!g_xbox_mem_offset) return false;
    uint64_t s = start, e = s + length;
    if (e > 0x100000000ull) return false;
    auto inside = [&](uint64_t lo, uint64_t hi) { return s >= lo && e <= hi; };
    if (g_memory_size && inside(0, g_memory_size)) return true;
    if (g_contig_memory) {
        uint64_t top = uint64_t{XBOX_CONTIG_VA} + 0x04000000u;
        // Raises the window from 64 MB to 128 MB, so a span may cross the join.
        if (g_contig_high) top += 0x04000000u;
        if (inside(XBOX_CONTIG_VA, top)) return true;
    }
    if (g_nv2a_memory && inside(XBOX_NV2A_VA, uint64_t{XBOX_NV2A_VA} + 0x01000000u)) return true;
    return false;
}

void gpu_written_reset_for_tests() {
    for (gpu_written_range& r : s_written) r = {};
    s_wgen = 0;
}
