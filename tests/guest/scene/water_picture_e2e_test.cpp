// End to end into a picture: the water's set-up, a level start, a frame
// start, one surface submitted with one drop, then the dispatch, on a device
// made by the library, walked by the real front end and drawn by the
// software renderer. The vertex programs the passes bind are small ones of
// the image's kind planted where the cache finds them (position, colour and
// coordinates passed through), the pixel programs none (the stages' own
// combiners). The drop lands in the height map the drop pass targets, the
// surface's strip in the screen, and the listed heads are 0 afterwards.
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "kernel/upper_hooks.h"
#include "water_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using scene::Water;
using scene::WaterConstants;
using scene::WaterMaps;

constexpr uint32_t kW = 160, kH = 120;
constexpr uint32_t kClearColour = 0xFF203040;
constexpr uint32_t kTexelColour = 0xFFE0A050;  // the surface texture's one colour
constexpr uint32_t kRest = 0x80808080;
constexpr uint32_t kSide = WaterMaps::kRippleSide;
// The surface's strip in screen pixels.
constexpr float kLeft = 20, kTop = 16, kRight = 100, kBottom = 80;

// Stream-0 declarations: (register, type) pairs after the stream token.
constexpr uint32_t kFloat2 = 0x22, kFloat3 = 0x32, kFloat4 = 0x42, kColour = 0x40;

// The byte offset of texel (x, y) of a height map as the renderer leaves a
// drawn target: rows of kSide texels.
uint32_t texel(uint32_t x, uint32_t y) { return 4 * (y * kSide + x); }

class WaterPictureEndToEnd : public FrontEndWalk<D3DSurfaceTest, 0x3A7E0000u> {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        g_upper_hook_calls = {};
        executor_on();
    }
    void TearDown() override {
        fakes_.clear();
        executor_off();
        D3DSurfaceTest::TearDown();
        g_upper_hook_calls = {};
    }
    FakeFn& fake(uint32_t address, uint32_t pops) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return *fakes_.back();
    }
    uint32_t block(uint32_t bytes) {
        const uint32_t b = contiguous(bytes);
        EXPECT_NE(b, 0u) << "no contiguous memory";
        blocks_.push_back(b);
        return b;
    }

    // A vertex program made by the library: a stream-0 declaration and three
    // moves, o[position] = v0, o[diffuse] = v3, o[coordinates 0] = v9 (the end).
    uint32_t program(std::initializer_list<std::pair<uint32_t, uint32_t>> inputs) {
        const uint32_t declaration = heap(8 + 4 * inputs.size()), function = heap(4 + 3 * 16), handle = heap(4);
        uint32_t at = declaration;
        wr32(at, 0x20000000);
        for (const auto& [r, type] : inputs) wr32(at += 4, 0x40000000u | type << 16 | r);
        wr32(at + 4, 0xFFFFFFFF);
        wr32(function, 3u << 16 | 0x2078);
        static const uint32_t kMoves[3] = {0, 3, 9};
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t w = function + 4 + 16 * i;
            wr32(w, 0);
            wr32(w + 4, 1u << 21 | kMoves[i] << 9 | 0x1B);
            wr32(w + 8, 2u << 26);
            wr32(w + 12, 0xFu << 12 | 1u << 11 | kMoves[i] << 3 | (i == 2 ? 1u : 0u));
        }
        EXPECT_EQ(GuestCall(0x00116900).args({declaration, function, handle, 0}).pops(16).result(Result::Eax).run().eax,
                  0u);
        return rd32(handle);
    }
    // Every vertex program id the cache may bind: the brush quads (x, y, z,
    // rhw, u, v), the full-map quads (x, y) and the surfaces' vertices
    // (position, colour, coordinates); no pixel programs.
    void plant_programs() {
        const uint32_t brush = program({{0, kFloat4}, {9, kFloat2}}), map = program({{0, kFloat2}});
        const uint32_t surface = program({{0, kFloat3}, {3, kColour}, {9, kFloat2}});
        for (uint32_t id = 0; id < render::kVertexShaderCount; id++)
            wr32(render::kVsHandles + 4 * id, id == 37 ? brush : id >= 46 && id <= 48 ? map : surface);
        wr32(render::kVsCurrent, 0xFFFF);
        for (uint32_t a = render::kPsHandles; a < render::kPsCurrent; a += 4) wr32(a, 0);
    }

    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_P(WaterPictureEndToEnd, DropInTheMapSurfaceInThePicture) {
    create_for_walk();
    const Target screen = bound_target(kW, kH);
    // Depth cleared to 0: the render reset's depth test passes greater or equal.
    GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(0.0f), 0}).pops(24).run();
    plant_programs();
    // The brush covers a drop's quad once: size 2 x 8 texels, texture span
    // (1.25 / 2) x 0.1 per texel.
    ImagePlanter()
        .roles()
        .f32(WaterConstants::kMaxSeconds, 0.5f)
        .f32(WaterConstants::kPhaseToAngle, 2.5f)
        .f32(WaterConstants::kSpeedBase, 0.75f)
        .f32(WaterConstants::kSpeedSpread, 1.5f)
        .f32(WaterConstants::kWorldToRipple, 0.375f)
        .f32(WaterConstants::kRippleSpan, float(kSide))
        .f32(WaterConstants::kDropSize, 8.0f)
        .f32(WaterConstants::kDropTexels, 0.1f)
        .f32(WaterConstants::kDiscCentre, 7.5f)
        .f32(WaterConstants::kDiscLimit, 8.5f)
        .f32(WaterConstants::kDiscStrength, 40.0f)
        .f32(WaterConstants::kDiscFalloff, 0.0625f)
        .f32(WaterConstants::kColourScale, 0.5f)
        .f32(WaterConstants::kRowSpeed, 0.5f)
        .f32(WaterConstants::kScrollAngle, 0.5f)
        .f32(WaterConstants::kScrollFactor, 2.0f)
        .f32(WaterConstants::kReflectAlphaScale, 0.25f);
    // The render core's target: 0 is the screen's surface (the bound one).
    fake(0x000E0490, 0).args(2).body([screen](const FakeCall& c) {
        vavodo_call_args(sub_00117180, 0x000E0491,
                         {c.arg(0) != 0 ? c.arg(0) : screen.colour, c.arg(1) != 0 ? c.arg(1) : screen.depth});
    });
    fake(0x0004EB40, 0);                       // the view rebuild (the view code's)
    fake(0x000E4E00, 0).args(4);               // the debug value wrappers
    fake(0x000E4DC0, 0).args(8);
    fake(0x000E0650, 0).args(1);               // the depth tile (the render core's)
    fake(0x00127CE2, 4).returns_eax(4);        // bytes per texel: its table is image data

    GuestCall(0x0004B6E0).pops(0).result(Result::None).run();
    ASSERT_EQ(rd8(Water::kOn), 1);
    ASSERT_EQ(rd32(WaterMaps::kRippleCurrent), 0u);
    const uint32_t drawn_map = rd32(WaterMaps::kRippleMemory);

    // The level's one texture record (key 4) over a 16 x 16 texture of one colour.
    const uint32_t table = heap(5 * 128), texels = block(16 * 16 * 4);
    for (uint32_t i = 0; i < 16 * 16; i++) wr32(texels + 4 * i, kTexelColour);
    GuestCall(0x00127827)
        .args({16, 16, 1, 0, 6, 0, table + 4 * 128 + 0x2C, texels, 64})
        .pops(36)
        .result(Result::Eax)
        .run();
    GuestCall(0x0004B2C0).args({table, 0x77}).pops(0).result(Result::None).run();

    const uint32_t view = heap(scene::RenderView::kBytes);
    start_water_frame(view, heap(0x100));

    // The strip: four vertices in screen pixels, white, the texture over them.
    const uint32_t vertices = block(4 * 24);
    const float corners[4][4] = {{kLeft, kTop, 0, 0}, {kLeft, kBottom, 0, 1}, {kRight, kTop, 1, 0}, {kRight, kBottom, 1, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = vertices + 24 * i;
        wrf(v, corners[i][0]);
        wrf(v + 4, corners[i][1]);
        wrf(v + 8, 0.0f);
        wr32(v + 12, 0xFFFFFFFF);
        wrf(v + 16, corners[i][2]);
        wrf(v + 20, corners[i][3]);
    }
    const uint32_t s = heap(scene::WaterSurface::kBytes);
    ASSERT_EQ(submit_surface_and_drop(s, vertices), 5u);
    // The brush's centre texel (7.5 + 0.5) from the quad's corner, which
    // lies 0.625 x 16 before the drop, wrapped into the map.
    const auto centre = [](float at) {
        const int c = static_cast<int>(at - 0.625f * 16 + 8);
        return static_cast<uint32_t>((c + int(kSide)) % int(kSide));
    };
    const uint32_t u = centre(rdf(WaterMaps::kDrops + 12 * 4)), v = centre(rdf(WaterMaps::kDrops + 12 * 4 + 4));

    GuestCall(0x0004B570).pops(0).result(Result::None).run();
    ASSERT_NO_FATAL_FAILURE(execute());

    // The brush adds to red only.
    const uint32_t hit = rd32(drawn_map + texel(u, v));
    EXPECT_EQ(hit & 0xFF00FFFFu, kRest & 0xFF00FFFFu) << "at the drop " << u << ", " << v;
    EXPECT_GT(hit >> 16 & 0xFF, kRest >> 16 & 0xFF) << "at the drop " << u << ", " << v;
    const uint32_t far_u = (u + kSide / 2) % kSide, far_v = (v + kSide / 2) % kSide;
    EXPECT_EQ(rd32(drawn_map + texel(far_u, far_v)), kRest) << "away from every drop";
    uint32_t changed = 0;
    for (uint32_t o = 0; o < kSide * kSide * 4; o += 4) changed += rd32(drawn_map + o) != kRest;
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, kSide * kSide / 8) << "only the drops' discs";

    // Opaque texels under white vertices: the texture's colour over the clear.
    EXPECT_EQ(pixel(screen.colour, uint32_t(kLeft + kRight) / 2, uint32_t(kTop + kBottom) / 2), kTexelColour)
        << "the surface drawn";
    EXPECT_EQ(pixel(screen.colour, uint32_t(kLeft) + 2, uint32_t(kTop) + 2), kTexelColour);
    EXPECT_EQ(pixel(screen.colour, uint32_t(kRight) - 2, uint32_t(kBottom) - 2), kTexelColour);
    EXPECT_EQ(pixel(screen.colour, kW - 4, kH - 4), kClearColour) << "outside the surface";
    EXPECT_EQ(pixel(screen.colour, uint32_t(kLeft) - 4, uint32_t(kTop + kBottom) / 2), kClearColour);

    EXPECT_EQ(rd32(Water::kListHeads + 4 * 4), 0u);
    EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u);
    EXPECT_EQ(rd32(WaterMaps::kRippleCurrent), 1u);
}

INSTANTIATE_TEST_SUITE_P(WalkModes, WaterPictureEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
