// The weapon object pool: clearing, adding (a null object, a spent pool),
// placing up to the eighth, the per-frame return at and past the lifetime
// (NaN stays), the release of the objects hung at the points, and the
// running effect's node moved to the free list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "counted_list_fakes.h"
#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "support/unreached_entries.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

// Calls the guest's pool routines by address and reads back the words and lists they leave in
// guest memory. An object goes from add to the idle list, through place to the placed list, and
// back by step once its clock has passed its lifetime. kPlacedCount is a word apart from the
// placed list's own count, so the two are checked separately. The fakes' recorded arguments show
// what each stage did to an object.
const uint32_t kPlacedCount = 0x00439CD8, kPlaced = 0x00439CDC, kIdle = 0x00439CF8;

class WeaponPool : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        lists_ = std::make_unique<CountedListFakes>();
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        // The flag is read at each request, so a test can spend the pool midway; otherwise the
        // node is real guest heap of the size asked for.
        pool_->args(1).body([this](const FakeCall& c) { g_eax = refuse_ ? 0 : heap(c.arg(0)); });
        node_init_ = std::make_unique<FakeFn>(0x000EB600, 0);
        node_init_->body([](const FakeCall& c) {
            // All four words are zeroed, the object word at +0xC among them, so an object found
            // there later was stored after this set-up.
            for (uint32_t i = 0; i < 16; i += 4) wr32(c.ecx + i, 0);
            g_eax = c.ecx;
        });
        activate_ = std::make_unique<FakeFn>(0x00160000, 4);
        position_ = std::make_unique<FakeFn>(0x00160010, 12);
        table()
            .slot(game_object::slot::kActivate, *activate_)
            .slot(game_object::slot::kSetPosition, *position_);
        mode_ = std::make_unique<FakeFn>(0x00091D40, 8);
    }
    void TearDown() override {
        // Left to their destructors, the fakes would outlive WeaponBench::TearDown, since gtest
        // destroys the fixture only after TearDown returns.
        for (auto* f : {&pool_, &node_init_, &activate_, &position_, &mode_}) f->reset();
        lists_.reset();
        WeaponBench::TearDown();
    }
    void add(uint32_t object) { GuestCall(0x0008D670).args({object}).pops(0).result(Result::None).run(); }
    // The point is (x, x + 1, x + 2), which makes a swapped coordinate visible; only the low byte
    // of eax is the answer.
    uint8_t place(float x) {
        const uint32_t p = heap(16);
        wrf(p, x);
        wrf(p + 4, x + 1);
        wrf(p + 8, x + 2);
        return static_cast<uint8_t>(GuestCall(0x0008D600).args({p}).pops(0).result(Result::Al).run().eax);
    }
    void step() { GuestCall(0x0008D6C0).args({0}).pops(0).result(Result::None).run(); }
    std::unique_ptr<CountedListFakes> lists_;
    std::unique_ptr<FakeFn> pool_, node_init_, activate_, position_, mode_;
    bool refuse_ = false;
};

TEST_F(WeaponPool, ClearAddAndTheSpentPool) {
    // Eleven words are marked so that a cleared one differs from one that was 0 before. Seven must
    // become 0; the first of the four in between must keep its mark.
    for (uint32_t a = 0x00439CD8; a < 0x00439D04; a += 4) wr32(a, 0x77);
    EXPECT_EQ(GuestCall(0x0008D5D0).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t a : {0x00439CD8u, 0x00439CDCu, 0x00439CE0u, 0x00439CE4u, 0x00439CF8u, 0x00439CFCu, 0x00439D00u})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(0x00439CE8), 0x77u) << "only the pool's words";
    add(0);
    EXPECT_EQ(pool_->calls.size(), 0u) << "nothing for a null object";
    const uint32_t w = weapon();
    wr32(w + entity::kHitFlags, 0xFFFFFFFF);
    add(w);
    ASSERT_EQ(pool_->calls.size(), 1u);
    EXPECT_EQ(pool_->calls[0].arg(0), 16u);
    EXPECT_EQ(rd32(w + entity::kHitFlags), 0u);
    ASSERT_EQ(activate_->calls.size(), 1u);
    EXPECT_EQ(activate_->calls[0].arg(0), 0u);
    const auto idle = CountedListFakes::nodes(kIdle);
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(rd32(idle[0] + 0xC), w);
    // A spent pool: logged, nothing written or appended.
    refuse_ = true;
    testing::internal::CaptureStderr();
    add(weapon());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WEAPON] no pool node for weapon object"), std::string::npos) << log;
    EXPECT_EQ(CountedListFakes::nodes(kIdle).size(), 1u);
    // Still the call from the first add: without a node the object is not even switched off.
    EXPECT_EQ(activate_->calls.size(), 1u);
}

TEST_F(WeaponPool, PlacementUpToTheEighth) {
    // Ten objects for eight places leave two idle, so the ninth placement is refused by the limit
    // and not by an empty list.
    for (int i = 0; i < 10; i++) add(weapon());
    for (int i = 0; i < 8; i++) EXPECT_EQ(place(float(i)), 1) << i;
    EXPECT_EQ(rd32(kPlaced), 8u);
    EXPECT_EQ(rd32(kPlacedCount), 8u);
    GuestSnapshot before;
    EXPECT_EQ(place(9.0f), 0);
    EXPECT_EQ(CountedListFakes::nodes(kPlaced).size(), 8u);
    EXPECT_EQ(CountedListFakes::nodes(kIdle).size(), 2u);
    ASSERT_EQ(position_->calls.size(), 8u);
    EXPECT_EQ(position_->calls[7].arg(0), float_bits(7.0f));
    EXPECT_EQ(position_->calls[7].arg(2), float_bits(9.0f));
    EXPECT_EQ(activate_->calls.back().arg(0), 1u);
    ASSERT_EQ(mode_->calls.size(), 8u);
    EXPECT_EQ(mode_->calls[0].arg(0), 1u);
    EXPECT_EQ(mode_->calls[0].arg(1), 6u);
}

TEST_F(WeaponPool, EmptyIdleListOrANodeWithoutObject) {
    EXPECT_EQ(place(1.0f), 0);
    EXPECT_EQ(rd32(kPlacedCount), 0u);
    add(weapon());
    wr32(rd32(kIdle + 4) + 0xC, 0);
    // The node changes lists before its object is looked at, so the answer is 0 although the count
    // rises to 1.
    EXPECT_EQ(place(1.0f), 0);
    EXPECT_EQ(rd32(kPlacedCount), 1u) << "the node stays placed";
    EXPECT_EQ(position_->calls.size(), 0u);
    step();  // a placed node without an object is passed over
    EXPECT_EQ(rd32(kPlaced), 1u);
}

TEST_F(WeaponPool, ReturnPastTheLifetime) {
    FakeFn release(0x00090D80, 0);
    // The comparison is a strict clock > lifetime: 4 against 4 stays, the next float above 4 goes
    // back, and -1 against -2 goes back as well. With NaN on either side the comparison is false.
    const struct {
        float clock, life;
        bool returned;
    } cases[] = {{4.0f, 4.0f, false}, {std::nextafter(4.0f, 5.0f), 4.0f, true}, {NAN, 4.0f, false},
                 {1.0f, NAN, false},  {-1.0f, -2.0f, true}};
    uint32_t objects[5];
    for (int i = 0; i < 5; i++) {
        objects[i] = weapon();
        wrf(objects[i] + kExpiryClock, cases[i].clock);
        wrf(objects[i] + kLifetime, cases[i].life);
        add(objects[i]);
        // Placed straight after its add, each object is the sole idle one, so the placed list
        // follows the order of the cases.
        place(0.0f);
    }
    mode_->calls.clear();
    activate_->calls.clear();
    step();
    EXPECT_EQ(rd32(kPlacedCount), 3u);
    EXPECT_EQ(rd32(kPlaced), 3u);
    EXPECT_EQ(rd32(kIdle), 2u);
    ASSERT_EQ(release.calls.size(), 2u);
    EXPECT_EQ(release.calls[0].ecx, objects[1]);
    // Object 4 is reached after object 1 has left the list, so the walk must survive a removal.
    EXPECT_EQ(release.calls[1].ecx, objects[4]);
    ASSERT_EQ(mode_->calls.size(), 2u);
    EXPECT_EQ(mode_->calls[0].arg(0), 0u);
    EXPECT_EQ(mode_->calls[0].arg(1), 0u);
    EXPECT_EQ(activate_->calls[0].arg(0), 0u);
    // A returned node no longer in the placed list stays where it is.
    const uint32_t w = weapon();
    wrf(w + kExpiryClock, 9.0f);
    add(w);
    place(0.0f);
    // Only the list's count is zeroed; kPlacedCount, 3 left plus this one, must stay at 4 through
    // the step.
    wr32(kPlaced, 0);
    step();
    EXPECT_EQ(rd32(kPlacedCount), 4u);
}

TEST_F(WeaponPool, ReleaseOfHungObjects) {
    FakeFn count(0x0003D9B0, 0), stop(0x0008E210, 0);
    // Three points against an array of four: the last entry, 0x103, must stay because the count
    // bounds the loop.
    count.returns_eax(3);
    stop.args(2);
    const uint32_t w = weapon(), objects = heap(16);
    for (uint32_t i = 0; i < 4; i++) wr32(objects + 4 * i, 0x100 + i);
    wr32(w + kAttachSet, heap(16));
    wr32(w + kPointObjects, objects);
    GuestCall(0x00090D80).ecx(w).pops(0).result(Result::None).run();
    ASSERT_EQ(stop.calls.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(stop.calls[i].arg(0), 0x100 + i);
        EXPECT_EQ(stop.calls[i].arg(1), 0u);
        EXPECT_EQ(rd32(objects + 4 * i), 0u);
    }
    EXPECT_EQ(rd32(objects + 12), 0x103u);
    for (uint32_t missing : {kAttachSet, kPointObjects}) {
        const uint32_t w2 = weapon();
        wr32(w2 + kAttachSet, heap(16));
        wr32(w2 + kPointObjects, objects);
        wr32(w2 + missing, 0);
        GuestCall(0x00090D80).ecx(w2).pops(0).result(Result::None).run();
    }
    EXPECT_EQ(stop.calls.size(), 3u);
}

TEST_F(WeaponPool, RunningEffectNodeToTheFreeList) {
    const uint32_t running = 0x0043AD1C, free = 0x0043AD2C, live = 0x0043AC00;
    const uint32_t a = heap(16), b = heap(16), stranger = heap(16);
    CountedListFakes::append(running, a);
    CountedListFakes::append(running, b);
    // Starts at 5 against two listed nodes, so it cannot be mistaken for the list's count; it
    // drops once per node moved, 5 to 4 to 3.
    wr32(live, 5);
    auto release = [](uint32_t node) {
        return GuestCall(0x0008E150).args({node}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(release(stranger), 0u);
    EXPECT_EQ(rd32(live), 5u);
    EXPECT_EQ(rd32(running), 2u);
    // For a null node the answer is the running list's count, here 2, and nothing moves.
    EXPECT_EQ(release(0), 2u);
    release(a);
    EXPECT_EQ(rd32(live), 4u);
    EXPECT_EQ(rd32(running), 1u);
    EXPECT_EQ(CountedListFakes::nodes(free).size(), 1u);
    release(b);
    EXPECT_EQ(release(a), 0u) << "an empty running list answers its count";
    EXPECT_EQ(rd32(live), 3u);
}

class WeaponPoolDeathTest : public WeaponBench {};

TEST_F(WeaponPoolDeathTest, ClosingEntryIsUnreached) { expect_unreached({0x0008D6BE}); }

}  // namespace
