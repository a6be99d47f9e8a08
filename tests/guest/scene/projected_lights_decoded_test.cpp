// The projected light pass on a device the library made: its states, the
// view and texture-matrix registers, the stage textures, streams and draws
// as the push buffer holds them, between the render core's calls (faked at
// their borders).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/d3d/push_words.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::BucketDrawNode;
using scene::DrawGeometryRecord;
using scene::GeometryBuffer;
using scene::GeometrySet;
using scene::GeometryTexture;
using scene::ProjectionEntry;
using scene::WorldDrawBuckets;

namespace VAVODO_TEST_FILE {

constexpr float kScale = 0.375f;  // the falloff scale, planted odd
constexpr uint32_t kSide = 4;

class ProjectedLightsDecoded : public LibraryTest {
protected:
    // A kSide x kSide A8R8G8B8 texture made by the library at `header`; its
    // texels' offset.
    uint32_t texture(uint32_t header) {
        const uint32_t texels = block(kSide * kSide * 4);
        GuestCall(0x00127827)
            .args({kSide, kSide, 1, 0, 6, 0, header, texels, kSide * 4})
            .pops(36)
            .result(Result::Eax)
            .run();
        return rd32(header + 4);
    }
    void plant() {
        ImagePlanter().f32(0x0018AC34, kScale);
        view_ = heap(scene::RenderView::kBytes);
        for (uint32_t i = 0; i < 16; i++) wrf(view_ + scene::RenderView::kWorldToScreen + 4 * i, float(i + 1));
        wr32(WorldDrawBuckets::kView, view_);
        wr32(WorldDrawBuckets::kCullMode, 0x900);
        wr32(WorldDrawBuckets::kSpecial, 4);  // n = 1: texture 1 is special
        falloff_ = texture(scene::kFalloffTexture);
        const uint32_t set = heap(0x20), textures = heap(2 * GeometryTexture::kBytes);
        wr32(set + GeometrySet::kTextures, textures);
        for (uint32_t t = 0; t < 2; t++)
            texels_[t] = texture(textures + GeometryTexture::kBytes * t + GeometryTexture::kHeader);
        const uint32_t vertices = block(8 * 32), vertex_buffers = heap(2 * GeometryBuffer::kBytes);
        vertices_ = vertices & 0x0FFFFFFF;
        wr32(vertex_buffers + GeometryBuffer::kBytes, 1);  // bucket 1's: one library reference
        wr32(vertex_buffers + GeometryBuffer::kBytes + 4, vertices_);
        wr32(set + GeometrySet::kVertexBuffers, vertex_buffers);
        const uint32_t index_buffers = heap(2 * GeometryBuffer::kBytes), indices = heap(32);
        for (uint16_t i = 0; i < 16; i++) wr16(indices + 2 * i, i);
        wr32(index_buffers + GeometryBuffer::kBytes + GeometryBuffer::kData, indices);
        wr32(set + GeometrySet::kIndexBuffers, index_buffers);
        wr32(WorldDrawBuckets::kGeometry, set);
        // One item at (10, -4, 0.5), radius 3, colour (0.25, 2.5, -1).
        const uint32_t item = heap(0x40);
        wrf(item + 0x08, 0.25f);
        wrf(item + 0x0C, 2.5f);
        wrf(item + 0x10, -1.0f);
        wrf(item + 0x14, 3.0f);
        wrf(item + 0x18, 10.0f);
        wrf(item + 0x1C, -4.0f);
        wrf(item + 0x20, 0.5f);
        // Nodes of bucket 1: texture 0 (flags 0), texture 1 (special,
        // flags 4), texture 0 alpha-tested (flags 4), four indices each.
        const uint32_t nodes[3][2] = {{0, 0}, {1, 4}, {0x80000000u, 4}};
        const uint32_t r = heap(DrawGeometryRecord::kNodes + BucketDrawNode::kBytes * 3);
        wr32(r + DrawGeometryRecord::kNodeCount, 3);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t d = DrawGeometryRecord::node(r, k);
            wr32(d + BucketDrawNode::kTexture, nodes[k][0]);
            wr32(d + BucketDrawNode::kFlags, nodes[k][1]);
            wr32(d + BucketDrawNode::kBucket, 1);
            wr32(d + BucketDrawNode::kFirstIndex, 2 * k);
            wr32(d + BucketDrawNode::kIndexCount, 4);
        }
        const uint32_t at = ProjectionEntry::entry(0);
        wr32(at + ProjectionEntry::kCount, 1);
        wr32(at + ProjectionEntry::kItems, item);
        wr32(at + ProjectionEntry::kGeometry, r);
        wr32(ProjectionEntry::kCountWord, 1);
        // Pixel shader 5 as its faked bind would leave it current: the
        // constant setter reads the definition of the device's shader.
        const uint32_t shader = heap(12), definition = heap(0x100);
        wr32(shader + 8, definition);
        wr32(d3d::kDevice + d3d::kPixelShader, shader);
    }
    // The view's world-to-screen matrix as registers 96-99: transposed.
    static Lines view_registers() {
        Lines out;
        for (uint32_t r = 0; r < 4; r++)
            out.push_back(vavodo_test::regf(96 + r, float(r + 1), float(r + 5), float(r + 9), float(r + 13)));
        return out;
    }
    // Registers `first` .. first + 3 of an identity.
    static Lines identity(uint32_t first) {
        Lines out;
        for (uint32_t r = 0; r < 4; r++)
            out.push_back(vavodo_test::regf(first + r, r == 0, r == 1, r == 2, r == 3));
        return out;
    }

    uint32_t view_ = 0, falloff_ = 0, texels_[2] = {}, vertices_ = 0;
};

TEST_F(ProjectedLightsDecoded, StatesRegistersAndDraws) {
    plant();
    WaterBorders lib;
    const uint32_t from = rd32(d3d::kDevice + d3d::kPut);
    GuestCall(0x00047950).pops(0).result(Result::None).run();
    // The item's matrix, transposed: u = (x - 10) s + 0.5 with s = 0.375 / 3
    // = 0.125, likewise v over y = -4 and w over z = 0.5.
    const float s = 0.125f;
    const Lines item = {regf(100, s, 0, 0, -0.75f), regf(101, 0, s, 0, 1.0f), regf(102, 0, 0, s, 0.4375f),
                        regf(103, 0, 0, 0, 1)};
    Lines falloff_stages;
    for (uint32_t k = 0; k < 3; k++)
        falloff_stages = falloff_stages + Lines{line("tex %u %08X", k, falloff_), line("tex %u off", k)};
    const std::string geometry = line("tex 3 %08X", texels_[0]), stream = line("stream 0 %08X 32", vertices_);
    // Texture 1 is special: its node only turns culling off (flags 4); the
    // alpha-tested node draws with texture 0's header.
    const Lines expected = Lines{"reset", "state 304 1", "state 348 1", "state 344 1", "state 354 202"} +
                           view_registers() + Lines{"vp 8", "pp 5"} + falloff_stages + item + identity(104) +
                           identity(108) +
                           Lines{geometry, "tex 3 off", stream, "drawi 6 0 1 2 3", "state 308 0", geometry, stream,
                                 "drawi 6 4 5 6 7", "tex 0 off", "tex 1 off", "tex 2 off", "tex 3 off"};
    EXPECT_EQ(lib.lines(), expected);
    // The falloff stages clamp to the border at the draws; wrap again after.
    std::vector<uint32_t> address[4];
    for (const PbCommand& c : decode_pushbuffer(from, rd32(d3d::kDevice + d3d::kPut)))
        if (c.method >= 0x1B00 && c.method < 0x1C00 && (c.method & 0x3F) == 0x08)
            address[(c.method - 0x1B00) / 0x40].push_back(c.data);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(address[k], std::vector<uint32_t>{0x00040404u}) << k;
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(render::stage_word(k, 0)), 1u) << k;
}

}  // namespace
