// The ally alert (its refusals, the radius bound, the brains it skips, what
// an alerted brain receives, the loop head entered with the state of its own
// pass) and the flank pass (who takes part, the side rules, the full
// table). The object database is planted and walked by its real routines;
// the characters' slots, the flag mask, the queue poster and the flank
// point are faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "support/entry_probe.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr uint32_t kType = 2;  // bucket 2
constexpr double kAngle = 0.75;
constexpr uint32_t kOrderSlot = 0x110, kOutOfFlanks = 0x464;

// Both fixtures plant their characters through this bench, so the routines under test walk a real
// bucket table while the virtual slots and the two called functions are fakes. A character takes
// part and accepts unless a test enters it in refuses_ or declines_ by its actor address.
class GroupBench : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        table_ = heap(32 * 4);
        // The global holds the table's address, not the table itself, so the planted table can
        // live on the test heap. It has 32 bucket heads of 4 bytes, and a head of 0 is an empty
        // bucket.
        wr32(0x008D2484, table_);
        takes_part_ = std::make_unique<FakeFn>(0, 0);
        takes_part_->body([this](const FakeCall& c) { g_eax = refuses_.count(c.ecx) ? refuses_[c.ecx] : 1; });
        accepts_ = std::make_unique<FakeFn>(0, 0);
        // Neither answer is plain 0 or 1. Declining is 0x100 and accepting is 0x201, so a caller
        // that tested the whole register instead of its low byte would take the refusal for a yes.
        accepts_->body([this](const FakeCall& c) { g_eax = declines_.count(c.ecx) ? 0x100 : 0x201; });
        FakeVtable(kActorVtable).slot(0x98, *takes_part_).slot(0xA0, *accepts_);
        event_ = std::make_unique<FakeFn>(0x00055C70, 4);
        post_ = std::make_unique<FakeFn>(0x000C7030, 16);
    }
    // A character of the bucket at the position, appended to the bucket.
    Character member(uint32_t bucket, float x, float y, float z = 0.0f) {
        const Character c = character();
        wr32(c.actor + game_object::kKindCode, bucket);
        wr32(c.actor + game_object::kFlags,
             rd32(c.actor + game_object::kFlags) | game_object::flag::kActive | game_object::flag::kTriggerable);
        wrf(c.actor + game_object::kPosition, x);
        wrf(c.actor + game_object::kPosition + 4, y);
        wrf(c.actor + game_object::kPosition + 8, z);
        wrf(c.actor + game_object::kPosition + 12, 1.0f);
        // operator[] creates a zero entry for a bucket not used yet, so 0 means there is no tail.
        // The pointer stays valid because nothing else is inserted into the map before the tail is
        // updated.
        uint32_t* last = &tails_[bucket];
        if (*last)
            wr32(*last + 16, c.actor + 16);
        else
            wr32(table_ + 4 * bucket, c.actor);
        wr32(c.actor + 16, 0);
        *last = c.actor;
        return c;
    }
    // The remembered tails must go together with the heads. If they stayed, the next member would
    // be linked behind an old character while the head remained 0, and the walk would never reach
    // it.
    void empty_buckets() {
        for (uint32_t b = 0; b < 32; b++) wr32(table_ + 4 * b, 0);
        tails_.clear();
    }
    uint32_t table_ = 0;
    std::map<uint32_t, uint32_t> tails_, refuses_;
    std::map<uint32_t, bool> declines_;
    std::unique_ptr<FakeFn> takes_part_, accepts_, event_, post_;
};

class AllyAlert : public GroupBench {
protected:
    void SetUp() override {
        GroupBench::SetUp();
        ImagePlanter().f64(0x00171930, kAngle);
        // The owner is the first entry of its own bucket and stands at distance 0, so it is itself
        // a candidate of the alert. The target sits in bucket 5 and cannot be one.
        owner_ = member(kType, 0, 0);
        target_ = member(5, 3, 4, 1);
        wr32(owner_.brain + brain::kTarget, target_.actor);
    }
    // The radius travels as raw float bits in one stack argument, which the routine removes itself
    // (4 bytes).
    void alert(float radius) {
        GuestCall(0x00054C50).ecx(owner_.brain).args({vavodo_bits(radius)}).pops(4).result(Result::None).run();
    }
    // The brains that got event 8, in order.
    std::vector<uint32_t> alerted() const {
        std::vector<uint32_t> b;
        for (const FakeCall& c : event_->calls) {
            EXPECT_EQ(c.arg(0), 8u);
            // The event routine is called on the flag mask inside the brain, so the offset is
            // taken off again to get an address comparable with Character::brain.
            b.push_back(c.ecx - brain::kFlagMask);
        }
        return b;
    }
    Character owner_{}, target_{};
};

TEST_F(AllyAlert, AnOwnerThatDoesNotTakePartDoesNothing) {
    // Both 0 and 0xFFFFFFFF must refuse, so a mere test for nonzero would not do. The slot's
    // answer is still in eax on return, and neither the message nor the field at +0x358 has been
    // written.
    for (const uint32_t answer : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(answer);
        refuses_[owner_.actor] = answer;
        alert(10.0f);
        EXPECT_EQ(g_eax, answer);
        EXPECT_TRUE(post_->calls.empty());
        EXPECT_TRUE(event_->calls.empty());
        EXPECT_EQ(rd32(owner_.actor + 0x358), 0u);
    }
}

// Posting comes before the target is looked at: a missing target still yields the message, with
// the owner in both actor arguments. The walk is not started, which shows in slot +0xA0 never
// being asked.
TEST_F(AllyAlert, WithoutATargetOnlyTheType5MessageIsPosted) {
    wr32(owner_.brain + brain::kTarget, 0);
    alert(10.0f);
    ASSERT_EQ(post_->calls.size(), 1u);
    EXPECT_EQ(post_->calls[0].ecx, kMessageQueue);
    EXPECT_EQ(post_->calls[0].args, (std::vector<uint32_t>{5, owner_.actor, owner_.actor, 0}));
    EXPECT_TRUE(event_->calls.empty());
    EXPECT_TRUE(accepts_->calls.empty());
    EXPECT_EQ(rd32(owner_.actor + 0x358), 0u);
    EXPECT_EQ(rd32(owner_.actor + 0x364), 0u);
}

TEST_F(AllyAlert, TheCharactersOfTheOwnersTypeWithinTheRadiusAreCalledOntoTheTarget) {
    // One character stands for each reason to be skipped. The bound is strict: (0, 4.99) lies
    // inside a radius of 5, while (3, 4) is at exactly sqrt(9 + 16) = 5 and stays out. The rest
    // are near enough, so their distance cannot be what excludes them.
    const Character inside = member(kType, 0, 4.99f), at_radius = member(kType, 3, 4), held = member(kType, 1, 0),
                    holding = member(kType, 0, 1), declines = member(kType, 1, 1), idle = member(kType, 2, 0),
                    other_type = member(3, 0, 1);
    wr32(held.brain + brain::kFlags, rd32(held.brain + brain::kFlags) | 0x20000);
    wr32(holding.brain + brain::kFlags, rd32(holding.brain + brain::kFlags) | 0x40000);
    declines_[declines.actor] = true;
    wr32(idle.actor + game_object::kFlags, rd32(idle.actor + game_object::kFlags) & ~game_object::flag::kTriggerable);
    alert(5.0f);
    // The owner alerts itself as well, and comes first because it was planted first.
    EXPECT_EQ(alerted(), (std::vector<uint32_t>{owner_.brain, inside.brain}));
    for (const Character& c : {owner_, inside}) {
        EXPECT_EQ(rd32(c.brain + brain::kApproach), target_.actor);
        // The face point is a copy of the target's position (3, 4, 1) with its fourth component,
        // not the position of the alerted character.
        EXPECT_EQ(rdf(c.brain + brain::kFacePoint), 3.0f);
        EXPECT_EQ(rdf(c.brain + brain::kFacePoint + 4), 4.0f);
        EXPECT_EQ(rdf(c.brain + brain::kFacePoint + 8), 1.0f);
        EXPECT_EQ(rdf(c.brain + brain::kFacePoint + 12), 1.0f);
    }
    for (const Character& c : {at_radius, held, holding, declines, idle, other_type})
        EXPECT_EQ(rd32(c.brain + brain::kApproach), 0u);
    // The slot +0xA0 is asked of the four within the radius that are not held.
    EXPECT_EQ(accepts_->calls.size(), 4u);
    EXPECT_EQ(rdf(owner_.actor + 0x358), 3.1415f);
    EXPECT_EQ(rdf(owner_.actor + 0x364), static_cast<float>(std::cos(kAngle)));
}

TEST_F(AllyAlert, TheLoopHeadEnteredWithItsPassStateEndsAsTheWholeRun) {
    const Character second = member(kType, 0, 1), third = member(kType, 0, 2);
    const uint32_t watched[] = {owner_.brain, second.brain, third.brain};
    // Clears what a run leaves in the three brains along with the recorded events, so that the
    // next run's results cannot be leftovers of the previous one.
    auto clear = [&] {
        for (const uint32_t b : watched) wr32(b + brain::kApproach, 0);
        event_->calls.clear();
    };
    // Recognisable values in the callee-saved registers let the test find them in the captured
    // stack and check that they come back at the end.
    g_esi = 0x05151515;
    g_edi = 0x0D1D1D1D;
    const uint32_t top = g_esp;
    vavodo_gpr_snapshot whole{}, part{};
    std::vector<uint32_t> whole_events, part_events, part_approach;
    {
        EntryProbe probe(0x00054D20, 56);
        // The call is built by hand, argument first and then a return address, because the loop
        // head is later entered with this same frame. Both words must be popped by the routine for
        // esp to return to top.
        g_esp = top;
        vavodo_push32(vavodo_bits(5.0f));
        vavodo_push32(0x00012345);
        g_ecx = owner_.brain;
        sub_00054C50();
        whole = vavodo_save_gprs();
        whole_events = alerted();
        // Nothing below makes sense without a captured state, hence an assertion that ends the
        // test here.
        ASSERT_TRUE(probe.hit());
        // The pass state: the first candidate, the one fetched after it.
        EXPECT_EQ(probe.snapshot().gprs.esi, owner_.actor);
        EXPECT_EQ(probe.snapshot().gprs.edi, second.actor);
        EXPECT_EQ(probe.stack(0), 0x05151515u);  // saved esi
        EXPECT_EQ(probe.stack(1), 0x0D1D1D1Du);  // saved edi
        EXPECT_EQ(probe.stack(2), table_);       // the iterator at ebp-28
        EXPECT_EQ(probe.stack(3), second.actor);
        EXPECT_EQ(probe.stack(5), 1u << kType);  // the mask at ebp-16
        EXPECT_EQ(probe.stack(8), owner_.brain);  // ebp-4
        EXPECT_EQ(probe.stack(10), 0x00012345u);
        EXPECT_EQ(probe.stack(11), vavodo_bits(5.0f));
        // The radius is stack word 11, at esp + 44, and is the last word pushed. Four bytes past
        // it is the stack pointer from before the call.
        EXPECT_EQ(probe.esp() + 44 + 4, top);
        clear();
        probe.restore();
        sub_00054D20();
        part = vavodo_save_gprs();
        part_events = alerted();
        // Read now, because the clear() for the next entry zeroes these fields before the final
        // comparison.
        for (const uint32_t b : watched) part_approach.push_back(rd32(b + brain::kApproach));
        // Entered at the second candidate, with the third fetched after it.
        clear();
        probe.restore();
        g_esi = second.actor;
        g_edi = third.actor;
        // The candidate fetched ahead is kept both in edi and in this local, so both are moved on
        // together. The change follows restore(), which would otherwise put the captured values
        // back.
        wr32(probe.esp() + 12, third.actor);  // [ebp-24]
        sub_00054D20();
        EXPECT_EQ(alerted(), (std::vector<uint32_t>{second.brain, third.brain}));
        EXPECT_EQ(g_esp, top);
    }
    EXPECT_EQ(whole_events, (std::vector<uint32_t>{owner_.brain, second.brain, third.brain}));
    EXPECT_EQ(part_events, whole_events);
    EXPECT_EQ(part.esp, whole.esp);
    EXPECT_EQ(whole.esp, top);
    EXPECT_EQ(part.esi, whole.esi);
    EXPECT_EQ(part.edi, whole.edi);
    EXPECT_EQ(whole.esi, 0x05151515u);
    EXPECT_EQ(whole.edi, 0x0D1D1D1Du);
    EXPECT_EQ(part_approach, std::vector<uint32_t>(3, target_.actor));
}

// The flank pass, with a fake flank point: P0 at (0, 0, 0), P1 at (5, 0, 0).
class FlankPass : public GroupBench {
protected:
    static constexpr float kSpan = 5.0f;
    void SetUp() override {
        GroupBench::SetUp();
        // The two planted factors multiply to 0.75, the amount by which the flank points' second
        // argument departs from the target's value at +0xE8.
        ImagePlanter().f32(0x00171924, 2.0f).f32(0x0018AC34, 0.375f);  // A = 0.75
        point_ = std::make_unique<FakeFn>(0x000B6090, 0);
        point_->args(2).body([this](const FakeCall& c) {
            // The count already includes the running call: it is 1 at the first call, giving P0,
            // and 2 at the second, giving P1. An odd number of leftover calls would swap the
            // points, so pass() clears the record first.
            const bool second = point_->calls.size() % 2 == 0;
            wrf(c.esi, second ? kSpan : 0.0f);
            wrf(c.esi + 4, 0.0f);
            wrf(c.esi + 8, 0.0f);
            wrf(c.esi + 12, 1.0f);
            g_eax = c.esi;
        });
    }
    Character target(uint32_t bucket = 4) {
        const Character t = member(bucket, 50, 50);
        // A value of 1 here makes the expected arguments easy to follow: 1 + 0.75 = 1.75 for P0
        // and 1 - 0.75 = 0.25 for P1.
        wrf(t.actor + 0xE8, 1.0f);
        return t;
    }
    // An attacker of `t` at distances d0 from P0 and d1 from P1.
    Character attacker(const Character& t, float d0, float d1, uint32_t bucket = 1) {
        // Intersects the circles around P0 and P1, which lie 5 apart on the x axis. For d0 = 1 and
        // d1 = 4, x = (1 - 16 + 25) / 10 = 1 and y = 0. The pair must form a triangle with the
        // span of 5; otherwise max() turns the negative root into 0 and d1 is not met.
        const double x = (static_cast<double>(d0) * d0 - static_cast<double>(d1) * d1 + kSpan * kSpan) / (2 * kSpan);
        const double y = std::sqrt(std::max(0.0, static_cast<double>(d0) * d0 - x * x));
        const Character a = member(bucket, static_cast<float>(x), static_cast<float>(y));
        wr32(a.brain + brain::kOrderTarget, t.actor);
        // 7 is neither side number, so an attacker the pass leaves alone can be told from one
        // given side 0 or 1.
        wr32(a.brain + kOrderSlot, 7);
        return a;
    }
    // The characters' brain attach also asks for a point: only the pass's
    // calls are kept.
    void pass() {
        point_->calls.clear();
        GuestCall(0x00054E70).ecx(0x7777).pops(0).result(Result::None).run();
    }
    static uint32_t side(const Character& a) { return rd32(a.brain + kOrderSlot); }
    std::unique_ptr<FakeFn> point_;
};

TEST_F(FlankPass, TheTwoPointsLieBesideTheTargetAtSixUnits) {
    const Character t = target();
    attacker(t, 1, 4);
    pass();
    ASSERT_EQ(point_->calls.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        // The point routine takes the address of the target's position in edi and the distance as
        // its first argument. The two calls differ in the second argument alone.
        EXPECT_EQ(point_->calls[i].edi, t.actor + game_object::kPosition);
        EXPECT_EQ(as_float(point_->calls[i].arg(0)), 6.0f);
    }
    EXPECT_EQ(as_float(point_->calls[0].arg(1)), 1.75f);
    EXPECT_EQ(as_float(point_->calls[1].arg(1)), 0.25f);
}

TEST_F(FlankPass, TheSidesFollowTheDistances) {
    struct Case {
        float d0[2], d1[2];
        uint32_t count, s0, s1;
    };
    // With two attackers, the sides are always different. In the last case the second attacker is
    // nearer P0 than the first (4.5 against 5) but nearer still to P1 (4), so it gets side 1 and
    // the first gets 0. In the case before, the second is at 1 from P0 and 4 from P1, and takes
    // side 0.
    const Case cases[] = {
        {{1, 0}, {4, 0}, 1, 0, 7},  // one attacker nearer P0
        {{4, 0}, {1, 0}, 1, 1, 7},  // one attacker nearer P1
        {{1, 5}, {4, 6}, 2, 0, 1},
        {{5, 1}, {6, 4}, 2, 1, 0},
        {{5, 1}, {4, 6}, 2, 1, 0},
        {{1, 5}, {6, 4}, 2, 0, 1},  // d0 ordered, d1 not
        {{1, 5}, {4.5f, 4}, 2, 0, 1},
        {{4, 1}, {6, 4}, 2, 1, 0},  // d1[0] > d1[1] but d0[1] < d1[1]
        {{5, 4.5f}, {6, 4}, 2, 0, 1},  // d1[0] > d1[1] and d0[1] not below d1[1]
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d0[0] * 10 + c.d0[1]);
        // Characters of the previous case would otherwise still be walked and counted as attackers
        // of the old target.
        empty_buckets();
        const Character t = target();
        const Character a0 = attacker(t, c.d0[0], c.d1[0]);
        const Character a1 = c.count == 2 ? attacker(t, c.d0[1], c.d1[1]) : member(1, 90, 90);
        if (c.count == 1) wr32(a1.brain + kOrderSlot, 7);  // no attacker: untouched
        pass();
        EXPECT_EQ(side(a0), c.s0);
        EXPECT_EQ(side(a1), c.s1);
    }
}

TEST_F(FlankPass, OnlyActiveAttackersThatTakePartAreCounted) {
    const Character t = target();
    // The skipped characters are planted where counting one would show. Idle is walked before
    // near, and marked and refuses stand before second in bucket 3, so any of them would use up a
    // side. Bucket 0 holds an active attacker that would qualify, yet the walk does not visit it.
    const Character near = attacker(t, 1, 4, 2), marked = attacker(t, 1, 4, 3), refuses = attacker(t, 1, 4, 3),
                    idle = attacker(t, 1, 4, 1), bucket0 = attacker(t, 1, 4, 0), second = attacker(t, 5, 6, 3),
                    third = attacker(t, 1, 4, 3);
    wr8(marked.actor + kOutOfFlanks, 1);
    refuses_[refuses.actor] = 0;
    wr32(idle.actor + game_object::kFlags, rd32(idle.actor + game_object::kFlags) & ~game_object::flag::kActive);
    // Walk order: buckets 1, 2, 3: idle, near, marked, refuses, second, third.
    pass();
    EXPECT_EQ(side(near), 0u);
    EXPECT_EQ(side(second), 1u) << "the second attacker counted";
    EXPECT_EQ(side(third), 7u) << "a third attacker keeps its order slot";
    for (const Character& a : {marked, refuses, idle, bucket0}) EXPECT_EQ(side(a), 7u);
}

TEST_F(FlankPass, ATargetThatIsNoCharacterHasNoFlanks) {
    const Character t = target();
    wr32(t.actor + game_object::kClassFlags,
         rd32(t.actor + game_object::kClassFlags) & ~game_object::class_flag::kCharacter);
    const Character a = attacker(t, 1, 4);
    const Character none = attacker(t, 1, 4, 2);
    // An attacker without an order target has to be passed over before the target's class flags
    // are read.
    wr32(none.brain + brain::kOrderTarget, 0);
    pass();
    EXPECT_TRUE(point_->calls.empty());
    EXPECT_EQ(side(a), 7u);
    EXPECT_EQ(side(none), 7u);
}

TEST_F(FlankPass, AFullTableLeavesTheExtraTargetsAndAttackersTheirOrders) {
    std::vector<Character> attackers;
    // Seven targets with one attacker each are met first, since bucket 1 is walked before bucket
    // 2. Six get an entry, and the seventh and the crowded one find the table full.
    for (int k = 0; k < 7; k++) attackers.push_back(attacker(target(), 4, 1));
    const Character crowded = target();
    std::vector<Character> crowd;
    for (int k = 0; k < 16; k++) crowd.push_back(attacker(crowded, 1, 4, 2));
    const std::string log = captured_log([&] { pass(); });
    EXPECT_NE(log.find("[ACTOR] flank table full"), std::string::npos);
    // First and last occurrence coincide, so the message appears once for the pass although 17
    // attackers are left out.
    EXPECT_EQ(log.find("[ACTOR] flank table full"), log.rfind("[ACTOR] flank table full"));
    ASSERT_EQ(point_->calls.size(), 12u) << "six targets";
    for (int k = 0; k < 6; k++) EXPECT_EQ(side(attackers[k]), 1u);
    EXPECT_EQ(side(attackers[6]), 7u);
    for (const Character& a : crowd) EXPECT_EQ(side(a), 7u) << "the crowded target is the eighth met";
}

TEST_F(FlankPass, ASixteenthAttackerIsLeftOut) {
    const Character t = target();
    std::vector<Character> crowd;
    // The first attacker is nearest to P0 and the others share one spot, so sides 0 and 1 go to
    // the first two met. Entries beyond the second keep 7 even where they fitted into the table;
    // the sixteenth is what brings the log line.
    for (int k = 0; k < 16; k++) crowd.push_back(attacker(t, k == 0 ? 1.0f : 5.0f, k == 0 ? 4.0f : 6.0f));
    const std::string log = captured_log([&] { pass(); });
    EXPECT_NE(log.find("[ACTOR] flank table full"), std::string::npos);
    EXPECT_EQ(side(crowd[0]), 0u);
    EXPECT_EQ(side(crowd[1]), 1u);
    for (int k = 2; k < 16; k++) EXPECT_EQ(side(crowd[k]), 7u);
}

}  // namespace
