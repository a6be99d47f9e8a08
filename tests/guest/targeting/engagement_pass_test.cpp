// The world pass that fills the engagement lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "mods/coop_combat/eng_lists.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routine at 0x0005A450 over hand-built objects and checks which of four lists each
// one lands in. The fixture fakes the routine's callees and plants the globals it reads. A case
// writes object fields, hands the objects to plant(), calls run() and reads the result back with
// list() and brains_cleared(). Objects walked under kPass1 go to list 0, 1 or 2, and those walked
// under kPass2 or kPass3 share list 3. kCount and kArray are indexed by that list number.
const uint32_t kCount[4] = {0x00411394, 0x004114A4, 0x004114AC, 0x004110BC};
const uint32_t kArray[4] = {0x004110C0, 0x00411250, 0x00411140, 0x00411398};
// The second argument that the pass hands its iterator, in the order the passes run. The fake walk
// is keyed by it, and plant() pairs each mask with the bucket of its lowest set bit: 0x0080000E
// with 1, 0x00000080 with 7, 0x01000000 with 24.
const uint32_t kPass1 = 0x0080000E, kPass2 = 0x00000080, kPass3 = 0x01000000;
// Where the fakes find their answers in a test object.
const uint32_t kActivityAnswer = 0x5F0, kSizeAnswer = 0x5F4;

class EngagementPass : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        activity_ = std::make_unique<FakeFn>(0, 0);
        size_test_ = std::make_unique<FakeFn>(0x00092CE0, 0);
        next_ = std::make_unique<FakeFn>(0x000196D0, 12);
        clear_targets_ = std::make_unique<FakeFn>(0x00053B30, 0);
        db_ = heap(0x100);
        wr32(0x008D2484, db_);
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x98, *activity_);
        // This fake and the next read their answer out of the object in ecx, so one case can give
        // each object its own.
        activity_->body([](const FakeCall& c) { g_eax = rd32(c.ecx + kActivityAnswer); });
        size_test_->body([](const FakeCall& c) { g_eax = rd32(c.ecx + kSizeAnswer); });
        // Given 0 it answers the first object of the mask's list, given an object its successor,
        // and 0 after the last or for a mask with nothing planted. An object must stand in a list
        // only once: with {a, a} the answer after a would be a again, and the walk would not end.
        next_->body([this](const FakeCall& c) {
            const std::vector<uint32_t>& list = walk_[c.arg(1)];
            g_eax = 0;
            if (c.arg(0) == 0) {
                if (!list.empty()) g_eax = list[0];
                return;
            }
            for (size_t i = 0; i + 1 < list.size(); i++)
                if (list[i] == c.arg(0)) g_eax = list[i + 1];
        });
        // object() writes vtable_ into the new object, so the vtable has to exist by now.
        player_ = object(0, 0, 0);
        wr32(0x0043B15C, player_);
        wr32(player_ + 0x370, 5);
        const uint32_t owner = heap(16), record = heap(0x400);
        // The range is reached in two steps, from the global to the owner and on to the record; 10
        // is the range that the bucket-7 case measures against.
        wr32(0x0043B160, owner);
        wr32(owner + 4, record);
        wrf(record + 0x318, 10.0f);
        mk_eng_reset();
        eng_fresh = 0;
    }

    // An object at (x, y, z) that passes every test of its pass unless
    // changed: flags 0x7000, activity 1, not busy, size test 1.
    uint32_t object(float x, float y, float z) {
        const uint32_t o = heap(0x600);
        wr32(o, vtable_);
        wrf(o + 0xF0, x), wrf(o + 0xF4, y), wrf(o + 0xF8, z);
        wr32(o + 0x110, 0x7000);
        // Each object gets a brain block of its own, so the address passed to the target clear
        // tells which object was refused.
        wr32(o + 0x494, heap(0x100));
        wr32(o + 0x5EC, 1);
        wr32(o + kActivityAnswer, 1);
        wr32(o + kSizeAnswer, 1);
        return o;
    }
    // Puts the objects of a mask in the walk; the first bucket's head is the
    // first of them (or 0, so the walk starts through the iterator).
    void plant(uint32_t mask, uint32_t first_bucket, std::vector<uint32_t> objects, bool head = true) {
        walk_[mask] = objects;
        wr32(db_ + 4 * first_bucket, head && !objects.empty() ? objects[0] : 0);
    }
    void run() { GuestCall(0x0005A450).pops(0).result(Result::None).run(); }
    // Reads only as many words as the count says, so entries left beyond it by an earlier case go
    // unseen.
    std::vector<uint32_t> list(int n) const {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < rd32(kCount[n]); i++) v.push_back(rd32(kArray[n] + 4 * i));
        return v;
    }
    std::vector<uint32_t> brains_cleared() const {
        std::vector<uint32_t> v;
        for (const FakeCall& c : clear_targets_->calls) v.push_back(c.ecx);
        return v;
    }

    uint32_t db_ = 0, vtable_ = 0, player_ = 0;
    // Made after the fixture's reset, which clears every test override.
    std::unique_ptr<FakeFn> activity_, size_test_, next_, clear_targets_;
    std::map<uint32_t, std::vector<uint32_t>> walk_;
    // Set by a case's arrange and read by its check, since the objects made in one lambda are out
    // of scope in the other.
    std::vector<std::vector<uint32_t>> expected_;
};

TEST_F(EngagementPass, NoObjects) {
    // Leftover counts, so the zeros below prove that the pass empties the lists even when it finds
    // nothing.
    for (uint32_t c : kCount) wr32(c, 7);
    run();
    for (int n = 0; n < 4; n++) EXPECT_EQ(rd32(kCount[n]), 0u) << n;
    EXPECT_EQ(rd32(0x004114A8), 5u) << "the player's attack slots";
    std::vector<uint32_t> masks;
    for (const FakeCall& c : next_->calls) masks.push_back(c.arg(1));
    EXPECT_EQ(masks, (std::vector<uint32_t>{kPass1, kPass2, kPass3})) << "all three passes ran";
    EXPECT_EQ(eng_fresh, 1u) << "the pass reset the host record";
}

TEST_F(EngagementPass, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the player is never listed nor cleared",
         [this] {
             wr32(player_ + 0x110, 0x7000);
             wr32(player_ + kActivityAnswer, 1);
             plant(kPass1, 1, {player_});
         },
         [this] {
             for (int n = 0; n < 4; n++) EXPECT_TRUE(list(n).empty()) << n;
             EXPECT_TRUE(brains_cleared().empty());
         }},
        {"targeting the player beats role 3; others by role",
         [this] {
             const uint32_t a = object(1, 0, 0), b = object(2, 0, 0), c = object(3, 0, 0);
             // a also has role 3, which alone would put it in list 2 beside b; its target sends it
             // to list 0. c has neither and falls to list 1.
             wr32(rd32(a + 0x494) + 0xB4, player_);
             wr32(a + 0x114, 3);
             wr32(b + 0x114, 3);
             plant(kPass1, 1, {a, b, c}, false);
             expected_ = {{a}, {c}, {b}};
         },
         [this] {
             EXPECT_EQ(list(0), expected_[0]);
             EXPECT_EQ(list(1), expected_[1]);
             EXPECT_EQ(list(2), expected_[2]);
             EXPECT_TRUE(brains_cleared().empty()) << "listed actors keep their targets";
         }},
        {"objects failing a test are handed to the target clear",
         [this] {
             // Each object breaks one of pass 1's tests: no_flag lacks 0x1000, not_engaged lacks
             // 0x2000, idle answers 0 and busy has its byte set. The brains must come out in walk
             // order.
             const uint32_t no_flag = object(0, 0, 0), idle = object(0, 0, 0), busy = object(0, 0, 0),
                            not_engaged = object(0, 0, 0);
             wr32(no_flag + 0x110, 0x2000);
             wr32(idle + kActivityAnswer, 0);
             wr8(busy + 0x464, 1);
             wr32(not_engaged + 0x110, 0x1000);
             plant(kPass1, 1, {no_flag, idle, busy, not_engaged});
             expected_ = {{rd32(no_flag + 0x494), rd32(idle + 0x494), rd32(busy + 0x494),
                           rd32(not_engaged + 0x494)}};
         },
         [this] {
             EXPECT_EQ(brains_cleared(), expected_[0]);
             for (int n = 0; n < 4; n++) EXPECT_TRUE(list(n).empty()) << n;
             EXPECT_EQ(clear_targets_->calls[0].ra, 0x0005A454u);
         }},
        {"a bucket-7 object exactly at the range is not listed, one a little closer is",
         [this] {
             // With the player at the origin, (6, 8, 0) lies at exactly 10 and (6, 7.99, 0) at
             // about 9.992, so the comparison is strict. no_bit fails on bit 0 of +0x5EC, and nan
             // shows that an unordered distance counts as out of range.
             const uint32_t at = object(6, 8, 0), closer = object(6, 7.99f, 0), no_bit = object(1, 0, 0),
                            nan = object(std::nanf(""), 0, 0);
             wr32(no_bit + 0x5EC, 0);
             plant(kPass2, 7, {at, closer, no_bit, nan});
             expected_ = {{closer}};
         },
         [this] { EXPECT_EQ(list(3), expected_[0]); }},
        {"pass 1: each way out of the engaged test alone",
         [this] {
             const uint32_t busy_high = object(0, 0, 0), negative = object(0, 0, 0), listed = object(0, 0, 0),
                            busy_next = object(0, 0, 0);
             wr8(busy_high + 0x464, 0x80);
             // Negative when read as signed, so the activity has to be greater than zero, not
             // merely nonzero.
             wr32(negative + kActivityAnswer, 0x80000000);
             wr32(rd32(listed + 0x494) + 0xB4, player_);
             wr32(listed + 0x110, 0x3000);  // the two bits pass 1 asks for, alone
             wr8(busy_next + 0x465, 0xFF);  // only the byte +0x464 counts
             wr32(rd32(busy_next + 0x494) + 0xB4, player_);
             plant(kPass1, 1, {busy_high, negative, listed, busy_next});
             expected_ = {{listed, busy_next}, {rd32(busy_high + 0x494), rd32(negative + 0x494)}};
         },
         [this] {
             EXPECT_EQ(list(0), expected_[0]);
             EXPECT_EQ(brains_cleared(), expected_[1]);
         }},
        {"pass 2: each bit of 0x5000 and 0x2000, the +0x5EC bit and the activity sign alone",
         [this] {
             const uint32_t lacks_4000 = object(1, 0, 0), lacks_1000 = object(1, 0, 0),
                            lacks_2000 = object(1, 0, 0), high_bits = object(1, 0, 0),
                            negative = object(1, 0, 0), exact = object(1, 0, 0);
             wr32(lacks_4000 + 0x110, 0x3000);
             wr32(lacks_1000 + 0x110, 0x6000);
             wr32(lacks_2000 + 0x110, 0x5000);
             wr32(high_bits + 0x5EC, 0xFFFFFFFE);
             wr32(negative + kActivityAnswer, 0xFFFFFFFF);
             wr32(exact + 0x110, 0x7000);  // the three bits the pass asks for, alone
             plant(kPass2, 7, {lacks_4000, lacks_1000, lacks_2000, high_bits, negative, exact});
             expected_ = {{exact}};
         },
         [this] {
             EXPECT_EQ(list(3), expected_[0]);
             // Of the six objects, lacks_4000 and lacks_1000 drop out before the call. lacks_2000
             // is still asked, so the test of 0x2000 comes after the activity.
             EXPECT_EQ(activity_->calls.size(), 4u) << "asked only when both bits of 0x5000 are set";
         }},
        {"pass 3: each bit of 0x5000 and 0x2000 alone, and only a size answer of 1",
         [this] {
             const uint32_t lacks_4000 = object(1, 0, 0), lacks_1000 = object(1, 0, 0),
                            lacks_2000 = object(1, 0, 0), size_2 = object(1, 0, 0), size_0x101 = object(1, 0, 0),
                            negative = object(1, 0, 0), exact = object(1, 0, 0);
             wr32(lacks_4000 + 0x110, 0x3000);
             wr32(lacks_1000 + 0x110, 0x6000);
             wr32(lacks_2000 + 0x110, 0x5000);
             wr32(size_2 + kSizeAnswer, 2);
             // Its low byte is 1, so this one would be listed if only al were compared.
             wr32(size_0x101 + kSizeAnswer, 0x101);
             wr32(negative + kActivityAnswer, 0x80000000);
             plant(kPass3, 24, {lacks_4000, lacks_1000, lacks_2000, size_2, size_0x101, negative, exact});
             expected_ = {{exact}};
         },
         [this] {
             EXPECT_EQ(list(3), expected_[0]);
             EXPECT_EQ(activity_->calls.size(), 5u) << "asked only when both bits of 0x5000 are set";
             EXPECT_EQ(size_test_->calls.size(), 3u) << "asked only for the active, engaged objects";
         }},
        {"a bucket-24 object the size test refuses is never listed",
         [this] {
             const uint32_t refused = object(1, 0, 0), accepted = object(2, 0, 0), idle = object(3, 0, 0);
             wr32(refused + kSizeAnswer, 0);
             wr32(idle + 0x110, 0x3000);
             plant(kPass3, 24, {refused, accepted, idle});
             expected_ = {{accepted}};
         },
         [this] {
             EXPECT_EQ(list(3), expected_[0]);
             EXPECT_EQ(size_test_->calls.size(), 2u) << "asked for the active objects only";
         }},
        {"40 engaged actors that target the player: the first 32 are listed",
         [this] {
             std::vector<uint32_t> all;
             for (int i = 0; i < 40; i++) {
                 all.push_back(object(0, 0, 0));
                 wr32(rd32(all.back() + 0x494) + 0xB4, player_);
             }
             plant(kPass1, 1, all);
             // The list takes 32 entries. The last eight objects are not listed, yet their targets
             // are not cleared either, because they passed the tests and only lacked room.
             expected_ = {std::vector<uint32_t>(all.begin(), all.begin() + 32)};
         },
         [this] {
             EXPECT_EQ(list(0), expected_[0]);
             EXPECT_TRUE(brains_cleared().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk_.clear();
        // plant() writes one bucket only, so a head left by the previous case would bring that
        // case's first object back into this one.
        for (uint32_t b : {1u, 7u, 24u}) wr32(db_ + 4 * b, 0);
        for (FakeFn* f : {activity_.get(), size_test_.get(), next_.get(), clear_targets_.get()}) f->calls.clear();
        expected_.clear();
        c.arrange();
        run();
        c.check();
    }
}

TEST_F(EngagementPass, RangeAndConstantsAreReadFromMemory) {
    // An odd range: 7.5 lists an object at 7.4 and not one at 7.6.
    wrf(rd32(rd32(0x0043B160) + 4) + 0x318, 7.5f);
    // The refused object comes first in the walk, so the test also shows that it does not end the
    // pass before the nearer one is reached.
    const uint32_t in = object(7.4f, 0, 0), out = object(0, 7.6f, 0);
    wrf(player_ + 0xF0, 0.0f);
    plant(kPass2, 7, {out, in});
    run();
    EXPECT_EQ(list(3), std::vector<uint32_t>{in});
}

// Derives straight from GuestCodeTest, as these entries need none of the fakes above; GoogleTest
// runs suites named DeathTest ahead of the others.
class EngagementPassDeathTest : public GuestCodeTest {};

TEST_F(EngagementPassDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0005A4F4, 0x0005A565, 0x0005A7E0, 0x0005A8AE});
}

}  // namespace
