// The attenuation volume: the header bytes, the texels against the falloff
// formula with its constants planted odd (centre, corner, symmetry, the
// staging order), the real library fill and swizzle (the block un-swizzled
// here equals the staging buffer), and the registration call; the arena
// and the registration faked.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using V = AttenuationVolume;
const float kStep = 1.25f / 64.0f, kScale = 200.0f;  // R = 1.25, F = 0.125 (the planted roles)

class AttenuationVolumeTest : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        ImagePlanter().f32(0x00171134, kStep).f32(0x00170458, kScale);
        block_ = heap(V::kBytes, 128);
        arena_ = std::make_unique<FakeFn>(0x000E6F90, 0);
        arena_->args(2).body([this](const FakeCall&) { g_eax = block_; });
        enrol_ = std::make_unique<FakeFn>(0x000E2140, 0);
        enrol_->args(2);
        vavodo_fill(V::kHeader, 0xEE, V::kHeaderBytes);
        GuestCall(0x00046EA0).pops(0).result(Result::None).run();
    }
    static uint32_t texel(uint32_t x, uint32_t y, uint32_t z) { return rd8(V::kStaging + (z * 64 + y) * 64 + x); }
    static uint32_t reference(uint32_t x, uint32_t y, uint32_t z) {
        const double s = kStep, r = 1.25f, f = 0.125f;
        const double u = s * (2.0 * x) - r, v = s * (2.0 * y) - r, w = s * (2.0 * z) - r;
        const double a = std::min(std::max(r - std::sqrt(u * u + v * v + w * w), f), r);
        return static_cast<uint32_t>(static_cast<int32_t>(a * kScale)) & 0xFF;
    }
    // The cube's swizzle: the bits of x, y and z interleaved, x lowest.
    static uint32_t swizzled(uint32_t x, uint32_t y, uint32_t z) {
        uint32_t a = 0;
        for (uint32_t b = 0; b < 6; b++)
            a |= ((x >> b) & 1) << (3 * b) | ((y >> b) & 1) << (3 * b + 1) | ((z >> b) & 1) << (3 * b + 2);
        return a;
    }
    uint32_t block_ = 0;
    std::unique_ptr<FakeFn> arena_, enrol_;
};

TEST_F(AttenuationVolumeTest, HeaderIsAnXbVersionFiveTextureHeader) {
    EXPECT_EQ(rd8(V::kHeader), uint32_t{'x'});
    EXPECT_EQ(rd8(V::kHeader + 1), uint32_t{'b'});
    EXPECT_EQ(rd16(V::kHeader + 2), 5u);
    for (uint32_t k = 4; k < 0x2C; k++) EXPECT_EQ(rd8(V::kHeader + k), 0u) << k;
    EXPECT_NE(rd32(V::kResource + 0x0C), 0u);  // the library's format word
    ASSERT_EQ(arena_->count(), 1u);
    EXPECT_EQ(arena_->recorded()[0].arg(0), V::kBytes);
    EXPECT_EQ(arena_->recorded()[0].arg(1), 128u);
    ASSERT_EQ(enrol_->count(), 1u);
    EXPECT_EQ(enrol_->recorded()[0].arg(0), block_);
    EXPECT_EQ(enrol_->recorded()[0].arg(1), V::kHeader);
}

TEST_F(AttenuationVolumeTest, FalloffFromTheCentreToTheFloorInStagingOrder) {
    EXPECT_EQ(texel(32, 32, 32), 250u);                     // R · K
    EXPECT_EQ(texel(0, 0, 0), 25u);                         // F · K
    EXPECT_EQ(texel(63, 0, 0), reference(63, 0, 0));
    EXPECT_EQ(texel(40, 32, 32), reference(40, 32, 32));
    EXPECT_NE(texel(40, 32, 32), texel(32, 32, 32));
    uint32_t wrong = 0;
    for (uint32_t z = 0; z < 64; z++)
        for (uint32_t y = 0; y < 64; y++)
            for (uint32_t x = 0; x < 64; x++) {
                wrong += texel(x, y, z) != reference(x, y, z);
                if (x > 0) wrong += texel(x, y, z) != texel(64 - x, y, z);
                wrong += texel(x, y, z) != texel(y, z, x);
            }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(AttenuationVolumeTest, SwizzledBlockHoldsTheStagedTexels) {
    uint32_t wrong = 0;
    for (uint32_t z = 0; z < 64; z++)
        for (uint32_t y = 0; y < 64; y++)
            for (uint32_t x = 0; x < 64; x++) wrong += rd8(block_ + swizzled(x, y, z)) != texel(x, y, z);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
