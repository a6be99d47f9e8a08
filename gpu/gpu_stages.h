// Texture stage binding for draws on the graphics card.
#pragma once
#include <cstdint>

struct gsurf;

// Binds the four stages' views and samplers and the combiner constants
// PSC (uploaded only when its bytes changed), and fills g_pskey.
void gpu_bind_stages();
// The guest surface holding the picture at `addr` (a stage of that size
// first, then the latest content, then the latest drawn), or null; `depth`
// says whether it is a depth surface.
gsurf* gpu_surface_for_texture(uint32_t addr, uint32_t width, uint32_t height, int* depth);

// A render surface was bound by the last gpu_bind_stages.
extern int g_stg_dyn;

void gpu_stages_reset_for_tests();
