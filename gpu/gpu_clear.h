// The NV2A clear-surface method on the Direct3D 11 back end.
#pragma once
#include <cstdint>

// Clears as the method's parameter says: bit 0 depth, bit 1 stencil (the
// whole depth surface), bits 4 to 7 red, green, blue, alpha (drawn, so only
// the clip rectangle and only those channels). Nothing when no colour
// surface can be bound.
void gpu_clear(uint32_t parameter);
