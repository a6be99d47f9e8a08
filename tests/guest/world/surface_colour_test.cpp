// The surface colour under a point: no record, the vertex colours, the
// matrix projection's wrap, the planar projection's limits, the common
// tail and a texture index that names no record; the sampler and the
// integer conversion faked.
#include <gtest/gtest.h>

#include <cmath>

#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class SurfaceColour : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        ImagePlanter::natural().roles();
        ImagePlanter::natural().f64(0x0018AC48, 0.75).f32(0x00170A60, 1.0f / 256).f32(0x001706A4, 0.0625f);
        sampler_ = std::make_unique<FakeFn>(0x000E25B0, 12);
        sampler_->body([this](const FakeCall& c) {
            samples.push_back({c.ecx, rdf(c.esp + 8), rdf(c.esp + 12)});
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, sampled[k]);
            g_eax = c.arg(0);
        });
        truncate_ = std::make_unique<FakeFn>(0x0001FD70, 0);
        truncate_->args(1).body([](const FakeCall& c) { g_eax = static_cast<uint32_t>(static_cast<int32_t>(rdf(c.esp + 4))); });
        world_ = heap(World::kHeaderBytes);
        records_ = heap(84 * 3);
        for (uint32_t k = 0; k < 3; k++) wr32(records_ + 84 * k + 0x0C, 0xFFFFFFFF), wr32(records_ + 84 * k + 0x50, 0xFFFFFFFF);
        resources_ = heap(WorldRenderResources::kBytes);
        textures_ = heap(128 * 3);
        wr32(resources_ + WorldRenderResources::kTextureCount, 3);
        wr32(resources_ + WorldRenderResources::kTextures, textures_);
        wr32(world_ + World::kColours, records_);
        wr32(world_ + World::kHighestColour, 2);
        wr32(world_ + World::kResources, resources_);
        publish(world_);
        tri_ = heap(CollisionTriangle::kBytes);
        const float v[3][3] = {{0, 0, 0}, {1, 3, 0}, {4, 0, 0}};
        for (uint32_t k = 0; k < 3; k++)
            for (uint32_t c = 0; c < 3; c++) wrf(tri_ + 16 * k + 4 * c, v[k][c]);
        out_ = heap(32);
    }
    uint32_t record(uint32_t k) const { return records_ + 84 * k; }
    void run(int16_t index, const Vec4& p) {
        wr16(tri_ + CollisionTriangle::kColourIndex, static_cast<uint16_t>(index));
        vavodo_fill(out_, 0xEE, 32);
        GuestCall(0x00041DC0).ecx(tri_).args({vec(p), out_, out_ + 4, out_ + 20, out_ + 28}).pops(20)
            .result(Result::None).run();
    }
    float colour(uint32_t k) const { return rdf(out_ + 4 + 4 * k); }
    struct Sample {
        uint32_t texture;
        float u, v;
    };
    std::vector<Sample> samples;
    float sampled[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::unique_ptr<FakeFn> sampler_, truncate_;
    uint32_t world_ = 0, records_ = 0, resources_ = 0, textures_ = 0, tri_ = 0, out_ = 0;
};

TEST_F(SurfaceColour, NoRecordIsOpaqueWhiteWithoutTexture) {
    for (int16_t index : {int16_t{-1}, int16_t{3}}) {
        run(index, {1, 1, 0, 1});
        EXPECT_EQ(rd32(out_), 0u) << index;
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(colour(k), 1.0f) << index;
        EXPECT_EQ(rd32(out_ + 20), 0xEEEEEEEEu);
        EXPECT_EQ(rd8(out_ + 28), 0xEEu);
    }
    EXPECT_TRUE(samples.empty());
}

// White vertex colours with H 1: 255 S on three components and S in the
// alpha, which the tail does not raise to F.
TEST_F(SurfaceColour, VertexColoursBlendAtThePoint) {
    for (uint32_t k = 0; k < 3; k++) wr32(tri_ + CollisionTriangle::kColours + 4 * k, 0xFFFFFFFF);
    run(1, {1, 1, 0, 1});
    EXPECT_FLOAT_EQ(colour(0), 255.0f / 256);
    EXPECT_FLOAT_EQ(colour(2), 255.0f / 256);
    EXPECT_FLOAT_EQ(colour(3), 1.0f / 256);
    EXPECT_EQ(rd32(out_), 0u);
    EXPECT_EQ(rd8(out_ + 28), 0u);
    EXPECT_EQ(rd32(out_ + 20), 0xEEEEEEEEu);
    // A at red, B green, C blue: P = B is B's colour; the tail lifts the zeros to F.
    wr32(tri_ + 0x30, 0x000000FF), wr32(tri_ + 0x34, 0x0000FF00), wr32(tri_ + 0x38, 0x00FF0000);
    run(1, {1, 3, 0, 1});
    EXPECT_EQ(colour(0), 0.0625f);
    EXPECT_FLOAT_EQ(colour(1), 255.0f / 256);
    EXPECT_EQ(colour(2), 0.0625f);
}

// The identity matrix, P (-0.25, 2.5): u 0.75, v 2.5 mod 0.75 = 0.25, sampled at H - v.
TEST_F(SurfaceColour, MatrixProjectionWraps) {
    for (uint32_t k = 0; k < 16; k++) wrf(WorldGlobals::kTextureMatrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    wr32(record(2) + 0x50, 2);
    sampled[0] = -1.0f, sampled[1] = 5.0f, sampled[3] = 7.0f;
    run(2, {-0.25f, 2.5f, 9, 1});
    EXPECT_EQ(rdf(out_ + 20), 0.75f);
    EXPECT_EQ(rdf(out_ + 24), 0.25f);
    EXPECT_EQ(rd8(out_ + 28), 1u);
    EXPECT_EQ(rd32(out_), textures_ + 256);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].texture, textures_ + 256);
    EXPECT_EQ(samples[0].u, 0.75f);
    EXPECT_EQ(samples[0].v, 0.75f);
    // The common tail on three components only.
    EXPECT_EQ(colour(0), 0.0625f);
    EXPECT_EQ(colour(1), 1.0f);
    EXPECT_EQ(colour(2), 0.75f);
    EXPECT_EQ(colour(3), 7.0f);
    run(2, {-1.5f, 0.5f, 9, 1});
    EXPECT_EQ(rdf(out_ + 20), 0.5f);
}

// D·U negative: a is the literal 0; D·V negative: b is L (planted 0.125).
TEST_F(SurfaceColour, PlanarProjectionLimits) {
    ImagePlanter().f32(0x0018AC58, 0.125f);
    const uint32_t r = record(0);
    wr32(r + 0x0C, 1);
    wrf(r + 0x10, 1), wrf(r + 0x1C, 0.5f);   // U along x, kU 0.5
    wrf(r + 0x24, 1), wrf(r + 0x2C, 0.25f);  // V along y, kV 0.25
    wrf(r + 0x30, 3), wrf(r + 0x34, 5), wrf(r + 0x38, 0.5f), wrf(r + 0x3C, 0.25f);
    wrf(r + 0x40, 2), wrf(r + 0x44, 4), wrf(r + 0x48, 1), wrf(r + 0x4C, 2);
    run(0, {-2, -2, 0, 1});
    EXPECT_EQ(rdf(out_ + 20), 1 + 2 * (0.5f + 0.0f * 3));
    EXPECT_EQ(rdf(out_ + 24), 2 + 4 * (0.25f + 5 * 0.125f));
    EXPECT_EQ(rd8(out_ + 28), 0u);
    EXPECT_EQ(rd32(out_), textures_ + 128);
    run(0, {1, 2, 0, 1});  // a = 0.25, b = 0.125 (= L, kept)
    EXPECT_EQ(rdf(out_ + 20), 1 + 2 * (0.5f + 0.25f * 3));
}

// A texture index that names no record counts as -1: the next mode.
TEST_F(SurfaceColour, TextureIndexOutsideTheRecordsCountsAsNone) {
    for (uint32_t k = 0; k < 16; k++) wrf(WorldGlobals::kTextureMatrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    wr32(record(0) + 0x0C, 3);  // the first invalid index
    wr32(record(0) + 0x50, 2);  // the last valid one
    testing::internal::CaptureStderr();
    run(0, {0.5f, 0.5f, 0, 1});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd8(out_ + 28), 1u);
    EXPECT_EQ(rd32(out_), textures_ + 256);
    EXPECT_NE(log.find("[WORLD] surface colour record names texture 3 of 3"), std::string::npos) << log;
    wr32(record(0) + 0x50, 0x80000000);
    run(0, {0.5f, 0.5f, 0, 1});
    EXPECT_EQ(rd32(out_), 0u);  // vertex colours
}

// L, H, S and F planted odd (R in the matrix case): the blend with
// "1 - x" as H - x, the byte scale S, the tail's F and H; s and t from the
// real blend coordinates, which read L and H as their Z and O.
TEST_F(SurfaceColour, OddConstantsFollowTheBlend) {
    ImagePlanter().roles();  // L 0.125, H 1.25
    ImagePlanter().f32(0x00170A60, 0.01171875f).f32(0x001706A4, 0.375f);
    wr32(tri_ + 0x30, 0x00102030), wr32(tri_ + 0x34, 0x00FF0010), wr32(tri_ + 0x38, 0x00405060);
    const uint32_t st = heap(8), p = vec({1.5f, 0.75f, 0, 1});
    GuestCall(0x00040CF0).ecx(tri_).args({p, st, st + 4}).pops(12).result(Result::None).run();
    const float s = rdf(st), t = rdf(st + 4), h = 1.25f, scale = 0.01171875f, floor = 0.375f;
    const float ca[3] = {0x30, 0x20, 0x10}, cb[3] = {0x10, 0x00, 0xFF}, cc[3] = {0x60, 0x50, 0x40};
    run(1, {1.5f, 0.75f, 0, 1});
    for (uint32_t k = 0; k < 3; k++) {
        const float x = (h - t) * ca[k] + t * cc[k];
        float c = ((h - s) * x + s * cb[k]) * scale;
        if (c < floor) c = floor;
        else if (c > h) c = h;
        EXPECT_EQ(colour(k), c) << k;
    }
    const float x = (h - t) * 1.0f + t * 1.0f;
    EXPECT_EQ(colour(3), ((h - s) * x + s * 1.0f) * scale);  // the alpha, below F, not limited
}

class SurfaceColourDeathTest : public WorldBench {};
TEST_F(SurfaceColourDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x00041E60, 0x00041E74, 0x000424BF}); }

}  // namespace
