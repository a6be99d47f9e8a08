// The world geometry pass: the fixed states of the pass, the view matrix,
// the fog vector and the animated world texture matrix loaded into vertex
// constants, then the used buckets drawn in filing order by the scene's
// bucket loop on this routine's frame.
#include "guest/render/render_state.h"
#include "guest/scene/world_buckets.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;
using scene::WorldBucketLoopFrame;
using scene::WorldDrawBuckets;

namespace {

constexpr uint32_t kTextureScale = 0x0018AC38;  // f32: numerator of the texture scale
constexpr uint32_t kPhaseFactor = 0x00171130;   // f32
constexpr uint32_t kAlphaGreater = 0x204;
constexpr uint32_t kMethodAlphaFunction = 0x0004033C, kMethodAlphaReference = 0x00040340;
constexpr uint32_t kAlphaFunction = render::state_word(58), kAlphaReference = render::state_word(61);
constexpr uint32_t kFogEnable = render::state_word(92);
constexpr uint32_t kDeferredDirty = 0x2000;
constexpr uint32_t kLinear = 2;
constexpr uint32_t kViewSlot = 96, kFogSlot = 100, kTextureSlot = 101, kTextureWords = 8;
constexpr uint32_t kChannelBytes = 12;
constexpr uint32_t kRa = 0x000471F1;  // placeholders

// Frame locals: the bucket loop's words first (at its frame offsets), then
// the matrices and records the set-up fills.
constexpr uint32_t kFog = 0x20, kView = 0x40, kTexture = 0x80, kParams = 0xC0;
constexpr uint32_t kLocals = kParams + WorldRenderParams::kBytes;

constexpr uint32_t kOneBits = 0x3F800000;

// One animation channel's value at whole time t: the base plus the
// amplitude times the sine of the phase through the channel's period of
// 1000 p time units. A period of 0 has no phase; it is taken as 0.
float channel(uint32_t c, int32_t t) {
    const int32_t length = static_cast<int32_t>(1000u * rd32(c));
    const double amplitude = rdf(c + 4), base = rdf(c + 8);
    double phase = 0.0;
    if (length != 0)  // never -1: a multiple of 1000
        phase = 2.0 * static_cast<double>(rdf(kPhaseFactor)) * static_cast<double>(t % length) /
                static_cast<double>(length);
    return vavodo_f32(base + amplitude * rc_sin(phase));
}

void rotate(uint32_t m, float angle, uint32_t ra) {
    g_ecx = m;
    vavodo_call_args(sub_0002B680, ra, {vavodo_bits(angle)});
}

// The world texture matrix: scaled by the level's texture scale, turned by
// the fourth channel, moved by the second and third, turned by the first.
void load_texture_matrix(uint32_t m, uint32_t params) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;  // chop for this one conversion
    const int32_t t = vavodo_fist32(rdf(WorldGlobals::kGameTime));
    g_fp_control_word = saved;
    float w[4];
    for (uint32_t k = 0; k < 4; k++) w[k] = channel(params + WorldRenderParams::kChannels + kChannelBytes * k, t);

    for (uint32_t e = 0; e < 16; e++) wr32(m + 4 * e, e % 5 == 0 ? kOneBits : 0);
    const uint32_t k = vavodo_bits(vavodo_f32(static_cast<double>(rdf(kTextureScale)) /
                                              static_cast<double>(rdf(params + WorldRenderParams::kScaleDivisor))));
    g_ecx = m;
    vavodo_call_args(sub_0002B770, kRa + 10, {k, k, 0});
    rotate(m, w[3], kRa + 11);
    wrf(m + 4 * 12, w[1]);
    wrf(m + 4 * 13, w[2]);
    rotate(m, w[0], kRa + 12);
    vavodo_call_cdecl(sub_000445C0, kRa + 13, {m});
    vavodo_call_args(sub_000FF344, kRa + 14, {m, m});
    g_ecx = kTextureSlot;
    g_edx = m;
    vavodo_call_args(sub_00116C30, kRa + 15, {kTextureWords});
}

}  // namespace

// No arguments, no result; nothing restored at the end.
void sub_000471F0() {
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(kLocals, 16);
    const uint32_t view = f + kView;

    vavodo_call(sub_000E1DE0, kRa + 0);
    vavodo_call_args(sub_00114F20, kRa + 1, {rd32(WorldDrawBuckets::kCullMode)});
    render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, kRa + 2);
    render::write_render_state(kMethodAlphaFunction, kAlphaGreater, kAlphaFunction, kRa + 3);
    render::write_render_state(kMethodAlphaReference, rd32(WorldDrawBuckets::kAlphaRef), kAlphaReference, kRa + 4);
    for (uint32_t w = 3; w <= 5; w++) wr32(render::stage_word(1, w), kLinear);
    d3d::raise_dirty(2);

    g_ecx = rd32(WorldDrawBuckets::kView);
    vavodo_call(sub_0004EB20, kRa + 5);
    for (uint32_t e = 0; e < 16; e++) wr32(view + 4 * e, rd32(g_eax + 4 * e));
    vavodo_call_args(sub_000FF344, kRa + 6, {view, view});
    g_ecx = kViewSlot;
    g_edx = view;
    vavodo_call(sub_00116AA0, kRa + 7);

    if (rd8(WorldGlobals::kFogOn) != 0) {
        wr32(kFogEnable, 1);
        d3d::raise_dirty(kDeferredDirty);
        vavodo_call_cdecl(sub_000E1C20, kRa + 8, {f + kFog});
        g_ecx = kFogSlot;
        g_edx = f + kFog;
        vavodo_call(sub_00116A40, kRa + 9);
    }
    vavodo_call_cdecl(sub_00044080, kRa + 16, {f + kParams});
    load_texture_matrix(f + kTexture, f + kParams);

    // The loop's words: no bucket done, flags no node is expected to carry,
    // and defined filters for a first textured bucket whose record names none.
    wr32(f + WorldBucketLoopFrame::kDone, 0);
    wr32(f + WorldBucketLoopFrame::kFlagsCache, 0xFFFFFFFFu);
    wr32(f + WorldBucketLoopFrame::kMagFilter, 1);
    wr32(f + WorldBucketLoopFrame::kMinFilter, 1);
    wr32(f + WorldBucketLoopFrame::kMipFilter, 0);
    scene::draw_world_buckets(rd32(WorldDrawBuckets::kUsedArray), f);

    vavodo_locals_release(mark);
    vavodo_ret();
}
