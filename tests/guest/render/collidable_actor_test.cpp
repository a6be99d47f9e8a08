// The collidable object's constructor, position setter and trivial method.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/render/collidable.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
namespace col = render::collidable;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kObjectBase = 0x00097620, kTrackerReset = 0x000BF8E0, kSweepInit = 0x0006AEE0;
constexpr uint32_t kSetPosition = 0x000977A0;

class CollidableActor : public GuestCodeTest {};

// The flag word ends with 0x20, 0x40, 0x100, 0x400, 0x800 set and 0x10,
// 0x80000 clear whatever it held; other bits are kept. The base sees the
// object first, the tracker reset runs under the base vtable, the sweep
// record's set-up under the collidable one.
TEST_F(CollidableActor, ConstructorSetsTheCollisionFields) {
    for (const uint32_t before : {0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(before);
        const uint32_t object = heap(0x300);
        for (uint32_t i = 0; i < 0x300; i += 4) wr32(object + i, 0xA5A5A5A5);
        wr32(object + game_object::kFlags, before);
        wr32(object + game_object::kClassFlags, 0x100);
        FakeFn base(kObjectBase, 0), tracker(kTrackerReset, 0), sweep(kSweepInit, 0);
        uint32_t vtable_at_tracker = 0, vtable_at_sweep = 0, class_flags_at_sweep = 0;
        tracker.body([&](const FakeCall&) { vtable_at_tracker = rd32(object); });
        sweep.body([&](const FakeCall&) {
            vtable_at_sweep = rd32(object);
            class_flags_at_sweep = rd32(object + game_object::kClassFlags);
        });
        const GuestCallResult r = GuestCall(0x000DE660).ecx(object).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, object);
        ASSERT_EQ(base.calls.size(), 1u);
        EXPECT_EQ(base.calls[0].ecx, object);
        ASSERT_EQ(tracker.calls.size(), 1u);
        EXPECT_EQ(tracker.calls[0].ecx, object + 0x130);
        ASSERT_EQ(sweep.calls.size(), 1u);
        EXPECT_EQ(sweep.calls[0].ecx, object + 0x170);
        EXPECT_LT(base.calls[0].seq, tracker.calls[0].seq);
        EXPECT_LT(tracker.calls[0].seq, sweep.calls[0].seq);
        EXPECT_EQ(vtable_at_tracker, 0x00174830u);
        EXPECT_EQ(vtable_at_sweep, 0x0017BDF0u);
        EXPECT_EQ(class_flags_at_sweep, 0x102u);
        EXPECT_EQ(rd32(object), 0x0017BDF0u);
        EXPECT_EQ(rd32(object + game_object::kClassFlags), 0x106u);
        const uint32_t flags = rd32(object + game_object::kFlags);
        EXPECT_EQ(flags, before == 0 ? 0xD60u : (0xFFFFFFFFu & ~0x80010u));
        EXPECT_EQ(rd32(object + col::kCategory), 0u);
        EXPECT_EQ(rd32(object + col::kRadius), 0u);
        EXPECT_EQ(rd32(object + 0x16C), 0u);
        EXPECT_EQ(rd32(object + 0x2B0), 0u);
        EXPECT_EQ(rd32(object + 0x2B4), 0xC0000000u);
        EXPECT_EQ(rd32(object + col::kGroupMask), 7u);
        EXPECT_EQ(rd32(object + col::kMass), 0xA5A5A5A5u) << "the mass is not the constructor's";
    }
}

// The position goes to the object's setter with the three words as given;
// then the moved hook runs, and its eax is the result. Reached by address,
// through the replacement's forwarder.
TEST_F(CollidableActor, PositionSetterCallsTheMovedHook) {
    const uint32_t object = heap(0x300), vtable = heap(0x100);
    wr32(object, vtable);
    FakeFn set(kSetPosition, 12), moved(0x00160300, 0);
    FakeVtable(vtable).slot(col::kSlotMoved, moved);
    moved.returns_eax(0x13572468);
    const GuestCallResult r = GuestCall(0x000DE630)
                                  .ecx(object)
                                  .args({0x3F800000, 0xC0400000, 0x7FC00001})
                                  .pops(12)
                                  .result(Result::Eax)
                                  .run();
    ASSERT_EQ(set.calls.size(), 1u);
    EXPECT_EQ(set.calls[0].ecx, object);
    EXPECT_EQ(set.calls[0].args, (std::vector<uint32_t>{0x3F800000, 0xC0400000, 0x7FC00001}));
    ASSERT_EQ(moved.calls.size(), 1u);
    EXPECT_EQ(moved.calls[0].ecx, object);
    EXPECT_LT(set.calls[0].seq, moved.calls[0].seq);
    EXPECT_EQ(r.eax, 0x13572468u);
}

TEST_F(CollidableActor, TrivialMethodAnswersZero) {
    const GuestCallResult r = GuestCall(0x000DE700).ecx(0xFFFFFFFF).args({0xFFFFFFFF}).pops(4).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0u);
}

}  // namespace
