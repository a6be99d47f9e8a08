// Depth probes for the co-op HUD: up to four points of the depth surface
// that matches the shown one, read into a 4 × 1 target and copied to a ring
// of three staging copies; a copy is read without waiting two presents
// later. Render thread.
#pragma once

struct gsurf;
struct plat_d3d_texture;

void present_probes(gsurf* shown);

// The ring of staging copies (tests read and plant their contents).
extern plat_d3d_texture* g_zp_st[3];
extern plat_d3d_texture* g_zp_rt;
struct plat_d3d_buffer;
plat_d3d_buffer* present_probe_constants_for_tests();
void present_probe_reset_for_tests();
