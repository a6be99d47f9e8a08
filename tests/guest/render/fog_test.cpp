// The global fog: its setters and getters, the apply (projected depth, the
// colour the library sends, the library words when off), the constant
// vector for each mode, transitions as one table of frames, and the debug
// values it is published under.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/d3d/library_fixture.h"
#include "guest/d3d/push_words.h"
#include "guest/render/fog.h"
#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

using namespace vavodo_test;
using render::FogState;
using render::FogTransition;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSetFogColour = 0x00114ED0;
constexpr float kDepthScale = 0.75f, kModeFactor = 0.375f;  // odd: the image holds others

// The object at [0x8D2484] with its view at +0x2090, whose projection takes
// (0, 0, d, 1) to z = 2 d + 5, w = d: rows 2 and 3 are (0, 0, 2, 1) and
// (0, 0, 5, 0). Distance 10 gives z / w = 2.5, depth 2.5 x 0.75 = 1.875.
uint32_t plant_view(uint32_t owner) {
    wr32(FogState::kViewOwner, owner);
    const uint32_t m = owner + FogState::kViewInOwner + scene::RenderView::kProjection;
    for (uint32_t k = 0; k < 64; k += 4) wr32(m + k, 0);
    wrf(m + 40, 2.0f);
    wrf(m + 44, 1.0f);
    wrf(m + 56, 5.0f);
    return m;
}

void plant_constants() {
    ImagePlanter().roles().f32(FogState::kDepthScale, kDepthScale).f32(FogState::kModeFactor, kModeFactor);
}

struct Fog {
    uint32_t red, green, blue;
    float density, distance;
};
Fog fog_now() {
    return {rd32(FogState::kRed), rd32(FogState::kGreen), rd32(FogState::kBlue), rdf(FogState::kDensity),
            rdf(FogState::kDistance)};
}
void set_fog(const Fog& f) {
    wr32(FogState::kRed, f.red);
    wr32(FogState::kGreen, f.green);
    wr32(FogState::kBlue, f.blue);
    wrf(FogState::kDensity, f.density);
    wrf(FogState::kDistance, f.distance);
}

class FogSetters : public GuestCodeTest {};

// The mode setter keeps the low 16 bits and bit 17 alone; each bit around
// them alone shows the masks.
TEST_F(FogSetters, ModeAndFlag) {
    struct Case {
        uint32_t value, mode;
        uint8_t flag;
    } cases[] = {
        {0x0000FFFF, 0xFFFF, 0}, {0x00010000, 0, 0}, {0x00020000, 0, 1}, {0x00040000, 0, 0},
        {0x80000002, 2, 0},      {0xFFFFFFFF, 0xFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        wr32(FogState::kMode, 0xA5A5A5A5);
        wr8(FogState::kModeFlag, 0x5A);
        GuestCall(0x000E1950).args({c.value}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(FogState::kMode), c.mode);
        EXPECT_EQ(rd8(FogState::kModeFlag), c.flag);
        EXPECT_EQ(GuestCall(0x000E1C10).pops(0).result(Result::Eax).run().eax, c.mode);
        EXPECT_EQ(GuestCall(0x000E1C80).pops(0).result(Result::Al).run().eax & 0xFF, c.flag);
    }
}

// Colour bytes zero-extended into their words and read back as bytes;
// distance and density stored as given.
TEST_F(FogSetters, ColourDistanceAndDensity) {
    GuestCall(0x000E1970).args({0xABCD12F1, 0x00000180, 0xFFFFFF07}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(FogState::kRed), 0xF1u);
    EXPECT_EQ(rd32(FogState::kGreen), 0x80u);
    EXPECT_EQ(rd32(FogState::kBlue), 0x07u);

    wr32(FogState::kRed, 0x1C2);  // words above a byte: the reader keeps the low byte
    const uint32_t out = heap(16);
    for (uint32_t k = 0; k < 16; k++) wr8(out + k, 0xEE);
    GuestCall(0x000E19A0).args({out, out + 5, out + 10}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(out), 0xC2);
    EXPECT_EQ(rd8(out + 1), 0xEE) << "one byte each";
    EXPECT_EQ(rd8(out + 5), 0x80);
    EXPECT_EQ(rd8(out + 10), 0x07);

    GuestCall(0x000E19D0).args({vavodo_bits(-7.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(FogState::kDistance), -7.5f);
    GuestCall(0x000E1C00).args({0x7FC00001}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(FogState::kDensity), 0x7FC00001u) << "the bits as given";
}

// The constant for modes 0 to 3 (the last valid and first invalid) and a
// mode far above: (K_one / depth, b, 0, 1) with b = K_one / density in
// mode 0 and factor x density in modes 1 and 2.
TEST_F(FogSetters, ConstantVector) {
    plant_constants();  // K_one 1.25
    struct Case {
        uint32_t mode;
        float x, y, z, w;
    } cases[] = {
        {0, 0.5f, 2.5f, 0.0f, 1.0f},       {1, 0.5f, 0.1875f, 0.0f, 1.0f}, {2, 0.5f, 0.1875f, 0.0f, 1.0f},
        {3, 0.0f, 0.0f, 0.0f, 0.0f},       {0xFFFFFFFF, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        wr32(FogState::kMode, c.mode);
        wrf(FogState::kDepth, 2.5f);
        wrf(FogState::kDensity, 0.5f);
        const uint32_t out = heap(16);
        for (uint32_t k = 0; k < 16; k += 4) wr32(out + k, 0xDEADBEEF);
        EXPECT_EQ(GuestCall(0x000E1C20).args({out}).pops(0).result(Result::Eax).run().eax, out);
        EXPECT_EQ(rdf(out), c.x);
        EXPECT_EQ(rdf(out + 4), c.y);
        EXPECT_EQ(rd32(out + 8), std::bit_cast<uint32_t>(c.z));
        EXPECT_EQ(rd32(out + 12), std::bit_cast<uint32_t>(c.w));
    }
}

// The seven debug values in order, then fog off at density 1.0.
TEST_F(FogSetters, Publishing) {
    CallOrder order;
    FakeFn& flag = order.fake(0x000E4E00, 0).args(2);
    FakeFn& integer = order.fake(0x000E4D70, 0).args(7);
    FakeFn& real = order.fake(0x000E4DC0, 0).args(5);
    wr8(FogState::kOn, 1);
    wrf(FogState::kDensity, 4.0f);
    GuestCall(0x000E1880).pops(0).result(Result::None).run();

    EXPECT_EQ(order.addresses(), (std::vector<uint32_t>{0x000E4E00, 0x000E4D70, 0x000E4DC0, 0x000E4DC0, 0x000E4D70,
                                                         0x000E4D70, 0x000E4D70}));
    ASSERT_EQ(flag.calls.size(), 1u);
    EXPECT_EQ(flag.calls[0].args, (std::vector<uint32_t>{0x0017BFE0, 0x004B817C}));
    ASSERT_EQ(integer.calls.size(), 4u);
    EXPECT_EQ(integer.calls[0].args, (std::vector<uint32_t>{0x0017BFBC, 0x004B816C, 0, 1, 1, 0x0017BFD4, 4}));
    EXPECT_EQ(integer.calls[1].args, (std::vector<uint32_t>{0x0017BF7C, 0x001BB3C8, 0, 255, 1, 0, 0}));
    EXPECT_EQ(integer.calls[2].args, (std::vector<uint32_t>{0x0017BF68, 0x001BB3CC, 0, 255, 1, 0, 0}));
    EXPECT_EQ(integer.calls[3].args, (std::vector<uint32_t>{0x0017BF54, 0x001BB3D0, 0, 255, 1, 0, 0}));
    ASSERT_EQ(real.calls.size(), 2u);
    EXPECT_EQ(real.calls[0].args, (std::vector<uint32_t>{0x0017BFA8, 0x001BB3D8, 0x3F800000, 0x43960000, 0x3F800000}));
    EXPECT_EQ(real.calls[1].args, (std::vector<uint32_t>{0x0017BF90, 0x004B8168, 0, 0x41200000, 0x3D4CCCCD}));
    EXPECT_EQ(rd8(FogState::kOn), 0);
    EXPECT_EQ(rd32(FogState::kDensity), 0x3F800000u);
}

// Through the real library: the colour as the fog-colour method decodes it,
// the depth from the view's projection; off, only the two library words.
class FogApply : public LibraryTest {};

TEST_F(FogApply, OnAndOff) {
    plant_constants();
    plant_view(heap(0x2800));
    struct Case {
        const char* name;
        uint8_t on;
        uint32_t red, green, blue;
        uint32_t state_138;                 // the colour the library keeps
        std::vector<PbCommand> sent;
        float depth;
    } cases[] = {
        {"on", 1, 0x12, 0x34, 0x56, 0xFF123456, {{0x2A8, 0xFF563412}}, 1.875f},
        // Green and blue are masked to a byte, red is not.
        {"on, words above a byte", 1, 0x1C2, 0x1A5, 0x15A, 0xFFC2A55A, {{0x2A8, 0xFF5AA5C2}}, 1.875f},
        {"off", 0, 0x12, 0x34, 0x56, 0x0BADF00D, {}, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(FogState::kOn, c.on);
        set_fog({c.red, c.green, c.blue, 1.0f, 10.0f});
        wrf(FogState::kDepth, -3.0f);
        d3d::set_state_slot(138, 0x0BADF00D);
        wr32(d3d::kDirtyWord, 0x00000400);
        wr32(FogState::kLibraryEnable, 1);
        const uint32_t start = put();
        GuestCall(0x000E19E0).pops(0).result(Result::None).run();
        EXPECT_EQ(decode_pushbuffer(start, put()), c.sent);
        EXPECT_EQ(d3d::state(138), c.state_138);
        EXPECT_EQ(rdf(FogState::kDepth), c.depth);
        EXPECT_EQ(rd32(d3d::kDirtyWord), c.on ? 0x400u : 0x2400u);
        EXPECT_EQ(rd32(FogState::kLibraryEnable), c.on ? 1u : 0u);
    }
}

// Transitions as one table: the fog as it starts, a start call, frames of
// the game clock stepped through the per-frame entry (fog on), and the fog
// and colours sent after them.
class FogTransitions : public GuestCodeTest {};

enum class Start { WithColour, KeepColour };

TEST_F(FogTransitions, OneTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Fog from = {0, 200, 10, 1.0f, 100.0f}, to = {255, 100, 11, 3.0f, 300.0f};
    struct Case {
        const char* name;
        Start start;
        float seconds;
        std::vector<float> frames;
        int stop_after;  // frames stepped before the stop, -1 for none
        Fog after;
        uint8_t active;
        float elapsed;
        uint32_t last_sent;
    } cases[] = {
        {"half way: 127.5 truncates to 127", Start::WithColour, 2.0f, {1.0f}, -1,
         {127, 150, 10, 2.0f, 200.0f}, 1, 1.0f, 0xFF7F960A},
        {"past the duration: the targets", Start::WithColour, 2.0f, {1.0f, 1.5f}, -1, to, 0, 2.5f, 0xFFFF640B},
        {"exactly the duration: the targets", Start::WithColour, 2.0f, {1.0f, 1.0f}, -1, to, 0, 2.0f, 0xFFFF640B},
        {"duration 0: the first step ends it", Start::WithColour, 0.0f, {0.25f}, -1, to, 0, 0.25f, 0xFFFF640B},
        {"NaN duration: the first step ends it", Start::WithColour, nan, {0.25f}, -1, to, 0, 0.25f, 0xFFFF640B},
        {"keeping the colour", Start::KeepColour, 2.0f, {0.5f}, -1, {0, 200, 10, 1.5f, 150.0f}, 1, 0.5f,
         0xFF00C80A},
        {"stopped a quarter of the way", Start::WithColour, 2.0f, {0.5f, 1.0f}, 1,
         {63, 175, 10, 1.5f, 150.0f}, 0, 0.0f, 0xFF3FAF0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_constants();
        plant_view(heap(0x2800));
        FakeFn colour(kSetFogColour, 4);
        set_fog(from);
        wr8(FogState::kOn, 1);
        wr8(FogTransition::kActive, 0);
        if (c.start == Start::WithColour)
            GuestCall(0x000E1AD0)
                .args({0x1111, vavodo_bits(to.distance), vavodo_bits(to.density), 0xABCD00FF, 0x164, 0x10B,
                       vavodo_bits(c.seconds)})
                .pops(0)
                .result(Result::None)
                .run();
        else
            GuestCall(0x000E1B70)
                .args({0x1111, vavodo_bits(to.distance), vavodo_bits(to.density), vavodo_bits(c.seconds)})
                .pops(0)
                .result(Result::None)
                .run();
        EXPECT_EQ(rd8(FogTransition::kActive), 1);
        EXPECT_EQ(rd32(FogState::kLastArgument), 0x1111u);
        EXPECT_EQ(colour.count(), 0u) << "a start does not apply";
        for (size_t i = 0; i < c.frames.size(); i++) {
            if (static_cast<int>(i) == c.stop_after)
                GuestCall(0x000E1AA0).args({0x2222}).pops(0).result(Result::None).run();
            wrf(FogTransition::kFrameSeconds, c.frames[i]);
            GuestCall(0x000E1DD0).pops(0).result(Result::None).run();
        }
        const Fog now = fog_now();
        EXPECT_EQ(now.red, c.after.red);
        EXPECT_EQ(now.green, c.after.green);
        EXPECT_EQ(now.blue, c.after.blue);
        EXPECT_EQ(now.density, c.after.density);
        EXPECT_EQ(now.distance, c.after.distance);
        EXPECT_EQ(rd8(FogTransition::kActive), c.active);
        EXPECT_EQ(rdf(FogTransition::kElapsed), c.elapsed);
        if (c.stop_after >= 0) {
            EXPECT_EQ(rd32(FogState::kLastArgument), 0x2222u);
            EXPECT_EQ(rdf(FogTransition::kDuration), 0.0f);
        }
        ASSERT_EQ(colour.count(), c.frames.size() + (c.stop_after >= 0 ? 1 : 0)) << "every step applies";
        EXPECT_EQ(colour.calls.back().arg(0), c.last_sent);
    }
}

// With fog off the per-frame entry neither advances a running transition
// nor touches the library or anything else.
TEST_F(FogTransitions, FogOffChangesNothing) {
    plant_constants();
    set_fog({0, 200, 10, 1.0f, 100.0f});
    wr8(FogState::kOn, 0);
    GuestCall(0x000E1B70)
        .args({7, vavodo_bits(300.0f), vavodo_bits(3.0f), vavodo_bits(2.0f)})
        .pops(0)
        .result(Result::None)
        .run();
    wrf(FogTransition::kFrameSeconds, 1.0f);
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // as GuestCall leaves it
    const GuestSnapshot before;
    GuestCall(0x000E1DD0).pops(0).result(Result::None).run();
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
}

// The stop applies with the transition still marked running, then clears
// it; the apply's eax is what the stop leaves.
TEST_F(FogTransitions, StopAppliesThenClears) {
    wr8(FogState::kOn, 0);
    wr8(FogTransition::kActive, 1);
    wrf(FogTransition::kElapsed, 0.5f);
    wrf(FogTransition::kDuration, 2.0f);
    uint8_t active_at_apply = 0;
    FakeFn apply(0x000E19E0, 0);
    apply.returns_eax(0x5EED1234).body([&](const FakeCall&) {
        active_at_apply = rd8(FogTransition::kActive);
        EXPECT_EQ(rdf(FogTransition::kDuration), 0.0f);
        EXPECT_EQ(rdf(FogTransition::kElapsed), 0.0f);
        EXPECT_EQ(rd32(FogState::kLastArgument), 0x3333u);
    });
    const GuestCallResult r = GuestCall(0x000E1AA0).args({0x3333}).pops(0).result(Result::None).run();
    ASSERT_EQ(apply.count(), 1u);
    EXPECT_EQ(active_at_apply, 1);
    EXPECT_EQ(rd8(FogTransition::kActive), 0);
    EXPECT_EQ(r.eax, 0x5EED1234u);
}

}  // namespace
