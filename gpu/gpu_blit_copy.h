// The Direct3D half of the image blit.
#pragma once
#include <cstdint>

// Copies the blit's rectangle (registers in s_blit, size word `size`) from
// the guest surface at `src` to the one at `dst` (made when needed) on the
// graphics card. Asked only for 4-byte pixels with the device on; 1 when it
// did the copy, 0 to leave it to the processor path (no surface with a
// texture at the source, or no way to scale).
int gpu_blit_copy(uint32_t src, uint32_t dst, uint32_t size);
