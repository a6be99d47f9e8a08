// The timed and plain actors, the eight object slots and the in-place
// matrix product on the bench: construction, start, the timer's run and
// switch-off (a tail call into the activate slot), the two running bits,
// the slots' fill and clear by id, and the product's operand order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the guest's timed actor and object slot code on memory laid out by hand. The timer tests
// set period, elapsed time and flags with ready(), advance with step(), and watch the switch-on
// and switch-off arrive as calls to a fake in the actor's vtable. The slot tests fill an owner's
// table of object pointers directly and check which entry the guest code picks. The last test runs
// the matrix product alone.
class TimedActor : public GuestCodeTest {
protected:
    // The vtable is made by hand with only slot 0x30 filled, by the activate fake. A constructor
    // installs the real table in the actor, so ready() has to put this one in before a start or
    // step.
    void SetUp() override {
        GuestCodeTest::SetUp();
        tracker_.emplace(0x000BF8E0, 0);
        activate_.emplace(0x00160300, 4);
        actor_ = heap(0x400);
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x30, *activate_);
    }
    void construct(uint32_t ctor) {
        EXPECT_EQ(GuestCall(ctor).ecx(actor_).pops(0).result(Result::Eax).run().eax, actor_);
    }
    // Sets the period at 0x174, the elapsed time at 0x178 and the flag word at 0x110. The default
    // 0x5000 holds both bits the timer needs to run.
    void ready(float period, float elapsed, uint32_t flags = 0x5000) {
        wr32(actor_, vtable_);
        wrf(actor_ + 0x174, period);
        wrf(actor_ + 0x178, elapsed);
        wr32(actor_ + 0x110, flags);
    }
    // The float goes in as its raw bits. The return address is a fixed marker, so a test can tell
    // whether the activate call was a jump that kept it.
    void step(float dt) { GuestCall(0x0008E0C0).ecx(actor_).args({vavodo_bits(dt)}).ra(0x00012345).pops(4).run(); }

    std::optional<FakeFn> tracker_, activate_;
    uint32_t actor_ = 0, vtable_ = 0;
};

TEST_F(TimedActor, TheConstructorsBuildOnTheActorBase) {
    struct Case {
        uint32_t ctor, table, class_bits;
        bool timer_cleared;
    };
    const Case cases[] = {{0x0008E040, 0x001746D0, 0x200002, true}, {0x0008E100, 0x00174830, 0x80002, false}};
    for (const Case& c : cases) {
        // Fills the fields with a pattern first, which tells a field the constructor cleared from
        // one it left alone. The second constructor must leave period and elapsed time at
        // 0x5A5A5A5A.
        for (uint32_t off = 0x16C; off <= 0x178; off += 4) wr32(actor_ + off, 0x5A5A5A5A);
        const size_t resets = tracker_->count();
        construct(c.ctor);
        EXPECT_EQ(rd32(actor_), c.table) << std::hex << c.ctor;
        EXPECT_EQ(tracker_->count(), resets + 1);
        EXPECT_EQ(tracker_->calls.back().ecx, actor_ + 0x130);
        EXPECT_EQ(rd32(actor_ + 0x124) & c.class_bits, c.class_bits);
        // The other kind's bit must be clear: 0x80000 for the first constructor, 0x200000 for the
        // second. The second runs on the same memory, where the first left 0x200000 set, so the
        // word has to be rewritten and not just added to.
        EXPECT_EQ(rd32(actor_ + 0x124) & (0x280002u & ~c.class_bits), 0u);
        EXPECT_EQ(rd32(actor_ + 0x110) & 0x80000u, 0u);
        EXPECT_EQ(rd32(actor_ + 0x16C), 0u);
        EXPECT_EQ(rd32(actor_ + 0x174), c.timer_cleared ? 0u : 0x5A5A5A5Au);
        EXPECT_EQ(rd32(actor_ + 0x178), c.timer_cleared ? 0u : 0x5A5A5A5Au);
    }
}

TEST_F(TimedActor, TheStartSwitchesOnAndRestartsTheTime) {
    // The old elapsed time of 7.5 shows that the start resets it. The period of 0 then lets the
    // smallest steps test the comparison.
    ready(0.0f, 7.5f);
    GuestCall(0x0008E0A0).ecx(actor_).pops(0).run();
    ASSERT_EQ(activate_->count(), 1u);
    EXPECT_EQ(activate_->calls[0].ecx, actor_);
    EXPECT_EQ(activate_->calls[0].arg(0), 1u);
    EXPECT_EQ(rdf(actor_ + 0x178), 0.0f);
    step(0.0f);
    EXPECT_EQ(activate_->count(), 1u) << "a step of 0 does not pass a period of 0";
    step(0.25f);
    ASSERT_EQ(activate_->count(), 2u) << "the first positive step does";
    EXPECT_EQ(activate_->calls[1].arg(0), 0u);
    EXPECT_EQ(activate_->calls[1].ra, 0x00012345u) << "a tail call returns to the caller";
    // The new time is stored on the step that switches off as well.
    EXPECT_EQ(rdf(actor_ + 0x178), 0.25f);
}

TEST_F(TimedActor, TheTimerRunsOnlyWithBothBits) {
    struct Case {
        uint32_t flags;
        bool runs;
    };
    // 0xFFFFAFFF is all the bits except 0x1000 and 0x4000, so no other flag can stand in for them.
    const Case cases[] = {{0x5000, true}, {0x1000, false}, {0x4000, false}, {0, false}, {0xFFFFAFFF, false}, {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        // A period of 100 keeps 1 + 2 = 3 far below the limit, so a changed time is the only sign
        // of a run and activate is never called.
        ready(100.0f, 1.0f, c.flags);
        step(2.0f);
        EXPECT_EQ(rdf(actor_ + 0x178), c.runs ? 3.0f : 1.0f) << std::hex << c.flags;
    }
    EXPECT_EQ(activate_->count(), 0u);
}

// The switch-off needs a sum strictly above the period. An f32 cannot hold 1 + 1e-9 and rounds it
// to 1.0, so that case passes only if the comparison uses the wider sum before it is stored. A NaN
// on either side compares false and the timer keeps going.
TEST_F(TimedActor, ThePeriodIsComparedWithTheUnroundedSum) {
    struct Case {
        float period, elapsed, dt;
        bool off;
    };
    const Case cases[] = {
        {2.0f, 1.0f, 1.0f, false},        // equal keeps running
        {1.0f, 1.0f, 1e-9f, true},        // rounds back to 1.0 but was above it
        {2.0f, 1.0f, 1.5f, true},
        {2.0f, NAN, 1.0f, false},
        {NAN, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        const size_t before = activate_->count();
        ready(c.period, c.elapsed);
        step(c.dt);
        EXPECT_EQ(activate_->count(), before + (c.off ? 1 : 0)) << c.period << " " << c.elapsed << " " << c.dt;
    }
    ready(1.0f, 1.0f);
    step(1e-9f);
    EXPECT_EQ(rdf(actor_ + 0x178), 1.0f) << "stored as f32";
}

// The owner holds eight object pointers from 0x3D4 to 0x3F0, zero meaning empty; 0x3F4 is the
// first word past them. An object's id is at 0x14.
class ObjectSlots : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        owner_ = heap(0x400);
    }
    uint32_t object(uint32_t id) {
        const uint32_t o = heap(0x40);
        wr32(o + 0x14, id);
        return o;
    }
    uint32_t slot(uint32_t k) const { return rd32(owner_ + 0x3D4 + 4 * k); }
    uint32_t owner_ = 0;
};

// Slots 0, 1, 2 and 5 are taken, so the object must go to 3, the lowest gap, and not behind the
// last one used. Filling 4, 6 and 7 then leaves no room, and the next call returns 0 and changes
// nothing.
TEST_F(ObjectSlots, AnObjectGoesToTheFirstEmptySlot) {
    for (uint32_t k = 0; k < 3; k++) wr32(owner_ + 0x3D4 + 4 * k, object(k));
    wr32(owner_ + 0x3D4 + 20, object(9));
    const uint32_t o = object(5);
    EXPECT_EQ(GuestCall(0x0008D750).ecx(owner_).args({o}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(slot(3), o);
    EXPECT_EQ(slot(4), 0u);
    for (uint32_t k = 4; k < 8; k++) {
        if (k != 5) wr32(owner_ + 0x3D4 + 4 * k, object(k));
    }
    const uint32_t last = slot(7);
    EXPECT_EQ(GuestCall(0x0008D750).ecx(owner_).args({object(6)}).pops(4).result(Result::Eax).run().eax, 0u)
        << "all eight taken";
    EXPECT_EQ(slot(7), last);
    EXPECT_EQ(rd32(owner_ + 0x3F4), 0u) << "nothing past the eighth";
}

// The argument is a new object with id 4 that is in no slot, so the match is by id and not by
// pointer. Slot 0 is empty, and the search has to step over it to reach slot 2.
TEST_F(ObjectSlots, TheFirstObjectOfTheIdIsCleared) {
    const uint32_t a = object(4), b = object(4), other = object(3);
    wr32(owner_ + 0x3D4 + 4, other);
    wr32(owner_ + 0x3D4 + 8, a);
    wr32(owner_ + 0x3D4 + 28, b);
    EXPECT_EQ(GuestCall(0x0008D780).ecx(owner_).args({object(4)}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(slot(2), 0u);
    EXPECT_EQ(slot(7), b) << "only the first";
    EXPECT_EQ(slot(1), other);
    EXPECT_EQ(GuestCall(0x0008D780).ecx(owner_).args({object(4)}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(slot(7), 0u) << "the last slot is searched";
    EXPECT_EQ(GuestCall(0x0008D780).ecx(owner_).args({object(4)}).pops(4).result(Result::Eax).run().eax, 0u);
    wr32(owner_ + 0x3F4, object(8));
    EXPECT_EQ(GuestCall(0x0008D780).ecx(owner_).args({object(8)}).pops(4).result(Result::Eax).run().eax, 0u)
        << "a word past the eighth slot is no slot";
}

TEST_F(ObjectSlots, TheProductKeepsItsOperandOrder) {
    // this = scale 2, the argument a translation: this x argument scales
    // first, so the translation row stays (10, 20, 30).
    const uint32_t m = heap(64), t = heap(64);
    // The step of 20 bytes walks the diagonal: one row of 16 and one cell of 4.
    for (uint32_t i = 0; i < 3; i++) wrf(m + 20 * i, 2.0f);
    wrf(m + 60, 1.0f);
    for (uint32_t i = 0; i < 4; i++) wrf(t + 20 * i, 1.0f);
    wrf(t + 48, 10.0f);
    wrf(t + 52, 20.0f);
    wrf(t + 56, 30.0f);
    GuestCall(0x0008D7C0).ecx(m).args({t}).pops(4).run();
    std::vector<float> got;
    for (uint32_t i = 0; i < 16; i++) got.push_back(rdf(m + 4 * i));
    // The product replaces the matrix in ecx. With the operands swapped the last row would be (20,
    // 40, 60).
    EXPECT_EQ(got, (std::vector<float>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}));
    EXPECT_EQ(rdf(t + 48), 10.0f) << "the argument is left";
}

}  // namespace
