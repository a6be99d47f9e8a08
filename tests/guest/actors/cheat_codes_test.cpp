// The cheat codes: the entry step over a planted table (held buttons, the
// order of the enterable ones, matches of each kind, a sequence matching
// nothing, an effect that does not resolve), the reset, and the effects
// with their per-hero tables planted permuted. The controller queries, the
// progress and sound routines and the hero records are faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/cheat_codes.h"
#include "support/expected_report.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
namespace ch = actors::cheat;

namespace VAVODO_TEST_FILE {
using namespace actors;

// The faked port query returns this value, and the held-button fake checks that the step passes it
// on as its first argument.
constexpr uint32_t kPort = 0x01CB8B4;
constexpr uint32_t kEffectA = 0x000C5AC0, kEffectB = 0x000C5AD0;

// Runs the real entry step and reset against a planted table. Two sets model the controller: down_
// is only looked up, so a button in it stays held from step to step, while pressed_ loses a button
// as soon as a query finds it.
class CheatCodes : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        port_ = std::make_unique<FakeFn>(0x000E8460, 0);
        port_->returns_eax(kPort);
        held_ = std::make_unique<FakeFn>(0x000E88B0, 0);
        held_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), kPort);
            g_eax = down_.count(c.arg(1)) ? 1 : 0;
        });
        press_ = std::make_unique<FakeFn>(0x000E8960, 0);
        // Each query is logged whether or not it finds anything, so asked_ shows the order of the
        // scan as well as its result. erase returns the number removed: 1 the first time a pressed
        // button is asked for, 0 if it is asked for again.
        press_->args(2).body([this](const FakeCall& c) {
            asked_.push_back(c.arg(1));
            g_eax = pressed_.erase(c.arg(1)) ? 1 : 0;
        });
        gate_ = std::make_unique<FakeFn>(0x000D2420, 0);
        // Only the low byte carries the answer. With gate_byte_ at 0 the register still holds
        // 0xFFFFFF00, so a step that tested all of eax would take a shut gate for an open one.
        gate_->args(2).body([this](const FakeCall&) { g_eax = 0xFFFFFF00u | gate_byte_; });
        sound_ = std::make_unique<FakeFn>(0x000C3680, 0);
        sound_->args(7);
        effect_a_ = std::make_unique<FakeFn>(kEffectA, 0);
        effect_b_ = std::make_unique<FakeFn>(kEffectB, 0);
        // Entries 0 .. 12: a few sequences, the rest unmatched.
        for (uint32_t i = 0; i < ch::kEntries; i++) entry(i, {99, 99, 99, 99}, kEffectA, 0);
        // These four must be planted after the fill, which would otherwise overwrite them. No test
        // of this fixture presses 99, so the filled entries cannot match.
        entry(0, {2, 3, 4, 5}, kEffectA, 0);
        entry(5, {11, 12, 13, 14}, kEffectB, 1);
        entry(12, {5, 4, 3, 2}, kEffectB, 2);
        entry(7, {2, 2, 2, 2}, 0x00000010, 3);  // an effect that does not resolve
        down_ = {6, 16};
    }
    // Writes one table entry: four button words, then the effect address and the kind at their own
    // offsets. seq is read without a size check, so it must hold at least four buttons.
    static void entry(uint32_t i, std::vector<uint32_t> seq, uint32_t effect, uint32_t kind) {
        const uint32_t e = ch::kTable + ch::kEntryBytes * i;
        for (uint32_t k = 0; k < 4; k++) wr32(e + 4 * k, seq[k]);
        wr32(e + ch::kEffect, effect);
        wr32(e + ch::kKind, kind);
    }
    // Clearing the log first makes asked_ describe this one step only. The answer is in al, so the
    // rest of eax is masked off.
    uint32_t step() {
        asked_.clear();
        return GuestCall(0x000C5B50).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // Enters the buttons one a frame; the answers of every step.
    std::vector<uint32_t> enter(std::vector<uint32_t> buttons) {
        std::vector<uint32_t> r;
        for (const uint32_t b : buttons) {
            // Replaces the whole set, so a press left over from the frame before cannot leak into
            // this one.
            pressed_ = {b};
            r.push_back(step());
        }
        return r;
    }
    std::set<uint32_t> down_, pressed_;
    std::vector<uint32_t> asked_;
    uint32_t gate_byte_ = 1;
    std::unique_ptr<FakeFn> port_, held_, press_, gate_, sound_, effect_a_, effect_b_;
};

// The first three buttons answer 0 and the fourth, which completes entry 0, answers 1. Flags 0 and
// 2 are set beforehand to show which of them the match clears.
TEST_F(CheatCodes, ASequenceOfAnActiveEntryPlaysTheSoundAndRunsItsEffect) {
    wr8(ch::kFlags, 1);
    wr8(ch::kFlags + 2, 1);
    EXPECT_EQ(enter({2, 3, 4, 5}), (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(rd8(ch::kFlags), 0u);
    EXPECT_EQ(rd8(ch::kFlags + 2), 1u) << "the step clears only the first two";
    EXPECT_EQ(rd32(ch::kCount), 0u);
    ASSERT_EQ(sound_->calls.size(), 1u);
    // Float arguments travel as raw words, so they are compared by their bit patterns.
    EXPECT_EQ(sound_->calls[0].args,
              (std::vector<uint32_t>{217, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1}));
    EXPECT_EQ(effect_a_->calls.size(), 1u);
    // The buttons consumed on the match, after the entered one.
    EXPECT_EQ(std::vector<uint32_t>(asked_.end() - 4, asked_.end()), (std::vector<uint32_t>{6, 7, 15, 16}));
}

// Runs a kind 1 and a kind 2 match in turn. Both answer 1 even when nothing happens, so the answer
// reports a completed sequence, not an effect that ran.
TEST_F(CheatCodes, TheKinds) {
    EXPECT_EQ(enter({11, 12, 13, 14}).back(), 1u) << "inert";
    EXPECT_TRUE(sound_->calls.empty());
    EXPECT_TRUE(effect_b_->calls.empty());
    EXPECT_EQ(std::vector<uint32_t>(asked_.end() - 4, asked_.end()), (std::vector<uint32_t>{6, 7, 15, 16}));
    gate_byte_ = 0;
    EXPECT_EQ(enter({5, 4, 3, 2}).back(), 1u) << "gated shut";
    EXPECT_TRUE(sound_->calls.empty());
    // The call lists add up over the test, so a single call here also shows that the kind 1 match
    // before it did not ask the gate.
    ASSERT_EQ(gate_->calls.size(), 1u);
    EXPECT_EQ(gate_->calls[0].args, (std::vector<uint32_t>{12, 4}));
    gate_byte_ = 1;
    EXPECT_EQ(enter({5, 4, 3, 2}).back(), 1u) << "gated open";
    EXPECT_EQ(sound_->calls.size(), 1u);
    EXPECT_EQ(effect_b_->calls.size(), 1u);
}

TEST_F(CheatCodes, AnEffectThatDoesNotResolveIsSkipped) {
    // The step calls address 0x10 through the table, which is reported instead of being run. The
    // expectation has to exist before the buttons are entered; the sound plays and the step
    // answers 1 all the same.
    ExpectedReport report("[ICALL]");
    EXPECT_EQ(enter({2, 2, 2, 2}).back(), 1u);
    EXPECT_EQ(sound_->calls.size(), 1u);
}

// Both 6 and 16 must be down on every step. Letting go of 6 after two buttons takes the count from
// 2 back to 0, and the pending press of 4 is not even asked for.
TEST_F(CheatCodes, WithoutBothHeldButtonsNothingIsEntered) {
    enter({2, 3});
    EXPECT_EQ(rd32(ch::kCount), 2u);
    for (const uint32_t up : {6u, 16u}) {
        SCOPED_TRACE(up);
        down_ = {6, 16};
        down_.erase(up);
        pressed_ = {4};
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(rd32(ch::kCount), 0u);
        EXPECT_TRUE(asked_.empty()) << "no press taken";
    }
}

// The scan asks for 2, finds nothing, asks for 3 and stops there. Buttons 5 and 14 stay in
// pressed_ for later steps.
TEST_F(CheatCodes, OnlyTheFirstEnterableButtonOfAFrameIsTaken) {
    pressed_ = {14, 3, 5};
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(ch::kEntered), 3u);
    EXPECT_EQ(asked_, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(pressed_, (std::set<uint32_t>{5, 14})) << "the others stay unconsumed";
    // pressed_ is not refilled here: the 5 left from the first step goes into the second slot, one
    // word after the first.
    step();
    EXPECT_EQ(rd32(ch::kEntered + 4), 5u);
}

// The fourth unmatched button sets the count back to 0 and answers 0, so the next button lands in
// the first slot again. A step without a press keeps a partial sequence as it is.
TEST_F(CheatCodes, ASequenceMatchingNothingStartsAgain) {
    EXPECT_EQ(enter({3, 3, 3, 3}), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(rd32(ch::kCount), 0u);
    EXPECT_TRUE(sound_->calls.empty());
    enter({2});
    EXPECT_EQ(rd32(ch::kCount), 1u);
    EXPECT_EQ(rd32(ch::kEntered), 2u);
    // No button this frame: nothing changes.
    pressed_.clear();
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(ch::kCount), 1u);
}

// Unlike a match, which leaves the third flag alone, the reset clears all four flag bytes along
// with the count.
TEST_F(CheatCodes, TheReset) {
    enter({2, 3});
    for (uint32_t i = 0; i < 4; i++) wr8(ch::kFlags + i, 1);
    EXPECT_EQ(GuestCall(0x000C5B30).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(ch::kCount), 0u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd8(ch::kFlags + i), 0u);
}

// Runs the effects themselves. Upgrades are observed as calls to set_ on kRecord, gains as calls
// on kProgress; the two differ so that a call on the wrong object shows up.
class CheatEffects : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        upgrades_ = std::make_unique<FakeFn>(0x00098ED0, 0);
        upgrades_->returns_eax(kRecord);
        set_ = std::make_unique<FakeFn>(0x0009CAD0, 4);
        hero_ = std::make_unique<FakeFn>(0x000D2310, 0);
        // Reads hero_id_ at the time of the call, so a test can change heroes between runs without
        // making a new fake.
        hero_->body([this](const FakeCall&) { g_eax = hero_id_; });
        progress_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        progress_->returns_eax(kProgress);
    }
    // Returns the flags in the order they were set, so comparisons cover the order too, and checks
    // on the way that each call was made on the upgrade record.
    std::vector<uint32_t> set_flags() const {
        std::vector<uint32_t> f;
        for (const FakeCall& c : set_->calls) {
            EXPECT_EQ(c.ecx, kRecord);
            f.push_back(c.arg(0));
        }
        return f;
    }
    void run(uint32_t effect, Result r = Result::None) { GuestCall(effect).pops(0).result(r).run(); }
    static constexpr uint32_t kRecord = 0x7A00, kProgress = 0x7B00;
    uint32_t hero_id_ = 1;
    std::unique_ptr<FakeFn> upgrades_, set_, hero_, progress_;
};

TEST_F(CheatEffects, TheFirstUpgradesInOrder) {
    run(0x000C5700);
    EXPECT_EQ(set_flags(), (std::vector<uint32_t>{0, 1, 4, 2, 3, 5, 10, 16}));
}

// Each effect picks one of three bodies through a table of four words, indexed by hero id minus 1.
// Planting the words in another order shows that the table itself is followed: hero 2 reads word
// 1, which names bodies[0], and so gets flags[0].
TEST_F(CheatEffects, PerHeroUpgradesFollowThePermutedTables) {
    struct Table {
        uint32_t effect, table;
        uint32_t bodies[3];
        std::vector<uint32_t> flags[3];
    };
    const Table tables[] = {
        {0x000C5760, 0x000C5828, {0x000C577E, 0x000C57B6, 0x000C57EE},
         {{11, 36, 27, 31, 13, 21}, {11, 13, 27, 31, 21, 17}, {11, 13, 27, 31, 21, 22}}},
        {0x000C5840, 0x000C5908, {0x000C585E, 0x000C5896, 0x000C58CE},
         {{33, 12, 29, 30, 17, 22}, {33, 12, 36, 29, 30, 18}, {33, 12, 36, 29, 30, 23}}},
        {0x000C5920, 0x000C59D4, {0x000C593E, 0x000C596D, 0x000C599C},
         {{34, 28, 23, 14, 37}, {34, 28, 19, 22, 14}, {34, 28, 24, 25, 17, 14}}},
        {0x000C59F0, 0x000C5A9C, {0x000C5A0E, 0x000C5A3D, 0x000C5A63},
         {{35, 32, 24, 15, 18}, {35, 32, 20, 39}, {35, 26, 32, 15, 18, 38}}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.effect);
        // Heroes 1 .. 4 to bodies 2, 0, 1, 2.
        ImagePlanter().words(t.table, {t.bodies[2], t.bodies[0], t.bodies[1], t.bodies[2]});
        const uint32_t body_of[] = {2, 0, 1, 2};
        for (uint32_t h = 1; h <= 4; h++) {
            set_->calls.clear();
            hero_id_ = h;
            run(t.effect);
            EXPECT_EQ(set_flags(), t.flags[body_of[h - 1]]) << h;
        }
        // Ids on either side of 1 to 4 must set nothing, since the table has no word for them.
        for (const uint32_t h : {0u, 5u}) {
            set_->calls.clear();
            hero_id_ = h;
            run(t.effect);
            EXPECT_TRUE(set_->calls.empty()) << h;
        }
    }
    // A table word that names no body is followed.
    FakeFn elsewhere(0x000C5881, 0);
    ImagePlanter().words(0x000C5828, {0x000C5881});
    hero_id_ = 1;
    set_->calls.clear();
    run(0x000C5760);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    // The bodies are entered with the upgrade record already in esi, so any target named by a
    // table word can rely on it.
    EXPECT_EQ(elsewhere.calls[0].esi, kRecord);
    EXPECT_TRUE(set_->calls.empty());
}

// The return instruction inside the second per-hero set is an entry of its
// own: named by a table word, it returns to the set and nothing is set.
TEST_F(CheatEffects, TheInnerReturnEntryOnlyReturns) {
    GuestCall(0x000C5881).pops(0).run();
    // Hero 1 keeps the first body and hero 2 gets the bare return, so the same table yields six
    // flags for one and none for the other.
    ImagePlanter().words(0x000C5908, {0x000C585E, 0x000C5881});
    hero_id_ = 2;
    run(0x000C5840);
    EXPECT_TRUE(set_->calls.empty());
    hero_id_ = 1;
    run(0x000C5840);
    EXPECT_EQ(set_flags(), (std::vector<uint32_t>{33, 12, 29, 30, 17, 22}));
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class CheatEntriesDeathTest : public ActorBodiesBench {};

// The two entries just before the per-hero jump tables run into the tables'
// words: nothing calls them.
TEST_F(CheatEntriesDeathTest, TheEntriesBeforeTheJumpTablesAreUnreached) {
    // Each address lies two bytes before its table: 0x000C5826 before 0x000C5828, and 0x000C5906
    // before 0x000C5908.
    expect_unreached({0x000C5826, 0x000C5906});
}

TEST_F(CheatEffects, TogglesAndGains) {
    FakeFn objects(0x000F5750, 0), a(0x00098F10, 0), b(0x00098F20, 0), gain16(0x0009D460, 4), xp(0x0009D3E0, 4),
        hero_xp(0x000D25D0, 0);
    hero_xp.args(2);
    // The effect loads its object from this global, so the planted value must come back in ecx.
    wr32(0x008D2484, 0x7C00);
    run(0x000C5AB0);
    ASSERT_EQ(objects.calls.size(), 1u);
    EXPECT_EQ(objects.calls[0].ecx, 0x7C00u);
    run(0x000C5AC0);
    run(0x000C5AD0);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(b.calls.size(), 1u);
    run(0x000C5AE0);
    ASSERT_EQ(gain16.calls.size(), 1u);
    EXPECT_EQ(gain16.calls[0].ecx, kProgress);
    EXPECT_EQ(gain16.calls[0].arg(0), 1000u);
    hero_id_ = 3;
    run(0x000C5B00);
    ASSERT_EQ(xp.calls.size(), 1u);
    EXPECT_EQ(xp.calls[0].ecx, kProgress);
    EXPECT_EQ(xp.calls[0].arg(0), 1000u);
    // The same gain goes out in two forms: the integer 1000 to the progress object, and the float
    // 1000 with the hero's id to the second routine.
    EXPECT_EQ(hero_xp.calls[0].args, (std::vector<uint32_t>{3, vavodo_bits(1000.0f)}));
}

TEST_F(CheatEffects, HealthAndThePlayersBit) {
    const uint32_t player = actor();
    wr32(0x0043B15C, player);
    FakeFn alive(0, 0), gain(0, 0), add(0x0009D400, 4);
    gain.returns_eax(25);
    add.returns_eax(0x600D);
    FakeVtable(kActorVtable).slot(0x98, alive).slot(0xA4, gain);
    // The result of slot 0x98 is compared as signed: 0 and -1 are handed straight back and nothing
    // is added. With 1, the 25 from slot 0xA4 is passed to the add routine, whose result is
    // returned.
    for (const uint32_t n : {0u, 0xFFFFFFFFu}) {
        alive.returns_eax(n);
        EXPECT_EQ(GuestCall(0x000C5D30).pops(0).result(Result::Eax).run().eax, n);
        EXPECT_TRUE(add.calls.empty());
    }
    alive.returns_eax(1);
    EXPECT_EQ(GuestCall(0x000C5D30).pops(0).result(Result::Eax).run().eax, 0x600Du);
    ASSERT_EQ(add.calls.size(), 1u);
    EXPECT_EQ(add.calls[0].ecx, kProgress);
    EXPECT_EQ(add.calls[0].arg(0), 25u);
    // Every upgrade, then the gain; hero 1 takes each table's first body.
    ImagePlanter()
        .words(0x000C5828, {0x000C577E})
        .words(0x000C5908, {0x000C585E})
        .words(0x000C59D4, {0x000C593E})
        .words(0x000C5A9C, {0x000C5A0E});
    run(0x000C5D90);
    // One call from the direct run above and one from this effect, as slot 0x98 still answers 1.
    EXPECT_EQ(add.calls.size(), 2u);
    // The first upgrades set 8 flags and the first bodies of the four tables 6, 6, 5 and 5, which
    // makes 30.
    EXPECT_EQ(set_->calls.size(), 8u + 6u + 6u + 5u + 5u);
    const uint32_t flags = rd32(player + 0x110);
    EXPECT_EQ(GuestCall(0x000C5D60).pops(0).result(Result::Eax).run().eax, player);
    // Only bit 0 of the word is flipped. Without a player the same call returns 0.
    EXPECT_EQ(rd32(player + 0x110), flags ^ 1u);
    wr32(0x0043B15C, 0);
    EXPECT_EQ(GuestCall(0x000C5D60).pops(0).result(Result::Eax).run().eax, 0u);
}

// A request, or a held scene, selects one of the two off routines; otherwise one of the on
// routines runs. Whether a scene is playing then decides between the scenes and step versions.
// Answers such as 0x100 are nonzero with a zero low byte, so they show that only al is tested.
TEST_F(CheatEffects, TheFrameStepSwitch) {
    FakeFn held_scene(0x00018120, 0), playing(0x00017580, 0), scenes_on(0x00018080, 0), step_on(0x000E3530, 0),
        scenes_off(0x000180F0, 0), step_off(0x000E3610, 0);
    struct Case {
        uint32_t request;
        uint32_t held, playing;
        const FakeFn* want;
    };
    const Case cases[] = {
        {0, 0x100, 0x101, &scenes_on}, {0, 0x100, 0x100, &step_on},  {0, 1, 1, &scenes_off},
        {0, 1, 0, &step_off},          {1, 0x100, 1, &scenes_off},   {1, 0x100, 0, &step_off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request * 100 + c.held + c.playing);
        // The fakes outlive each case, so their calls are cleared before the counts are checked.
        for (FakeFn* f : {&scenes_on, &step_on, &scenes_off, &step_off}) f->calls.clear();
        held_scene.calls.clear();
        wr32(0x004B8B80, c.request);
        held_scene.returns_eax(c.held);
        playing.returns_eax(c.playing);
        run(0x000C5DE0);
        for (const FakeFn* f : {&scenes_on, &step_on, &scenes_off, &step_off})
            EXPECT_EQ(f->calls.size(), f == c.want ? 1u : 0u);
        EXPECT_EQ(held_scene.calls.size(), c.request ? 0u : 1u) << "asked only without a request";
    }
}

}  // namespace
