// The move controller's frame step with its machine walks, tick, raise and
// animation starts faked: the player's pause, the frozen controller, the
// block timer, the timed inputs, the decision rules by owner kind, the
// change with and without a cell, the special ids, the random pick and its
// bounds, the speed bounds and the one-shot inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "support/unreached_entries.h"
#include "guest/actors/input_bits.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Each mask has one id in the low word and one in the high word, where bit n is id 32 + n, so a
// step that handled just one half would fail.
constexpr uint64_t kOneShot = 0x0000000100000040ull;  // ids 6 and 32
constexpr uint64_t kEdge = 0x0000000400000100ull;     // ids 8 and 34
constexpr uint64_t kKept = 0x0000000800000200ull;     // ids 9 and 35
// These floats are exact in binary, so thresholds and speeds derived from them can be compared for
// equality.
constexpr float kTick = 0.0625f, kLow = 0.375f, kHigh = 3.5f;
constexpr uint32_t kPicks[] = {901, 902, 903, 904, 905};

// Puts a controller in state 1 of a machine with four states, whose animation ids are 600 to 603,
// and runs the real step on it while the routines it calls are fakes that record their arguments.
// A test sets the controller's fields, chooses the walk's outcome through walk_to_, calls step and
// then reads the fields and the recorded calls. The fields are written directly and not through an
// attach, so no message or animation start comes before the first step.
class ActorInputStep : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        m_ = anim_machine();
        for (uint32_t s = 0; s < 4; s++) add_state(m_, 600 + s);
        body_ = heap(0x200);
        ImagePlanter()
            .u32(kOneShotInputs, static_cast<uint32_t>(kOneShot))
            .u32(kOneShotInputs + 4, static_cast<uint32_t>(kOneShot >> 32))
            .u32(kEdgeInputs, static_cast<uint32_t>(kEdge))
            .u32(kEdgeInputs + 4, static_cast<uint32_t>(kEdge >> 32))
            .u32(kKeptInputs, static_cast<uint32_t>(kKept))
            .u32(kKeptInputs + 4, static_cast<uint32_t>(kKept >> 32))
            .f32(step_data::kTickFactor, kTick)
            .f32(step_data::kRateLow, kLow)
            .f32(step_data::kRateHigh, kHigh)
            .f32(step_data::kPickRange, 5.0f)
            .words(step_data::kPickTable, {kPicks[0], kPicks[1], kPicks[2], kPicks[3], kPicks[4]})
            .u32(step_data::kPickIndex, 2)
            .u32(kPlayerCharacter, heap(0x600));
        wr32(in() + input::kMachine, m_);
        wr32(in() + input::kState, 1);
        wr32(in() + input::kAnimation, body_);
        // High enough that input 33, raised once the time in the state passes this threshold,
        // stays out of tests that are not about it.
        wrf(in() + input::kThreshold, 100.0f);
        wrf(c_.actor + character::kRateBase, 0.5f);  // every random rate 0.5
        wrf(c_.actor + character::kRateSpread, 0.0f);
        walk_ = std::make_unique<FakeFn>(0x000528A0, 24);
        // The walk's first argument is the address of the controller's state word. The fake stores
        // the new state there itself and answers 2 for a change, or 1 for none.
        walk_->body([this](const FakeCall& c) {
            if (walk_to_ >= 0) wr32(c.arg(0), static_cast<uint32_t>(walk_to_));
            g_eax = walk_to_ >= 0 ? 2 : 1;
        });
        events_ = std::make_unique<FakeFn>(0x00052960, 24);
        events_->returns_eax(1);
        tick_ = std::make_unique<FakeFn>(0x00052F60, 8);
        raise_ = std::make_unique<FakeFn>(0x00053090, 4);
        start_ = std::make_unique<FakeFn>(0x00086580, 28);
        special_ = std::make_unique<FakeFn>(0x00027600, 4);
    }
    uint32_t in() const {
        return c_.input;
    }
    GuestCallResult step(float dt) {
        return GuestCall(0x00053170).ecx(in()).args({vavodo_bits(dt)}).pops(4).result(Result::Al).run();
    }
    uint32_t record(uint32_t s) const {
        return rd32(m_ + anim::kStateRecords + 4 * s);
    }
    Character c_{};
    uint32_t m_ = 0, body_ = 0;
    // Negative means the walk finds no change. The value stays in force over later steps, so a
    // loop that wants a fresh change must put the state back first.
    int32_t walk_to_ = -1;
    std::unique_ptr<FakeFn> walk_, events_, tick_, raise_, start_, special_;
};

// The pause byte counts only while the actor is the one named at kPlayerCharacter. The step then
// returns the byte itself, 7 and not 1, and leaves the time in the state alone.
TEST_F(ActorInputStep, PlayerPauseStopsOnlyThePlayer) {
    wr8(c_.actor + character::kPlayerPaused, 7);
    wrf(in() + input::kTimeInState, 1.0f);
    step(0.5f);  // not the player: the byte is not read
    EXPECT_EQ(rdf(in() + input::kTimeInState), 1.5f);
    wr32(kPlayerCharacter, c_.actor);
    EXPECT_EQ(step(0.5f).eax & 0xFF, 7u);
    EXPECT_EQ(rdf(in() + input::kTimeInState), 1.5f);
    // The two calls are one tick and one events call from the first frame; the walk was not
    // needed, and the paused frame added nothing.
    EXPECT_EQ(walk_->calls.size() + tick_->calls.size() + events_->calls.size(), 2u);  // the first frame's
    wr8(c_.actor + character::kPlayerPaused, 0);
    step(0.5f);
    EXPECT_EQ(rdf(in() + input::kTimeInState), 2.0f);
}

// Thawing needs input 11 raised and not blocked. A frozen step leaves the time in the state at 0,
// while a thawing one carries on in the same frame and adds its 0.25.
TEST_F(ActorInputStep, FrozenControllerWaitsForInput11) {
    const uint64_t eleven = uint64_t{1} << 11;
    const struct {
        const char* what;
        uint64_t raised, blocked;
        bool thaws;
    } cases[] = {
        {"raised and blocked", eleven, eleven, false},
        {"neither", 0, 0, false},
        {"blocked only", 0, eleven, false},
        {"raised", eleven, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr8(in() + input::kFrozen, 1);
        wr_bits(in() + input::kRaised, c.raised);
        wr_bits(in() + input::kBlocked, c.blocked);
        // A running timer keeps the blocked bits in force. With an expired one the step would
        // clear them, and the case that is both raised and blocked would no longer test the block.
        wrf(in() + input::kBlockTimer, 1.0f);
        wrf(in() + input::kTimeInState, 0.0f);
        step(0.25f);
        EXPECT_EQ(rd8(in() + input::kFrozen), c.thaws ? 0u : 1u);
        EXPECT_EQ(rdf(in() + input::kTimeInState), c.thaws ? 0.25f : 0.0f);
    }
}

// The timer is compared with the planted zero, 0.125, before the frame time is taken off. So
// 0.1250001 still holds the blocks for this frame although it ends near -0.175, and they are
// cleared one frame later. An expired timer is left as it is and not counted down further.
TEST_F(ActorInputStep, BlockTimer) {
    const uint64_t blocked = 0x0000001000000010ull;
    const struct {
        float timer, after;
        bool holds;
    } cases[] = {
        {0.5f, 0.5f - 0.3f, true},
        {0.125f, 0.125f, false},  // the game's zero (planted 0.125): cleared
        {0.1250001f, 0.1250001f - 0.3f, true},
        {-1.0f, -1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer);
        wrf(in() + input::kBlockTimer, c.timer);
        wr_bits(in() + input::kBlocked, blocked);
        step(0.3f);
        // The expected value is subtracted in double and rounded to float once, to match the step
        // bit for bit.
        EXPECT_EQ(rdf(in() + input::kBlockTimer),
                  c.holds ? static_cast<float>(static_cast<double>(c.timer) - 0.3f) : c.timer);
        EXPECT_EQ(rd_bits(in() + input::kBlocked), c.holds ? blocked : 0u);
    }
    // A NaN timer is not greater than the zero, so the blocks are cleared and not held forever. It
    // stands outside the table because NaN never compares equal to itself.
    wrf(in() + input::kBlockTimer, std::nanf(""));
    wr_bits(in() + input::kBlocked, blocked);
    step(0.3f);
    EXPECT_EQ(rd_bits(in() + input::kBlocked), 0u);
}

TEST_F(ActorInputStep, TimedInputs33And30) {
    const uint64_t i33 = uint64_t{1} << 33;
    const uint32_t r1 = record(1);
    const struct {
        const char* what;
        float threshold, duration;
        bool block33, raises33, raises30;
    } cases[] = {
        {"both pass", 0.5f, 0.5f, false, true, true},
        {"33 blocked", 0.5f, 0.5f, true, false, true},
        {"at the thresholds", 1.0f, 1.0f, false, false, false},
        {"duration zero", 0.5f, 0.125f, false, true, false},  // the planted zero
        {"duration NaN", 0.5f, std::nanf(""), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        raise_->calls.clear();
        wr_bits(in() + input::kRaised, 0);
        wr_bits(in() + input::kBlocked, c.block33 ? i33 : 0);
        wrf(in() + input::kBlockTimer, 1.0f);
        wrf(in() + input::kThreshold, c.threshold);
        wrf(r1 + state::kDuration, c.duration);
        wrf(in() + input::kTimeInState, 0.75f);
        step(0.25f);
        // Input 33 shows up in the raised bits although the raise is a fake, so the step sets it
        // directly and has to honor the block itself. Input 30 goes through the raise and is seen
        // only as a recorded call.
        EXPECT_EQ(rd_bits(in() + input::kRaised) & i33, c.raises33 ? i33 : 0u);
        ASSERT_EQ(raise_->calls.size(), c.raises30 ? 1u : 0u);
        if (c.raises30) {
            EXPECT_EQ(raise_->calls[0].arg(0), 30u);
            EXPECT_EQ(raise_->calls[0].ecx, in());
        }
    }
}

// An actor that is not a character walks the machine whenever the raised bits differ from the
// previous frame's, in either direction. A character walks it when control bit 0x100 is set, when
// it is the player, or when an input of the edge mask has newly risen. Id 34 is in that mask and
// id 3 is not, and 0xFEFF sets the low control bits except 0x100.
TEST_F(ActorInputStep, WhenTheMachineDecides) {
    const uint32_t player = rd32(kPlayerCharacter);
    const uint64_t edge = uint64_t{1} << 34, plain = uint64_t{1} << 3;
    const struct {
        const char* what;
        uint32_t kind, control;
        bool is_player;
        uint64_t previous, raised;
        bool walks;
    } cases[] = {
        {"not a character, unchanged", 0, 0, false, plain, plain, false},
        {"not a character, a change", 0, 0, false, 0, plain, true},
        {"not a character, a lowered bit", 0, 0, false, plain, 0, true},
        {"character deciding every frame", game_object::class_flag::kCharacter, 0x100, false, plain, plain, true},
        {"character, other control bits", game_object::class_flag::kCharacter, 0xFEFF, false, edge, 0, false},
        {"the player", game_object::class_flag::kCharacter, 0, true, 0, 0, true},
        {"character, an edge input raised", game_object::class_flag::kCharacter, 0, false, 0, edge, true},
        {"character, a plain input raised", game_object::class_flag::kCharacter, 0, false, 0, plain, false},
        {"character, an edge input lowered", game_object::class_flag::kCharacter, 0, false, edge, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        walk_->calls.clear();
        tick_->calls.clear();
        // Replaces just the character bit and keeps the actor's other class flags.
        wr32(c_.actor + game_object::kClassFlags,
             (rd32(c_.actor + game_object::kClassFlags) & ~game_object::class_flag::kCharacter) | c.kind);
        wr32(c_.actor + character::kControl, c.control);
        wr32(kPlayerCharacter, c.is_player ? c_.actor : player);
        wr_bits(in() + input::kPrevious, c.previous);
        wr_bits(in() + input::kRaised, c.raised);
        wr32(in() + input::kPassA, 0xA1);
        wr32(in() + input::kPassB, 0xB2);
        step(0.1f);
        ASSERT_EQ(walk_->calls.size(), c.walks ? 1u : 0u);
        if (c.walks) {
            const FakeCall& w = walk_->calls[0];
            EXPECT_EQ(w.ecx, m_);
            // The state goes in by address so the walk can change it; the 64 raised bits go as a
            // low and a high word, and the two pass words are handed on unchanged.
            EXPECT_EQ(w.args, (std::vector<uint32_t>{in() + input::kState, static_cast<uint32_t>(c.raised),
                                                     static_cast<uint32_t>(c.raised >> 32), c_.actor, 0xA1, 0xB2}));
        }
        // The previous bits are updated whether or not the machine was walked. Otherwise a plain
        // input on a character would look like a change again in each later frame.
        EXPECT_EQ(rd_bits(in() + input::kPrevious), c.raised);
        ASSERT_EQ(tick_->calls.size(), 1u);  // no change: the tick
        EXPECT_EQ(tick_->calls[0].ecx, record(1));
        EXPECT_EQ(tick_->calls[0].args, (std::vector<uint32_t>{m_, c_.actor}));
    }
}

// A change drops the raised inputs except those that are held or in the kept mask. Raised ids 8 to
// 15 and 32 to 35 leave 8 to 11, which are held, and 35 from the mask; id 9 is in both. The set
// from before the drop is saved in kAtChange, and the held bits are used up.
TEST_F(ActorInputStep, AChangeStartsTheNewStatesAnimation) {
    const uint32_t r2 = record(2);
    wrf(r2 + state::kRate, 2.0f);
    wr8(r2 + state::kLoop, 0);
    add_cell(m_, 1, 2, 40, 0x1FF, 12);  // blend 40, flag 0xFF in its low byte, second 12
    wr_bits(in() + input::kRaised, 0x0000000F0000FF00ull);
    wr_bits(in() + input::kHeld, 0x0000000000000F00ull);
    wrf(in() + input::kTimeInState, 4.0f);
    walk_to_ = 2;
    step(0.1f);
    EXPECT_EQ(rd32(in() + input::kState), 2u);
    EXPECT_EQ(rd32(in() + input::kOldState), 1u);
    EXPECT_EQ(rd_bits(in() + input::kAtChange), 0x0000000F0000FF00ull);
    // Kept through the change: held (ids 8 .. 11) and the kept mask (9, 35).
    EXPECT_EQ(rd_bits(in() + input::kRaised), 0x0000000800000F00ull & ~kOneShot);
    EXPECT_EQ(rd_bits(in() + input::kHeld), 0u);
    EXPECT_EQ(rdf(in() + input::kTimeInState), 0.0f);
    // Taken from the cell's blend of 40 as it stands: 40 x 0.0625 = 2.5.
    EXPECT_EQ(rdf(in() + input::kThreshold), 40 * kTick);
    EXPECT_TRUE(tick_->calls.empty());
    ASSERT_EQ(start_->calls.size(), 1u);
    EXPECT_EQ(start_->calls[0].ecx, c_.actor);
    // n1 = 40 / (2.0 x 0.5), speed 2.0 x 0.5, n2 = 12 / (2.0 x 0.5).
    EXPECT_EQ(start_->calls[0].args, (std::vector<uint32_t>{602, 3, 40, 0xFF, vavodo_bits(1.0f), 0, 12}));
    // The events call still happens in the frame of a change, with the new state and the reduced
    // inputs; it is the tick that is left out.
    ASSERT_EQ(events_->calls.size(), 1u);
    EXPECT_EQ(events_->calls[0].args[0], 2u);
    EXPECT_EQ(events_->calls[0].args[1], 0x00000F00u);  // the inputs after the change
}

// The speed is the state's rate x 0.5, and the first count is the blend, 250 without a cell,
// divided by that speed and cut to an integer: 250 / 0.375 gives 666. The bounds are inclusive. A
// speed outside them is replaced by 1.25 and not clamped, but the count still uses the speed
// before replacement: a rate of 0.5 gives 250 / 0.25 = 1000. Ids 1001 and 1002 call the special
// routine with 0 and 1, and 1005 starts nothing.
TEST_F(ActorInputStep, ChangesByAnimationId) {
    const struct {
        const char* what;
        uint32_t id;
        bool body, cell;
        float rate;
        uint32_t started, special;  // started id (0 none), special argument (9 none)
        uint32_t n1, flag, speed_bits, n2;
    } cases[] = {
        {"no cell", 640, true, false, 1.0f, 640, 9, 500, 0, vavodo_bits(0.5f), 0},
        {"speed below the low bound", 640, true, false, 0.5f, 640, 9, 1000, 0, vavodo_bits(1.25f), 0},
        {"speed at the low bound", 640, true, false, 0.75f, 640, 9, 666, 0, vavodo_bits(0.375f), 0},
        {"speed above the high bound", 640, true, false, 7.5f, 640, 9, 66, 0, vavodo_bits(1.25f), 0},
        {"speed at the high bound", 640, true, false, 7.0f, 640, 9, 71, 0, vavodo_bits(3.5f), 0},
        {"1001", 1001, true, true, 2.0f, 0, 0, 0, 0, 0, 0},
        {"1002", 1002, true, true, 2.0f, 0, 1, 0, 0, 0, 0},
        {"1005", 1005, true, true, 2.0f, 0, 9, 0, 0, 0, 0},
        {"no animation object", 640, false, true, 2.0f, 0, 9, 0, 0, 0, 0},
        {"1004 reuses the last pick", 1004, true, true, 2.0f, 77, 9, 5, 1, vavodo_bits(1.0f), 9},
    };
    // Makes the character walk its machine in each step whatever its inputs, so the walk's planted
    // change is taken.
    wr32(c_.actor + character::kControl, character::kDecideEveryFrame);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case keeps a cell added by one case from being found by the next.
        const uint32_t m = anim_machine();
        for (uint32_t s = 0; s < 4; s++) add_state(m, 600 + s);
        if (c.cell) add_cell(m, 1, 3, 5, 1, 9);
        const uint32_t r3 = rd32(m + anim::kStateRecords + 12);
        wr32(r3 + state::kAnimation, c.id);
        wrf(r3 + state::kRate, c.rate);
        wr32(in() + input::kMachine, m);
        // The case before left the controller in state 3, so the change from 1 to 3 has to be set
        // up again.
        wr32(in() + input::kState, 1);
        wr32(in() + input::kAnimation, c.body ? body_ : 0);
        wr32(in() + input::kLastPick, 77);
        wrf(in() + input::kThreshold, 100.0f);
        wrf(in() + input::kTimeInState, 4.0f);
        start_->calls.clear();
        special_->calls.clear();
        walk_to_ = 3;
        step(0.1f);
        // The time starts over with the change of state, even where no animation is started.
        EXPECT_EQ(rdf(in() + input::kTimeInState), 0.0f);
        ASSERT_EQ(start_->calls.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(start_->calls[0].args,
                      (std::vector<uint32_t>{c.started, 3, c.n1, c.flag, c.speed_bits, 1, c.n2}));
        }
        ASSERT_EQ(special_->calls.size(), c.special != 9 ? 1u : 0u);
        if (c.special != 9) {
            EXPECT_EQ(special_->calls[0].ecx, body_);
            EXPECT_EQ(special_->calls[0].arg(0), c.special);
        }
        // The threshold moves only along with a started animation. It uses the blend before
        // division by the speed: 250 x 0.0625 = 15.625 without a cell, 5 x 0.0625 = 0.3125 with
        // one.
        if (!c.started)
            EXPECT_EQ(rdf(in() + input::kThreshold), 100.0f);
        else
            EXPECT_EQ(rdf(in() + input::kThreshold), (c.cell ? 5 : 250) * kTick);
    }
}

// The new index is the old one + 1 - k, where k is the draw x 5.0 cut to an integer. Index 3 with
// a draw of 0.49 has k = 2 and gives 2. A result of 5 wraps to 0, -1 is held at 0, and the 10 that
// comes from a stale index of 9 ends at the last entry, 4.
TEST_F(ActorInputStep, RandomPickRotatesWithinTheTable) {
    const struct {
        const char* what;
        uint32_t index;
        double u;
        uint32_t after;
    } cases[] = {
        {"one on", 2, 0.0, 3},
        {"wraps at the end", 4, 0.0, 0},
        {"a step back", 2, 0.25, 2},               // k = 1
        {"two back", 3, 0.49, 2},                  // k = 2
        {"below the start: entry 0", 0, 0.49, 0},  // -1, kept inside
        {"an index past the table", 9, 0.0, 4},
    };
    wr32(c_.actor + character::kControl, character::kDecideEveryFrame);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(rd32(m_ + anim::kStateRecords + 12) + state::kAnimation, 1003);
        wr32(in() + input::kState, 1);
        wr32(step_data::kPickIndex, c.index);
        // If the index -1 were used, this word would be started as an animation and the comparison
        // below would fail.
        wr32(step_data::kPickTable - 4, 0xDEAD);  // what the index -1 would read
        start_->calls.clear();
        walk_to_ = 3;
        plant_draw(c.u);
        step(0.1f);
        EXPECT_EQ(rd32(step_data::kPickIndex), c.after);
        // The pick is stored as well as started, because animation id 1004 plays the stored one
        // again.
        EXPECT_EQ(rd32(in() + input::kLastPick), kPicks[c.after]);
        ASSERT_EQ(start_->calls.size(), 1u);
        EXPECT_EQ(start_->calls[0].arg(0), kPicks[c.after]);
    }
}

// One-shot inputs are cleared at the end of the step, after the events call has seen them, so they
// last for one frame's decisions and events and do not fire again in the next.
TEST_F(ActorInputStep, OneShotInputsEndTheFrame) {
    wr_bits(in() + input::kRaised, ~uint64_t{0});
    // With the previous bits equal to the raised ones nothing counts as a change, and the frame
    // runs through without a walk.
    wr_bits(in() + input::kPrevious, ~uint64_t{0});
    step(0.1f);
    EXPECT_EQ(rd_bits(in() + input::kRaised), ~kOneShot);
    ASSERT_EQ(events_->calls.size(), 1u);
    EXPECT_EQ(events_->calls[0].ecx, m_);
    EXPECT_EQ(events_->calls[0].args[0], 1u);
    EXPECT_EQ(events_->calls[0].args[1], 0xFFFFFFFFu);  // before the one-shot clear
}

// GoogleTest runs suites whose names end in DeathTest before the others, hence the separate name
// for the same fixture.
class ActorInputStepDeathTest : public ActorInputStep {};

TEST_F(ActorInputStepDeathTest, InnerEntryIsUnreached) {
    // The address lies 0x92 bytes past the step's own entry at 0x00053170.
    expect_unreached({0x00053202});
}

}  // namespace
