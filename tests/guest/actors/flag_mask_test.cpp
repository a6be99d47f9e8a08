// The brain's event record: the event bit operations over ids at the ends
// of both words with each blocked mask, the initialiser and owner words,
// attaching a machine, and its step with the walk and tick faked (suspension
// by its bit alone, the owner's sign slot, the timed events, the decision
// rules, a change, the one-shot events) and with a real machine's timers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/brain_machine.h"
#include "guest/actors/flag_mask.h"
#include "guest/actors/input_bits.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Each of the three masks has one bit in either 32-bit half, so a routine that handled only one
// word would fail. Event 33 is bit 33 - 32 = 1 of the high word, hence the 0x2 there.
constexpr uint64_t kOneShot = 0x0000000200000080ull;  // events 7 and 33
constexpr uint64_t kEdge = 0x0000000400000100ull;     // events 8 and 34
constexpr uint64_t kKept = 0x0000000800000200ull;     // events 9 and 35

// Each test gets a fresh character and a machine of four like states. The guest routines are
// called by address with the event record in ecx, and the tests write and read that record's
// fields directly in guest memory.
class FlagMask : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        m_ = brain_machine();
        // The last two arguments bound the state's timer: 1.0 to 3.0 is kept as an upper value of
        // 3.0 and a spread of 2.0, from which a draw is subtracted.
        for (uint32_t s = 0; s < 4; s++) add_brain_state(m_, 10.0f, 1.0f, 3.0f);
        // The masks are planted low word first with the high word 4 bytes on, so the expected
        // results rest on the values above.
        ImagePlanter()
            .u32(kOneShotEvents, static_cast<uint32_t>(kOneShot))
            .u32(kOneShotEvents + 4, static_cast<uint32_t>(kOneShot >> 32))
            .u32(kEdgeEvents, static_cast<uint32_t>(kEdge))
            .u32(kEdgeEvents + 4, static_cast<uint32_t>(kEdge >> 32))
            .u32(kKeptEvents, static_cast<uint32_t>(kKept))
            .u32(kKeptEvents + 4, static_cast<uint32_t>(kKept >> 32));
        // This fake is reached through the actor's vtable slot. Its body reads alive_answer_ when
        // called, so a test can change the answer between steps.
        alive_ = std::make_unique<FakeFn>(0, 0);
        alive_->body([this](const FakeCall&) { g_eax = alive_answer_; });
        FakeVtable(kActorVtable).slot(flag_mask::kAliveSlot, *alive_);
    }
    uint32_t f() const {
        return c_.flags;
    }
    void attach(uint32_t machine, uint32_t s) {
        GuestCall(0x00055F00).ecx(f()).args({machine, s}).pops(8).result(Result::None).run();
    }
    // The step takes the frame time as the float's bit pattern on the stack and pops it itself.
    void step(float dt) {
        GuestCall(0x00055D20).ecx(f()).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
    // The step's walk and tick faked.
    void fake_machine() {
        // The walk's first argument is the address of the state word. With walk_to_ at 0 or above
        // the fake writes the new state there and answers 2; at -1 it leaves the word alone and
        // answers 1. The fakes are members so that they outlive this helper.
        walk_ = std::make_unique<FakeFn>(0x00055980, 16);
        walk_->body([this](const FakeCall& c) {
            if (walk_to_ >= 0) wr32(c.arg(0), static_cast<uint32_t>(walk_to_));
            g_eax = walk_to_ >= 0 ? 2 : 1;
        });
        tick_ = std::make_unique<FakeFn>(0x00055C20, 8);
    }
    // Looks only in m_'s table of state pointers, 4 bytes an entry, so it does not serve a second
    // machine that a test attaches.
    uint32_t record(uint32_t s) const {
        return rd32(m_ + brain_machine::kStatePointers + 4 * s);
    }
    Character c_{};
    uint32_t m_ = 0, alive_answer_ = 1;
    int32_t walk_to_ = -1;
    std::unique_ptr<FakeFn> alive_, walk_, tick_;
};

TEST_F(FlagMask, EventOperationsOverIdsAndBlockedMasks) {
    const uint64_t all = ~uint64_t{0};
    // Id 64 is the first past the mask. Its expected bit is 0, because shifting a 64-bit value by
    // 64 is undefined in C++, and so raising or lowering it must change nothing and asking for it
    // must answer 0.
    for (uint32_t id : {0u, 31u, 32u, 63u, 64u}) {
        const uint64_t bit = id < 64 ? uint64_t{1} << id : 0;
        for (uint64_t blocked : {uint64_t{0}, bit, all & ~bit}) {
            SCOPED_TRACE(std::to_string(id) + " blocked " + std::to_string(blocked));
            wr_bits(f() + flag_mask::kBlocked, blocked);
            wr_bits(f() + flag_mask::kEvents, 0);
            GuestCall(0x00055C70).ecx(f()).args({id}).pops(4).result(Result::None).run();
            EXPECT_EQ(rd_bits(f() + flag_mask::kEvents), blocked & bit ? 0 : bit);
            wr_bits(f() + flag_mask::kEvents, all);
            // Lowering takes no notice of the blocked mask: the bit goes in all three cases, while
            // raising above is refused for a blocked event.
            GuestCall(0x00055CB0).ecx(f()).args({id}).pops(4).result(Result::None).run();
            EXPECT_EQ(rd_bits(f() + flag_mask::kEvents), all & ~bit);
            wr_bits(f() + flag_mask::kEvents, all);
            // A blocked event reads as down even with its bit set. The answer is in al alone, so
            // the rest of eax is masked off.
            EXPECT_EQ(GuestCall(0x00055CE0).ecx(f()).args({id}).pops(4).result(Result::Al).run().eax & 0xFF,
                      bit && !(blocked & bit) ? 1u : 0u);
        }
    }
}

TEST_F(FlagMask, InitialiserAndOwnerWords) {
    const uint32_t r = heap(0x44);
    // The filler makes a word the initialiser skips stand out from one it clears. The state
    // becomes 0xFFFFFFFF, and the low events word must still hold the filler afterwards.
    vavodo_fill(r, 0xA5, 0x44);
    EXPECT_EQ(GuestCall(0x00055C50).ecx(r).pops(0).result(Result::Eax).run().eax, r);
    for (uint32_t w : {0x30u, 0x34u, 0x40u, 0x04u, 0x28u, 0x2Cu}) EXPECT_EQ(rd32(r + w), 0u) << w;
    EXPECT_EQ(rd32(r + flag_mask::kState), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(r + flag_mask::kEvents), 0xA5A5A5A5u);
    EXPECT_EQ(GuestCall(0x00055EE0).ecx(r).args({0x1111}).pops(4).result(Result::Eax).run().eax, 0x1111u);
    EXPECT_EQ(rd32(r + flag_mask::kBrain), 0x1111u);
    EXPECT_EQ(GuestCall(0x00055EF0).ecx(r).args({0x2222}).pops(4).result(Result::Eax).run().eax, 0x2222u);
    EXPECT_EQ(rd32(r + flag_mask::kOwner), 0x2222u);
}

TEST_F(FlagMask, AttachAMachine) {
    // Events 0, 2, 33 and 34 make the low word 5 and the high word 6, which are the values looked
    // for in the queued message at 0x28 and 0x2C.
    wr_bits(f() + flag_mask::kEvents, 0x0000000600000005ull);
    wrf(f() + flag_mask::kTimeInState, 2.0f);
    plant_draw(0.25);
    attach(m_, 2);  // timer 3.0 - 2.0 x 0.25
    EXPECT_EQ(rd32(f() + flag_mask::kMachine), m_);
    EXPECT_EQ(rd32(f() + flag_mask::kState), 2u);
    EXPECT_EQ(rdf(f() + flag_mask::kTimer), 2.5f);
    EXPECT_EQ(rdf(f() + flag_mask::kTimeInState), 0.0f);
    std::vector<uint32_t> q = queued(10);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(rd32(q[0] + 0x18), 2u);
    EXPECT_EQ(rd32(q[0] + 0x1C), 0u);
    EXPECT_EQ(rd32(q[0] + 0x20), 2u);
    EXPECT_EQ(rd32(q[0] + 0x28), 5u);
    EXPECT_EQ(rd32(q[0] + 0x2C), 6u);
    EXPECT_EQ(rd32(q[0] + message::kSender), c_.actor);
    // An unchanged seed after the second attach proves that no random number was drawn. The timer
    // shows it too: the other machine's range of 1.0 to 1.0 could not give the 2.5 that stays.
    const uint32_t seed = rd32(kSeed);
    const uint32_t other = brain_machine();
    for (uint32_t s = 0; s < 4; s++) add_brain_state(other, 1.0f, 1.0f, 1.0f);
    attach(other, 3);  // a second machine: replaced silently, no timer drawn
    EXPECT_EQ(rd32(f() + flag_mask::kMachine), other);
    EXPECT_EQ(rd32(f() + flag_mask::kState), 3u);
    EXPECT_EQ(rdf(f() + flag_mask::kTimer), 2.5f);
    EXPECT_EQ(rd32(kSeed), seed);
    EXPECT_EQ(queued(10).size(), 1u);
    // A null machine is ignored, and the one already attached stays in place.
    attach(0, 1);
    EXPECT_EQ(rd32(f() + flag_mask::kMachine), other);
}

TEST_F(FlagMask, SuspensionIsItsBitAlone) {
    fake_machine();
    attach(m_, 1);
    // First the suspending bit by itself, then every bit but that one, so a step that tested the
    // whole word for zero or nonzero would fail one of the passes.
    for (uint32_t flags : {brain::kSuspended, ~brain::kSuspended}) {
        SCOPED_TRACE(flags);
        wr32(c_.brain + brain::kFlags, flags);
        // Written anew on each pass because a running step adds its time: 0.5 + 0.25 = 0.75,
        // against 0.5 when suspended.
        wrf(f() + flag_mask::kTimeInState, 0.5f);
        tick_->calls.clear();
        step(0.25f);
        const bool suspended = flags == brain::kSuspended;
        EXPECT_EQ(rdf(f() + flag_mask::kTimeInState), suspended ? 0.5f : 0.0f + 0.75f);
        EXPECT_EQ(tick_->calls.size(), suspended ? 0u : 1u);
        EXPECT_EQ(alive_->calls.size(), suspended ? 0u : 1u);
        alive_->calls.clear();
    }
}

TEST_F(FlagMask, OwnersSignLowersEvent2) {
    fake_machine();
    attach(m_, 1);
    // The answer counts as signed: 1 and 0x7FFFFFFF keep event 2, while 0 and the two values with
    // the top bit set lower it.
    for (uint32_t answer : {1u, 0x7FFFFFFFu, 0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(answer);
        alive_answer_ = answer;
        wr_bits(f() + flag_mask::kEvents, 0x4);
        // With no time passing the time in state stays 0, below both the event time and the timer,
        // so no timed event disturbs the comparison of the whole mask.
        step(0.0f);
        EXPECT_EQ(rd_bits(f() + flag_mask::kEvents), static_cast<int32_t>(answer) > 0 ? 0x4u : 0u);
        EXPECT_EQ(alive_->calls.back().ecx, c_.actor);
    }
}

TEST_F(FlagMask, TimedEvents) {
    fake_machine();
    attach(m_, 1);
    wrf(record(1) + brain_state::kEventTime, 1.0f);
    // The time given is the one reached after the step, and both comparisons are strict. At 1.25
    // against an event time of 1.0 event 3 (0x8) rises; at exactly 1.0 neither does. Event 4
    // (0x10) does the same against the timer, and each is held back only by its own blocked bit.
    const struct {
        const char* what;
        float time, timer;
        uint32_t blocked, raised;
    } cases[] = {
        {"neither passed", 0.75f, 1.5f, 0, 0}, {"at both", 1.0f, 1.0f, 0, 0},
        {"event 3", 1.25f, 1.5f, 0, 0x8},      {"event 3 blocked", 1.25f, 1.5f, 0x8, 0},
        {"event 4", 0.75f, 0.5f, 0, 0x10},     {"event 4 blocked", 0.75f, 0.5f, 0x10, 0},
        {"both", 1.25f, 1.0f, 0, 0x18},        {"other bits blocked", 1.25f, 1.0f, ~0x18u, 0x18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr_bits(f() + flag_mask::kEvents, 0);
        wr32(f() + flag_mask::kBlocked, c.blocked);
        // Starts one step short, so that the 0.25 added below lands exactly on the case's time;
        // these values are all exact in binary.
        wrf(f() + flag_mask::kTimeInState, c.time - 0.25f);
        wrf(f() + flag_mask::kTimer, c.timer);
        step(0.25f);
        EXPECT_EQ(rd32(f() + flag_mask::kEvents) & 0x18u, c.raised);
    }
}

TEST_F(FlagMask, WhenTheMachineDecides) {
    fake_machine();
    attach(m_, 1);
    // Keeps event 4 from rising during the cases, which would alter the events word compared with
    // c.events below.
    wrf(f() + flag_mask::kTimer, 100.0f);
    // Event 34 is in the planted edge mask, and event 12 is in none of the three masks.
    const uint64_t edge = uint64_t{1} << 34, plain = uint64_t{1} << 12;
    // With control bit 0x100 set, any difference between the previous and present events runs the
    // walk. With it clear, only an edge event going from down to up does. 0xFEFF sets the other
    // low 16 bits to show that they do not stand in for 0x100.
    const struct {
        const char* what;
        uint32_t control;
        uint64_t previous, events;
        bool walks;
    } cases[] = {
        {"any change", 0x100, 0, plain, true},
        {"a lowered bit", 0x100, plain, 0, true},
        {"unchanged", 0x100, plain, plain, false},
        {"an edge event raised", 0xFEFF, 0, edge, true},
        {"a plain event raised", 0xFEFF, 0, plain, false},
        {"an edge event lowered", 0, edge, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        walk_->calls.clear();
        tick_->calls.clear();
        wr32(c_.actor + character::kControl, c.control);
        wr_bits(f() + flag_mask::kPrevious, c.previous);
        wr_bits(f() + flag_mask::kEvents, c.events);
        wrf(f() + flag_mask::kTimeInState, 0.0f);
        step(0.125f);
        ASSERT_EQ(walk_->calls.size(), c.walks ? 1u : 0u);
        if (c.walks) {
            // The walk gets the address of the state word, so that it can write the new state,
            // then the events as low and high words, and the actor.
            EXPECT_EQ(walk_->calls[0].args,
                      (std::vector<uint32_t>{f() + flag_mask::kState, static_cast<uint32_t>(c.events),
                                             static_cast<uint32_t>(c.events >> 32), c_.actor}));
        }
        // The events are saved whether or not the walk ran; the next frame's comparison depends on
        // it.
        EXPECT_EQ(rd_bits(f() + flag_mask::kPrevious), c.events);
        ASSERT_EQ(tick_->calls.size(), 1u);  // still the tick
        EXPECT_EQ(tick_->calls[0].ecx, record(1));
        EXPECT_EQ(tick_->calls[0].args, (std::vector<uint32_t>{m_, c_.actor}));
    }
}

TEST_F(FlagMask, AChangeKeepsTheKeptEventsAndDrawsTheTimer) {
    fake_machine();
    attach(m_, 1);
    // State 3 gets a range unlike the others, so the timer shows whose range was used: the old
    // state's 3.0 and 2.0 would give 2.25 instead of 3.25.
    wrf(record(3) + brain_state::kTimerUpper, 4.0f);
    wrf(record(3) + brain_state::kTimerSpread, 2.0f);
    wr32(c_.actor + character::kControl, 0x100);
    // Events 8 to 11 and 32 to 35 are up. The copy taken at the change holds all eight, and only 9
    // and 35, the kept ones, live on in the new state.
    wr_bits(f() + flag_mask::kEvents, 0x0000000F00000F00ull);
    wrf(f() + flag_mask::kTimeInState, 5.0f);
    wrf(f() + flag_mask::kTimer, 100.0f);
    walk_to_ = 3;
    // Planted after the attach, which draws a timer of its own and would have used this value up.
    plant_draw(0.375);
    step(0.125f);
    EXPECT_EQ(rd32(f() + flag_mask::kState), 3u);
    EXPECT_EQ(rd32(f() + flag_mask::kOldState), 1u);
    EXPECT_EQ(rd_bits(f() + flag_mask::kAtChange), 0x0000000F00000F00ull);
    EXPECT_EQ(rd_bits(f() + flag_mask::kEvents), kKept);
    EXPECT_EQ(rdf(f() + flag_mask::kTimer), 3.25f);  // 4.0 - 2.0 x 0.375
    EXPECT_EQ(rdf(f() + flag_mask::kTimeInState), 0.0f);
    // The frame that changes state does not tick, neither the old state nor the new.
    EXPECT_TRUE(tick_->calls.empty());
}

TEST_F(FlagMask, OneShotEventsEndTheFrame) {
    fake_machine();
    attach(m_, 1);
    // Present and previous events are equal, so nothing counts as newly raised, and the only bits
    // to go are 7 and 33 at the end of the step.
    wr_bits(f() + flag_mask::kEvents, ~uint64_t{0});
    wr_bits(f() + flag_mask::kPrevious, ~uint64_t{0});
    step(0.125f);
    EXPECT_EQ(rd_bits(f() + flag_mask::kEvents), ~kOneShot);
}

TEST_F(FlagMask, StateTimersOfARealMachine) {
    // With control bit 0x100 clear, event 4 rising does not set off the walk, as it is not in the
    // edge mask.
    wr32(c_.actor + character::kControl, 0);
    for (const auto& range : {std::pair<float, float>{1.0f, 3.0f}, {2.0f, 2.0f}}) {
        SCOPED_TRACE(range.first);
        const uint32_t m = brain_machine();
        add_brain_state(m, 100.0f, range.first, range.second);
        // Only a record without a machine draws a timer on attaching; otherwise the second pass
        // would keep the first pass's timer.
        wr32(f() + flag_mask::kMachine, 0);
        attach(m, 0);
        const float timer = rdf(f() + flag_mask::kTimer);
        wr_bits(f() + flag_mask::kEvents, 0);
        // The lower end is excluded when the range has a width. With 2.0 to 2.0 the timer is the
        // bound itself, so the check is loosened by 0.001.
        EXPECT_GT(timer, range.first == range.second ? range.first - 0.001f : range.first);
        EXPECT_LE(timer, range.second);
        // Subtracting 0.5 and adding it back is exact for timers in these ranges, so the first
        // step lands on the timer itself and the next 0.0625 passes it.
        wrf(f() + flag_mask::kTimeInState, timer - 0.5f);
        step(0.5f);  // at the timer: not yet
        EXPECT_EQ(rd32(f() + flag_mask::kEvents) & 0x10u, 0u);
        step(0.0625f);
        EXPECT_EQ(rd32(f() + flag_mask::kEvents) & 0x10u, 0x10u);
    }
}

}  // namespace
