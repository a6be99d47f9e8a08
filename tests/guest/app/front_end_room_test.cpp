// The front-end room: the set-up (places reset in order, the lights, a
// failed allocation), the key lookup at its bounds, the queries and
// actions on a place and on a missing one, the update of one place (not
// shown, culled, stepped with its weapon objects) and of every keyed place,
// the frame's update and draw, and the idle animations (the count bound,
// a key no place carries).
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
#include "support/unreached_entries.h"

using namespace vavodo_test;
using app::FrontEndRoom;
using app::FrontEndView;
using app::RoomItem;
using app::RoomModel;

namespace VAVODO_TEST_FILE {

// Calls the guest routines of the front-end room by address and checks what they return, write to
// guest memory and pass on. Room plants an array of keyed places at the room's fixed address, and
// the routines then run with that room in ecx. What they call further down is replaced by FakeFn
// objects, which record arguments and decide answers, so a test sees one layer at a time.
// RoomSetUp lets the guest set-up build the places itself, while RoomUpdate adds a cull answer and
// weapon objects reached through a planted table.
constexpr uint32_t kRoom = FrontEndRoom::kAddress;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kFree = 0xFFFFFFFF;

uint32_t bits(float f) {
    return vavodo_bits(f);
}

class Room : public GuestCodeTest {
protected:
    // A room of count places whose keys are given (-1 free), each shown.
    uint32_t plant(const std::vector<int32_t>& keys, uint32_t spare = 0) {
        // Only the given keys enter the room's count; the spare places lie behind them in the same
        // allocation. A test can give a spare place a valid key and so catch a walk that runs past
        // the count.
        const uint32_t count = static_cast<uint32_t>(keys.size());
        items_ = heap((count + spare) * RoomItem::kBytes);
        wr32(kRoom + FrontEndRoom::kItems, items_);
        wr32(kRoom + FrontEndRoom::kCount, count);
        view_ = heap(0x710);
        wr32(kRoom + FrontEndRoom::kView, view_);
        for (uint32_t n = 0; n < count + spare; n++) {
            const uint32_t item = RoomItem::at(items_, n);
            wr32(item + RoomItem::kKey, n < count ? static_cast<uint32_t>(keys[n]) : kFree);
            wr8(item + RoomItem::kShown, 1);
            wr32(item + RoomItem::kUpdateFlags, 2);
            // Each place gets a value of its own, so an answer taken from the wrong place shows:
            // place 2 holds 3.0.
            wrf(item + RoomItem::kPlaceValue, 1.0f + static_cast<float>(n));
        }
        return items_;
    }
    uint32_t item(uint32_t n) const { return RoomItem::at(items_, n); }
    // Puts the room in ecx and the arguments on the stack. pops is the number of bytes the routine
    // removes itself, four for each argument, so {key, 0} goes with 8. The whole eax comes back
    // even for Result::Al, so a caller that wants the byte alone masks it with 0xFF.
    static uint32_t call(uint32_t address, std::initializer_list<uint32_t> args, uint32_t pops, Result r) {
        return GuestCall(address).ecx(kRoom).args(args).pops(pops).result(r).run().eax;
    }
    uint32_t items_ = 0, view_ = 0;
};

// Keys and positions are made to differ, so a lookup that used the key as an index would fail: key
// 5 must give place 7. The free place 5 must not answer to key -1, though its key word is equal.
TEST_F(Room, FindByKey) {
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 12; k++) keys.push_back(k);
    keys[5] = -1;
    keys[7] = 5;  // key 5 carried by place 7, key 7 by none
    plant(keys, 1);
    wr32(item(12) + RoomItem::kKey, 12);  // past the count
    struct Case {
        int32_t key;
        int32_t place;  // -1: none
    } cases[] = {{0, 0}, {11, 11}, {12, -1}, {-1, -1}, {5, 7}, {7, -1}, {0x7FFFFFFF, -1}, {-2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const uint32_t want = c.place < 0 ? 0 : item(static_cast<uint32_t>(c.place));
        EXPECT_EQ(call(0x000CA290, {static_cast<uint32_t>(c.key)}, 4, Result::Eax), want);
    }
    // The count stays at 12 while the pointer is null, so the lookup has to test the pointer
    // before it reads a key.
    wr32(kRoom + FrontEndRoom::kItems, 0);  // a failed allocation finds nothing
    EXPECT_EQ(call(0x000CA290, {0}, 4, Result::Eax), 0u);
}

// Three ways to miss: key 1 is carried by no place, key 3 is beyond the largest key, and kFree
// equals the key word of place 1 but marks it as unused. In all three the routines give fixed
// answers and leave the places alone.
TEST_F(Room, QueriesWithoutAPlace) {
    plant({0, -1, 2});
    ImagePlanter().f32(0x0018AC38, 1.75f);
    const uint32_t out = heap(16);
    FakeFn anim(0x000259F0, 28), move(0x00025DC0, 12), step(0x00025A80, 12), fade(0x000264E0, 4);
    for (uint32_t key : {1u, 3u, kFree}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(call(0x000CA430, {key, 0}, 8, Result::Eax), 0u);
        GuestCallResult r = GuestCall(0x000CA460).ecx(kRoom).args({key}).pops(4).result(Result::X87).run();
        EXPECT_EQ(r.st0, 1.75);
        // The pattern makes an unwritten word visible, since a fresh block might hold the expected
        // zeros anyway.
        for (uint32_t o = 0; o < 16; o += 4) wr32(out + o, 0x5A5A5A5A);
        EXPECT_EQ(call(0x000CA670, {out, key}, 8, Result::Eax), out);
        EXPECT_EQ(rd32(out), 0u);
        EXPECT_EQ(rd32(out + 4), 0u);
        EXPECT_EQ(rd32(out + 8), 0u);
        EXPECT_EQ(rd32(out + 12), kOne);
        for (uint32_t o = 0; o < 16; o += 4) wr32(out + o, 0x5A5A5A5A);
        EXPECT_EQ(call(0x000CAA50, {out, key}, 8, Result::Eax), out);
        EXPECT_EQ(rd32(out + 4), 0u);
        EXPECT_EQ(rd32(out + 12), kOne);
        EXPECT_EQ(call(0x000CA960, {key, 34, 1, 0}, 16, Result::Al) & 0xFF, 0u);
        EXPECT_EQ(call(0x000CA9A0, {key}, 4, Result::Al) & 0xFF, 1u);
        EXPECT_EQ(call(0x000CA9E0, {key}, 4, Result::Eax), kFree);
        EXPECT_EQ(call(0x000CAA10, {key, out}, 8, Result::Eax), 0u);
        call(0x000CAAD0, {key, bits(0.5f)}, 8, Result::None);
    }
    EXPECT_EQ(anim.calls.size() + move.calls.size() + step.calls.size() + fade.calls.size(), 0u);
    // Hiding by key -1 must not have reached the free place 1, whose key word is that same value.
    EXPECT_EQ(rd8(item(1) + RoomItem::kShown), 1u);
}

TEST_F(Room, QueriesOnAPlace) {
    plant({0, 1, 2});
    const uint32_t p = item(2), model = heap(0x100), out = heap(16), xyz = heap(12);
    wr32(p + RoomItem::kModel, model);
    for (uint32_t w = 0; w < 4; w++) wrf(p + RoomItem::kPlaceVector + 4 * w, -1.5f + static_cast<float>(w));

    EXPECT_EQ(call(0x000CA430, {2, 0}, 8, Result::Eax), p);
    EXPECT_EQ(rd8(p + RoomItem::kShown), 0u);
    // Only the low byte is kept: 0x1FF is stored as 0xFF.
    EXPECT_EQ(call(0x000CA430, {2, 0x1FF}, 8, Result::Eax), p);
    EXPECT_EQ(rd8(p + RoomItem::kShown), 0xFFu);

    GuestCallResult r = GuestCall(0x000CA460).ecx(kRoom).args({2}).pops(4).result(Result::X87).run();
    EXPECT_EQ(r.st0, 3.0);

    EXPECT_EQ(call(0x000CA670, {out, 2}, 8, Result::Eax), out);
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rdf(out + 4 * w), -1.5f + static_cast<float>(w));

    // The model's words: +0xB0 = 1 is finished, any other value is not.
    struct Done {
        // The whole word is compared with 1. The 2 shows that nonzero is not enough, and 0x101
        // that the low byte is not looked at alone.
        uint32_t word, al;
    } done[] = {{1, 1}, {0, 0}, {2, 0}, {0x101, 0}};
    for (const Done& d : done) {
        wr32(model + RoomModel::kFinished, d.word);
        EXPECT_EQ(call(0x000CA9A0, {2}, 4, Result::Al) & 0xFF, d.al) << d.word;
    }
    wr32(model + RoomModel::kAnimation, 160);
    EXPECT_EQ(call(0x000CA9E0, {2}, 4, Result::Eax), 160u);
    // With no model to ask, both queries give the same answers as for a missing place, 1 and -1,
    // instead of reading through a null pointer.
    wr32(item(1) + RoomItem::kModel, 0);  // a place without a model
    EXPECT_EQ(call(0x000CA9A0, {1}, 4, Result::Al) & 0xFF, 1u);
    EXPECT_EQ(call(0x000CA9E0, {1}, 4, Result::Eax), kFree);

    FakeFn anim(0x000259F0, 28);
    anim.returns_eax(0x1234AB01);
    EXPECT_EQ(call(0x000CA960, {2, 501, 7, 9}, 16, Result::Al), 0x1234AB01u);
    ASSERT_EQ(anim.calls.size(), 1u);
    EXPECT_EQ(anim.calls[0].ecx, p);
    // The routine reorders what it is given. From (2, 501, 7, 9) the key becomes the place in ecx,
    // 501 stays first, 9 moves to the third word and 7 to the sixth. The 3, the two zeros and the
    // 1.0 are added by the routine.
    EXPECT_EQ(anim.calls[0].args, (std::vector<uint32_t>{501, 3, 9, 0, kOne, 7, 0}));

    FakeFn move(0x00025DC0, 12);
    wrf(xyz, 1.5f);
    wrf(xyz + 4, -2.5f);
    wrf(xyz + 8, 3.25f);
    EXPECT_EQ(call(0x000CAA10, {2, xyz}, 8, Result::Eax), 1u);
    ASSERT_EQ(move.calls.size(), 1u);
    EXPECT_EQ(move.calls[0].ecx, p);
    EXPECT_EQ(move.calls[0].args, (std::vector<uint32_t>{bits(1.5f), bits(-2.5f), bits(3.25f)}));

    FakeFn step(0x00025A80, 12);
    step.body([](const FakeCall& c) {
        wrf(c.arg(0), 4.0f);
        wrf(c.arg(1), 5.0f);
        wrf(c.arg(2), 6.0f);
    });
    // Cleared because an earlier query left 1.5 here, and the 1.0 checked below must come from
    // this call.
    wr32(out + 12, 0);
    EXPECT_EQ(call(0x000CAA50, {out, 2}, 8, Result::Eax), out);
    ASSERT_EQ(step.calls.size(), 1u);
    EXPECT_EQ(step.calls[0].ecx, p);
    EXPECT_EQ(rdf(out), 4.0f);
    EXPECT_EQ(rdf(out + 4), 5.0f);
    EXPECT_EQ(rdf(out + 8), 6.0f);
    EXPECT_EQ(rd32(out + 12), kOne);
}

TEST_F(Room, PlaceValueFromOpacity) {
    plant({0, 1});
    // A = 0.5, B = 2, C = 1: value = 0.5 + 1.5 (f - 1) x 2.
    ImagePlanter().f32(0x001B165C, 0.5f).f32(0x001B1660, 2.0f).f32(0x00174F48, 1.0f);
    FakeFn fade(0x000264E0, 4);
    // With f = 2 the sum is 0.5 + 1.5 x 1 x 2 = 3.5, and with f = 0 it is 0.5 - 3 = -2.5, so the
    // value is not clamped at A or B. These inputs are exact in binary, which allows a plain
    // equality check.
    struct Case {
        float f, value;
    } cases[] = {{1.0f, 0.5f}, {2.0f, 3.5f}, {0.0f, -2.5f}, {1.25f, 1.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        fade.calls.clear();
        call(0x000CAAD0, {1, bits(c.f)}, 8, Result::None);
        ASSERT_EQ(fade.calls.size(), 1u);
        EXPECT_EQ(fade.calls[0].ecx, item(1));
        EXPECT_EQ(fade.calls[0].arg(0), bits(c.f));
        EXPECT_EQ(rdf(item(1) + RoomItem::kPlaceValue), c.value);
        EXPECT_EQ(rdf(item(0) + RoomItem::kPlaceValue), 1.0f);
    }
}

// Replaces the routines that the room's set-up calls. Bodies that get a pointer copy or check the
// words behind it during the call, since the recorded argument is just the pointer and the memory
// may be reused before the test looks.
class RoomSetUp : public Room {
protected:
    void SetUp() override {
        Room::SetUp();
        scene_ = std::make_unique<FakeFn>(0x000522C0, 0);
        flag_ = std::make_unique<FakeFn>(0x000506A0, 0);
        flag_->args(1);
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) { g_eax = fail_ ? 0 : heap(c.arg(0)); });
        reset_ = std::make_unique<FakeFn>(0x00026A30, 0);
        matrix_ = std::make_unique<FakeFn>(0x00025E10, 4);
        matrix_->body([this](const FakeCall& c) {
            // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix. The flag gathers the
            // calls with &=, so one wrong element in any of them leaves it false.
            for (uint32_t e = 0; e < 16; e++) identity_ok_ &= rd32(c.arg(0) + 4 * e) == (e % 5 == 0 ? kOne : 0);
        });
        word_ = std::make_unique<FakeFn>(0x00025E50, 4);
        position_ = std::make_unique<FakeFn>(0x00025DC0, 12);
        vector_ = std::make_unique<FakeFn>(0x00025E60, 4);
        vector_->body([this](const FakeCall& c) {
            vectors_.push_back({rd32(c.arg(0)), rd32(c.arg(0) + 4), rd32(c.arg(0) + 8), rd32(c.arg(0) + 12)});
        });
        light1_ = std::make_unique<FakeFn>(0x00022B90, 0);
        light1_->args(1).body([this](const FakeCall& c) { lights_.push_back(words(c.arg(0))); });
        light2_ = std::make_unique<FakeFn>(0x00023220, 0);
        light2_->args(1).body([this](const FakeCall& c) { lights_.push_back(words(c.arg(0))); });
    }
    static std::vector<uint32_t> words(uint32_t at) {
        std::vector<uint32_t> v;
        for (uint32_t w = 0; w < 12; w++) v.push_back(rd32(at + 4 * w));
        return v;
    }
    bool fail_ = false, identity_ok_ = true;
    std::vector<std::vector<uint32_t>> vectors_, lights_;
    std::unique_ptr<FakeFn> scene_, flag_, pool_, reset_, matrix_, word_, position_, vector_, light1_, light2_;
};

TEST_F(RoomSetUp, PlacesAndLights) {
    const uint32_t view = heap(0x710);
    EXPECT_EQ(call(0x000CA6D0, {view, 12}, 8, Result::Eax), 1u);
    EXPECT_EQ(rd32(kRoom + FrontEndRoom::kView), view);
    EXPECT_EQ(rd32(kRoom + FrontEndRoom::kCount), 12u);
    EXPECT_EQ(rd8(kRoom + FrontEndRoom::kReady), 1u);
    ASSERT_EQ(pool_->calls.size(), 1u);
    EXPECT_EQ(pool_->calls[0].arg(0), 12u * 480u);
    const uint32_t items = rd32(kRoom + FrontEndRoom::kItems);
    ASSERT_NE(items, 0u);
    EXPECT_EQ(flag_->calls[0].arg(0), 1u);
    // This routine runs once, with the address of the first place, whereas the matrix, word,
    // position and vector routines run for each place in index order.
    ASSERT_EQ(reset_->calls.size(), 1u);
    EXPECT_EQ(reset_->calls[0].ecx, items);
    ASSERT_EQ(matrix_->calls.size(), 12u);
    EXPECT_TRUE(identity_ok_);
    for (uint32_t n = 0; n < 12; n++) {
        SCOPED_TRACE(n);
        const uint32_t p = RoomItem::at(items, n);
        EXPECT_EQ(rd8(p + RoomItem::kArmed), 0u);
        EXPECT_EQ(rd8(p + RoomItem::kShown), 1u);
        EXPECT_EQ(rd32(p + RoomItem::kKey), kFree);
        EXPECT_EQ(rd32(p + RoomItem::kFirstAttachment), 0u);
        EXPECT_EQ(rd32(p + RoomItem::kSecondAttachment), 0u);
        EXPECT_EQ(rd32(p + RoomItem::kUpdateFlags), 2u);
        EXPECT_EQ(rd32(p + RoomItem::kPlaceVector + 12), kOne);
        EXPECT_EQ(rd32(p + RoomItem::kPlaceVector), 0u);
        EXPECT_EQ(rd32(p + RoomItem::kPlaceValue), kOne);
        EXPECT_EQ(matrix_->calls[n].ecx, p);
        EXPECT_EQ(word_->calls[n].ecx, p);
        EXPECT_EQ(word_->calls[n].arg(0), 0u);
        EXPECT_EQ(position_->calls[n].ecx, p);
        EXPECT_EQ(position_->calls[n].args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(vector_->calls[n].ecx, p);
        EXPECT_EQ(vectors_[n], (std::vector<uint32_t>{0, 0, 0, kOne}));
    }
    // The reset needs the block from the pool, so it has to come after it, and the two lights
    // follow. The per-place calls are not in this list; they are matched by index above.
    EXPECT_EQ(call_order({scene_.get(), flag_.get(), pool_.get(), reset_.get(), light1_.get(), light2_.get()}),
              (std::vector<uint32_t>{0x522C0, 0x506A0, 0xE6B50, 0x26A30, 0x22B90, 0x23220}));
    ASSERT_EQ(lights_.size(), 2u);
    const uint32_t h = bits(0.5f);
    EXPECT_EQ(lights_[0], (std::vector<uint32_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, h, h, h}));
    EXPECT_EQ(lights_[1], (std::vector<uint32_t>{1, bits(-100.0f), 0, bits(50.0f), kOne, 0, 0, 0, 0, kOne, kOne, kOne}));
}

// A null block is not reported as an error: the set-up still returns 1, stores the count and sets
// the lights, but runs none of the per-place routines. Later calls therefore meet a count of 8
// with a null pointer and must go by the pointer.
TEST_F(RoomSetUp, FailedAllocationKeepsNoPlaces) {
    fail_ = true;
    wr32(kRoom + FrontEndRoom::kItems, 0x5A5A5A5A);
    EXPECT_EQ(call(0x000CA6D0, {0x1234, 8}, 8, Result::Eax), 1u);
    EXPECT_EQ(rd32(kRoom + FrontEndRoom::kItems), 0u);
    EXPECT_EQ(rd32(kRoom + FrontEndRoom::kCount), 8u);
    EXPECT_EQ(reset_->calls.size() + matrix_->calls.size() + position_->calls.size(), 0u);
    EXPECT_EQ(lights_.size(), 2u);
    // Every key operation then finds nothing and the updates walk nothing.
    FakeFn one(0x000CA2E0, 12), anim(0x000259F0, 28);
    EXPECT_EQ(call(0x000CA290, {0}, 4, Result::Eax), 0u);
    call(0x000CA3D0, {bits(1.0f), 2}, 8, Result::None);
    EXPECT_EQ(GuestCall(0x000CAB50).pops(0).result(Result::Eax).run().eax, 8u);
    EXPECT_EQ(one.calls.size() + anim.calls.size(), 0u);
}

// Adds what the update of one place calls. The cull fake answers with visible_, which a test
// changes between calls. The two fakes with address 0 have no fixed place in the guest code and
// are reached through the table of the weapon objects.
class RoomUpdate : public Room {
protected:
    void SetUp() override {
        Room::SetUp();
        plant({0, 1, -1});
        ImagePlanter().f32(0x00172554, 100.0f);
        bounds_ = std::make_unique<FakeFn>(0x000262B0, 12);
        cull_ = std::make_unique<FakeFn>(0x000F79C0, 12);
        cull_->body([this](const FakeCall&) { g_eax = visible_; });
        step_ = std::make_unique<FakeFn>(0x00026AE0, 4);
        world_ = std::make_unique<FakeFn>(0x00026C20, 8);
        slot1_ = std::make_unique<FakeFn>(0, 4);
        slot3_ = std::make_unique<FakeFn>(0, 12);
        table_ = heap(0x20);
        FakeVtable(table_).slot(0x04, *slot1_).slot(0x0C, *slot3_);
    }
    uint32_t weapon() {
        const uint32_t o = heap(0x20);
        wr32(o, table_);
        return o;
    }
    void update(float dt, uint32_t key, uint32_t flags) {
        call(0x000CA2E0, {bits(dt), key, flags}, 12, Result::None);
    }
    uint32_t visible_ = 1, table_ = 0;
    std::unique_ptr<FakeFn> bounds_, cull_, step_, world_, slot1_, slot3_;
};

// A hidden place and a missing key end the update before the bounds are asked for. A culled place
// gets as far as the cull test, but its model is not stepped.
TEST_F(RoomUpdate, HiddenOrCulledPlaces) {
    wr8(item(1) + RoomItem::kShown, 0);
    update(0.5f, 1, 0);
    update(0.5f, 2, 0);  // no place carries key 2
    EXPECT_EQ(bounds_->calls.size() + cull_->calls.size() + step_->calls.size(), 0u);
    visible_ = 0;
    update(0.5f, 0, 0);
    ASSERT_EQ(bounds_->calls.size(), 1u);
    EXPECT_EQ(bounds_->calls[0].ecx, item(0));
    ASSERT_EQ(cull_->calls.size(), 1u);
    EXPECT_EQ(cull_->calls[0].ecx, view_ + FrontEndView::kCullVolume);
    EXPECT_EQ(cull_->calls[0].arg(0), bounds_->calls[0].arg(0));
    EXPECT_EQ(cull_->calls[0].arg(1), bounds_->calls[0].arg(1));
    EXPECT_EQ(bounds_->calls[0].arg(2), 0u);
    EXPECT_EQ(step_->calls.size() + world_->calls.size(), 0u);
    for (uint32_t v : {1u, 2u}) {  // partly and wholly inside
        visible_ = v;
        step_->calls.clear();
        update(0.5f, 0, 0);
        EXPECT_EQ(step_->calls.size(), 1u) << v;
    }
}

TEST_F(RoomUpdate, StepsTheModelAndItsWeapons) {
    const uint32_t first = weapon(), second = weapon();
    // ticks is dt x 100 and n is dt itself, both cut toward zero: 1.015625 gives 101.5625 and so
    // 101, while -1.5 gives -150 (0xFFFFFF6A) and -1 (0xFFFFFFFF), where rounding down would give
    // -2.
    struct Case {
        float dt;
        uint32_t flags, count, ticks, n;
    } cases[] = {
        {0.25f, 0, 0, 25, 0}, {2.75f, 4, 1, 275, 2}, {1.015625f, 0x80, 2, 101, 1}, {-1.5f, 1, 2, 0xFFFFFF6A, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        step_->calls.clear();
        world_->calls.clear();
        slot1_->calls.clear();
        slot3_->calls.clear();
        // Both words are filled in each case, so with a count of 0 or 1 it is the count that must
        // hold back the rest.
        wr32(item(1) + RoomItem::kFirstAttachment, first);
        wr32(item(1) + RoomItem::kSecondAttachment, second);
        wr32(item(1) + RoomItem::kAttachmentCount, c.count);
        update(c.dt, 1, c.flags);
        ASSERT_EQ(step_->calls.size(), 1u);
        EXPECT_EQ(step_->calls[0].ecx, item(1));
        EXPECT_EQ(step_->calls[0].arg(0), c.ticks);
        ASSERT_EQ(world_->calls.size(), 1u);
        // The place's own flags, planted as 2, are joined with the caller's by OR: 4 gives 6 and
        // 0x80 gives 0x82.
        EXPECT_EQ(world_->calls[0].args, (std::vector<uint32_t>{2 | c.flags, 0}));
        ASSERT_EQ(slot1_->calls.size(), c.count);
        ASSERT_EQ(slot3_->calls.size(), c.count);
        for (uint32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(slot1_->calls[i].ecx, i == 0 ? first : second);
            EXPECT_EQ(slot1_->calls[i].args, (std::vector<uint32_t>{bits(c.dt)}));
            EXPECT_EQ(slot3_->calls[i].ecx, i == 0 ? first : second);
            EXPECT_EQ(slot3_->calls[i].args, (std::vector<uint32_t>{c.n, 1, 1}));
        }
        if (c.count > 0) {
            EXPECT_LT(slot1_->calls[0].seq, slot3_->calls[0].seq);
        }
    }
}

TEST_F(RoomUpdate, AttachmentCountBeyondTheTwoWords) {
    wr32(item(0) + RoomItem::kFirstAttachment, weapon());
    wr32(item(0) + RoomItem::kSecondAttachment, weapon());
    wr32(item(0) + RoomItem::kAttachmentCount, 3);  // the third would be the key word
    // The walk has to stop after the two words and say so on stderr, which is captured to check
    // the message.
    testing::internal::CaptureStderr();
    update(1.0f, 0, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slot1_->calls.size(), 2u);
    EXPECT_NE(log.find("[ROOM] place"), std::string::npos) << log;
}

TEST_F(RoomUpdate, EveryKeyedPlaceAndTheFrame) {
    plant({3, -1, 0, 7});
    FakeFn one(0x000CA2E0, 12);
    call(0x000CA3D0, {bits(0.5f), 6}, 8, Result::None);
    ASSERT_EQ(one.calls.size(), 3u);
    // The order is that of the places, not of the keys, and the free place is passed over. Key 7
    // is updated although there are just four places, so a key may exceed the count.
    const uint32_t keys[] = {3, 0, 7};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(one.calls[i].ecx, kRoom);
        EXPECT_EQ(one.calls[i].args, (std::vector<uint32_t>{bits(0.5f), keys[i], 6}));
    }
    // The routine tested just now becomes a fake itself, so the frame routine is seen handing on
    // its arguments while no place is updated.
    FakeFn prepare(0x0004F310, 0), all(0x000CA3D0, 8), render(0x000522E0, 0);
    render.args(1);
    call(0x000CA930, {bits(0.75f), 2}, 8, Result::None);
    EXPECT_EQ(call_order({&prepare, &all, &render}), (std::vector<uint32_t>{0x4F310, 0xCA3D0, 0x522E0}));
    EXPECT_EQ(prepare.calls[0].ecx, view_);
    EXPECT_EQ(all.calls[0].ecx, kRoom);
    EXPECT_EQ(all.calls[0].args, (std::vector<uint32_t>{bits(0.75f), 2}));
    EXPECT_EQ(render.calls[0].arg(0), view_);
}

TEST_F(Room, IdleAnimations) {
    FakeFn anim(0x000259F0, 28);
    // Keys 0 to 3 are served in key order, whatever their places: with keys 3, 2, 1, 0 the first
    // call lands on place 3. Key 2 gets animation 160, the others 34.
    struct Case {
        std::vector<int32_t> keys;
        std::vector<uint32_t> places, animations;
    } cases[] = {
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3}, {34, 34, 160, 34}},
        {{0, 1, 2, 3}, {0, 1, 2, 3}, {34, 34, 160, 34}},
        {{0, 1}, {0, 1}, {34, 34}},                 // count 2: places 0 and 1 only
        {{3, 2, 1, 0}, {3, 2, 1, 0}, {34, 34, 160, 34}},
        {{-1, 0, 2}, {1, 2}, {34, 160}},            // key 1 carried by none within the count
        {{-1, -1}, {}, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        anim.calls.clear();
        plant(c.keys, 4);
        // Four places behind the count carry keys 0 to 3. With the two keys 0 and 1, for example,
        // key 2 must stay without an animation even though place 4 holds it.
        for (uint32_t s = 0; s < 4; s++) wr32(item(static_cast<uint32_t>(c.keys.size()) + s) + RoomItem::kKey, s);
        EXPECT_EQ(GuestCall(0x000CAB50).pops(0).result(Result::Eax).run().eax, c.keys.size());
        ASSERT_EQ(anim.calls.size(), c.places.size());
        for (size_t i = 0; i < c.places.size(); i++) {
            EXPECT_EQ(anim.calls[i].ecx, item(c.places[i]));
            // The layout is that of the animation call by key, with 1 and 0 where 7 and 9 went
            // there.
            EXPECT_EQ(anim.calls[i].args, (std::vector<uint32_t>{c.animations[i], 3, 0, 0, kOne, 1, 0}));
        }
    }
}

// The place-vector copy's tail has an address of its own that nothing calls.
class RoomDeathTest : public GuestCodeTest {};

TEST_F(RoomDeathTest, CopyTailIsUnreached) {
    // The address lies 0x15 bytes into the routine at 0x000CA670, which the query tests enter from
    // its start.
    expect_unreached({0x000CA685});
}

}  // namespace
