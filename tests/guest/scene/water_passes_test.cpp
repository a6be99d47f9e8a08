// The reflection and first-layer passes over two keys: their calls in order
// (states, textures, programs, registers, streams, draws), the stage words
// and dirty bits they leave, the first layer's ripple-map keys, fog programs
// and the bits it clears.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterConstants;
using scene::WaterMaps;

namespace {


uint32_t key_texture(uint32_t key) { return kWaterTextureRecords + 128 * key + 0x2C; }

class WaterPasses : public WaterPassesStart<GuestCodeTest> {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_passes();
        for (uint32_t s = 0; s < 4; s++)
            for (uint32_t w = 0; w < 20; w++) wr32(render::stage_word(s, w), 0xA5A5A5A5);
        wr32(d3d::kDirtyWord, 0x40000000);
    }
    // The core after register 100 (and before any register 101), then the strip.
    static Lines core(uint32_t s) {
        return {reg(102, 0, 0, rd32(s + 0x0C), 0), line("run 103 %08X 128", 0x0040E9C8 + 512 * rd32(s + 4)),
                line("stream 0 %08X 24", s + 0x30)};
    }
    static std::string draw(uint32_t s) { return line("draw 6 0 %u", rd32(s + 0x1C)); }
    Lines screen() const {
        return {"target 00000000 00000000", "clip 1 0 0 0 640 480", line("view %08X 640 480 4B7FFFFF", view_)};
    }
    void expect_transposed(const WaterCalls& lib) const {
        ASSERT_FALSE(lib.matrices.empty());
        for (uint32_t r = 0; r < 4; r++)
            for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(lib.matrices[0][4 * r + c], float(4 * c + r));
    }
};

TEST_F(WaterPasses, Reflection) {
    WaterCalls lib;
    GuestCall(0x00049640).pops(0).result(Result::None).run();
    const std::string black = reg(100, 0, 0, 0, 0);
    const Lines expected =
        Lines{"reset", "cull 0", "target 0040E578 0040BC04", "clip 1 0 1 1 255 255",
              line("view %08X 256 256 4B7FFFFF", view_), "matrix 96", "vp 42", "state 40354 201", black} +
        core(a_) + Lines{draw(a_), black} + core(b_) + Lines{draw(b_), black} + core(c_) + Lines{draw(c_)} + screen();
    EXPECT_EQ(lib.lines, expected);
    expect_transposed(lib);
    EXPECT_EQ(rd32(render::stage_word(0, 12)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 16)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 0)), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000800u);
    EXPECT_EQ(rd32(render::kDepthFunction), 0x201u);
    EXPECT_EQ(rd32(a_), 0x80000000u) << "bit 31 untouched";
}

// Fog off, then on with each mode answer: the program pairs (42, 49),
// (43, 50), (44, 51) and register 141.
TEST_F(WaterPasses, FirstLayer) {
    struct Case {
        uint8_t fog;
        uint32_t mode, plain, rippled;
        uint8_t sky;
    } cases[] = {{0, 0, 42, 49, 0}, {1, 0, 43, 50, 0}, {1, 2, 44, 51, 0}, {0, 0, 42, 49, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.fog) << " " << c.mode << " sky " << int(c.sky));
        SetUp();
        WaterCalls lib;
        wr8(render::FogState::kOn, c.fog);
        wr32(render::FogState::kMode, c.mode);
        wr8(Water::kSkyPass, c.sky);
        wr32(render::FogState::kLibraryEnable, 0);
        GuestCall(0x00049810).pops(0).result(Result::None).run();
        Lines expected = {"reset",
                          "state 40304 1",
                          "cull 0",
                          "matrix 96",
                          regf(135, 1, 2, 3, 0),
                          regf(136, 0.375f, 0.375f, 0, 0),
                          regf(139, 0, 0, 1, 7),
                          regf(140, 0, 0, 0, 0)};
        if (c.fog) expected = expected + Lines{"fogvector", regf(141, 10, 11, 12, 13)};
        // Key 3: its head (b) is no ripple surface: its own texture. b is
        // layer 1: skipped. a: colour (0.5 K R, 0.25 K G, 2 K B, K A) with
        // K 0.5; scroll angle 0; y = -(2.5 x 0.5) at the period stays.
        expected = expected + Lines{line("tex 0 %08X", key_texture(3)), line("vp %u", c.plain), "pp 1"} +
                   Lines{regf(100, 2.5f, 2.5f, 30, 32)} + core(a_) +
                   Lines{regf(101, -0.0f, -1.25f, 0, 0), draw(a_)};
        // Key 5: a kind-2 head: ripple map 2 and the key's texture on stage 2.
        expected = expected + Lines{line("tex 0 %08X", WaterMaps::ripple_texture(2)),
                                    line("tex 2 %08X", key_texture(5)), line("vp %u", c.rippled), "pp 13"};
        if (!c.sky) expected = expected + Lines{regf(100, 1, 0.5f, 4, 2)} + core(c_) + Lines{draw(c_)};
        EXPECT_EQ(lib.lines, expected);
        expect_transposed(lib);
        for (uint32_t s : {a_, b_, c_}) EXPECT_EQ(rd32(s) & 0x80000000u, 0u) << "bit 31 cleared for every node";
        EXPECT_EQ(rd32(b_), 7u);
        for (uint32_t w : {3u, 4u, 5u}) EXPECT_EQ(rd32(render::stage_word(2, w)), 2u);
        for (uint32_t w : {0u, 1u}) EXPECT_EQ(rd32(render::stage_word(2, w)), 3u);
        EXPECT_EQ(rd32(render::stage_word(2, 2)), 0xA5A5A5A5u);
        EXPECT_EQ(rd32(d3d::kDirtyWord), c.fog ? 0x40002004u : 0x40000004u);
        EXPECT_EQ(rd32(render::FogState::kLibraryEnable), c.fog ? 1u : 0u);
        EXPECT_EQ(rd32(render::kBlendEnable), 1u);
    }
}

}  // namespace
