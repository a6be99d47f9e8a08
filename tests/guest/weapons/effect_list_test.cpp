// The effect list on the bench: the level set-up (with allocations refused
// by number), handles, the cap with the oldest thrown out, durations,
// stops by handle and by object with and without fade, the per-frame step,
// the search, and the effect object's constructor, group creation, group
// start, detach, fade-out, release and the weapon side of the detach.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "effect_bench.h"
#include "guest/weapons/effect_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace effect_object;

// Reads until a zero byte or 64 characters, so text without a terminator gives a 64-character
// string and a failed comparison instead of a read that runs on through guest memory.
std::string guest_text(uint32_t at) {
    std::string s;
    for (uint32_t n = 0; n < 64 && rd8(at + n) != 0; n++) s += static_cast<char>(rd8(at + n));
    return s;
}

// Gives each test a fresh bench but does not call its set_up(). The tests do that themselves,
// because a refused allocation or a planted word has to be in place before the guest's set-up code
// runs. The static readers look straight at guest memory, so they show what the guest wrote and
// not what the bench believes.
class EffectList : public GuestCodeTest {
protected:
    // The base set-up goes first, since the bench is handed a callback that takes its memory from
    // the fixture's heap().
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); });
    }
    EffectBench& bench() { return *bench_; }
    static uint32_t running() { return rd32(kRunning); }
    static uint32_t free_count() { return rd32(kFree); }
    static float clock() { return rdf(kClock); }
    // Optional, so that a test can drop the bench and build a new one for its next case, or go on
    // with nothing but its own fakes.
    std::optional<EffectBench> bench_;
};

TEST_F(EffectList, SetUpMakesSixtyFourNamedObjectsOnTheFreeListInIndexOrder) {
    // A nonzero pattern goes into the list words first. The zeros expected below can then only
    // come from the set-up, not from memory that happened to be clear.
    for (uint32_t a : {kLiveCount, kRunning, kRunning + 4, kFree, kClock}) wr32(a, 0x5A5A5A5A);
    bench().set_up();
    EXPECT_EQ(rd32(kLiveCount), 0u);
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(rd32(kRunning + 4), 0u);
    EXPECT_EQ(rd32(kNextHandle), 1u);
    EXPECT_EQ(clock(), 0.0f);
    ASSERT_EQ(free_count(), 64u);
    const std::vector<uint32_t> objects = EffectBench::objects(kFree);
    ASSERT_EQ(objects.size(), 64u);
    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t o = EffectBench::object(i);
        // The list is read from its head, so equality at the same index proves the order as well
        // as the membership: object 0 is the first to be handed out.
        EXPECT_EQ(objects[i], o) << i;
        EXPECT_EQ(rd32(o), kVtable);
        EXPECT_EQ(rd32(o + game_object::kKindCode), 9u);
        EXPECT_NE(rd32(o + kGroup), 0u);
        EXPECT_EQ(guest_text(rd32(o + game_object::kName)), "fx." + std::to_string(i)) << i;
    }
    EXPECT_TRUE(bench().bucket().empty());
}

// Refuses one allocation of the first object at a time. The first object makes requests 1 to 4, so
// the refused number picks which of its parts is absent while the other 63 objects are built as
// usual.
TEST_F(EffectList, SetUpLeavesOutWhatThePoolRefuses) {
    // Allocations per object: the object, its group, its name, its node.
    struct Case {
        uint32_t refused;
        uint32_t free_nodes;
        bool object0, group0;
    };
    // Refusal 1 leaves no object and so no entry, 63 nodes. Refusal 2 leaves an object whose group
    // is 0 but which is still listed, 64 nodes. Refusal 4 leaves object and group complete but
    // with nothing to list them by, 63 again.
    const Case cases[] = {{1, 63, false, false}, {2, 64, true, false}, {4, 63, true, true}};
    for (const Case& c : cases) {
        // A new bench per case keeps an earlier refusal out of the next one. The second case would
        // not reach 64 nodes if request 1 were still refused.
        bench_.reset();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        bench().fail_allocation(c.refused);
        bench().set_up();
        EXPECT_EQ(free_count(), c.free_nodes) << c.refused;
        const uint32_t o = EffectBench::object(0);
        EXPECT_EQ(o != 0, c.object0) << c.refused;
        if (o) {
            EXPECT_EQ(rd32(o + kGroup) != 0, c.group0) << c.refused;
        }
        if (c.refused == 4) {
            EXPECT_NE(EffectBench::objects(kFree)[0], o) << "no node, no entry";
        }
    }
}

TEST_F(EffectList, AnObjectWithoutGroupGivesItsNodeBack) {
    bench().fail_allocation(2);  // the first object's group
    bench().set_up();
    const uint32_t o = EffectBench::object(0);
    ASSERT_EQ(rd32(o + kGroup), 0u);
    // Only this one start is captured, so the message has to come from the attempt on the object
    // without a group.
    testing::internal::CaptureStderr();
    // Handle 0 is the failure value; real handles begin at 1.
    EXPECT_EQ(bench().start(7), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[EFFECT] effect object without group"), std::string::npos) << log;
    EXPECT_EQ(bench().bank().count(), 0u) << "no group routine is reached";
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(free_count(), 64u);
    // The node was taken from the head and comes back at the tail. That is why the next start
    // meets a different object and succeeds, where a return to the head would offer the same
    // unusable one again.
    EXPECT_EQ(EffectBench::objects(kFree).back(), o);
    EXPECT_EQ(rd32(kLiveCount), 0u);
    // The failed start must not use up a handle, so the start that follows still receives 1.
    EXPECT_EQ(rd32(kNextHandle), 1u);
    EXPECT_EQ(bench().start(7), 1u) << "the next node starts";
}

TEST_F(EffectList, StartsHandOutRisingHandlesAndPlaceTheObject) {
    bench().set_up();
    EXPECT_EQ(bench().start(7, 2.0f), 1u);
    const uint32_t o = EffectBench::object(0);
    ASSERT_EQ(bench().set_position().count(), 1u);
    const FakeCall& pos = bench().set_position().calls[0];
    EXPECT_EQ(pos.ecx, o);
    // The fake keeps its arguments as raw 32-bit words, so the floats are compared by their bit
    // patterns.
    EXPECT_EQ(pos.arg(0), EffectBench::bits(1.5f));
    EXPECT_EQ(pos.arg(2), EffectBench::bits(3.5f));
    EXPECT_EQ(bench().set_rotation().calls[0].arg(1), EffectBench::bits(0.5f));
    EXPECT_EQ(rd32(o + kEffectId), 7u);
    // Goes from the handle back to the node, then checks that the node carries both the object
    // that was placed and the duration given to the start.
    const uint32_t n = bench().find(1);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(rd32(n + node::kObject), o);
    EXPECT_EQ(rdf(n + node::kDuration), 2.0f);
    EXPECT_EQ(rd32(kLiveCount), 1u);
    EXPECT_EQ(bench().bucket(), std::vector<uint32_t>{o});
    EXPECT_EQ(rd16(bench().database() + 0x80), 1u);

    // A refused id (no such effect in the bank) uses no handle but has
    // placed the object; its node goes back to the free list.
    EXPECT_EQ(bench().start(99), 0u);
    EXPECT_EQ(bench().set_position().count(), 2u);
    EXPECT_EQ(bench().set_rotation().count(), 2u);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(free_count(), 63u);
    EXPECT_EQ(rd32(kLiveCount), 1u);
    EXPECT_EQ(bench().start(12), 2u);
    EXPECT_EQ(bench().start(175), 3u);
    EXPECT_EQ(bench().bucket().size(), 3u);
    // Handle 4 has not been given out yet, and 0 is what a failed start returns, so neither may
    // match a running node.
    EXPECT_EQ(bench().find(4), 0u);
    EXPECT_EQ(bench().find(0), 0u);
}

TEST_F(EffectList, NoEffectIdTouchesNothing) {
    bench().set_up();
    // The count alone would not reveal a node that was taken off and put back at the tail, as
    // happens with a refused id. The head word would change in that case, so it is compared as
    // well.
    const uint32_t head = rd32(kFree + 4);
    EXPECT_EQ(bench().start(0xFFFFFFFF), 0u);
    EXPECT_EQ(free_count(), 64u);
    EXPECT_EQ(rd32(kFree + 4), head);
    EXPECT_EQ(bench().set_position().count(), 0u);
    EXPECT_EQ(rd32(kNextHandle), 1u);
}

TEST_F(EffectList, AnEmptyFreeListStartsNothing) {
    // With up to four requests for each of 64 objects, 4 * 64 = 256 refusals cover the whole
    // set-up and no node is ever made.
    for (uint32_t n = 1; n <= 256; n++) bench().fail_allocation(n);
    bench().set_up();
    EXPECT_EQ(free_count(), 0u);
    EXPECT_EQ(bench().start(7), 0u);
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(rd32(kLiveCount), 0u);
}

// Fills the list to its cap of 64, plants start times and starts one more. The start has to free
// the oldest effect first and then take the node it has just freed, so the running count stays at
// 64 while the handle moves on to 65.
TEST_F(EffectList, AtTheCapTheOldestGoesFirst) {
    struct Case {
        const char* what;
        uint32_t oldest;  // index in the running list
        uint32_t tie;     // another index with the same start time, or 64
    };
    // The plain cases have one early time, 3.0, against 100.0 and up elsewhere. In the tie,
    // indices 41 and 52 both hold 3.0 and 41 has to go: a later node replaces the choice only when
    // it is strictly older.
    const Case cases[] = {{"oldest in the middle", 30, 64}, {"oldest at the tail", 63, 64},
                          {"a tie goes to the one nearer the head", 41, 52}};
    for (const Case& c : cases) {
        bench_.reset();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        bench().set_up();
        // The handles come out as 1 to 64 in list order, so the effect at index i has handle i +
        // 1. The lookups below rely on this.
        for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(bench().start(7), i + 1);
        const std::vector<uint32_t> nodes = EffectBench::nodes(kRunning);
        // The clock does not move between these starts, so their ages would be equal. Distinct
        // planted times from 100.0 to 163.0 make the choice depend on the case alone.
        for (uint32_t i = 0; i < 64; i++) wrf(nodes[i] + node::kStartTime, 100.0f + static_cast<float>(i));
        wrf(nodes[c.oldest] + node::kStartTime, 3.0f);
        if (c.tie < 64) wrf(nodes[c.tie] + node::kStartTime, 3.0f);
        // Read before the start, because the node is reused by it and afterwards belongs to handle
        // 65.
        const uint32_t thrown = rd32(nodes[c.oldest] + node::kObject);
        EXPECT_EQ(bench().start(12), 65u) << c.what;
        EXPECT_EQ(running(), 64u) << c.what;
        EXPECT_EQ(bench().find(c.oldest + 1), 0u) << c.what;
        const uint32_t n = bench().find(65);
        ASSERT_NE(n, 0u) << c.what;
        EXPECT_EQ(n, nodes[c.oldest]) << c.what << ": the new effect takes the freed node";
        EXPECT_EQ(rd32(n + node::kObject), thrown);
        if (c.tie < 64) {
            // Only one of the two tied effects is thrown out; the one further from the head keeps
            // running.
            EXPECT_NE(bench().find(c.tie + 1), 0u) << c.what;
        }
        // One effect went and one came, so the live count ends where it was.
        EXPECT_EQ(rd32(kLiveCount), 64u);
    }
}

// The search for the oldest begins from a fixed bound and accepts only start times below it. When
// no node is below the bound there is no candidate, and the start has to fail without stopping
// anything.
TEST_F(EffectList, AtTheCapStartTimesAtTheBoundGiveNoChoice) {
    bench().set_up();
    for (uint32_t i = 0; i < 64; i++) bench().start(7);
    for (uint32_t n : EffectBench::nodes(kRunning)) wrf(n + node::kStartTime, EffectBench::kOldestStartValue);
    // 5000.5 is not below the bound either, so this node does not become a candidate.
    wrf(EffectBench::nodes(kRunning)[5] + node::kStartTime, 5000.5f);
    EXPECT_EQ(bench().start(12), 0u);
    EXPECT_EQ(running(), 64u);
    EXPECT_NE(bench().find(1), 0u);
    // The 64 starts used handles 1 to 64, and the refused one leaves the next handle at 65.
    EXPECT_EQ(rd32(kNextHandle), 65u);
    // Just below the bound is a choice.
    wrf(EffectBench::nodes(kRunning)[9] + node::kStartTime, 5000.0f);
    EXPECT_EQ(bench().start(12), 65u);
    // Index 9 held handle 10, which is the one thrown out for the new effect.
    EXPECT_EQ(bench().find(10), 0u);
}

// Runs three durations side by side. A negative one never ends, while zero and positive ones end
// once the age is strictly greater. The times are binary fractions, so the sums are exact and the
// equality case really is equality.
TEST_F(EffectList, DurationsFadeOutOnlyWhenExceeded) {
    bench().set_up();
    const uint32_t endless = bench().start(7, -1.0f);
    const uint32_t timed = bench().start(12, 0.75f);
    const uint32_t zero = bench().start(175, 0.0f);  // 0.0 is not below the bound
    const uint32_t endless_object = rd32(bench().find(endless) + node::kObject);
    const uint32_t timed_object = rd32(bench().find(timed) + node::kObject);
    const uint32_t zero_object = rd32(bench().find(zero) + node::kObject);
    // The age is now 0.5. That is more than 0.0, so the zero duration ends at the first step, but
    // less than 0.75, so the timed effect runs on.
    bench().step(0.5f);
    EXPECT_EQ(rd8(timed_object + kState) & kStopping, 0);
    EXPECT_EQ(rd8(zero_object + kState) & kStopping, kStopping);
    bench().step(0.25f);  // age 0.75 equals the duration
    EXPECT_EQ(clock(), 0.75f);
    EXPECT_EQ(rd8(timed_object + kState) & kStopping, 0);
    // The age becomes 0.875, the first value above 0.75.
    bench().step(0.125f);
    EXPECT_EQ(rd8(timed_object + kState) & kStopping, kStopping);
    EXPECT_EQ(bench().fade().count(), 2u);
    // Adds 2000.0 to the clock, far beyond the other durations, to show that the negative duration
    // is not treated as a small one that has already passed.
    for (int i = 0; i < 20; i++) bench().step(100.0f);
    EXPECT_EQ(rd8(endless_object + kState) & kStopping, 0);
    EXPECT_EQ(bench().fade().count(), 2u) << "a stopping effect is not told again";
    // The two fading effects still hold their nodes, because their groups have not been marked as
    // finished.
    EXPECT_EQ(running(), 3u);
}

// A stop with fade only marks the object and tells the group. The node returns to the free list
// later, in the first step that finds the group finished, and the release happens there.
TEST_F(EffectList, AFadeKeepsTheNodeUntilTheGroupHasFinished) {
    bench().set_up();
    const uint32_t h = bench().start(7);
    const uint32_t o = rd32(bench().find(h) + node::kObject);
    bench().stop(h, true);
    EXPECT_EQ(rd8(o + kState) & kStopping, kStopping);
    EXPECT_EQ(bench().fade().count(), 1u);
    EXPECT_EQ(bench().fade().calls[0].ecx, rd32(o + kGroup));
    // The stopping bit is already set, so the second stop does not tell the group again.
    bench().stop(h, true);
    EXPECT_EQ(bench().fade().count(), 1u);
    EXPECT_EQ(running(), 1u);
    // The group is still busy, so this step has to leave the node where it is.
    bench().step(0.25f);
    EXPECT_EQ(running(), 1u);
    bench().finish(o);
    bench().step(0.25f);
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(free_count(), 64u);
    EXPECT_EQ(rd32(kLiveCount), 0u);
    EXPECT_TRUE(bench().bucket().empty());
    EXPECT_EQ(bench().release().count(), 1u);
}

// Without fade the whole teardown runs inside the stop itself: the group is released, the object
// is detached and its world record given back, and the node moves to the tail of the free list. No
// step is needed in between.
TEST_F(EffectList, AStopAtOnceFreesTheNodeInTheSameCall) {
    bench().set_up();
    const uint32_t first = bench().start(7), second = bench().start(12);
    const uint32_t o = rd32(bench().find(first) + node::kObject);
    const uint32_t other = rd32(bench().find(second) + node::kObject);
    bench().stop(first, false);
    EXPECT_EQ(rd32(kLiveCount), 1u);
    EXPECT_EQ(bench().find(first), 0u);
    // The bucket must lose just the stopped object and keep the one that is still running.
    EXPECT_EQ(bench().bucket(), std::vector<uint32_t>{other});
    EXPECT_EQ(EffectBench::objects(kFree).back(), o);
    EXPECT_EQ(bench().release().calls[0].ecx, rd32(o + kGroup));
    EXPECT_EQ(bench().reinit().count(), 1u);
    ASSERT_EQ(bench().world_give().count(), 1u);
    EXPECT_EQ(bench().world_give().calls[0].arg(0), o);
    bench().stop(first, false);  // no longer running: nothing
    bench().stop(0, false);
    EXPECT_EQ(bench().release().count(), 1u);
    // By object, at once and with fade.
    GuestCall(0x0008E210).args({other, 0x100}).pops(0).run();
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(rd32(kLiveCount), 0u);
    const uint32_t third = bench().start(175);
    const uint32_t third_object = rd32(bench().find(third) + node::kObject);
    // With 1 the object fades, so it is marked as stopping but stays on the running list.
    GuestCall(0x0008E210).args({third_object, 1}).pops(0).run();
    EXPECT_EQ(rd8(third_object + kState) & kStopping, kStopping);
    EXPECT_EQ(running(), 1u);
    GuestCall(0x0008E210).args({o, 0}).pops(0).run();  // not running
    EXPECT_EQ(running(), 1u);
}

// Calls the object's group start directly, first with an id the bank refuses and then with a known
// one. The planted matrix, flags, holder and state byte show that the refusal leaves before any
// change, and that the accepted start replaces old values instead of relying on clear ones.
TEST_F(EffectList, TheGroupStartPlacesTheGroupAndTakesAWorldRecord) {
    bench().set_up();
    const uint32_t o = EffectBench::object(3), holder = heap(0x200);
    for (uint32_t i = 0; i < 64; i += 4) wr32(o + kOffsetMatrix + i, 0x40400000);
    EffectBench::put(o + game_object::kAngles, {0.125f, 0.375f, 0.625f, 1.0f});
    EffectBench::put(o + game_object::kPosition, {4.5f, 5.5f, 6.5f, 1.0f});
    wr32(o + game_object::kHolder, holder);
    wr32(o + game_object::kFlags, game_object::flag::kHeld);
    // The low bit has to be cleared by the start while the upper bits survive: 0xF1 becomes 0xF0.
    wr8(o + kState, 0xF1);
    const GuestCallResult refused = GuestCall(0x0008E770).ecx(o).args({99}).pops(4).result(Result::Al).run();
    EXPECT_EQ(refused.eax & 0xFF, 0u);
    EXPECT_EQ(rd32(o + kOffsetMatrix), 0x40400000u) << "a refusal changes nothing";
    EXPECT_EQ(bench().group_start().count(), 0u);
    const GuestCallResult r = GuestCall(0x0008E770).ecx(o).args({12}).pops(4).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    // Call 0 was the refused lookup, so the accepted one is call 1.
    EXPECT_EQ(bench().bank().calls[1].arg(0), rd32(o + kGroup));
    EXPECT_EQ(rd32(o + kEffectId), 12u);
    // The entries with i % 5 == 0 are 0, 5, 10 and 15, the diagonal of a 4x4 matrix, so this
    // expects the identity.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(o + kOffsetMatrix + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
    ASSERT_EQ(bench().rotate().count(), 1u);
    EXPECT_EQ(bench().rotate().calls[0].arg(1), EffectBench::bits(0.375f));
    ASSERT_EQ(bench().group_start().count(), 1u);
    const FakeCall& g = bench().group_start().calls[0];
    EXPECT_EQ(g.ecx, rd32(o + kGroup));
    EXPECT_EQ(g.arg(0), EffectBench::bits(4.5f));
    EXPECT_EQ(g.arg(3), EffectBench::bits(1.0f));
    // The matrix the rotation worked on must be the very one handed to the group, so the two
    // addresses have to match.
    EXPECT_EQ(g.arg(4), bench().rotate().calls[0].ecx) << "the rotated matrix";
    EXPECT_EQ(bench().placed().count(), 1u);
    EXPECT_EQ(bench().world_take().calls[0].arg(0), o);
    // The held bit planted above is gone and only the drawn bit is left.
    EXPECT_EQ(rd32(o + game_object::kFlags), game_object::flag::kDrawn);
    EXPECT_EQ(rd8(o + kState), 0xF0);
    EXPECT_EQ(rd32(o + game_object::kHolder), 0u);
}

// The holder's class flags decide who is told about the detach. In each case with a holder, the
// object's held bit and holder pointer are cleared afterwards, even when the holder is of neither
// kind and nobody was told.
TEST_F(EffectList, TheDetachLeavesTheHolder) {
    bench().set_up();
    FakeFn character_removal(0x000860C0, 4);
    FakeFn set_count(0x0003D9B0, 0);
    // Three entries of four bytes fit into the 16-byte arrays given to the holders below, so a
    // search over the full count stays inside them.
    set_count.returns_eax(3);
    struct Case {
        bool held;
        uint32_t holder_kinds;
        size_t character_calls, weapon_calls;
    };
    // The fourth case has both kinds set and expects one character call and no weapon call, so the
    // character test comes first and excludes the other. The last has neither bit and expects no
    // call at all.
    const Case cases[] = {
        {false, 0, 0, 0},
        {true, game_object::class_flag::kCharacterBase, 1, 0},
        {true, game_object::class_flag::kWeaponObject, 0, 1},
        {true, game_object::class_flag::kCharacterBase | game_object::class_flag::kWeaponObject, 1, 0},
        {true, 0x40, 0, 0}};
    for (const Case& c : cases) {
        character_removal.calls.clear();
        set_count.calls.clear();
        const uint32_t o = EffectBench::object(1);
        const uint32_t holder = c.held ? heap(0x600) : 0;
        if (holder) {
            wr32(holder + game_object::kClassFlags, c.holder_kinds);
            // The weapon side reads its set pointer from 0x5D4 and its array pointer from 0x5E0.
            // Both must be nonzero, or it gives up before asking for the count.
            wr32(holder + 0x5D4, heap(16));
            wr32(holder + 0x5E0, heap(16));
        }
        wr32(o + game_object::kHolder, holder);
        // Bits 0x3 have nothing to do with holding and must come through unchanged.
        wr32(o + game_object::kFlags, game_object::flag::kHeld | 0x3);
        GuestCall(0x0008E710).ecx(o).pops(0).run();
        EXPECT_EQ(character_removal.count(), c.character_calls) << c.holder_kinds;
        EXPECT_EQ(set_count.count(), c.weapon_calls) << c.holder_kinds;
        if (c.character_calls) {
            EXPECT_EQ(character_removal.calls[0].ecx, holder);
            EXPECT_EQ(character_removal.calls[0].arg(0), o);
        }
        if (holder) {
            EXPECT_EQ(rd32(o + game_object::kFlags), 0x3u) << c.holder_kinds;
            EXPECT_EQ(rd32(o + game_object::kHolder), 0u);
        } else {
            // The held bit is set here but the holder pointer is 0. The bit stays, so it is the
            // pointer that decides whether there is anything to leave.
            EXPECT_EQ(rd32(o + game_object::kFlags), game_object::flag::kHeld | 0x3) << "untouched";
        }
    }
}

TEST_F(EffectList, TheWeaponSideClearsTheFirstMatchWithinTheCount) {
    FakeFn set_count(0x0003D9B0, 0);
    set_count.returns_eax(4);
    const uint32_t w = heap(0x600), set = heap(16), array = heap(32), effect = 0x02345670;
    struct Case {
        uint32_t set, array;
        int at;  // where the effect sits, -1 nowhere
        uint8_t found;
    };
    // With a count of 4 the search covers slots 0 to 3, so slot 3 is found and slot 4 is not. A
    // null set or a null array ends the search with 0, even in the case where the effect does sit
    // in slot 0.
    const Case cases[] = {{set, array, 0, 1}, {set, array, 3, 1}, {set, array, 4, 0},
                          {0, array, 0, 0},   {set, 0, -1, 0},    {set, array, -1, 0}};
    for (const Case& c : cases) {
        // The filler values 0x1000 to 0x1007 differ from the effect and are written again for each
        // case, so a slot cleared earlier cannot influence a later one.
        for (uint32_t i = 0; i < 8; i++) wr32(array + 4 * i, 0x1000 + i);
        if (c.at >= 0) wr32(array + 4 * static_cast<uint32_t>(c.at), effect);
        wr32(w + 0x5D4, c.set);
        wr32(w + 0x5E0, c.array);
        const GuestCallResult r = GuestCall(0x00090D20).ecx(w).args({effect}).pops(4).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.found) << c.at;
        if (c.at >= 0) {
            // A match is taken out by writing 0 into its slot; without one the effect stays where
            // it was.
            EXPECT_EQ(rd32(array + 4 * static_cast<uint32_t>(c.at)), c.found ? 0u : effect) << c.at;
        }
    }
    EXPECT_EQ(set_count.calls.back().ecx, set);
}

TEST_F(EffectList, TheConstructorPublishesOnce) {
    // The constructor is called directly on raw blocks, with fakes for the base constructor and
    // the publishing routine.
    bench_.reset();
    FakeFn base(0x000DE660, 0);
    FakeFn publish(0x000E4E00, 0);
    publish.args(2);
    // The byte works as a one-time switch. The first constructor finds 1, publishes and writes 0;
    // the second finds 0 and skips the call.
    wr8(kPublishOnce, 1);
    const uint32_t a = heap(kBytes), b = heap(kBytes);
    // The constructor adds 0x8 to the flags that are already there, so 0x4 becomes 0xC and not
    // just 0x8.
    wr32(a + game_object::kClassFlags, 0x4);
    wr32(a + kGroup, 0x1234);
    // Only the low bit may be cleared: 0xFF becomes 0xFE.
    wr8(a + kState, 0xFF);
    EXPECT_EQ(GuestCall(0x0008E5D0).ecx(a).pops(0).result(Result::Eax).run().eax, a);
    EXPECT_EQ(GuestCall(0x0008E5D0).ecx(b).pops(0).result(Result::Eax).run().eax, b);
    ASSERT_EQ(publish.count(), 1u);
    EXPECT_EQ(publish.calls[0].arg(0), kDebugName);
    EXPECT_EQ(publish.calls[0].arg(1), kDebugValue);
    EXPECT_EQ(rd8(kPublishOnce), 0);
    EXPECT_EQ(base.calls[0].ecx, a);
    EXPECT_EQ(rd32(a), kVtable);
    EXPECT_EQ(rd32(a + kGroup), 0u);
    EXPECT_EQ(rd32(a + game_object::kClassFlags), 0xCu);
    EXPECT_EQ(rd8(a + kState), 0xFE);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(a + kOffsetMatrix + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
}

// Creation takes a block from the pool, initialises it, stores the result in the object and then
// makes the emitters, whose answer becomes the return value. Without a block neither the
// initialiser nor the emitters are run.
TEST_F(EffectList, GroupCreation) {
    bench_.reset();
    struct Case {
        bool pool, emitters;
        uint8_t made;
    };
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        FakeFn pool(0x000E6B50, 0);
        const uint32_t block = heap(kGroupBytes);
        pool.args(1).returns_eax(c.pool ? block : 0);
        FakeFn init(0x0003B440, 0);
        // Returns an address 0x10 past the block, so the test can tell whether the object stores
        // the initialiser's result or the raw block.
        init.body([](const FakeCall& call) { g_eax = call.ecx + 0x10; });
        FakeFn emitters(0x0003B6D0, 0);
        // The upper bytes are filled on purpose. 0xFFFFFF00 is nonzero as a word but false in its
        // low byte, so a caller that tests the whole register would take failure for success.
        emitters.returns_eax(c.emitters ? 0xFFFFFF01 : 0xFFFFFF00);
        const uint32_t o = heap(kBytes);
        // A leftover pointer that has to be replaced by 0 when the pool refuses.
        wr32(o + kGroup, 0x5555);
        const GuestCallResult r = GuestCall(0x0008E6A0).ecx(o).pops(0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.made);
        EXPECT_EQ(pool.calls[0].arg(0), kGroupBytes);
        // The group pointer stays in the object even when the emitters fail and the call answers
        // 0.
        EXPECT_EQ(rd32(o + kGroup), c.pool ? block + 0x10 : 0u);
        EXPECT_EQ(emitters.count(), c.pool ? 1u : 0u);
        if (c.pool) {
            EXPECT_EQ(emitters.calls[0].ecx, block + 0x10);
        }
    }
}

TEST_F(EffectList, FadeAndReleaseOfOneObject) {
    bench().set_up();
    const uint32_t o = EffectBench::object(2);
    GuestCall(0x0008E6E0).ecx(o).pops(0).run();
    // The first call set the stopping bit, and that bit keeps the second from reaching the group.
    GuestCall(0x0008E6E0).ecx(o).pops(0).run();
    EXPECT_EQ(bench().fade().count(), 1u);
    EXPECT_EQ(rd8(o + kState) & kStopping, kStopping);
    bench().release().returns_eax(0x77);
    // The release hands back the group routine's result in eax unchanged.
    EXPECT_EQ(GuestCall(0x0008E700).ecx(o).pops(0).result(Result::Eax).run().eax, 0x77u);
    EXPECT_EQ(bench().release().calls[0].ecx, rd32(o + kGroup));
}

TEST_F(EffectList, TheTailOfTheStopByObjectIsUnreached) { expect_unreached({0x0008E260}); }

}  // namespace
