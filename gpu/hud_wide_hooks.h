// What the head-up display placement shares with other subsystems: the
// co-op HUD marks its own pieces by colour and sets rectangles whose pieces
// stay where the game draws them (or go to the right edge); the pointer and
// menu code asks where a point of the 640 × 480 guest screen is anchored.
// The co-op HUD writes these on its own thread while the render thread
// reads them: every value is an atomic (relaxed; a reader may see a
// rectangle half way through its update, never a torn value).
#pragma once
#include <atomic>
#include <cstdint>

// A rectangle of the guest screen, 20 bytes as the co-op HUD lays them out:
// x from, x to, y from, y to, and its on-word (counts while non-zero). A
// point is inside when x0 <= x <= x1 and y0 <= y <= y1.
struct xbox_hud_rect {
    std::atomic<float> x0, x1, y0, y1;
    std::atomic<float> on;
};
static_assert(sizeof(xbox_hud_rect) == 20, "the co-op HUD's layout");

// Colour keys (0x00RRGGBB of the vertex colour; 0: none) of the pieces the
// co-op HUD draws itself: they never move.
extern std::atomic<uint32_t> xbox_hud_own_col[8];
// Pieces whose centre lies in one of these are left where the game draws them.
extern xbox_hud_rect xbox_hud_excl;
extern xbox_hud_rect xbox_hud_excl_more[4];
// Pieces whose centre lies here keep their distance from the right edge.
extern xbox_hud_rect xbox_hud_right;

// Where the 2D piece at guest point (x, y) is anchored: 1 to the left edge,
// 2 to the right edge, 0 centred (also when the picture is not widened, or
// the "hud" setting keeps the HUD centred). `factor` (may be null) gets the
// picture's widening factor. Any thread.
int xbox_HudWidePlace(float x, float y, float* factor);
