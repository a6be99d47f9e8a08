// State of the movie device: stored as the caller passes it and turned into
// Direct3D 11 state at the next draw, except the texture, stream, index and
// viewport bindings, which are bound at once.
#include "movie/d3d8_state.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_formats.h"
#include "movie/d3d8_palettes.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_textures.h"
#include "movie/gamma_pass.h"
#include "movie/nv2a_combiners.h"
#include "movie/vsh_translator.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

namespace d3d8_bind {
// The bindings sit in a named namespace rather than the anonymous one, which lets other sources
// link to them. A null slot means no texture is bound at that stage.
d3d8_texture* g_cur_textures[4];
d3d8_buffer* g_cur_vb;
uint32_t g_cur_vb_stride;
d3d8_buffer* g_cur_ib;
uint32_t g_cur_ib_base_vertex;
}  // namespace d3d8_bind
using namespace d3d8_bind;

namespace {

d3d8_device_record& rec() { return g_device_state; }
plat_d3d_device* context() { return g_device_state.device; }

// Direct3D 11 state objects and what they were made from.
plat_d3d_blend_state* g_blend_state;
// Zero is also the hash of all-zero states, so a match counts only while the state object exists;
// the raster hash follows the same rule.
uint32_t g_last_blend_hash;
plat_d3d_depth_state* g_ds_state;
plat_d3d_depth_desc g_last_ds_desc;
plat_d3d_raster_state* g_raster_state;
uint32_t g_last_raster_hash;
plat_d3d_sampler* g_sampler_states[4];

// Takes the pointer by reference and clears it after the release, so a second drop of the same
// slot does nothing.
template <class T>
void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}

// Both bounds are inclusive, and `otherwise` may lie outside them: callers with bounds 2 to 5 pass
// 1, so 0, 1 and 6 all come out as 1.
uint32_t in_range(uint32_t v, uint32_t lo, uint32_t hi, uint32_t otherwise) {
    return v >= lo && v <= hi ? v : otherwise;
}
// Colour blend factors with their alpha forms (source and destination
// colour become source and destination alpha).
uint32_t alpha_form(uint32_t factor) {
    switch (factor) {
        case 3: return 5;
        case 4: return 6;
        case 9: return 7;
        case 10: return 8;
        default: return factor;
    }
}

// D3D11_FILTER values of the stage filters.
constexpr uint32_t kFilterMinMagMipPoint = 0x00;
constexpr uint32_t kFilterMinPointMagLinearMipPoint = 0x04;
constexpr uint32_t kFilterMinLinearMagMipPoint = 0x10;
constexpr uint32_t kFilterMinMagLinearMipPoint = 0x14;
constexpr uint32_t kFilterMinMagMipLinear = 0x15;
constexpr uint32_t kFilterAnisotropic = 0x55;

// Rebuilds the blend object when the hash of five render states changes or no object exists.
// Values below 16 each keep to their own hex digit: R[27] = 1, R[19] = 5, R[20] = 6, R[171] = 1
// and R[168] = 15 give 0xF1651.
void apply_blend(plat_d3d_device* dev, const uint32_t* R) {
    const uint32_t hash = (R[171] << 12) ^ (R[168] << 16) ^ (R[19] << 4) ^ (R[20] << 8) ^ R[27];
    if (hash == g_last_blend_hash && g_blend_state) return;
    g_last_blend_hash = hash;
    drop(g_blend_state);
    plat_d3d_blend_desc d{};
    d.enable = R[27] != 0;
    d.src = in_range(R[19], 1, 11, 2);
    d.dst = in_range(R[20], 1, 11, 2);
    d.op = in_range(R[171], 2, 5, 1);
    // Direct3D 11 does not accept colour factors in the alpha slots, so source colour, 3, goes in
    // as source alpha, 5, while 2 or 5 passes unchanged.
    d.src_alpha = alpha_form(d.src);
    d.dst_alpha = alpha_form(d.dst);
    d.op_alpha = d.op;
    d.write_mask = R[168] & 15;
    // After a failure the new hash stays recorded but the pointer is null, so the next apply tries
    // the create again.
    if (uint32_t rc = dev->create_blend_state(d, &g_blend_state)) {
        g_blend_state = nullptr;
        mk_dbg("D3D8: CreateBlendState failed: 0x%08lX\n", static_cast<unsigned long>(rc));
    }
}

void apply_depth(plat_d3d_device* dev, const uint32_t* R) {
    plat_d3d_depth_desc d;
    std::memset(&d, 0, sizeof d);  // compared byte for byte, padding included
    d.depth_enable = R[7] != 0;
    d.depth_write = R[14] != 0 ? 1 : 0;
    // Direct3D 8 and 11 number the comparison functions alike from 1 to 8, so valid values pass
    // straight through; 0 or 9 becomes 4, less-or-equal. The stencil operations below match too,
    // with 1, keep, as their fallback.
    d.depth_func = in_range(R[23], 1, 8, 4);
    d.stencil_enable = R[52] != 0;
    d.stencil_read_mask = static_cast<uint8_t>(R[58]);
    d.stencil_write_mask = static_cast<uint8_t>(R[59]);
    d.front.fail = in_range(R[53], 2, 8, 1);
    d.front.depth_fail = in_range(R[54], 2, 8, 1);
    d.front.pass = in_range(R[55], 2, 8, 1);
    d.front.func = in_range(R[56], 1, 8, 4);
    d.back = d.front;
    if (g_ds_state && std::memcmp(&d, &g_last_ds_desc, sizeof d) == 0) return;
    drop(g_ds_state);
    if (uint32_t rc = dev->create_depth_state(d, &g_ds_state)) {
        g_ds_state = nullptr;
        mk_dbg("D3D8: CreateDepthStencilState failed: 0x%08lX\n", static_cast<unsigned long>(rc));
        return;
    }
    // Reached only after a successful create, so the remembered description is that of an object
    // that was really made.
    g_last_ds_desc = d;
}

void apply_raster(plat_d3d_device* dev, const uint32_t* R) {
    const uint32_t hash = (R[8] << 4) ^ R[22];
    if (hash == g_last_raster_hash && g_raster_state) return;
    g_last_raster_hash = hash;
    drop(g_raster_state);
    plat_d3d_raster_desc d{};
    // Point fill, 1, has no Direct3D 11 counterpart and is drawn as wireframe, 2; every other
    // value except 2 itself, 0 included, becomes solid, 3.
    d.fill = R[8] == 1 || R[8] == 2 ? 2 : 3;
    d.cull = R[22] == 1 ? 1 : R[22] == 2 ? 2 : 3;
    // The zeroed description would leave this off, and Direct3D 11 would then stop clipping
    // geometry against the near and far planes.
    d.depth_clip = 1;
    if (uint32_t rc = dev->create_raster_state(d, &g_raster_state)) {
        g_raster_state = nullptr;
        mk_dbg("D3D8: CreateRasterizerState failed: 0x%08lX\n", static_cast<unsigned long>(rc));
    }
}

}  // namespace

uint32_t dev_SetTransform(d3d8_device_object*, uint32_t index, const float* matrix) {
    ++g_d3d8_stats.transforms;
    // Bad arguments are dropped and still answered with D3D8_OK, as in the render state, stage
    // state and light calls below; the texture and palette calls return an error for a bad stage
    // or palette.
    if (index < 512 && matrix) std::memcpy(rec().transforms[index], matrix, sizeof rec().transforms[index]);
    return D3D8_OK;
}
uint32_t dev_GetTransform(d3d8_device_object*, uint32_t index, float* out) {
    if (index < 512 && out) std::memcpy(out, rec().transforms[index], sizeof rec().transforms[index]);
    return D3D8_OK;
}
uint32_t dev_SetRenderState(d3d8_device_object*, uint32_t index, uint32_t value) {
    ++g_d3d8_stats.render_states;
    if (index < 256) {
        rec().render_states[index] = value;
        // Each write to slots 200 to 253 marks the combiners dirty, even when it repeats the
        // stored value.
        if (index >= 200 && index <= 253) d3d8_combiners_mark_dirty();
    }
    return D3D8_OK;
}
uint32_t dev_GetRenderState(d3d8_device_object*, uint32_t index, uint32_t* out) {
    if (index < 256 && out) *out = rec().render_states[index];
    return D3D8_OK;
}
uint32_t dev_SetTextureStageState(d3d8_device_object*, uint32_t stage, uint32_t type, uint32_t value) {
    if (stage < 4 && type < 32) rec().stage_states[stage][type] = value;
    return D3D8_OK;
}
uint32_t dev_GetTextureStageState(d3d8_device_object*, uint32_t stage, uint32_t type, uint32_t* out) {
    if (stage < 4 && type < 32 && out) *out = rec().stage_states[stage][type];
    return D3D8_OK;
}

uint32_t dev_SetTexture(d3d8_device_object*, uint32_t stage, d3d8_texture* texture) {
    ++g_d3d8_stats.textures;
    if (stage > 3) return D3D8_E_INVALIDARG;
    // The slot keeps the pointer as passed and no reference is added here, unlike in GetTexture,
    // which adds one for its caller.
    g_cur_textures[stage] = texture;
    uint32_t& colour_op = rec().stage_states[stage][1];
    plat_d3d_device* dev = context();
    if (!texture) {
        plat_d3d_srv* none = nullptr;
        if (dev) dev->set_ps_views(stage, 1, &none);
        colour_op = 1;
        return D3D8_OK;
    }
    plat_d3d_srv* view = d3d8_base_srv(texture);
    if (d3d8_format_is_palettized(d3d8_base_format(texture))) d3d8_base_set_palette(texture, stage);
    if (view && dev) dev->set_ps_views(stage, 1, &view);
    // Binding turns a disabled stage, 1, into modulate, 4, and leaves other operations alone.
    // Unbinding overwrites the operation with 1, so a stage set to 2, unbound and bound again ends
    // at 4, not 2.
    if (colour_op == 1) colour_op = 4;
    return D3D8_OK;
}
uint32_t dev_GetTexture(d3d8_device_object*, uint32_t stage, d3d8_texture** out) {
    if (stage > 3 || !out) return D3D8_E_INVALIDARG;
    d3d8_texture* t = g_cur_textures[stage];
    if (t) t->vtbl->AddRef(t);
    *out = t;
    return D3D8_OK;
}

uint32_t dev_SetStreamSource(d3d8_device_object*, uint32_t stream, d3d8_buffer* buffer, uint32_t stride) {
    // Only stream 0 is kept. Other streams are accepted and ignored here, whereas GetStreamSource
    // rejects them.
    if (stream != 0) return D3D8_OK;
    g_cur_vb = buffer;
    g_cur_vb_stride = stride;
    if (buffer && context()) {
        const uint32_t offset = 0;
        context()->set_vertex_buffers(0, 1, &buffer->buffer, &stride, &offset);
    }
    return D3D8_OK;
}
uint32_t dev_GetStreamSource(d3d8_device_object*, uint32_t stream, d3d8_buffer** out, uint32_t* stride) {
    if (stream != 0 || !out) return D3D8_E_INVALIDARG;
    // The caller receives its own reference and has to release it; with no buffer bound it gets
    // null and D3D8_OK.
    if (g_cur_vb) g_cur_vb->vtbl->AddRef(g_cur_vb);
    *out = g_cur_vb;
    if (stride) *stride = g_cur_vb_stride;
    return D3D8_OK;
}
uint32_t dev_SetIndices(d3d8_device_object*, d3d8_buffer* buffer, uint32_t base_vertex) {
    g_cur_ib = buffer;
    // Only recorded, not bound: Direct3D 11 takes the base vertex as an argument of each indexed
    // draw, so the buffer itself is bound at offset 0.
    g_cur_ib_base_vertex = base_vertex;
    if (buffer && context())
        context()->set_index_buffer(buffer->buffer,
                                    buffer->format == 102 ? PLAT_DXGI_FORMAT_R32_UINT : PLAT_DXGI_FORMAT_R16_UINT, 0);
    return D3D8_OK;
}
uint32_t dev_GetIndices(d3d8_device_object*, d3d8_buffer** out, uint32_t* base_vertex) {
    if (!out) return D3D8_E_INVALIDARG;
    if (g_cur_ib) g_cur_ib->vtbl->AddRef(g_cur_ib);
    *out = g_cur_ib;
    if (base_vertex) *base_vertex = g_cur_ib_base_vertex;
    return D3D8_OK;
}

uint32_t dev_SetViewport(d3d8_device_object*, const d3d8_viewport* v) {
    if (!v) return D3D8_OK;
    // Recorded before the device check, so GetViewport returns the latest viewport even when there
    // is no device.
    rec().viewport = *v;
    if (context())
        context()->set_viewport(static_cast<float>(v->X), static_cast<float>(v->Y), static_cast<float>(v->Width),
                                static_cast<float>(v->Height), v->MinZ, v->MaxZ);
    return D3D8_OK;
}
uint32_t dev_GetViewport(d3d8_device_object*, d3d8_viewport* out) {
    if (out) *out = rec().viewport;
    return D3D8_OK;
}
uint32_t dev_SetMaterial(d3d8_device_object*, const d3d8_material* m) {
    if (m) rec().material = *m;
    return D3D8_OK;
}
uint32_t dev_GetMaterial(d3d8_device_object*, d3d8_material* out) {
    if (out) *out = rec().material;
    return D3D8_OK;
}
uint32_t dev_SetLight(d3d8_device_object*, uint32_t index, const d3d8_light* light) {
    if (index < 8 && light) rec().lights[index] = *light;
    return D3D8_OK;
}
uint32_t dev_GetLight(d3d8_device_object*, uint32_t index, d3d8_light* out) {
    if (index < 8 && out) *out = rec().lights[index];
    return D3D8_OK;
}
uint32_t dev_LightEnable(d3d8_device_object*, uint32_t index, int32_t enable) {
    if (index < 8) rec().light_enabled[index] = static_cast<uint32_t>(enable);
    return D3D8_OK;
}
uint32_t dev_SetVertexShader(d3d8_device_object*, uint32_t handle) {
    rec().vertex_shader = handle;
    return D3D8_OK;
}
uint32_t dev_GetVertexShader(d3d8_device_object*, uint32_t* out) {
    if (out) *out = rec().vertex_shader;
    return D3D8_OK;
}
uint32_t dev_SetVertexShaderConstant(d3d8_device_object*, int32_t first, const void* data, uint32_t count) {
    d3d8_vsh_set_constant(first, static_cast<const float*>(data), count);
    return D3D8_OK;
}
uint32_t dev_SetPixelShader(d3d8_device_object*, uint32_t handle) {
    rec().pixel_shader = handle;
    d3d8_combiners_set_pixel_shader(handle);
    return D3D8_OK;
}
uint32_t dev_GetPixelShader(d3d8_device_object*, uint32_t* out) {
    if (out) *out = rec().pixel_shader;
    return D3D8_OK;
}
uint32_t dev_SetPixelShaderConstant(d3d8_device_object*, uint32_t, const void*, uint32_t) { return D3D8_OK; }
uint32_t dev_SetGammaRamp(d3d8_device_object*, uint32_t, const void* ramp) {
    d3d8_gamma_set(static_cast<const uint16_t*>(ramp));
    return D3D8_OK;
}
uint32_t dev_GetGammaRamp(d3d8_device_object*, void* out) {
    d3d8_gamma_get(static_cast<uint16_t*>(out));
    return D3D8_OK;
}
uint32_t dev_SetPalette(d3d8_device_object*, uint32_t palette, const uint32_t* entries) {
    if (palette > 3) return D3D8_E_INVALIDARG;
    d3d8_SetPalette(palette, entries);
    // The new entries must be stored before this call, since the texture at the stage of the same
    // number was converted with the old ones.
    if (g_cur_textures[palette]) d3d8_refresh_palette(g_cur_textures[palette]);
    return D3D8_OK;
}

// The pointers returned by this and the following getters lead into the live record, not to
// copies, so later set calls show through them. An index out of range gives null.
const uint32_t* d3d8_GetRenderStates() { return rec().render_states; }
const uint32_t* d3d8_GetTSS(uint32_t stage) { return stage < 4 ? rec().stage_states[stage] : nullptr; }
d3d8_texture* d3d8_GetStageTexture(uint32_t stage) { return stage < 4 ? g_cur_textures[stage] : nullptr; }
const float* d3d8_GetTransform(uint32_t index) { return index < 512 ? rec().transforms[index] : nullptr; }
const d3d8_light* d3d8_GetLight(uint32_t index) { return index < 8 ? &rec().lights[index] : nullptr; }
uint32_t d3d8_GetLightEnable(uint32_t index) { return index < 8 ? rec().light_enabled[index] : 0; }
const d3d8_material* d3d8_GetMaterial() { return &rec().material; }
// The vertex format comes from the bound vertex buffer, not from the vertex shader handle; without
// a buffer it is 0.
uint32_t d3d8_GetCurrentFVF() { return g_cur_vb ? g_cur_vb->format : 0; }
uint32_t d3d8_GetNumLights() { return 8; }

// Nothing to prepare: the state objects are made by the first d3d8_states_apply that finds a
// device.
uint32_t d3d8_states_init() { return D3D8_OK; }

// Brings the three cached objects up to date, then binds them and makes the samplers. An object
// whose create failed is null and is skipped, which leaves the device with the state it had
// before.
void d3d8_states_apply() {
    plat_d3d_device* dev = context();
    if (!dev) return;
    const uint32_t* R = rec().render_states;
    apply_blend(dev, R);
    apply_depth(dev, R);
    apply_raster(dev, R);
    if (g_blend_state) {
        const float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        dev->set_blend_state(g_blend_state, factor, 0xFFFFFFFFu);
    }
    // The stencil reference, R[57], is passed at binding time and is not part of the depth
    // description, so changing it needs no new object.
    if (g_ds_state) dev->set_depth_state(g_ds_state, R[57]);
    if (g_raster_state) dev->set_raster_state(g_raster_state);
    for (uint32_t stage = 0; stage < 4; ++stage) d3d8_states_apply_sampler(stage);
}

// Unlike the blend, depth and raster objects, a sampler is not compared with its predecessor: each
// call releases the old one and makes another from the current stage states.
void d3d8_states_apply_sampler(uint32_t stage) {
    if (stage > 3) return;
    drop(g_sampler_states[stage]);
    plat_d3d_device* dev = context();
    if (!dev) return;
    const uint32_t* T = rec().stage_states[stage];
    plat_d3d_sampler_desc d{};
    // T[16] is the magnifying filter, T[17] the minifying one and T[18] the one between mip
    // levels. The last counts only when the first two are both 2: values 2, 1, 2 select point
    // minifying, linear magnifying and point mip.
    if (T[16] == 3 || T[17] == 3)
        d.filter = kFilterAnisotropic;
    else if (T[16] == 2 && T[17] == 2)
        d.filter = T[18] == 2 ? kFilterMinMagMipLinear : kFilterMinMagLinearMipPoint;
    else if (T[17] == 2)
        d.filter = kFilterMinLinearMagMipPoint;
    else if (T[16] == 2)
        d.filter = kFilterMinPointMagLinearMipPoint;
    else
        d.filter = kFilterMinMagMipPoint;
    d.address_u = in_range(T[13], 2, 5, 1);
    d.address_v = in_range(T[14], 2, 5, 1);
    d.address_w = 1;
    d.lod_bias = 0.0f;
    // An unset value of 0 is raised to 1, the lowest anisotropy Direct3D 11 defines.
    d.max_anisotropy = T[21] ? T[21] : 1;
    d.comparison = 1;
    d.min_lod = 0.0f;
    // Left at zero, this would hold sampling to the top mip level.
    d.max_lod = FLT_MAX;
    if (dev->create_sampler(d, &g_sampler_states[stage])) {
        g_sampler_states[stage] = nullptr;
        return;
    }
    dev->set_ps_samplers(stage, 1, &g_sampler_states[stage]);
}

// Resetting the hashes is not what forces a rebuild; the null pointers do, which is why the depth
// description can stay. The recorded states and bindings are not touched, so a later apply makes
// the same objects again.
void d3d8_states_shutdown() {
    drop(g_blend_state);
    drop(g_ds_state);
    drop(g_raster_state);
    for (auto*& s : g_sampler_states) drop(s);
    g_last_blend_hash = 0;
    g_last_raster_hash = 0;
}

// Inverts by cofactors: the transposed cofactor matrix divided by the determinant. Results gather
// in local arrays and are copied out last, so `out` may be the same matrix as `in`.
void mat4_inverse(float* out, const float* in) {
    // Cofactor C[i][j] of in: the signed determinant of the 3 x 3 minor
    // without row i and column j.
    float c[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float m[9];
            int k = 0;
            for (int r = 0; r < 4; ++r) {
                if (r == i) continue;
                for (int col = 0; col < 4; ++col) {
                    if (col == j) continue;
                    // Appends the kept entries row by row, so m[0] to m[2] are the minor's top
                    // row.
                    m[k++] = in[r * 4 + col];
                }
            }
            const float a = m[4] * m[8] - m[5] * m[7];
            const float b = m[3] * m[8] - m[5] * m[6];
            const float d = m[3] * m[7] - m[4] * m[6];
            // Expands along the minor's top row. For the diagonal matrix 2, 4, 5, 1 and i = j = 0,
            // a is 5 and the minor is 4 * 5 = 20.
            const float minor = m[0] * a - m[1] * b + m[2] * d;
            c[i * 4 + j] = ((i + j) & 1) ? -minor : minor;
        }
    }
    float det = 0.0f;
    // Expands along row 0, reusing its cofactors; the diagonal example gives 2 * 20 = 40.
    for (int j = 0; j < 4; ++j) det += in[j] * c[j];
    // A determinant this close to zero would make the division blow up, so the transpose is
    // returned instead, with no sign to the caller. A uniform scale of 0.00001 has determinant
    // 1e-15 and takes this path, while 0.001 gives 1e-9 and is inverted.
    if (std::fabs(det) < 1e-12f) {
        float t[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) t[i * 4 + j] = in[j * 4 + i];
        std::memcpy(out, t, sizeof t);
        return;
    }
    float r[16];
    // The swapped indices of c do the transposing. In the diagonal example r[0] is 20 / 40 = 0.5;
    // for an identity matrix with 7 at in[12], r[12] takes c[3] and becomes -7.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i * 4 + j] = c[j * 4 + i] / det;
    std::memcpy(out, r, sizeof r);
}
