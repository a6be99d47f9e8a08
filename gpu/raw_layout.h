// Input layouts of the raw batch, cached per program: eight plain layouts
// (built against the plain vertex shader) and eight ring layouts (the ring
// shader, with the per-instance constant-set number). Render thread only.
#pragma once
#include <cstdint>

struct hwvp_entry;
struct plat_d3d_input_layout;

// The layout for the program's inputs described by `desc` (one descriptor
// word per input), from the cache or made and cached; null when it cannot
// be made (its cache slot then matches nothing until replaced).
plat_d3d_input_layout* raw_layout(hwvp_entry* e, const uint32_t* desc);
plat_d3d_input_layout* raw_layout_p(hwvp_entry* e, const uint32_t* desc);
