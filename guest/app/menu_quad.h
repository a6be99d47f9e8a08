// The front end's textured screen quads: the 12-byte corner record
// {16-bit x, 16-bit y, ARGB colour, 16-bit u, 16-bit v} as the three stack
// words it is passed by value in, and one quad drawn between the current
// view's slots 13 and 14 (before) and 15 (after).
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace app {

const uint32_t kCurrentView = 0x4B8328;  // word: the current view object

struct Corner {
    uint32_t x, y, colour, u, v;  // x, y, u and v are taken in 16 bits
    uint32_t xy() const { return (x & 0xFFFF) | (y & 0xFFFF) << 16; }
    uint32_t uv() const { return (u & 0xFFFF) | (v & 0xFFFF) << 16; }
};

// The view's slots before a textured drawing: 13 (texture, option), 14 (texture).
inline void view_begin_texture(uint32_t texture, uint32_t option, uint32_t ra13, uint32_t ra14) {
    const uint32_t view = rd32(kCurrentView);
    vavodo_vcall_args(view, 52, ra13, {texture, option});
    vavodo_vcall_args(view, 56, ra14, {texture});
}

inline void view_end_texture(uint32_t texture, uint32_t ra15) {
    vavodo_vcall_args(rd32(kCurrentView), 60, ra15, {texture});
}

// The screen quad routine with the corners by value.
inline void screen_quad(uint32_t texture, const Corner& near, const Corner& far, uint32_t mode, uint32_t ra) {
    vavodo_call_cdecl(sub_000E1680, ra,
                      {texture, near.xy(), near.colour, near.uv(), far.xy(), far.colour, far.uv(), mode});
}

}  // namespace app
