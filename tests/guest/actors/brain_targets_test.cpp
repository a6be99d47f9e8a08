// The brain's target operations: orders and the change check with its
// events, delay requests and counter, set and clear, the aim target of each
// list and mode, the small accessors, the engagement cap, the hero events,
// the order target with its kind-6 watch and the attacker count over a
// planted object database.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/flag_mask.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/kind_messages.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// An order writes a target into the brain, and the change check compares it with the acknowledged
// one and raises events until the two agree. Nothing is faked here, so the tests read the events
// straight from the owner's flag mask as a 64-bit word with one bit for each event. That mask
// keeps its bits between calls, and a test clears it before it looks for new ones. The derived
// fixture adds a small object table and a kind-6 handler for the routines that count attackers and
// start a watch.
constexpr uint64_t kChanged = uint64_t{1} << 58, kLost = uint64_t{1} << 21;

class BrainTargets : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        b_ = c_.brain;
    }
    // The order routines tested share this four-word form, 16 bytes that the routine pops itself,
    // so one helper serves them all.
    void order(uint32_t routine, uint32_t target) {
        GuestCall(routine)
            .ecx(b_)
            .args({target, vavodo_bits(12.5f), 0x77, vavodo_bits(0.375f)})
            .pops(16)
            .result(Result::None)
            .run();
    }
    void check() {
        GuestCall(0x00053A30).ecx(b_).pops(0).result(Result::None).run();
    }
    uint64_t events() const {
        return rd_bits(c_.flags + flag_mask::kEvents);
    }
    void clear_events() {
        wr_bits(c_.flags + flag_mask::kEvents, 0);
    }
    Character c_{};
    uint32_t b_ = 0;
};

TEST_F(BrainTargets, OrdersStoreTheirWords) {
    for (uint32_t routine : {0x000539F0u, 0x000539ECu, 0x00054410u}) {
        SCOPED_TRACE(routine);
        const uint32_t target = actor();
        // An order zeroes the approach but must not touch the acknowledged target; both get marker
        // values so that either outcome shows.
        wr32(b_ + brain::kApproach, 0x1234);
        wr32(b_ + brain::kAckTarget, 0x5678);
        order(routine, target);
        EXPECT_EQ(rd32(b_ + brain::kTarget), target);
        EXPECT_EQ(rdf(b_ + brain::kOrderRange), 12.5f);
        EXPECT_EQ(rd32(b_ + brain::kApproach), 0u);
        EXPECT_EQ(rd32(b_ + brain::kOrderParameter), 0x77u);
        EXPECT_EQ(rdf(b_ + brain::kOrderParameterFloat), 0.375f);
        EXPECT_EQ(rd32(b_ + brain::kAckTarget), 0x5678u);
    }
    EXPECT_EQ(rd32(b_ + brain::kChecks), 1u);  // only the order with the check checked
}

TEST_F(BrainTargets, ChangeCheck) {
    const uint32_t t = actor(), other = actor();
    // This call makes t the acknowledged target, so the order that follows brings no change to
    // report.
    GuestCall(0x00053AE0).ecx(b_).args({t}).pops(4).result(Result::Eax).run();
    order(0x000539F0, t);  // onto the acknowledged target
    // Starting from 7 shows that a check without a change counts up, to 8, while a check with a
    // change pending sets the count to 1.
    wr32(b_ + brain::kChecks, 7);
    check();
    EXPECT_EQ(events(), 0u);
    EXPECT_EQ(rd32(b_ + brain::kChecks), 8u);
    order(0x000539F0, other);
    for (int i = 0; i < 2; i++) {  // pending at every check until acknowledged
        clear_events();
        check();
        EXPECT_EQ(events(), kChanged);
        EXPECT_EQ(rd32(b_ + brain::kChecks), 1u);
    }
    EXPECT_EQ(GuestCall(0x00053AE0).ecx(b_).args({other}).pops(4).result(Result::Eax).run().eax, other);
    clear_events();
    check();
    EXPECT_EQ(events(), 0u);
    // Acknowledging leaves the count alone; the quiet check after it takes 1 to 2.
    EXPECT_EQ(rd32(b_ + brain::kChecks), 2u);
    order(0x000539F0, 0);  // onto no target
    check();
    // Losing the target is also a change, so both events come together.
    EXPECT_EQ(events(), kChanged | kLost);
    // The clear resets the ordered and the acknowledged target together, so no change is left
    // pending afterwards.
    EXPECT_EQ(GuestCall(0x00053B30).ecx(b_).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(b_ + brain::kTarget), 0u);
    EXPECT_EQ(rd32(b_ + brain::kAckTarget), 0u);
}

TEST_F(BrainTargets, DelayRequestsAndTheReferenceCopy) {
    // Either request byte alone is enough to set the delay to 5.0, and without one the planted
    // 2.25 stays. Both bytes are cleared in each case.
    const struct {
        uint8_t a, b;
        float delay;
    } cases[] = {{0, 0, 2.25f}, {1, 0, 5.0f}, {0, 1, 5.0f}, {1, 1, 5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a * 2 + c.b);
        // Target 0x99 against an acknowledged 0 is a pending change, and the fields are planted
        // afresh because the previous check used them up.
        wr32(b_ + brain::kAckTarget, 0);
        wr32(b_ + brain::kTarget, 0x99);
        wr8(b_ + brain::kDelayA, c.a);
        wr8(b_ + brain::kDelayB, c.b);
        wrf(b_ + brain::kDelay, 2.25f);
        wr8(b_ + brain::kMessageCount, 9);
        for (uint32_t i = 0; i < 4; i++) wrf(b_ + brain::kReference + 4 * i, 1.0f + i);
        check();
        EXPECT_EQ(rdf(b_ + brain::kDelay), c.delay);
        EXPECT_EQ(rd8(b_ + brain::kDelayA), 0u);
        EXPECT_EQ(rd8(b_ + brain::kDelayB), 0u);
        EXPECT_EQ(rd8(b_ + brain::kMessageCount), 0u);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(b_ + brain::kReferenceCopy + 4 * i), 1.0f + i);
    }
    GuestCall(0x000539D0).ecx(b_).pops(0).result(Result::None).run();
    // The request sets byte B and makes the delay -1; the next check turns such a request into the
    // 5.0 seen above.
    EXPECT_EQ(rd8(b_ + brain::kDelayB), 1u);
    EXPECT_EQ(rdf(b_ + brain::kDelay), -1.0f);
}

TEST_F(BrainTargets, AimTargetByListAndMode) {
    const uint32_t first0 = 0x1110, first1 = 0x2220;
    wr32(b_ + brain::kAckTarget, 0x3330);
    wr32(factor_list::entry(b_ + brain::kLists, 0) + factor_entry::kObject, first0);
    // The second list starts factor_list::kBytes after the first, and each has its own mode byte
    // and entries.
    wr32(factor_list::entry(b_ + brain::kLists + factor_list::kBytes, 0) + factor_entry::kObject, first1);
    const struct {
        uint8_t list, mode0, mode1;
        // Mode 0 answers with the acknowledged target and mode 1 with the first entry's object.
        // The inactive list always has the opposite mode, so reading the wrong list's mode gives a
        // wrong answer.
        uint32_t answer;
    } cases[] = {{0, 0, 1, 0x3330}, {0, 1, 0, first0}, {1, 1, 0, 0x3330}, {1, 0, 1, first1}};
    for (const auto& c : cases) {
        wr8(b_ + brain::kActiveList, c.list);
        wr8(b_ + brain::kLists + factor_list::kMode, c.mode0);
        wr8(b_ + brain::kLists + factor_list::kBytes + factor_list::kMode, c.mode1);
        EXPECT_EQ(GuestCall(0x00053B00).ecx(b_).pops(0).result(Result::Eax).run().eax, c.answer);
    }
}

TEST_F(BrainTargets, Accessors) {
    wr8(b_ + brain::kOutOfReach, 0x5A);
    // Only the low byte is written; the upper 24 bits still hold the poison, so callers must not
    // read the whole register.
    EXPECT_EQ(GuestCall(0x00053BA0).ecx(b_).pops(0).result(Result::Al).run().eax, (kPoison & ~0xFFu) | 0x5A);
    wrf(c_.actor + brain::kOwnerReach, 6.5f);
    const GuestCallResult r = GuestCall(0x00053BB0).ecx(b_).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 6.5);
    // The owner's address is left in eax beside the x87 result.
    EXPECT_EQ(r.eax, c_.actor);
    wr32(b_ + brain::kOrderTarget, 0x44);
    wr32(c_.actor + brain::kOwnerOrderWord, 0x55);
    EXPECT_EQ(GuestCall(0x00053DE0).ecx(b_).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(b_ + brain::kOrderTarget), 0u);
    EXPECT_EQ(rd32(c_.actor + brain::kOwnerOrderWord), 0u);
}

TEST_F(BrainTargets, EngagementCap) {
    // The cap is the truncated value plus one while the value is below the limit, and otherwise
    // the limit: 2.5 under 5 gives 2 + 1 = 3, and 3.0 is not below 3. It is not a plain minimum,
    // since limit 0 with -0.5 gives 0 + 1 = 1. A NaN is not below anything and takes the limit.
    const struct {
        int32_t limit;
        float value;
        uint32_t cap;
    } cases[] = {{5, 2.5f, 3},         {2, 2.5f, 2},  {3, 3.0f, 3},
                 {0, -0.5f, 1},        {4, 2.75f, 3}, {-2, -3.5f, static_cast<uint32_t>(-2)},
                 {7, std::nanf(""), 7}};
    // The rows that would show rounding are 2.75, which would give 4 instead of 3, and -3.5, which
    // would give -3 instead of -2. The control word must also be the same after the call.
    g_fp_control_word = 0x027F;  // rounding to nearest: the cap truncates all the same
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        wr32(c_.actor + brain::kOwnerLimit, static_cast<uint32_t>(c.limit));
        wrf(b_ + brain::kEngagement, c.value);
        EXPECT_EQ(GuestCall(0x00053B40).ecx(b_).pops(0).result(Result::Eax).run().eax, c.cap);
        EXPECT_EQ(g_fp_control_word, 0x027Fu);
    }
}

TEST_F(BrainTargets, HeroEvents) {
    GuestCall(0x000540F0).ecx(b_).args({0x12345}).pops(4).result(Result::None).run();
    EXPECT_EQ(events(), uint64_t{1} << 61);
    GuestCall(0x00054100).ecx(b_).args({0}).pops(4).result(Result::None).run();
    // The first event is still in the mask, because raising adds a bit and clears none.
    EXPECT_EQ(events(), uint64_t{1} << 61 | uint64_t{1} << 62);
}

class BrainOrderTarget : public BrainTargets {
protected:
    void SetUp() override {
        BrainTargets::SetUp();
        table_ = heap(32 * 4);
        // The guest reaches the table through this global pointer; the 32 bucket words start at
        // zero, meaning empty.
        wr32(0x008D2484, table_);
        h6_ = kind_handler(0x000B5E60);
        wr32(brain::kKind6Handler, h6_);
    }
    // An object of the bucket with a brain ordered against `target`.
    uint32_t member(uint32_t bucket, uint32_t target) {
        const uint32_t o = heap(kCharacterBytes), b = heap(brain::kBytes);
        wr32(o + brain::kInActor, b);
        wr32(b + brain::kOrderTarget, target);
        link(bucket, o);
        return o;
    }
    void link(uint32_t bucket, uint32_t o) {
        // The link word at +16 holds the address of the next object's own link word, not of its
        // start, and 0 ends the list. The bucket word holds the object's start. The old head has
        // to be read before the next line overwrites it, or the object would link to itself.
        wr32(o + 16, rd32(table_ + 4 * bucket) ? rd32(table_ + 4 * bucket) + 16 : 0);
        wr32(table_ + 4 * bucket, o);
    }
    uint32_t count(uint32_t target) {
        return GuestCall(0x00054B50).ecx(b_).args({target}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t table_ = 0, h6_ = 0;
};

TEST_F(BrainOrderTarget, AttackerCount) {
    const uint32_t t = actor(), other = actor();
    // The kind code acts as a mask of buckets: 3 has bits 0 and 1 set, so the member in bucket 2
    // is not counted.
    wr32(c_.actor + game_object::kKindCode, 3);  // buckets 0 and 1
    member(0, t);
    member(0, other);
    member(1, t);
    member(2, t);  // outside the mask
    EXPECT_EQ(count(t), 2u);
    wr32(b_ + brain::kOrderTarget, t);
    link(1, c_.actor);  // the calling brain's owner counts itself
    EXPECT_EQ(count(t), 3u);
    EXPECT_EQ(count(0x7777), 0u);
    // Code 23 answers 2 even for a target that no brain is ordered against, so here the result
    // does not come from the buckets.
    wr32(c_.actor + game_object::kKindCode, 23);
    EXPECT_EQ(count(0x7777), 2u);
    wr32(c_.actor + game_object::kKindCode, 4);  // bucket 2 alone
    EXPECT_EQ(count(t), 1u);
}

TEST_F(BrainOrderTarget, SetOrderTargetStartsTheWatchAndTakesASlot) {
    wr32(c_.actor + game_object::kKindCode, 1);
    const uint32_t plain = actor(), hero = actor();
    wr32(hero + game_object::kClassFlags, rd32(hero + game_object::kClassFlags) | game_object::class_flag::kCharacter);
    member(0, hero);
    link(0, c_.actor);  // the order target is stored before the count: this brain counts itself
    const struct {
        // Only a target with the character bit gets a slot, which is the attacker count of 2 here.
        // With no target or a plain actor the marker 0xABCD stays.
        uint32_t target, slot;
    } cases[] = {{0, 0xABCD}, {plain, 0xABCD}, {hero, 2}};  // the member and this brain
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        wr32(b_ + brain::kOrderSlot, 0xABCD);
        // The handler's count is compared with its value just before the call, because the records
        // of earlier rows are still live. Even an order with target 0 adds one.
        const uint32_t before = rd16(h6_ + handler::kCount);
        GuestCall(0x00054C00).ecx(b_).args({c.target}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(b_ + brain::kOrderTarget), c.target);
        EXPECT_EQ(rd32(b_ + brain::kOrderSlot), c.slot);
        ASSERT_EQ(rd16(h6_ + handler::kCount), before + 1);
        // The new record is at the head of the handler's list, so it can be found there without
        // knowing its address.
        const uint32_t m = rd32(h6_ + handler::kHead);
        EXPECT_EQ(rd32(m + record::kFlags) & 0xFFFu, record::kLive | 6u);
        EXPECT_EQ(rd32(m + kind_message::kBrain), b_);
        EXPECT_EQ(rd32(m + record::kSender), c_.actor);
    }
}

}  // namespace
