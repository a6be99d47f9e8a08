// Placement of the game's head-up display pieces on a picture wider than
// 4:3. The per-draw road recognises small screen-space 2D draws as pieces
// and asks here where each vertex goes; the presenter groups the pieces.
// Render thread only.
#pragma once
#include <cstdint>

// Whether the piece (first vertex colour, screen box) is one the co-op HUD
// draws itself.
int hud_own_piece(uint32_t colour, float x0, float x1, float y0, float y1);
// Notes a piece's screen box for grouping.
void hud_note(float x0, float x1, float y0, float y1);
// The moved x of one vertex of a piece whose box centre is (cx, cy); k is
// the widening factor (the output aspect divided by 4/3).
float hud_wide_x(float x, float cx, float cy, float k);

// 1 while the piece being drawn is one of the co-op HUD's own.
extern int s_hud_own;
// The presenter's (gpu/present.cpp): the previous frame was shown wide.
extern int g_wide_prev;

// Until the placement itself is built the three answer as if nothing moved
// (hud_wide_x gives x back) and only record their calls for the tests.
struct hud_standin_calls {
    uint32_t own, note, wide;
    float box[4];   // the last noted box: x0, x1, y0, y1
    float last[4];  // the last hud_wide_x arguments
};
extern hud_standin_calls g_hud_standin;
