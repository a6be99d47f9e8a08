// Falling and landing (kind 24): the starter's record, the gravity clamps,
// the sliding sweep with its four-query bound, the contact reports, the
// kind-code treatments through the permuted jump table, the enlarged sweep
// and the ground probe's landing and fall. The world and ground queries,
// the target records, the posters, the surface store, the carrier and the
// set-position slot are faked; the pool and the vector routines are real.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_pool.h"
#include "runtime/checked_calls.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Runs single updates of a falling record and checks the queries, posts and position changes they
// lead to. SetUp starts the record for a character that has moved 1 unit in x since its tracked
// point, at actor + 0x140. An update applies gravity, sweeps that movement through world_, and,
// when flag 0x200 is set, probes below through ground_. A probe that hits posts a landing; one
// that misses moves the character through set_position_. Tests choose the answers with
// world_hits_, ground_hit_ and record_active_ before run().
constexpr float kK = 1.25f, kLmin = 0.0625f, kPush = 0.03125f, kStep = 0.5f;
constexpr float kRadius = 0.5f;
constexpr uint32_t kTreatmentA = 0x000B9619, kTreatmentB = 0x000B961F, kTreatmentC = 0x000B964D;
constexpr uint32_t kCodeA = 5, kCodeB = 6, kCodeC = 7;

struct Hit {
    std::array<float, 4> normal;
    uint32_t object;
};
using V4 = std::array<float, 4>;

V4 vec(uint32_t at) {
    return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)};
}
// Points and normals are passed by value, one stack word per component, so a point and the normal
// after it read as eight consecutive arguments.
std::vector<float> floats(const FakeCall& c, size_t from, size_t n) {
    std::vector<float> v;
    for (size_t i = from; i < from + n; i++) v.push_back(as_float(c.arg(i)));
    return v;
}

class Falling : public ActorBodiesBench {
protected:
    // A copy taken while the fake runs. The fakes write their answer into the same guest block, so
    // reading it after the update would not show what was asked.
    struct Query {
        V4 start, end, delta;
        float rho, rho2;
        uint32_t mover, mask, mode;
    };
    void SetUp() override {
        ActorBodiesBench::SetUp();
        // The game's own step, in place of the fix that scales it by the frame
        // time (its tests are the fixes').
        vavodo_test_override_set(0x000B9530, sub_000B9530_gen);
        // Each planted float is an exact binary fraction, which lets most results be compared for
        // equality. The first three are the gravity, 0.25, and the lower bounds of the gravity
        // term, -0.75, and of the speed, -1.5.
        ImagePlanter()
            .f32(0x001712FC, 0.25f)
            .f32(0x00170334, -0.75f)
            .f32(0x0017AFE8, -1.5f)
            .f32(0x001702FC, kLmin)
            .f32(0x0018AC38, kK)
            .f32(0x0017AFE4, 0.5f)
            .f32(0x00170B48, 0.5f)
            .f32(0x0017411C, kPush)
            .f32(0x0017AFC8, 2.0f)
            .f32(0x0018AC58, 0.125f)
            .u8(0x001B0C58, 0)
            // The jump table permuted: C, A, B.
            .u32(0x000B9FF4, kTreatmentC)
            .u32(0x000B9FF8, kTreatmentA)
            .u32(0x000B9FFC, kTreatmentB);
        // The bytes select an entry of the jump table: 0 gives C, 1 gives A, 2 gives B. They start
        // right behind its three words, at 0x000BA000 for code 1. This fill has to come first, or
        // it would wipe out the single codes set after it.
        for (uint32_t c = 1; c <= 23; c++) wr8(0x000B9FFF + c, 0);
        wr8(0x000B9FFF + kCodeA, 1);
        wr8(0x000B9FFF + kCodeB, 2);
        wr8(0x000B9FFF + 23, 2);  // the last code with a treatment
        wr8(0x000B9FFF + 24, 2);  // past the table: never read (code 0's byte is the table's last)
        // run() calls the update directly and not through the pool's frame pass, so the time step
        // has to be put into the pool by hand.
        wrf(kPool + pool::kTimeStep, kStep);
        a_ = character();
        h_ = kind_handler(0x000B8E20);
        m_ = GuestCall(0x000B8E40).ecx(h_).args({a_.actor, 0x00FF00FFu, 0}).pops(12).result(Result::Regs).run().eax;
        // 0x5400 is the three flags 0x0400, 0x1000 and 0x4000 that the update requires together.
        // Flag 0x200, which turns on the ground probe, is left to probes_ground().
        wr32(a_.actor + game_object::kFlags, rd32(a_.actor + game_object::kFlags) | 0x5400);
        wr32(a_.actor + game_object::kKindCode, kCodeC);
        // The tracked point and the position differ by 1 in x only, so the plain sweep has the
        // delta (1, 0, 0).
        place(0x140, 1, 2, 3);
        place(game_object::kPosition, 2, 2, 3);
        wrf(a_.actor + 0x2AC, kRadius);
        wrf(a_.actor + 0x2B0, 0.0f);
        wrf(a_.actor + 0x2B4, 0.0f);
        wr32(a_.actor + 0x2EC, 17);
        profile_ = std::make_unique<FakeFn>(0x000E6080, 0);
        world_ = std::make_unique<FakeFn>(0x00069AA0, 0);
        world_->args(1).body([this](const FakeCall& c) { answer(c.arg(0), world_hits_, true); });
        ground_ = std::make_unique<FakeFn>(0x00044760, 0);
        ground_->args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            // The query is copied before the next line zeroes its radius. The update still needs
            // the radius after a miss, to lower the new position, and so cannot take it from this
            // block.
            probes_.push_back(read_query(q));
            wrf(q + 0x30, 0.0f);
            wr32(q + 0x6C, rd32(q + 0x6C) & ~1u);
            if (ground_hit_) {
                wr32(q + 0x6C, 1);
                // A hit is reported at half of the probe's delta, the 0.5 that the landing point
                // is worked out with.
                wrf(q + 0x5C, 0.5f);
                for (uint32_t i = 0; i < 4; i++) wrf(q + 0x4C + 4 * i, ground_normal_[i]);
                wr32(q + 0x60, 0x5151);
                wr32(q + 0x64, carrier_);
                wr32(q + 0x68, carried_by_);
            }
        });
        records_ = std::make_unique<FakeFn>(0x0005CC70, 4);
        // A made-up record address that the fake behind active_ must receive in ecx; nothing reads
        // memory there.
        records_->returns_eax(0x00ABC000);
        active_ = std::make_unique<FakeFn>(0x0005C940, 0);
        active_->body([this](const FakeCall&) { g_eax = record_active_ ? 1 : 0; });
        world_post_ = std::make_unique<FakeFn>(0x000C7480, 48);
        object_post_ = std::make_unique<FakeFn>(0x000C7520, 40);
        surface_ = std::make_unique<FakeFn>(0x00097920, 8);
        carry_ = std::make_unique<FakeFn>(0x00041DC0, 20);
        input_ = std::make_unique<FakeFn>(0x00053090, 4);
        set_position_ = std::make_unique<FakeFn>(0, 12);
        // The position setter has no fixed address here; the guest reaches it through slot 0x28 of
        // the actor's vtable.
        FakeVtable(kActorVtable).slot(0x28, *set_position_);
    }
    void place(uint32_t at, float x, float y, float z) {
        wrf(a_.actor + at, x);
        wrf(a_.actor + at + 4, y);
        wrf(a_.actor + at + 8, z);
    }
    static Query read_query(uint32_t q) {
        return {vec(q),           vec(q + 0x10),    vec(q + 0x20),    rdf(q + 0x30), rdf(q + 0x34),
                rd32(q + 0x38),   rd32(q + 0x40),   rd32(q + 0x48)};
    }
    // Takes one planted hit per query, in order, and reports a miss once the queue is empty. A
    // test therefore plants as many hits as it wants slides, and the sweep ends by itself after
    // them.
    void answer(uint32_t q, std::deque<Hit>& hits, bool record) {
        if (record) queries_.push_back(read_query(q));
        // The query was recorded just above, so a size of 1 means the first query. Only then is
        // the hit bit the caller's own doing; later queries may still carry the one this fake set.
        if (queries_.size() == 1) { EXPECT_EQ(rd32(q + 0x6C) & 1, 0u) << "the hit bit is cleared before the sweep"; }
        wr32(q + 0x6C, rd32(q + 0x6C) & ~1u);
        if (hits.empty()) return;
        const Hit h = hits.front();
        hits.pop_front();
        for (uint32_t i = 0; i < 4; i++) wrf(q + 0x4C + 4 * i, h.normal[i]);
        wr32(q + 0x68, h.object);
        wr32(q + 0x6C, 1);
    }
    void run() { GuestCall(0x000B9530).ecx(h_).args({m_}).pops(4).result(Result::None).run(); }
    // The flag stays set on the actor, so each later run() in the same test probes as well.
    void probes_ground() { wr32(a_.actor + game_object::kFlags, rd32(a_.actor + game_object::kFlags) | 0x200); }

    Character a_{};
    uint32_t h_ = 0, m_ = 0, carrier_ = 0, carried_by_ = 0;
    bool record_active_ = false, ground_hit_ = false;
    V4 ground_normal_{0, 0, 1, 0};
    std::deque<Hit> world_hits_;
    std::vector<Query> queries_, probes_;
    std::unique_ptr<FakeFn> profile_, world_, ground_, records_, active_, world_post_, object_post_, surface_, carry_,
        input_, set_position_;
};

TEST_F(Falling, TheStarterMakesALiveKind24RecordWithItsMaskAndEndRule) {
    for (const uint32_t rule : {0u, 7u, 9u}) {
        SCOPED_TRACE(rule);
        const GuestCallResult r =
            GuestCall(0x000B8E40).ecx(h_).args({a_.actor, 0x1234u, rule}).pops(12).result(Result::Regs).run();
        ASSERT_NE(r.eax, 0u);
        EXPECT_EQ(r.ecx, 0u);
        EXPECT_EQ(r.edx, 0x1234u);
        // 0x98 is kind 24 with bit 0x80, and the low three bits of the rule sit at bit 9. Rule 9
        // is thus stored as 1, giving 0x298. The mask 0xEFF leaves bit 0x100 out of the
        // comparison.
        EXPECT_EQ(rd32(r.eax) & 0xEFFu, 0x98u | (rule & 7) << 9);
        EXPECT_EQ(rd32(r.eax + 8), a_.actor);
        EXPECT_EQ(rd32(r.eax + 0x0C), 0u);
        EXPECT_EQ(rd32(r.eax + 0x10), 0u);
        EXPECT_EQ(rd32(r.eax + 0x14), 0x1234u);
    }
    fill_pool();
    const GuestCallResult full = GuestCall(0x000B8E40).ecx(h_).args({a_.actor, 5, 1}).pops(12).result(Result::Regs).run();
    EXPECT_EQ(full.eax, 0u);
    // The mask comes back in edx even when no record was made, so only eax tells success from
    // failure.
    EXPECT_EQ(full.edx, 5u);
}

TEST_F(Falling, GravityClampsTheTermAndTheSpeedBelowTheirBounds) {
    struct Case {
        float acc, speed, acc_after, speed_after;
    };
    // t = 0.5 and G = 0.25: the term loses 0.125 per update.
    const Case cases[] = {
        {0.0f, 0.0f, -0.125f, -0.125f},
        {-0.625f, 0.0f, -0.75f, -0.75f},  // exactly at the bound: kept
        {-0.7f, 0.0f, -1.0f, -1.0f},      // below: -1.0
        {-0.625f, -0.75f, -0.75f, -1.5f}, // speed exactly at its bound
        {-0.7f, -0.75f, -1.0f, -2.0f},    // below: -2.0
    };
    // The term changes first and the new term is then added to the speed, without the time step. A
    // value below its bound is not clamped to the bound but set to a fixed number past it. In the
    // last case -0.7 - 0.125 falls below -0.75 and becomes -1.0; then -0.75 - 1.0 = -1.75 falls
    // below -1.5 and becomes -2.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acc);
        wrf(a_.actor + 0x2B0, c.acc);
        wrf(a_.actor + 0x2B4, c.speed);
        run();
        EXPECT_EQ(rdf(a_.actor + 0x2B0), c.acc_after);
        EXPECT_EQ(rdf(a_.actor + 0x2B4), c.speed_after);
    }
}

TEST_F(Falling, OnlyACharacterWithAllThreeFlagsTakesPart) {
    for (const uint32_t bit : {0x0400u, 0x1000u, 0x4000u}) {
        SCOPED_TRACE(bit);
        // Flag 0x200 is included in 0x5600, so the missing probe below is due to the flag taken
        // away and not to probing being off.
        wr32(a_.actor + game_object::kFlags, (rd32(a_.actor + game_object::kFlags) | 0x5600) & ~bit);
        wrf(a_.actor + 0x2B4, 0.5f);
        run();
        EXPECT_EQ(rdf(a_.actor + 0x2B4), 0.5f);
        EXPECT_TRUE(queries_.empty());
        EXPECT_TRUE(probes_.empty());
        EXPECT_TRUE(set_position_->calls.empty());
    }
    EXPECT_EQ(profile_->calls.size(), 3u) << "the profiling section opens on every update";
}

TEST_F(Falling, AMovementShorterThanTheMinimumIsNotSweptButTheGroundIsProbed) {
    // Tracked point and position now coincide, a movement of length 0 against the minimum of
    // 0.0625.
    place(0x140, 2, 2, 3);
    run();
    EXPECT_TRUE(queries_.empty());
    EXPECT_TRUE(world_post_->calls.empty());
    EXPECT_TRUE(object_post_->calls.empty());
    EXPECT_TRUE(probes_.empty());
    probes_ground();
    run();
    EXPECT_TRUE(queries_.empty());
    ASSERT_EQ(probes_.size(), 1u);
}

TEST_F(Falling, TheSweepQueryCarriesTheMovementAndTheMessageMask) {
    run();
    ASSERT_EQ(queries_.size(), 1u);
    const Query& q = queries_[0];
    // The sweep starts at the tracked point raised by the radius, 3 + 0.5, and ends at the
    // position raised likewise. The w components differ too, 1 against 1.25, and so the delta has
    // a w of 0.25.
    EXPECT_EQ(q.start, (V4{1, 2, 3.5f, 1}));
    EXPECT_EQ(q.end, (V4{2, 2, 3.5f, kK}));
    EXPECT_EQ(q.delta, (V4{1, 0, 0, kK - 1}));
    EXPECT_EQ(q.rho, kRadius);
    EXPECT_EQ(q.rho2, kRadius * kRadius);
    EXPECT_EQ(q.mover, a_.actor);
    EXPECT_EQ(q.mask, 0x00FF00FFu);
    EXPECT_EQ(q.mode, 2u);
    EXPECT_TRUE(world_post_->calls.empty()) << "the last query missed";
}

// The slide takes out the part of the movement along the normal, the whole 1 in x, and adds the
// push of 0.03125 along it. The w of 0.25 is still there, yet no second query follows, so the
// minimum is held against x, y and z alone.
TEST_F(Falling, AWorldHitSlidesAndReportsTheResolvedPointLowered) {
    // The slide leaves (-push, 0, 0, K-1): shorter than the minimum.
    world_hits_.push_back({{-1, 0, 0, 0}, 0});
    run();
    ASSERT_EQ(queries_.size(), 1u);
    ASSERT_EQ(world_post_->calls.size(), 1u);
    const FakeCall& c = world_post_->calls[0];
    EXPECT_EQ(c.ecx, kMessageQueue);
    EXPECT_EQ(c.arg(0), a_.actor);
    // S + (0, 0, 0, 1.0), then lowered by the radius and K.
    EXPECT_EQ(floats(c, 1, 8), (std::vector<float>{1, 2, 3.5f - kRadius, 2.0f - kK, -1, 0, 0, 0}));
    EXPECT_EQ(c.arg(9), 0u);
    EXPECT_EQ(c.arg(10), 0u);
    EXPECT_EQ(c.arg(11), 0u);
    EXPECT_TRUE(object_post_->calls.empty());
}

// The floor normal is at right angles to the first movement, so the first slide only adds the
// push, 0.03125 in z. The next slide removes that amount and adds it again, which is why the delta
// stays the same from then on. Five hits are planted and four used: the limit ends the loop, not a
// miss.
TEST_F(Falling, FourHitsInARowCancelTheMovementAndTheFourthIsReported) {
    for (int i = 0; i < 5; i++) world_hits_.push_back({{0, 0, 1, 0}, i == 3 ? 0x4444u : 0u});
    probes_ground();
    run();
    ASSERT_EQ(queries_.size(), 4u);
    // Each slide along the floor lifts the movement by the push-out.
    EXPECT_EQ(queries_[1].delta, (V4{1, 0, kPush, kK - 1}));
    EXPECT_EQ(queries_[3].delta, (V4{1, 0, kPush, kK - 1})) << "later slides take back what they push";
    // An object hit is posted twice with the roles exchanged: to the character with the normal as
    // found, and to the object with the normal reversed. The -0.0f values compare equal to 0.0f,
    // so the sign of a zero is not checked.
    ASSERT_EQ(object_post_->calls.size(), 2u) << "the fourth hit, on an object, is reported";
    EXPECT_EQ(object_post_->calls[0].arg(0), a_.actor);
    EXPECT_EQ(floats(object_post_->calls[0], 1, 8), (std::vector<float>{2, 2, 3.5f, 1, 0, 0, 1, 0}));
    EXPECT_EQ(object_post_->calls[0].arg(9), 0x4444u);
    EXPECT_EQ(object_post_->calls[1].arg(0), 0x4444u);
    EXPECT_EQ(floats(object_post_->calls[1], 1, 8), (std::vector<float>{2, 2, 3.5f, 1, -0.0f, -0.0f, -1, -0.0f}));
    EXPECT_EQ(object_post_->calls[1].arg(9), a_.actor);
    // D became (0, 0, 0, 1.0): the probe starts at the tracked point.
    ASSERT_EQ(probes_.size(), 1u);
    // The x of 1 is the tracked point's; had the movement been kept, the probe would start at x =
    // 2.
    EXPECT_EQ(probes_[0].start, (V4{1, 2, 3.5f + kRadius, 2.0f + kK}));
}

TEST_F(Falling, TheTreatmentsFollowThePermutedTable) {
    struct Case {
        uint32_t code;
        bool active, byte;
        size_t queries, record_calls;
        bool falls_input;
    };
    // For treatment B the sweep is skipped when either the target record is active or the byte at
    // actor + 0x464 is set; only with both off is there a query. The input is told of the fall in
    // both situations.
    const Case cases[] = {
        {kCodeC, true, true, 1, 0, false},   // C: nothing
        {kCodeB, false, false, 1, 1, true},  // B, no active record: swept, falls with input 8
        {kCodeB, true, false, 0, 1, true},   // B, active record, g = 0: no sweep
        {kCodeB, false, true, 0, 1, true},   // B, the byte counts as active
        {23, true, false, 0, 1, true},       // the last code of the table
        {24, true, true, 1, 0, false},       // past the table
        {0, true, true, 1, 0, false},
        {kCodeA, true, false, 0, 1, true},   // A with a switch of 0 is B
    };
    probes_ground();
    // The position setter is faked, so the character stays put and each case begins with the same
    // movement of 1. The gravity term and speed do carry over, which is why no case checks a
    // height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        queries_.clear();
        probes_.clear();
        records_->calls.clear();
        input_->calls.clear();
        set_position_->calls.clear();
        wr32(a_.actor + game_object::kKindCode, c.code);
        record_active_ = c.active;
        wr8(a_.actor + 0x464, c.byte ? 1 : 0);
        run();
        EXPECT_EQ(queries_.size(), c.queries);
        ASSERT_EQ(records_->calls.size(), c.record_calls);
        if (c.record_calls) {
            EXPECT_EQ(records_->calls[0].ecx, 0x0041F428u);
            EXPECT_EQ(records_->calls[0].arg(0), 17u);
            EXPECT_EQ(active_->calls.back().ecx, 0x00ABC000u);
        }
        ASSERT_EQ(probes_.size(), 1u);
        // Without a sweep the probe starts from the character's position, x = 2, and not from the
        // tracked point at x = 1.
        if (c.queries == 0) { EXPECT_EQ(probes_[0].start[0], 2.0f) << "S takes the current x"; }
        ASSERT_EQ(set_position_->calls.size(), 1u);
        ASSERT_EQ(input_->calls.size(), c.falls_input ? 1u : 0u);
        if (c.falls_input) {
            EXPECT_EQ(input_->calls[0].ecx, a_.input);
            EXPECT_EQ(input_->calls[0].arg(0), 8u);
        }
    }
}

TEST_F(Falling, TheSwitchEnlargesTheSweepAndItsRadiusServesTheReportAndTheProbe) {
    ImagePlanter().u8(0x001B0C58, 3);
    wr32(a_.actor + game_object::kKindCode, kCodeA);
    probes_ground();
    world_hits_.push_back({{-1, 0, 0, 0}, 0});
    run();
    ASSERT_EQ(queries_.size(), 1u);
    // The factor is 0.5 + 1 / 0.5 = 2.5, applied to w as well: 0.25 * 2.5 = 0.625. The end keeps
    // its x of 2 and the start is moved back to 2 - 2.5 = -0.5, behind the tracked point. Both are
    // raised by the new radius of 1.0, from 3.5 to 4.5.
    const Query& q = queries_[0];
    // L = 1 > 0.5: the delta stretched by 0.5 + 1 / 0.5, the radius the length.
    EXPECT_EQ(q.delta, (V4{2.5f, 0, 0, 0.625f}));
    EXPECT_EQ(q.start, (V4{-0.5f, 2, 4.5f, 0.625f + kK}));
    EXPECT_EQ(q.end, (V4{2, 2, 4.5f, 2 * kK}));
    EXPECT_EQ(q.rho, 1.0f);
    ASSERT_EQ(world_post_->calls.size(), 1u);
    EXPECT_EQ(as_float(world_post_->calls[0].arg(3)), 3.5f - 1.0f);
    ASSERT_EQ(probes_.size(), 1u);
    EXPECT_EQ(probes_[0].rho, 1.0f);
    EXPECT_EQ(probes_[0].start, (V4{1, 2, 4.5f, 2.0f + kK}));
    // A movement no longer than the radius is not enlarged.
    queries_.clear();
    // The movement is now exactly 0.5, equal to the radius, and the comparison is strict. The
    // delta and radius stay as they are, but the start is still raised by the radius, 3.5 to 4.0,
    // which treatment C does not do.
    place(0x140, 1.5f, 2, 3);
    run();
    ASSERT_EQ(queries_.size(), 1u);
    EXPECT_EQ(queries_[0].rho, kRadius);
    EXPECT_EQ(queries_[0].delta, (V4{0.5f, 0, 0, kK - 1}));
    EXPECT_EQ(queries_[0].start, (V4{1.5f, 2, 3.5f + kRadius, 1 + kK}));
}

// The probe runs from one radius above the swept point to one radius below it, plus the fall of
// 0.625. A hit zeroes the gravity term and sets the speed to -0.1, so the next update starts from
// a small downward speed. The landing is only posted; the update itself does not move the
// character.
TEST_F(Falling, TheProbeLandsTheCharacterAndReportsTheGround) {
    probes_ground();
    place(0x140, 2, 2, 3);  // no sweep: S = (2, 2, 3.5, 2.0), w raised by the short D
    wrf(a_.actor + 0x2B4, -0.5f);
    ground_hit_ = true;
    carrier_ = 0x7000;
    carried_by_ = 0x7100;
    run();
    ASSERT_EQ(probes_.size(), 1u);
    const Query& p = probes_[0];
    // Speed -0.5 - 0.125; s = 0.5 * 2.0 = 1; P = (0.125, 0.125, -0.625, 1).
    EXPECT_EQ(p.start, (V4{2, 2, 4.0f, 2 + kK}));
    EXPECT_EQ(p.end, (V4{2.125f, 2.125f, 3.5f - kRadius - 0.625f, 3}));
    EXPECT_EQ(p.delta, (V4{0.125f, 0.125f, -1.625f, 3 - (2 + kK)}));
    EXPECT_EQ(p.rho, kRadius);
    // The probe drops bits 1, 3, 7 and 23 from the record's mask, so 0x00FF00FF becomes
    // 0x007F0075.
    EXPECT_EQ(p.mask, 0x00FF00FFu & 0xFF7FFF75u);
    EXPECT_EQ(rdf(a_.actor + 0x2B0), 0.0f);
    EXPECT_EQ(rdf(a_.actor + 0x2B4), -0.1f);
    ASSERT_EQ(surface_->calls.size(), 1u);
    EXPECT_EQ(surface_->calls[0].ecx, a_.actor);
    EXPECT_EQ(surface_->calls[0].arg(0), 0x5151u);
    EXPECT_EQ(surface_->calls[0].arg(1), 0u);
    ASSERT_EQ(carry_->calls.size(), 1u);
    EXPECT_EQ(carry_->calls[0].ecx, carrier_);
    EXPECT_EQ(carry_->calls[0].arg(4), 0u);
    // S + (0, 0, rho, 1.0) + 0.5 * delta.
    const V4 landed{2.0625f, 2.0625f, 4.0f - 0.8125f, 3 + 0.5f * (1 - kK)};
    // Half the delta is added to the start of the probe, so z is 4.0 - 0.8125 = 3.1875. The w
    // starts from 3 and not from the probe's 3.25, which gives 2.875. The faked carrier changes
    // nothing, so the same point is posted below.
    EXPECT_EQ(vec(carry_->calls[0].arg(0)), landed);
    ASSERT_EQ(world_post_->calls.size(), 1u);
    const FakeCall& c = world_post_->calls[0];
    EXPECT_EQ(floats(c, 1, 8), (std::vector<float>{landed[0], landed[1], landed[2], landed[3], 0, 0, 1, 0}));
    EXPECT_EQ(c.arg(9), carrier_);
    EXPECT_EQ(c.arg(10), carried_by_);
    EXPECT_TRUE(set_position_->calls.empty()) << "the handler of the message places the character";
    // Without a carrier nothing moves the point.
    carrier_ = 0;
    run();
    EXPECT_EQ(carry_->calls.size(), 1u);
    EXPECT_EQ(rdf(a_.actor + 0x2B4), -0.1f) << "the speed is -0.1 after every ground hit";
}

// The speed becomes -0.5 - 0.125 = -0.625. Taking off the radius undoes the 0.5 by which the swept
// point was raised, so the new height is the old one plus the speed: 3 - 0.625 = 2.375.
TEST_F(Falling, WithoutGroundTheCharacterFallsByItsSpeed) {
    probes_ground();
    place(0x140, 2, 2, 3);
    wrf(a_.actor + 0x2B4, -0.5f);
    run();
    ASSERT_EQ(set_position_->calls.size(), 1u);
    const FakeCall& c = set_position_->calls[0];
    EXPECT_EQ(c.ecx, a_.actor);
    // S + P, z by P.z + dz - rho with dz = 0.
    EXPECT_EQ(floats(c, 0, 3), (std::vector<float>{2.125f, 2.125f, 3.5f - 0.625f - kRadius}));
    EXPECT_TRUE(input_->calls.empty()) << "treatment C does not tell the input";
    EXPECT_TRUE(world_post_->calls.empty());
}

}  // namespace
