// The actor script helpers as one table: each member called with distinct
// words reaches its callee with the component or handler in ecx and the
// arguments in the member's order, and leaves the stack as its row says.
// Then the members with more to them: vectors in the argument area, the
// brain-less and target-0 cases, the approach order's adjusted arguments,
// the attack-box cancel, the flag switches, the activation slot and the
// members whose kind handler is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/message_pool.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr float kTurnScale = 1.5f, kLockScale = 0.375f;
// Names the address a callee should find in ecx; ecx_of turns it into a number once the actors
// exist. The enumerators ending in Ecx keep clear of the constants kQueue and kPool, which they
// would otherwise hide.
enum Ecx { kTracker, kInput, kBrain, kFlags, kSubject, kQueueEcx, kPoolEcx, kPlayerTracker, kHandler };

// One row: the member is called with args and must pop pops bytes, and the callee must receive
// want and pops callee_pops itself. The two counts differ where a member drops the actor or adds
// words of its own.
struct Case {
    uint32_t member;
    std::vector<uint32_t> args;  // words; 0xA0 is replaced by the actor
    uint32_t callee, callee_pops;
    Ecx ecx;
    // Read only when ecx is kHandler; the other rows leave it 0.
    uint32_t handler_kind;
    std::vector<uint32_t> want;  // 0xA0 as above
    uint32_t pops;
};

// A placeholder, because the actor's address is not known when the table is written. Every word
// equal to 0xA0 is replaced, in args and want alike, so a row must not use 160 as a plain number.
constexpr uint32_t A = 0xA0;

// The members whose row answers in eax.
bool answers_eax(uint32_t member) {
    // A member that returns a value has to be listed here. Otherwise the table calls it with
    // Result::None, and the missing-handler test does not ask it for 0.
    for (const uint32_t m : {0x000C5E60u, 0x000C6010u, 0x000C60A0u, 0x000C6150u, 0x000C6440u, 0x000C6880u, 0x000C6890u,
                             0x000C68D0u, 0x000C68E0u, 0x000C68F0u})
        if (m == member) return true;
    return false;
}

class ScriptHelpers : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(0x0043C604, kTurnScale).f32(0x001702F8, kLockScale);
        c_ = character();
        // A second character, so that the member which takes no actor and works on the player's
        // tracker cannot pass by reaching the first one's.
        player_ = character();
        wr32(0x0043B15C, player_.actor);
        for (const uint32_t k : {1u, 25u, 28u, 31u, 32u, 33u, 36u, 37u, 38u}) {
            // Each kind gets a block of its own, so a member that picks up the wrong kind's
            // handler shows a different ecx.
            handlers_[k] = heap(28);
            wr32(pool::handler_entry(k), handlers_[k]);
        }
    }
    // Makes the fake at first use and keeps it until the test ends. The pops value counts only on
    // that first call; later calls for the same address get the existing fake, with its recorded
    // calls and body.
    FakeFn& fake(uint32_t address, uint32_t pops) {
        auto& f = fakes_[address];
        if (!f) f = std::make_unique<FakeFn>(address, pops);
        return *f;
    }
    uint32_t ecx_of(const Case& c) const {
        switch (c.ecx) {
        case kTracker: return c_.actor + actor::kCombatTracker;
        case kInput: return c_.input;
        case kBrain: return c_.brain;
        case kFlags: return c_.flags;
        case kSubject: return c_.actor;
        case kQueueEcx: return kQueue;
        case kPoolEcx: return kPool;
        case kPlayerTracker: return player_.actor + actor::kCombatTracker;
        // at() throws for a kind that SetUp did not make, so a mistyped row stops the test instead
        // of comparing ecx with 0.
        case kHandler: return handlers_.at(c.handler_kind);
        }
        return 0;
    }
    std::vector<uint32_t> words(const std::vector<uint32_t>& w) const {
        std::vector<uint32_t> r;
        for (const uint32_t x : w) r.push_back(x == A ? c_.actor : x);
        return r;
    }
    // The member through the checked call with the words as its arguments.
    static GuestCallResult run(uint32_t member, const std::vector<uint32_t>& w, uint32_t pops,
                               Result result = Result::None) {
        GuestCall g(member);
        g.pops(pops).result(result);
        const auto a = [&](size_t i) { return w[i]; };
        // The arguments are given as a braced list, whose length is fixed in the source, so each
        // word count needs its own case. The longest call in use has eleven words.
        switch (w.size()) {
        case 0: break;
        case 1: g.args({a(0)}); break;
        case 2: g.args({a(0), a(1)}); break;
        case 3: g.args({a(0), a(1), a(2)}); break;
        case 4: g.args({a(0), a(1), a(2), a(3)}); break;
        case 5: g.args({a(0), a(1), a(2), a(3), a(4)}); break;
        case 6: g.args({a(0), a(1), a(2), a(3), a(4), a(5)}); break;
        case 7: g.args({a(0), a(1), a(2), a(3), a(4), a(5), a(6)}); break;
        case 8: g.args({a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7)}); break;
        case 9: g.args({a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8)}); break;
        case 10: g.args({a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9)}); break;
        case 11: g.args({a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10)}); break;
        // The failure does not stop the function: the call below still runs, without any
        // arguments.
        default: ADD_FAILURE() << "more words than the helpers take"; break;
        }
        return g.run();
    }
    Character c_{}, player_{};
    std::map<uint32_t, uint32_t> handlers_;
    // Held by pointer, so a reference returned by fake() stays good while further fakes are added.
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
};

// The words in a row differ from one another wherever order matters, so a swapped or dropped
// argument shows. Some members only strip the actor; others add fixed words, such as the leading
// 51 or 50 for the queue, change the order, or scale a float.
TEST_F(ScriptHelpers, EachMemberReachesItsCallee) {
    const uint32_t f2 = vavodo_bits(2.0f);
    // Some rows worth tracing: 0x000C66E0 turns 1, 2, 3 into 1, 3, 2 and adds 1, while 0x000C6700
    // does the same and adds 0. 0x000C6750 swaps its fifth and sixth words and adds a 0.
    // 0x000C6220 has two rows because it reduces two of its words to 0 or 1: 4 and 6 both arrive
    // as 1, and 0 stays 0.
    const Case cases[] = {
        {0x000C5E90, {A, 1, 2, 3, 4}, 0x000C2AC0, 16, kTracker, 0, {1, 2, 3, 4}, 20},
        {0x000C5EC0, {A, 1, 2, 3, 4, 5, 6}, 0x000C2B10, 24, kTracker, 0, {1, 2, 3, 4, 5, 6}, 28},
        {0x000C5F20, {7, 8, 9}, 0x000C7030, 16, kQueueEcx, 0, {51, 7, 8, 9}, 12},
        {0x000C5F40, {A, 1, 2, 3}, 0x000C2C80, 12, kTracker, 0, {1, 2, 3}, 16},
        {0x000C5F70, {A, 1, 2, 3}, 0x000C2BB0, 12, kTracker, 0, {1, 2, 3}, 16},
        {0x000C5FA0, {A, 1, 2, 3, 4}, 0x000C2C10, 16, kTracker, 0, {1, 2, 3, 4}, 20},
        {0x000C5FD0, {7, 8}, 0x000C7030, 16, kQueueEcx, 0, {50, 7, 8, 0}, 8},
        {0x000C5FF0, {A}, 0x00053BC0, 0, kBrain, 0, {}, 4},
        {0x000C6010, {A, 5}, 0x00054410, 16, kBrain, 0, {5, vavodo_bits(100.0f), 3, vavodo_bits(10.0f)}, 8},
        {0x000C6060, {A}, 0x00053E60, 4, kBrain, 0, {0}, 4},
        {0x000C60D0, {A, 6}, 0x00080410, 4, kSubject, 0, {6}, 8},
        {0x000C60F0, {A}, 0x00080610, 0, kSubject, 0, {}, 4},
        {0x000C6100, {A}, 0x00080620, 0, kSubject, 0, {}, 4},
        {0x000C6110, {A, 6}, 0x00080630, 4, kSubject, 0, {6}, 8},
        {0x000C6130, {A, 6}, 0x00080660, 4, kSubject, 0, {6}, 8},
        {0x000C6150, {A, 12}, 0x00055C70, 4, kFlags, 0, {12}, 8},
        {0x000C6170, {A, 12}, 0x00055CB0, 4, kFlags, 0, {12}, 8},
        {0x000C6190, {A}, 0x00053C20, 0, kBrain, 0, {}, 4},
        {0x000C61B0, {A}, 0x00053C40, 0, kBrain, 0, {}, 4},
        {0x000C61D0, {A, 1, 2, 3, 4, 5, 6}, 0x00053C50, 24, kBrain, 0, {1, 2, 3, 4, 5, 6}, 28},
        {0x000C6200, {A, f2, 9}, 0x000802C0, 8, kSubject, 0, {vavodo_bits(2.0f * kTurnScale), 9}, 12},
        {0x000C6220, {A, 1, 2, 3, 4, 5, 6}, 0x00086580, 28, kSubject, 0, {1, 2, 3, 1, 5, 1, 0}, 28},
        {0x000C6220, {A, 1, 2, 3, 0, 5, 0}, 0x00086580, 28, kSubject, 0, {1, 2, 3, 0, 5, 0, 0}, 28},
        {0x000C6260, {A, 6}, 0x00053E00, 4, kBrain, 0, {6}, 8},
        {0x000C6280, {}, 0x000C28E0, 0, kPlayerTracker, 0, {}, 0},
        {0x000C62A0, {A}, 0x000C2880, 0, kTracker, 0, {}, 4},
        {0x000C62C0, {A}, 0x000BF8F0, 0, kTracker, 0, {}, 4},
        {0x000C62E0, {7}, 0x000C8060, 4, kPoolEcx, 0, {7}, 4},
        {0x000C63A0, {A, 33}, 0x00053090, 4, kInput, 0, {33}, 8},
        {0x000C63C0, {A, 7, f2}, 0x00053D50, 12, kBrain, 0, {7, 0, f2}, 12},
        {0x000C6420, {A, 33}, 0x000530D0, 4, kInput, 0, {33}, 8},
        {0x000C66E0, {1, 2, 3}, 0x000C2DE0, 16, kHandler, 1, {1, 3, 2, 1}, 12},
        {0x000C6700, {1, 2, 3}, 0x000C2DE0, 16, kHandler, 1, {1, 3, 2, 0}, 12},
        {0x000C6720, {A, f2}, 0x00053600, 12, kInput, 0, {vavodo_bits(2.0f * kLockScale), 4096, 0}, 8},
        {0x000C6750, {1, 2, 3, 4, 5, 6, 7, 8}, 0x000BA020, 36, kHandler, 25, {1, 2, 3, 4, 6, 5, 7, 8, 0}, 32},
        {0x000C67C0, {1, 2, 3, 4, 5}, 0x000BEF90, 20, kHandler, 28, {1, 2, 3, 4, 5}, 20},
        {0x000C67D0, {1, 2, 3, 4, 5, 6}, 0x000BF000, 24, kHandler, 31, {1, 2, 3, 4, 5, 6}, 24},
        {0x000C67E0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x000BF1F0, 40, kHandler, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         40},
        {0x000C6830, {1, 2, 3, 4, 5, 6, 7, 8}, 0x000BF650, 32, kHandler, 33, {1, 2, 3, 4, 5, 6, 7, 8}, 32},
        {0x000C6880, {1, 2, 3, 4, 5, 6}, 0x000B8DB0, 24, kHandler, 36, {1, 2, 3, 4, 5, 6}, 24},
        {0x000C6890, {1, 2}, 0x000B8AA0, 8, kHandler, 36, {1, 2}, 8},
        {0x000C68A0, {1, 2, 3, 4}, 0x000C2D30, 16, kHandler, 37, {1, 2, 3, 4}, 16},
        {0x000C68B0, {1}, 0x000C2D80, 4, kHandler, 37, {1}, 4},
        {0x000C68C0, {1}, 0x000C2DB0, 4, kHandler, 37, {1}, 4},
        {0x000C68D0, {1, 2, 3, 4, 5, 6, 7}, 0x000B8BB0, 28, kHandler, 38, {1, 2, 3, 4, 5, 6, 7}, 28},
        {0x000C68E0, {1}, 0x000B88E0, 4, kHandler, 38, {1}, 4},
        {0x000C68F0, {1}, 0x000B8910, 4, kHandler, 38, {1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.member);
        FakeFn& callee = fake(c.callee, c.callee_pops);
        // The fake records as many words as the row expects, so this has to be set before the
        // member runs.
        callee.args(static_cast<uint32_t>(c.want.size()));
        // Several rows share a callee, for instance both kind 1 members, and the fake still holds
        // the earlier row's call.
        callee.calls.clear();
        const std::vector<uint32_t> args = words(c.args);
        run(c.member, args, c.pops, answers_eax(c.member) ? Result::Eax : Result::None);
        // Guards the calls[0] below. A failure here leaves the whole test, so the later rows are
        // not run.
        ASSERT_EQ(callee.calls.size(), 1u);
        EXPECT_EQ(callee.calls[0].ecx, ecx_of(c));
        EXPECT_EQ(callee.calls[0].args, words(c.want));
    }
}

TEST_F(ScriptHelpers, VectorsAreReadFromTheArgumentArea) {
    FakeFn& two = fake(0x000C2760, 16);
    std::vector<uint32_t> seen;
    // The words are read while the callee runs, because the two addresses point into the member's
    // argument area, which is given up when the member returns.
    two.body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) seen.push_back(rd32(c.arg(0) + 4 * i));
        for (uint32_t i = 0; i < 4; i++) seen.push_back(rd32(c.arg(1) + 4 * i));
        EXPECT_EQ(c.eax, c.arg(0)) << "eax the first vector's address";
        EXPECT_EQ(c.edx, c.arg(1)) << "edx the second's";
        EXPECT_EQ(c.arg(0) + 16, c.arg(1));
    });
    // Eleven words: the actor, two vectors of four, then 9 and 10. The callee gets four: the two
    // vectors' addresses, which lie 16 bytes apart, and the two plain words.
    run(0x000C5E60, {c_.actor, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 44, Result::Eax);
    ASSERT_EQ(two.calls.size(), 1u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(two.calls[0].arg(2), 9u);
    EXPECT_EQ(two.calls[0].arg(3), 10u);

    FakeFn& one = fake(0x000C2B60, 16);
    seen.clear();
    one.body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) seen.push_back(rd32(c.arg(0) + 4 * i));
    });
    run(0x000C5EF0, {c_.actor, 1, 2, 3, 4, 5, 6, 7}, 32);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4}));
    // The first word is a stack address not known beforehand, so it is compared with itself and
    // only 5, 6 and 7 are really checked.
    EXPECT_EQ(one.calls[0].args, (std::vector<uint32_t>{one.calls[0].arg(0), 5, 6, 7}));

    FakeFn& move = fake(0x00053CC0, 36);
    move.args(9);
    run(0x000C6440, {c_.actor, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 40, Result::Eax);
    ASSERT_EQ(move.calls.size(), 1u);
    EXPECT_EQ(move.calls[0].ecx, c_.brain);
    EXPECT_EQ(move.calls[0].args, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // At entry esp points at the return address, so esp + 4 is the first of the nine copied words.
    EXPECT_EQ(move.calls[0].eax, move.calls[0].esp + 4) << "eax the copy's address";
}

TEST_F(ScriptHelpers, MissingBrainsAndTargets) {
    FakeFn& hold = fake(0x00053C20, 0);
    FakeFn& release = fake(0x00053C40, 0);
    FakeFn& order = fake(0x00054410, 16);
    // With no brain in the actor, both members must return without a call and still pop their
    // argument.
    wr32(c_.actor + brain::kInActor, 0);
    run(0x000C6190, {c_.actor}, 4);
    run(0x000C61B0, {c_.actor}, 4);
    EXPECT_TRUE(hold.calls.empty());
    EXPECT_TRUE(release.calls.empty());
    // The brain is put back first, so that the 0 expected below can only come from the target
    // being 0.
    wr32(c_.actor + brain::kInActor, c_.brain);
    // A leftover value in eax, so the 0 has to be set by the member itself.
    g_eax = 0x5555;
    EXPECT_EQ(run(0x000C6010, {c_.actor, 0}, 8, Result::Eax).eax, 0u);
    EXPECT_TRUE(order.calls.empty());
}

TEST_F(ScriptHelpers, TheApproachOrderTakesTheNewTargetAndTheOwnersRange) {
    FakeFn& approach = fake(0x00053D50, 12);
    approach.args(3);
    wr32(c_.brain + brain::kTarget, 0x7070);
    wrf(c_.actor + 0x344, 9.5f);
    // The member compares the range with the image's own zero constant, so the test passes that
    // very value and not a literal.
    const uint32_t zero = vavodo_bits(rdf(kZeroConstant));
    run(0x000C63C0, {c_.actor, 0, zero}, 12);
    run(0x000C63C0, {c_.actor, 0x7171, vavodo_bits(3.0f)}, 12);
    ASSERT_EQ(approach.calls.size(), 2u);
    // A target of 0 is replaced by the brain's present target, 0x7070, and a range equal to zero
    // by the float at 0x344 in the actor, 9.5. In the second call both are given and go through
    // unchanged. The middle word is 0 either way.
    EXPECT_EQ(approach.calls[0].args, (std::vector<uint32_t>{0x7070, 0, vavodo_bits(9.5f)}));
    EXPECT_EQ(approach.calls[1].args, (std::vector<uint32_t>{0x7171, 0, vavodo_bits(3.0f)}));
    EXPECT_EQ(approach.calls[0].ecx, c_.brain);
}

TEST_F(ScriptHelpers, TheAttackBoxCancelLeavesTimedBoxes) {
    const uint32_t h = kind_handler(0x000B8E80);
    // Takes the place of the blank block from SetUp, because this member works on the handler's
    // own list of records.
    wr32(pool::handler_entry(25), h);
    const uint32_t sender = 0x6060;
    struct Box {
        uint32_t sender, rule;
        bool cancelled;
    };
    // Only the sender's boxes may be ended, and not the one with rule 1. The rule 4 box shows that
    // rule 0 is not the only one cancelled.
    const Box boxes[] = {{sender, 0, true}, {sender, 1, false}, {0x6161, 0, false}, {sender, 4, true}};
    std::vector<uint32_t> records;
    for (const Box& b : boxes) {
        const uint32_t m = heap(pool::kRecordBytes);
        wr32(m + record::kFlags, record::kLive | 25 | b.rule << record::kRuleShift);
        wr32(m + record::kSender, b.sender);
        // Each record goes in at the head, so the list runs in the opposite order to the table.
        wr32(m + record::kNext, rd32(h + handler::kHead));
        wr32(h + handler::kHead, m);
        records.push_back(m);
    }
    // The count has to match the four records linked by hand; two are cancelled, so 4 - 2 = 2
    // remain at the end.
    wr16(h + handler::kCount, 4);
    run(0x000C6790, {sender}, 4);
    for (size_t i = 0; i < records.size(); i++)
        EXPECT_EQ((rd32(records[i]) & record::kEnded) != 0, boxes[i].cancelled) << i;
    EXPECT_EQ(rd16(h + handler::kCount), 2u);
}

TEST_F(ScriptHelpers, FlagSwitchesAndBrainWords) {
    struct Flag {
        uint32_t on, off, at, bit;
    };
    for (const Flag& f : {Flag{0x000C6490, 0x000C64A0, 0x49C, 0x10}, Flag{0x000C67A0, 0x000C67B0, 0x110, 0x20}}) {
        SCOPED_TRACE(f.at);
        // The top and bottom bits are set beforehand, so a switch that writes the whole word
        // instead of its own bit fails. For bit 0x10 the word goes to 0x80000011 and back.
        wr32(c_.actor + f.at, 0x80000001);
        run(f.on, {c_.actor}, 4);
        EXPECT_EQ(rd32(c_.actor + f.at), 0x80000001 | f.bit);
        run(f.off, {c_.actor}, 4);
        EXPECT_EQ(rd32(c_.actor + f.at), 0x80000001u);
    }
    // Three setters with three different values, so each must land at its own offset in the brain;
    // the last check reads the word at 0x24 back through its getter.
    run(0x000C6040, {c_.actor, 0x11}, 8);
    run(0x000C6080, {c_.actor, 0x22}, 8);
    run(0x000C60B0, {c_.actor, 0x33}, 8);
    EXPECT_EQ(rd32(c_.brain + 0xF8), 0x11u);
    EXPECT_EQ(rd32(c_.brain + 0x24), 0x22u);
    EXPECT_EQ(rd32(c_.brain + 0xFC), 0x33u);
    EXPECT_EQ(run(0x000C60A0, {c_.actor}, 4, Result::Eax).eax, 0x22u);
}

// The slot finds 1 or 0 where the actor was passed and returns straight to the member's caller, so
// its own pop of 4 bytes is the one that clears the member's argument.
TEST_F(ScriptHelpers, ActivationCallsSlot30WhichPopsTheArgument) {
    FakeFn slot(0, 4);
    FakeVtable(kActorVtable).slot(0x30, slot);
    run(0x000C5E20, {c_.actor}, 4);
    run(0x000C5E40, {c_.actor}, 4);
    ASSERT_EQ(slot.calls.size(), 2u);
    EXPECT_EQ(slot.calls[0].ecx, c_.actor);
    EXPECT_EQ(slot.calls[0].arg(0), 1u);
    EXPECT_EQ(slot.calls[1].arg(0), 0u);
    EXPECT_EQ(slot.calls[0].ra, 0x00012345u) << "the method returns to the member's caller";
}

TEST_F(ScriptHelpers, AMissingKindHandlerIsNeverUsed) {
    struct Member {
        // A callee of 0 means there is no call to watch, so for 0x000C6790 only the message is
        // checked.
        uint32_t member, kind, pops, callee;
    };
    const Member members[] = {
        {0x000C66E0, 1, 12, 0x000C2DE0}, {0x000C6700, 1, 12, 0x000C2DE0}, {0x000C6750, 25, 32, 0x000BA020},
        {0x000C6790, 25, 4, 0},          {0x000C67C0, 28, 20, 0x000BEF90}, {0x000C67D0, 31, 24, 0x000BF000},
        {0x000C67E0, 32, 40, 0x000BF1F0}, {0x000C6830, 33, 32, 0x000BF650}, {0x000C6880, 36, 24, 0x000B8DB0},
        {0x000C6890, 36, 8, 0x000B8AA0},  {0x000C68A0, 37, 16, 0x000C2D30}, {0x000C68B0, 37, 4, 0x000C2D80},
        {0x000C68C0, 37, 4, 0x000C2DB0},  {0x000C68D0, 38, 28, 0x000B8BB0}, {0x000C68E0, 38, 4, 0x000B88E0},
        {0x000C68F0, 38, 4, 0x000B8910},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.member);
        wr32(pool::handler_entry(m.kind), 0);
        // The pops given here are the member's, which may differ from the callee's (12 against 16
        // for kind 1). That does no harm, since this fake must not be called.
        FakeFn* callee = m.callee ? &fake(m.callee, m.pops) : nullptr;
        if (callee) callee->calls.clear();
        // As many words as the member pops: 12 bytes make three. Their value does not matter,
        // because nothing may use them.
        const std::vector<uint32_t> words(m.pops / 4, 7);
        // Set to something other than 0, so that the members which answer must clear eax
        // themselves.
        g_eax = 0x5555;
        GuestCallResult r{};
        const std::string log = captured_log(
            [&] { r = run(m.member, words, m.pops, answers_eax(m.member) ? Result::Eax : Result::None); });
        EXPECT_NE(log.find("[ACTOR] kind " + std::to_string(m.kind) + " has no handler"), std::string::npos);
        if (callee) { EXPECT_TRUE(callee->calls.empty()); }
        if (answers_eax(m.member)) { EXPECT_EQ(r.eax, 0u); }
        // Puts the handler back, so that only one kind is missing at a time.
        wr32(pool::handler_entry(m.kind), handlers_[m.kind]);
        // The message is logged once only, so without this the second member of a kind, such as
        // 0x000C6700 after 0x000C66E0, would find no line in its log.
        vavodo_log_once_reset_for_tests();
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the check below gets
// its own suite with the same bench.
class ScriptHelpersDeathTest : public ScriptHelpers {};

// The address lies 0xA bytes into the member at 0x000C62C0, so it is a point inside that member
// and not a start of its own.
TEST_F(ScriptHelpersDeathTest, TheUnlockCallEntryIsUnreached) { expect_unreached({0x000C62CA}); }

}  // namespace
