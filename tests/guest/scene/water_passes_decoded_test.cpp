// The water passes on a device the library made: the registers, states,
// textures, streams and draws as the push buffer holds them, between the
// render core's and the view code's calls (faked at their borders).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterConstants;
using scene::WaterMaps;

namespace {

constexpr uint32_t kBorder = 4;          // an address mode no pass sets: words left alone keep it

class WaterPassesDecoded : public WaterPassesStart<LibraryTest> {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        plant();
    }
    void plant() {
        plant_passes();
        for (uint32_t i = 0; i < 7 * 128; i++) wr32(Water::kWaveTable + 4 * i, 0x3F000000 + i);
        for (uint32_t s = 0; s < 4; s++)
            for (uint32_t w : {0u, 2u}) wr32(render::stage_word(s, w), kBorder);
    }
    // The core after register 100 (and before any register 101): registers
    // 102 and the surface's wave row as 103-134.
    static Lines core(uint32_t s) {
        Lines out = {vavodo_test::reg(102, 0, 0, rd32(s + 0x0C), 0)};
        const uint32_t row = Water::kWaveTable + 512 * rd32(s + 4);
        for (uint32_t r = 0; r < 32; r++)
            out.push_back(vavodo_test::reg(103 + r, rd32(row + 16 * r), rd32(row + 16 * r + 4), rd32(row + 16 * r + 8),
                                           rd32(row + 16 * r + 12)));
        return out;
    }
    // The strip: the stream over the surface's buffer, its vertices drawn.
    static Lines draw(uint32_t s) {
        return {line("stream 0 %08X 24", rd32(s + scene::WaterSurface::kVertexBuffer + 4)),
                line("draw 6 %u", rd32(s + 0x1C))};
    }
    // What the first draw of a pass sends for the stages without texture.
    static Lines stages_off(std::initializer_list<uint32_t> stages) {
        Lines out;
        for (uint32_t s : stages) out.push_back(line("tex %u off", s));
        return out;
    }
    Lines screen() const {
        return {"target 00000000 00000000", "clip 2C0 027F0000", "clip 2E0 01DF0000",
                line("view %08X 640 480 4B7FFFFF", view_)};
    }
    // The view's world-to-screen matrix as registers 96-99: transposed.
    static Lines matrix() {
        Lines out;
        for (uint32_t r = 0; r < 4; r++) out.push_back(vavodo_test::regf(96 + r, r, 4 + r, 8 + r, 12 + r));
        return out;
    }
};

TEST_F(WaterPassesDecoded, Reflection) {
    WaterBorders lib;
    GuestCall(0x00049640).pops(0).result(Result::None).run();
    const std::string black = vavodo_test::reg(100, 0, 0, 0, 0);
    const Lines expected = Lines{"reset", "state 308 0", "target 0040E578 0040BC04", "clip 2C0 00FE0001",
                                 "clip 2E0 00FE0001", line("view %08X 256 256 4B7FFFFF", view_)} +
                           matrix() + Lines{"vp 42", "state 354 201", black} + core(a_) + stages_off({0, 1, 2, 3}) +
                           draw(a_) + Lines{black} + core(b_) + draw(b_) + Lines{black} + core(c_) + draw(c_) +
                           screen();
    EXPECT_EQ(lib.lines(), expected);
    EXPECT_EQ(rd32(render::stage_word(0, 12)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 16)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 0)), kBorder);
    EXPECT_EQ(rd32(render::kDepthFunction), 0x201u);
    EXPECT_EQ(rd32(a_), 0x80000000u) << "bit 31 untouched";
}

}  // namespace

namespace {

// The drop pass on a device the library made: its states, the brush on
// stage 0 and one inline strip of four brush vertices per quad.
class RippleDropsDecoded : public LibraryTest {
protected:
    void TearDown() override {
        if (brush_ != 0) release_contiguous(brush_);
        LibraryTest::TearDown();
    }
    uint32_t brush_ = 0;
};

TEST_F(RippleDropsDecoded, StatesBrushAndQuads) {
    ImagePlanter()
        .roles()
        .f32(WaterConstants::kRippleSpan, 64.0f)
        .f32(WaterConstants::kDropSize, 4.0f)
        .f32(WaterConstants::kDropTexels, 0.5f);
    brush_ = contiguous(16 * 16 * 4);
    GuestCall(0x00127827).args({16, 16, 1, 0, 6, 0, WaterMaps::kBrush, brush_, 64}).pops(36).result(Result::Eax).run();
    wr32(WaterMaps::kRippleCurrent, 1);
    // Wholly inside, wrapped over both edges, over the right edge only.
    const struct {
        float u, v;
        uint32_t quads;
    } cases[] = {{20, 30, 1}, {0, 0, 4}, {62, 30, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        wrf(WaterMaps::kDrops, c.u);
        wrf(WaterMaps::kDrops + 4, c.v);
        wrf(WaterMaps::kDrops + 8, 2.0f);
        wr32(WaterMaps::kDropCount, 1);
        WaterBorders lib;
        GuestCall(0x0004A570).pops(0).result(Result::None).run();
        // The stage lines depend on what the device held before: only the
        // brush's address is looked for among them.
        Lines states, stages, draws;
        for (const std::string& l : lib.lines())
            (l.rfind("tex ", 0) == 0 ? stages : l.rfind("drawup ", 0) == 0 ? draws : states).push_back(l);
        Lines expected = {line("target %08X 00000000", WaterMaps::ripple_surface(1)),
                          "reset",
                          "state 308 0",
                          "state 354 207",
                          "state 35C 0",
                          "state 304 1",
                          "state 344 1",
                          "state 348 1",
                          "vp 37"};
        expected.push_back("target 00000000 00000000");
        EXPECT_EQ(states, expected);
        ASSERT_EQ(draws.size(), c.quads) << "one inline strip a quad";
        for (const std::string& d : draws) EXPECT_EQ(d, draws[0]);
        EXPECT_EQ(draws[0].rfind("drawup 6 ", 0), 0u) << draws[0];
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages[0], line("tex 0 %08X", brush_));
        EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u);
    }
}

}  // namespace
