// The animation time step: the layer steps (wraps, holds, statuses, the
// short looping layer), the overlay step, the fade and blend progress, the
// root motion, the driver's order and the node's step with its attached
// objects.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace l = anim::layer;
namespace pk = anim::part_keys;
namespace ov = anim::overlay;

namespace VAVODO_TEST_FILE {

// Written into a layer's previous tick before a step, so a layer that was not stepped can be told
// from one whose previous tick was really stored. The mode 0 row of LayerSteps expects it to
// survive.
const uint32_t kSentinel = 0x5EED5EED;
// The planted value is 2^31, half of the real constant. A dword with bit 31 set is converted as
// signed and then gets this added, so 0x80000000 gives -2^31 + 2^31 = 0. With 2^32 it would give
// 2^31, so the result shows that the constant is read from memory.
const float kBias = 2147483648.0f;  // planted for 2^32

// Rounds a result computed in double precision to single precision, for comparison with what the
// guest works out.
float f32(double v) { return static_cast<float>(v); }

// Gives each test a bare model and node on a three-part animation set. Tests write fields straight
// into guest memory, call one routine by its address and read the fields back. What a test does
// not set, such as the mode in RootMotionInModeZeroDoesNothing, keeps the value the bench gave it.
class AnimationUpdate : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's step alone: the fixes' carry of the lost fraction has its own tests.
        vavodo_test_override_set(0x00028310, sub_00028310_gen);
        ImagePlanter().roles().f32(0x170628, kBias);
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.parts = 3;
        // Chunk 6 is the one whose count DriverOrder switches between 1 and 0 to turn the aim
        // calls on and off.
        own.chunks = {{6, {1}}};
        own.animations = {AnimationPlan{}};
        bench_->build_set(own);
        vtable_ = heap(0x40);
        // The refresh entry of the model's vtable is a recording fake, so tests can count the
        // calls: none from the overlay fade, exactly one when a blend ends.
        FakeVtable(vtable_).slot(m::kSlotRefresh, refresh_);
        model_ = bench_->bare_model(vtable_);
        node_ = bench_->bare_node(model_);
        // Key counts 3 and 4 in every entry, cursors 2.
        for (uint32_t t : {rd32(model_ + m::kLayerAKeys), rd32(model_ + m::kLayerBKeys)})
            for (uint32_t p = 0; p < 3; p++) {
                // The two counts differ so that a backward wrap, which puts each cursor at its own
                // count, shows 3 for rotation and 4 for translation. The starting cursor 2 matches
                // neither of these nor the 1 of a forward wrap, so an untouched cursor is
                // recognisable.
                wr8(pk::entry(t, p) + pk::kRotationCount, 3);
                wr8(pk::entry(t, p) + pk::kTranslationCount, 4);
                wr8(pk::entry(t, p) + pk::kRotationCursor, 2);
                wr8(pk::entry(t, p) + pk::kTranslationCursor, 2);
            }
    }

    uint32_t layer(char which) const { return model_ + (which == 'A' ? m::kLayerA : m::kLayerB); }
    // Status starts at 0 because that is how the driver hands a layer to the step, as DriverOrder
    // checks; the step then only has to raise it. Negative ticks and lengths, such as the length
    // -1 of an absent animation, are stored as their two's complement bits.
    void put_layer(char which, int32_t current, int32_t length, uint32_t loop, uint32_t held = 0) {
        const uint32_t p = layer(which);
        wr32(p + l::kCurrent, static_cast<uint32_t>(current));
        wr32(p + l::kPrevious, kSentinel);
        wr32(p + l::kLength, static_cast<uint32_t>(length));
        wr32(p + l::kLoop, loop);
        wr32(p + l::kHeld, held);
        wr32(p + l::kStatus, 0);
    }
    void step(uint32_t dt) {
        g_ecx = model_;
        GuestCall(0x00028310).ecx(model_).args({dt}).pops(4).result(Result::None).run();
    }
    // The cursors of entry p of a layer: {rotation, translation}.
    std::pair<uint32_t, uint32_t> cursors(char which, uint32_t p) const {
        // The table address is read from the layer at each call and not remembered, because the
        // two layers exchange their tables when a blend ends.
        const uint32_t e = pk::entry(rd32(layer(which) + l::kKeys), p);
        return {rd8(e + pk::kRotationCursor), rd8(e + pk::kTranslationCursor)};
    }

    std::unique_ptr<ModelBench> bench_;
    FakeFn refresh_{0, 0};
    uint32_t vtable_ = 0, model_ = 0, node_ = 0;
};

// ---- the animation step -------------------------------------------------------

TEST_F(AnimationUpdate, LayerSteps) {
    struct Layer {
        int32_t current, length;
        uint32_t loop, held;
    };
    // Status 1 means the end was met, by wrapping or by being held. Status 2 means the layer is
    // near its end, which for a length of 100 begins at tick 50: 49 still gives 0. A layer that
    // was already held reports 0, even at tick 99.
    struct Expect {
        int32_t previous, current;
        uint32_t status, held;
        // 0xFF is a marker for the backward wrap and not a cursor value: it stands for rotation 3
        // and translation 4, the planted key counts.
        uint32_t cursor;  // both cursors of the wrapped entries; 2 unchanged
    };
    // A forward loop takes off the length until the tick fits: 95 + 10 = 105 gives 5, and 95 + 210
    // = 305 also gives 5 after 100 is taken off three times. Backward, 3 - 10 = -7 gives 93 on
    // layer A, while layer B keeps the -7. Without loop the tick stops at 99 or 0, held is set,
    // and the cursors stay where they were.
    struct Case {
        const char* name;
        uint32_t mode;
        float rate;
        uint32_t dt;
        int32_t ticks;
        Layer a, b;
        Expect ea, eb;
    } cases[] = {
        {"rate 0.3, 16 ms: 4 ticks", 1, 0.3f, 16, 4, {10, 100, 0, 0}, {}, {10, 14, 0, 0, 2}, {}},
        {"forward loop wrap", 1, 1.0f, 10, 10, {95, 100, 1, 0}, {}, {95, 5, 1, 0, 1}, {}},
        {"wrap by two lengths", 1, 1.0f, 210, 210, {95, 100, 1, 0}, {}, {95, 5, 1, 0, 1}, {}},
        {"last tick inside", 1, 1.0f, 4, 4, {95, 100, 1, 0}, {}, {95, 99, 2, 0, 2}, {}},
        {"no loop: held at the last tick", 1, 1.0f, 10, 10, {95, 100, 0, 0}, {}, {95, 99, 1, 1, 2}, {}},
        {"held: previous = current", 1, 1.0f, 10, 10, {99, 100, 0, 1}, {}, {99, 99, 0, 1, 2}, {}},
        {"tick 50 of 100: near the end", 1, 1.0f, 10, 10, {40, 100, 0, 0}, {}, {40, 50, 2, 0, 2}, {}},
        {"tick 49: not yet", 1, 1.0f, 10, 10, {39, 100, 0, 0}, {}, {39, 49, 0, 0, 2}, {}},
        {"backward wrap from 3 by 10", 1, -1.0f, 10, -10, {3, 100, 1, 0}, {}, {3, 93, 1, 0, 0xFF}, {}},
        {"backward without loop: held at 0", 1, -1.0f, 10, -10, {3, 100, 0, 0}, {}, {3, 0, 1, 1, 2}, {}},
        {"mode 0 steps no layer", 0, 1.0f, 10, 10, {3, 100, 0, 0}, {}, {static_cast<int32_t>(kSentinel), 3, 0, 0, 2}, {}},
        {"layer B below 0 not wrapped", 2, -1.0f, 10, -10, {50, 100, 1, 0}, {3, 100, 1, 0}, {50, 40, 0, 0, 2},
         {3, -7, 0, 0, 2}},
        {"layer B forward wrap", 2, 1.0f, 10, 10, {20, 100, 1, 0}, {95, 100, 1, 0}, {20, 30, 0, 0, 2},
         {95, 5, 1, 0, 1}},
        {"layer B without loop held", 2, 1.0f, 10, 10, {20, 100, 1, 0}, {95, 100, 0, 0}, {20, 30, 0, 0, 2},
         {95, 99, 1, 1, 2}},
        // The looping layer shorter than a tick is held at 0 instead of never leaving the wrap.
        {"absent blend target with loop", 2, 1.0f, 16, 16, {20, 100, 1, 0}, {0, -1, 1, 0}, {20, 36, 0, 0, 2},
         {0, 0, 1, 0, 1}},
        {"empty layer A with loop", 1, -1.0f, 16, -16, {0, 0, 1, 0}, {}, {0, 0, 1, 0, 1}, {}},
        // The unsigned milliseconds: bit 31 converted as signed plus the planted bias.
        {"top bit of dt", 1, 1.0f, 0x80000000u, 0, {10, 100, 0, 0}, {}, {10, 10, 0, 0, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new model for each row. Without it, the cursors reset by one row's wrap would
        // carry over and the next row could not expect the unchanged value 2.
        SetUp();
        wr32(model_ + m::kMode, c.mode);
        wrf(model_ + m::kRate, c.rate);
        put_layer('A', c.a.current, c.a.length, c.a.loop, c.a.held);
        put_layer('B', c.b.current, c.b.length, c.b.loop, c.b.held);
        step(c.dt);
        EXPECT_EQ(static_cast<int32_t>(rd32(model_ + m::kStepTicks)), c.ticks);
        for (auto [which, e] : {std::pair{'A', c.ea}, std::pair{'B', c.eb}}) {
            // Below mode 2 the step leaves layer B alone and the row holds only default
            // expectations for it, so comparing them would fail on the sentinel.
            if (which == 'B' && c.mode < 2) continue;
            SCOPED_TRACE(which);
            EXPECT_EQ(static_cast<int32_t>(rd32(layer(which) + l::kPrevious)), e.previous);
            EXPECT_EQ(static_cast<int32_t>(rd32(layer(which) + l::kCurrent)), e.current);
            EXPECT_EQ(rd32(layer(which) + l::kStatus), e.status);
            EXPECT_EQ(rd32(layer(which) + l::kHeld), e.held);
            for (uint32_t p = 0; p < 3; p++) {
                const auto [rc, tc] = cursors(which, p);
                if (e.cursor == 0xFF) {
                    EXPECT_EQ(rc, 3u);
                    EXPECT_EQ(tc, 4u);
                } else {
                    EXPECT_EQ(rc, e.cursor);
                    EXPECT_EQ(tc, e.cursor);
                }
            }
        }
    }
}

// The wrap resets as many entries as the model's part count says, not as many as the table holds.
// With a count of 2, entries 0 and 1 go to cursor 1 while entry 2 keeps its 2.
TEST_F(AnimationUpdate, WrapResetsOnlyThePartCountEntries) {
    wr32(model_ + m::kPartCount, 2);
    wr32(model_ + m::kMode, 1);
    put_layer('A', 95, 100, 1);
    step(10);
    EXPECT_EQ(cursors('A', 1).first, 1u);
    EXPECT_EQ(cursors('A', 2).first, 2u);
}

// The overlay does not loop: 95 + 10 = 105 stops at 99, raises status 1 and starts the fade out
// with its counter at 0. If it is already fading out, the counter must keep its 7, or the fade
// would start over with every step spent at the end. Tick 90 of 100 leaves status 0, so the
// near-the-end status of the layers does not appear here.
TEST_F(AnimationUpdate, OverlayRunsToItsEndAndFadesOut) {
    struct Case {
        const char* name;
        int32_t current;
        uint8_t fading_out;
        int32_t expected;
        uint32_t status, counter;
        uint8_t out;
    } cases[] = {
        {"inside", 80, 0, 90, 0, 7, 0},
        {"reaches the end", 95, 0, 99, 1, 0, 1},
        {"already fading out keeps its counter", 95, 1, 99, 1, 7, 1},
        {"below 0 is not stopped", -30, 0, -20, 0, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is shared by all rows of this test, so each row writes every overlay field
        // that it checks or that an earlier row may have changed.
        wr8(model_ + ov::kActive, 1);
        wr8(model_ + ov::kFadingOut, c.fading_out);
        wr32(model_ + ov::kFadeCounter, 7);
        wr32(model_ + ov::kLayer + l::kCurrent, static_cast<uint32_t>(c.current));
        wr32(model_ + ov::kLayer + l::kLength, 100);
        wr32(model_ + ov::kLayer + l::kStatus, 0);
        step(10);
        EXPECT_EQ(static_cast<int32_t>(rd32(model_ + ov::kLayer + l::kPrevious)), c.current);
        EXPECT_EQ(static_cast<int32_t>(rd32(model_ + ov::kLayer + l::kCurrent)), c.expected);
        EXPECT_EQ(rd32(model_ + ov::kLayer + l::kStatus), c.status);
        EXPECT_EQ(rd32(model_ + ov::kFadeCounter), c.counter);
        EXPECT_EQ(rd8(model_ + ov::kFadingOut), c.out);
    }
}

// ---- the fade and blend progress ----------------------------------------------

TEST_F(AnimationUpdate, OverlayFade) {
    struct Case {
        const char* name;
        uint8_t in, out;
        uint32_t counter, length, ticks;
        uint32_t expected;
        uint8_t in_after, out_after, active_after;
    } cases[] = {
        {"fading in", 1, 0, 4, 20, 10, 14, 1, 0, 1},
        {"fade in reaches the length", 1, 0, 14, 20, 6, 20, 0, 0, 1},
        {"fade in passes the length", 1, 0, 14, 20, 10, 20, 0, 0, 1},
        {"fading out", 0, 1, 4, 20, 10, 14, 0, 1, 1},
        {"fade out ends the overlay", 0, 1, 14, 20, 6, 20, 0, 0, 0},
        {"playing", 0, 0, 14, 20, 10, 24, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(model_ + ov::kActive, 1);
        wr8(model_ + ov::kFadingIn, c.in);
        wr8(model_ + ov::kFadingOut, c.out);
        wr32(model_ + ov::kFadeCounter, c.counter);
        wr32(model_ + ov::kFadeLength, c.length);
        // Takes the place of the animation step, which leaves its tick count in this field. The
        // fade reads it from there, so in the driver the step has to come first.
        wr32(model_ + m::kStepTicks, c.ticks);
        GuestCall(0x00028600).ecx(model_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(model_ + ov::kFadeCounter), c.expected);
        EXPECT_EQ(rd8(model_ + ov::kFadingIn), c.in_after);
        EXPECT_EQ(rd8(model_ + ov::kFadingOut), c.out_after);
        EXPECT_EQ(rd8(model_ + ov::kActive), c.active_after);
    }
    // The same routine also ends blends and calls refresh when it does. Overlay changes alone,
    // even the end of the overlay, must not cause that call.
    EXPECT_TRUE(refresh_.calls.empty());
}

// ---- the root motion -----------------------------------------------------------

// Part 0's position faked: (tick, tick / 2, 3 + loop, 1).
struct RootPositions {
    // The 0x18 bytes popped are six arguments: destination, animation word, tick, loop flag,
    // address of the translation cursor, and a flag for backward play.
    FakeFn fake{0x00027F50, 0x18};
    RootPositions() {
        fake.body([](const FakeCall& c) {
            const float t = static_cast<float>(static_cast<int32_t>(c.arg(2)));
            // The tick is taken as signed. Adding the loop flag to z makes the flag passed by the
            // caller visible in the motion, and the constant w shows which terms cancel out.
            put_anim_vec4(c.arg(0), {t, t / 2, 3.0f + static_cast<float>(c.arg(3)), 1.0f});
            g_eax = c.arg(0);
        });
    }
};

// Without a wrap, the motion is the current position minus the reference. A wrap splits it in two,
// up to one end of the animation and on from the other, which needs a second read at tick 0. The
// forward row gives x = (20 - 1) + (5 - 0) = 24. Status 1 alone does not select this path: the row
// without loop has it too and makes one read.
TEST_F(AnimationUpdate, RootMotion) {
    ImagePlanter().f32(0x170628, kBias);
    struct Case {
        const char* name;
        float rate;
        int32_t previous, current;
        uint32_t loop, status;
        AnimVec4 expected;  // displacement of layer A
        uint32_t calls;
    } cases[] = {
        // R = (1, 2, 3, 4), E = (20, 30, 40, 50); C and Z from the fake.
        {"no wrap: C - R", 1.0f, 10, 14, 1, 0, {13, 5, 1, -3}, 1},
        {"no loop: C - R", 1.0f, 95, 99, 0, 1, {98, 47.5f, -0, -3}, 1},
        {"forward wrap: (E - R) + (C - Z)", 1.0f, 95, 5, 1, 1, {19 + 5, 28 + 2.5f, 37 + 0, 46 + 0}, 2},
        {"backward wrap: (Z - R) + (C - E)", -1.0f, 3, 93, 1, 1, {-1 + 73, -2 + 16.5f, 1 - 36, -3 - 49}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootPositions roots;
        wr32(model_ + m::kMode, 1);
        wrf(model_ + m::kRate, c.rate);
        // A scale other than 1 and a nonzero start show that the displacement is scaled and then
        // added to what was there. For the forward wrap, x becomes 0.5 + 2 * 24 = 48.5.
        wrf(model_ + m::kRootScale, 2.0f);
        put_anim_vec4(model_ + m::kRootMotion, {0.5f, 0.5f, 0.5f, 0.5f});
        const uint32_t a = layer('A');
        wr32(a + l::kAnimation, 0x0007);
        wr32(a + l::kPrevious, static_cast<uint32_t>(c.previous));
        wr32(a + l::kCurrent, static_cast<uint32_t>(c.current));
        wr32(a + l::kLoop, c.loop);
        wr32(a + l::kStatus, c.status);
        put_anim_vec4(a + l::kRootReference, {1, 2, 3, 4});
        put_anim_vec4(a + l::kRootEnd, {20, 30, 40, 50});
        GuestCall(0x000286B0).ecx(model_).pops(0).result(Result::None).run();
        const AnimVec4 acc = get_anim_vec4(model_ + m::kRootMotion);
        EXPECT_EQ(acc.x, 0.5f + 2 * c.expected.x);
        EXPECT_EQ(acc.y, 0.5f + 2 * c.expected.y);
        EXPECT_EQ(acc.z, 0.5f + 2 * c.expected.z);
        EXPECT_EQ(acc.w, 0.5f + 2 * c.expected.w);
        // The read at the current tick comes first in both paths; the checks below index the
        // recorded calls, so a wrong number has to stop the test here.
        ASSERT_EQ(roots.fake.calls.size(), c.calls);
        const FakeCall& first = roots.fake.calls[0];
        EXPECT_EQ(first.ecx, model_);
        EXPECT_EQ(first.arg(1), 7u);
        EXPECT_EQ(first.arg(2), static_cast<uint32_t>(c.current));
        // No entry offset is added to the table address, so this is the cursor of the first entry,
        // the one for part 0.
        EXPECT_EQ(first.arg(4), rd32(a + l::kKeys) + pk::kTranslationCursor);
        EXPECT_EQ(first.arg(5), c.rate < 0 ? 1u : 0u);
        // The read at tick 0 passes loop as 1, which gives the fake's position z = 4, the same as
        // the current position's, so z and w cancel in C - Z.
        if (c.calls == 2) {
            EXPECT_EQ(roots.fake.calls[1].arg(2), 0u);
            EXPECT_EQ(roots.fake.calls[1].arg(3), 1u);
        }
        // The reference has to move to the current position, or the next call would add the same
        // stretch again.
        const AnimVec4 r = get_anim_vec4(a + l::kRootReference);  // becomes C
        EXPECT_EQ(r.x, static_cast<float>(c.current));
    }
}

// In mode 2 each layer's displacement is found separately and the two are mixed by elapsed /
// length. With weight 0.25, x is 10 + 0.25 * (50 - 10) = 20 and y is 5 + 0.25 * (25 - 5) = 10.
TEST_F(AnimationUpdate, RootMotionBlendsLayersByTheBlendWeight) {
    RootPositions roots;
    wr32(model_ + m::kMode, 2);
    wrf(model_ + m::kRootScale, 1.0f);
    put_anim_vec4(model_ + m::kRootMotion, {0, 0, 0, 0});
    // Elapsed with bit 31: converted as signed plus the planted bias.
    wr32(model_ + m::kBlendElapsed, 0x80000000u + 100);
    wr32(model_ + m::kBlendLength, 400);
    wr32(layer('A') + l::kCurrent, 10);
    wr32(layer('B') + l::kCurrent, 50);
    const double w = f32((-2147483648.0 + 100 + kBias) / 400);  // 0.25
    // Checks the test's own arithmetic first, so that a changed bias fails here and not as a
    // puzzling motion below.
    ASSERT_EQ(w, 0.25);
    GuestCall(0x000286B0).ecx(model_).pops(0).result(Result::None).run();
    // dA = (10, 5, 4, 1), dB = (50, 25, 4, 1): dA + w (dB - dA)
    EXPECT_EQ(rdf(model_ + m::kRootMotion), 20.0f);
    EXPECT_EQ(rdf(model_ + m::kRootMotion + 4), 10.0f);
    EXPECT_EQ(roots.fake.calls.size(), 2u);
}

TEST_F(AnimationUpdate, RootMotionInModeZeroDoesNothing) {
    RootPositions roots;
    GuestCall(0x000286B0).ecx(model_).pops(0).result(Result::None).run();
    EXPECT_TRUE(roots.fake.calls.empty());
}

// ---- the driver ------------------------------------------------------------------

struct DriverFakes {
    FakeFn begin{0x000E6080, 0}, phase{0x000E60B0, 0}, end{0x000E6AC0, 0};
    FakeFn step{0x00028310, 4}, fade{0x00028600, 0}, events{0x0002A610, 0}, marks{0x0002AB50, 12},
        root{0x000286B0, 0}, aim{0x0002AF70, 4};
    // This callee pops nothing, so the pop size does not reveal its one argument. It is declared
    // here because DriverOrder reads it.
    DriverFakes() { phase.args(1); }
    std::vector<uint32_t> order() const {
        return call_order({&begin, &phase, &step, &fade, &events, &marks, &root, &aim, &end});
    }
};

// The marks call takes layer A's word in mode 1 and layer B's in mode 2, even with bit 15 set. The
// aim call is made for each active layer, A before B, but is left out for a word with bit 15
// (0x8003) and for a set whose chunk 6 has count 0. Mode 0 skips marks and aim but still runs the
// events and the root motion.
TEST_F(AnimationUpdate, DriverOrder) {
    struct Case {
        const char* name;
        uint32_t mode, word_a, word_b;
        bool aim_chunk;
        std::vector<uint32_t> order;
        std::vector<uint32_t> marks, aims;
    } cases[] = {
        {"mode 1", 1, 3, 4, true,
         {0xE6080, 0xE60B0, 0x28310, 0x28600, 0x2A610, 0x2AB50, 0x286B0, 0x2AF70, 0xE6AC0}, {3}, {3}},
        {"mode 2", 2, 3, 4, true,
         {0xE6080, 0xE60B0, 0x28310, 0x28600, 0x2A610, 0x2AB50, 0x286B0, 0x2AF70, 0x2AF70, 0xE6AC0}, {4}, {3, 4}},
        {"mode 2, override words", 2, 0x8003, 0x8004, true,
         {0xE6080, 0xE60B0, 0x28310, 0x28600, 0x2A610, 0x2AB50, 0x286B0, 0xE6AC0}, {0x8004}, {}},
        {"mode 0", 0, 3, 4, true, {0xE6080, 0xE60B0, 0x28310, 0x28600, 0x2A610, 0x286B0, 0xE6AC0}, {}, {}},
        {"no aim parts", 1, 3, 4, false,
         {0xE6080, 0xE60B0, 0x28310, 0x28600, 0x2A610, 0x2AB50, 0x286B0, 0xE6AC0}, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFakes f;
        wr32(model_ + m::kMode, c.mode);
        wr32(layer('A') + l::kAnimation, c.word_a);
        wr32(layer('B') + l::kAnimation, c.word_b);
        // These four fields start out nonzero so that the driver's clearing of them can be seen.
        wr32(layer('A') + l::kStatus, 1);
        wr32(layer('B') + l::kStatus, 2);
        wr32(model_ + m::kBlendFinished, 1);
        wr8(model_ + m::kPoseValid, 1);
        wr32(bench_->own().chunk(6) + anim::chunk::kCount, c.aim_chunk ? 1 : 0);
        // The checks sit inside the faked step because the moment matters: the driver has to clear
        // the last update's results before the step, which raises the statuses anew. Clearing them
        // afterwards would lose what the later routines read.
        f.step.body([this](const FakeCall& s) {
            EXPECT_EQ(s.ecx, model_);
            EXPECT_EQ(s.arg(0), 16u);
            EXPECT_EQ(rd32(layer('A') + l::kStatus), 0u);
            EXPECT_EQ(rd32(layer('B') + l::kStatus), 0u);
            EXPECT_EQ(rd32(model_ + m::kBlendFinished), 0u);
            EXPECT_EQ(rd8(model_ + m::kPoseValid), 0u);
        });
        GuestCall(0x0002B420).ecx(model_).args({16}).pops(4).result(Result::None).run();
        EXPECT_EQ(f.order(), c.order);
        EXPECT_EQ(f.phase.calls.at(0).arg(0), 12u);
        ASSERT_EQ(f.marks.calls.size(), c.marks.size());
        for (size_t i = 0; i < c.marks.size(); i++) EXPECT_EQ(f.marks.calls[i].arg(0), c.marks[i]);
        ASSERT_EQ(f.aim.calls.size(), c.aims.size());
        for (size_t i = 0; i < c.aims.size(); i++) {
            EXPECT_EQ(f.aim.calls[i].arg(0), c.aims[i]);
            EXPECT_EQ(f.aim.calls[i].ecx, model_);
        }
    }
}

// Enters one byte before the driver's address. The call must run on into the driver with its
// argument and stack intact, so the step gets 16 and the closing call is made once.
TEST_F(AnimationUpdate, FillerByteFallsIntoTheDriver) {
    DriverFakes f;
    wr32(model_ + m::kMode, 1);
    GuestCall(0x0002B41F).ecx(model_).args({16}).pops(4).result(Result::None).run();
    EXPECT_EQ(f.step.calls.at(0).arg(0), 16u);
    EXPECT_EQ(f.end.calls.size(), 1u);
}

// Elapsed time grows in whole steps, so the blend ends at the first multiple of 16 that reaches
// 250: 15 * 16 = 240 is short, 16 * 16 = 256 is enough. The value is not cut back to 250.
TEST_F(AnimationUpdate, BlendOf250EndsAt256) {
    // The driver with its steps faked but the fade and blend progress and
    // the layer copy real; each step is 16 ticks.
    FakeFn begin{0x000E6080, 0}, phase{0x000E60B0, 0}, end{0x000E6AC0, 0};
    FakeFn step{0x00028310, 4}, events{0x0002A610, 0}, marks{0x0002AB50, 12}, root{0x000286B0, 0}, aim{0x0002AF70, 4};
    // The real progress routine reads the tick count from the model, so the fake step has to leave
    // it there; otherwise the blend would not advance.
    step.body([](const FakeCall& c) { wr32(c.ecx + m::kStepTicks, 16); });
    const uint32_t table_a = rd32(model_ + m::kLayerAKeys), table_b = rd32(model_ + m::kLayerBKeys);
    wr32(model_ + m::kMode, 2);
    wr32(model_ + m::kBlendLength, 250);
    wr32(layer('B') + l::kAnimation, 9);
    // The 17th update shows the state afterwards: the finished flag is up for one update only,
    // because the driver clears it at its start, and in mode 1 the elapsed time stays at 256 with
    // no second refresh.
    for (uint32_t update = 1; update <= 17; update++) {
        SCOPED_TRACE(update);
        GuestCall(0x0002B420).ecx(model_).args({16}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(model_ + m::kBlendFinished), update == 16 ? 1u : 0u);
        EXPECT_EQ(rd32(model_ + m::kMode), update >= 16 ? 1u : 2u);
        EXPECT_EQ(rd32(model_ + m::kBlendElapsed), std::min(update, 16u) * 16);
        EXPECT_EQ(refresh_.calls.size(), update >= 16 ? 1u : 0u);
    }
    EXPECT_EQ(refresh_.calls.at(0).ecx, model_);
    EXPECT_EQ(rd32(layer('A') + l::kAnimation), 9u);
    // The key tables are exchanged, not copied. If both layers ended up with the same table, the
    // next blend would move the cursors of one layer through the other.
    EXPECT_EQ(rd32(model_ + m::kLayerAKeys), table_b);
    EXPECT_EQ(rd32(model_ + m::kLayerBKeys), table_a);
}

// ---- the node's step -----------------------------------------------------------

TEST_F(AnimationUpdate, NodeStepMovesFollowingEntries) {
    struct Case {
        const char* name;
        bool owner;
        uint32_t owner_motion;
        bool moved;
    } cases[] = {
        {"owner", true, 0, true},
        {"owner with bit 14 of +0x110", true, 0x4000, true},
        {"owner keeps them (bit 15)", true, 0x8000, false},
        {"no owner", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t owner = heap(0x200);
        wr32(owner + game_object::kFlags, c.owner_motion);
        wr32(node_ + anim::node::kOwner, c.owner ? owner : 0);
        FakeFn driver{0x0002B420, 4};
        int position_calls = 0;
        FakeFn position{0x00025A80, 12};
        position.body([&](const FakeCall& p) {
            EXPECT_EQ(p.ecx, node_);
            // The first reading is (10, 20, 30) and the second (12.5, 19, 30.5), so the difference
            // is (2.5, -1, 0.5). Distinct amounts with one negative expose swapped axes or a
            // reversed subtraction.
            const float k = position_calls++ == 0 ? 0.0f : 1.0f;
            wrf(p.arg(0), 10.0f + 2.5f * k);
            wrf(p.arg(1), 20.0f - 1.0f * k);
            wrf(p.arg(2), 30.0f + 0.5f * k);
        });
        // Entries with flag words 0x8, 0x200, 0x100 and 0: the first two follow.
        std::vector<std::unique_ptr<FakeFn>> moves;
        const uint32_t flags[] = {0x8, 0x200, 0x100, 0x0};
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t e = heap(0x200), vt = heap(0x40);
            wr32(e, vt);
            wr32(e + game_object::kClassFlags, flags[i]);
            put_anim_vec4(e + game_object::kPosition, {1.0f * i, 2.0f, 3.0f, 1.0f});
            moves.push_back(std::make_unique<FakeFn>(0, 12));
            FakeVtable(vt).slot(anim::owner::kSlotMoveTo, *moves.back());
            wr32(anim::node::attachment(node_, i), e);
        }
        wr32(node_ + anim::node::kAttachmentCount, 4);
        GuestCall(0x00026AE0).ecx(node_).args({16}).pops(4).result(Result::None).run();
        ASSERT_EQ(driver.calls.size(), 1u);
        EXPECT_EQ(driver.calls[0].ecx, model_);
        EXPECT_EQ(driver.calls[0].arg(0), 16u);
        EXPECT_EQ(position.calls.size(), c.moved ? 2u : 0u);
        for (uint32_t i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const bool follows = c.moved && i < 2;
            ASSERT_EQ(moves[i]->calls.size(), follows ? 1u : 0u);
            if (!follows) continue;
            // The arguments are recorded as raw dwords, so the float is recovered from its bits.
            // Each object gets its own position plus the difference: entry 1 is sent to x = 1 +
            // 2.5 = 3.5, y = 2 - 1 = 1 and z = 3 + 0.5 = 3.5.
            EXPECT_EQ(std::bit_cast<float>(moves[i]->calls[0].arg(0)), 1.0f * i + 2.5f);
            EXPECT_EQ(std::bit_cast<float>(moves[i]->calls[0].arg(1)), 1.0f);
            EXPECT_EQ(std::bit_cast<float>(moves[i]->calls[0].arg(2)), 3.5f);
        }
        if (c.moved) {
            // The first reading has to come before the driver changes the pose; taken later, it
            // would leave no difference to pass on.
            EXPECT_LT(position.calls[0].seq, driver.calls[0].seq);
        }
    }
}

// The fault mended: a blended start of an absent animation with loop on no
// longer hangs the next step.
TEST_F(AnimationUpdate, AbsentLoopingBlendTargetIsHeldAtZero) {
    wr32(model_ + m::kMode, 2);
    put_layer('A', 10, 100, 1);
    put_layer('B', 0, -1, 1);
    // Three updates add up to 48, far below 1000, so the blend stays open. If it ended, layer B
    // would be copied over layer A and the tick 58 would be lost.
    wr32(model_ + m::kBlendLength, 1000);
    FakeFn events{0x0002A610, 0}, marks{0x0002AB50, 12}, root{0x000286B0, 0}, aim{0x0002AF70, 4};
    for (int i = 0; i < 3; i++) GuestCall(0x0002B420).ecx(model_).args({16}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(layer('B') + l::kCurrent), 0u);
    EXPECT_EQ(rd32(layer('B') + l::kStatus), 1u);
    EXPECT_EQ(rd32(layer('A') + l::kCurrent), 58u);
}

}  // namespace
