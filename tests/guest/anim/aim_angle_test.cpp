// The aim angle towards the target: the gates, look mode, launch mode with
// and without a target, the launch speeds, the wrap and the clamp, the
// missing limit records; the target point query and the two comparisons.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace ow = anim::owner;

namespace VAVODO_TEST_FILE {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Tests put this pattern in both output fields beforehand; a field that still holds it was not
// written.
const uint32_t kSentinel = 0x5EED5EED;

// Planted constants: P 2.5 and W 5.0 (a turn of two half turns), K 2.0.
constexpr float kP = 2.5f, kW = 5.0f, kK = 2.0f, kScale = 0.625f, kShortest = 0.75f;
constexpr float kG = 6.0f, kC = 0.75f, kS = 0.25f;
constexpr float kSpeedFirst = 10.0f, kSpeedSecond = 12.0f, kSpeedOther = 16.0f;

// Each number is both the index into SetUp's animations and the aim mode given to that entry, so a
// test picks the mode through the animation word it passes.
constexpr uint32_t kAnimNone = 0, kAnimLook = 1, kAnimLaunch = 2, kAnimOther = 3;

float f32(double v) { return static_cast<float>(v); }

// Runs the aim routine at 0x2AF70 with the functions it calls replaced by fakes. Some fakes do
// plain arithmetic, others answer what a test chose through level_byte_, aim_block_answer_,
// has_target_, target_ and angle_answer_. The angle is therefore an input: tests check the two
// arguments the angle routine received and what becomes of its answer.
class AimAngle : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .roles()
            .f32(0x170790, kP)
            .f32(0x201174, kW)
            .f32(0x201178, kK)
            .f32(0x1702F8, kShortest)
            .f32(0x1707E4, kG)
            .f32(0x1707E0, kC)
            .f32(0x1702FC, kS)
            .f32(0x1707E8, kSpeedFirst)
            .f32(0x1707EC, kSpeedSecond)
            .f32(0x1707F0, kSpeedOther);
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.parts = 2;
        own.chunks = {{6, {1}}};
        // The fields are low limit, high limit, eye height over the owner and axis byte. The eye
        // heights 2 and 3 put the eye at z 12 in look mode and z 13 in launch mode, over an owner
        // at z 10.
        own.look_limits = AimLimitsPlan{-1.5f, 1.5f, 2.0f, 0xFF};
        own.launch_limits = AimLimitsPlan{-0.5f, 0.75f, 3.0f, 4};
        AnimationPlan none, look, launch, other;
        look.aim_mode = 1;
        launch.aim_mode = 2;
        other.aim_mode = 3;
        own.animations = {none, look, launch, other};
        bench_->build_set(own);
        const ModelBench::Owned o = bench_->owned_model();
        model_ = o.model;
        node_ = o.node;
        owner_ = o.owner;
        put_anim_vec4(owner_ + game_object::kPosition, {1.0f, 2.0f, 10.0f, 1.0f});
        wrf(owner_ + game_object::kHeading, 0.375f);
        wr32(model_ + m::kAimAxis, kSentinel);
        wr32(model_ + m::kAimAngle, kSentinel);

        level_ = std::make_unique<FakeFn>(0x000D27E0, 0);
        level_->body([this](const FakeCall&) { g_eax = level_byte_; });
        aim_block_ = std::make_unique<FakeFn>(0x00025670, 0);
        aim_block_->body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, bench_->own().set);
            g_eax = aim_block_answer_;
        });
        aim_block_answer_ = bench_->own().aim_block;
        // Plays the target query that AimTarget below runs for real. Without a target it answers 0
        // and leaves the caller's point unwritten.
        point_ = std::make_unique<FakeFn>(0x00029A60, 0);
        point_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), owner_);
            if (has_target_) put_anim_vec4(c.arg(1), target_);
            g_eax = has_target_ ? 1 : 0;
        });
        vectors_ = std::make_unique<VectorFakes>();
        planar_ = std::make_unique<FakeFn>(0x0001C520, 0);
        // Length of x and y alone, worked in double and left on the x87 stack: offsets of 3 and 4
        // give exactly 5, whatever z is.
        planar_->body([](const FakeCall& c) {
            vavodo_fpush(std::sqrt(double(rdf(c.ecx)) * rdf(c.ecx) + double(rdf(c.ecx + 4)) * rdf(c.ecx + 4)));
        });
        angle_ = std::make_unique<FakeFn>(0x000189F0, 0);
        angle_->args(2).body([this](const FakeCall&) { vavodo_fpush(angle_answer_); });
        identity_ = std::make_unique<FakeFn>(0x0001FED0, 0);
        identity_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 16; i++) wrf(c.ecx + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        });
        // The heading turn: a quarter turn whatever the angle, so f = (-1, 0, 0).
        turn_ = std::make_unique<FakeFn>(0x000278F0, 12);
        turn_->body([](const FakeCall& c) {
            wrf(c.ecx + 0, 0.0f);
            wrf(c.ecx + 4, 1.0f);
            wrf(c.ecx + 16, -1.0f);
            wrf(c.ecx + 20, 0.0f);
        });
        transform_ = std::make_unique<FakeFn>(0x000257B0, 8);
        // Row vector times matrix plus the translation row at +48. The input (0, 1, 0) picks row
        // 1, which after the turn is (-1, 0, 0). The sums are gathered in r before the store, so
        // out may be the same address as in.
        transform_->body([](const FakeCall& c) {
            const uint32_t mtx = c.ecx, in = c.arg(1), out = c.arg(0);
            float r[3];
            for (uint32_t j = 0; j < 3; j++) {
                r[j] = rdf(mtx + 48 + 4 * j);
                for (uint32_t k = 0; k < 3; k++) r[j] += rdf(in + 4 * k) * rdf(mtx + 16 * k + 4 * j);
            }
            put_anim_vec4(out, {r[0], r[1], r[2], 1.0f});
            g_eax = out;
        });
        scale_ = std::make_unique<FakeFn>(0x0001D740, 4);
        scale_->body([](const FakeCall& c) {
            const float s = std::bit_cast<float>(c.arg(0));
            for (uint32_t i = 0; i < 4; i++) wrf(c.ecx + 4 * i, rdf(c.ecx + 4 * i) * s);
        });
        add_ = std::make_unique<FakeFn>(0x0001D710, 4);
        add_->body([this](const FakeCall& c) {
            added_z_ = rdf(c.arg(0) + 8);
            for (uint32_t i = 0; i < 4; i++) wrf(c.ecx + 4 * i, rdf(c.ecx + 4 * i) + rdf(c.arg(0) + 4 * i));
            g_eax = c.ecx;
        });
    }

    uint32_t aim(uint32_t word) {
        return GuestCall(0x0002AF70).ecx(model_).args({word}).pops(4).result(Result::Al).run().eax & 0xFF;
    }
    // Useful only while both fields carry the sentinel: a test that lets a call succeed has to put
    // it back before using this again.
    void expect_untouched() {
        EXPECT_EQ(rd32(model_ + m::kAimAxis), kSentinel);
        EXPECT_EQ(rd32(model_ + m::kAimAngle), kSentinel);
    }
    // The two arguments the angle routine received.
    float angle_arg(uint32_t k) const { return std::bit_cast<float>(angle_->calls.at(0).arg(k)); }

    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, node_ = 0, owner_ = 0;
    uint32_t level_byte_ = 0, aim_block_answer_ = 0;
    bool has_target_ = true;
    AnimVec4 target_{4.0f, 6.0f, 5.0f, 1.0f};
    // 0.5 lies inside P and both limit ranges, so a test that sets no answer of its own sees
    // neither wrap nor clamp.
    double angle_answer_ = 0.5;
    float added_z_ = 0;
    std::unique_ptr<VectorFakes> vectors_;
    std::unique_ptr<FakeFn> level_, aim_block_, point_, planar_, angle_, identity_, turn_, transform_, scale_, add_;
};

// One gate is shut per case while the others stand open, so a 0 answer belongs to that gate. The
// flag words 0x100 and 0x400 hold the neighbours of the character bit, which shows that they do
// not open it.
TEST_F(AimAngle, GatesWriteNothing) {
    struct Case {
        const char* name;
        uint32_t level, flags;
        uint8_t quiet;
        bool owner;
        uint32_t word;
    } cases[] = {
        {"level byte", 1, game_object::class_flag::kCharacter, 0, true, kAnimLook},
        {"level byte's low bit alone counts", 0x100, game_object::class_flag::kCharacter, 0, true, kAnimLook},
        {"no owner", 0, game_object::class_flag::kCharacter, 0, false, kAnimLook},
        {"owner without 0x200", 0, 0, 0, true, kAnimLook},
        {"owner with 0x100 only", 0, 0x100, 0, true, kAnimLook},
        {"owner with 0x400 only", 0, 0x400, 0, true, kAnimLook},
        {"owner byte +0x464", 0, game_object::class_flag::kCharacter, 1, true, kAnimLook},
        {"aim mode 0", 0, game_object::class_flag::kCharacter, 0, true, kAnimNone},
        {"aim mode 3", 0, game_object::class_flag::kCharacter, 0, true, kAnimOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The level answer's upper bytes mean nothing: only al is tested.
        level_byte_ = c.level == 0x100 ? 0xFFFFFF00 : c.level;
        wr32(node_ + anim::node::kOwner, c.owner ? owner_ : 0);
        wr32(owner_ + game_object::kClassFlags, c.flags);
        wr8(owner_ + ow::kQuiet, c.quiet);
        const uint32_t al = aim(c.word);
        // 0x100 marks the one case in which the call must succeed, since its low byte is 0. That
        // call writes the fields, so the sentinel is put back for the cases after it.
        if (c.level == 0x100) {
            EXPECT_EQ(al, 1u);
            wr32(model_ + m::kAimAxis, kSentinel);
            wr32(model_ + m::kAimAngle, kSentinel);
            continue;
        }
        EXPECT_EQ(al, 0u);
        expect_untouched();
    }
    EXPECT_EQ(angle_->calls.size(), 1u);  // only the case that passed
}

TEST_F(AimAngle, LookModeElevationFromTheEye) {
    struct Case {
        const char* name;
        AnimVec4 target;
        // dz is eye height minus target height, so a target below the eye gives a positive value:
        // 12 - 5 = 7, while 12 - 30 = -18. h is the distance in x and y; it may be 0, and the
        // angle routine is still called.
        float dz, h;
    } cases[] = {
        // owner (1, 2, 10), eye 2: the eye at 12
        {"below the eye", {4.0f, 6.0f, 5.0f, 1.0f}, 7.0f, 5.0f},
        {"above the eye", {4.0f, 6.0f, 20.0f, 1.0f}, -8.0f, 5.0f},
        {"straight above", {1.0f, 2.0f, 30.0f, 1.0f}, -18.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // angle_arg reads the first recorded call, so without this each later case would check the
        // first case's arguments again.
        angle_->calls.clear();
        target_ = c.target;
        angle_answer_ = 0.25;
        EXPECT_EQ(aim(kAnimLook), 1u);
        EXPECT_EQ(angle_arg(0), c.dz);
        EXPECT_EQ(angle_arg(1), c.h);
        EXPECT_EQ(rdf(model_ + m::kAimAngle), f32(0.25 * kScale));
        EXPECT_EQ(static_cast<int32_t>(rd32(model_ + m::kAimAxis)), -1);  // 0xFF sign-extended
    }
}

// Look mode has no point to fall back on: without a target the call ends with 0 before the angle
// is asked for. Launch mode aims 100 ahead instead.
TEST_F(AimAngle, LookModeWithoutTargetWritesNothing) {
    has_target_ = false;
    EXPECT_EQ(aim(kAnimLook), 0u);
    expect_untouched();
    EXPECT_TRUE(angle_->calls.empty());
}

TEST_F(AimAngle, LaunchModeSpeedsAndTargets) {
    struct Case {
        const char* name;
        // Role 1 takes the first speed with the switch on and the second with it off, role 2 with
        // the switch on takes the second, roles 0 and 3 take the third.
        int32_t role;
        uint8_t first_switch;
        bool target;
        float speed;
    } cases[] = {
        {"role 1 with the switch", 1, 1, true, kSpeedFirst},
        {"role 1 without it", 1, 0, true, kSpeedSecond},
        {"role 2 with the switch", 2, 1, true, kSpeedSecond},
        {"role 0", 0, 1, true, kSpeedOther},
        {"role 3", 3, 1, true, kSpeedOther},
        {"no target: 100 ahead", 0, 0, false, kSpeedOther},
        {"no target, role 1 with the switch", 1, 1, false, kSpeedFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        angle_->calls.clear();
        wr32(owner_ + game_object::kKindCode, static_cast<uint32_t>(c.role));
        wr8(0x43B1D0, c.first_switch);
        has_target_ = c.target;
        target_ = {4.0f, 6.0f, 1.0f, 1.0f};  // E = (1, 2, 13): 3, 4, 12 apart
        EXPECT_EQ(aim(kAnimLaunch), 1u);
        const double s = c.speed;
        double vz;
        if (c.target) {
            // d is the full distance, not the flat one: sqrt(9 + 16 + 144) = 13. Over a flight
            // time of d / s the upward speed must cover dz and make up for the drop. At speed 10
            // that is 3.9 - 9.23, about -5.33.
            const double d = 13.0, dz = 1.0 - 13.0;
            vz = kG * d / (2 * s) + s * dz / d;
        } else {
            // The same formula with d = 100 and dz = 0: 6 * 100 / (2 * s), which is 30 at speed 10
            // and 18.75 at speed 16.
            vz = 50.0 * kG / s;  // level: T.z = E.z
        }
        const float v = f32(vz);
        EXPECT_EQ(angle_arg(0), f32(double(kC) * v - double(kS) * v));
        EXPECT_EQ(angle_arg(1), f32(double(kC) * s - double(kS) * s));
        EXPECT_EQ(rd32(model_ + m::kAimAxis), 4u);
    }
    // The straight-ahead path: the heading turned the matrix, the point
    // scaled by 100 and moved to the eye.
    ASSERT_EQ(turn_->calls.size(), 2u);
    // Two of the seven cases have no target, so two turns show that the cases with one skip this
    // path. The heading arrives as the third argument with its bits unchanged.
    EXPECT_EQ(turn_->calls[0].arg(2), rd32(owner_ + game_object::kHeading));
    ASSERT_EQ(scale_->calls.size(), 2u);
    EXPECT_EQ(std::bit_cast<float>(scale_->calls[0].arg(0)), 100.0f);
    EXPECT_EQ(added_z_, 13.0f);  // E.z = owner z + eye
}

TEST_F(AimAngle, WrapAndClampTheAngle) {
    // Look limits (-1.5, 1.5) times K 2: [-3, 3]; launch (-0.5, 0.75): [-1, 1.5].
    struct Case {
        const char* name;
        uint32_t word;
        // Wrap comes first, then clamp, then scale. 8.0 needs two whole turns off, 8 - 10 = -2, so
        // one subtraction would not do. For -3.0 in launch mode the order shows: wrapped to 2 it
        // clamps to 1.5, unwrapped it would clamp to -1.
        double answer;
        float expected;  // before the output scale
    } cases[] = {
        {"inside", kAnimLook, 1.5, 1.5f},
        {"exactly P stays, then clamped", kAnimLaunch, kP, 1.5f},
        {"just above P wraps to a little minus (W - P)", kAnimLook, kP + 0.25, f32(kP + 0.25 - kW)},
        {"-P stays", kAnimLook, -kP, -kP},
        {"three half turns down", kAnimLook, 3 * kP + 0.5, f32(3 * kP + 0.5 - 2 * kW)},
        {"below -P", kAnimLaunch, -kP - 0.5, 1.5f},  // -3 + 5 = 2, clamped to 1.5
        {"low clamp", kAnimLaunch, -1.25, -1.0f},
        {"high limit exactly", kAnimLaunch, 1.5, 1.5f},
        {"low limit exactly", kAnimLaunch, -1.0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        angle_answer_ = c.answer;
        EXPECT_EQ(aim(c.word), 1u);
        EXPECT_EQ(rdf(model_ + m::kAimAngle), f32(double(c.expected) * kScale));
    }
}

// A NaN compares false with P and with both limits, so the wrap has to end and no limit may
// replace it; the call still answers 1.
TEST_F(AimAngle, NaNPassesTheClamp) {
    angle_answer_ = kNaN;
    EXPECT_EQ(aim(kAnimLook), 1u);
    EXPECT_TRUE(std::isnan(rdf(model_ + m::kAimAngle)));
}

TEST_F(AimAngle, InvertedLimitsGiveTheHighLimit) {
    wrf(bench_->own().look_limits + 0x0, 2.0f);  // low 4 above high 3
    // Each angle is raised to the low limit 4 first and then cut to the high limit 3; the other
    // order would give 4. The three angles lie inside P, so the wrap plays no part.
    for (double a : {-2.4, 0.0, 2.4}) {
        angle_answer_ = a;
        EXPECT_EQ(aim(kAnimLook), 1u);
        EXPECT_EQ(rdf(model_ + m::kAimAngle), f32(3.0 * kScale));
    }
}

// The aim block starts with two offsets, look at +0 and launch at +4, and an offset of 0 means
// that record is absent. zero_slot is the byte offset of the one to clear.
TEST_F(AimAngle, MissingLimitRecordWritesNothing) {
    struct Case {
        const char* name;
        bool block;
        uint32_t zero_slot;  // 0xFF: none
    } cases[] = {
        {"no aim block", false, 0xFF},
        {"look offset 0", true, 0},
        {"launch offset 0", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t block = bench_->own().aim_block;
        aim_block_answer_ = c.block ? block : 0;
        // The cases share one block, so both words are kept and put back; otherwise a cleared
        // offset would still be there in the next case.
        const uint32_t saved0 = rd32(block), saved4 = rd32(block + 4);
        if (c.zero_slot != 0xFF) wr32(block + c.zero_slot, 0);
        const uint32_t word = c.zero_slot == 4 ? kAnimLaunch : kAnimLook;
        EXPECT_EQ(aim(word), 0u);
        expect_untouched();
        if (c.zero_slot == 0xFF) {
            EXPECT_EQ(aim(kAnimLaunch), 0u);
        }
        expect_untouched();
        wr32(block, saved0);
        wr32(block + 4, saved4);
    }
    EXPECT_TRUE(angle_->calls.empty());
}

// ---- the target point --------------------------------------------------------

class AimTarget : public GuestCodeTest {
protected:
    // Builds the chain the query follows: owner, brain, target, the target's model node, its
    // model, the pose records. The owner also gets a vtable with a faked slot that answers the
    // height source. The tests then change single links of this chain.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(0x1702F8, kShortest);
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.pose_records = 1;
        own.animations = {AnimationPlan{}};
        bench_->build_set(own);
        target_model_ = bench_->bare_model();
        const uint32_t tnode = bench_->bare_node(target_model_);
        poses_ = heap(anim::pose_record::kBytes);
        wr32(target_model_ + m::kPoseRecords, poses_);
        wrf(poses_ + 0x30, 3.0f);
        wrf(poses_ + 0x34, 4.0f);
        wrf(poses_ + 0x38, 0.0f);
        target_ = heap(0x600);
        wr32(target_ + game_object::kClassFlags, game_object::class_flag::kCharacter);
        wr32(target_ + ow::kModelNode, tnode);
        // w is 2 here so that a copied position can be told from a pose point, which is answered
        // with w 1.
        put_anim_vec4(target_ + game_object::kPosition, {7.0f, 8.0f, 9.0f, 2.0f});
        brain_ = heap(0x100);
        wr32(brain_ + ow::kBrainTarget, target_);
        owner_ = heap(0x600);
        wr32(owner_ + ow::kBrain, brain_);
        const uint32_t vt = heap(0x100);
        wr32(owner_, vt);
        FakeVtable(vt).slot(ow::kSlotHeightSource, height_);
        height_object_ = heap(0x200);
        wrf(height_object_ + ow::kTargetHeight, 20.0f);
        height_.returns_eax(height_object_);
        vectors_ = std::make_unique<VectorFakes>();
        point_ = heap(16);
    }
    uint32_t run() {
        // Refilled before each call, so a component the query left alone still reads -1.
        put_anim_vec4(point_, {-1.0f, -1.0f, -1.0f, -1.0f});
        return GuestCall(0x00029A60).args({owner_, point_}).pops(0).result(Result::Al).run().eax & 0xFF;
    }

    std::unique_ptr<ModelBench> bench_;
    FakeFn height_{0, 0};
    std::unique_ptr<VectorFakes> vectors_;
    uint32_t target_model_ = 0, poses_ = 0, target_ = 0, brain_ = 0, owner_ = 0, height_object_ = 0, point_ = 0;
};

// The target must be there and carry the character flag; with either condition unmet the query
// answers 0 and leaves the caller's point as it was.
TEST_F(AimTarget, NoTargetLeavesThePoint) {
    for (uint32_t flags : {0u, 0x100u, 0x400u}) {
        wr32(target_ + game_object::kClassFlags, flags);
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(get_anim_vec4(point_).x, -1.0f);
    }
    wr32(brain_ + ow::kBrainTarget, 0);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(get_anim_vec4(point_).w, -1.0f);
}

// The pose point at +0x30 is used when there is a record and the point is at least 0.75 from the
// origin: (3, 4, 0) has length 5, and 0.75 itself still counts. Otherwise x, y and w come from the
// target's position and z from the height source.
TEST_F(AimTarget, PoseRecordOrPosition) {
    struct Case {
        const char* name;
        uint16_t poses;
        float x, y;
        bool pose_point;
    } cases[] = {
        {"far pose point", 1, 3.0f, 4.0f, true},
        {"exactly the shortest length", 1, kShortest, 0.0f, true},
        {"just below it", 1, std::nextafter(kShortest, 0.0f), 0.0f, false},
        {"no pose records", 0, 3.0f, 4.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr16(bench_->own().block + anim::skeleton_block::kPoseCount, c.poses);
        wrf(poses_ + 0x30, c.x);
        wrf(poses_ + 0x34, c.y);
        EXPECT_EQ(run(), 1u);
        const AnimVec4 p = get_anim_vec4(point_);
        if (c.pose_point) {
            EXPECT_EQ(p.x, c.x);
            EXPECT_EQ(p.y, c.y);
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(p.w, 1.0f);
        } else {
            EXPECT_EQ(p.x, 7.0f);
            EXPECT_EQ(p.y, 8.0f);
            EXPECT_EQ(p.z, 20.0f - 1.25f);  // the height source minus the planted 1.0
            EXPECT_EQ(p.w, 2.0f);
            // The height source is asked of the owner, not of the target. The position's own z of
            // 9 goes unused: the answer is 20 - 1.25 = 18.75.
            EXPECT_EQ(height_.calls.back().ecx, owner_);
        }
    }
}

// ---- the comparisons -----------------------------------------------------------

class AimCompareCalls : public GuestCodeTest {};

// Both routines answer a when their comparison holds and b otherwise. NaN makes the comparison
// false, so (NaN, 3) gives 3 and (3, NaN) gives NaN from both; the order of the operands matters.
TEST_F(AimCompareCalls, LargerAndSmaller) {
    struct Case {
        float a, b, larger, smaller;
    } cases[] = {
        {1.0f, 2.0f, 2.0f, 1.0f},
        {2.0f, 1.0f, 2.0f, 1.0f},
        {3.0f, 3.0f, 3.0f, 3.0f},
        {kNaN, 3.0f, 3.0f, 3.0f},
        {3.0f, kNaN, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const uint32_t a = std::bit_cast<uint32_t>(c.a), b = std::bit_cast<uint32_t>(c.b);
        const double larger = GuestCall(0x00027880).args({a, b}).pops(0).result(Result::X87).run().st0;
        const double smaller = GuestCall(0x000278A0).args({a, b}).pops(0).result(Result::X87).run().st0;
        // NaN is unequal even to itself, so EXPECT_EQ would fail on the right answer.
        if (std::isnan(c.larger)) {
            EXPECT_TRUE(std::isnan(larger));
            EXPECT_TRUE(std::isnan(smaller));
        } else {
            EXPECT_EQ(larger, c.larger);
            EXPECT_EQ(smaller, c.smaller);
        }
    }
    // A tie gives b: -0 and +0 compare equal.
    const uint32_t neg = std::bit_cast<uint32_t>(-0.0f), pos = 0;
    // Equality cannot tell the two zeros apart, so the sign bit is read: the larger of (-0, +0) is
    // +0 and the smaller of (+0, -0) is -0, which is b both times.
    EXPECT_FALSE(std::signbit(GuestCall(0x00027880).args({neg, pos}).pops(0).result(Result::X87).run().st0));
    EXPECT_TRUE(std::signbit(GuestCall(0x000278A0).args({pos, neg}).pops(0).result(Result::X87).run().st0));
}

}  // namespace
