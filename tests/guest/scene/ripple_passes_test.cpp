// The ripple passes: the drop pass's state and its quads (inside the map,
// wrapped over both edges, a NaN edge, the count re-read), and each
// full-map step's quad and stage words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "guest/render/render_state.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::WaterConstants;
using scene::WaterMaps;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kDropPass = 0x0004A570;
constexpr float kT = 0.3125f;  // ([0x18AC38] 1.25 / strength 2) x [0x17119C] 0.5

// A quad as the brush vertices hold it: x, y, z 0, rhw 1, u, v per corner.
std::vector<float> quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    return {x0, y0, 0, 1, u0, v0, x0, y1, 0, 1, u0, v1, x1, y0, 0, 1, u1, v0, x1, y1, 0, 1, u1, v1};
}

class RipplePasses : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // W 64, size = strength x 4, the half size [0x18AC34] 0.625 and
        // [0x18AC58] 0.125 from the roles.
        ImagePlanter()
            .roles()
            .f32(WaterConstants::kRippleSpan, 64.0f)
            .f32(WaterConstants::kDropSize, 4.0f)
            .f32(WaterConstants::kDropTexels, 0.5f);
        for (uint32_t s = 0; s < 4; s++)
            for (uint32_t w = 0; w < 20; w++) wr32(render::stage_word(s, w), 0xA5A5A5A5);
        wr32(d3d::kDirtyWord, 0x40000000);
        wr32(WaterMaps::kRippleCurrent, 1);
    }
    static void drop(uint32_t i, float u, float v, float strength) {
        wrf(WaterMaps::kDrops + 12 * i, u);
        wrf(WaterMaps::kDrops + 12 * i + 4, v);
        wrf(WaterMaps::kDrops + 12 * i + 8, strength);
    }
    static Lines state() {
        return {line("target %08X 00000000", WaterMaps::ripple_surface(1)), "reset",
                line("tex 0 %08X", WaterMaps::kBrush), "cull 0", "state 40354 207", "state 4035C 0",
                "state 40304 1", "state 40344 1", "state 40348 1", "vp 37"};
    }
};

TEST_F(RipplePasses, Drops) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inner = kT * 5, full = kT * 8, low = kT * 0.125f;
    struct Case {
        const char* name;
        float u, v;
        std::vector<std::vector<float>> quads;
    } cases[] = {
        {"wholly inside: one quad", 20, 30, {quad(15, 25, 23, 33, 0, 0, 2.5f, 2.5f)}},
        // left and top 0 - 5 below [0x18AC58]: 59; the pieces past 64 wrap.
        {"at the corner: four quads",
         0,
         0,
         {quad(59, 59, 64, 64, 0, 0, inner, inner), quad(0, 59, 3, 64, inner, low, full, inner),
          quad(59, 0, 64, 3, low, inner, inner, full), quad(0, 0, 3, 3, inner, inner, full, full)}},
        {"near the right edge: one quad", 60, 30, {quad(55, 25, 63, 33, 0, 0, 2.5f, 2.5f)}},
        {"past the right edge: two quads",
         62,
         30,
         {quad(57, 25, 64, 33, 0, 0, kT * 7, 2.5f), quad(0, 25, 1, 33, kT * 7, low, full, 2.5f)}},
        {"NaN edge: the first quad only", nan, 30, {quad(nan, 25, 64, 33, 0, 0, nan, 2.5f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        WaterCalls lib;
        drop(0, c.u, c.v, 2.0f);
        wr32(WaterMaps::kDropCount, 1);
        GuestCall(kDropPass).pops(0).result(Result::None).run();
        Lines expected = state();
        for (size_t i = 0; i < c.quads.size(); i++) expected.push_back("drawup 6 4 24");
        expected.push_back("target 00000000 00000000");
        EXPECT_EQ(lib.lines, expected);
        ASSERT_EQ(lib.user_vertices.size(), c.quads.size());
        for (size_t i = 0; i < c.quads.size(); i++)
            for (size_t k = 0; k < 24; k++) {
                const float got = lib.user_vertices[i][k], want = c.quads[i][k];
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(got)) << i << " " << k;
                else
                    EXPECT_FLOAT_EQ(got, want) << i << " " << k;
            }
        EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u);
        for (uint32_t w : {0u, 1u}) EXPECT_EQ(rd32(render::stage_word(0, w)), 3u);
        for (uint32_t w : {12u, 16u}) EXPECT_EQ(rd32(render::stage_word(0, w)), 2u);
        EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000801u);
        EXPECT_EQ(rd32(render::kBlendSource), 1u);
        EXPECT_EQ(rd32(render::kBlendDestination), 1u);
        EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
    }
}

// The count is read again before each drop: a drop added while the pass
// draws is drawn too.
TEST_F(RipplePasses, CountReadBeforeEachDrop) {
    WaterCalls lib({0x001181A0});
    FakeFn draws(0x001181A0, 16);
    draws.body([](const FakeCall&) {
        if (rd32(WaterMaps::kDropCount) == 1) wr32(WaterMaps::kDropCount, 2);
    });
    drop(0, 20, 30, 2.0f);
    drop(1, 40, 30, 2.0f);
    wr32(WaterMaps::kDropCount, 1);
    GuestCall(kDropPass).pops(0).result(Result::None).run();
    EXPECT_EQ(draws.count(), 2u);
}

// Each full-map step's quad and the stage words it leaves
// (what the library sends is checked on its push buffer).
TEST_F(RipplePasses, FullMapSteps) {
    struct Case {
        uint32_t address;
        uint32_t words[4][2];  // address and filter words per stage (0 untouched)
        uint32_t dirty;
    } cases[] = {
        {0x0004AC00, {{1, 1}, {1, 2}, {1, 2}, {1, 2}}, 0xF},
        {0x0004AE00, {{1, 1}, {1, 2}, {1, 1}, {0, 0}}, 0x7},
        {0x0004AFC0, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0xF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SetUp();
        WaterCalls lib;
        GuestCall(c.address).pops(0).result(Result::None).run();
        ASSERT_EQ(lib.user_vertices.size(), 1u);
        EXPECT_EQ(lib.user_vertices[0], (std::vector<float>{0, 0, 0, 128, 128, 0, 128, 128}));
        for (uint32_t s = 0; s < 4; s++) {
            const uint32_t a = c.words[s][0] ? c.words[s][0] : 0xA5A5A5A5, f = c.words[s][1] ? c.words[s][1] : 0xA5A5A5A5;
            EXPECT_EQ(rd32(render::stage_word(s, 0)), a) << s;
            EXPECT_EQ(rd32(render::stage_word(s, 1)), a) << s;
            EXPECT_EQ(rd32(render::stage_word(s, 3)), f) << s;
            EXPECT_EQ(rd32(render::stage_word(s, 4)), f) << s;
            EXPECT_EQ(rd32(render::stage_word(s, 2)), 0xA5A5A5A5u) << s;
        }
        EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000000u | c.dirty);
    }
}

}  // namespace
