// The brain's movement orders with the kind-8 and kind-9 starters faked:
// the stop and hold with input 9, the cancel step before each start and the
// starters' arguments, the looks along a heading and at a target, the
// kind-26 and kind-27 starts, and the schedulers with the approach
// preference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Each test puts move and leg records into a brain, calls one order routine by its address and
// checks the fakes' recorded arguments together with the brain's fields. A start first ends the
// move it replaces, then calls a starter with the kind's handler in ecx and stores the starter's
// answer as the new move. The starters are faked with recognisable answers, so the tests can
// follow that word from the call into the brain. The later tests cover looks, which write the look
// point directly, and schedulers, which only set an event and its timer for later.
class BrainOrders : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        b_ = c_.brain;
        raise_ = std::make_unique<FakeFn>(0x00053090, 4);
        release_ = std::make_unique<FakeFn>(0x000BF8F0, 0);
        // The popped bytes fix how many words each starter takes, the brain included: 36 is nine
        // words, 48 is twelve and 28 is seven. The rows of the start test list one word fewer,
        // because the brain is put in front there.
        move_object_ = std::make_unique<FakeFn>(0x000B71B0, 36);
        move_point_ = std::make_unique<FakeFn>(0x000B72F0, 48);
        face_ = std::make_unique<FakeFn>(0x000B6CF0, 28);
        move_object_->returns_eax(0xA0A0);
        move_point_->returns_eax(0xB0B0);
        face_->returns_eax(0xC0C0);
        // Two different marker words, so the ecx of a recorded call tells which kind's handler the
        // order passed on.
        ImagePlanter().u32(brain::kKind8Handler, 0x8888).u32(brain::kKind9Handler, 0x9999);
    }
    // A record of the kind started by `brain_record` for `sender`.
    uint32_t record_of(uint32_t kind, uint32_t brain_record, uint32_t sender) {
        // The record comes from the test's heap and is linked to no handler; the order routines
        // see it only once a test writes it into the brain's move or leg field.
        const uint32_t m = heap(pool::kRecordBytes);
        wr32(m + record::kFlags, record::kLive | kind);
        wr32(m + kind_message::kBrain, brain_record);
        wr32(m + record::kSender, sender);
        return m;
    }
    static bool ended(uint32_t m) {
        return rd32(m + record::kFlags) & record::kEnded;
    }
    Character c_{};
    uint32_t b_ = 0;
    std::unique_ptr<FakeFn> raise_, release_, move_object_, move_point_, face_;
};

TEST_F(BrainOrders, Stop) {
    const uint32_t other_brain = heap(brain::kBytes);
    // A kind-8 move is cleared from the brain even when it belongs to another brain, but only the
    // brain's own is ended. The leg is ended only if this actor sent it. A facing record, or a
    // move that has already ended, leaves move and leg exactly as they were.
    const struct {
        const char* what;
        uint32_t kind;
        bool own, leg_own, already_ended;
        bool ends, leg_ends, cleared;
    } cases[] = {
        {"own move", 8, true, true, false, true, true, true},
        {"another brain's move", 8, false, true, false, false, true, true},
        {"a leg of another sender", 8, true, false, false, true, false, true},
        {"facing", 9, true, true, false, false, false, false},
        {"an ended move", 8, true, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        raise_->calls.clear();
        const uint32_t m = record_of(c.kind, c.own ? b_ : other_brain, c_.actor);
        if (c.already_ended) wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);
        // The leg's brain is always this one; what the rows vary is the sender, the field that
        // decides whether the leg is ended.
        const uint32_t leg = record_of(7, b_, c.leg_own ? c_.actor : actor());
        wr32(b_ + brain::kMoveMessage, m);
        wr32(b_ + brain::kLegMessage, leg);
        // The routine returns the move it found, even when it has just cleared that field in the
        // brain.
        EXPECT_EQ(GuestCall(0x00053BC0).ecx(b_).pops(0).result(Result::Eax).run().eax, m);
        // Input 9 is raised in each row, including those where no record is touched.
        ASSERT_EQ(raise_->calls.size(), 1u);
        EXPECT_EQ(raise_->calls[0].ecx, c_.input);
        EXPECT_EQ(raise_->calls[0].arg(0), 9u);
        EXPECT_EQ(ended(m), c.ends);
        EXPECT_EQ(ended(leg), c.leg_ends);
        EXPECT_EQ(rd32(b_ + brain::kMoveMessage), c.cleared ? 0u : m);
        // The leg field is zeroed only together with ending the leg; a leg from another sender
        // stays in place.
        EXPECT_EQ(rd32(b_ + brain::kLegMessage), c.leg_ends ? 0u : leg);
    }
    wr32(b_ + brain::kMoveMessage, 0);
    EXPECT_EQ(GuestCall(0x00053BC0).ecx(b_).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(BrainOrders, HoldAndRelease) {
    // The unrelated bit 0x10 must survive both calls: hold turns 0x10 into 0x8010, and release
    // takes only 0x8000 away again.
    wr32(b_ + brain::kFlags, 0x10);
    GuestCall(0x00053C20).ecx(b_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(b_ + brain::kFlags), 0x8010u);
    ASSERT_EQ(raise_->calls.size(), 1u);
    EXPECT_EQ(raise_->calls[0].arg(0), 9u);
    GuestCall(0x00053C40).ecx(b_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(b_ + brain::kFlags), 0x10u);
}

TEST_F(BrainOrders, StartsCancelTheMoveAndPassTheirArguments) {
    const uint32_t goal = actor();
    const uint32_t f = vavodo_bits(2.5f);
    // The starters take the words in another order than the routines. The long object order puts 1
    // and 4 after f and moves 0x55 behind them; the short one fills up with 1, 0, 0, 0, 0. The
    // point order treats f and 0x66 in the same way. pops is four bytes for each entry of args.
    const struct {
        const char* what;
        uint32_t routine, pops;
        std::vector<uint32_t> args;
        FakeFn* starter;
        uint32_t handler;
        std::vector<uint32_t> passed;  // after the brain
        uint32_t result;
    } cases[] = {
        {"to an object",
         0x00053C50,
         24,
         {goal, 1, 0x55, f, 1, 0x9},
         move_object_.get(),
         0x8888,
         {goal, 1, f, 1, 4, 0x55, 1, 0x9},
         0xA0A0},
        {"to an object, short",
         0x00053D50,
         12,
         {goal, 0, f},
         move_object_.get(),
         0x8888,
         {goal, 0, f, 1, 0, 0, 0, 0},
         0xA0A0},
        {"to a point",
         0x00053CC0,
         36,
         {vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(1.0f), 1, 0x66, f, 0, 1},
         move_point_.get(),
         0x8888,
         {vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(1.0f), 1, f, 1, 4, 0x66, 0, 1},
         0xB0B0},
        {"face the face point",
         0x00053E60,
         4,
         {0x77},
         face_.get(),
         0x9999,
         {vavodo_bits(4.0f), vavodo_bits(5.0f), vavodo_bits(6.0f), vavodo_bits(1.0f), 0, 0x77},
         0xC0C0},
    };
    // The facing order takes only one argument and reads its goal from these four words, which
    // come back at the front of the starter's list.
    wrf(b_ + brain::kFacePoint, 4.0f);
    wrf(b_ + brain::kFacePoint + 4, 5.0f);
    wrf(b_ + brain::kFacePoint + 8, 6.0f);
    wrf(b_ + brain::kFacePoint + 12, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.starter->calls.clear();
        const uint32_t m = record_of(8, b_, c_.actor), leg = record_of(7, b_, c_.actor);
        wr32(b_ + brain::kMoveMessage, m);
        wr32(b_ + brain::kLegMessage, leg);
        GuestCall call(c.routine);
        call.ecx(b_).pops(c.pops).result(Result::None);
        // A braced list has its length fixed at compile time, so each argument count needs a
        // branch. The default reads nine entries; a row with a new, smaller count needs a case of
        // its own, or it would read past the end of its vector.
        switch (c.args.size()) {
            case 1:
                call.args({c.args[0]});
                break;
            case 3:
                call.args({c.args[0], c.args[1], c.args[2]});
                break;
            case 6:
                call.args({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]});
                break;
            default:
                call.args({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6], c.args[7],
                           c.args[8]});
        }
        call.run();
        EXPECT_TRUE(ended(m));
        EXPECT_TRUE(ended(leg));
        // Unlike the stop, a start ends the leg but leaves its address in the brain.
        EXPECT_EQ(rd32(b_ + brain::kLegMessage), leg);  // not cleared here
        EXPECT_EQ(rd32(b_ + brain::kMoveMessage), c.result);
        ASSERT_EQ(c.starter->calls.size(), 1u);
        EXPECT_EQ(c.starter->calls[0].ecx, c.handler);
        std::vector<uint32_t> expected{b_};
        expected.insert(expected.end(), c.passed.begin(), c.passed.end());
        EXPECT_EQ(c.starter->calls[0].args, expected);
    }
    // Another brain's record and a facing record's leg are left.
    const uint32_t foreign = record_of(8, heap(brain::kBytes), c_.actor), facing = record_of(9, b_, c_.actor),
                   leg = record_of(7, b_, c_.actor);
    // The foreign move is not ended, yet the brain's field is overwritten with the new record, so
    // the brain merely lets go of it.
    wr32(b_ + brain::kMoveMessage, foreign);
    GuestCall(0x00053E60).ecx(b_).args({0}).pops(4).result(Result::None).run();
    EXPECT_FALSE(ended(foreign));
    EXPECT_EQ(rd32(b_ + brain::kMoveMessage), 0xC0C0u);
    // A start ends a facing record, which the stop leaves alone, but the leg goes only with a
    // kind-8 move.
    wr32(b_ + brain::kMoveMessage, facing);
    wr32(b_ + brain::kLegMessage, leg);
    GuestCall(0x00053E60).ecx(b_).args({0}).pops(4).result(Result::None).run();
    EXPECT_TRUE(ended(facing));
    EXPECT_FALSE(ended(leg));
}

TEST_F(BrainOrders, Looks) {
    wrf(c_.actor + game_object::kPosition, 10.0f);
    wrf(c_.actor + game_object::kPosition + 4, 20.0f);
    wrf(c_.actor + game_object::kPosition + 8, 30.0f);
    GuestCall(0x00053E00).ecx(b_).args({vavodo_bits(0.0f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(rdf(b_ + brain::kLookPoint), 10.0f);
    // Heading 0 points along +y, so the look point lies 100 units on: (10, 20 + 100).
    EXPECT_EQ(rdf(b_ + brain::kLookPoint + 4), 120.0f);
    // The release is called on the owner's combat tracker, and once for each look, whichever way
    // the look point is found.
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].ecx, c_.actor + actor::kCombatTracker);
    const uint32_t target = actor();
    for (uint32_t i = 0; i < 4; i++) wrf(target + game_object::kPosition + 4 * i, 40.0f + i);
    double answer = 0.25;
    FakeFn heading(0x000189F0, 0);
    // The answer is captured by reference, so the test can change it between calls without
    // planting a new fake.
    heading.args(2).body([&](const FakeCall&) { vavodo_fpush(answer); });
    GuestCall(0x000548D0).ecx(b_).args({target, vavodo_bits(0.0f)}).pops(8).result(Result::None).run();
    // With a zero offset the target's four position words are copied as they are and no heading is
    // asked for.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(b_ + brain::kLookPoint + 4 * i), 40.0f + i);
    EXPECT_TRUE(heading.calls.empty());
    answer = -0.25;  // with the offset: heading 0
    GuestCall(0x000548D0).ecx(b_).args({target, vavodo_bits(0.25f)}).pops(8).result(Result::None).run();
    ASSERT_EQ(heading.calls.size(), 1u);
    // The heading routine gets (-dx, dy): the target at (40, 41) seen from (10, 20) gives -30 and
    // 21.
    EXPECT_EQ(heading.calls[0].args, (std::vector<uint32_t>{vavodo_bits(-30.0f), vavodo_bits(21.0f)}));
    EXPECT_EQ(rdf(b_ + brain::kLookPoint), 10.0f);
    // Here the distance is 120, not the 100 of the plain look: the headings add up to -0.25 + 0.25
    // = 0, and 20 + 120 = 140.
    EXPECT_EQ(rdf(b_ + brain::kLookPoint + 4), 140.0f);
    EXPECT_EQ(rdf(b_ + brain::kLookPoint + 8), 30.0f);
    GuestCall(0x000548D0).ecx(b_).args({target, vavodo_bits(std::nanf(""))}).pops(8).result(Result::None).run();
    EXPECT_EQ(heading.calls.size(), 2u);  // a NaN offset takes the heading
    EXPECT_EQ(release_->calls.size(), 4u);
}

TEST_F(BrainOrders, Kind26And27Starts) {
    const uint32_t h27 = kind_handler(0x000B8EE0);
    wr32(brain::kKind27Handler, h27);
    // All the registers are compared because the routine also leaves its argument in ecx and the
    // owner in edx.
    const GuestCallResult r = GuestCall(0x00053DC0).ecx(b_).args({0x4321}).pops(4).result(Result::Regs).run();
    ASSERT_NE(r.eax, 0u);
    EXPECT_EQ(r.ecx, 0x4321u);
    EXPECT_EQ(r.edx, c_.actor);
    EXPECT_EQ(rd32(r.eax + record::kSender), c_.actor);
    FakeFn combat(0x000BACC0, 28);
    combat.returns_eax(0x2626);
    // The kind-26 handler word has not been planted yet, so the order must return without calling
    // the starter.
    GuestCall(0x00054110).ecx(b_).args({1, 2, 3, 4, 5, 6}).pops(24).result(Result::Eax).run();
    EXPECT_TRUE(combat.calls.empty());  // no kind-26 handler
    wr32(brain::kKind26Handler, 0x2600);
    EXPECT_EQ(GuestCall(0x00054110).ecx(b_).args({1, 2, 3, 4, 5, 6}).pops(24).result(Result::Eax).run().eax, 0x2626u);
    ASSERT_EQ(combat.calls.size(), 1u);
    EXPECT_EQ(combat.calls[0].ecx, 0x2600u);
    // The first word is the owner actor, where the kind-8 and kind-9 starters get the brain.
    EXPECT_EQ(combat.calls[0].args, (std::vector<uint32_t>{c_.actor, 1, 2, 3, 4, 5, 6}));
}

TEST_F(BrainOrders, Schedulers) {
    wrf(c_.actor + brain::kOwnerReactionDelay, 0.75f);
    const uint32_t object = actor();
    // Event 20 gives way to a pending 20 but replaces a pending 9. Event 9 restarts a pending 9
    // but leaves a pending 10 alone. In the rows that schedule nothing, the old event, timer and
    // parameter have to stay.
    const struct {
        const char* what;
        uint32_t routine, pops, arg, before, event, parameter;
        bool scheduled;
    } cases[] = {
        {"20", 0x00053EE0, 0, 0, 0, 20, 0, true},
        {"20 again", 0x00053EE0, 0, 0, 20, 20, 0, false},
        {"9", 0x000540B0, 4, object, 0, 9, object, true},
        {"9 again restarts", 0x000540B0, 4, object, 9, 9, object, true},
        {"9 while 10 waits", 0x000540B0, 4, object, 10, 10, 0x99, false},
        {"20 while 9 waits", 0x00053EE0, 0, 0, 9, 20, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(b_ + brain::kScheduledEvent, c.before);
        // These starting values differ from what a scheduler writes, so an untouched field can be
        // told from a rewritten one.
        wr32(b_ + brain::kEventParameter, 0x99);
        wrf(b_ + brain::kEventTimer, -1.0f);
        wr8(b_ + brain::kEventRequested, 0);
        wr8(b_ + brain::kEventFired, 1);
        if (c.pops)
            GuestCall(c.routine).ecx(b_).args({c.arg}).pops(c.pops).result(Result::None).run();
        else
            GuestCall(c.routine).ecx(b_).pops(0).result(Result::None).run();
        // The request byte is set even when the pending event is kept; only the other fields
        // depend on the outcome.
        EXPECT_EQ(rd8(b_ + brain::kEventRequested), 1u);
        EXPECT_EQ(rd32(b_ + brain::kScheduledEvent), c.scheduled ? c.event : c.before);
        EXPECT_EQ(rdf(b_ + brain::kEventTimer), c.scheduled ? 0.75f : -1.0f);
        EXPECT_EQ(rd32(b_ + brain::kEventParameter), c.scheduled ? c.parameter : 0x99u);
        EXPECT_EQ(rd8(b_ + brain::kEventFired), c.scheduled ? 0u : 1u);
    }
}

TEST_F(BrainOrders, Approach) {
    ImagePlanter().f32(brain::kPreferenceHold, 2.5f).f32(brain::kOtherCandidates, 0.875f);
    wrf(c_.actor + brain::kOwnerReactionDelay, 0.75f);
    wrf(c_.actor + brain::kOwnerApproachRadius, 5.0f);
    const uint32_t player = actor(), other = actor(), plain = actor();
    for (uint32_t t : {player, other})
        wr32(t + game_object::kClassFlags, rd32(t + game_object::kClassFlags) | game_object::class_flag::kCharacter);
    wr32(kPlayerCharacter, player);
    // The preference needs a character strictly inside the radius: 4.9 passes and 5.0 does not.
    // Missing it still schedules the approach, while either of the flags 0x20000 and 0x40000 stops
    // both. The last row sets all the other bits to show that they have no say.
    const struct {
        const char* what;
        uint32_t target;
        float dz;
        uint32_t flags;
        bool prefers, schedules;
        float factor;
    } cases[] = {
        {"the player within", player, 4.9f, 0, true, true, 5.5f},
        {"another character within", other, 4.9f, 0, true, true, 1.05f},
        {"at the radius", other, 5.0f, 0, false, true, 0},
        {"not a character", plain, 1.0f, 0, false, true, 0},
        {"no approach A", other, 1.0f, 0x20000, false, false, 0},
        {"no approach B", other, 1.0f, 0x40000, false, false, 0},
        {"other flag bits", other, 1.0f, ~0x60000u, true, true, 1.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(b_ + brain::kFlags, c.flags);
        wrf(c.target + game_object::kPosition + 8, c.dz);
        wr32(b_ + brain::kPreference, 0);
        wrf(b_ + brain::kPreferenceTimer, -3.0f);
        wr32(b_ + brain::kApproach, 0);
        // Each row starts with no pending event; otherwise the 10 of an earlier row would still be
        // there when the blocked rows expect 0.
        wr32(b_ + brain::kScheduledEvent, 0);
        GuestCall(0x00053F20).ecx(b_).args({c.target}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(b_ + brain::kApproach), c.schedules ? c.target : 0u);
        EXPECT_EQ(rd32(b_ + brain::kScheduledEvent), c.schedules ? 10u : 0u);
        EXPECT_EQ(rd32(b_ + brain::kPreference), c.prefers ? 1u : 0u);
        // The timer is the planted hold plus the owner's reaction delay, 2.5 + 0.75 = 3.25.
        EXPECT_EQ(rdf(b_ + brain::kPreferenceTimer), c.prefers ? 3.25f : -3.0f);
        if (c.prefers) {
            EXPECT_EQ(rd32(b_ + brain::kPreference + 4), c.target);
            EXPECT_EQ(rdf(b_ + brain::kPreferenceOnMatch), c.factor);
            EXPECT_EQ(rdf(b_ + brain::kPreferenceOtherwise), 0.875f);
        }
    }
}

class BrainOrdersDeathTest : public BrainOrders {};

TEST_F(BrainOrdersDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00053C3E, 0x00053E9F, 0x00053F40});
}

}  // namespace
