// Prop bodies: the defaults, taking bodies up to the sixteenth with their
// debug tree entries, attach and reset, pushes (two bodies of one object,
// only resting ones), the step's force and push time bound, both sweeps and
// what stops a body, the contact response (slide, bounce, no tries left,
// the re-sweep and the roll), and the weapon object's draw-mode switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guest/weapons/prop_body.h"
#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace prop_body;

// Drives the guest routines that move bodies tied to a weapon object and checks the fields and
// calls they leave. The fixtures build on each other: bodies and an object with faked setters,
// then the rotations of a push, then the sweeps of a step, then contact records. A body is
// attached to its object first, and its state word decides the rest: a push turns a resting body
// into a moving one, and a step moves only a moving one and may stop it. Query answers are
// scripted, so the expected numbers can be worked out by hand.
float bits_float(uint32_t u) {
    float f;
    // The bits are copied, not converted: 0x3F800000 becomes 1.0, where a cast would give
    // 1065353216.
    std::memcpy(&f, &u, 4);
    return f;
}

class PropBodies : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Planted before the bodies are built, because Defaults expects these numbers in them:
        // kRollScale is the 0.75 here and kForceTerm is -5 / 2.5 = -2.
        ImagePlanter()
            .f32(kRollConstant, 0.75f)
            .f32(kForceDivisor, 2.5f)
            .f32(kForceDefault, -5.0f)
            .f32(kPushTimeFloor, 0.125f)
            .f32(kSecondSweepMargin, 0.625f);
        wrf(kSpinFactor, 3.0f);
        set_position_ = std::make_unique<FakeFn>(0x00160000, 12);
        set_rotation_ = std::make_unique<FakeFn>(0x00160010, 12);
        table_ = heap(0x100);
        FakeVtable(table_).slot(0x28, *set_position_).slot(0x2C, *set_rotation_);
        for (uint32_t i = 0; i < kMaxBodies; i++) {
            GuestCall(0x00088480).ecx(body(i)).pops(0).result(Result::None).run();
        }
    }
    // The fakes are released while the base's set-up still stands. Derived fixtures keep the same
    // order: their own fakes first, then this.
    void TearDown() override {
        set_position_.reset();
        set_rotation_.reset();
        GuestCodeTest::TearDown();
    }
    // Makes an object at (1.5, 2.5, 3.5, 1) with angles (0.25, 0.5, 0.75, 1), all different within
    // each vector so that a swapped word shows. Its first word is table_, which leads virtual
    // calls to the fakes.
    uint32_t object() {
        const uint32_t o = heap(weapon_object::kBytes, 16);
        wr32(o, table_);
        for (uint32_t k = 0; k < 4; k++) {
            wrf(o + game_object::kPosition + 4 * k, k == 3 ? 1.0f : 1.5f + k);
            wrf(o + game_object::kAngles + 4 * k, 0.25f * (k + 1));
        }
        return o;
    }
    // Returns what the guest's attach leaves in eax: the fourth word of the object's angles, or 0
    // for a null object. The radius is passed as raw bits because guest arguments are 32-bit
    // words.
    uint32_t attach(uint32_t b, uint32_t o, float radius) {
        return GuestCall(0x00088650).ecx(b).args({o, float_bits(radius)}).pops(8).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> set_position_, set_rotation_;
    uint32_t table_ = 0;
};

TEST_F(PropBodies, Defaults) {
    const uint32_t b = body(3);
    const struct {
        uint32_t at;
        float value;
    } fields[] = {{kBounce, 1.7f},          {kWeight, 100.0f},        {kRadius, 1.0f},        {kMass, 4.0f},
                  {kForceTerm, -2.0f},      {kStartPosition + 12, 1}, {kPosition, 0},         {kVelocity + 12, 1},
                  {kStartSpinAxis, 1.0f},   {kSpinAxis, 1.0f},        {kSpinAxis + 4, 0},     {kSpinAxis + 12, 1},
                  {kStartSpinRate, 0},      {kSpinRate, 0},           {kAngles + 12, 1},      {kRollScale, 0.75f},
                  {kPushTime, 0},           {kPushForce + 12, 1}};
    for (auto f : fields) EXPECT_EQ(rdf(b + f.at), f.value) << std::hex << f.at;
    EXPECT_EQ(rd8(b + kPointQuery), 0u);
    EXPECT_EQ(rd32(b + kObject), 0u);
    EXPECT_EQ(rd32(b + kState), state::kResting);
}

TEST_F(PropBodies, AttachAndReset) {
    FakeFn mode(0x00091D40, 8);
    const uint32_t b = body(0), o = object();
    // A recognisable bit pattern in the last word of the angles: it comes back in eax, and the
    // compares below are made on words, so the copy has to be bit for bit.
    wr32(o + game_object::kAngles + 12, 0x12345678);
    EXPECT_EQ(attach(b, o, 2.5f), 0x12345678u);
    EXPECT_EQ(rd32(b + kObject), o);
    EXPECT_EQ(rdf(b + kRadius), 2.5f);
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(rd32(b + kStartPosition + 4 * k), rd32(o + game_object::kPosition + 4 * k));
        EXPECT_EQ(rd32(b + kPosition + 4 * k), rd32(o + game_object::kPosition + 4 * k));
        EXPECT_EQ(rd32(b + kStartAngles + 4 * k), rd32(o + game_object::kAngles + 4 * k));
        EXPECT_EQ(rd32(b + kAngles + 4 * k), rd32(o + game_object::kAngles + 4 * k));
    }
    // Moved, turned and moving: the reset puts it all back but the angles.
    wrf(b + kPosition, 40.0f);
    wrf(b + kVelocity, 9.0f);
    // Start fields are changed along with current ones to show where the reset takes its values:
    // velocity y becomes 0.5 and the spin rate 0.375, neither of which is a default.
    wrf(b + kStartVelocity + 4, 0.5f);
    wrf(b + kSpinAxis + 4, 1.0f);
    wrf(b + kStartSpinRate, 0.375f);
    wrf(b + kAngles, 7.0f);
    wr32(b + kState, state::kStopped);
    GuestCall(0x00088590).ecx(b).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(b + kPosition), 1.5f);
    EXPECT_EQ(rdf(b + kVelocity), 0.0f);
    EXPECT_EQ(rdf(b + kVelocity + 4), 0.5f);
    EXPECT_EQ(rdf(b + kSpinAxis), 1.0f);
    EXPECT_EQ(rdf(b + kSpinAxis + 4), 0.0f);
    EXPECT_EQ(rdf(b + kSpinRate), 0.375f);
    EXPECT_EQ(rdf(b + kAngles), 7.0f) << "current angles left";
    EXPECT_EQ(rd32(b + kState), state::kResting);
    ASSERT_EQ(set_position_->calls.size(), 1u);
    EXPECT_EQ(set_position_->calls[0].ecx, o);
    // The object is turned to the start angles although the body's kAngles keeps its 7, so the two
    // disagree after a reset. Both setters get three values; the fourth word is not passed.
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(set_position_->calls[0].arg(k), rd32(o + game_object::kPosition + 4 * k)) << k;
        EXPECT_EQ(set_rotation_->calls[0].arg(k), rd32(b + kStartAngles + 4 * k)) << k;
    }
    ASSERT_EQ(mode.calls.size(), 1u);
    EXPECT_EQ(mode.calls[0].ecx, o);
    EXPECT_EQ(mode.calls[0].arg(0), 0u);
    EXPECT_EQ(mode.calls[0].arg(1), 0u);
    // Without an object: the object's slots are not called.
    EXPECT_EQ(attach(body(1), 0, 2.0f), 0u);
    GuestCall(0x00088590).ecx(body(1)).pops(0).result(Result::None).run();
    EXPECT_EQ(set_position_->calls.size(), 1u);
    // The debug tree's reset action: only with a body and a zero word.
    wr32(b + kState, state::kStopped);
    // A nonzero second word makes the action do nothing; the debug tree entry is registered with
    // 0. The final call, with a null body, has only to return, as there is no body to compare.
    GuestCall(0x00088C00).args({b, 1}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(b + kState), state::kStopped);
    GuestCall(0x00088C00).args({b, 0}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(b + kState), state::kResting);
    GuestCall(0x00088C00).args({0, 0}).pops(0).result(Result::None).run();
}

TEST_F(PropBodies, TakingBodiesUpToTheSixteenth) {
    FakeFn mode(0x00091D40, 8), print(0x000FF763, 0), action(0x000E4E20, 0), value(0x000E4DC0, 0),
        toggle(0x000E4E00, 0);
    // These callees pop nothing themselves, so each fake is told how many argument words to
    // record.
    print.args(3);
    action.args(4);
    value.args(5);
    toggle.args(2);
    const uint32_t o = object();
    // Starting from 14, the three calls take bodies 14 and 15 and then find no room, so the count
    // stays at 16. Each body taken prints six names, and calls 6 to 11 belong to body 15.
    wr32(kCount, 14);
    for (int n = 0; n < 3; n++) GuestCall(0x00088C70).args({o, float_bits(1.25f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kCount), 16u);
    EXPECT_EQ(rd32(body(14) + kObject), o);
    EXPECT_EQ(rd32(body(15) + kObject), o);
    EXPECT_EQ(rdf(body(15) + kRadius), 1.25f);
    ASSERT_EQ(print.calls.size(), 12u) << "the seventeenth is ignored";
    const uint32_t formats[6] = {kResetName, kBounceName, kWeightName, kRadiusName, kMassName, kQueryName};
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(print.calls[6 + k].arg(1), formats[k]) << k;
        EXPECT_EQ(print.calls[6 + k].arg(2), 15u);
    }
    const uint32_t b = body(15);
    ASSERT_EQ(action.calls.size(), 2u);
    EXPECT_EQ(action.calls[1].arg(1), 0x00088C00u);
    EXPECT_EQ(action.calls[1].arg(2), b);
    EXPECT_EQ(action.calls[1].arg(3), 0u);
    ASSERT_EQ(value.calls.size(), 8u);
    const struct {
        uint32_t field;
        float low, high, step;
    } values[4] = {{kBounce, 1.0f, 2.0f, 0.05f}, {kWeight, 1.0f, 20000.0f, 100.0f}, {kRadius, 0, 100.0f, 1.0f},
                   {kMass, 0, 100.0f, 1.0f}};
    for (uint32_t k = 0; k < 4; k++) {
        const FakeCall& c = value.calls[4 + k];
        // Print 6 made the reset name, so the four value entries use the buffers of prints 7 to
        // 10. Each entry is handed the address of the body's field, not its value.
        EXPECT_EQ(c.arg(0), print.calls[7 + k].arg(0));
        EXPECT_EQ(c.arg(1), b + values[k].field);
        EXPECT_EQ(c.arg(2), float_bits(values[k].low));
        EXPECT_EQ(c.arg(3), float_bits(values[k].high));
        EXPECT_EQ(c.arg(4), float_bits(values[k].step));
    }
    EXPECT_EQ(toggle.calls[1].arg(1), b + kPointQuery);
    // No bodies after the level set-up.
    GuestCall(0x00089210).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kCount), 0u);
}

// Adds the callees of a push. The three rotations leave the matrix as it is, and apply_ works out
// its result from the input vector alone, so the stored force tells a test which vector went in.
class PropPush : public PropBodies {
protected:
    void SetUp() override {
        PropBodies::SetUp();
        rx_ = std::make_unique<FakeFn>(0x00024030, 4);
        ry_ = std::make_unique<FakeFn>(0x0002B590, 4);
        rz_ = std::make_unique<FakeFn>(0x0002B680, 4);
        apply_ = std::make_unique<FakeFn>(0x0002F710, 8);
        // The turned vector: (v.y, -v.x, v.z + 2, 1) for a matrix the test can tell.
        apply_->body([](const FakeCall& c) {
            const uint32_t out = c.arg(0), v = c.arg(1);
            wrf(out, rdf(v + 4));
            wrf(out + 4, -rdf(v));
            wrf(out + 8, rdf(v + 8) + 2.0f);
            wrf(out + 12, 1.0f);
            g_eax = out;
        });
    }
    void TearDown() override {
        rx_.reset();
        ry_.reset();
        rz_.reset();
        apply_.reset();
        PropBodies::TearDown();
    }
    void push(uint32_t o, float strength, float time) {
        GuestCall(0x00088C20).args({o, float_bits(strength), float_bits(time)}).pops(0).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> rx_, ry_, rz_, apply_;
};

TEST_F(PropPush, BodiesOfTheObjectThatRest) {
    const uint32_t o = object(), other = object();
    // Each body left out has its own reason: 1 belongs to the other object, 3 is stopped and 4
    // lies past the count. That leaves 0 and 2.
    wr32(kCount, 4);
    attach(body(0), o, 1.0f);
    attach(body(1), other, 1.0f);
    attach(body(2), o, 1.0f);
    attach(body(3), o, 1.0f);
    wr32(body(3) + kState, state::kStopped);
    attach(body(4), o, 1.0f);  // beyond the count
    push(o, 6.0f, 0.75f);
    for (uint32_t i : {0u, 2u}) {
        const uint32_t b = body(i);
        EXPECT_EQ(rd32(b + kState), state::kMoving) << i;
        EXPECT_EQ(rdf(b + kPushTime), 0.75f);
        // The fake makes (6, 0, 2, 1) from (0, 6, 0): x is v.y, y is -v.x and z is v.z + 2. So the
        // strength went in along y, and what is stored is the vector after the turn.
        EXPECT_EQ(rdf(b + kPushForce), 6.0f);
        EXPECT_EQ(rdf(b + kPushForce + 4), 0.0f);
        EXPECT_EQ(rdf(b + kPushForce + 8), 2.0f);
        EXPECT_EQ(rdf(b + kPushForce + 12), 1.0f);
    }
    for (uint32_t i : {1u, 4u}) EXPECT_EQ(rd32(body(i) + kState), state::kResting) << i;
    EXPECT_EQ(rd32(body(3) + kState), state::kStopped);
    ASSERT_EQ(rx_->calls.size(), 2u);
    // The rotation fakes write nothing to the matrix, so the first two words of its diagonal, at
    // bytes 0 and 20, still read 1 after the push.
    const uint32_t m = rx_->calls[0].ecx;
    EXPECT_EQ(rd32(m), float_bits(1.0f)) << "the rotations start from the identity";
    EXPECT_EQ(rd32(m + 20), float_bits(1.0f));
    EXPECT_EQ(rx_->calls[0].arg(0), float_bits(0.25f));
    EXPECT_EQ(ry_->calls[0].arg(0), float_bits(0.5f));
    EXPECT_EQ(rz_->calls[0].arg(0), float_bits(0.75f));
    EXPECT_LT(rx_->calls[0].seq, ry_->calls[0].seq);
    EXPECT_LT(ry_->calls[0].seq, rz_->calls[0].seq);
    EXPECT_EQ(apply_->calls[0].ecx, m);
}

// The step's callees: the vector scale, the queries (scripted per call),
// the angle read-back and the object's two setters.
class PropStep : public PropPush {
protected:
    void SetUp() override {
        PropPush::SetUp();
        scale_ = std::make_unique<FakeFn>(0x0001D7B0, 8);
        // The float argument is a divisor: each word is multiplied by 1 / f in double and then
        // rounded to single. With f = -2, as in the free fall test, -10 becomes 5.
        scale_->body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++)
                wrf(c.arg(0) + 4 * k, vavodo_f32(double(rdf(c.ecx + 4 * k)) * (1.0 / double(bits_float(c.arg(1))))));
            g_eax = c.arg(0);
        });
        for (uint32_t a : {0x000447A0u, 0x00069AA0u, 0x00069920u, 0x00069A30u}) {
            queries_.push_back(std::make_unique<FakeFn>(a, 0));
            queries_.back()->args(1).body([this, a](const FakeCall& c) {
                // The copy is taken before the result words are cleared and the script runs, so
                // records_ holds what the caller asked and not what the script answered. Queries
                // at all four addresses end up in this one list, in call order.
                records_.push_back(snapshot(a, c.arg(0)));
                // A query answers afresh: nothing hit unless the script says so.
                wr32(c.arg(0) + 0x68, 0);
                wr32(c.arg(0) + 0x6C, 0);
                if (script_) script_(a, c.arg(0));
            });
        }
        angles_ = std::make_unique<FakeFn>(0x00034CE0, 4);
        place_ = std::make_unique<FakeFn>(0x000181C0, 4);
        turn_ = std::make_unique<FakeFn>(0x00018180, 4);
        mode_ = std::make_unique<FakeFn>(0x00091D40, 8);
        post_ = std::make_unique<FakeFn>(0x000C72A0, 16);
    }
    void TearDown() override {
        scale_.reset();
        queries_.clear();
        angles_.reset();
        place_.reset();
        turn_.reset();
        mode_.reset();
        post_.reset();
        PropPush::TearDown();
    }
    struct Record {
        uint32_t query;
        float start[4], end[4], motion[4], radius, radius2;
        uint32_t ignore, flags, word44;
    };
    static Record snapshot(uint32_t a, uint32_t r) {
        Record s{a, {}, {}, {}, rdf(r + 0x30), rdf(r + 0x34), rd32(r + 0x38), rd32(r + 0x40), rd32(r + 0x44)};
        for (uint32_t k = 0; k < 4; k++) {
            s.start[k] = rdf(r + 4 * k);
            s.end[k] = rdf(r + 16 + 4 * k);
            s.motion[k] = rdf(r + 32 + 4 * k);
        }
        return s;
    }
    // Puts body 0 at the object's place with radius 2, weight 10, mass 0.5 and no speed or push.
    // It is the same body each time, so a field not set here or by the attach, such as kBounce,
    // keeps its earlier value.
    uint32_t moving(uint32_t o) {
        const uint32_t b = body(0);
        attach(b, o, 2.0f);
        wrf(b + kWeight, 10.0f);
        wrf(b + kMass, 0.5f);
        for (uint32_t k = 0; k < 4; k++) {
            wrf(b + kVelocity + 4 * k, k == 3 ? 1.0f : 0.0f);
            wr32(b + kPushForce + 4 * k, 0);
        }
        wr32(b + kPushTime, 0);
        wr32(b + kState, state::kMoving);
        return b;
    }
    void step(uint32_t b, float dt) { GuestCall(0x00088DD0).ecx(b).args({float_bits(dt)}).pops(4).result(Result::None).run(); }
    std::unique_ptr<FakeFn> scale_, angles_, place_, turn_, mode_, post_;
    std::vector<std::unique_ptr<FakeFn>> queries_;
    std::vector<Record> records_;
    std::function<void(uint32_t, uint32_t)> script_;
};

TEST_F(PropStep, OnlyAMovingBodyWithAnObjectSteps) {
    const uint32_t o = object();
    // 3 is tried beside the two named states to show that the step asks for kMoving and does not
    // merely exclude those two.
    for (uint32_t s : {state::kResting, state::kStopped, 3u}) {
        const uint32_t b = moving(o);
        wr32(b + kState, s);
        step(b, 0.5f);
    }
    const uint32_t b = moving(0);
    wr32(b + kState, state::kMoving);
    step(b, 0.5f);
    EXPECT_TRUE(records_.empty());
    EXPECT_EQ(place_->calls.size(), 0u);
}

TEST_F(PropStep, FreeFallWithBothSweeps) {
    const uint32_t o = object(), b = moving(o);
    wrf(b + kVelocity, 1.0f);
    step(b, 0.5f);
    // w = -10 / 2.5 = -4; G = (0, 0, -10, 1); A = G / (w x mass) = (0, 0, 5, -0.5).
    EXPECT_EQ(rdf(b + kForceTerm), -4.0f);
    EXPECT_EQ(rdf(b + kRollScale), 3.0f);
    EXPECT_EQ(scale_->calls[0].arg(1), float_bits(-2.0f));
    // The velocity gains A x 0.5 first: z becomes 2.5 and the fourth word 1 - 0.25 = 0.75. The
    // position then moves by the new velocity, so z is 3.5 + 2.5 x 0.5 = 4.75; the old velocity
    // would have left it at 3.5.
    EXPECT_EQ(rdf(b + kVelocity), 1.0f);
    EXPECT_EQ(rdf(b + kVelocity + 8), 2.5f);
    EXPECT_EQ(rdf(b + kVelocity + 12), 0.75f);
    EXPECT_EQ(rdf(b + kPosition), 2.0f);
    EXPECT_EQ(rdf(b + kPosition + 8), 4.75f);
    ASSERT_EQ(records_.size(), 2u);
    const Record& first = records_[0];
    EXPECT_EQ(first.query, 0x00069AA0u);
    EXPECT_EQ(first.start[0], 1.5f);
    EXPECT_EQ(first.end[0], 2.0f);
    EXPECT_EQ(first.motion[0], 0.5f);
    EXPECT_EQ(first.motion[2], 1.25f);
    EXPECT_EQ(first.radius, 2.0f);
    EXPECT_EQ(first.radius2, 4.0f);
    EXPECT_EQ(first.ignore, o);
    EXPECT_EQ(first.flags, 129u);
    const Record& second = records_[1];
    EXPECT_EQ(second.query, 0x00069920u);
    // The second sweep adds the planted margin to the body's radius, 2 + 0.625, and the square in
    // the record has to follow it.
    EXPECT_EQ(second.radius, 2.625f);
    EXPECT_EQ(second.radius2, 6.890625f);
    EXPECT_EQ(second.flags, 10u);
    EXPECT_EQ(second.word44, 0u);
    EXPECT_EQ(second.end[2], 4.75f);
    ASSERT_EQ(place_->calls.size(), 1u);
    EXPECT_EQ(place_->calls[0].ecx, o);
    EXPECT_EQ(place_->calls[0].arg(0), b + kPosition);
    EXPECT_EQ(turn_->calls[0].arg(0), b + kAngles);
    EXPECT_EQ(angles_->calls[0].arg(0), b + kAngles);
    EXPECT_EQ(rd32(b + kState), state::kMoving);
    // The point query in place of both object queries.
    records_.clear();
    wr8(b + kPointQuery, 1);
    step(b, 0.5f);
    ASSERT_EQ(records_.size(), 2u);
    EXPECT_EQ(records_[0].query, 0x000447A0u);
    EXPECT_EQ(records_[1].query, 0x000447A0u);
}

TEST_F(PropStep, PushAppliedWhilePushTimeExceedsTheFloor) {
    // The compare with the floor is strict: 0.125 gives no push, the next float above it does. The
    // time then falls by dt without stopping at zero, so a little over 0.125 less 0.25 leaves
    // about -0.125. Without a push the time is not counted down.
    const struct {
        float time;
        bool pushed;
    } cases[] = {{0.125f, false}, {std::nextafter(0.125f, 1.0f), true}, {1.0f, true}};
    for (auto c : cases) {
        const uint32_t o = object(), b = moving(o);
        wrf(b + kPushTime, c.time);
        wrf(b + kPushForce, 1.0f);
        wrf(b + kPushForce + 12, 0.0f);
        step(b, 0.25f);
        // Pushed: G.x = 1 x w = -4, A.x = -4 / -2 = 2, v.x = 0.5.
        EXPECT_EQ(rdf(b + kVelocity), c.pushed ? 0.5f : 0.0f) << c.time;
        EXPECT_EQ(rdf(b + kPushTime), c.pushed ? vavodo_f32(double(c.time) - 0.25) : c.time);
    }
}

TEST_F(PropStep, ObjectsThatStopTheBody) {
    const uint32_t met = heap(0x200);
    // 0x20 stops the body in the first sweep and 0x200 in the second, and neither works in the
    // other sweep. 0xFFFFFDFF is every bit except 0x200. Of the two stops, the one in the second
    // sweep also posts.
    const struct {
        uint32_t sweep, flags;
        bool stopped, posted;
    } cases[] = {{0, 0x20, true, false}, {0, 0x200, false, false}, {1, 0x200, true, true},
                 {1, 0x20, false, false}, {1, 0xFFFFFDFF, false, false}};
    for (auto c : cases) {
        const uint32_t o = object(), b = moving(o);
        wr32(met + game_object::kClassFlags, c.flags);
        int n = 0;
        // n counts the queries of one step, so the hit lands on the chosen sweep. The script holds
        // n and c by reference, so it must be replaced before a query runs outside this loop.
        script_ = [&](uint32_t, uint32_t r) {
            if (n++ == static_cast<int>(c.sweep)) {
                wr32(r + 0x6C, 1);
                wr32(r + 0x68, met);
            }
        };
        // Faked so that only the step itself runs. An object met in the first sweep that does not
        // stop the body is passed on to this response, like a hit without an object.
        FakeFn response(0x00088870, 12);
        mode_->calls.clear();
        post_->calls.clear();
        step(b, 0.5f);
        EXPECT_EQ(rd32(b + kState), c.stopped ? state::kStopped : state::kMoving) << c.sweep << std::hex << c.flags;
        EXPECT_EQ(mode_->calls.size(), c.stopped ? 1u : 0u);
        if (c.stopped) {
            EXPECT_EQ(mode_->calls[0].ecx, o);
            // The stop asks for draw mode 1. The 6 beside it is the word that the switch hands on
            // to its animation call.
            EXPECT_EQ(mode_->calls[0].arg(0), 1u);
            EXPECT_EQ(mode_->calls[0].arg(1), 6u);
        }
        EXPECT_EQ(response.calls.size(), (c.sweep == 0 && !c.stopped) ? 1u : 0u);
        ASSERT_EQ(post_->calls.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(post_->calls[0].ecx, 0x0043C628u);
            EXPECT_EQ(post_->calls[0].arg(0), met);
            EXPECT_EQ(post_->calls[0].arg(1), o);
            EXPECT_EQ(post_->calls[0].arg(2), 50u);
            EXPECT_EQ(post_->calls[0].arg(3), 0u);
        }
    }
    // A hit without an object goes to the contact response.
    const uint32_t o = object(), b = moving(o);
    script_ = [](uint32_t a, uint32_t r) {
        if (a == 0x00069AA0) wr32(r + 0x6C, 1);
    };
    FakeFn response(0x00088870, 12);
    step(b, 0.5f);
    ASSERT_EQ(response.calls.size(), 1u);
    // The step gives the response 5 tries and, in the next argument checked, its whole dt.
    EXPECT_EQ(response.calls[0].arg(2), 5u);
    EXPECT_EQ(response.calls[0].arg(1), float_bits(0.5f));
}

// Calls the contact response directly, with the queries still faked, so records_ shows just its
// re-sweeps. While script_ is empty, a re-sweep hits nothing.
class PropContact : public PropStep {
protected:
    // A contact record at (1, 2, 3) with normal (0, 0, 1) after motion (2, 0, -4).
    uint32_t contact() {
        const uint32_t r = heap(0x80);
        const float start[4] = {1, 2, 3, 1}, motion[4] = {2, 0, -4, 0}, normal[4] = {0, 0, 1, 0};
        for (uint32_t k = 0; k < 4; k++) {
            wrf(r + 4 * k, start[k]);
            wrf(r + 0x20 + 4 * k, motion[k]);
            wrf(r + 0x4C + 4 * k, normal[k]);
        }
        return r;
    }
    void respond(uint32_t b, uint32_t r, float dt, int32_t tries) {
        GuestCall(0x00088870)
            .ecx(b)
            .args({r, float_bits(dt), static_cast<uint32_t>(tries)})
            .pops(12)
            .result(Result::None)
            .run();
    }
};

TEST_F(PropContact, NoTriesLeftStopsAtTheContact) {
    // The number of tries is signed: -1 ends the response as 0 does and is not taken for a huge
    // count.
    for (int32_t tries : {0, -1}) {
        const uint32_t b = moving(object()), r = contact();
        wrf(b + kVelocity, 5.0f);
        respond(b, r, 0.5f, tries);
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(b + kPosition + 4 * k), rd32(r + 4 * k)) << k;
        EXPECT_EQ(rdf(b + kVelocity), 0.0f);
        EXPECT_EQ(rdf(b + kVelocity + 12), 1.0f);
        EXPECT_TRUE(records_.empty());
    }
}

TEST_F(PropContact, BounceFactorSlidesOrReflects) {
    // The velocity becomes v - bounce x (v.n) n. Here v.n is -8, so z is -8 + 8 x bounce: 0 for a
    // factor of 1, which slides along the surface, 8 for 2, a full reflection, and 4 for 1.5. The
    // x of 4 lies along the surface and stays.
    const struct {
        float bounce, vz;
    } cases[] = {{1.0f, 0.0f}, {2.0f, 8.0f}, {1.5f, 4.0f}};
    for (auto c : cases) {
        records_.clear();
        const uint32_t b = moving(object()), r = contact();
        wrf(b + kBounce, c.bounce);
        // The velocity that made the motion in dt = 0.5.
        const float v[4] = {4, 0, -8, 1};
        for (uint32_t k = 0; k < 4; k++) wrf(b + kVelocity + 4 * k, v[k]);
        respond(b, r, 0.5f, 3);
        EXPECT_EQ(rdf(b + kVelocity), 4.0f);
        EXPECT_EQ(rdf(b + kVelocity + 8), c.vz) << c.bounce;
        EXPECT_EQ(rdf(b + kVelocity + 12), 1.0f) << "the normal's fourth word is 0";
        ASSERT_EQ(records_.size(), 1u);
        EXPECT_EQ(records_[0].query, 0x00069A30u);
        EXPECT_EQ(records_[0].start[0], 1.0f);
        // The re-sweep starts at the contact and runs the new velocity for the whole dt again: x
        // goes from 1 to 1 + 4 x 0.5 = 3. Unlike the step's sweeps, it names no object to ignore.
        EXPECT_EQ(records_[0].end[0], 3.0f);
        EXPECT_EQ(records_[0].end[2], 3.0f + 0.5f * c.vz);
        EXPECT_EQ(records_[0].motion[2], 0.5f * c.vz);
        EXPECT_EQ(records_[0].flags, 0xFFFFFFFFu);
        EXPECT_EQ(records_[0].ignore, 0u);
        EXPECT_EQ(records_[0].radius, 2.0f);
        // Free after the bounce: at the sweep's end, rolling.
        EXPECT_EQ(rdf(b + kPosition), 3.0f);
        EXPECT_EQ(rdf(b + kPosition + 8), 3.0f + 0.5f * c.vz);
    }
}

TEST_F(PropContact, RollAboutTheAxisAcrossMotionAndContact) {
    const uint32_t b = moving(object()), r = contact();
    wrf(b + kBounce, 1.0f);
    wrf(b + kRollScale, 2.0f);
    const float v[4] = {4, 0, -8, 1};
    for (uint32_t k = 0; k < 4; k++) wrf(b + kVelocity + 4 * k, v[k]);
    // The free sweep ends straight above the contact: R = (0, 0, 1) while
    // the slide goes along x, so the body rolls about -y.
    script_ = [](uint32_t, uint32_t q) {
        // The end of the sweep is moved to (1, 2, 4). The body takes its position from the record
        // after the query, hence z = 4 below, and R is this end less the contact point (1, 2, 3).
        wrf(q + 0x10, 1.0f);
        wrf(q + 0x14, 2.0f);
        wrf(q + 0x18, 4.0f);
    };
    respond(b, r, 0.5f, 1);
    EXPECT_EQ(rdf(b + kPosition + 8), 4.0f);
    EXPECT_EQ(rdf(b + kSpinAxis), 0.0f);
    // The axis is velocity x R: (4, 0, 0) x (0, 0, 1) = (0, -4, 0), brought to length 1. The
    // opposite order would turn the body backwards.
    EXPECT_EQ(rdf(b + kSpinAxis + 4), -1.0f);
    EXPECT_EQ(rdf(b + kSpinAxis + 8), 0.0f);
    EXPECT_EQ(rd32(b + kSpinAxis + 12), 0u);
    // 3 is the planted kSpinFactor and 4 the speed left after the slide, which makes the rate 6.
    EXPECT_EQ(rdf(b + kSpinRate), 3.0f * (4.0f / 2.0f));
}

TEST_F(PropContact, RepeatedHitsRecurseWithOneTryLess) {
    const uint32_t b = moving(object()), r = contact();
    const float v[4] = {4, 0, -8, 1};
    for (uint32_t k = 0; k < 4; k++) wrf(b + kVelocity + 4 * k, v[k]);
    script_ = [](uint32_t, uint32_t q) {
        wr32(q + 0x6C, 1);
        wrf(q + 0x4C + 8, 1.0f);  // the floor again
    };
    // The responses with 5, 4, 3, 2 and 1 tries each sweep once and hit again; the sixth gets 0
    // and stops the body without a sweep. The script leaves the start alone, so x stays 1.
    respond(b, r, 0.5f, 5);
    EXPECT_EQ(records_.size(), 5u) << "five re-sweeps, then stopped";
    EXPECT_EQ(rdf(b + kVelocity), 0.0f);
    EXPECT_EQ(rdf(b + kPosition), 1.0f) << "at the last contact (each re-sweep starts there)";
}

class DrawModeSwitch : public WeaponBench {};

TEST_F(DrawModeSwitch, ModesZeroOneAndOthers) {
    FakeFn animation(0x000259F0, 28), shatter(0x00091BF0, 4);
    shatter.returns_eax(0x77);
    // Mode 1 calls the animation when there is a node and the shatter when there is a set, and
    // returns the shatter's 0x77, or 0 without a set. Modes 2 and 5 call neither, read back as
    // draw mode 3 and return the mode less 1.
    const struct {
        uint32_t mode;
        bool node, set;
        uint32_t eax, draw_mode;
        size_t animations, shatters;
    } cases[] = {{0, true, true, 0, 0, 0, 0},     {1, false, false, 0, 1, 0, 0}, {1, true, false, 0, 1, 1, 0},
                 {1, true, true, 0x77, 1, 1, 1}, {1, false, true, 0x77, 1, 0, 1}, {2, true, true, 1, 3, 0, 0},
                 {5, true, true, 4, 3, 0, 0}};
    for (auto c : cases) {
        animation.calls.clear();
        shatter.calls.clear();
        const uint32_t w = weapon(), node = heap(0x1B0);
        // Each case starts with both bits of 0x600 set, so the outcome does not depend on how
        // weapon() left them.
        wr32(w + weapon_object::kFlags, rd32(w + weapon_object::kFlags) | 0x600);
        if (c.node) wr32(w + weapon_object::kModelNode, node);
        if (c.set) wr32(w + weapon_object::kAttachSet, heap(0x20));
        const GuestCallResult r = GuestCall(0x00091D40).ecx(w).args({c.mode, 17}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax) << c.mode << c.node << c.set;
        EXPECT_EQ(weapon_object::draw_mode_of(rd32(w + weapon_object::kFlags)), c.draw_mode);
        ASSERT_EQ(animation.calls.size(), c.animations);
        EXPECT_EQ(shatter.calls.size(), c.shatters);
        if (c.animations) {
            EXPECT_EQ(animation.calls[0].ecx, node);
            // 17 is the switch's own second argument, passed on as the first word of the animation
            // call.
            const uint32_t want[7] = {17, 3, 0, 0, float_bits(1.0f), 0, 0};
            for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(animation.calls[0].arg(k), want[k]) << k;
        }
        if (c.shatters) {
            EXPECT_EQ(shatter.calls[0].ecx, w);
        }
    }
}

TEST_F(PropStep, StepOfEveryBodyInUse) {
    wr32(kCount, 2);
    const uint32_t o = object();
    // Three bodies are moving but the count is 2, so two placements show that the third is left
    // alone.
    for (uint32_t i = 0; i < 3; i++) {
        attach(body(i), o, 1.0f);
        wr32(body(i) + kState, state::kMoving);
    }
    GuestCall(0x00089220).args({float_bits(0.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(place_->calls.size(), 2u);
}

}  // namespace
