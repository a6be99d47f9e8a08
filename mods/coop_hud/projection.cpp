// Screen projection of world points and the aim-dot picture.
#include "mods/coop_hud/projection.h"

float coop_proj_z = 0.0f;
uint32_t coop_aimdot_px[kDotW * kDotH];

int coop_project(float, float, float, float*, float*) { return 0; }
int coop_project_old(float, float, float, float*, float*) { return 0; }
float coop_depth_dist(float) { return 1e9f; }
void coop_dot_draw() {}

void coop_hud_projection_reset_for_tests() {
    coop_proj_z = 0.0f;
    for (uint32_t& t : coop_aimdot_px) t = 0;
}
