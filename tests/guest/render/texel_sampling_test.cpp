// Texel sampling of "xb" textures: the dispatcher by kind, the one-byte
// sampler and the colour-block sampler against hand-decoded texels, with the
// coordinates at and past the texture's edges (clamped) and a texture of no
// texels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/render/xb_texture.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kLock = 0x001189A0;
constexpr uint32_t kLockedPitch = 0x200;  // not the width: the samplers do not use it

struct Rgba {
    float r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
const Rgba kMidGrey = {0.5f, 0.5f, 0.5f, 1.0f};

// Odd image constants: byte scale 1/16, five- and six-bit scales 1/32 and
// 1/64, third 1/4, unsigned correction 2^16; K_half 0.625, K_one 1.25.
void plant_constants() {
    ImagePlanter()
        .roles()
        .f32(0x00170A60, 0.0625f)
        .f32(0x0017C040, 0.03125f)
        .f32(0x00171194, 0.015625f)
        .f32(0x0017231C, 0.25f)
        .f32(0x00170628, 65536.0f);
}

class TexelSampling : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_constants();
        data_ = heap(0x1000);
        lock_ = std::make_unique<FakeFn>(kLock, 20);
        lock_->body([this](const FakeCall& c) {
            wr32(c.arg(2), kLockedPitch);
            wr32(c.arg(2) + 4, data_);
        });
    }
    uint32_t file(uint32_t width, uint32_t height, uint32_t kind) {
        const uint32_t f = heap(0x80);
        wr32(f + render::xb::kWidth, width);
        wr32(f + render::xb::kHeight, height);
        wr32(f + render::xb::kKind, kind);
        return f;
    }
    Rgba sample(uint32_t address, uint32_t f, float u, float v) {
        const uint32_t out = heap(16);
        for (uint32_t k = 0; k < 16; k += 4) wr32(out + k, 0xDEADBEEF);
        GuestCall(address).ecx(f).args({out, vavodo_bits(u), vavodo_bits(v)}).pops(12).result(Result::None).run();
        return {rdf(out), rdf(out + 4), rdf(out + 8), rdf(out + 12)};
    }

    uint32_t data_ = 0;
    std::unique_ptr<FakeFn> lock_;
};

// 256 x 4 texels, byte (row, column) = (column + 7 row) & 0xFF; s = byte / 16.
TEST_F(TexelSampling, OneBytePerTexel) {
    const uint32_t f = file(256, 4, 13);
    for (uint32_t row = 0; row < 4; row++)
        for (uint32_t column = 0; column < 256; column++) wr8(data_ + 256 * row + column, (column + 7 * row) & 0xFF);
    struct Case {
        const char* name;
        float u, v;
        uint32_t row, column;
    } cases[] = {
        {"first texel", 0.0f, 0.0f, 0, 0},
        {"u 0.999 on 256 texels: column 255", 0.999f, 0.0f, 0, 255},
        {"v 0.999 on 4 rows: row 3, rows width bytes apart", 0.5f, 0.999f, 3, 128},
        {"u 1.0: the first column past the edge, clamped", 1.0f, 0.25f, 1, 255},
        {"u -0.5 clamped to the first column", -0.5f, 0.5f, 2, 0},
        {"u 1.5 clamped to the last column", 1.5f, 0.5f, 2, 255},
        {"v 1.5 and -0.5 clamped to the last and first rows", 0.25f, 1.5f, 3, 64},
        {"v -0.5", 0.25f, -0.5f, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock_->calls.clear();
        const float s = static_cast<float>((c.column + 7 * c.row) & 0xFF) * 0.0625f;
        EXPECT_EQ(sample(0x000E20B0, f, c.u, c.v), (Rgba{s, s, s, 1.0f}));
        ASSERT_EQ(lock_->calls.size(), 1u);
        EXPECT_EQ(lock_->calls[0].arg(0), f + 44);
        EXPECT_EQ(lock_->calls[0].arg(1), 0u);
        EXPECT_EQ(lock_->calls[0].arg(3), 0u);
        EXPECT_EQ(lock_->calls[0].arg(4), 0xE0u);
    }
}

// 8 x 8 texels in 2 x 2 blocks, row-major. Block 3 (texels 4-7, 4-7):
// c0 = (31, 32, 1) > c1 = (3, 8, 5): four colours. Block 0: c0 = c1, three
// colours. Block 2: c0 = 0x0001 < c1 = 0x8000 unsigned (not signed): three
// colours. Block 1 is never the one sampled.
TEST_F(TexelSampling, ColourBlocks) {
    const uint32_t f = file(8, 8, 17);
    auto block = [this](uint32_t index, uint16_t c0, uint16_t c1, uint32_t indices) {
        const uint32_t at = data_ + 8 * index;
        wr16(at, c0);
        wr16(at + 2, c1);
        wr32(at + 4, indices);
    };
    const uint16_t grey565 = 10 << 11 | 20 << 5 | 6;
    block(0, grey565, grey565, 0x0000000E);            // texel (0, 0): 2, (0, 1): 3
    block(1, 0xFFFF, 0x0000, 0xFFFFFFFF);
    block(2, 0x0001, 0x8000, 0x01000002);              // (0, 0): 2; (3, 0): 1
    block(3, 31 << 11 | 32 << 5 | 1, 3 << 11 | 8 << 5 | 5, 0x800000E4);  // (0, 0..3): 0, 1, 2, 3; (3, 3): 2

    // Hand-decoded colours of block 3 (scales 1/32, 1/64; third 1/4).
    const Rgba c0 = {0.96875f, 0.5f, 0.03125f, 1.25f}, c1 = {0.09375f, 0.125f, 0.15625f, 1.25f};
    const Rgba c2 = {0.5078125f, 0.28125f, 0.0546875f, 1.25f}, c3 = {0.2890625f, 0.1875f, 0.0859375f, 1.25f};
    // Block 0: (10/32, 20/64, 6/32) twice; the sum times K_half 0.625.
    const Rgba mean = {0.390625f, 0.390625f, 0.234375f, 1.25f};
    // Block 2: c0 (0, 0, 1/32), c1 (0.5, 0, 0).
    const Rgba high = {0.5f, 0.0f, 0.0f, 1.25f};
    const Rgba low_mean = {0.3125f, 0.0f, 0.01953125f, 1.25f};
    struct Case {
        const char* name;
        float u, v;
        Rgba want;
    } cases[] = {
        {"four colours: index 0", 0.5f, 0.5f, c0},
        {"index 1", 0.625f, 0.5f, c1},
        {"index 2: (2 c0 + c1) / 3", 0.75f, 0.5f, c2},
        {"index 3: (c0 + 2 c1) / 3", 0.875f, 0.5f, c3},
        {"texel (3, 3) of the block", 0.999f, 0.999f, c2},
        {"c0 = c1: index 2 the mean", 0.0f, 0.0f, mean},
        {"c0 = c1: index 3 transparent black", 0.125f, 0.0f, {0, 0, 0, 0}},
        {"c1 above c0 unsigned: three colours", 0.0f, 0.5f, low_mean},
        {"u -0.5, v 1.5 clamped to texel (7, 0)", -0.5f, 1.5f, high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock_->calls.clear();
        EXPECT_EQ(sample(0x000E21A0, f, c.u, c.v), c.want);
        ASSERT_EQ(lock_->calls.size(), 1u);
        EXPECT_EQ(lock_->calls[0].arg(0), f + 44);
        EXPECT_EQ(lock_->calls[0].arg(4), 0xA0u);
    }
}

// The dispatcher: kinds 13 and 17 hand (out, u, v) on with the file as
// `this`; every other kind answers mid grey without locking.
TEST_F(TexelSampling, ByKind) {
    FakeFn bytes(0x000E20B0, 12), blocks(0x000E21A0, 12);
    for (uint32_t kind : {13u, 17u}) {
        SCOPED_TRACE(kind);
        const uint32_t f = file(4, 4, kind), out = heap(16);
        GuestCall(0x000E25B0).ecx(f).args({out, vavodo_bits(0.25f), vavodo_bits(0.75f)}).pops(12).run();
        const FakeFn& sampler = kind == 13 ? bytes : blocks;
        ASSERT_EQ(sampler.calls.size(), 1u);
        EXPECT_EQ(sampler.calls[0].ecx, f);
        EXPECT_EQ(sampler.calls[0].args, (std::vector<uint32_t>{out, vavodo_bits(0.25f), vavodo_bits(0.75f)}));
    }
    for (uint32_t kind : {10u, 12u, 14u, 16u, 18u, 0x8000000Du}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(sample(0x000E25B0, file(4, 4, kind), 0.25f, 0.25f), kMidGrey);
    }
    EXPECT_EQ(bytes.calls.size(), 1u);
    EXPECT_EQ(blocks.calls.size(), 1u);
    EXPECT_EQ(lock_->calls.size(), 0u) << "nothing locked";
}

// A texture of no texels answers mid grey from either sampler, without
// locking.
TEST_F(TexelSampling, EmptyTextures) {
    struct Case {
        uint32_t sampler, width, height;
    } empty[] = {{0x000E20B0, 0, 4}, {0x000E20B0, 4, 0}, {0x000E21A0, 0, 8}, {0x000E21A0, 8, 0}};
    for (const Case& c : empty) {
        SCOPED_TRACE(testing::Message() << std::hex << c.sampler << " " << c.width << " x " << c.height);
        EXPECT_EQ(sample(c.sampler, file(c.width, c.height, 13), 0.5f, 0.5f), kMidGrey);
    }
    EXPECT_EQ(lock_->calls.size(), 0u) << "nothing locked";
}

}  // namespace
