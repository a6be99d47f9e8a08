// The projected light pass: the geometry of every projection entry drawn
// once more, additively and only where it is already drawn (depth equal),
// each of up to three items lighting it through a falloff texture mapped
// onto its sphere by a texture matrix, tinted by its colour.
#include "guest/render/render_state.h"
#include "guest/render/trails.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::BucketDrawNode;
using scene::DrawGeometryRecord;
using scene::DrawItem;
using scene::GeometryBuffer;
using scene::GeometrySet;
using scene::GeometryTexture;
using scene::ProjectionEntry;
using scene::WorldDrawBuckets;

namespace {

// The same address serves the model passes as K_half, so the scale computed from it below is 0.5 /
// radius.
constexpr uint32_t kFalloffScale = 0x0018AC34;  // f32
constexpr uint32_t kOneBits = 0x3F800000, kHalfBits = 0x3F000000;
// Each matrix fills four registers: the view takes 96 to 99, and item i takes 100 + 4 * i onward,
// so three items end at register 111.
constexpr uint32_t kViewRegister = 96, kItemRegister = 100;
constexpr uint32_t kVertexShader = 8, kPixelShader = 5;
constexpr uint32_t kDepthEqual = 0x202, kBlendOne = 1;
constexpr uint32_t kAddressBorder = 4, kAddressWrap = 1;
// The falloff texture occupies stages 0 to 2, one per item, which leaves stage 3 for the
// geometry's own texture.
constexpr uint32_t kFalloffStages = 3, kGeometryStage = 3;
constexpr uint32_t kTriangleStrip = 6, kVertexStride = 32;

// Frame locals (16-byte aligned).
constexpr uint32_t kView = 0x00, kMatrix = 0x40, kIdentity = 0x80, kColour = 0xC0, kBlack = 0xD0;
// Three 64-byte matrices and two 16-byte vectors: 192 + 32 = 224 bytes.
constexpr uint32_t kLocals = 0xE0;

void set_identity(uint32_t m) {
    // In a 4 x 4 matrix stored as 16 words, the diagonal is words 0, 5, 10 and 15, the multiples
    // of 5.
    for (uint32_t e = 0; e < 16; e++) wr32(m + 4 * e, e % 5 == 0 ? kOneBits : 0);
}

void load_matrix(uint32_t first_register, uint32_t m, uint32_t ra) {
    g_ecx = first_register;
    g_edx = m;
    vavodo_call(sub_00116AA0, ra);
}

// The three words are written straight into the stage's state block, so the stage's dirty bit has
// to be raised with them; stage 2 raises bit value 4.
void address_words(uint32_t stage, uint32_t mode) {
    for (uint32_t w = 0; w < 3; w++) wr32(render::stage_word(stage, w), mode);
    d3d::raise_dirty(1u << stage);
}

}  // namespace

// No arguments, no result.
void sub_00047950() {
    // With no entries the pass returns before it opens a frame or touches any render state.
    // Otherwise the shared state is set once, each entry loads its three item slots and then draws
    // its strips, and the textures are unbound at the end.
    const uint32_t entries = rd32(ProjectionEntry::kCountWord);
    if (entries == 0) {
        vavodo_ret();
        return;
    }
    vavodo_frame f = render::enter_trail_frame(kLocals);  // the passes share the trail pass's frame form
    const uint32_t view = f.local(kView), matrix = f.local(kMatrix), identity = f.local(kIdentity);
    const uint32_t colour = f.local(kColour), black = f.local(kBlack);

    g_ecx = rd32(WorldDrawBuckets::kView);
    vavodo_call(sub_0004EB20, 0x00047951);
    // The transpose below works in place, so it gets a frame copy and the view's own matrix stays
    // as it was. The copy also has to come before the next call replaces g_eax.
    for (uint32_t e = 0; e < 16; e++) wr32(view + 4 * e, rd32(g_eax + 4 * e));
    uint32_t flags_cache = 0;

    vavodo_call(sub_000E1DE0, 0x00047952);
    render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x00047953);
    render::write_render_state(render::kMethodBlendDestination, kBlendOne, render::kBlendDestination, 0x00047954);
    render::write_render_state(render::kMethodBlendSource, kBlendOne, render::kBlendSource, 0x00047955);
    // Equal depth limits the light to surfaces already visible, so this pass must produce the same
    // depths as the earlier draw of the same strips.
    render::write_render_state(render::kMethodDepthFunction, kDepthEqual, render::kDepthFunction, 0x00047956);
    vavodo_call_args(sub_000FF344, 0x00047957, {view, view});
    load_matrix(kViewRegister, view, 0x00047958);
    vavodo_call_cdecl(sub_000E2000, 0x00047959, {kVertexShader});
    vavodo_call_cdecl(sub_000E1FC0, 0x0004795A, {kPixelShader});
    for (uint32_t k = 0; k < kFalloffStages; k++) {
        vavodo_call_args(sub_00117AD0, 0x0004795B, {k, scene::kFalloffTexture});
        // Outside 0 to 1 the border colour is sampled; wrapping would repeat the falloff across
        // the world beyond the light's sphere.
        address_words(k, kAddressBorder);
        vavodo_call_args(sub_00115530, 0x0004795C, {k, 0});
    }
    set_identity(identity);
    for (uint32_t w = 0; w < 4; w++) wr32(black + 4 * w, 0);

    for (uint32_t e = 0; e < rd32(ProjectionEntry::kCountWord); e++) {
        const uint32_t entry = ProjectionEntry::entry(e);
        const uint32_t record = rd32(entry + ProjectionEntry::kGeometry);
        uint32_t items = rd32(entry + ProjectionEntry::kCount);
        // A fourth item would load registers 112 to 115 and colour slot 3, past the three the pass
        // sets up, so extra items are dropped and logged once.
        if (items > ProjectionEntry::kMaxItems) {
            VAVODO_LOG_ONCE("[LIGHTS] projection entry with %u items\n", items);
            items = ProjectionEntry::kMaxItems;
        }
        for (uint32_t i = 0; i < items; i++) {
            const uint32_t item = rd32(entry + ProjectionEntry::kItems + 4 * i);
            // World position to texture coordinate: move the light's centre to the origin, scale
            // by 0.5 / radius, then add 0.5. For a light at x = 10 with radius 4 the scale is
            // 0.125, so x = 6 gives 0, x = 10 gives 0.5 and x = 14 gives 1. The order matters:
            // adding the half before scaling would shrink it too.
            set_identity(matrix);
            g_ecx = matrix;
            vavodo_call_args(sub_0001FF40, 0x0004795D,
                             {vavodo_bits(-rdf(item + DrawItem::kX)), vavodo_bits(-rdf(item + DrawItem::kY)),
                              vavodo_bits(-rdf(item + DrawItem::kZ))});
            const uint32_t s = vavodo_bits(vavodo_f32(static_cast<double>(rdf(kFalloffScale)) /
                                                      static_cast<double>(rdf(item + DrawItem::kRadius))));
            g_ecx = matrix;
            vavodo_call_args(sub_0002B770, 0x0004795E, {s, s, s});
            g_ecx = matrix;
            vavodo_call_args(sub_0001FF40, 0x0004795F, {kHalfBits, kHalfBits, kHalfBits});
            // Transposed in place like the view matrix, because the registers take the matrix in
            // that layout.
            vavodo_call_args(sub_000FF344, 0x00047960, {matrix, matrix});
            load_matrix(kItemRegister + 4 * i, matrix, 0x00047961);
            wr32(colour, rd32(item + DrawItem::kRed));
            wr32(colour + 4, rd32(item + DrawItem::kGreen));
            wr32(colour + 8, rd32(item + DrawItem::kBlue));
            wr32(colour + 12, kOneBits);
            vavodo_call_args(sub_00119460, 0x00047962, {i, colour, 1});
        }
        // The shaders stay the same for every entry, so slots without an item get a black tint and
        // add no light. Left alone, they would keep the matrix and colour of an earlier entry.
        for (uint32_t i = items; i < ProjectionEntry::kMaxItems; i++) {
            load_matrix(kItemRegister + 4 * i, identity, 0x00047963);
            vavodo_call_args(sub_00119460, 0x00047964, {i, black, 1});
        }
        // All three item slots are loaded by now, so each strip is drawn once per entry, not once
        // per item.
        for (uint32_t k = 0; k < rd32(record + DrawGeometryRecord::kNodeCount); k++) {
            const uint32_t d = DrawGeometryRecord::node(record, k);
            const uint32_t flags = rd32(d + BucketDrawNode::kFlags);
            // The cull mode is sent only when the flags change, and the cached value carries over
            // from one entry to the next.
            if (flags != flags_cache) {
                flags_cache = flags;
                vavodo_call_args(sub_00114F20, 0x00047965,
                                 {(flags & BucketDrawNode::kNoCull) ? 0u : rd32(WorldDrawBuckets::kCullMode)});
            }
            const uint32_t texture = rd32(d + BucketDrawNode::kTexture);
            const uint32_t t = texture & ~BucketDrawNode::kAlphaTested, q = rd32(WorldDrawBuckets::kSpecial);
            // Nodes whose texture matches the special word are left out. The halving is an integer
            // division, so for t = 4 the values 5, 10 and 11 all skip the node.
            if (q == t + 1 || q / 2 == t + 1) continue;
            const uint32_t set = rd32(WorldDrawBuckets::kGeometry), bucket = rd32(d + BucketDrawNode::kBucket);
            vavodo_call_args(sub_00117AD0, 0x00047966,
                             {kGeometryStage, rd32(set + GeometrySet::kTextures) + GeometryTexture::kBytes * texture +
                                                  GeometryTexture::kHeader});
            vavodo_call_args(sub_00116C70, 0x00047967,
                             {0, rd32(set + GeometrySet::kVertexBuffers) + GeometryBuffer::kBytes * bucket,
                              kVertexStride});
            const uint32_t indices =
                rd32(rd32(set + GeometrySet::kIndexBuffers) + GeometryBuffer::kBytes * bucket + GeometryBuffer::kData);
            // Indices are two bytes each, so a first index of 30 starts 60 bytes into the bucket's
            // index data.
            vavodo_call_args(sub_001184E0, 0x00047968,
                             {kTriangleStrip, rd32(d + BucketDrawNode::kIndexCount),
                              indices + 2 * rd32(d + BucketDrawNode::kFirstIndex)});
        }
    }

    // Later passes use these stages too, so the falloff texture is unbound and the border
    // addressing goes back to wrap.
    for (uint32_t k = 0; k < kFalloffStages; k++) {
        vavodo_call_args(sub_00117AD0, 0x00047969, {k, 0});
        address_words(k, kAddressWrap);
    }
    vavodo_call_args(sub_00117AD0, 0x0004796A, {kGeometryStage, 0});
    vavodo_frame_leave(&f, 0);
}
