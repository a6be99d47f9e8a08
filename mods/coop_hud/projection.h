// Where a world point lies in the 640 x 480 frame (x to the right, y down)
// and how far away it is, from the game's own data: the frustum of the render
// view that last received a perspective, else the player camera's eye and
// target with the device's projection scales. Also the depth-buffer value to
// distance step of the markers' depth probes and the aim-dot picture.
// Game thread only.
#pragma once
#include <cstdint>

// The depth of the last successful projection (global).
extern float coop_proj_z;

// The aim-dot picture, 64 x 128 texels row by row (A8R8G8B8), drawn by
// coop_dot_draw (global).
constexpr uint32_t kDotW = 64, kDotH = 128;
extern uint32_t coop_aimdot_px[kDotW * kDotH];

// World point in, frame point out: 1 with *fx, *fy and coop_proj_z set, or 0
// when neither way works (then nothing is written).
int coop_project(float x, float y, float z, float* fx, float* fy);
// The eye/target way alone, same contract.
int coop_project_old(float x, float y, float z, float* fx, float* fy);
// Distance along the view for a depth-buffer value z (0 to 1); 1e9 for a
// point far away or when the device's projection cannot be read.
float coop_depth_dist(float z);
// Draws the aim-dot picture into coop_aimdot_px: a white disc with a dark rim
// and a soft edge, stretched so it is round when drawn square.
void coop_dot_draw();

void coop_hud_projection_reset_for_tests();
