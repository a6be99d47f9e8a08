// The movie device's four 256-entry palettes (A8R8G8B8 entries); they start
// as the grey ramp. Palette n converts the code-11 texture bound at stage n.
#pragma once
#include <cstdint>

// Palette above 3: ignored. No entries: back to the grey ramp.
void d3d8_SetPalette(uint32_t palette, const uint32_t* entries);
// The palette's 256 entries; 4 and above give palette 0.
const uint32_t* d3d8_GetPalette(uint32_t palette);
