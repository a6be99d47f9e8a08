// The water passes on a device the library made: the registers, states,
// textures, streams and draws as the push buffer holds them, between the
// render core's and the view code's calls (faked at their borders).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/render/fog.h"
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

namespace VAVODO_TEST_FILE {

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
    void TearDown() override {
        for (uint32_t block : blocks_) release_contiguous(block);
        blocks_.clear();
        bytes_per_texel_.reset();
        LibraryTest::TearDown();
    }
    static uint32_t key_texture(uint32_t key) { return kWaterTextureRecords + 128 * key + 0x2C; }
    // Library headers for the keys' textures: a zeroed one would stall the
    // library on its first use.
    void make_key_textures() {
        for (uint32_t key : {3u, 5u, 9u}) {
            blocks_.push_back(contiguous(16 * 16 * 4));
            GuestCall(0x00127827)
                .args({16, 16, 1, 0, 6, 0, key_texture(key), blocks_.back(), 64})
                .pops(36)
                .result(Result::Eax)
                .run();
        }
    }
    // A new device and planting, then the maps: a case of a table.
    void fresh_maps() {
        TearDown();
        SetUp();
        make_maps();
    }
    // The ripple maps and the reflection map as the set-up makes them (the
    // debug values and the depth tile faked; the bytes a texel answered,
    // its table being image data, for the passes too).
    void make_maps() {
        bytes_per_texel_ = std::make_unique<FakeFn>(0x00127CE2, 4);
        bytes_per_texel_->returns_eax(4);
        {
            FakeFn flag(0x000E4E00, 0), real(0x000E4DC0, 0), tile(0x000E0650, 0);
            GuestCall(0x0004B6E0).pops(0).result(Result::None).run();
        }
        ASSERT_EQ(rd8(Water::kOn), 1);
        for (uint32_t k = 0; k < 3; k++) blocks_.push_back(rd32(WaterMaps::kRippleMemory + 4 * k));
        for (uint32_t word : {WaterMaps::kReflectionMemory, WaterMaps::kDepthMemory, WaterMaps::kBrushMemory})
            blocks_.push_back(rd32(word));
    }
    std::vector<uint32_t> blocks_;
    std::unique_ptr<FakeFn> bytes_per_texel_;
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
    // A stage's texture as sent: the data address of the library header.
    static std::string tex(uint32_t stage, uint32_t header) {
        return line("tex %u %08X", stage, rd32(header + 4));
    }
    // The start every pass but the reflection shares: the reset, blending
    // on, culling off.
    static Lines start() { return {"reset", "state 304 1", "state 308 0"}; }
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

// The second layer over key 3's layer-1 node only: its key's texture on
// stage 0, registers 135, 100 and 101, then key 5's texture bound for no
// node. The program caches are faked: the library enables no stage.
TEST_F(WaterPassesDecoded, SecondLayer) {
    make_key_textures();
    WaterBorders lib;
    GuestCall(0x00049D60).pops(0).result(Result::None).run();
    const Lines expected = start() + matrix() +
                           Lines{vavodo_test::regf(135, 0, 1, 0, 0), "vp 52", "pp 1", tex(0, key_texture(3)),
                                 "tex 0 off", vavodo_test::regf(100, 0.5f, 1, 1.5f, 8),
                                 vavodo_test::regf(101, 1, -1, 0, 1)} +
                           core(b_) + stages_off({1, 2, 3}) + draw(b_) + Lines{tex(0, key_texture(5))};
    EXPECT_EQ(lib.lines(), expected);
    for (uint32_t w : {0u, 1u, 2u}) EXPECT_EQ(rd32(render::stage_word(0, w)), 3u);
    EXPECT_EQ(rd32(b_), 0x80000007u) << "bit 31 untouched";
}

// Fog off, then on with each mode answer: the program pairs (42, 49),
// (43, 50), (44, 51) and register 141; key 5's kind-2 head binds ripple
// map 2 and the key's texture on stage 2; the sky pass draws no kind 2.
TEST_F(WaterPassesDecoded, FirstLayer) {
    struct Case {
        uint8_t fog;
        uint32_t mode, plain, rippled;
        uint8_t sky;
    } cases[] = {{0, 0, 42, 49, 0}, {1, 0, 43, 50, 0}, {1, 2, 44, 51, 0}, {0, 0, 42, 49, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.fog) << " " << c.mode << " sky " << int(c.sky));
        fresh_maps();
        make_key_textures();
        wr8(render::FogState::kOn, c.fog);
        wr32(render::FogState::kMode, c.mode);
        wr8(Water::kSkyPass, c.sky);
        wr32(render::FogState::kLibraryEnable, 0);
        WaterBorders lib;
        GuestCall(0x00049810).pops(0).result(Result::None).run();
        Lines expected = start() + matrix() +
                         Lines{vavodo_test::regf(135, 1, 2, 3, 0), vavodo_test::regf(136, 0.375f, 0.375f, 0, 0),
                               vavodo_test::regf(139, 0, 0, 1, 7), vavodo_test::regf(140, 0, 0, 0, 0)};
        if (c.fog) expected = expected + Lines{"fogvector", vavodo_test::regf(141, 10, 11, 12, 13)};
        // Key 3: its head (b) is no ripple surface: its own texture. b is
        // layer 1: skipped. a: colour (0.5 K R, 0.25 K G, 2 K B, K A) with
        // K 0.5; scroll angle 0; y = -(2.5 x 0.5) at the period stays.
        expected = expected +
                   Lines{tex(0, key_texture(3)), "tex 0 off", line("vp %u", c.plain), "pp 1",
                         vavodo_test::regf(100, 2.5f, 2.5f, 30, 32)} +
                   core(a_) + Lines{vavodo_test::regf(101, -0.0f, -1.25f, 0, 0)} + stages_off({1, 2, 3}) + draw(a_);
        // Key 5: a kind-2 head: ripple map 2 and the key's texture on stage 2.
        expected = expected + Lines{tex(0, WaterMaps::ripple_texture(2)), tex(2, key_texture(5)),
                                    line("vp %u", c.rippled), "pp 13"};
        // The library sends the stream's format again with stride field 0
        // after the stage change (the programs are faked).
        if (!c.sky)
            expected = expected + Lines{vavodo_test::regf(100, 1, 0.5f, 4, 2)} + core(c_) +
                       Lines{line("stream 0 %08X 0", rd32(c_ + scene::WaterSurface::kVertexBuffer + 4)), "draw 6 6"};
        EXPECT_EQ(lib.lines(), expected);
        for (uint32_t s : {a_, b_, c_}) EXPECT_EQ(rd32(s) & 0x80000000u, 0u) << "bit 31 cleared for every node";
        EXPECT_EQ(rd32(b_), 7u);
        for (uint32_t w : {3u, 4u, 5u}) EXPECT_EQ(rd32(render::stage_word(2, w)), 2u);
        for (uint32_t w : {0u, 1u}) EXPECT_EQ(rd32(render::stage_word(2, w)), 3u);
        EXPECT_EQ(rd32(render::stage_word(2, 2)), kBorder);
        EXPECT_EQ(rd32(render::FogState::kLibraryEnable), c.fog ? 1u : 0u);
        EXPECT_EQ(rd32(render::kBlendEnable), 1u);
    }
}

// A wrapping scroll: time x speed 1.875 above the period 1.25 leaves
// -0.875; a kind-2 surface after it keeps register 101 (none sent); with
// the water off nothing is drawn.
TEST_F(WaterPassesDecoded, FirstLayerWrapAndKindTwo) {
    make_key_textures();
    wr8(render::FogState::kOn, 0);
    const uint32_t d = surface(0x80000000, 2, 0, 0, 0, 0, 0, 0, 0.0f, 9);
    const uint32_t e = surface(0x80000002, 2, 0, 0, 0, 0, 0, 0, 0.0f, 10);
    plant_lists({{9, e, 0}, {9, d, 0}});
    WaterBorders lib;
    GuestCall(0x00049810).pops(0).result(Result::None).run();
    const std::string black = vavodo_test::regf(100, 0, 0, 0, 0);
    const Lines expected =
        start() + matrix() +
        Lines{vavodo_test::regf(135, 1, 2, 3, 0), vavodo_test::regf(136, 0.375f, 0.375f, 0, 0),
              vavodo_test::regf(139, 0, 0, 1, 7), vavodo_test::regf(140, 0, 0, 0, 0), tex(0, key_texture(9)),
              "tex 0 off", "vp 42", "pp 1", black} +
        core(d) + Lines{vavodo_test::regf(101, -0.0f, -0.875f, 0, 0)} + stages_off({1, 2, 3}) + draw(d) +
        Lines{black} + core(e) + draw(e);
    EXPECT_EQ(lib.lines(), expected);
    EXPECT_EQ(rd32(d), 0u) << "bit 31 cleared";
    EXPECT_EQ(rd32(e), 2u);

    // With the water off no node is drawn but every bit 31 is cleared.
    wr8(Water::kOn, 0);
    wr32(d, 0x80000000);
    wr32(e, 0x80000002);
    WaterBorders off;
    GuestCall(0x00049810).pops(0).result(Result::None).run();
    for (const std::string& l : off.lines()) EXPECT_EQ(l.find("draw"), std::string::npos) << l;
    EXPECT_EQ(rd32(d), 0u);
    EXPECT_EQ(rd32(e), 2u);
}

// Fixed 0: each surface's alpha 0.25 x its word +0x0A, written over the
// first argument; fixed 1: the caller's alpha and the alpha test. The
// reflection map's header is made from the library's own description of
// the map the set-up made.
TEST_F(WaterPassesDecoded, Reflective) {
    for (uint32_t fixed : {0x00000000u, 0xABCDEF00u, 0x00000100u, 0x00000001u, 0x00000080u, 0xFFFFFF01u}) {
        SCOPED_TRACE(fixed);
        fresh_maps();
        WaterBorders lib;
        GuestCall(0x00049FD0).args({bits(0.75f), fixed, 0x99}).pops(0).result(Result::None).run();
        const bool on = (fixed & 0xFF) != 0;
        Lines expected = start();
        if (on) expected = expected + Lines{"state 300 1", "state 33C 204", "state 340 0"};
        expected = expected + matrix() +
                   Lines{tex(0, WaterMaps::ripple_texture(2)), "tex 0 off",
                         line("tex 2 %08X", rd32(WaterMaps::kReflectionData)), "tex 2 off", "vp 45", "pp 14",
                         vavodo_test::regf(101, 0.375f, 0.375f, 0, 0), vavodo_test::regf(135, 3, 0, 0, 0),
                         vavodo_test::reg(136, 0, bits(3), 0, 0), vavodo_test::reg(137, 0x3ACCCCCD, 0x3B088889, 0, 0)};
        const float alpha[3] = {on ? 0.75f : 10.0f, on ? 0.75f : 20.0f, on ? 0.75f : 30.0f};
        const uint32_t order[3] = {a_, b_, c_};
        for (int i = 0; i < 3; i++)
            expected = expected + Lines{vavodo_test::regf(100, 1, 1, 1, alpha[i])} + core(order[i]) +
                       (i == 0 ? stages_off({1, 3}) : Lines{}) + draw(order[i]);
        expected = expected + stages_off({0, 2});
        EXPECT_EQ(lib.lines(), expected);
        for (uint32_t w : {0u, 1u, 2u}) EXPECT_EQ(rd32(render::stage_word(0, w)), 1u);
        for (uint32_t w : {3u, 4u, 5u}) EXPECT_EQ(rd32(render::stage_word(2, w)), 2u);
        EXPECT_EQ(rdf(0x0119FFF0 - 12), alpha[2]) << "the last alpha in the argument's slot";
    }
}

// Each full-map step: its target, the current map (and map 2) bound in
// stage order, the fixed states, its registers and programs, one inline
// quad, the stages unbound, back to the screen. The library sends the
// quad in the vertex form the faked programs left: only its form is
// looked at here.
TEST_F(WaterPassesDecoded, FullMapSteps) {
    const auto rows = [](uint32_t at, uint32_t count) {
        Lines out;
        for (uint32_t r = 0; r < count; r++)
            out.push_back(vavodo_test::reg(96 + r, rd32(at + 16 * r), rd32(at + 16 * r + 4), rd32(at + 16 * r + 8),
                                           rd32(at + 16 * r + 12)));
        return out;
    };
    struct Case {
        uint32_t address, target, maps[4];  // maps bound per stage, 3 for none
        uint32_t matrix, matrix_rows, vp, pp;
    } cases[] = {
        {0x0004AC00, WaterMaps::ripple_surface(2), {1, 1, 1, 1}, WaterConstants::kFilterMatrix, 4, 46, 10},
        {0x0004AE00, WaterMaps::ripple_surface(0), {1, 1, 2, 3}, WaterConstants::kFilterRow, 1, 47, 11},
        {0x0004AFC0, WaterMaps::ripple_surface(2), {1, 1, 1, 1}, WaterConstants::kResultMatrix, 4, 48, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        fresh_maps();
        for (uint32_t i = 0; i < 16; i++) {
            wrf(WaterConstants::kFilterMatrix + 4 * i, 100.0f + i);
            wrf(WaterConstants::kResultMatrix + 4 * i, 200.0f + i);
        }
        for (uint32_t i = 0; i < 4; i++) wrf(WaterConstants::kFilterRow + 4 * i, 5.0f + i);
        wr32(WaterMaps::kRippleCurrent, 1);
        WaterBorders lib;
        GuestCall(c.address).pops(0).result(Result::None).run();
        Lines expected = {line("target %08X 00000000", c.target), "reset"}, unbound;
        for (uint32_t s = 0; s < 4; s++)
            if (c.maps[s] != 3) {
                expected = expected + Lines{tex(s, WaterMaps::ripple_texture(c.maps[s])), line("tex %u off", s)};
                unbound.push_back(line("tex %u off", s));
            }
        expected = expected + Lines{"state 308 0", "state 354 207", "state 35C 0"} + rows(c.matrix, c.matrix_rows) +
                   Lines{vavodo_test::regf(96 + c.matrix_rows, 1.0f / 128, 1.0f / 128, 0, 0), line("vp %u", c.vp),
                         line("pp %u", c.pp)};
        if (c.maps[3] == 3) expected.push_back("tex 3 off");
        expected = expected + Lines{"drawup 6 144"} + unbound + Lines{"target 00000000 00000000"};
        EXPECT_EQ(lib.lines(), expected);
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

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
    // Wholly inside, wrapped over both edges, over the right edge only; no
    // drop (the states still set, the screen restored).
    const struct {
        float u, v;
        uint32_t quads;
    } cases[] = {{20, 30, 1}, {0, 0, 4}, {62, 30, 2}, {20, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        wrf(WaterMaps::kDrops, c.u);
        wrf(WaterMaps::kDrops + 4, c.v);
        wrf(WaterMaps::kDrops + 8, 2.0f);
        wr32(WaterMaps::kDropCount, c.quads != 0 ? 1 : 0);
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
        for (const std::string& d : draws) EXPECT_EQ(d.rfind("drawup 6 ", 0), 0u) << d;
        for (const std::string& d : draws) EXPECT_EQ(d, draws[0]);
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages[0], line("tex 0 %08X", brush_));
        EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u);
    }
}

}  // namespace
