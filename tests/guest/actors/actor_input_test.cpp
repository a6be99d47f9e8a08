// The move controller's own routines: its constructor, the input bit
// operations over ids at the ends of both words and past them with each
// blocked mask, the animation object and the block, attaching a machine to
// a new and to an equipped controller, and selecting a state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game_bodies.h"
#include "guest/actors/input_bits.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Provides a character's controller, a machine of four states with animation ids 700 to 703, and a
// fake in place of the animation object's start routine. The machine and the animation object are
// created but not set on the controller, so each test chooses how much is in place before it
// attaches or selects. Messages go to the real queue and are read back with queued(9), while
// starts are read from the fake's recorded calls.
class ActorInput : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        m_ = anim_machine();
        for (uint32_t s = 0; s < 4; s++) add_state(m_, 700 + s);
        body_ = heap(0x200);
        start_ = std::make_unique<FakeFn>(0x000259F0, 28);
        start_->returns_eax(1);
    }
    uint32_t in() const {
        return c_.input;
    }
    void attach(uint32_t machine, uint32_t s) {
        GuestCall(0x00053560).ecx(in()).args({machine, s}).pops(8).result(Result::None).run();
    }
    Character c_{};
    uint32_t m_ = 0, body_ = 0;
    std::unique_ptr<FakeFn> start_;
};

TEST_F(ActorInput, ConstructorValues) {
    const uint32_t c = heap(0x80);
    vavodo_fill(c, 0xA5, 0x80);
    EXPECT_EQ(GuestCall(0x00052FB0).ecx(c).pops(0).result(Result::Eax).run().eax, c);
    for (uint32_t w :
         {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu, 0x20u, 0x40u, 0x48u, 0x4Cu, 0x50u, 0x54u, 0x58u, 0x5Cu})
        EXPECT_EQ(rd32(c + w), 0u) << w;
    // The last pick begins at 152 and not at 0, so reusing it before a first random pick still has
    // an animation id to start.
    EXPECT_EQ(rd32(c + input::kLastPick), 152u);
    EXPECT_EQ(rd8(c + input::kFrozen), 0u);
    EXPECT_EQ(rd32(c + input::kState), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(c + input::kOwner), 0xA5A5A5A5u);  // the character's constructor writes it
}

// Ids past 63 must touch no bit. A processor shift that takes its count modulo 32 would turn 64
// into bit 0 and 95 into bit 31, which is why both are tried.
TEST_F(ActorInput, BitOperationsOverIdsAndBlockedMasks) {
    const uint64_t all = ~uint64_t{0};
    for (uint32_t id : {0u, 31u, 32u, 63u, 64u, 95u}) {
        // The guard is needed in the test as well, since C++ leaves a 64-bit shift by 64 or more
        // undefined.
        const uint64_t bit = id < 64 ? uint64_t{1} << id : 0;
        // No block, a block on this id alone, and a block on all the others, which must not affect
        // this id.
        for (uint64_t blocked : {uint64_t{0}, bit, all & ~bit}) {
            SCOPED_TRACE(std::to_string(id) + " blocked " + std::to_string(blocked));
            wr_bits(in() + input::kBlocked, blocked);
            wr_bits(in() + input::kRaised, 0);
            GuestCall(0x00053090).ecx(in()).args({id}).pops(4).result(Result::None).run();
            EXPECT_EQ(rd_bits(in() + input::kRaised), blocked & bit ? 0 : bit);
            wr_bits(in() + input::kRaised, all);
            GuestCall(0x000530D0).ecx(in()).args({id}).pops(4).result(Result::None).run();
            EXPECT_EQ(rd_bits(in() + input::kRaised), all & ~bit);  // blocked or not
            wr_bits(in() + input::kHeld, 0);
            GuestCall(0x00053100).ecx(in()).args({id}).pops(4).result(Result::None).run();
            // Holding ignores the block, as lowering does; raising and the query below respect it.
            EXPECT_EQ(rd_bits(in() + input::kHeld), bit);
            wr_bits(in() + input::kRaised, all);
            // The query wants the bit raised and not blocked, so it can answer 0 while the raised
            // bit itself is still set.
            EXPECT_EQ(GuestCall(0x00053130).ecx(in()).args({id}).pops(4).result(Result::Al).run().eax & 0xFF,
                      bit && !(blocked & bit) ? 1u : 0u);
            wr_bits(in() + input::kRaised, all & ~bit);
            EXPECT_EQ(GuestCall(0x00053130).ecx(in()).args({id}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
        }
    }
}

TEST_F(ActorInput, AnimationObjectAndBlock) {
    EXPECT_EQ(GuestCall(0x00053550).ecx(in()).args({body_}).pops(4).result(Result::Eax).run().eax, body_);
    EXPECT_EQ(rd32(in() + input::kAnimation), body_);
    // The mask comes as its low word and then its high word, so the two arguments join to
    // 0x9ABCDEF012345678.
    GuestCall(0x00053600)
        .ecx(in())
        .args({vavodo_bits(0.75f), 0x12345678, 0x9ABCDEF0})
        .pops(12)
        .result(Result::None)
        .run();
    EXPECT_EQ(rdf(in() + input::kBlockTimer), 0.75f);
    EXPECT_EQ(rd_bits(in() + input::kBlocked), 0x9ABCDEF012345678ull);
}

// With no machine attached before, the attach both queues the entered message and starts the
// animation. The message carries a copy of the raised inputs, low word 3 and high word 5, and the
// two pass words.
TEST_F(ActorInput, AttachToANewControllerAnnouncesAndStarts) {
    wr32(in() + input::kAnimation, body_);
    wr_bits(in() + input::kRaised, 0x0000000500000003ull);
    wr_bits(in() + input::kHeld, 0x77);
    wr32(in() + input::kPassA, 0xAAAA);
    wr32(in() + input::kPassB, 0xBBBB);
    wrf(in() + input::kTimeInState, 3.5f);
    const uint32_t r2 = rd32(m_ + anim::kStateRecords + 8);
    wr8(r2 + state::kLoop, 0);
    wrf(r2 + state::kRate, 0.875f);
    attach(m_, 2);
    EXPECT_EQ(rd32(in() + input::kMachine), m_);
    EXPECT_EQ(rd32(in() + input::kState), 2u);
    EXPECT_EQ(rd_bits(in() + input::kHeld), 0u);
    EXPECT_EQ(rdf(in() + input::kTimeInState), 0.0f);
    EXPECT_EQ(rdf(in() + input::kThreshold), 0.25f);
    const std::vector<uint32_t> q = queued(9);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(rd32(q[0] + 0x18), 2u);
    EXPECT_EQ(rd32(q[0] + 0x1C), 0u);  // entered
    EXPECT_EQ(rd32(q[0] + 0x20), 2u);  // the record itself as the other state
    EXPECT_EQ(rd32(q[0] + message::kSender), c_.actor);
    EXPECT_EQ(rd32(q[0] + message::kRecipient), m_);
    EXPECT_EQ(rd32(q[0] + 0x28), 3u);
    EXPECT_EQ(rd32(q[0] + 0x2C), 5u);
    EXPECT_EQ(rd32(q[0] + 0x24), 0xAAAAu);
    EXPECT_EQ(rd32(q[0] + 0x30), 0xBBBBu);
    ASSERT_EQ(start_->calls.size(), 1u);
    // The call goes to the animation object, not to the actor as in the frame step. The speed is
    // the record's rate of 0.875 as it stands, and the 250 is not divided by it.
    const FakeCall& s = start_->calls[0];
    EXPECT_EQ(s.ecx, body_);
    EXPECT_EQ(s.args, (std::vector<uint32_t>{702, 3, 250, 0, vavodo_bits(0.875f), 0, 0}));
}

// Replacing a machine, or attaching without an animation object, still sets the state and
// threshold and clears the held inputs, but queues no message and starts nothing. A caller that
// swaps machines therefore gets no entered message for the new state.
TEST_F(ActorInput, AttachQuietCases) {
    const uint32_t other = anim_machine();
    for (uint32_t s = 0; s < 4; s++) add_state(other, 800 + s);
    const struct {
        const char* what;
        uint32_t before, animation;  // the machine already attached, the animation object
    } cases[] = {{"equipped controller", m_, 1}, {"no animation object", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(in() + input::kMachine, c.before);
        wr32(in() + input::kAnimation, c.animation ? body_ : 0);
        wr_bits(in() + input::kHeld, 0x55);
        attach(other, 3);
        EXPECT_EQ(rd32(in() + input::kMachine), other);
        EXPECT_EQ(rd32(in() + input::kState), 3u);
        EXPECT_EQ(rd_bits(in() + input::kHeld), 0u);
        EXPECT_EQ(rdf(in() + input::kThreshold), 0.25f);
        EXPECT_TRUE(queued(9).empty());
        EXPECT_TRUE(start_->calls.empty());
    }
    const GuestSnapshot before;
    // A zero machine is turned away before any field is written, so the state 1 passed with it is
    // not stored either.
    attach(0, 1);  // no machine: nothing
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
}

TEST_F(ActorInput, SelectAState) {
    wr32(in() + input::kAnimation, body_);
    attach(m_, 1);
    // Empties the queue, so the attach's own entered message is not counted among those of the
    // selection.
    GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
    start_->calls.clear();
    wrf(c_.actor + character::kRateBase, 0.5f);
    wrf(c_.actor + character::kRateSpread, 0.25f);
    const uint32_t r3 = rd32(m_ + anim::kStateRecords + 12);
    wrf(r3 + state::kRate, 3.0f);
    wrf(in() + input::kTimeInState, 1.5f);
    {
        const GuestSnapshot before;
        const GuestCallResult r = GuestCall(0x00053000).ecx(in()).args({0xFFFFFFFF}).pops(4).result(Result::Al).run();
        // The routine returns without setting eax for state -1, so the answer means nothing there
        // and callers must not test it.
        EXPECT_EQ(r.eax, static_cast<uint32_t>(kPoison));  // unchanged
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    }
    plant_draw(0.375);  // rate 0.5 + 0.25 x (2 x 0.375 - 1) = 0.4375
    EXPECT_EQ(GuestCall(0x00053000).ecx(in()).args({3}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(in() + input::kState), 3u);
    EXPECT_EQ(rdf(in() + input::kTimeInState), 1.5f);  // not reset here
    ASSERT_EQ(start_->calls.size(), 1u);
    // The speed is the record's rate times the random rate, 3.0 x 0.4375 = 1.3125, while the 250
    // again stays undivided.
    EXPECT_EQ(start_->calls[0].args, (std::vector<uint32_t>{703, 3, 250, 0, vavodo_bits(1.3125f), 1, 0}));
    // The old state's left message, phase 1, has to come before the new state's entered message,
    // phase 0, so that the handler finishes state 1 before it begins state 3.
    std::vector<uint32_t> q = queued(9);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(rd32(q[0] + 0x18), 1u);
    EXPECT_EQ(rd32(q[0] + 0x1C), 1u);
    EXPECT_EQ(rd32(q[1] + 0x18), 3u);
    EXPECT_EQ(rd32(q[1] + 0x1C), 0u);
    GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
    // Selecting the current state again queues its entered message with itself as the other state,
    // and no left message, so a handler can see two entries in a row.
    GuestCall(0x00053000).ecx(in()).args({3}).pops(4).result(Result::Al).run();  // the current state
    q = queued(9);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(rd32(q[0] + 0x18), 3u);
    EXPECT_EQ(rd32(q[0] + 0x20), 3u);
    EXPECT_EQ(rd32(q[0] + 0x1C), 0u);
}

}  // namespace
