/*
 * Makes surfaces over one level and slice of a shared Direct3D 11 texture, or over a new texture
 * of their own, and lets the processor read and write their texels. A lock copies the rectangle
 * into a staging texture and maps it; the unlock copies it back unless the lock was read-only.
 * Palettized surfaces skip staging: they hand out the texture's system copy and upload it again on
 * unlock. The lock fields in the surface carry the state from one call to the other, so each lock
 * needs its unlock before the next.
 */
#include "movie/d3d8_surfaces.h"

#include <cstdlib>

#include "movie/d3d8_device.h"
#include "movie/d3d8_formats.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_texture_ref.h"
#include "movie/d3d8_textures.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"
#include "runtime/log_once.h"

namespace {

// With this flag set, staging is mapped without write access and the unlock leaves the texture as
// it was, in both lock paths.
constexpr uint32_t k_lock_read_only = 0x10;

uint32_t sf_QueryInterface(d3d8_surface*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t sf_AddRef(d3d8_surface* self) { return static_cast<uint32_t>(d3d8_ref_add(&self->ref)); }

// Frees the surface when the count falls to zero or below. A staging lock still open at that point
// is dropped without being written back.
uint32_t sf_Release(d3d8_surface* self) {
    const int32_t count = d3d8_ref_drop(&self->ref);
    if (count > 0) return static_cast<uint32_t>(count);
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    // A mapped staging texture has to be unmapped before its reference goes. Without the
    // operations table the unmap is skipped.
    if (self->staging && self->mapped && ops) ops->unmap_staging(self->staging);
    self->locked = 0;
    if (self->staging) self->staging->release();
    if (self->rtv) self->rtv->release();
    if (self->dsv) self->dsv->release();
    // Gives up just this surface's count; the texture lives on while its record or another surface
    // still holds one.
    d3d8_texture_ref_release(self->texture);
    std::free(self);
    return static_cast<uint32_t>(count);
}

uint32_t sf_GetDevice(d3d8_surface*, d3d8_device_object** out) {
    if (out) *out = xbox_GetD3DDevice();
    return D3D8_OK;
}

uint32_t sf_GetDesc(d3d8_surface* self, d3d8_surface_desc* out) {
    if (!out) return D3D8_E_INVALIDARG;
    out->Format = self->format;
    out->Type = 1;
    out->Usage = self->usage;
    out->Pool = self->pool;
    // Stored rows times bytes per row: 16 rows of 64 bytes give 1024.
    out->Size = d3d8_row_count(self->format, self->height) * d3d8_row_pitch(self->format, self->width);
    out->MultiSampleType = self->multisample_type;
    out->Width = self->width;
    out->Height = self->height;
    return D3D8_OK;
}

// A null rectangle means the whole surface, as does one that spells out its full width and height.
bool whole_surface(const d3d8_surface* self, const d3d8_rect* r) {
    return !r || (r->left == 0 && r->top == 0 && r->right == static_cast<int32_t>(self->width) &&
                  r->bottom == static_cast<int32_t>(self->height));
}

// Multisampled texels reach the processor only through a resolve into a
// single-sampled texture of default usage, then a copy.
uint32_t resolve_into(plat_d3d_device* device, plat_d3d_movie_ops* ops, d3d8_surface* self,
                      const plat_d3d_texture_desc& desc, plat_d3d_texture* staging) {
    // Same size and format as the surface but with one sample, and no bind flags, since the
    // texture is just a stop between the resolve and the copy.
    plat_d3d_texture_desc flat = {self->width, self->height, 1, 1, desc.format, 1, 0, PLAT_D3D_USAGE_DEFAULT, 0, 0, 0};
    plat_d3d_texture* resolved = nullptr;
    if (const uint32_t rc = device->create_texture(flat, nullptr, &resolved)) return rc;
    ops->resolve_subresource(resolved, 0, d3d8_texture_of(self->texture), self->subresource, desc.format);
    // The copy takes the full surface, which fits because sf_LockRect widens the rectangle before
    // it sizes staging for a multisampled texture.
    ops->copy_subresource_region(staging, 0, 0, 0, resolved, 0, nullptr);
    // Direct3D 11 keeps a resource alive while queued commands use it, so the reference can go
    // before the copy has run.
    resolved->release();
    return D3D8_OK;
}

// Fills a staging texture of the rectangle's size from the texture, maps it and returns its
// address and pitch. The surface's lock fields are set after the last step that can fail, so a
// failed lock leaves the surface unlocked and its staging texture released.
uint32_t sf_LockRect(d3d8_surface* self, d3d8_locked_rect* out, const d3d8_rect* rect, uint32_t flags) {
    if (!out) return D3D8_E_INVALIDARG;
    if (self->locked) return D3D8_E_FAIL;
    if (self->palettized_copy) {
        // The system copy is handed out from its first byte, with no offset for a rectangle, so a
        // partial lock is refused.
        if (!whole_surface(self, rect)) return D3D8_E_NOTIMPL;
        self->locked = 1;
        self->read_only = (flags & k_lock_read_only) != 0;
        out->Pitch = static_cast<int32_t>(self->copy_pitch);
        out->pBits = self->copy;
        return D3D8_OK;
    }
    if (!self->texture) return D3D8_E_FAIL;
    d3d8_rect r = rect ? *rect : d3d8_rect{0, 0, static_cast<int32_t>(self->width), static_cast<int32_t>(self->height)};
    // Rejects rectangles that leave the surface, are empty or are inverted: {4, 4, 4, 8} has width
    // 0 and fails.
    if (r.left < 0 || r.top < 0 || r.right > static_cast<int32_t>(self->width) ||
        r.bottom > static_cast<int32_t>(self->height) || r.right - r.left < 1 || r.bottom - r.top < 1)
        return D3D8_E_INVALIDARG;
    plat_d3d_device* device = d3d8_GetD3D11Context();
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    if (!device || !ops) return D3D8_E_FAIL;
    plat_d3d_texture_desc desc{};
    if (!ops->describe(d3d8_texture_of(self->texture), &desc)) return D3D8_E_FAIL;
    // A Direct3D 11 resolve takes a whole subresource and no rectangle, so a multisampled lock
    // covers the full surface.
    if (desc.samples > 1)
        r = {0, 0, static_cast<int32_t>(self->width), static_cast<int32_t>(self->height)};
    const uint32_t w = static_cast<uint32_t>(r.right - r.left), h = static_cast<uint32_t>(r.bottom - r.top);
    const plat_d3d_texture_desc staging_desc = {w, h, 1, 1, desc.format, 1, 0, PLAT_D3D_USAGE_STAGING, 0,
                                                PLAT_D3D_CPU_ACCESS_READ | PLAT_D3D_CPU_ACCESS_WRITE, 0};
    plat_d3d_texture* staging = nullptr;
    if (const uint32_t rc = device->create_texture(staging_desc, nullptr, &staging)) return rc;
    if (desc.samples > 1) {
        if (const uint32_t rc = resolve_into(device, ops, self, desc, staging)) {
            staging->release();
            return rc;
        }
    } else {
        const plat_d3d_rect box = {static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                                   static_cast<uint32_t>(r.right), static_cast<uint32_t>(r.bottom)};
        // Texels land at 0,0 of staging: for a rectangle from 16,8 to 48,40 staging is 32x32 and
        // its first texel is the surface's 16,8.
        ops->copy_subresource_region(staging, 0, 0, 0, d3d8_texture_of(self->texture), self->subresource, &box);
    }
    const bool read_only = (flags & k_lock_read_only) != 0;
    uint8_t* data = nullptr;
    uint32_t pitch = 0;
    if (const uint32_t rc = ops->map_staging(staging, !read_only, &data, &pitch)) {
        staging->release();
        return rc;
    }
    // Kept for sf_UnlockRect, which needs the staging texture, its place in the surface and the
    // read-only choice to write the texels back.
    self->staging = staging;
    self->mapped = data;
    self->mapped_pitch = pitch;
    self->lock_left = static_cast<uint32_t>(r.left);
    self->lock_top = static_cast<uint32_t>(r.top);
    self->locked = 1;
    self->read_only = read_only;
    out->Pitch = static_cast<int32_t>(pitch);
    out->pBits = data;
    return D3D8_OK;
}

// Ends the lock that sf_LockRect opened and fails when there is none.
uint32_t sf_UnlockRect(d3d8_surface* self) {
    if (!self->locked) return D3D8_E_FAIL;
    if (self->palettized_copy) {
        // The texture stores converted texels, so the changed indices go through the same
        // conversion and upload as a texture unlock, using the palette number held by the surface.
        if (!self->read_only && self->texture && self->copy)
            d3d8_upload_mip_level(d3d8_texture_of(self->texture), self->format, self->width, self->height, self->subresource,
                                  self->copy, self->copy_pitch, self->palette);
        self->locked = 0;
        return D3D8_OK;
    }
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    if (!d3d8_GetD3D11Context() || !ops) {
        self->locked = 0;
        return D3D8_E_FAIL;
    }
    if (self->staging) {
        // Direct3D 11 does not allow a copy from a resource that is still mapped, so this comes
        // before the write-back.
        ops->unmap_staging(self->staging);
        // A writable lock returns its texels to lock_left, lock_top, so a lock that began at 16,8
        // goes back to 16,8.
        if (!self->read_only && self->texture) {
            if (self->samples > 1)
                // Processor writes cannot be put back into separate samples.
                VAVODO_LOG_ONCE("D3D8: writes to a multisampled surface are not kept\n");
            else
                ops->copy_subresource_region(d3d8_texture_of(self->texture), self->subresource, self->lock_left, self->lock_top,
                                             self->staging, 0, nullptr);
        }
        self->staging->release();
        // sf_Release releases a staging texture that is not null, so the pointer must be cleared
        // once its reference is gone.
        self->staging = nullptr;
    }
    self->locked = 0;
    self->mapped = nullptr;
    return D3D8_OK;
}

}  // namespace

// Initialized by position: the entries must stay in the order of d3d8_surface_vtbl.
const d3d8_surface_vtbl g_sf_vtbl = {sf_QueryInterface, sf_AddRef,    sf_Release,  sf_GetDevice,
                                     sf_GetDesc,        sf_LockRect, sf_UnlockRect};

// Takes its own count on the shared texture, and does so after the last early return, so on a null
// result the caller's count is unchanged. The caller keeps its own count either way.
d3d8_surface* d3d8_surface_create(d3d8_texture_ref* shared, uint32_t level, uint32_t slice, uint32_t width,
                                  uint32_t height, uint32_t format, uint32_t pool, uint32_t usage,
                                  uint32_t multisample_type, uint8_t* system_copy, uint32_t palette) {
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    plat_d3d_texture* texture = d3d8_texture_of(shared);
    plat_d3d_texture_desc desc{};
    if (!texture || !ops || !ops->describe(texture, &desc)) return nullptr;
    // Zeroed memory leaves the views, staging and lock fields empty, which sf_Release and
    // sf_LockRect rely on.
    auto* self = static_cast<d3d8_surface*>(std::calloc(1, sizeof(d3d8_surface)));
    if (!self) return nullptr;
    d3d8_texture_ref_add(shared);
    self->vtbl = &g_sf_vtbl;
    self->ref = 1;
    self->texture = shared;
    self->width = width;
    self->height = height;
    self->format = format;
    self->pool = pool;
    self->usage = usage;
    self->multisample_type = multisample_type;
    // Direct3D 11 numbers the levels of one slice first, then the next slice: level 2 of slice 3
    // with 5 levels is 2 + 3 * 5 = 17.
    self->subresource = level + slice * desc.levels;
    self->samples = desc.samples ? desc.samples : 1;
    const uint32_t dxgi = d3d8_to_dxgi_format(format);
    const bool arrayed = desc.array_size > 1;
    if (d3d8_format_is_depth(format)) {
        // Of the depth codes, those that map to these two DXGI formats get a depth view; the
        // others leave dsv null.
        if (dxgi == PLAT_DXGI_FORMAT_D16_UNORM || dxgi == PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT)
            ops->create_dsv_at(texture, dxgi, level, slice, arrayed, &self->dsv);
    } else if (usage & 1) {
        // Usage bit 1 asks for a render target view of just this level and slice. Without it rtv
        // stays null.
        ops->create_rtv_at(texture, dxgi, level, slice, arrayed, &self->rtv);
    }
    // The system copy is borrowed from the texture record and not freed by the surface. Its pitch
    // equals the width because an index takes one byte.
    if (format == 11 && system_copy) {
        self->palettized_copy = 1;
        self->copy = system_copy;
        self->copy_pitch = width;
        self->palette = palette;
    }
    return self;
}

// Usage 0 means a color surface gets no render target view; a depth format still gets its depth
// view.
d3d8_surface* xbox_d3d8_surface_wrap(d3d8_texture_ref* texture, uint32_t width, uint32_t height, uint32_t format) {
    return d3d8_surface_create(texture, 0, 0, width, height, format, 0, 0, 17, nullptr, 0);
}

// Makes a single-level texture and a surface that ends up as its sole holder. Usage 1 is passed on
// so that the surface gets a render target view, matching the bind flag in the description.
uint32_t d3d8_CreateImageSurfaceImpl(uint32_t width, uint32_t height, uint32_t format, d3d8_surface** out) {
    if (!width || !height || !out) return D3D8_E_INVALIDARG;
    plat_d3d_device* device = d3d8_GetD3D11Device();
    if (!device) return D3D8_E_FAIL;
    const plat_d3d_texture_desc desc = {width, height, 1, 1, d3d8_to_dxgi_format(format), 1, 0, PLAT_D3D_USAGE_DEFAULT,
                                        PLAT_D3D_BIND_SHADER_RESOURCE | PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
    plat_d3d_texture* texture = nullptr;
    if (const uint32_t rc = device->create_texture(desc, nullptr, &texture)) {
        mk_dbg("D3D8: CreateImageSurface failed: 0x%08lX (fmt=0x%X %ux%u)\n", static_cast<unsigned long>(rc), format,
               width, height);
        return rc;
    }
    // When this returns null the texture has already been released; the null passes through
    // d3d8_surface_create and comes out as D3D8_E_OUTOFMEMORY.
    d3d8_texture_ref* shared = d3d8_texture_ref_make(texture);
    *out = d3d8_surface_create(shared, 0, 0, width, height, format, 0, 1, 17, nullptr, 0);
    d3d8_texture_ref_release(shared);  // the surface keeps its own count
    return *out ? D3D8_OK : D3D8_E_OUTOFMEMORY;
}
