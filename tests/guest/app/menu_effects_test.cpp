// Menu effects: the creation (and a failed slot allocation followed by a
// start and a restart), showing slots at the bound 63/64, stopping, the
// free-slot search, a start (the position scaled about the centre, its
// calls in order, the 65th start), the step (the frame-clock marker, shown
// slots only), the draws, the restarts of both tables (a running, a
// free and an out-of-range slot field) and the tables started hidden.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/front_end_room.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::ElementArray;
using app::MenuEffectEntry;

namespace VAVODO_TEST_FILE {

// The guest address passed as ecx to nearly every routine under test. The fields at its start that
// the tests read are the view, the slot pointer and the depth.
constexpr uint32_t kRecord = ElementArray::kAddress;
// This one value has two uses: it marks a slot's effect field as free, and it is what a start
// answers when no slot can be taken.
constexpr uint32_t kFree = 0xFFFFFFFF;
// The tests only compare this value as it is passed on to the bank routine's fake, which never
// reads through it, so it needs no memory behind it.
constexpr uint32_t kBank = 0x00712340;

// Guest float arguments travel as 32-bit words, so the tests pass and compare the raw bits. That
// makes those comparisons exact, with no rounding tolerance.
uint32_t bits(float f) {
    return vavodo_bits(f);
}

// The fixture replaces the routines the effects code calls with fakes that record ecx, arguments
// and call order. The effects routines themselves run for real unless a test overrides one of them
// locally.
class MenuEffects : public GuestCodeTest {
protected:
    void SetUp() override {
        // The base set-up has to come first because it clears the overrides; a fake made before it
        // would no longer be in place when the test runs.
        GuestCodeTest::SetUp();
        // Centre (300, 200), scales 0.5 and 1.5, entry y scale 0.75.
        ImagePlanter()
            .f32(ElementArray::kCentreX, 300.0f)
            .f32(ElementArray::kCentreY, 200.0f)
            .f32(ElementArray::kScaleX, 0.5f)
            .f32(ElementArray::kScaleY, 1.5f)
            .f32(ElementArray::kEntryYScale, 0.75f)
            .f32(ElementArray::kMenuDepth, 7.5f)
            .f32(ElementArray::kLevelSelectDepth, 9.25f);
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        // The allocation fake answers through g_eax, either with a fresh block of the requested
        // size or with 0 once a test has set pool_fails_.
        pool_->args(1).body([this](const FakeCall& c) { g_eax = pool_fails_ ? 0 : heap(c.arg(0)); });
        first_ = std::make_unique<FakeFn>(0x0003B440, 0);
        emitters_ = std::make_unique<FakeFn>(0x0003B6D0, 0);
        bank_ = std::make_unique<FakeFn>(0x00036740, 0);
        bank_->args(1);
        stop_ = std::make_unique<FakeFn>(0x0003B5D0, 0);
        point_ = std::make_unique<FakeFn>(0x000CAEF0, 16);
        // The third argument is an output pointer. Filling it with 1, 2, 3, 4 gives four distinct
        // words that can be recognised later in the arguments of the placing call.
        point_->body([](const FakeCall& c) {
            for (uint32_t w = 0; w < 4; w++) wrf(c.arg(2) + 4 * w, 1.0f + static_cast<float>(w));
        });
        start_ = std::make_unique<FakeFn>(0x00036C50, 0);
        start_->args(2);
        rotate_ = std::make_unique<FakeFn>(0x00025800, 12);
        // The matrix is checked during the call, because it must be an identity before the
        // rotation and its memory may be reused afterwards. Elements 0, 5, 10 and 15 must be 1.0f
        // (0x3F800000) and the rest 0. The result is and-ed in, so a single bad call leaves
        // identity_ false for the whole test.
        rotate_->body([this](const FakeCall& c) {
            for (uint32_t e = 0; e < 16; e++) identity_ &= rd32(c.ecx + 4 * e) == (e % 5 == 0 ? 0x3F800000u : 0u);
        });
        place_ = std::make_unique<FakeFn>(0x0003B820, 20);
        view_ = heap(0x710);
    }
    // Runs the creation and then reads back the slot array's address, which the other helpers
    // depend on. After a failed allocation slots_ is 0, so slot() gives no usable address.
    void create() {
        GuestCall(0x000CB0B0).ecx(kRecord).args({kBank, view_}).pops(8).result(Result::None).run();
        slots_ = rd32(kRecord + ElementArray::kSlots);
    }
    uint32_t slot(uint32_t n) const { return ElementArray::slot(slots_, n); }
    // Starts an effect at a screen position and returns the slot index it took, or kFree when all
    // are busy. The casts keep negative coordinates as two's complement words, and the callee pops
    // all four arguments, 16 bytes.
    static uint32_t start(uint32_t effect, int32_t x, int32_t y, uint32_t angles) {
        return GuestCall(0x000CB2A0)
            .ecx(kRecord)
            .args({effect, static_cast<uint32_t>(x), static_cast<uint32_t>(y), angles})
            .pops(16)
            .result(Result::Eax)
            .run()
            .eax;
    }
    static uint32_t entry(uint32_t table, uint32_t n) { return table + MenuEffectEntry::kBytes * n; }
    // Fills one table entry completely. The first angle depends on n, so neighbouring entries
    // differ, and the slot field is given by the caller because the restart's behaviour turns on
    // it.
    static void plant_entry(uint32_t table, uint32_t n, uint32_t effect, int32_t x, int32_t y, uint32_t slot) {
        const uint32_t e = entry(table, n);
        wr32(e + MenuEffectEntry::kEffect, effect);
        wr32(e + MenuEffectEntry::kX, static_cast<uint32_t>(x));
        wr32(e + MenuEffectEntry::kY, static_cast<uint32_t>(y));
        wrf(e + MenuEffectEntry::kAngles, 0.25f * static_cast<float>(n));
        wrf(e + MenuEffectEntry::kAngles + 4, -1.0f);
        wrf(e + MenuEffectEntry::kAngles + 8, 2.0f);
        wr32(e + MenuEffectEntry::kSlot, slot);
    }
    uint32_t view_ = 0, slots_ = 0;
    bool pool_fails_ = false, identity_ = true;
    std::unique_ptr<FakeFn> pool_, first_, emitters_, bank_, stop_, point_, start_, rotate_, place_;
};

TEST_F(MenuEffects, Create) {
    // Clears the depth first, so that the 7.5 checked below can only have been stored by the
    // creation.
    wr32(kRecord + ElementArray::kDepth, 0);
    create();
    ASSERT_NE(slots_, 0u);
    EXPECT_EQ(rd32(kRecord + ElementArray::kView), view_);
    EXPECT_EQ(rdf(kRecord + ElementArray::kDepth), 7.5f);
    ASSERT_EQ(pool_->calls.size(), 1u);
    // One allocation holds the whole array: 0x3400 is 13312 bytes, which is 208 for each of the 64
    // slots.
    EXPECT_EQ(pool_->calls[0].arg(0), 0x3400u);
    ASSERT_EQ(first_->calls.size(), 1u);
    EXPECT_EQ(first_->calls[0].ecx, slots_);
    ASSERT_EQ(emitters_->calls.size(), 64u);
    for (uint32_t n = 0; n < 64; n++) {
        // The emitter set-up runs once per slot in index order, and each slot ends up hidden and
        // free, so the first start after a creation takes slot 0.
        EXPECT_EQ(emitters_->calls[n].ecx, slot(n));
        EXPECT_EQ(rd8(slot(n) + ElementArray::kActive), 0u);
        EXPECT_EQ(rd32(slot(n) + ElementArray::kEffect), kFree);
    }
    ASSERT_EQ(bank_->calls.size(), 1u);
    EXPECT_EQ(bank_->calls[0].arg(0), kBank);
    // The bank is loaded only after the last slot has been set up; the sequence numbers compare
    // calls across different fakes.
    EXPECT_LT(emitters_->calls.back().seq, bank_->calls[0].seq);
}

TEST_F(MenuEffects, WithoutSlots) {
    // Must be set before create(), since the allocation happens inside it.
    pool_fails_ = true;
    testing::internal::CaptureStderr();
    create();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[MENUFX] no effect slots"), std::string::npos) << log;
    EXPECT_EQ(slots_, 0u);
    EXPECT_EQ(first_->calls.size() + emitters_->calls.size(), 0u);
    // A failed allocation skips the slot set-up but not the bank, which is still loaded once.
    EXPECT_EQ(bank_->calls.size(), 1u);
    // Every routine does nothing; a start answers 0, which a restart keeps.
    FakeFn update(0x00036D60, 0), draw(0x0003A170, 0);
    EXPECT_EQ(start(3, 10, 10, heap(12)), 0u);
    // Slot 5 is planted so that the 0 expected below must have been written by the restart. Since
    // 5 is a valid index, the restart also has to notice that there is no slot array before it
    // tries to stop anything.
    plant_entry(MenuEffectEntry::kMenuTable, 4, 7, 10, 20, 5);
    GuestCall(0x000CB4C0).ecx(kRecord).args({4}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(entry(MenuEffectEntry::kMenuTable, 4) + MenuEffectEntry::kSlot), 0u);
    GuestCall(0x000CB130).ecx(kRecord).args({0, 1}).pops(8).result(Result::None).run();
    GuestCall(0x000CB160).ecx(kRecord).pops(0).result(Result::None).run();
    GuestCall(0x000CB1D0).ecx(kRecord).args({bits(0.5f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x000CB260).ecx(kRecord).pops(0).result(Result::Eax).run().eax, 0u);
    // The step does not even reach its per-view update when there are no slots, and neither a stop
    // nor a start gets as far as its callees.
    EXPECT_EQ(stop_->calls.size() + point_->calls.size() + start_->calls.size() + update.calls.size(), 0u);
}

// Covers three routines that walk or index the slot array: showing one slot, finding the first
// free one, and stopping all that run.
TEST_F(MenuEffects, ShowAndFind) {
    create();
    struct Case {
        // The index is compared unsigned, so 0xFFFFFFFF is out of range just like 64. Only the low
        // byte of the second argument is stored: 0x1FF leaves 0xFF.
        uint32_t n, byte;
        int32_t shown;  // -1: none changes
    } cases[] = {{63, 1, 63}, {64, 1, -1}, {0, 0x1FF, 0}, {0xFFFFFFFF, 1, -1}, {5, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The filler 0x33 differs from every byte the cases store, so any changed slot shows.
        // Index 64 is included to catch a write one past the bound.
        for (uint32_t n = 0; n < 65; n++) wr8(ElementArray::slot(slots_, n) + ElementArray::kActive, 0x33);
        GuestCall(0x000CB130).ecx(kRecord).args({c.n, c.byte}).pops(8).result(Result::None).run();
        for (uint32_t n = 0; n < 65; n++)
            EXPECT_EQ(rd8(ElementArray::slot(slots_, n) + ElementArray::kActive),
                      static_cast<int32_t>(n) == c.shown ? (c.byte & 0xFF) : 0x33u)
                << n;
    }
    // The first free slot in index order; none when all are busy.
    for (uint32_t n = 0; n < 64; n++) wr32(slot(n) + ElementArray::kEffect, n);
    // The search answers a slot address rather than an index, and 0 when every effect field is in
    // use.
    EXPECT_EQ(GuestCall(0x000CB260).ecx(kRecord).pops(0).result(Result::Eax).run().eax, 0u);
    wr32(slot(37) + ElementArray::kEffect, kFree);
    wr32(slot(62) + ElementArray::kEffect, kFree);
    // With 37 and 62 both free, the lower index wins.
    EXPECT_EQ(GuestCall(0x000CB260).ecx(kRecord).pops(0).result(Result::Eax).run().eax, slot(37));
    // Stopping: the running slots only.
    wr8(slot(2) + ElementArray::kActive, 1);
    GuestCall(0x000CB160).ecx(kRecord).pops(0).result(Result::None).run();
    // 64 slots less the two free ones, 37 and 62, gives 62 stop calls, made in index order from
    // slot 0 to slot 63.
    ASSERT_EQ(stop_->calls.size(), 62u);
    EXPECT_EQ(stop_->calls[0].ecx, slot(0));
    EXPECT_EQ(stop_->calls[61].ecx, slot(63));
    for (uint32_t n = 0; n < 64; n++) EXPECT_EQ(rd32(slot(n) + ElementArray::kEffect), kFree);
    // Stopping a running slot hides it as well as freeing it.
    EXPECT_EQ(rd8(slot(2) + ElementArray::kActive), 0u);
}

TEST_F(MenuEffects, StartAtAScreenPosition) {
    create();
    const uint32_t angles = heap(12);
    wrf(angles, 0.5f);
    wrf(angles + 4, -0.25f);
    wrf(angles + 8, 3.0f);
    // Occupies slot 0, so the start below must pass over it, take slot 1 and answer 1.
    wr32(slot(0) + ElementArray::kEffect, 9);
    FakeFn* order[] = {point_.get(), start_.get(), rotate_.get(), place_.get()};
    // x' = 300 + 0.5 (x - 300), y' = 200 + 1.5 (y - 200), truncated.
    EXPECT_EQ(start(17, 100, 100, angles), 1u);
    EXPECT_EQ(call_order({order[0], order[1], order[2], order[3]}),
              (std::vector<uint32_t>{0xCAEF0, 0x36C50, 0x25800, 0x3B820}));
    EXPECT_EQ(point_->calls[0].ecx, view_);
    // With x = 100 the scaled value is 300 + 0.5 x (-200) = 200, and with y = 100 it is 200 + 1.5
    // x (-100) = 50.
    EXPECT_EQ(point_->calls[0].arg(0), 200u);
    EXPECT_EQ(point_->calls[0].arg(1), 50u);
    // The depth is the one the creation stored in the record, not an argument of the start.
    EXPECT_EQ(point_->calls[0].arg(3), bits(7.5f));
    EXPECT_EQ(start_->calls[0].args, (std::vector<uint32_t>{slot(1), 17}));
    EXPECT_TRUE(identity_);
    EXPECT_EQ(rotate_->calls[0].args, (std::vector<uint32_t>{bits(0.5f), bits(-0.25f), bits(3.0f)}));
    // The slot is placed with the four words the point routine wrote, followed by the address of
    // the same matrix that was just rotated.
    EXPECT_EQ(place_->calls[0].ecx, slot(1));
    EXPECT_EQ(place_->calls[0].args,
              (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), rotate_->calls[0].ecx}));
    EXPECT_EQ(rd8(slot(1) + ElementArray::kActive), 1u);
    EXPECT_EQ(rd32(slot(1) + ElementArray::kEffect), 17u);

    // Truncation is towards zero. x = 299 gives 299.5 and so 299; y = -33 gives 200 - 349.5 =
    // -149.5 and so -149, where rounding down would give -150.
    struct Case {
        int32_t x, y, sx, sy;
    } cases[] = {{299, 201, 299, 201}, {-1, -33, 149, -149}, {901, 0, 600, -100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        point_->calls.clear();
        start(1, c.x, c.y, angles);
        ASSERT_EQ(point_->calls.size(), 1u);
        EXPECT_EQ(static_cast<int32_t>(point_->calls[0].arg(0)), c.sx);
        EXPECT_EQ(static_cast<int32_t>(point_->calls[0].arg(1)), c.sy);
    }
    // Up to 64 slots; the 65th start answers -1 and changes no slot.
    for (uint32_t n = 0; n < 64; n++)
        if (rd32(slot(n) + ElementArray::kEffect) == kFree) start(2, 0, 0, angles);
    // Forgets the calls made while filling the array, so the count below belongs to the 65th start
    // alone.
    start_->calls.clear();
    // Hides the last slot so that a start wrongly reusing it would show, as a successful start
    // sets this byte to 1. Its effect must likewise stay at 2, from the filling loop.
    wr8(slot(63) + ElementArray::kActive, 0);
    EXPECT_EQ(start(5, 0, 0, angles), kFree);
    EXPECT_EQ(start_->calls.size(), 0u);
    EXPECT_EQ(rd8(slot(63) + ElementArray::kActive), 0u);
    EXPECT_EQ(rd32(slot(63) + ElementArray::kEffect), 2u);
}

// The step replaces its time argument by the stored frame time when the argument equals the marker
// value, and passes any other time through unchanged.
TEST_F(MenuEffects, StepShownSlots) {
    ImagePlanter().f32(ElementArray::kFrameTimeMark, 0.125f);
    wrf(ElementArray::kFrameTime, 0.0625f);
    create();
    FakeFn update(0x00036D60, 0), step(0x0003BBE0, 4), group(0x0003B790, 4);
    update.args(1);
    // The creation left every slot hidden, so these three, including both ends of the array, are
    // the only ones the step may touch.
    for (uint32_t n : {0u, 40u, 63u}) wr8(slot(n) + ElementArray::kActive, 1);
    struct Case {
        // Only an exact match with the marker 0.125 is swapped for 0.0625. The next float above
        // it, 0.12500001f, and the negated marker are both passed on bit for bit.
        float dt, t;
    } cases[] = {{0.5f, 0.5f}, {0.125f, 0.0625f}, {0.12500001f, 0.12500001f}, {-0.125f, -0.125f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        update.calls.clear();
        step.calls.clear();
        group.calls.clear();
        GuestCall(0x000CB1D0).ecx(kRecord).args({bits(c.dt)}).pops(4).result(Result::None).run();
        ASSERT_EQ(update.calls.size(), 1u);
        // The update runs once per step for the view, before any slot is stepped and however many
        // slots are shown.
        EXPECT_EQ(update.calls[0].arg(0), view_);
        ASSERT_EQ(step.calls.size(), 3u);
        ASSERT_EQ(group.calls.size(), 3u);
        const uint32_t shown[] = {0, 40, 63};
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(step.calls[i].ecx, slot(shown[i]));
            EXPECT_EQ(step.calls[i].arg(0), bits(c.t));
            EXPECT_EQ(group.calls[i].ecx, slot(shown[i]));
            EXPECT_EQ(group.calls[i].arg(0), 0u);
            // Each shown slot is stepped before its group call, and the slots are visited in index
            // order.
            EXPECT_LT(step.calls[i].seq, group.calls[i].seq);
        }
        EXPECT_LT(update.calls[0].seq, step.calls[0].seq);
    }
}

TEST_F(MenuEffects, StepAndDraw) {
    create();
    // The step is itself replaced here, because this test is only about how the two wrapper
    // routines combine it with the draw and the preparation.
    FakeFn prepare(0x0004F310, 0), step(0x000CB1D0, 4), draw(0x0003A170, 0);
    draw.args(1);
    GuestCall(0x000CB240).ecx(kRecord).args({bits(0.5f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(call_order({&step, &draw}), (std::vector<uint32_t>{0xCB1D0, 0x3A170}));
    EXPECT_EQ(step.calls[0].ecx, kRecord);
    EXPECT_EQ(step.calls[0].arg(0), bits(0.5f));
    EXPECT_EQ(draw.calls[0].arg(0), 0u);
    step.calls.clear();
    draw.calls.clear();
    // This second wrapper prepares the view before doing the same step and draw.
    GuestCall(0x000CB490).ecx(kRecord).args({bits(0.25f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(call_order({&prepare, &step, &draw}), (std::vector<uint32_t>{0x4F310, 0xCB1D0, 0x3A170}));
    EXPECT_EQ(prepare.calls[0].ecx, view_);
    EXPECT_EQ(step.calls[0].arg(0), bits(0.25f));
    // With no view in the record, the wrapper must neither prepare nor step.
    wr32(kRecord + ElementArray::kView, 0);
    prepare.calls.clear();
    step.calls.clear();
    GuestCall(0x000CB490).ecx(kRecord).args({bits(0.25f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(prepare.calls.size() + step.calls.size(), 0u);
}

// A restart stops the slot named in the table entry if that slot is in range and in use, starts
// the effect again, and stores the new slot index in the entry.
TEST_F(MenuEffects, Restarts) {
    create();
    FakeFn begin(0x000CB2A0, 16);
    // The start is faked to answer 12, a value none of the cases plants, so finding it in the
    // entry at the end proves the restart stored the answer.
    begin.returns_eax(12);
    struct Case {
        uint32_t routine, table;
        // True for the routines that take a position as arguments, false for those that use the x
        // and y of the table entry.
        bool at;
        uint32_t slot;
        bool stopped;
    } cases[] = {
        {0x000CB4C0, MenuEffectEntry::kMenuTable, false, 5, true},
        {0x000CB590, MenuEffectEntry::kMenuTable, true, kFree, false},  // no slot: no stop
        {0x000CB590, MenuEffectEntry::kMenuTable, true, 63, true},
        {0x000CB4C0, MenuEffectEntry::kMenuTable, false, 64, false},
        {0x000CB650, MenuEffectEntry::kLevelSelectTable, false, 6, true},
        {0x000CB720, MenuEffectEntry::kLevelSelectTable, true, 7, true},
        {0x000CB720, MenuEffectEntry::kLevelSelectTable, true, 8, false},  // its slot is free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.slot);
        begin.calls.clear();
        stop_->calls.clear();
        for (uint32_t n = 0; n < 64; n++) {
            // Every slot but 8 is in use, so the stop decision depends only on the slot field: 5,
            // 6, 7 and 63 are stopped, 64 and kFree are out of range, and 8 is already free.
            wr32(slot(n) + ElementArray::kEffect, n == 8 ? kFree : 100 + n);
            wr8(slot(n) + ElementArray::kActive, 1);
        }
        plant_entry(c.table, 3, 44, 120, -40, c.slot);
        if (c.at) {
            GuestCall(c.routine).ecx(kRecord).args({3, 10, 80}).pops(12).result(Result::None).run();
        } else {
            GuestCall(c.routine).ecx(kRecord).args({3}).pops(4).result(Result::None).run();
        }
        ASSERT_EQ(stop_->calls.size(), c.stopped ? 1u : 0u);
        if (c.stopped) {
            EXPECT_EQ(stop_->calls[0].ecx, slot(c.slot));
            EXPECT_EQ(rd32(slot(c.slot) + ElementArray::kEffect), kFree);
            EXPECT_EQ(rd8(slot(c.slot) + ElementArray::kActive), 0u);
        }
        const uint32_t e = entry(c.table, 3);
        // The start is made whether or not a slot was stopped. It gets the x unscaled and the
        // angles as an address inside the entry.
        ASSERT_EQ(begin.calls.size(), 1u);
        EXPECT_EQ(begin.calls[0].ecx, kRecord);
        // y x 0.75, truncated: -40 -> -30, 80 -> 60.
        EXPECT_EQ(begin.calls[0].args, (std::vector<uint32_t>{44, c.at ? 10u : 120u,
                                                              c.at ? 60u : static_cast<uint32_t>(-30),
                                                              e + MenuEffectEntry::kAngles}));
        EXPECT_EQ(rd32(e + MenuEffectEntry::kSlot), 12u);
    }
}

TEST_F(MenuEffects, TablesStartHidden) {
    create();
    // Each routine starts a whole table, 39 or 46 entries, sets the depth that belongs to that
    // table, and leaves every started slot hidden.
    struct Case {
        uint32_t routine, table, entries;
        float depth;
    } cases[] = {
        {0x000CB7E0, MenuEffectEntry::kMenuTable, 39, 7.5f},
        {0x000CB880, MenuEffectEntry::kLevelSelectTable, 46, 9.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        for (uint32_t n = 0; n < 64; n++) {
            // Three running slots show that the routine stops everything first: all 64 are free
            // afterwards, so entry n gets slot n.
            wr32(slot(n) + ElementArray::kEffect, n < 3 ? 5 : kFree);
            wr8(slot(n) + ElementArray::kActive, 1);
        }
        // One entry more than the table holds is planted, and its slot field of 0x77 must survive.
        for (uint32_t n = 0; n < c.entries + 1; n++) plant_entry(c.table, n, 200 + n, 300, 200, 0x77);
        point_->calls.clear();
        stop_->calls.clear();
        wrf(kRecord + ElementArray::kDepth, 1.0f);
        GuestCall(c.routine).ecx(kRecord).pops(0).result(Result::None).run();
        EXPECT_EQ(stop_->calls.size(), 3u);
        EXPECT_EQ(rdf(kRecord + ElementArray::kDepth), c.depth);
        ASSERT_EQ(point_->calls.size(), c.entries);
        // The first position already uses the new depth, so the depth is stored before the starts
        // begin.
        EXPECT_EQ(point_->calls[0].arg(3), bits(c.depth));
        for (uint32_t n = 0; n < c.entries; n++) {
            const uint32_t e = entry(c.table, n);
            EXPECT_EQ(rd32(e + MenuEffectEntry::kSlot), n) << n;
            EXPECT_EQ(rd32(slot(n) + ElementArray::kEffect), 200 + n);
            // A start sets this byte to 1, so finding 0 here means each slot was hidden again
            // after its start.
            EXPECT_EQ(rd8(slot(n) + ElementArray::kActive), 0u) << n;
        }
        EXPECT_EQ(rd32(entry(c.table, c.entries) + MenuEffectEntry::kSlot), 0x77u);  // past the table
        // The slot after the last one used was free, so neither the stop nor the starts touched it
        // and its byte keeps the 1 planted above.
        EXPECT_EQ(rd8(slot(c.entries) + ElementArray::kActive), 1u);
        // y = 200 x 0.75 = 150, then 200 + 1.5 (150 - 200) = 125.
        EXPECT_EQ(point_->calls[0].arg(1), 125u);
    }
}

TEST_F(MenuEffects, HiddenStartWithEverySlotBusy) {
    create();
    for (uint32_t n = 0; n < 64; n++) wr32(slot(n) + ElementArray::kEffect, 1);
    FakeFn keep(0x000CB160, 0);  // the stop would free them
    for (uint32_t n = 0; n < 39; n++) plant_entry(MenuEffectEntry::kMenuTable, n, 3, 0, 0, 0);
    // Every start answers -1 here. Taken as an index, that would hide a slot lying just before the
    // array, so the word at that place is saved and compared afterwards.
    const uint32_t before = rd32(slots_ - ElementArray::kSlotBytes + ElementArray::kActive);
    GuestCall(0x000CB7E0).ecx(kRecord).pops(0).result(Result::None).run();
    for (uint32_t n = 0; n < 39; n++)
        EXPECT_EQ(rd32(entry(MenuEffectEntry::kMenuTable, n) + MenuEffectEntry::kSlot), kFree);
    EXPECT_EQ(rd32(slots_ - ElementArray::kSlotBytes + ElementArray::kActive), before);
    // Each start gives up at the slot search, before it reaches the routine that begins the
    // effect.
    EXPECT_EQ(start_->calls.size(), 0u);
}

TEST_F(MenuEffects, ObjectTableFirstWord) {
    const uint32_t table = heap(0x44);
    wr32(table + 4, 0x1234);
    // The routine stores its argument in the first word of the table and answers 1 in al. Only the
    // low byte of eax is the result, hence the mask below.
    const uint32_t eax =
        GuestCall(0x000CB920).ecx(table).args({0xCAFEF00D}).pops(4).result(Result::Al).run().eax;
    EXPECT_EQ(eax & 0xFF, 1u);
    EXPECT_EQ(rd32(table), 0xCAFEF00Du);
    EXPECT_EQ(rd32(table + 4), 0x1234u);
}

}  // namespace
