// Through the graphics library on a device it made: the water's set-up, a
// level start, a frame start, one surface submitted with one drop, then the
// dispatch; and the first-layer pass alone. The library's own headers,
// memory, swizzle, states, textures, registers, streams and draws run; the
// program binds and the bytes-per-texel table (image data), the render
// target and the depth tile (the render core's, which waits for the
// processor) and the view rebuild (the view code's) are faked. The push
// buffer written is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"
#include "water_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using scene::Water;
using scene::WaterConstants;
using scene::WaterMaps;

constexpr uint32_t kBeginEnd = 0x17FC;

class WaterEndToEnd : public LibraryTest {
protected:
    void TearDown() override {
        for (uint32_t block : blocks_) release_contiguous(block);
        LibraryTest::TearDown();
    }
    uint32_t block(uint32_t size) {
        blocks_.push_back(contiguous(size));
        return blocks_.back();
    }
    std::vector<uint32_t> blocks_;
};

TEST_F(WaterEndToEnd, OneSurfaceOneDropOneFrame) {
    ImagePlanter()
        .roles()
        .f32(WaterConstants::kMaxSeconds, 0.5f)
        .f32(WaterConstants::kPhaseToAngle, 2.5f)
        .f32(WaterConstants::kSpeedBase, 0.75f)
        .f32(WaterConstants::kSpeedSpread, 1.5f)
        .f32(WaterConstants::kWorldToRipple, 0.375f)
        .f32(WaterConstants::kRippleSpan, 128.0f)
        .f32(WaterConstants::kDropSize, 4.0f)
        .f32(WaterConstants::kDropTexels, 0.5f)
        .f32(WaterConstants::kDiscCentre, 7.5f)
        .f32(WaterConstants::kDiscLimit, 8.5f)
        .f32(WaterConstants::kDiscStrength, 40.0f)
        .f32(WaterConstants::kDiscFalloff, 0.0625f)
        .f32(WaterConstants::kColourScale, 0.5f)
        .f32(WaterConstants::kRowSpeed, 0.5f)
        .f32(WaterConstants::kScrollAngle, 0.5f)
        .f32(WaterConstants::kScrollFactor, 2.0f)
        .f32(WaterConstants::kReflectAlphaScale, 0.25f);
    FakeFn vertex_program(0x000E2000, 0), pixel_program(0x000E1FC0, 0), target(0x000E0490, 0),
        rebuild(0x0004EB40, 0), flag(0x000E4E00, 0), real(0x000E4DC0, 0), tile(0x000E0650, 0);
    FakeFn bytes_per_texel(0x00127CE2, 4);  // its table is image data
    bytes_per_texel.returns_eax(4);
    vertex_program.args(1);
    pixel_program.args(1);
    target.args(2);

    GuestCall(0x0004B6E0).pops(0).result(Result::None).run();
    ASSERT_EQ(rd8(Water::kOn), 1);
    for (uint32_t k = 0; k < 3; k++) blocks_.push_back(rd32(WaterMaps::kRippleMemory + 4 * k));
    for (uint32_t word : {WaterMaps::kReflectionMemory, WaterMaps::kDepthMemory, WaterMaps::kBrushMemory})
        blocks_.push_back(rd32(word));

    // The level's one texture record (key 4) over a small texture.
    const uint32_t table = heap(5 * 128);
    GuestCall(0x00127827)
        .args({16, 16, 1, 0, 6, 0, table + 4 * 128 + 0x2C, block(0x400), 64})
        .pops(36)
        .result(Result::Eax)
        .run();
    GuestCall(0x0004B2C0).args({table, 0x77}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(WaterMaps::kDropCount), 4u) << "the reset's corner drops";

    const uint32_t view = heap(scene::RenderView::kBytes);
    for (uint32_t i = 0; i < 4; i++) wrf(view + scene::RenderView::kWorldToScreen + 20 * i, 1.0f);
    start_water_frame(view, heap(0x100));

    // A strip of four vertices of 24 bytes in a vertex buffer.
    const uint32_t vertices = block(4 * 24);
    const float corners[4][2] = {{0, 0}, {0, 100}, {100, 0}, {100, 100}};
    for (uint32_t i = 0; i < 4; i++) {
        wrf(vertices + 24 * i, corners[i][0]);
        wrf(vertices + 24 * i + 4, corners[i][1]);
    }
    const uint32_t s = heap(scene::WaterSurface::kBytes);
    EXPECT_EQ(submit_surface_and_drop(s, vertices), 5u);

    const uint32_t from = put();
    GuestCall(0x0004B570).pops(0).result(Result::None).run();
    const std::vector<PbCommand> sent = decode_pushbuffer(from, put());

    // Drawn: the five drops' quads (the corner drops wrap into four each:
    // 4 x 4 + 1), the three full-map quads and the surface's strip.
    uint32_t draws = 0;
    for (const PbCommand& c : sent)
        if (c.method == kBeginEnd && c.data == 6) draws++;  // strips
    EXPECT_EQ(draws, 17u + 3u + 1u);
    // The drop pass's states as sent: additive blending, depth always and
    // unwritten, no culling.
    const auto has = [&](uint32_t method, uint32_t data) {
        for (const PbCommand& c : sent)
            if (c.method == method && c.data == data) return true;
        return false;
    };
    for (const PbCommand want : {PbCommand{0x304, 1}, PbCommand{0x344, 1}, PbCommand{0x348, 1},
                                 PbCommand{0x354, 0x207}, PbCommand{0x35C, 0}, PbCommand{0x308, 0}})
        EXPECT_TRUE(has(want.method, want.data)) << want;
    EXPECT_EQ(rd32(Water::kListHeads + 4 * 4), 0u);
    EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u);
    EXPECT_EQ(rd32(WaterMaps::kRippleCurrent), 1u);
    EXPECT_EQ(rd8(Water::kTimeSet), 0);
    EXPECT_EQ(rd32(s) & 0x80000000u, 0u);
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The first-layer pass alone through the library: its states, register
// loads and draw as the push buffer holds them.
class WaterFirstLayerDecoded : public LibraryTest {
protected:
    void TearDown() override {
        if (vertices_ != 0) release_contiguous(vertices_);
        LibraryTest::TearDown();
    }
    uint32_t block_for_vertices() {
        vertices_ = contiguous(4 * 24);
        return vertices_ & 0x0FFFFFFF;
    }
    uint32_t vertices_ = 0;
};

TEST_F(WaterFirstLayerDecoded, StatesRegistersAndDraw) {
    ImagePlanter()
        .roles()
        .f32(WaterConstants::kColourScale, 0.5f)
        .f32(WaterConstants::kScrollAngle, 0.5f)
        .f32(WaterConstants::kScrollFactor, 2.0f)
        .f32(WaterConstants::kWorldToRipple, 0.375f)
        .f32(WaterConstants::kRowSpeed + 4, 0.5f);
    FakeFn vertex_program(0x000E2000, 0), pixel_program(0x000E1FC0, 0);
    vertex_program.args(1);
    pixel_program.args(1);
    const uint32_t table = heap(4 * 128);
    wr32(Water::kTextureTable, table);
    wrf(Water::kTime, 2.5f);
    const uint32_t view = heap(scene::RenderView::kBytes);
    wr32(Water::kView, view);
    wrf(view + scene::RenderView::kCameraPosition, 1);
    wrf(view + scene::RenderView::kCameraPosition + 4, 2);
    wrf(view + scene::RenderView::kCameraPosition + 8, 3);
    const uint32_t world = heap(0x100);
    wr32(Water::kWorld, world);
    for (uint32_t o : {0xD0u, 0xD4u, 0xD8u}) wrf(world + o, 0.5f);
    wrf(world + 0xE8, 2.0f);
    wr8(Water::kOn, 1);
    PlantedSurface p;
    p.row = 1;
    p.colour = 0x001E140A;
    p.alpha1 = 64;
    p.wave_scale = 1.5f;
    p.vertices = 4;
    const uint32_t s = heap(scene::WaterSurface::kBytes);
    p.write(s);
    wr32(s + scene::WaterSurface::kVertexBuffer, 1);
    wr32(s + scene::WaterSurface::kVertexBuffer + 4, block_for_vertices());
    plant_lists({{3, s, 0}});
    const uint32_t from = put();
    GuestCall(0x00049810).pops(0).result(Result::None).run();
    const std::vector<PbCommand> sent = decode_pushbuffer(from, put());

    // The register loads in order: a load index, then its words four to a
    // register.
    std::vector<uint32_t> order;
    std::map<uint32_t, std::vector<uint32_t>> loaded;
    uint32_t next = 0, words = 0;
    for (const PbCommand& c : sent) {
        if (c.method == 0x1EA4) {
            next = c.data;
            words = 0;
        } else if (c.method >= 0xB80 && c.method < 0xC00) {
            if (words % 4 == 0) order.push_back(next + words / 4);
            loaded[next + words / 4].push_back(c.data);
            words++;
        }
    }
    std::vector<uint32_t> expected = {96, 97, 98, 99, 135, 136, 139, 140, 100, 102};
    for (uint32_t r = 103; r <= 134; r++) expected.push_back(r);
    expected.push_back(101);
    EXPECT_EQ(order, expected);
    const auto floats = [](float a, float b, float c, float d) {
        return std::vector<uint32_t>{bits(a), bits(b), bits(c), bits(d)};
    };
    EXPECT_EQ(loaded[135], floats(1, 2, 3, 0));
    EXPECT_EQ(loaded[136], floats(0.375f, 0.375f, 0, 0));
    EXPECT_EQ(loaded[139], floats(0, 0, 1, 0)) << "the light (0, 0, 2) at unit length";
    EXPECT_EQ(loaded[140], floats(0, 0, 0, 0));
    EXPECT_EQ(loaded[100], floats(2.5f, 5, 7.5f, 32)) << "light x K x colour, K x alpha";
    EXPECT_EQ(loaded[102], floats(0, 0, 1.5f, 0));
    EXPECT_EQ(loaded[101], floats(-0.0f, -1.25f, 0, 0)) << "time x speed at the period: not wrapped";
    // After the reset's defaults: blending on, culling off; one strip.
    const auto at = [&](uint32_t method, uint32_t data) {
        for (size_t i = 0; i < sent.size(); i++)
            if (sent[i].method == method && sent[i].data == data) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at(0x304, 0), at(0x304, 1));
    EXPECT_LT(at(0x304, 1), at(0x308, 0));
    EXPECT_GE(at(0x17FC, 6), 0);
    EXPECT_EQ(vertex_program.calls.back().arg(0), 42u);
    EXPECT_EQ(pixel_program.calls.back().arg(0), 1u) << "after the reset's own";
    EXPECT_EQ(rd32(s), 0u) << "bit 31 cleared";
}

}  // namespace
}  // namespace vavodo_test
