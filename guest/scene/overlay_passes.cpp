// Two passes the scene driver runs over the drawn world: the alpha-tested
// draw nodes the bucket insertion set aside, and the ground marks, each
// drawn again over its collected nodes with its texture projected from
// above where the depth is equal.
#include "guest/render/render_state.h"
#include "guest/render/trails.h"
#include "guest/scene/ground_marks.h"
#include "guest/scene/view_math.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::BucketDrawNode;
using scene::DrawGeometryRecord;
using scene::DrawTreeNode;
using scene::GeometryBuffer;
using scene::GeometrySet;
using scene::GeometryTexture;
using scene::GroundMarkInfo;
using scene::WorldDrawBuckets;
using scene::kOneBits;

namespace {

// Image constants.
constexpr uint32_t kAlphaPassW = 0x0018D738;  // fourth component of the alpha pass's colour
constexpr uint32_t kMarkScale = 0x0018AC38;   // over the mark's size: its texture scale

constexpr uint32_t kMethodAlphaFunction = 0x0004033C;
constexpr uint32_t kMethodAlphaReference = 0x00040340;
constexpr uint32_t kAlphaFunction = render::state_word(58);   // 0x124478
constexpr uint32_t kAlphaReference = render::state_word(61);  // 0x124484
constexpr uint32_t kGreater = 0x204, kEqual = 0x202;

constexpr uint32_t kViewRegisters = 96;  // four, the transposed world-to-screen matrix
constexpr uint32_t kColourRegister = 100;
constexpr uint32_t kMarkRegisters = 101;  // two, the first rows of the mark's texture matrix
constexpr uint32_t kAlphaShader = 1, kMarkShader = 2;
constexpr uint32_t kTriangleStrip = 6, kVertexStride = 32;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;
constexpr uint32_t kFlagsAtStart = 3;
constexpr uint32_t kHalfBits = 0x3F000000;

constexpr uint32_t kAlphaFrame = 0x50;  // matrix, then the colour
// The view matrix, the mark's texture matrix, its colour, its description.
constexpr uint32_t kMarkFrame = (64 + 64 + 16 + GroundMarkInfo::kBytes + 15) & ~15u;

void alpha_test_greater(uint32_t ra) {
    render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, ra);
    render::write_render_state(kMethodAlphaFunction, kGreater, kAlphaFunction, ra + 1);
    const uint32_t reference = rd32(WorldDrawBuckets::kAlphaRef);
    render::write_render_state(kMethodAlphaReference, reference, kAlphaReference, ra + 2);
}

// The view's world-to-screen matrix, transposed at `matrix`, into the four
// view registers.
void load_view_matrix(uint32_t matrix, uint32_t ra) {
    g_ecx = rd32(WorldDrawBuckets::kView);
    vavodo_call(sub_0004EB20, ra);
    const uint32_t source = g_eax;
    guest_copy_words(matrix, source, 16);
    vavodo_call_args(sub_000FF344, ra + 1, {matrix, matrix});
    g_ecx = kViewRegisters;
    g_edx = matrix;
    vavodo_call(sub_00116AA0, ra + 2);
}

void load_register(uint32_t reg, uint32_t vector, uint32_t ra) {
    g_ecx = reg;
    g_edx = vector;
    vavodo_call(sub_00116A40, ra);
}

// One strip of a draw node from its bucket's vertex and index buffers.
void draw_strip(uint32_t geometry, uint32_t node, uint32_t ra_stream, uint32_t ra_draw) {
    const uint32_t bucket = rd32(node + BucketDrawNode::kBucket);
    vavodo_call_args(sub_00116C70, ra_stream,
                     {0, rd32(geometry + GeometrySet::kVertexBuffers) + GeometryBuffer::kBytes * bucket, kVertexStride});
    const uint32_t indices =
        rd32(rd32(geometry + GeometrySet::kIndexBuffers) + GeometryBuffer::kBytes * bucket + GeometryBuffer::kData);
    vavodo_call_args(sub_001184E0, ra_draw,
                     {kTriangleStrip, rd32(node + BucketDrawNode::kIndexCount),
                      indices + 2 * rd32(node + BucketDrawNode::kFirstIndex)});
}

}  // namespace

// The alpha-tested draw nodes, blended over the opaque world.
void sub_00047E10() {
    const uint32_t head = rd32(WorldDrawBuckets::kAlphaHead);
    if (head == 0) {
        vavodo_ret();
        return;
    }
    vavodo_frame f = render::enter_trail_frame(kAlphaFrame);  // the scene passes share the trail pass's frame form
    const uint32_t matrix = f.local(0), colour = matrix + 64;
    wr32(colour, kOneBits);
    wr32(colour + 4, kOneBits);
    wr32(colour + 8, kOneBits);
    wr32(colour + 12, rd32(kAlphaPassW));
    vavodo_call(sub_000E1DE0, 0x00047E11);
    vavodo_call_args(sub_00114F20, 0x00047E12, {rd32(WorldDrawBuckets::kCullMode)});
    render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x00047E13);
    alpha_test_greater(0x00047E14);
    load_view_matrix(matrix, 0x00047E17);
    load_register(kColourRegister, colour, 0x00047E1A);
    vavodo_call_cdecl(sub_000E2000, 0x00047E1B, {kAlphaShader});

    const uint32_t geometry = rd32(WorldDrawBuckets::kGeometry);
    uint32_t cached = kFlagsAtStart;
    for (uint32_t node = head; node != 0; node = rd32(node + BucketDrawNode::kNext)) {
        vavodo_call_args(sub_00117AD0, 0x00047E1C,
                         {0, rd32(geometry + GeometrySet::kTextures) +
                                 GeometryTexture::kBytes * rd32(node + BucketDrawNode::kTexture) +
                                 GeometryTexture::kHeader});
        const uint32_t flags = rd32(node + BucketDrawNode::kFlags);
        if (flags != cached) {
            d3d::raise_dirty(1);
            wr32(render::stage_word(0, 0), (flags & BucketDrawNode::kWrapU) != 0 ? kAddressWrap : kAddressClamp);
            wr32(render::stage_word(0, 1), (flags & BucketDrawNode::kWrapV) != 0 ? kAddressWrap : kAddressClamp);
            const uint32_t cull = (flags & BucketDrawNode::kNoCull) != 0 ? 0 : rd32(WorldDrawBuckets::kCullMode);
            vavodo_call_args(sub_00114F20, 0x00047E1D, {cull});
            cached = flags;
        }
        draw_strip(geometry, node, 0x00047E1E, 0x00047E1F);
    }
    vavodo_frame_leave(&f, 0);
}

// The ground marks: per mark its texture, projected in x and y around its
// position, faded by its intensity, over each of its collected nodes.
void sub_00048000() {
    vavodo_call(sub_0004E040, 0x00048001);
    const int32_t count = static_cast<int32_t>(g_eax);
    if (count == 0) {
        vavodo_ret();
        return;
    }
    vavodo_frame f = render::enter_trail_frame(kMarkFrame);
    const uint32_t matrix = f.local(0), texture_matrix = matrix + 64, colour = matrix + 128, info = matrix + 144;
    vavodo_call(sub_000E1DE0, 0x00048002);
    vavodo_call_cdecl(sub_000E2000, 0x00048003, {kMarkShader});
    render::write_render_state(render::kMethodDepthWriteEnable, 0, render::kDepthWriteEnable, 0x00048004);
    render::write_render_state(render::kMethodDepthFunction, kEqual, render::kDepthFunction, 0x00048005);
    vavodo_call_args(sub_00114F20, 0x00048006, {rd32(WorldDrawBuckets::kCullMode)});
    alpha_test_greater(0x00048007);
    render::write_render_state(render::kMethodBlendEnable, 1, 0, 0x0004800A);
    wr32(render::stage_word(0, 0), kAddressClamp);
    wr32(render::stage_word(0, 1), kAddressClamp);
    wr32(render::stage_word(0, 3), 2);
    wr32(render::stage_word(0, 4), 2);
    wr32(render::stage_word(0, 5), 0);
    wr32(render::kBlendEnable, 1);
    d3d::raise_dirty(1);
    load_view_matrix(matrix, 0x0004800B);

    const uint32_t geometry = rd32(WorldDrawBuckets::kGeometry);
    for (int32_t i = 0; i < count; i++) {
        vavodo_call_cdecl(sub_0004E050, 0x0004800E, {static_cast<uint32_t>(i), info});
        vavodo_call_cdecl(sub_0004DF50, 0x0004800F, {rd32(info + GroundMarkInfo::kTexture)});
        // A mark whose texture number names no texture (the default -1, or
        // an empty table entry) would bind a header at 0x2C, in the null
        // page: it is drawn untextured instead.
        const uint32_t texture = g_eax;
        if (texture == 0)
            VAVODO_LOG_ONCE("[MARKS] mark %d has no texture: drawn untextured\n", i);
        vavodo_call_args(sub_00117AD0, 0x00048010, {0, texture ? texture + GeometryTexture::kHeader : 0});

        scene::set_identity(texture_matrix);
        g_ecx = texture_matrix;
        vavodo_call_args(sub_0001FF40, 0x00048011,
                         {scene::negated(rd32(info + GroundMarkInfo::kPosition)),
                          scene::negated(rd32(info + GroundMarkInfo::kPosition + 4)), 0});
        const uint32_t k = vavodo_bits(vavodo_f32(static_cast<double>(rdf(kMarkScale)) / rdf(info + GroundMarkInfo::kSize)));
        g_ecx = texture_matrix;
        vavodo_call_args(sub_0002B770, 0x00048012, {k, k, 0});
        g_ecx = texture_matrix;
        vavodo_call_args(sub_0001FF40, 0x00048013, {kHalfBits, kHalfBits, 0});
        vavodo_call_args(sub_000FF344, 0x00048014, {texture_matrix, texture_matrix});

        wr32(colour, 0);
        wr32(colour + 4, 0);
        wr32(colour + 8, 0);
        wr32(colour + 12, rd32(info + GroundMarkInfo::kIntensity));
        load_register(kColourRegister, colour, 0x00048015);
        g_ecx = kMarkRegisters;
        g_edx = texture_matrix;
        vavodo_call_args(sub_00116C30, 0x00048016, {8});

        const uint32_t nodes = rd32(info + GroundMarkInfo::kNodes);
        for (int32_t j = 0; j < static_cast<int32_t>(rd32(info + GroundMarkInfo::kNodeCount)); j++) {
            const uint32_t record = rd32(rd32(nodes + 4 * static_cast<uint32_t>(j)) + DrawTreeNode::kGeometry);
            for (uint32_t n = 0; n < rd32(record + DrawGeometryRecord::kNodeCount); n++)
                draw_strip(geometry, DrawGeometryRecord::node(record, n), 0x00048017, 0x00048018);
        }
    }
    vavodo_frame_leave(&f, 0);
}
