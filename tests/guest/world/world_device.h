// The world geometry draw on a device the graphics library made: the level's
// geometry set with library-made textures, vertex buffers over contiguous
// memory and index data, the render core's reset, shader selectors, fog
// mode and fog vector faked at their borders (each selection noted with the
// push buffer's position, so it lands in order among the decoded methods),
// and the decoded stream read back draw by draw.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/d3d/d3d_device.h"
#include "guest/d3d/library_fixture.h"
#include "guest/scene/world_buckets.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

namespace vavodo_test {

namespace world_device {

using scene::BucketDrawNode;
using scene::GeometryBuffer;
using scene::GeometrySet;
using scene::GeometryTexture;
using scene::WorldDrawBuckets;

// One decoded event: a method, or a shader selection (method kPixelShader
// or kVertexShader, data the shader number).
constexpr uint32_t kPixelShader = 0xFFFF0001, kVertexShader = 0xFFFF0002;

// The methods read back.
constexpr uint32_t kAlphaTest = 0x300, kAlphaFunc = 0x33C, kAlphaRef = 0x340, kCullEnable = 0x308;
constexpr uint32_t kBegin = 0x17FC, kIndex16 = 0x1800, kIndex32 = 0x1808;
constexpr uint32_t kStream0 = 0x1720, kFormat0 = 0x1760;
constexpr uint32_t kConstantSlot = 0x1EA4, kConstantWindow = 0xB80, kConstantEnd = 0xC80;
constexpr uint32_t stage_offset(uint32_t s) { return 0x1B00 + 0x40 * s; }
constexpr uint32_t stage_address(uint32_t s) { return 0x1B08 + 0x40 * s; }
constexpr uint32_t stage_filter(uint32_t s) { return 0x1B14 + 0x40 * s; }

// The states one strip was drawn with, as the stream set them last.
struct Drawn {
    uint32_t pixel = 0xFFFFFFFF, vertex = 0xFFFFFFFF;
    uint32_t stage0 = 0, stage1 = 0;      // texel offsets
    uint32_t address0 = 0, address1 = 0;  // address words
    uint32_t filter0 = 0, filter1 = 0;    // filter words
    uint32_t cull = 0xFFFFFFFF;           // cull enable
    uint32_t stream = 0, stride = 0;
    std::vector<uint32_t> indices;
};

class WorldDeviceTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ImagePlanter().roles();
        reset_ = std::make_unique<FakeFn>(0x000E1DE0, 0);
        pixel_ = std::make_unique<FakeFn>(0x000E1FC0, 0);
        vertex_ = std::make_unique<FakeFn>(0x000E2000, 0);
        fog_mode_ = std::make_unique<FakeFn>(0x000E1C10, 0);
        fog_vector_ = std::make_unique<FakeFn>(0x000E1C20, 0);
        pixel_->args(1).body([this](const FakeCall& c) { note(kPixelShader, c.arg(0)); });
        vertex_->args(1).body([this](const FakeCall& c) { note(kVertexShader, c.arg(0)); });
        fog_mode_->body([this](const FakeCall&) { g_eax = fog_mode; });
        fog_vector_->args(1).body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, 0.5f + k);
        });
        view = heap(0x700, 16);
        for (uint32_t k = 0; k < 16; k++) wrf(view + 0x570 + 4 * k, 1.0f + k);
        wr32(WorldDrawBuckets::kView, view);
        // A world whose render parameters the test sets (all channels still).
        world = heap(0x100);
        params = heap(world::WorldRenderParams::kBytes);
        wr32(world + world::World::kRenderParams, params);
        wrf(params + world::WorldRenderParams::kScaleDivisor, 2.0f);
        wr32(world::WorldGlobals::kWorld, world);
        wrf(world::WorldGlobals::kGameTime, 0.0f);
        wr32(WorldDrawBuckets::kAlphaRef, 0x41);
        wr32(WorldDrawBuckets::kCullMode, WorldDrawBuckets::kCullClockwise);
        wr32(WorldDrawBuckets::kUsedCount, 0);
    }
    void TearDown() override {
        reset_.reset();
        pixel_.reset();
        vertex_.reset();
        fog_mode_.reset();
        fog_vector_.reset();
        LibraryTest::TearDown();
    }

    // A geometry set of `textures` library-made 4 x 4 textures and the
    // 2T + 2 buffer pairs (device_records), with bucket tables of its own.
    void geometry(uint32_t textures) {
        set = heap(0x20);
        const uint32_t buckets = 2 * textures + 2;
        wr32(set + GeometrySet::kCount, textures);
        wr32(set + GeometrySet::kTextures, heap(GeometryTexture::kBytes * textures));
        wr32(set + GeometrySet::kVertexBuffers, heap(GeometryBuffer::kBytes * buckets));
        wr32(set + GeometrySet::kIndexBuffers, heap(GeometryBuffer::kBytes * buckets));
        device_records(set, textures);
        wr32(WorldDrawBuckets::kGeometry, set);
        wr32(WorldDrawBuckets::kSpecial, buckets);
        heads = heap(4 * buckets);
        used = heap(4 * buckets);
        wr32(WorldDrawBuckets::kHeads, heads);
        wr32(WorldDrawBuckets::kUsedArray, used);
        wr32(WorldDrawBuckets::kUsedCount, 0);
    }
    // The records of a geometry set made over the device: texture t's
    // header by the library's texture routine, bucket b's vertex buffer
    // over a contiguous block of its own, its indices 100 b, 100 b + 1, ...
    void device_records(uint32_t geometry_set, uint32_t textures) {
        texture_records = rd32(geometry_set + GeometrySet::kTextures);
        vertex_records = rd32(geometry_set + GeometrySet::kVertexBuffers);
        index_records = rd32(geometry_set + GeometrySet::kIndexBuffers);
        texels.clear();
        for (uint32_t t = 0; t < textures; t++) {
            const uint32_t r = texture_records + GeometryTexture::kBytes * t, pixels = block(64);
            GuestCall(0x00127827)
                .args({4, 4, 1, 0, 6, 0, r + GeometryTexture::kHeader, pixels, 16})
                .pops(36)
                .result(Result::Eax)
                .run();
            texels.push_back(rd32(r + GeometryTexture::kHeader + 4));
        }
        streams.clear();
        for (uint32_t b = 0; b < 2 * textures + 2; b++) {
            const uint32_t v = vertex_records + GeometryBuffer::kBytes * b, data = block(0x400);
            wr32(v, 1);
            wr32(v + 4, data & 0x0FFFFFFF);
            streams.push_back(data & 0x0FFFFFFF);
            const uint32_t indices = heap(2 * 64);
            for (uint32_t k = 0; k < 64; k++) wr16(indices + 2 * k, static_cast<uint16_t>(100 * b + k));
            wr32(index_records + GeometryBuffer::kBytes * b + GeometryBuffer::kData, indices);
        }
    }
    // A texture record's filter mode and magnification selector.
    void filters(uint32_t t, uint32_t mode, uint32_t selector) {
        wr32(texture_records + GeometryTexture::kBytes * t + GeometryTexture::kFilter, mode);
        wr32(texture_records + GeometryTexture::kBytes * t + GeometryTexture::kSecondFilter, selector);
    }
    struct NodeFields {
        uint32_t texture;
        int32_t second, alternative;
        uint32_t flags, first, count;
        uint16_t priority = 0;
    };
    // A draw node (in no bucket yet).
    uint32_t draw_node(uint32_t key, const NodeFields& s) {
        const uint32_t n = heap(BucketDrawNode::kBytes);
        wr32(n + BucketDrawNode::kTexture, s.texture);
        wr32(n + BucketDrawNode::kSecond, static_cast<uint32_t>(s.second));
        wr32(n + BucketDrawNode::kBucket, key);
        wr32(n + BucketDrawNode::kAlternative, static_cast<uint32_t>(s.alternative));
        wr32(n + BucketDrawNode::kFlags, s.flags);
        wr16(n + BucketDrawNode::kPriority, s.priority);
        wr32(n + BucketDrawNode::kFirstIndex, s.first);
        wr32(n + BucketDrawNode::kIndexCount, s.count);
        wr32(n + BucketDrawNode::kNext, 0);
        return n;
    }
    // A node appended to bucket `key` (the key listed at its first node).
    uint32_t node(uint32_t key, const NodeFields& s) {
        const uint32_t n = draw_node(key, s);
        uint32_t at = heads + 4 * key;
        if (rd32(at) == 0) {
            const uint32_t k = rd32(WorldDrawBuckets::kUsedCount);
            wr32(used + 4 * k, key);
            wr32(WorldDrawBuckets::kUsedCount, k + 1);
        }
        while (rd32(at) != 0) at = rd32(at) + BucketDrawNode::kNext;
        wr32(at, n);
        return n;
    }
    // The draw run on the device; the events it sent, shader selections in place.
    std::vector<PbCommand> draw() {
        return sent_by([] { GuestCall(0x000471F0).pops(0).result(Result::None).run(); });
    }
    // The events a run sent.
    template <typename Run>
    std::vector<PbCommand> sent_by(Run run) {
        marks_.clear();
        from_ = rd32(d3d::kDevice + d3d::kPut);
        run();
        std::vector<PbCommand> out;
        uint32_t at = from_;
        for (const Mark& m : marks_) {
            for (const PbCommand& c : decode_pushbuffer(at, m.put)) out.push_back(c);
            out.push_back({m.kind, m.shader});
            at = m.put;
        }
        for (const PbCommand& c : decode_pushbuffer(at, rd32(d3d::kDevice + d3d::kPut))) out.push_back(c);
        return out;
    }
    // The strips of an event list with the states each was drawn with.
    static std::vector<Drawn> draws_of(const std::vector<PbCommand>& events) {
        std::vector<Drawn> out;
        Drawn now;
        bool open = false;
        for (const PbCommand& c : events) {
            const uint32_t m = c.method;
            if (m == kPixelShader) now.pixel = c.data;
            else if (m == kVertexShader) now.vertex = c.data;
            else if (m == stage_offset(0)) now.stage0 = c.data;
            else if (m == stage_offset(1)) now.stage1 = c.data;
            else if (m == stage_address(0)) now.address0 = c.data;
            else if (m == stage_address(1)) now.address1 = c.data;
            else if (m == stage_filter(0)) now.filter0 = c.data;
            else if (m == stage_filter(1)) now.filter1 = c.data;
            else if (m == kCullEnable) now.cull = c.data;
            else if (m == kStream0) now.stream = c.data;
            else if (m == kFormat0) now.stride = c.data >> 8;
            else if (m == kBegin && c.data != 0) {
                EXPECT_EQ(c.data, 6u) << "a triangle strip";
                open = true;
                out.push_back(now);
                out.back().indices.clear();
            } else if (m == kBegin) {
                open = false;
            } else if (open && m == kIndex16) {
                out.back().indices.push_back(c.data & 0xFFFF);
                out.back().indices.push_back(c.data >> 16);
            } else if (open && m == kIndex32) {
                out.back().indices.push_back(c.data);
            }
        }
        return out;
    }
    // Each constant slot's loads, in order: the words after its 0x1EA4.
    static std::vector<std::vector<uint32_t>> loads_of(const std::vector<PbCommand>& events, uint32_t slot) {
        std::vector<std::vector<uint32_t>> out;
        for (size_t k = 0; k < events.size(); k++) {
            if (events[k].method != kConstantSlot || events[k].data != slot) continue;
            out.emplace_back();
            for (size_t j = k + 1; j < events.size() && events[j].method >= kConstantWindow &&
                                   events[j].method < kConstantEnd;
                 j++)
                out.back().push_back(events[j].data);
        }
        return out;
    }
    static size_t count(const std::vector<PbCommand>& events, uint32_t method) {
        size_t n = 0;
        for (const PbCommand& c : events) n += c.method == method;
        return n;
    }
    // Index words k .. k + n - 1 of bucket b.
    static std::vector<uint32_t> indices(uint32_t b, uint32_t k, uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(100 * b + k + i);
        return out;
    }

    uint32_t fog_mode = 0;
    uint32_t view = 0, world = 0, params = 0;
    uint32_t set = 0, texture_records = 0, vertex_records = 0, index_records = 0, heads = 0, used = 0;
    std::vector<uint32_t> texels, streams;
    std::unique_ptr<FakeFn> reset_, pixel_, vertex_, fog_mode_, fog_vector_;

private:
    struct Mark {
        uint32_t kind, shader, put;  // put: the push buffer's position at the selection
    };
    void note(uint32_t kind, uint32_t n) { marks_.push_back({kind, n, rd32(d3d::kDevice + d3d::kPut)}); }
    uint32_t from_ = 0;
    std::vector<Mark> marks_;
};

}  // namespace world_device
}  // namespace vavodo_test
