// The guest vertex attribute formats the graphics card reads as they are,
// and the per-input descriptor words the raw batch's input layouts are
// keyed by. Render thread only.
#pragma once
#include <cstdint>

// The device accepts B8G8R8A8_UNORM as vertex data, so NV2A colour bytes
// (type 0) go to the card untouched; set when the raw road is first used.
extern bool g_raw_bgra;

// One guest attribute format as the card reads it: the DXGI format number
// and the bytes one element takes.
struct raw_fmt {
    uint32_t format;
    uint32_t bytes;
};

// The format of an NV2A attribute of `type` with `size` components; false
// for everything the card cannot read untouched (three-component shorts and
// bytes, type 5, type 6, colour bytes without g_raw_bgra, unknown types).
bool raw_format(uint32_t type, uint32_t size, raw_fmt* out);

// Descriptor word of one program input: bits 0-7 the format, bits 8-19 the
// byte offset inside a vertex, bit 31 the slot (1 = the default-attribute
// buffer). An absent input reads four floats at offset 0 of slot 1.
inline constexpr uint32_t RAW_DESC_ABSENT = 0x80000002u;
inline uint32_t raw_desc_word(uint32_t format, uint32_t offset) {
    return (format & 0xFFu) | (offset & 0xFFFu) << 8;
}
inline uint32_t raw_desc_format(uint32_t word) {
    return word & 0xFFu;
}
inline uint32_t raw_desc_offset(uint32_t word) {
    return word >> 8 & 0xFFFu;
}
inline uint32_t raw_desc_slot(uint32_t word) {
    return word >> 31;
}
