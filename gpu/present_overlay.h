// What the presenter draws besides the game's picture: the modifications'
// overlay items (into the guest surface, so the picture's grading and
// scaling apply to them) and the five overlay bitmaps of the window
// (settings menu, notices, banner, frame counter, panel) over the back
// buffer. Textures are remade only on a size change and uploaded only when
// their change word moves. Render thread.
#pragma once
#include <cstdint>

struct gsurf;

// Asks the overlay hook for its items and draws them into the surface;
// `scale` is the wide frame's widening (1 when not wide).
void present_overlay_items(gsurf* s, float scale);
// The five bitmaps, in slot order, into the back buffer.
void present_overlay_bitmaps();
// Draws one bitmap into the back buffer at (x, y) in back-buffer pixels,
// 1:1; a negative x or y centres it on that axis. Nothing when the slot's
// texture cannot be made.
void gpu_draw_menu_at(int slot, const uint32_t* pixels, int width, int height, int change, int x, int y);

void present_overlay_reset_for_tests();
