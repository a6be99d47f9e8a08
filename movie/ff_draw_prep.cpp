// Draw preparation of the fixed-function path. The constant buffers are
// rewritten whole (mapped with discard) before every draw; input layouts are
// made once per vertex format code.
#include "movie/ff_draw_prep.h"

#include <cmath>
#include <cstring>

#include "movie/d3d8_device.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "movie/ff_shaders.h"
#include "movie/vsh_translator.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"
#include "runtime/env.h"

using namespace d3d8_ff;

namespace {

// A null `layout` records that creation failed for this code, so later draws with it skip the
// attempt. A non-null one holds a reference that ff_layouts_release gives back.
struct layout_entry {
    uint32_t fvf;
    plat_d3d_input_layout* layout;
};
layout_entry g_layout_cache[FF_LAYOUT_CACHE_SIZE];
// Entries below this count are valid. Nothing is evicted, so once the table is full new codes go
// through g_uncached_layout.
uint32_t g_layout_cache_count;
// A layout made while the cache was full: bound for its draw and given back
// once another layout takes its place.
plat_d3d_input_layout* g_uncached_layout;

// Clearing the pointer keeps a second call from releasing the same layout twice.
void release_uncached() {
    if (g_uncached_layout) g_uncached_layout->release();
    g_uncached_layout = nullptr;
}

constexpr uint32_t kPositionKindMask = 0x0E;
constexpr uint32_t kTransformed = 0x04;
constexpr uint32_t kR32G32B32Float = 6;  // DXGI_FORMAT_R32G32B32_FLOAT

// Bytes taken by the position and the floats stored with it, which is where the next field starts.
// From 0x06 on, each step of 2 adds one float: 0x06 gives 16, 0x08 gives 20, 0x0E gives 32. An
// unlisted kind gives 0.
uint32_t position_bytes(uint32_t kind) {
    switch (kind) {
        case 0x02: return 12;
        case 0x04: return 16;
        case 0x06: return 16;
        case 0x08: return 20;
        case 0x0A: return 24;
        case 0x0C: return 28;
        case 0x0E: return 32;
        default: return 0;
    }
}

// Byte writers: every field goes to its own offset.
void put_f(uint8_t* cb, uint32_t at, float v) { std::memcpy(cb + at, &v, 4); }
void put_u(uint8_t* cb, uint32_t at, uint32_t v) { std::memcpy(cb + at, &v, 4); }
void put_f4(uint8_t* cb, uint32_t at, float x, float y, float z, float w) {
    put_f(cb, at, x);
    put_f(cb, at + 4, y);
    put_f(cb, at + 8, z);
    put_f(cb, at + 12, w);
}
void put_f4(uint8_t* cb, uint32_t at, const float* v) { put_f4(cb, at, v[0], v[1], v[2], v[3]); }
// A row-major matrix as the shader reads it: element [row][column] at float
// 4 x column + row.
void put_columns(uint8_t* cb, uint32_t at, const float* m) {
    // Worked case: m[12] (row 3, column 0) goes to float 3, byte 12 of the field, so a translation
    // ends up in the last component of the first three registers.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) put_f(cb, at + 4 * (4 * c + r), m[4 * r + c]);
}
// A normal matrix: the inverse written row by row, so the shader reads its
// transpose, which is what carries normals (row vectors) through the
// upper 3 x 3 correctly also for non-uniform scales and shears.
void put_inverse_transposed(uint8_t* cb, uint32_t at, const float* inverse) {
    // Source and target index are the same here, so this is a straight copy: inverse[1] stays at
    // float 1, where put_columns would have put inverse[4].
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) put_f(cb, at + 4 * (4 * c + r), inverse[4 * c + r]);
}
// Reorders packed ARGB into red, green, blue, alpha in 0..1: 0x80FF0000 becomes (1, 0, 0, 0.502).
void put_colour(uint8_t* cb, uint32_t at, uint32_t argb) {
    put_f4(cb, at, static_cast<float>((argb >> 16) & 255) / 255.0f, static_cast<float>((argb >> 8) & 255) / 255.0f,
           static_cast<float>(argb & 255) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}
// Some render states hold a float's bit pattern in an integer slot. The bits are copied, not
// converted: 0x3F800000 gives 1.0.
float bits_float(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b for row-major matrices; with row vectors, a takes effect first. The product is built
// in a local array, so out may be the same storage as a or b.
void mat_mul(float* out, const float* a, const float* b) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}
const float* transform_or_identity(uint32_t index) {
    const float* m = d3d8_GetTransform(index);
    return m ? m : kIdentity;
}

// TransformCB field offsets.
enum : uint32_t {
    // Byte offsets that must match the shader's constant block. Matrices take 64 bytes, and
    // kTexMat holds four of them: 368 + 4 x 64 = 624, where the coordinate indices begin.
    kWorldViewProj = 0,
    kWorld = 64,
    kWorldInvTranspose = 128,
    kScreenSize = 192,
    kFlags = 200,
    kEyePos = 208,
    kVsFogParams = 224,
    kWorldView = 240,
    kWorldViewInvTranspose = 304,
    kTexMat = 368,
    kTexCoordIndex = 624,
};
// LightingCB.
enum : uint32_t {
    // Room for eight lights of kLightBytes each: the last starts at 96 + 7 x 112 = 880 and ends at
    // 992. ff_pack_lighting stops at eight for this reason.
    kGlobalAmbient = 0,
    kMatDiffuse = 16,
    kMatAmbient = 32,
    kMatSpecular = 48,
    kMatEmissive = 64,
    kMatPower = 80,
    kNumLights = 84,
    kLights = 96,
    kLightBytes = 112,
};
// PixelCB.
enum : uint32_t {
    kTexFactor = 0,
    kFogColor = 16,
    kPsFogParams = 32,
    kAlphaRef = 48,
    kAlphaFunc = 52,
    kPSFlags = 56,
    kStageColor = 64,
    kStageAlpha = 128,
    kAlphaOnly = 192,
};

// The layout of a code: from the cache, or made now and stored while there
// is room (`cached` false when it is not).
plat_d3d_input_layout* layout_for(plat_d3d_device* dev, uint32_t fvf, bool* cached) {
    *cached = true;
    // A hit may return null, when creation failed earlier for this code; the caller must check.
    for (uint32_t i = 0; i < g_layout_cache_count; ++i)
        if (g_layout_cache[i].fvf == fvf) return g_layout_cache[i].layout;
    plat_d3d_input_element elements[8];
    ff_input_elements(fvf, elements);
    plat_d3d_input_layout* layout = nullptr;
    // The shader's bytecode goes along because Direct3D 11 checks a layout against the shader's
    // input signature.
    const uint32_t rc = dev->create_input_layout(elements, 8, g_vs_blob.data(), g_vs_blob.size(), &layout);
    if (rc || !layout) {
        mk_dbg("D3D8: CreateInputLayout failed for FVF 0x%lX: 0x%08lX\n", static_cast<unsigned long>(fvf),
               static_cast<unsigned long>(rc));
        layout = nullptr;
    }
    // Failures are stored as well, so a bad code costs one attempt and one log line while there is
    // room.
    if (g_layout_cache_count < FF_LAYOUT_CACHE_SIZE) {
        g_layout_cache[g_layout_cache_count++] = {fvf, layout};
        return layout;
    }
    *cached = false;
    return layout;
}

// Discard leaves the mapped memory undefined, so `pack` has to write the whole buffer; the packers
// here begin with a memset. If mapping fails, the update is skipped.
void fill_buffer(plat_d3d_device* dev, plat_d3d_buffer* buffer, void (*pack)(uint8_t*, uint32_t), uint32_t arg) {
    auto* bytes = static_cast<uint8_t*>(dev->map_buffer(buffer, PLAT_D3D_MAP_WRITE_DISCARD));
    if (!bytes) return;
    pack(bytes, arg);
    dev->unmap_buffer(buffer);
}

// Two bits per stage select the pixel shader variant: 1 for type 5, 2 for type 4, 0 for other
// types and for an empty stage. Type 5 on stage 0 and type 4 on stage 1 give 1 | 2 << 2 = 9.
uint32_t texture_key() {
    uint32_t key = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        d3d8_texture* t = d3d8_GetStageTexture(s);
        if (!t) continue;
        const uint32_t type = t->vtbl->GetType(t);
        const uint32_t kind = type == 5 ? 1 : type == 4 ? 2 : 0;
        key |= kind << (2 * s);
    }
    return key;
}

}  // namespace

// Writes eight elements whatever the code holds, so `out` needs room for eight. Present fields are
// packed in the order position, normal, diffuse, specular, texture sets; absent ones point at
// offset 0 and read position bytes. Code 0x152 gives the normal at 12, diffuse at 24 and set 0 at
// 28, ending at 36.
void ff_input_elements(uint32_t fvf, plat_d3d_input_element* out) {
    const uint32_t kind = fvf & kPositionKindMask;
    const uint32_t p = position_bytes(kind);
    const bool normal = fvf & 0x10, diffuse = fvf & 0x40, specular = fvf & 0x80;
    const uint32_t v3 = kR32G32B32Float;
    const uint32_t f2 = PLAT_DXGI_FORMAT_R32G32_FLOAT;
    const uint32_t f1 = PLAT_DXGI_FORMAT_R32_FLOAT;
    auto element = [](const char* semantic, uint32_t index, uint32_t format, uint32_t offset) {
        return plat_d3d_input_element{semantic, index, format, 0, offset, PLAT_D3D_INPUT_PER_VERTEX, 0};
    };
    // A transformed position is read as four floats. Other kinds read three, even where
    // position_bytes counts more, so the extra floats are skipped.
    out[0] = element("POSITION", 0, kind == kTransformed ? PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT : v3, 0);
    out[1] = element("NORMAL", 0, v3, normal ? p : 0);
    const uint32_t diffuse_at = p + (normal ? 12 : 0);
    out[2] = element("COLOR", 0, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, diffuse ? diffuse_at : 0);
    out[3] = element("COLOR", 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, specular ? diffuse_at + (diffuse ? 4 : 0) : 0);
    uint32_t offset = diffuse_at + (diffuse ? 4 : 0) + (specular ? 4 : 0);
    const uint32_t sets = (fvf >> 8) & 15;
    for (uint32_t k = 0; k < 4; ++k) {
        if (k >= sets) {
            out[4 + k] = element("TEXCOORD", k, f2, 0);
            continue;
        }
        uint32_t floats = (fvf >> (16 + 2 * k)) & 3;
        if (floats == 0) floats = 2;
        out[4 + k] = element("TEXCOORD", k, floats == 1 ? f1 : floats == 2 ? f2 : v3, offset);
        offset += 4 * floats;
    }
}

// Fills the vertex constants for one format code. Pretransformed vertices get identity matrices
// and flag 0x01; others get products and inverses of the current transforms. `cb` must hold
// FF_TRANSFORM_CB_SIZE bytes.
void ff_pack_transform(uint8_t* cb, uint32_t fvf) {
    // Fields skipped below, such as the eye position for transformed vertices or the fog values
    // with fog off, rely on this zero fill.
    std::memset(cb, 0, FF_TRANSFORM_CB_SIZE);
    const uint32_t* R = d3d8_GetRenderStates();
    uint32_t flags;
    if ((fvf & kPositionKindMask) == kTransformed) {
        // Identity equals its own inverse and transpose, so put_columns serves the normal matrices
        // too.
        for (uint32_t at : {kWorldViewProj, kWorld, kWorldInvTranspose, kWorldView, kWorldViewInvTranspose})
            put_columns(cb, at, kIdentity);
        flags = 0x01;
    } else {
        const float* W = transform_or_identity(256);
        const float* V = transform_or_identity(2);
        const float* P = transform_or_identity(3);
        float wv[16], wvp[16], w_inv[16], wv_inv[16], v_inv[16];
        // Row vectors pass through world, then view, then projection, so the factors stand in that
        // order.
        mat_mul(wv, W, V);
        mat_mul(wvp, wv, P);
        mat4_inverse(w_inv, W);
        mat4_inverse(wv_inv, wv);
        mat4_inverse(v_inv, V);
        put_columns(cb, kWorldViewProj, wvp);
        put_columns(cb, kWorld, W);
        put_inverse_transposed(cb, kWorldInvTranspose, w_inv);
        put_columns(cb, kWorldView, wv);
        put_inverse_transposed(cb, kWorldViewInvTranspose, wv_inv);
        // The last row of the inverse view is where the view-space origin lies in the world, that
        // is, the eye.
        put_f4(cb, kEyePos, v_inv[12], v_inv[13], v_inv[14], 1.0f);
        flags = 0;
    }
    put_f(cb, kScreenSize, static_cast<float>(d3d8_GetBackbufferWidth()));
    put_f(cb, kScreenSize + 4, static_cast<float>(d3d8_GetBackbufferHeight()));
    // These bits report which fields the vertex really has, since the layout supplies something
    // for absent ones too. Code 0x152 with R[137] set gives 0x02 | 0x08 | 0x10 = 0x1A.
    if (fvf & 0x40) flags |= 0x02;
    if (fvf & 0x80) flags |= 0x04;
    if (fvf & 0x10) flags |= 0x08;
    if (R && R[137]) flags |= 0x10;
    put_u(cb, kFlags, flags);
    if (R && R[28]) {
        // With R[35] set, ff_pack_pixel writes the fog mode to the pixel constants, so the vertex
        // side gets mode 0 here.
        const float w = R[35] != 0 ? 0.0f : static_cast<float>(R[140]);
        put_f4(cb, kVsFogParams, bits_float(R[36]), bits_float(R[37]), bits_float(R[38]), w);
    }
    for (uint32_t s = 0; s < 4; ++s) {
        put_columns(cb, kTexMat + 64 * s, transform_or_identity(16 + s));
        const uint32_t* T = d3d8_GetTSS(s);
        // Without stage state, stage s falls back to coordinate set s.
        put_u(cb, kTexCoordIndex + 4 * s, T ? T[11] : s);
    }
}

// Packs ambient, material and the enabled lights. `cb` must hold FF_LIGHTING_CB_SIZE bytes.
void ff_pack_lighting(uint8_t* cb) {
    std::memset(cb, 0, FF_LIGHTING_CB_SIZE);
    const uint32_t* R = d3d8_GetRenderStates();
    if (R) put_colour(cb, kGlobalAmbient, R[139]);
    if (const d3d8_material* m = d3d8_GetMaterial()) {
        put_f4(cb, kMatDiffuse, m->Diffuse);
        put_f4(cb, kMatAmbient, m->Ambient);
        put_f4(cb, kMatSpecular, m->Specular);
        put_f4(cb, kMatEmissive, m->Emissive);
        put_f(cb, kMatPower, m->Power);
    } else {
        // With no material set, diffuse and ambient are white; specular, emissive and power stay
        // zero from the memset.
        put_f4(cb, kMatDiffuse, 1, 1, 1, 1);
        put_f4(cb, kMatAmbient, 1, 1, 1, 1);
    }
    uint32_t written = 0;
    // The limit counts lights written, not indices tried, so disabled lights use no slot. If only
    // lights 0 and 3 are enabled, they land at 96 and 208.
    for (uint32_t i = 0; i < d3d8_GetNumLights() && written < 8; ++i) {
        const d3d8_light* l = d3d8_GetLight(i);
        if (!d3d8_GetLightEnable(i) || !l) continue;
        const uint32_t at = kLights + kLightBytes * written++;
        put_f4(cb, at, l->Position[0], l->Position[1], l->Position[2], static_cast<float>(l->Type));
        put_f4(cb, at + 16, l->Direction[0], l->Direction[1], l->Direction[2], l->Range);
        put_f4(cb, at + 32, l->Diffuse);
        put_f4(cb, at + 48, l->Ambient);
        put_f4(cb, at + 64, l->Specular);
        put_f4(cb, at + 80, l->Attenuation0, l->Attenuation1, l->Attenuation2, l->Falloff);
        // Theta and Phi are full cone angles; the cosines of their halves are stored, so the
        // shader can compare them with a dot product.
        put_f4(cb, at + 96, std::cos(l->Theta * 0.5f), std::cos(l->Phi * 0.5f), 0.0f, 0.0f);
    }
    put_u(cb, kNumLights, written);
}

// Packs texture factor, fog, alpha test and the four stages' settings. Parts that are switched off
// stay zero and leave their flag bit clear.
void ff_pack_pixel(uint8_t* cb) {
    std::memset(cb, 0, FF_PIXEL_CB_SIZE);
    const uint32_t* R = d3d8_GetRenderStates();
    uint32_t flags = 0;
    if (R) {
        put_colour(cb, kTexFactor, R[60]);
        if (R[28]) {
            const uint32_t c = R[34];
            put_f4(cb, kFogColor, static_cast<float>((c >> 16) & 255) / 255.0f,
                   static_cast<float>((c >> 8) & 255) / 255.0f, static_cast<float>(c & 255) / 255.0f, 1.0f);
            // One fog path is chosen: a nonzero R[35] sends the parameters and mode to the pixel
            // shader with flag 8, plus 16 if R[48] is set; otherwise flag 2 is set alone. Both
            // assign `flags` outright, so this must come before the bits ORed in below.
            if (R[35] != 0) {
                put_f4(cb, kPsFogParams, bits_float(R[36]), bits_float(R[37]), bits_float(R[38]),
                       static_cast<float>(R[35]));
                flags = 8 | (R[48] ? 16 : 0);
            } else {
                flags = 2;
            }
        }
        if (R[15]) {
            put_f(cb, kAlphaRef, static_cast<float>(R[24]) / 255.0f);
            put_u(cb, kAlphaFunc, R[25]);
            flags |= 1;
        }
        if (R[29]) flags |= 4;
    }
    put_u(cb, kPSFlags, flags);
    // Fallbacks for stage entries 1 to 6 that are zero: the first row for stage 0, the second for
    // later stages. A zero T[1] becomes 4 on stage 0 but 1 on stage 2.
    static const uint32_t kDefaults[2][6] = {{4, 2, 1, 2, 2, 1}, {1, 2, 1, 1, 2, 1}};
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t format = d3d8_base_format(d3d8_GetStageTexture(s));
        put_u(cb, kAlphaOnly + 4 * s, format == 0x19 || format == 0x1F ? 1 : 0);
        const uint32_t* T = d3d8_GetTSS(s);
        if (!T) {
            put_u(cb, kStageColor + 16 * s, 1);
            continue;
        }
        uint32_t v[6];
        for (uint32_t k = 0; k < 6; ++k) v[k] = T[1 + k] ? T[1 + k] : kDefaults[s ? 1 : 0][k];
        // The six values straddle two arrays: the first four fill the stage's kStageColor slot,
        // the last two begin its kStageAlpha slot.
        for (uint32_t k = 0; k < 4; ++k) put_u(cb, kStageColor + 16 * s + 4 * k, v[k]);
        put_u(cb, kStageAlpha + 16 * s, v[4]);
        put_u(cb, kStageAlpha + 16 * s + 4, v[5]);
    }
}

// Binds shaders, layout and constants for the coming draw. `value` is offered to the translated
// shaders first; if they decline, it is taken as a vertex format code. The pixel half below runs
// in either case.
void d3d8_shaders_prepare_draw(uint32_t value) {
    plat_d3d_device* dev = d3d8_GetD3D11Context();
    if (!dev) return;
    if (d3d8_vsh_prepare_draw(value)) {
        // The translated shader bound its own layout.
        release_uncached();
    } else if (g_vs) {
        dev->set_vertex_shader(g_vs);
        bool cached;
        plat_d3d_input_layout* layout = layout_for(dev, value, &cached);
        if (layout) {
            // The new layout is bound before the old uncached one is released. g_uncached_layout
            // is assigned last because release_uncached clears it.
            dev->set_input_layout(layout);
            // One made while the cache was full lives until another is bound.
            release_uncached();
            if (!cached) g_uncached_layout = layout;
        }
        if (g_vs_cb) fill_buffer(dev, g_vs_cb, ff_pack_transform, value);
        if (g_vs_light_cb) fill_buffer(dev, g_vs_light_cb, [](uint8_t* cb, uint32_t) { ff_pack_lighting(cb); }, 0);
        dev->set_vs_constants(0, g_vs_cb);
        dev->set_vs_constants(1, g_vs_light_cb);
    }
    if (!g_ps_cb) return;
    // With no shader for this key, the function returns and leaves the previous pixel shader and
    // constants bound.
    plat_d3d_pixel_shader* ps = ff_ps_get_shader(texture_key());
    if (!ps) return;
    dev->set_pixel_shader(ps);
    fill_buffer(dev, g_ps_cb, [](uint8_t* cb, uint32_t) { ff_pack_pixel(cb); }, 0);
    dev->set_ps_constants(0, g_ps_cb);
}

uint32_t ff_layout_cache_count() { return g_layout_cache_count; }

// Resetting the count also forgets recorded failures, so those codes are tried again on their next
// draw.
void ff_layouts_release() {
    for (uint32_t i = 0; i < g_layout_cache_count; ++i)
        if (g_layout_cache[i].layout) g_layout_cache[i].layout->release();
    g_layout_cache_count = 0;
    release_uncached();
}
