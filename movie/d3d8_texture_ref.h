// A Direct3D 11 texture shared by the movie device's records: a texture
// record and every surface made over one of its levels hold a count on it;
// the last one gives the texture back.
#pragma once
#include <cstdint>

struct plat_d3d_texture;

struct d3d8_texture_ref {
    int32_t ref;
    plat_d3d_texture* texture;
};

// Takes over `texture` with a count of 1; null (and the texture given back)
// when there is no memory.
d3d8_texture_ref* d3d8_texture_ref_make(plat_d3d_texture* texture);
void d3d8_texture_ref_add(d3d8_texture_ref* ref);
void d3d8_texture_ref_release(d3d8_texture_ref* ref);
inline plat_d3d_texture* d3d8_texture_of(const d3d8_texture_ref* ref) { return ref ? ref->texture : nullptr; }
