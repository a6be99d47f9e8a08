/*
 * Lets a texture record and its surfaces be released in any order, since the Direct3D texture goes
 * with the last count and not with the record.
 */
#include "movie/d3d8_texture_ref.h"

#include <cstdlib>

#include "movie/d3d8_results.h"
#include "platform/d3d11_host.h"

d3d8_texture_ref* d3d8_texture_ref_make(plat_d3d_texture* texture) {
    if (!texture) return nullptr;
    auto* ref = static_cast<d3d8_texture_ref*>(std::malloc(sizeof(d3d8_texture_ref)));
    if (!ref) {
        texture->release();
        return nullptr;
    }
    ref->ref = 1;
    ref->texture = texture;
    return ref;
}

void d3d8_texture_ref_add(d3d8_texture_ref* ref) {
    if (ref) d3d8_ref_add(&ref->ref);
}

void d3d8_texture_ref_release(d3d8_texture_ref* ref) {
    // Null is accepted, so failure paths can release a reference that was not made yet.
    if (!ref || d3d8_ref_drop(&ref->ref) > 0) return;
    ref->texture->release();
    std::free(ref);
}
