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

// --- start spots ----------------------------------------------------------------
// Walkability and open ground under a point, the fall-out height, the
// level's own points and the searches built on them (a random start, a spot
// at a wanted distance, a free spot in a direction, the best free-for-all
// spot). Pure queries over guest data; points are three floats {x, y, z},
// an out point written only on success.
// 1 walkable on some usable pathmap (bit 2 of the cell clear), 0 only on
// blocked cells, -1 inside no usable pathmap's grid.
int vs_union_walk(float x, float y);
// 1 when usable pathmaps hold the point and none has its cell blocked by
// the 16-bit rule (override plane first); the first one's index into *index.
int vs_pm_walk_at(float x, float y, int* index);
// The open ground around the point: 0, 2, 4 ... 12.
float vs_clearance(float x, float y);
// The height below which a character at (x, y) has fallen out of the arena.
float vs_floor(float x, float y);
// 1 when the point is a fair place to stand.
int vs_spot_ok(float x, float y, float z);
// Record `record` as a level point: 1 and its position in xyz.
int vs_level_point(uint32_t record, float* xyz);
// The open-field grid of level 6: points written, at most max.
int vs_grid_spots(float* items, int max);
// Level points, then grid points, at most max.
int mk_vs_spot_cands(float* items, int max, int strict);
int mk_vs_random_spot(float* out, uint32_t seed);
int mk_vs_random_good(float* out, uint32_t seed);
int mk_vs_spot_from(float x, float y, float rmin, float want, float rmax, float* out);
int mk_vs_spot_from_good(float x, float y, float rmin, float want, float rmax, float* out);
void vs_free_spot(uint32_t character, float x, float y, float dx, float dy, float dist, float* out_x, float* out_y);
// The free-for-all start of co-op slot `slot` (0 player 2 .. 2 player 4).
int vs_ffa_spot_all(int slot, float* out, int put_back);
