// The written-range table: spans of guest memory the GPU (blit, software
// clears and rasteriser) wrote, each stamped with a generation, so the
// texture cache can tell that a texture's memory was drawn into; and the
// mapped-memory test of the writers and readers of guest surfaces.
#pragma once
#include <cstdint>

inline constexpr int GPU_WRITTEN_RANGES = 16;

struct gpu_written_range {
    uint32_t start, end, generation;  // end 0: empty
};

extern gpu_written_range s_written[GPU_WRITTEN_RANGES];
extern uint32_t s_wgen;

// Records that the GPU wrote [start, start + length); returns the new generation.
uint32_t gpu_note_write(uint32_t start, uint32_t length);
// The highest generation among the ranges overlapping [start, start + length); 0 when none.
uint32_t gpu_written_generation(uint32_t start, uint32_t length);

// Whether [start, start + length) lies wholly inside one mapped guest region
// (RAM, the contiguous window with the area above it when present, the NV2A
// aperture). Spans that end past 4 GB never do.
bool gpu_span_mapped(uint32_t start, uint64_t length);

// Tests only: an empty table, generation 0.
void gpu_written_reset_for_tests();
