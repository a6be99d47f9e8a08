// The flash and the frame blend as tables of (time or amount, seed) against
// the library calls, the drawn vertices and the words left; the blend
// amount's setter and its debug value.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "guest/feedback/distortion.h"
#include "guest/render/render_state.h"
#include "guest/render/screen_pass_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routines for a timed screen flash and a full-screen frame blend against faked
// library calls, then checks the calls made, the vertices drawn and the memory words left behind.
// Inputs are planted in guest memory first: the tuning constants, the time or amount, and for the
// flash a seed worked backwards from the random value wanted. Words the code should write are
// filled with 0xA5A5A5A5 beforehand, so a match can't come from an earlier case. Cases that must
// not draw expect an empty call list.
constexpr uint32_t kFlash = 0x00022670, kFlashFiller = 0x0002266E, kBlend = 0x00022840;
constexpr uint32_t kFlashSeed = 0x0018D280;
constexpr float kFrame = 0.5f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The seed whose next step is `value`: the rule inverted (the multiplier's
// inverse modulo 2^32 by Newton's iteration).
uint32_t seed_before(uint32_t value) {
    const uint32_t a = 435898247u;
    uint32_t inverse = a;
    // An odd number times itself is 1 modulo 8, so the starting guess is right in 3 bits. Each
    // round doubles that: 6, 12, 24, 48, which covers the 32 bits by the fourth of the five
    // rounds.
    for (int i = 0; i < 5; i++) inverse *= 2u - a * inverse;
    return (value - 938284287u) * inverse;
}

// Floor 0.125 (roles); alpha scale 200, blend base 0.25 and slope 0.5.
void plant() {
    ImagePlanter().roles().f32(0x00170458, 200.0f).f32(0x001706A4, 0.25f).f32(0x001706A8, 0.5f);
    wrf(feedback::kFrameSeconds, kFrame);
}

// Corners run top left, bottom left, top right, bottom right, and the comparison depends on that
// order. Texture coordinates are in pixels, equal to x and y, not scaled to 0..1; they are zero
// when untextured.
std::vector<RecordedVertex> expected_quad(uint32_t colour, bool textured) {
    const float c[4][2] = {{0, 0}, {0, 480}, {640, 0}, {640, 480}};
    std::vector<RecordedVertex> out;
    for (auto& p : c) out.push_back({p[0], p[1], 1.0f, 1.0f, colour, textured ? p[0] : 0, textured ? p[1] : 0});
    return out;
}
void expect_vertices(const RecordedDraw& d, const std::vector<RecordedVertex>& want) {
    // A size mismatch returns from this helper before the loop can index past the recorded
    // vertices; the calling test carries on.
    ASSERT_EQ(d.vertices.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const RecordedVertex &g = d.vertices[i], &w = want[i];
        EXPECT_EQ(g.x, w.x) << i;
        EXPECT_EQ(g.y, w.y) << i;
        EXPECT_EQ(g.z, w.z) << i;
        EXPECT_EQ(g.rhw, w.rhw) << i;
        EXPECT_EQ(g.colour, w.colour) << std::hex << i;
        EXPECT_EQ(g.u, w.u) << i;
        EXPECT_EQ(g.v, w.v) << i;
    }
}

class FlashAndBlend : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant();
    }
};

// Compared whole, so order counts as well as content. The values are hexadecimal: 207 is the 0x207
// expected in the depth function word.
const std::vector<std::string> kFlashCalls = {
    "reset", "shader 36", "state 4035C = 0", "state 40354 = 207", "cull 0", "state 40304 = 1", "state 40344 = 302",
    "state 40348 = 1", "texture 0, 0", "draw 6, 4, 20"};

// `moves_seed` and `draws` are separate because a time above the floor always counts down and
// steps the seed, while drawing also needs the new seed modulo 100 to be below 50.
struct FlashCase {
    const char* name;
    uint32_t entry;
    float time;
    uint32_t next_seed;  // the seed's next value, planted through its preimage
    float time_after;
    bool moves_seed, draws;
};

TEST_F(FlashAndBlend, FlashCountsDownAndFlickersHalfTheFrames) {
    // The smallest float above 0.125 shows the comparison is strict. One frame then takes the time
    // to about -0.375: it is not clamped, and the flash still draws.
    const float just_above = std::nextafter(0.125f, 1.0f);
    const std::vector<FlashCase> cases = {
        {"time at the floor", kFlash, 0.125f, 49, 0.125f, false, false},
        {"NaN time", kFlash, kNaN, 49, kNaN, false, false},
        {"remainder 49 flashes", kFlash, 2.0f, 1049, 1.5f, true, true},
        {"remainder 50 does not", kFlash, 2.0f, 1050, 1.5f, true, false},
        {"remainder 0 flashes", kFlash, 2.0f, 0xFFFFFFA0u, 1.5f, true, true},  // 4294967200 = 100 x 42949672
        {"remainder of the unsigned seed", kFlash, 2.0f, 0xFFFFFFFFu, 1.5f, true, false},  // 95, not -1
        {"less than a frame above the floor", kFlash, just_above, 49, static_cast<float>(double(just_above) - kFrame),
         true, true},
        {"through the filler", kFlashFiller, 2.0f, 49, 1.5f, true, true},
    };
    for (const FlashCase& c : cases) {
        SCOPED_TRACE(c.name);
        plant();
        wrf(feedback::FlashTime, c.time);
        // When the time is at the floor or NaN, this planted seed must survive unchanged.
        const uint32_t seed = seed_before(c.next_seed);
        wr32(kFlashSeed, seed);
        for (uint32_t w : {render::kDepthWriteEnable, render::kDepthFunction, render::kBlendEnable,
                           render::kBlendSource, render::kBlendDestination})
            wr32(w, 0xA5A5A5A5);
        ScreenPassFakes fakes;
        GuestCall(c.entry).pops(0).result(Result::None).run();
        // NaN never compares equal to itself, so it needs its own check.
        if (std::isnan(c.time_after))
            EXPECT_TRUE(std::isnan(rdf(feedback::FlashTime)));
        else
            EXPECT_EQ(rdf(feedback::FlashTime), c.time_after);
        EXPECT_EQ(rd32(kFlashSeed), c.moves_seed ? c.next_seed : seed);
        if (!c.draws) {
            EXPECT_TRUE(fakes.calls().empty());
            continue;
        }
        EXPECT_EQ(fakes.calls(), kFlashCalls);
        ASSERT_EQ(fakes.draws().size(), 1u);
        expect_vertices(fakes.draws()[0], expected_quad(0x7F3F3F3F, false));
        EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
        EXPECT_EQ(rd32(render::kDepthFunction), 0x207u);
        EXPECT_EQ(rd32(render::kBlendEnable), 1u);
        EXPECT_EQ(rd32(render::kBlendSource), 0x302u);
        EXPECT_EQ(rd32(render::kBlendDestination), 1u);
    }
}

// The second frame after a flash that went below the floor does nothing.
TEST_F(FlashAndBlend, FlashStopsOnceBelowTheFloor) {
    wrf(feedback::FlashTime, 0.25f);
    // Seed 5 steps to 3117775522, remainder 22, so the first frame does flash; the second sees
    // -0.25, below the floor, and must add no calls.
    wr32(kFlashSeed, 5);
    ScreenPassFakes fakes;
    GuestCall(kFlash).pops(0).result(Result::None).run();
    const uint32_t seed = rd32(kFlashSeed);
    const size_t first = fakes.calls().size();
    GuestCall(kFlash).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(feedback::FlashTime), -0.25f);
    EXPECT_EQ(rd32(kFlashSeed), seed);
    EXPECT_EQ(fakes.calls().size(), first);
}

// The colour is white with the opacity in its top byte: 200 x (0.25 + 0.5 x amount), truncated,
// low 8 bits kept. Amount 2.5 gives 300 = 0x12C, hence 0x2C. Rows that don't draw leave `colour`
// unchecked.
struct BlendCase {
    const char* name;
    float amount;
    bool draws;
    uint32_t colour;
};

TEST_F(FlashAndBlend, FrameBlendDrawsTheShownFrameOverTheDrawnOne) {
    const std::vector<BlendCase> cases = {
        {"amount at the floor", 0.125f, false, 0},
        {"NaN amount", kNaN, false, 0},
        {"amount just above the floor", std::nextafter(0.125f, 1.0f), true, 0x3EFFFFFF},  // 200 x 0.3125 = 62.5
        {"opacity 100", 0.5f, true, 0x64FFFFFF},
        {"opacity truncated", 0.499f, true, 0x63FFFFFF},   // 99.9
        {"opacity 300, its low byte", 2.5f, true, 0x2CFFFFFF},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        wrf(feedback::FrameBlendAmount, c.amount);
        for (uint32_t w = 0; w < 20; w++) wr32(render::stage_word(0, w), 0xA5A5A5A5);
        // A bit set beforehand shows that the blend adds its own dirty bits, 0x800 and 0x1, and
        // keeps those already there; a skipped blend leaves the word alone.
        wr32(d3d::kDirtyWord, 0x40000000);
        ScreenPassFakes fakes;
        GuestCall(kBlend).pops(0).result(Result::None).run();
        if (!c.draws) {
            EXPECT_TRUE(fakes.calls().empty());
            EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000000u);
            continue;
        }
        ASSERT_EQ(fakes.draws().size(), 1u);
        // The buffer's address is not known in advance, so it is derived from the header address
        // passed to the shown-frame call, which lies 0x70 above the vertices. The check on the
        // draw's third argument then confirms that distance.
        const uint32_t vertices = fakes.draws()[0].vertices.empty() ? 0 : fakes.shown_header().calls[0].arg(0) - 0x70;
        char header[16];
        snprintf(header, sizeof header, "%X", vertices + 0x70);
        // The header must be filled before it is bound as texture 0, and the texture is unbound
        // after the draw. Stride 28 is the flash's 20 bytes plus two texture coordinates.
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"reset", "shader 38", "state 4035C = 0", "state 40354 = 207",
                                                           "cull 0", "state 40304 = 1",
                                                           std::string("shown header ") + header,
                                                           std::string("texture 0, ") + header, "draw 6, 4, 28",
                                                           "texture 0, 0"}));
        EXPECT_EQ(fakes.draw_fake().calls[0].arg(2), vertices);
        expect_vertices(fakes.draws()[0], expected_quad(c.colour, true));
        // Words still holding 0xA5A5A5A5 are ones the blend must not touch; it writes words 0 to
        // 5, 16 and 18.
        const uint32_t want[20] = {3, 3, 3, 1, 1, 0, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5,
                                   0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5,
                                   2, 0xA5A5A5A5, 0, 0xA5A5A5A5};
        for (uint32_t w = 0; w < 20; w++) EXPECT_EQ(rd32(render::stage_word(0, w)), want[w]) << "stage word " << w;
        EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000801u);
    }
}

// The setter keeps any bits (a NaN switches the blend off); the debug value
// is published with its name, range and step.
TEST_F(FlashAndBlend, AmountSetterAndDebugValue) {
    // Compared as integers, since a float comparison would fail on the NaN and could not show that
    // its payload bits survive.
    for (uint32_t bits : {std::bit_cast<uint32_t>(0.75f), 0x7FC00001u, 0u}) {
        const GuestCallResult r = GuestCall(0x00022830).args({bits}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, bits);
        EXPECT_EQ(rd32(feedback::FrameBlendAmount), bits);
    }
    // The loop ends with amount 0, which is below the floor anyway, so the NaN is put back to test
    // that it alone stops the blend.
    wr32(feedback::FrameBlendAmount, 0x7FC00001u);
    {
        ScreenPassFakes fakes;
        GuestCall(kBlend).pops(0).result(Result::None).run();
        EXPECT_TRUE(fakes.calls().empty());
    }
    FakeFn publish(0x000E4DC0, 0);
    // The arbitrary 0x1234 shows that the publisher's result is passed back in eax.
    publish.args(5).returns_eax(0x1234);
    const GuestCallResult r = GuestCall(0x00022810).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x1234u);
    ASSERT_EQ(publish.calls.size(), 1u);
    const FakeCall& c = publish.calls[0];
    EXPECT_EQ(c.arg(0), 0x0017068Cu);
    EXPECT_EQ(c.arg(1), feedback::FrameBlendAmount);
    // Limits and step are passed as float bits: 0 is 0.0, followed by 1.0 and a step of 0.1.
    EXPECT_EQ(c.arg(2), 0u);
    EXPECT_EQ(c.arg(3), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(c.arg(4), std::bit_cast<uint32_t>(0.1f));
}

}  // namespace
