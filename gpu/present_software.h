// The flip of the software renderer: the modifications' overlay items asked
// for as the Direct3D presenter asks for them, the frame's texture list
// switched, and the items laid over the window's copy of the frame (never
// over the guest surface). Render thread.
#pragma once
#include <cstdint>

#include "gpu/present_hooks.h"

// At a flip without the device: asks the overlay hook for its items (8
// zeroed) and keeps them for the copy; the frame being drawn becomes the last
// complete one for the texture list.
void gpu_present_software();
// Lays the items kept by the last gpu_present_software over a 640 x 480 copy
// of the frame (the window's compose step; `context` unused).
void gpu_software_compose(uint32_t* frame, void* context);

// The items over a 640 x 480 picture in array order, each with straight
// alpha: a pixel whose centre lies in the item's rectangle (x, y, shown_w,
// shown_h) takes the item's texel at the same fraction of its size. Items
// without pixels, with a size below 1 or with an empty or unusable rectangle
// are skipped; everything is clipped to the picture.
void overlay_items_compose(uint32_t* frame, const xbox_overlay_item* items, int count);

void gpu_present_software_reset_for_tests();
