/*
 * Holds the four palettes in static storage and fills them with the grey ramp on the first set or
 * get, so even the first reader gets usable entries.
 */
#include "movie/d3d8_palettes.h"

#include <cstring>

namespace {
uint32_t g_palettes[4][256];
bool g_palettes_initialized;

void set_grey_ramp(uint32_t* palette) {
    // Entry 0x80 becomes 0xFF808080; i stays below 256, so no colour byte carries into the next.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u + i * 0x010101u;
}

void init_palettes() {
    if (g_palettes_initialized) return;
    for (auto& palette : g_palettes) set_grey_ramp(palette);
    g_palettes_initialized = true;
}
}  // namespace

void d3d8_SetPalette(uint32_t palette, const uint32_t* entries) {
    init_palettes();
    if (palette > 3) return;
    if (entries)
        std::memcpy(g_palettes[palette], entries, sizeof g_palettes[palette]);
    else
        set_grey_ramp(g_palettes[palette]);
}

const uint32_t* d3d8_GetPalette(uint32_t palette) {
    init_palettes();
    return g_palettes[palette > 3 ? 0 : palette];
}
