// Placement of the game's head-up display pieces on a picture wider than
// 4:3: pieces of the left part of the screen keep their distance from the
// left edge, pieces of the right part from the right edge, the rest keeps
// its shape around the centre. The per-draw road recognises small
// screen-space 2D draws as pieces, notes them and asks here where each
// vertex goes; the presenter groups the pieces of a frame into regions,
// which decide the anchoring of the next frame. Render thread, except
// xbox_HudWidePlace (gpu/hud_wide_hooks.h). Coordinates are in the guest's
// 640 × 480 screen.
#pragma once
#include <cstdint>

#include "gpu/hud_wide_hooks.h"

// Whether the piece (first vertex colour 0xAARRGGBB, screen box) is one the
// co-op HUD draws itself; coloured own pieces are remembered for two frames
// so that their dark shadows and outlines count as own too.
int hud_own_piece(uint32_t colour, float x0, float x1, float y0, float y1);
// Notes a piece's screen box for grouping (an own piece is only counted).
void hud_note(float x0, float x1, float y0, float y1);
// The moved x of one vertex of a piece whose box centre is (cx, cy); k is
// the widening factor (the output aspect divided by 4/3).
float hud_wide_x(float x, float cx, float cy, float k);
// At every present: the noted boxes become the regions of the next frame,
// and the own pieces' banks turn over.
void hud_group();

// 1 while the piece being drawn is one of the co-op HUD's own.
extern int s_hud_own;
// The presenter's (gpu/present.cpp): the previous frame was shown wide.
extern int g_wide_prev;

// Tests: the regions in use (x0, x1, y0, y1 each), up to `capacity`; and a
// fresh start (no regions, no boxes, no own pieces, the shared rectangles
// and keys cleared).
uint32_t hud_regions_for_tests(float (*out)[4], uint32_t capacity);
void hud_wide_reset_for_tests();
