/*
 * Makes plain, cube and volume textures, each a record that pairs a Direct3D 11 texture with a
 * system copy of its faces and levels in the stored layout. A lock hands out a pointer into the
 * system copy and sets one flag for the whole texture; the unlock converts that level and uploads
 * it. Swizzled texels are first put into linear order, then formats without a direct DXGI match
 * are converted, palettized ones through the record's palette number. The three kinds share
 * creation and their leading methods and differ in the vtable create_any gives them, which also
 * marks a volume.
 */
#include "movie/d3d8_textures.h"

#include <cstdlib>
#include <cstring>

#include "movie/d3d8_device.h"
#include "movie/d3d8_formats.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_texture_ref.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"
#include "runtime/env.h"

namespace {

// Caps a chain that is worked out from the size, not one the caller asks for by number: 2048 gives
// 12 levels, and 4096 also stops at 12.
constexpr uint32_t k_most_levels = 12;
constexpr uint32_t k_multisample_none = 17;

// Halves the side once per level and stops at 1: 256 at level 3 is 32, at level 9 it is 1. The
// test on level avoids a shift by 32 or more, which C++ leaves undefined.
uint32_t level_side(uint32_t size, uint32_t level) {
    const uint32_t s = level < 32 ? size >> level : 0;
    return s ? s : 1;
}

// Counts the halvings down to 1, plus the top level: 256 gives 9.
uint32_t chain_levels(uint32_t largest) {
    uint32_t n = 1;
    while (largest > 1 && n < k_most_levels) largest >>= 1, ++n;
    return n;
}

// Bytes of one level (a volume level holds all its slices).
uint64_t level_bytes(const d3d8_texture* t, uint32_t level) {
    // Multiplied in 64 bits so that create_any can compare an oversized texture with its limit
    // instead of seeing a wrapped value.
    return uint64_t{d3d8_row_pitch(t->format, level_side(t->width, level))} *
           d3d8_row_count(t->format, level_side(t->height, level)) * level_side(t->depth, level);
}

// Adds up the levels before this one. With levels of 256, 64, 16 and 4 bytes, level 2 starts at
// 320, and passing the level count gives 340, the size of one face's whole chain.
uint64_t level_offset(const d3d8_texture* t, uint32_t level) {
    uint64_t offset = 0;
    for (uint32_t k = 0; k < level; ++k) offset += level_bytes(t, k);
    return offset;
}

// The vtable is the record's one mark of its kind, so a volume has to keep g_voltex_vtbl for its
// lifetime.
bool is_volume(const d3d8_texture* t) { return t->vtbl == &g_voltex_vtbl; }

// A swizzled level whose sides are not powers of two has no interleave the
// walks can follow: it goes up as it lies, reported once per texture.
void note_linear_level(d3d8_texture* t, uint32_t w, uint32_t h, uint32_t d) {
    // Compressed formats are left out because the upload paths do not unswizzle them.
    if (!d3d8_format_is_swizzled(t->format) || d3d8_format_is_compressed(t->format) || t->linear_noted) return;
    if (d3d8_is_power_of_two(w) && d3d8_is_power_of_two(h) && d3d8_is_power_of_two(d)) return;
    t->linear_noted = 1;
    mk_dbg("D3D8: swizzled level %ux%ux%u (fmt=%u) is not a power of two; uploaded as stored\n", w, h, d, t->format);
}

// --- the methods the three kinds share ----------------------------------------

uint32_t tex_QueryInterface(d3d8_texture*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t tex_AddRef(d3d8_texture* self) { return static_cast<uint32_t>(d3d8_ref_add(&self->ref)); }
// The last release frees the view, the system copy and the record, but drops just one count on the
// Direct3D texture, which surfaces made from it may still hold.
uint32_t tex_Release(d3d8_texture* self) {
    const int32_t count = d3d8_ref_drop(&self->ref);
    if (count <= 0) {
        if (self->srv) self->srv->release();
        d3d8_texture_ref_release(self->texture);
        std::free(self->system);
        std::free(self);
    }
    return static_cast<uint32_t>(count);
}
uint32_t tex_GetDevice(d3d8_texture*, d3d8_device_object** out) {
    if (out) *out = xbox_GetD3DDevice();
    return D3D8_OK;
}
// Priority and preloading are accepted and have no effect here.
uint32_t tex_SetPriority(d3d8_texture*, uint32_t) { return 0; }
uint32_t tex_GetPriority(d3d8_texture*) { return 0; }
void tex_PreLoad(d3d8_texture*) {}
uint32_t tex_GetType(d3d8_texture*) { return 3; }
uint32_t cube_GetType(d3d8_texture*) { return 5; }
uint32_t voltex_GetType(d3d8_texture*) { return 4; }
uint32_t tex_GetLevelCount(d3d8_texture* self) { return self->levels; }

// --- plain textures ------------------------------------------------------------

uint32_t tex_GetLevelDesc(d3d8_texture* self, uint32_t level, d3d8_surface_desc* out) {
    if (level >= self->levels || !out) return D3D8_E_INVALIDARG;
    out->Format = self->format;
    out->Pool = 0;
    out->Width = level_side(self->width, level);
    out->Height = level_side(self->height, level);
    return D3D8_OK;
}

// Shared by plain textures, which pass face 0, and cubes. Format 11 passes its system copy, so a
// lock on the surface works on the stored indices; other formats pass null and the surface locks
// through staging.
d3d8_surface* level_surface(d3d8_texture* self, uint32_t face, uint32_t level) {
    uint8_t* copy = self->format == 11 ? cube_level_ptr(self, face, level) : nullptr;
    return d3d8_surface_create(self->texture, level, face, level_side(self->width, level),
                               level_side(self->height, level), self->format, 0, self->usage, k_multisample_none,
                               copy, self->palette);
}

// A null surface is reported as out of memory, whatever stopped d3d8_surface_create.
uint32_t tex_GetSurfaceLevel(d3d8_texture* self, uint32_t level, d3d8_surface** out) {
    if (level >= self->levels || !out) return D3D8_E_INVALIDARG;
    *out = level_surface(self, 0, level);
    return *out ? D3D8_OK : D3D8_E_OUTOFMEMORY;
}

// Hands out the system copy, so no Direct3D call is made until the unlock. The flag covers the
// whole texture: while one level is locked, a lock on another level fails.
uint32_t tex_LockRect(d3d8_texture* self, uint32_t level, d3d8_locked_rect* out, const d3d8_rect*, uint32_t) {
    if (!out || level >= self->levels) return D3D8_E_INVALIDARG;
    if (self->locked) return D3D8_E_FAIL;
    out->Pitch = static_cast<int32_t>(d3d8_row_pitch(self->format, level_side(self->width, level)));
    out->pBits = self->system + level_offset(self, level);
    self->locked = 1;
    return D3D8_OK;
}

// Sends one level of one face from the system copy to Direct3D. Besides the unlocks,
// d3d8_refresh_palette uses it to convert stored indices again without a lock.
void upload_face_level(d3d8_texture* self, uint32_t face, uint32_t level) {
    const uint32_t w = level_side(self->width, level), h = level_side(self->height, level);
    note_linear_level(self, w, h, 1);
    // Subresources run through the levels of a face before the next face: level 1 of face 2 with 4
    // levels is 1 + 2 * 4 = 9.
    d3d8_upload_mip_level(d3d8_texture_of(self->texture), self->format, w, h, level + face * self->levels,
                          cube_level_ptr(self, face, level), d3d8_row_pitch(self->format, w), self->palette);
}

// The caller must name the level it locked, since the level given here is the one uploaded.
uint32_t tex_UnlockRect(d3d8_texture* self, uint32_t level) {
    if (level >= self->levels || !self->locked) return D3D8_E_FAIL;
    self->locked = 0;
    upload_face_level(self, 0, level);
    return D3D8_OK;
}

// --- cube textures -------------------------------------------------------------

uint32_t cube_GetLevelDesc(d3d8_texture* self, uint32_t level, d3d8_surface_desc* out) {
    if (level >= self->levels || !out) return D3D8_E_INVALIDARG;
    const uint32_t edge = level_side(self->width, level);
    out->Format = self->format;
    out->Type = 5;
    out->Usage = self->usage;
    out->Pool = 0;
    // Size of one face's level, not of all six: a cube is created with depth 1. The cast loses
    // nothing because create_any limits the whole copy to 31 bits.
    out->Size = static_cast<uint32_t>(level_bytes(self, level));
    out->MultiSampleType = k_multisample_none;
    out->Width = out->Height = edge;
    return D3D8_OK;
}

uint32_t cube_GetCubeMapSurface(d3d8_texture* self, uint32_t face, uint32_t level, d3d8_surface** out) {
    // Faces run from 0 to 5 and serve as the array slice of the Direct3D texture.
    if (face > 5 || level >= self->levels || !out) return D3D8_E_INVALIDARG;
    *out = level_surface(self, face, level);
    return *out ? D3D8_OK : D3D8_E_OUTOFMEMORY;
}

// Works as tex_LockRect does, with the face's chain added to the address. The one flag spans the
// six faces, so just one face and level can be locked at a time.
uint32_t cube_LockRect(d3d8_texture* self, uint32_t face, uint32_t level, d3d8_locked_rect* out, const d3d8_rect*,
                       uint32_t) {
    if (face > 5 || !out || level >= self->levels) return D3D8_E_INVALIDARG;
    if (self->locked) return D3D8_E_FAIL;
    out->Pitch = static_cast<int32_t>(d3d8_row_pitch(self->format, level_side(self->width, level)));
    out->pBits = cube_level_ptr(self, face, level);
    self->locked = 1;
    return D3D8_OK;
}

uint32_t cube_UnlockRect(d3d8_texture* self, uint32_t face, uint32_t level) {
    if (face > 5 || level >= self->levels || !self->locked) return D3D8_E_FAIL;
    // Face and level must be those given to the lock, because this pair picks the bytes that go
    // up.
    upload_face_level(self, face, level);
    self->locked = 0;
    return D3D8_OK;
}

// --- volume textures -----------------------------------------------------------

void fill_volume_desc(d3d8_texture* self, uint32_t level, d3d8_volume_desc* out) {
    // Shared by the texture's own description call and by vol_GetDesc. The callers check the level
    // and the out pointer first.
    out->Format = self->format;
    out->Type = 4;
    out->Usage = self->usage;
    out->Pool = 0;
    // Covers the slices of the level together, and fits 32 bits because of the size limit in
    // create_any.
    out->Size = static_cast<uint32_t>(level_bytes(self, level));
    out->Width = level_side(self->width, level);
    out->Height = level_side(self->height, level);
    out->Depth = level_side(self->depth, level);
}

uint32_t voltex_GetLevelDesc(d3d8_texture* self, uint32_t level, d3d8_volume_desc* out) {
    if (level >= self->levels || !out) return D3D8_E_INVALIDARG;
    fill_volume_desc(self, level, out);
    return D3D8_OK;
}

// Slices lie one after another in the system copy, so SlicePitch is the stored row count times the
// row pitch: 8 rows of 32 bytes give 256.
uint32_t voltex_LockBox(d3d8_texture* self, uint32_t level, d3d8_locked_box* out, const d3d8_box*, uint32_t) {
    if (!out || level >= self->levels) return D3D8_E_INVALIDARG;
    if (self->locked) return D3D8_E_FAIL;
    const uint32_t row = d3d8_row_pitch(self->format, level_side(self->width, level));
    out->RowPitch = static_cast<int32_t>(row);
    out->SlicePitch = static_cast<int32_t>(row * d3d8_row_count(self->format, level_side(self->height, level)));
    out->pBits = self->system + level_offset(self, level);
    self->locked = 1;
    return D3D8_OK;
}

// Puts one volume level into linear order and the DXGI layout, then up.
void upload_volume_level(d3d8_texture* self, uint32_t level) {
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    plat_d3d_texture* texture = d3d8_texture_of(self->texture);
    // Leaves quietly when there is nowhere to upload to. voltex_UnlockBox tests for this
    // beforehand to be able to report it.
    if (!ops || !texture) return;
    const uint32_t w = level_side(self->width, level), h = level_side(self->height, level);
    const uint32_t d = level_side(self->depth, level), code = self->format;
    const uint8_t* data = self->system + level_offset(self, level);
    uint8_t* linear = nullptr;
    uint8_t* converted = nullptr;
    // Row and slice describe whatever data points at, and must change together with it; both are
    // passed to the upload at the end.
    uint32_t row = d3d8_row_pitch(code, w);
    uint32_t slice = row * d3d8_row_count(code, h);
    if (!d3d8_format_is_compressed(code)) {
        const uint32_t texel = d3d8_format_bpp(code) / 8;
        note_linear_level(self, w, h, d);
        // The four tests come before the allocation, so memory is taken just for a box that can be
        // unswizzled. If it cannot be had, data stays on the stored bytes.
        if (d3d8_format_is_swizzled(code) && d3d8_is_power_of_two(w) && d3d8_is_power_of_two(h) &&
            d3d8_is_power_of_two(d) && (linear = static_cast<uint8_t*>(std::malloc(size_t{w} * h * d * texel)))) {
            // The linear box is packed, so the row and slice worked out above still fit it as long
            // as a stored row is w * texel bytes.
            xbox_unswizzle_box(linear, data, w, h, d, texel);
            data = linear;
        }
        if (d3d8_format_has_conversion(code)) {
            const uint32_t up = d3d8_upload_bpp(code) / 8;
            converted = static_cast<uint8_t*>(std::malloc(size_t{w} * h * d * up));
            if (converted) {
                // The converter handles one flat image, hence the loop. With stored slices of 16
                // bytes and 4 upload bytes per texel, slice 1 of a 4x4 level is read at 16 and
                // written at 64.
                for (uint32_t z = 0; z < d; ++z)
                    d3d8_convert_linear_pixels(code, w, h, data + size_t{z} * slice,
                                               converted + size_t{z} * w * h * up, self->palette);
                data = converted;
                // Converted rows are packed at the upload size, so the stored pitches no longer
                // apply.
                row = w * up;
                slice = w * h * up;
            }
        }
    }
    ops->update_subresource(texture, level, data, row, slice);
    // Both buffers go right after the upload, so update_subresource must be finished with the data
    // when it returns. Freeing null is harmless when a step was skipped.
    std::free(linear);
    std::free(converted);
}

uint32_t voltex_UnlockBox(d3d8_texture* self, uint32_t level) {
    if (level >= self->levels || !self->locked) return D3D8_E_FAIL;
    // Without a context, the operations or a texture nothing can go up, but the flag is still
    // cleared so that a later lock can succeed.
    if (!d3d8_GetD3D11Context() || !d3d8_GetMovieOps() || !self->texture) {
        self->locked = 0;
        return D3D8_E_FAIL;
    }
    upload_volume_level(self, level);
    self->locked = 0;
    return D3D8_OK;
}

uint32_t vol_QueryInterface(d3d8_volume*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t vol_AddRef(d3d8_volume* self) { return static_cast<uint32_t>(d3d8_ref_add(&self->ref)); }
// A volume record holds one count on its texture. The last release gives it back through the
// texture's vtable, which may free the texture as well.
uint32_t vol_Release(d3d8_volume* self) {
    const int32_t count = d3d8_ref_drop(&self->ref);
    if (count <= 0) {
        if (self->volume) self->volume->vtbl->Release(self->volume);
        std::free(self);
    }
    return static_cast<uint32_t>(count);
}
uint32_t vol_GetDevice(d3d8_volume*, d3d8_device_object** out) {
    if (out) *out = xbox_GetD3DDevice();
    return D3D8_OK;
}
uint32_t vol_GetContainer(d3d8_volume*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t vol_GetDesc(d3d8_volume* self, d3d8_volume_desc* out) {
    // Checks here what voltex_GetLevelDesc would check, since fill_volume_desc tests nothing
    // itself.
    if (!out || !self->volume || self->level >= self->volume->levels) return D3D8_E_INVALIDARG;
    fill_volume_desc(self->volume, self->level, out);
    return D3D8_OK;
}
// Forwards to the texture, whose flag is the one that gets set; a level locked this way also
// blocks locks made on the texture or through its other volume records.
uint32_t vol_LockBox(d3d8_volume* self, d3d8_locked_box* out, const d3d8_box* box, uint32_t flags) {
    if (!self->volume) return D3D8_E_INVALIDARG;
    // The downcast holds because voltex_GetVolumeLevel, which fills this pointer, is reached
    // through g_voltex_vtbl and so is handed volume textures.
    auto* vtbl = static_cast<const d3d8_voltex_vtbl*>(self->volume->vtbl);
    return vtbl->LockBox(self->volume, self->level, out, box, flags);
}
uint32_t vol_UnlockBox(d3d8_volume* self) {
    if (!self->volume) return D3D8_E_FAIL;
    auto* vtbl = static_cast<const d3d8_voltex_vtbl*>(self->volume->vtbl);
    return vtbl->UnlockBox(self->volume, self->level);
}

// Makes a small record that names one level and holds no texels. A new one is allocated at each
// call, so two calls for the same level give two records that share the texture's lock.
uint32_t voltex_GetVolumeLevel(d3d8_texture* self, uint32_t level, d3d8_volume** out) {
    if (level >= self->levels || !out) return D3D8_E_INVALIDARG;
    auto* v = static_cast<d3d8_volume*>(std::calloc(1, sizeof(d3d8_volume)));
    if (!v) return D3D8_E_OUTOFMEMORY;
    v->vtbl = &g_vol_vtbl;
    v->ref = 1;
    // This count keeps the texture and its system copy alive while the volume exists, even after
    // the caller releases the texture.
    tex_AddRef(self);
    v->volume = self;
    v->level = level;
    *out = v;
    return D3D8_OK;
}

// --- creation ------------------------------------------------------------------

enum class kind { plain, cube, volume };

// Builds a texture in a fixed order: record, sizes, system copy, Direct3D texture, shared count,
// view. The out pointer is written at the very end, so a failure leaves it untouched and frees
// what was made so far.
uint32_t create_any(kind k, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                    uint32_t format, d3d8_texture** out) {
    // Zeroed memory leaves the pointers null, which lets fail run at any later step.
    auto* self = static_cast<d3d8_texture*>(std::calloc(1, sizeof(d3d8_texture)));
    if (!self) return D3D8_E_OUTOFMEMORY;
    self->vtbl = k == kind::cube ? static_cast<const d3d8_texture_vtbl*>(&g_cube_vtbl)
                 : k == kind::volume ? static_cast<const d3d8_texture_vtbl*>(&g_voltex_vtbl)
                                     : static_cast<const d3d8_texture_vtbl*>(&g_tex_vtbl);
    self->format = format;
    self->dxgi = d3d8_to_dxgi_format(format);
    self->width = width;
    self->height = height;
    self->depth = depth;
    self->usage = usage;
    self->faces = k == kind::cube ? 6 : 1;
    // The longest of the three sides sets the chain: 64x16x128 counts down from 128 and gives 8
    // levels. Plain and cube textures pass depth 1, which does not affect the result.
    const uint32_t largest = width > height ? (width > depth ? width : depth) : (height > depth ? height : depth);
    // Zero levels asks for the full chain. This must be set before level_offset sums the levels
    // below.
    self->levels = levels ? levels : chain_levels(largest);
    self->row_size = d3d8_row_pitch(format, width);
    const uint64_t chain = level_offset(self, self->levels);
    const uint64_t total = chain * self->faces;
    plat_d3d_device* device = d3d8_GetD3D11Device();
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    // The limit is tested first, so an oversized request is not allocated. It also keeps the sizes
    // and offsets taken from the copy within 32 bits. At least one byte is requested, so a null
    // result means that memory ran out.
    if (total > 0x7FFFFFFFu || !(self->system = static_cast<uint8_t*>(std::calloc(total ? total : 1, 1)))) {
        std::free(self);
        return D3D8_E_OUTOFMEMORY;
    }
    // Undoes a partly built record without tex_Release, because the count is not set until the
    // end. The system copy exists from here on; the view and texture may still be null.
    auto fail = [&](uint32_t rc) {
        if (self->srv) self->srv->release();
        d3d8_texture_ref_release(self->texture);
        std::free(self->system);
        std::free(self);
        return rc;
    };
    if (!device || !ops) return fail(D3D8_E_FAIL);
    // Depth codes: the typeless twin, read through its readable format.
    uint32_t storage = self->dxgi, readable = self->dxgi;
    // A typed depth format cannot serve both as a depth view and as a shader view in Direct3D 11;
    // typeless storage allows both. For other codes, storage and readable keep the plain DXGI
    // format.
    const bool depth_code = d3d8_format_is_depth(format) && d3d8_depth_storage(self->dxgi, &storage, &readable);
    plat_d3d_texture* texture = nullptr;
    uint32_t rc = 0;
    if (k == kind::volume) {
        const plat_d3d_volume_desc desc = {width, height, depth, self->levels, storage, PLAT_D3D_USAGE_DEFAULT,
                                           PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
        if ((rc = ops->create_volume(desc, &texture)))
            mk_dbg("D3D8: CreateVolumeTexture3D failed: 0x%08lX (fmt=%d %ux%ux%u)\n", static_cast<unsigned long>(rc),
                   static_cast<int>(format), width, height, depth);
    } else {
        uint32_t bind = PLAT_D3D_BIND_SHADER_RESOURCE;
        // Depth codes take their bind flag from the kind of texture and ignore usage bit 1: a
        // plain one can be a depth target, a cube can just be read.
        if (depth_code)
            bind |= k == kind::plain ? PLAT_D3D_BIND_DEPTH_STENCIL : 0;
        else if (usage & 1)
            bind |= PLAT_D3D_BIND_RENDER_TARGET;
        if (!depth_code && k == kind::plain && (usage & 2)) bind |= PLAT_D3D_BIND_DEPTH_STENCIL;
        // A cube is a texture array of six faces with the cube flag set; a plain texture is the
        // same description with one face.
        const plat_d3d_texture_desc desc = {width, height, self->levels, self->faces, storage, 1, 0,
                                            PLAT_D3D_USAGE_DEFAULT, bind, 0,
                                            k == kind::cube ? PLAT_D3D_MISC_TEXTURECUBE : 0};
        if ((rc = device->create_texture(desc, nullptr, &texture))) {
            if (k == kind::cube)
                mk_dbg("D3D8: CreateCubeTexture2D failed: 0x%08lX (fmt=%d edge=%u)\n", static_cast<unsigned long>(rc),
                       static_cast<int>(format), width);
            else
                mk_dbg("D3D8: CreateTexture2D failed: 0x%08lX (fmt=%d %ux%u)\n", static_cast<unsigned long>(rc),
                       static_cast<int>(format), width, height);
        }
    }
    if (rc) return fail(rc);
    // From here the shared count owns the texture, so a failure below releases it through fail. If
    // no count can be made, the texture has already been given back.
    if (!(self->texture = d3d8_texture_ref_make(texture))) return fail(D3D8_E_OUTOFMEMORY);
    // The view's dimension has to match the kind, because a shader that samples a cube or a volume
    // declares that dimension for its texture.
    const uint32_t view = k == kind::cube ? PLAT_D3D_SRV_TEXTURECUBE
                          : k == kind::volume ? PLAT_D3D_SRV_TEXTURE3D
                                              : PLAT_D3D_SRV_TEXTURE2D;
    if ((rc = ops->create_srv_kind(texture, readable, view, self->levels, &self->srv))) return fail(rc);
    self->ref = 1;
    *out = self;
    return D3D8_OK;
}

}  // namespace

// The first braces fill the part the three kinds share. tex_GetType and its two counterparts are
// the one difference there, and the order must follow the struct.
const d3d8_tex_vtbl g_tex_vtbl = {
    {tex_QueryInterface, tex_AddRef, tex_Release, tex_GetDevice, tex_SetPriority, tex_GetPriority, tex_PreLoad,
     tex_GetType, tex_GetLevelCount},
    tex_GetLevelDesc, tex_GetSurfaceLevel, tex_LockRect, tex_UnlockRect};
const d3d8_cube_vtbl g_cube_vtbl = {
    {tex_QueryInterface, tex_AddRef, tex_Release, tex_GetDevice, tex_SetPriority, tex_GetPriority, tex_PreLoad,
     cube_GetType, tex_GetLevelCount},
    cube_GetLevelDesc, cube_GetCubeMapSurface, cube_LockRect, cube_UnlockRect};
const d3d8_voltex_vtbl g_voltex_vtbl = {
    {tex_QueryInterface, tex_AddRef, tex_Release, tex_GetDevice, tex_SetPriority, tex_GetPriority, tex_PreLoad,
     voltex_GetType, tex_GetLevelCount},
    voltex_GetLevelDesc, voltex_GetVolumeLevel, voltex_LockBox, voltex_UnlockBox};
const d3d8_volume_vtbl g_vol_vtbl = {vol_QueryInterface, vol_AddRef,  vol_Release,   vol_GetDevice,
                                     vol_GetContainer,   vol_GetDesc, vol_LockBox, vol_UnlockBox};

// Checks sizes and the out pointer here because create_any relies on them; the cube and volume
// entries do the same. Depth 1 keeps the third side out of the level sizes.
uint32_t d3d8_CreateTextureImpl(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                d3d8_texture** out) {
    if (!width || !height || !out) return D3D8_E_INVALIDARG;
    return create_any(kind::plain, width, height, 1, levels, usage, format, out);
}

uint32_t d3d8_CreateCubeTextureImpl(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                    d3d8_texture** out) {
    if (!edge || !out) return D3D8_E_INVALIDARG;
    return create_any(kind::cube, edge, edge, 1, levels, usage, format, out);
}

uint32_t d3d8_CreateVolumeTextureImpl(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                      uint32_t usage, uint32_t format, d3d8_texture** out) {
    if (!width || !height || !depth || !out) return D3D8_E_INVALIDARG;
    return create_any(kind::volume, width, height, depth, levels, usage, format, out);
}

// Puts one stored level into the form Direct3D expects and uploads it. It serves texture unlocks,
// palette refreshes and unlocks of palettized surfaces, so it takes the bytes and their pitch from
// the caller and does not read a record.
void d3d8_upload_mip_level(plat_d3d_texture* texture, uint32_t code, uint32_t width, uint32_t height,
                           uint32_t subresource, const uint8_t* source, uint32_t source_pitch, uint32_t palette) {
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    // Does nothing, and reports nothing, when the device, the texture or the source is absent.
    if (!d3d8_GetD3D11Context() || !ops || !texture || !source) return;
    const uint8_t* data = source;
    uint32_t pitch = source_pitch;
    uint8_t* linear = nullptr;
    uint8_t* converted = nullptr;
    // Unswizzling must come before conversion, which reads texels row by row.
    if (d3d8_format_is_swizzled(code) && !d3d8_format_is_compressed(code)) {
        const uint32_t texel = d3d8_format_bpp(code) / 8;
        linear = static_cast<uint8_t*>(std::malloc(size_t{width} * height * texel));
        // Sides that are not powers of two stay as stored (see note_linear_level).
        if (linear && d3d8_unswizzle_level(linear, source, width, height, texel)) {
            data = linear;
            // Unswizzled rows are packed, so the caller's pitch no longer applies: 64 texels of 2
            // bytes give 128.
            pitch = width * texel;
        }
    }
    if (d3d8_format_has_conversion(code)) {
        const uint32_t up = d3d8_upload_bpp(code) / 8;
        converted = static_cast<uint8_t*>(std::malloc(size_t{width} * height * up));
        if (converted) {
            d3d8_convert_linear_pixels(code, width, height, data, converted, palette);
            data = converted;
            pitch = width * up;
            // Data now points at the converted texels, so the linear buffer can go early. It is
            // set to null because it is freed again at the end.
            std::free(linear);
            linear = nullptr;
        }
    }
    // The slice size uses the stored row count of the format, which need not equal the height when
    // texels are packed in blocks.
    ops->update_subresource(texture, subresource, data, pitch, pitch * d3d8_row_count(code, height));
    std::free(linear);
    std::free(converted);
}

// Faces lie one after another, each with its full chain. With a 340-byte chain whose level 1
// starts at 256, face 2 level 1 is at 680 + 256 = 936. Plain textures use it with face 0.
uint8_t* cube_level_ptr(d3d8_texture* cube, uint32_t face, uint32_t level) {
    return cube->system + face * level_offset(cube, cube->levels) + level_offset(cube, level);
}

// Needed after a palette changes, because the Direct3D texture holds colors already looked up,
// while the system copy still has the indices. Uploads the whole texture again; null and other
// formats are ignored.
void d3d8_refresh_palette(d3d8_texture* resource) {
    if (!resource || resource->format != 11) return;
    if (is_volume(resource)) {
        if (!d3d8_GetD3D11Context()) return;
        for (uint32_t level = 0; level < resource->levels; ++level) upload_volume_level(resource, level);
        return;
    }
    // Plain textures have one face, so the same loop serves them and cubes.
    for (uint32_t face = 0; face < resource->faces; ++face)
        for (uint32_t level = 0; level < resource->levels; ++level) upload_face_level(resource, face, level);
}

// Lends the record's view without adding a reference; it stays valid as long as the texture record
// does.
plat_d3d_srv* d3d8_base_srv(d3d8_texture* resource) { return resource ? resource->srv : nullptr; }
uint32_t d3d8_base_format(d3d8_texture* resource) { return resource ? resource->format : 0; }
// Just records the number, for 0 to 3; others are ignored. Texels already uploaded keep their old
// colors until the level is unlocked again or d3d8_refresh_palette runs.
void d3d8_base_set_palette(d3d8_texture* resource, uint32_t number) {
    if (resource && number < 4) resource->palette = number;
}
