// The world geometry pass's loop over the used buckets: a bucket's first
// node sets stage 0 (texture, filters) for the whole bucket, each node its
// addressing, culling and second stage; the two special buckets are drawn
// untextured. The filter mode goes through the image's jump table.
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::BucketDrawNode;
using scene::GeometryBuffer;
using scene::GeometrySet;
using scene::GeometryTexture;
using scene::WorldBucketLoopFrame;
using scene::WorldDrawBuckets;

namespace {

// The table is read from guest memory at run time, and its words are matched by address against
// kFilterCases, so the mapping from mode to filters follows the loaded table and is not fixed
// here.
constexpr uint32_t kFilterTable = 0x0004792C;  // 6 x u32: case bodies by filter mode
constexpr uint32_t kFilterModes = 6;
constexpr uint32_t kTriangleStrip = 6, kVertexStride = 32;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;

// (min, mip) of each case body of the filter table.
struct FilterCase {
    uint32_t target, min, mip;
};
// The targets are distinct, so a table word matches at most one row, and table entries holding the
// same address share that row's filters.
constexpr FilterCase kFilterCases[] = {
    {0x000476A4, 1, 0}, {0x000476B2, 2, 0}, {0x000476C4, 1, 1}, {0x000476CE, 2, 1}, {0x000476DC, 2, 2},
};

// Records are 128 bytes with the header at 0x2C, so number 2 gives textures + 0x12C. The number
// must already be in range.
uint32_t texture_header(uint32_t textures, uint32_t number) {
    return textures + GeometryTexture::kBytes * number + GeometryTexture::kHeader;
}

// With fog on: 4 or 3 by the current render mode; else 0.
uint32_t lit_vertex_shader(uint32_t ra) {
    // With fog off the render mode is not queried at all. `ra` is passed in so that each call site
    // keeps its own return address.
    if (rd8(render::FogState::kOn) == 0) return 0;
    vavodo_call(sub_000E1C10, ra);
    return g_eax != 0 ? 4 : 3;
}

// Indices are 16-bit, hence the doubling: a first index of 10 starts 20 bytes into the bucket's
// index data.
void draw_strip(uint32_t index_data, uint32_t node, uint32_t ra) {
    vavodo_call_args(sub_001184E0, ra,
                     {kTriangleStrip, rd32(node + BucketDrawNode::kIndexCount),
                      index_data + 2 * rd32(node + BucketDrawNode::kFirstIndex)});
}

// The stage-0 set-up of a normal bucket from its first node's texture; a
// table word that is none of the case bodies is answered (the guest jumps
// there) before anything is written, else 0.
uint32_t set_stage0(uint32_t frame, uint32_t texture) {
    // Any value other than 0 or 1 leaves the frame's mag word as it was, so the bucket inherits
    // the filter of an earlier one or the pass's initial value.
    const uint32_t second = rd32(texture + GeometryTexture::kSecondFilter);
    if (second == 0) wr32(frame + WorldBucketLoopFrame::kMagFilter, 1);
    if (second == 1) wr32(frame + WorldBucketLoopFrame::kMagFilter, 2);
    const uint32_t mode = rd32(texture + GeometryTexture::kFilter);
    // A mode of 6 or more skips the table and keeps the min and mip words already in the frame.
    if (mode < kFilterModes) {
        const uint32_t target = rd32(kFilterTable + 4 * mode);
        bool known = false;
        for (const FilterCase& c : kFilterCases) {
            if (c.target != target) continue;
            wr32(frame + WorldBucketLoopFrame::kMinFilter, c.min);
            wr32(frame + WorldBucketLoopFrame::kMipFilter, c.mip);
            known = true;
        }
        // This return must stay ahead of the stage writes, so that the code jumped to finds the
        // stage-0 words untouched.
        if (!known) return target;
    }
    wr32(render::stage_word(0, 4), rd32(frame + WorldBucketLoopFrame::kMinFilter));
    wr32(render::stage_word(0, 3), rd32(frame + WorldBucketLoopFrame::kMagFilter));
    d3d::raise_dirty(1);
    wr32(render::stage_word(0, 5), rd32(frame + WorldBucketLoopFrame::kMipFilter));
    return 0;
}

// A node's second-stage texture number, -1 for none; a number past the
// texture records (level data) names none either.
uint32_t stage1_texture(uint32_t node, uint32_t field, uint32_t count) {
    const uint32_t t = rd32(node + field);
    // The all-ones word has to be let through before the range test. With 40 textures, 39 passes
    // and 40 becomes none.
    if (t == 0xFFFFFFFFu || t < count) return t;
    VAVODO_LOG_ONCE("[WORLD] draw node with stage-1 texture %d of %u taken as none\n", static_cast<int32_t>(t), count);
    return 0xFFFFFFFFu;
}

// Flags of 5 (kWrapU and kNoCull) give wrap in U, clamp in V and a cull argument of 0. Without
// kNoCull the pass-wide cull mode word is used.
void apply_flags(uint32_t flags) {
    d3d::raise_dirty(1);
    wr32(render::stage_word(0, 0), (flags & BucketDrawNode::kWrapU) ? kAddressWrap : kAddressClamp);
    d3d::raise_dirty(1);
    wr32(render::stage_word(0, 1), (flags & BucketDrawNode::kWrapV) ? kAddressWrap : kAddressClamp);
    vavodo_call_args(sub_00114F20, 0x00047642,
                     {(flags & BucketDrawNode::kNoCull) ? 0u : rd32(WorldDrawBuckets::kCullMode)});
}

// Both directions share one address mode. Stage 1 raises dirty value 2, where the stage-0 writes
// raise 1.
void set_stage1(uint32_t header, uint32_t address_mode, uint32_t ra) {
    vavodo_call_args(sub_00117AD0, ra, {1, header});
    wr32(render::stage_word(1, 0), address_mode);
    wr32(render::stage_word(1, 1), address_mode);
    d3d::raise_dirty(2);
}

}  // namespace

namespace scene {

uint32_t draw_world_buckets(uint32_t cursor, uint32_t frame) {
    const uint32_t set = rd32(WorldDrawBuckets::kGeometry);
    const uint32_t texture_count = rd32(set + GeometrySet::kCount);
    const uint32_t textures = rd32(set + GeometrySet::kTextures);
    const uint32_t vertex_buffers = rd32(set + GeometrySet::kVertexBuffers);
    const uint32_t index_buffers = rd32(set + GeometrySet::kIndexBuffers);
    // The used count is reread on every turn and compared as signed, so zero or less draws
    // nothing. Cursor and done count advance together in the loop header, which also covers the
    // `continue` of the special buckets; an early return leaves the done count at the unfinished
    // bucket.
    for (; static_cast<int32_t>(rd32(frame + WorldBucketLoopFrame::kDone)) <
           static_cast<int32_t>(rd32(WorldDrawBuckets::kUsedCount));
         cursor += 4, wr32(frame + WorldBucketLoopFrame::kDone, rd32(frame + WorldBucketLoopFrame::kDone) + 1)) {
        const uint32_t bucket = rd32(cursor);
        const uint32_t first = rd32(rd32(WorldDrawBuckets::kHeads) + 4 * bucket);
        const uint32_t special = rd32(WorldDrawBuckets::kSpecial);
        // The bucket number also selects the vertex and index buffers. The vertex buffer is passed
        // on as its record's address, while the index data pointer is loaded out of its record.
        const uint32_t vertices = vertex_buffers + GeometryBuffer::kBytes * bucket;
        const uint32_t index_data = rd32(index_buffers + GeometryBuffer::kBytes * bucket + GeometryBuffer::kData);
        // With 40 textures the special word is 82, so buckets 81 and 40 match. They skip the
        // filter, flag and stage-1 work, and leave the flags cache as it is.
        if (special == bucket + 1 || special / 2 == bucket + 1) {
            vavodo_call_cdecl(sub_000E1FC0, 0x00047643, {0});
            vavodo_call_args(sub_00116C70, 0x00047644, {0, vertices, kVertexStride});
            for (uint32_t s = first; s != 0; s = rd32(s + BucketDrawNode::kNext)) draw_strip(index_data, s, 0x00047645);
            continue;
        }
        // The first node is read without a zero test, so a used bucket must have at least one.
        // Multiplying by 128 shifts bit 31 out of the 32-bit result, so the alpha-tested mark does
        // not disturb the address.
        const uint32_t texture = textures + GeometryTexture::kBytes * rd32(first + BucketDrawNode::kTexture);
        if (const uint32_t target = set_stage0(frame, texture)) return target;
        vavodo_call_args(sub_00117AD0, 0x00047646, {0, texture + GeometryTexture::kHeader});
        vavodo_call_args(sub_00116C70, 0x00047647, {0, vertices, kVertexStride});
        for (uint32_t d = first; d != 0; d = rd32(d + BucketDrawNode::kNext)) {
            const uint32_t flags = rd32(d + BucketDrawNode::kFlags);
            // The cache lives in the pass's frame and carries over from bucket to bucket, so it
            // holds only while nothing else in the loop changes stage-0 addressing or culling.
            if (flags != rd32(frame + WorldBucketLoopFrame::kFlagsCache)) {
                wr32(frame + WorldBucketLoopFrame::kFlagsCache, flags);
                apply_flags(flags);
            }
            // Both numbers are checked before the choice, so an out-of-range second texture falls
            // through to the alternative, and then to the single-texture case.
            const uint32_t second = stage1_texture(d, BucketDrawNode::kSecond, texture_count);
            const uint32_t alternative = stage1_texture(d, BucketDrawNode::kAlternative, texture_count);
            uint32_t shader;
            // The second texture wins when a node has both. It is clamped, and uses the same
            // vertex shader choice as a node without one; the alternative is wrapped and has its
            // own shaders 5 to 7.
            if (second != 0xFFFFFFFFu) {
                set_stage1(texture_header(textures, second), kAddressClamp, 0x00047648);
                vavodo_call_cdecl(sub_000E1FC0, 0x00047649, {3});
                shader = lit_vertex_shader(0x0004764A);
            } else if (alternative != 0xFFFFFFFFu) {
                set_stage1(texture_header(textures, alternative), kAddressWrap, 0x0004764B);
                vavodo_call_cdecl(sub_000E1FC0, 0x0004764C, {4});
                shader = 5;
                if (rd8(render::FogState::kOn) != 0) {
                    vavodo_call(sub_000E1C10, 0x0004764D);
                    shader = g_eax != 0 ? 7 : 6;
                }
            } else {
                vavodo_call_cdecl(sub_000E1FC0, 0x0004764E, {1});
                shader = lit_vertex_shader(0x0004764F);
            }
            vavodo_call_cdecl(sub_000E2000, 0x00047650, {shader});
            draw_strip(index_data, d, 0x00047651);
        }
    }
    return 0;
}

}  // namespace scene
