/*
 * Looks up the card's format number by attribute type and component count, and works out the
 * element's size. Type 2 with three components gives format 6 and 3 * 4 = 12 bytes; a zero table
 * entry means no match, and then *out is left unwritten.
 */
#include "gpu/raw_format.h"

bool g_raw_bgra = false;

bool raw_format(uint32_t type, uint32_t size, raw_fmt* out) {
    // Indexed by component count - 1; 0 = not readable as it is.
    static const uint32_t kShorts[4] = {58, 37, 0, 13};   // R16.._SNORM
    static const uint32_t kFloats[4] = {41, 16, 6, 2};    // R32.._FLOAT
    static const uint32_t kBytes[4] = {61, 49, 0, 28};    // R8.._UNORM
    static const uint32_t kUnit[5] = {1, 2, 4, 0, 1};     // bytes per component by type
    // Keeps size - 1 inside the four-entry tables.
    if (size < 1 || size > 4) return false;
    uint32_t format = 0;
    switch (type) {
        case 0:
            if (size == 4 && g_raw_bgra) format = 87;  // B8G8R8A8_UNORM
            break;
        case 1:
            format = kShorts[size - 1];
            break;
        case 2:
            format = kFloats[size - 1];
            break;
        case 4:
            format = kBytes[size - 1];
            break;
        default:
            break;
    }
    if (!format) return false;
    *out = {format, kUnit[type] * size};
    return true;
}
