// The versus probes over the level's geometry (pathmaps, the game's
// line-of-sight test) and the versus camera that uses them.
#pragma once
#include <cstdint>

// --- the camera and its probes ------------------------------------------------
// The pathmap table's entry `index` (0..255) is a grid the versus code may walk:
// record and cell array wholly in main memory or in the contiguous window.
int vs_pm_usable(int index);
// 1 when the segment is clear by the game's line-of-sight test (also when its
// guest buffer cannot be had), 0 when blocked or the test is missing.
int vs_los(float x0, float y0, float z0, float x1, float y1, float z1);
// 1 when (x, y) lies over a usable pathmap's grid, or the level has none.
int vs_eye_inside(float x, float y);
// 1 when an eye at (ex, ey) may be used for fighters centred at (cx, cy).
int vs_eye_sees(float cx, float cy, float ex, float ey);
// Frames every fighter in the play camera once versus owns the view.
void vs_camera();
// Tests: the camera's and the probes' statics back to their start.
void vs_camera_reset_for_tests();
