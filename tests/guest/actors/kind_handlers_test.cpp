// The kind handlers of kinds 3 to 12: the constructors' vtables and kind
// words, the brain-bound starters and the kind-6 starter with the old flag
// bits they keep, the refusal when the pool is full, and the walk entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"
#include "support/message_kind_table.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// A starter that keeps the old high bits and bit 8 turns 0x5F7F into 0x5100 before adding its own
// live bit, kind and rule. Since live is clear, a planted record counts as free.
constexpr uint32_t kOldFlags = 0x12345F7F;  // live clear; ended, rule, bit 8 and high bits set

// The tests build a handler through its guest constructor, plant an old record at a chosen place
// in the pool and call a starter, then check the record, the handler's list head and the
// registers.
class KindHandlers : public ActorBodiesBench {
protected:
    uint32_t handler_of(uint32_t constructor) {
        return kind_handler(constructor);
    }
    // Only the owner word is filled in, which the starters copy into the new record as its sender.
    uint32_t brain_of(uint32_t owner) {
        const uint32_t b = heap(brain::kBytes);
        wr32(b + brain::kOwner, owner);
        return b;
    }
    static uint32_t first_record() {
        return kPool + pool::kRecords;
    }
};

TEST_F(KindHandlers, Constructors) {
    const struct {
        uint32_t constructor, vtable, kind;
    } classes[] = {
        {0x000B5FA0, 0x0017AF80, 3},  {0x000B5FF0, 0x0017AF88, 4},  {0x000B6040, 0x0017AF90, 5},
        {0x000B5E60, 0x0017AF64, 6},  {0x000B5ED0, 0x0017AF6C, 7},  {0x000B5E40, 0x0017AF60, 8},
        {0x000B5EF0, 0x0017AF70, 9},  {0x000B5F10, 0x0017AF74, 10}, {0x000B5F30, 0x0017AF78, 11},
        {0x000B5F50, 0x0017AF7C, 12},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.kind);
        const uint32_t h = heap(28);
        // The filler separates what the constructor sets from what it leaves: vtable, kind, head
        // and count are written, while the pool word and the word at 0x18 keep 0xA5A5A5A5.
        vavodo_fill(h, 0xA5, 28);
        EXPECT_EQ(GuestCall(c.constructor).ecx(h).pops(0).result(Result::Eax).run().eax, h);
        EXPECT_EQ(rd32(h + handler::kVtable), c.vtable);
        EXPECT_EQ(rd32(h + handler::kKindWord), c.kind);
        EXPECT_EQ(rd32(h + handler::kHead), 0u);
        EXPECT_EQ(rd16(h + handler::kCount), 0u);
        EXPECT_EQ(rd32(h + handler::kPool), 0xA5A5A5A5u);  // the registry's
        EXPECT_EQ(rd32(h + 0x18), 0xA5A5A5A5u);
    }
}

TEST_F(KindHandlers, BrainBoundStarters) {
    const struct {
        uint32_t starter, constructor, kind;
    } starters[] = {{0x000B5FC0, 0x000B5FA0, 3},
                    {0x000B6010, 0x000B5FF0, 4},
                    {0x000B6060, 0x000B6040, 5},
                    {0x000B5F70, 0x000B5F50, 12}};
    for (const auto& s : starters) {
        SCOPED_TRACE(s.kind);
        // A new handler on each pass, so the list head must be this pass's record and the count
        // exactly 1.
        const uint32_t h = handler_of(s.constructor), owner = actor(), b = brain_of(owner);
        const uint32_t m = first_record() + pool::kRecordBytes * s.kind;  // where the hint points
        // The pool takes the free record that the hint names. Using the kind as its index gives
        // each pass a record that no earlier pass has made live.
        wr32(kPool + pool::kHint, s.kind);
        wr32(m + record::kFlags, kOldFlags);
        // Nonzero leftovers, so that the clearing of the timer and the notify word shows.
        wr32(m + record::kTimer, 0x1111);
        wr32(m + record::kNotify, 0x2222);
        const GuestCallResult r = GuestCall(s.starter).ecx(h).args({b}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(r.eax, m);
        EXPECT_EQ(r.ecx, 0u);
        // For kind 3 this is 0x12345183: the old high bits and bit 8, the live bit 0x80 and the
        // kind. The old rule in bits 9 to 11 is gone.
        const uint32_t flags = 0x12345100u | record::kLive | s.kind;
        EXPECT_EQ(r.edx, flags);
        EXPECT_EQ(rd32(m + record::kFlags), flags);
        EXPECT_EQ(rd32(m + kind_message::kBrain), b);
        EXPECT_EQ(rd32(m + record::kSender), owner);
        EXPECT_EQ(rd32(m + record::kTimer), 0u);
        EXPECT_EQ(rd32(m + record::kNotify), 0u);
        EXPECT_EQ(rd32(h + handler::kHead), m);
        EXPECT_EQ(rd16(h + handler::kCount), 1u);
    }
}

TEST_F(KindHandlers, Kind6Starter) {
    const uint32_t h = handler_of(0x000B5E60), owner = actor(), b = brain_of(owner);
    // The rule is cut to three bits: 0xB is stored as 3. The uncut value still serves as the
    // record's index, so 3 and 0xB use different records.
    for (uint32_t rule : {0u, 3u, 7u, 0xBu}) {
        SCOPED_TRACE(rule);
        const uint32_t m = first_record() + pool::kRecordBytes * rule;
        wr32(kPool + pool::kHint, rule);
        wr32(m + record::kFlags, kOldFlags);
        wr32(m + record::kTimer, 0x1111);
        EXPECT_EQ(GuestCall(0x000B5E80).ecx(h).args({b, rule}).pops(8).result(Result::Eax).run().eax, m);
        // With rule 3 the old flags are cut to 0x12345106, then 3 << 9 = 0x600 and 0x86 (live and
        // kind 6) are added, giving 0x12345786.
        EXPECT_EQ(rd32(m + record::kFlags), (kOldFlags & 0xFFFFF186u) | (rule & 7) << 9 | 0x86u);
        EXPECT_EQ(rd32(m + kind_message::kBrain), b);
        EXPECT_EQ(rd32(m + record::kSender), owner);
        // The brain-bound starters clear this word, but the kind-6 starter does not touch it.
        EXPECT_EQ(rd32(m + record::kTimer), 0x1111u);  // left as found
    }
}

TEST_F(KindHandlers, AFullPoolStartsNothing) {
    fill_pool();
    const uint32_t owner = actor(), b = brain_of(owner);
    // The kind-6 starter pops two words and the others one. The call below passes two words to
    // every starter, so the pops given must match each one's own count.
    const struct {
        uint32_t starter, constructor, pops;
    } starters[] = {{0x000B5FC0, 0x000B5FA0, 4},
                    {0x000B6010, 0x000B5FF0, 4},
                    {0x000B6060, 0x000B6040, 4},
                    {0x000B5F70, 0x000B5F50, 4},
                    {0x000B5E80, 0x000B5E60, 8}};
    const std::string log = captured_log([&] {
        for (const auto& s : starters) {
            SCOPED_TRACE(s.starter);
            const uint32_t h = handler_of(s.constructor);
            const GuestCallResult r = GuestCall(s.starter)
                                          .ecx(h)
                                          .args({b, 0})
                                          .pops(s.pops)
                                          .result(s.pops == 8 ? Result::Eax : Result::Regs)
                                          .run();
            EXPECT_EQ(r.eax, 0u);  // page zero stays unwritten: a write there would fault
            // A refused start must not link anything into the handler's list either.
            EXPECT_EQ(rd32(h + handler::kHead), 0u);
        }
    });
    EXPECT_NE(log.find("[ACTOR] message pool full: kind 3 not started"), std::string::npos) << log;
}

TEST_F(KindHandlers, WalkEntryRunsOneHandlersWalk) {
    FakeFn walk(0x000C79B0, 0);
    const uint32_t h = handler_of(0x000B5E40);
    // The made-up return address must reach the walk unchanged, which shows that the entry jumps
    // to it and does not make a call with a return address of its own.
    GuestCall(0x000B5EC0).ecx(h).ra(0x00054321).pops(0).result(Result::None).run();
    ASSERT_EQ(walk.calls.size(), 1u);
    EXPECT_EQ(walk.calls[0].ecx, h);
    EXPECT_EQ(walk.calls[0].ra, 0x00054321u);  // entered with the caller's stack
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Kind 13 stamps the same vtable as kind 12 and differs only in its kind word, so the vtable alone
// does not identify a handler's kind.
TEST_F(KindHandlers, ClassesOfTheLaterKinds) {
    const struct {
        uint32_t constructor, vtable, kind;
    } classes[] = {
        {0x000B8EA0, 0x0017AF7C, 13}, {0x000B8F30, 0x0017AFDC, 23}, {0x000B8E20, 0x0017AFCC, 24},
        {0x000B8E80, 0x0017AFD0, 25}, {0x000B8EC0, 0x0017AFD4, 26}, {0x000B8EE0, 0x0017AFD8, 27},
        {0x000B8880, 0x0017AFB0, 29}, {0x000B8350, 0x0017AFA4, 30}, {0x000B88A0, 0x0017AFB4, 36},
        {0x000B88C0, 0x0017AFB8, 38}, {0x000B8940, 0x0017AFBC, 39},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.kind);
        const uint32_t h = heap(24);
        vavodo_fill(h, 0xA5, 24);
        EXPECT_EQ(GuestCall(c.constructor).ecx(h).pops(0).result(Result::Eax).run().eax, h);
        EXPECT_EQ(rd32(h + handler::kVtable), c.vtable);
        EXPECT_EQ(rd32(h + handler::kKindWord), c.kind);
        EXPECT_EQ(rd32(h + handler::kHead), 0u);
    }
}

// The planter of the kinds' tables: every table entry's constructor stamps
// the table the planter gives for that entry (two entries sharing one are
// planted once), and the planted slot holds the named update or stays 0.
TEST_F(KindHandlers, TheTablePlanterAgreesWithEveryConstructor) {
    // Indexed by entry - 1, so the order must follow the kind numbers from 1 up.
    const uint32_t constructors[MessageKindTable::kKinds] = {
        0xC2CF0, 0xBF8C0, 0xB5FA0, 0xB5FF0, 0xB6040, 0xB5E60, 0xB5ED0, 0xB5E40, 0xB5EF0, 0xB5F10,
        0xB5F30, 0xB5F50, 0xB8EA0, 0xBF700, 0xBF7C0, 0xBF720, 0xBF7E0, 0xBF840, 0xBF740, 0xBF860,
        0xBF8A0, 0xBF880, 0xB8F30, 0xB8E20, 0xB8E80, 0xB8EC0, 0xB8EE0, 0xBEF70, 0xB8880, 0xB8350,
        0xBEFE0, 0xBF050, 0xBF070, 0xBF800, 0xBF820, 0xB88A0, 0xC2D10, 0xB88C0, 0xB8940};
    uint32_t planted = 0, unnamed = 0;
    // The first callback gets tables whose update has a name, the second those without, along with
    // how many bytes the update pops. Writing 0 for the latter makes the slot agree with what
    // update_of answers for them.
    MessageKindTable::plant_each(
        [&](uint32_t at, uint32_t update) {
            wr32(at, update);
            planted++;
        },
        [&](uint32_t at, uint32_t, uint32_t pops) {
            EXPECT_EQ(pops, 4u);
            wr32(at, 0);
            unnamed++;
        });
    // One fewer than the kinds, because the shared table must be visited once and not twice.
    EXPECT_EQ(planted + unnamed, MessageKindTable::kKinds - 1) << "kinds 12 and 13 share a table";
    for (uint32_t entry = 1; entry <= MessageKindTable::kKinds; entry++) {
        SCOPED_TRACE(entry);
        const MessageKindTable::Kind& k = MessageKindTable::kTable[entry - 1];
        ASSERT_EQ(k.kind, entry);
        const uint32_t h = heap(28);
        EXPECT_EQ(GuestCall(constructors[entry - 1]).ecx(h).pops(0).result(Result::Eax).run().eax, h);
        EXPECT_EQ(rd32(h + handler::kVtable), k.vtable);
        // Reads the planted slot back through the table that the constructor was just seen to
        // stamp, so constructor, table and update are tied together.
        EXPECT_EQ(rd32(k.vtable), MessageKindTable::update_of(entry));
    }
    // These kinds have no named update and answer 0. The numbers 0 and 40 below lie outside the
    // table and must answer 0 as well, without reading past it.
    for (uint32_t kind : {3u, 4u, 5u, 10u, 11u, 12u, 13u, 20u, 21u}) EXPECT_EQ(MessageKindTable::update_of(kind), 0u) << kind;
    EXPECT_EQ(MessageKindTable::update_of(24), 0x000B9530u);
    EXPECT_EQ(MessageKindTable::update_of(0), 0u);
    EXPECT_EQ(MessageKindTable::update_of(40), 0u);
}

TEST_F(KindHandlers, StartersOfKinds23_27And39) {
    const uint32_t subject = actor(), effect = actor();
    const uint32_t h23 = handler_of(0x000B8F30), h27 = handler_of(0x000B8EE0), h39 = handler_of(0x000B8940);
    // The last rule has a bit beyond the three that are kept: 0xF is stored as 7.
    for (uint32_t rule : {0u, 5u, 0xFu}) {
        SCOPED_TRACE(rule);
        const uint32_t m = first_record() + pool::kRecordBytes * rule;
        wr32(kPool + pool::kHint, rule);
        wr32(m + record::kFlags, kOldFlags);
        wr32(m + record::kTimer, 0x1111);
        const GuestCallResult r =
            GuestCall(0x000B8F50).ecx(h23).args({subject, rule}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(r.eax, m);
        EXPECT_EQ(r.ecx, 0u);
        // 0x97 is the live bit plus kind 23. With rule 5 the word is 0x12345100 + 0xA00 + 0x97 =
        // 0x12345B97.
        EXPECT_EQ(rd32(m + record::kFlags), 0x12345100u | 0x97u | (rule & 7) << 9);
        EXPECT_EQ(rd32(m + record::kSender), subject);
        EXPECT_EQ(rd32(m + record::kTimer), 0u);
        EXPECT_EQ(rd32(m + record::kNotify), 0u);
    }
    // Records 20 and 30 are clear of 0, 5 and 15, which the loop has left live.
    uint32_t m = first_record() + pool::kRecordBytes * 20;
    wr32(kPool + pool::kHint, 20);
    wr32(m + record::kFlags, kOldFlags);
    const GuestCallResult r27 =
        GuestCall(0x000B8F00).ecx(h27).args({subject, 0xFEED}).pops(8).result(Result::Regs).run();
    EXPECT_EQ(r27.eax, m);
    EXPECT_EQ(r27.ecx, 0xFEEDu);
    EXPECT_EQ(r27.edx, subject);
    // 0x69B is rule 3 shifted to 0x600, the live bit 0x80 and kind 27, making 0x1234579B in all.
    EXPECT_EQ(rd32(m + record::kFlags), 0x12345100u | 0x69Bu);  // end rule 3 whatever the caller
    EXPECT_EQ(rd32(m + kind_message::kValue), 0xFEEDu);
    m = first_record() + pool::kRecordBytes * 30;
    wr32(kPool + pool::kHint, 30);
    wr32(m + record::kFlags, kOldFlags);
    EXPECT_EQ(GuestCall(0x000B8960).ecx(h39).args({subject, effect}).pops(8).result(Result::Eax).run().eax, m);
    // 0xA7 is the live bit plus kind 39, with the rule bits left at 0. Unlike kind 23, this
    // starter sets the notify word to 1.
    EXPECT_EQ(rd32(m + record::kFlags), 0x12345100u | 0xA7u);
    EXPECT_EQ(rd32(m + record::kNotify), 1u);
    EXPECT_EQ(rd32(m + record::kTimer), 0u);
    EXPECT_EQ(rd32(m + record::kSender), subject);
    EXPECT_EQ(rd32(m + kind_message::kValue), effect);
}

// The record comes from the real starter, so the update finds the effect where the starter stored
// it and passes it on in ecx.
TEST_F(KindHandlers, Kind39UpdateRunsTheEffectStep) {
    FakeFn effects(0x00081EB0, 0);
    const uint32_t h39 = handler_of(0x000B8940), subject = actor(), effect = actor();
    const uint32_t m = GuestCall(0x000B8960).ecx(h39).args({subject, effect}).pops(8).result(Result::Eax).run().eax;
    wrf(kPool + pool::kTimeStep, 0.25f);
    GuestCall(0x000B89A0).ecx(h39).args({m}).pops(4).result(Result::None).run();
    ASSERT_EQ(effects.calls.size(), 1u);
    EXPECT_EQ(effects.calls[0].ecx, effect);
    // Only the ended bit is added and the rest of the record stays valid, so the count staying at
    // 1 is due to that bit alone.
    wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);  // over: no step
    GuestCall(0x000B89A0).ecx(h39).args({m}).pops(4).result(Result::None).run();
    EXPECT_EQ(effects.calls.size(), 1u);
}

TEST_F(KindHandlers, LaterStartersRefuseAFullPool) {
    fill_pool();
    const uint32_t subject = actor();
    // The captured log is not looked at here; only the 0 in eax, the sign of a refused start, is
    // checked.
    captured_log([&] {
        EXPECT_EQ(
            GuestCall(0x000B8F50).ecx(handler_of(0x000B8F30)).args({subject, 0}).pops(8).result(Result::Regs).run().eax,
            0u);
        EXPECT_EQ(
            GuestCall(0x000B8F00).ecx(handler_of(0x000B8EE0)).args({subject, 0}).pops(8).result(Result::Regs).run().eax,
            0u);
        EXPECT_EQ(
            GuestCall(0x000B8960).ecx(handler_of(0x000B8940)).args({subject, 0}).pops(8).result(Result::Eax).run().eax,
            0u);
    });
}

// A suite of its own under the DeathTest name, so that GoogleTest runs it ahead of the ordinary
// tests.
class KindHandlersDeathTest : public KindHandlers {};

TEST_F(KindHandlersDeathTest, TheMoveUpdatesInnerEntryIsUnreached) {
    expect_unreached({0x000B7D84});
}

}  // namespace
