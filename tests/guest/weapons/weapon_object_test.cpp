// The weapon object class: the constructor's defaults, the one-time set-up
// (mesh sets, attach points with and without the object block, the
// animated model and its failures, the world record by role), showing and
// hiding, death through the Entity's routines, and the small setters and
// getters (each flag and mask bit alone, the part-word bounds).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

// The guest stack's range, left out of snapshot comparisons because the call under test writes
// there.
const uint32_t kStack[2] = {0x0119F000, 0x011A0000};

class WeaponObjectTest : public WeaponBench {};

TEST_F(WeaponObjectTest, ConstructorDefaults) {
    const uint32_t w = heap(kBytes, 16);
    // A non-zero fill tells a field the constructor clears from one it never writes: the first
    // must read 0, the second still 0xA5A5A5A5.
    for (uint32_t i = 0; i < kBytes; i += 4) wr32(w + i, 0xA5A5A5A5);
    ImagePlanter().u8(kExistFlag, 0);
    // Each fake takes the next number when it runs, so the three values give the call order; -1
    // would mean a call that never came.
    int order = 0, base_at = -1, reset_at = -1, kind_at = -1;
    scene_base_->body([&](const FakeCall&) { base_at = order++; });
    sweep_reset_->body([&](const FakeCall&) {
        reset_at = order++;
        EXPECT_EQ(rd32(w), kVtable) << "the table is stored before the sweep reset";
    });
    // The flag must still be 0 during the last of the three calls and 1 after the return, so the
    // constructor sets it once the object is built.
    sweep_kind_->body([&](const FakeCall&) {
        kind_at = order++;
        EXPECT_EQ(rd8(kExistFlag), 0u);
    });
    const GuestCallResult r = GuestCall(0x0008FD80).ecx(w).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, w);
    EXPECT_EQ(base_at, 0);
    EXPECT_EQ(reset_at, 1);
    EXPECT_EQ(kind_at, 2);
    EXPECT_EQ(sweep_reset_->calls[0].ecx, w + kSweep);
    EXPECT_EQ(sweep_kind_->calls[0].ecx, w);
    EXPECT_EQ(sweep_kind_->calls[0].arg(0), 1u);
    EXPECT_EQ(rd32(w), kVtable);
    EXPECT_EQ(rd8(kExistFlag), 1u);
    const uint32_t flags = rd32(w + kFlags);
    for (uint32_t bit : {0x20u, 0x80u}) EXPECT_EQ(flags & bit, bit) << std::hex << bit;
    // The fill has 0x1, 0x4, 0x100 and 0x400 set, so those four read 0 only if the constructor
    // clears them.
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x40u, 0x100u, 0x200u, 0x400u})
        EXPECT_EQ(flags & bit, 0u) << std::hex << bit;
    // The constructor changes the low eleven bits and merges the rest: the fill's 0xA5A5A000 part
    // must survive.
    EXPECT_EQ(flags & 0xFFFFF800u, 0xA5A5A5A5u & 0xFFFFF800u) << "bits above the draw mode kept";
    EXPECT_EQ(rd32(w + game_object::kClassFlags) & game_object::class_flag::kWeaponObject,
              game_object::class_flag::kWeaponObject);
    // The table compares raw words, so the float fields are given as bit patterns.
    const uint32_t one = float_bits(1.0f);
    const struct {
        uint32_t at, value;
    } fields[] = {{kColour, one}, {kColour + 4, one}, {kColour + 8, one}, {kColour + 12, one}, {kEventOwner, 0},
                  {kSceneTuning, float_bits(-1.0f)}, {kFade, one}, {kRoleMask, 0x0080000E},
                  {kAttachEffect, 0xFFFFFFFF}, {kMeshSet, 0}, {kAttachSet, 0}, {kPointMatrices, 0},
                  {kPointObjects, 0}, {kModelNode, 0}, {kModelResourceA, 0}, {kModelResourceB, 0},
                  {kMeshResource, 0}, {kAttachResource, 0}, {kResource598, 0}, {kResource59C, 0},
                  {kSecondDrawResource, 0}, {kExpiryClock, 0}, {kLifetime, 0}, {kHome, 0}, {kHome + 12, one},
                  {kBoundsMin + 8, 0}, {kBoundsMin + 12, one}, {kBoundsMax, 0}, {kBoundsMax + 12, one},
                  // not written: the event key
                  {kEventKey, 0xA5A5A5A5}, {kEventKey + 4, 0xA5A5A5A5}};
    for (auto f : fields) EXPECT_EQ(rd32(w + f.at), f.value) << std::hex << f.at;
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(rd32(w + kDamagedSets + 4 * k), 0u);
        EXPECT_EQ(rd32(w + kDamagedResources + 4 * k), 0u);
    }
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd32(w + kPartWordsA + 4 * k), 0u) << k;
    for (uint32_t o : {kMeshState, kPartState, kBreakEffect}) EXPECT_EQ(rd8(w + o), 0u) << std::hex << o;
    // Like the event key, this byte is not written by the constructor and keeps the fill.
    EXPECT_EQ(rd8(w + kEventFlag), 0xA5u);
}

// Set-up callees: the zone lookup, the machine start, the set calls, the
// pool and the model node routines.
class WeaponSetUp : public WeaponBench {
protected:
    // Installs the fakes with answers that let a set-up run to its end; a test then changes one
    // answer to reach a failure or a branch.
    void SetUp() override {
        WeaponBench::SetUp();
        zone_ = std::make_unique<FakeFn>(0x0005CBD0, 4);
        start_ = std::make_unique<FakeFn>(0x000DD650, 0);
        count_ = std::make_unique<FakeFn>(0x0003D9B0, 0);
        point_ = std::make_unique<FakeFn>(0x0003D9C0, 8);
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        node_reset_ = std::make_unique<FakeFn>(0x00026A30, 0);
        model_ = std::make_unique<FakeFn>(0x00025980, 20);
        node_position_ = std::make_unique<FakeFn>(0x00025DC0, 12);
        node_heading_ = std::make_unique<FakeFn>(0x00025E50, 4);
        record_ = std::make_unique<FakeFn>(0x00042ED0, 0);
        zone_->returns_eax(6);
        record_->returns_eax(0x00030011);
        // The fake removes nothing from the stack, yet one argument is recorded, so the tests can
        // check what was passed.
        record_->args(1);
        pool_->args(1);
        // The count is looked up by the set's address in ecx. A set that resource() didn't
        // register counts as 0, as operator[] adds a zero entry.
        count_->body([this](const FakeCall& c) { g_eax = count_of_[c.ecx]; });
        pool_->body([this](const FakeCall& c) {
            // Counts down to the refused call: with 1 the first call gets 0, and the counter then
            // rests at 0, so later calls succeed.
            if (refuse_ > 0 && --refuse_ == 0) {
                g_eax = 0;
                return;
            }
            // The block is 16 bytes longer than asked for and filled with 0x5A5A5A5A, so a word
            // left uncleared, or one written past the end, can be seen.
            const uint32_t block = heap(c.arg(0) + 16, 16);
            for (uint32_t i = 0; i < c.arg(0) + 16; i += 4) wr32(block + i, 0x5A5A5A5A);
            g_eax = block;
        });
        // 1 is a marker for the usual answer, the block's own address; another value is returned
        // as it is, so 0 plays a failed reset.
        node_reset_->body([this](const FakeCall& c) { g_eax = node_answer_ == 1 ? c.ecx : node_answer_; });
        ImagePlanter().f32(kModelHeadingOffset, 0.375f);
    }
    void TearDown() override {
        for (auto* f : {&zone_, &start_, &count_, &point_, &pool_, &node_reset_, &model_, &node_position_,
                        &node_heading_, &record_})
            f->reset();
        WeaponBench::TearDown();
    }
    // A resource whose set word names a set of `count` entries.
    uint32_t resource(uint32_t count) {
        const uint32_t r = heap(0x20), set = heap(0x20);
        wr32(r + kResourceSetWord, set);
        count_of_[set] = count;
        return r;
    }
    // An object that sets up without a logged complaint: a mesh resource, a position and a
    // heading, but no attach resource and no model. Tests add the part they study.
    uint32_t placed() {
        const uint32_t w = weapon();
        wr32(w + kMeshResource, resource(2));
        wrf(w + game_object::kPosition, 1.5f);
        wrf(w + game_object::kPosition + 4, -2.5f);
        wrf(w + game_object::kPosition + 8, 3.25f);
        wrf(w + game_object::kPosition + 12, 1.0f);
        wrf(w + game_object::kHeading, 1.25f);
        return w;
    }
    void set_up(uint32_t w) { GuestCall(0x0008FFE0).ecx(w).pops(0).result(Result::None).run(); }

    std::unique_ptr<FakeFn> zone_, start_, count_, point_, pool_, node_reset_, model_, node_position_,
        node_heading_, record_;
    std::map<uint32_t, uint32_t> count_of_;
    int refuse_ = 0;           // the n-th pool call answers 0
    uint32_t node_answer_ = 1;  // 1: the block itself
};

TEST_F(WeaponSetUp, MeshSetsHomeAndFlags) {
    const uint32_t w = placed();
    const uint32_t mesh = rd32(w + kMeshResource), alt1 = resource(1);
    // Only the middle of the three damaged resources is given, so the middle set must be filled
    // and its neighbours must stay 0.
    wr32(w + kDamagedResources + 4, alt1);
    // The two flags that set-up clears start set, and the one it sets starts clear, so each must
    // really change to pass.
    wr32(w + kFlags, rd32(w + kFlags) | flag::kDamagedMesh | flag::kHitAtHome);
    wr32(w + kFlags, rd32(w + kFlags) & ~flag::kSampleMoves);
    set_up(w);
    ASSERT_EQ(zone_->calls.size(), 1u);
    EXPECT_EQ(rd32(w + kZoneIndex), 6u);
    EXPECT_EQ(start_->calls.size(), 1u);
    EXPECT_EQ(rd32(w + kMeshSet), rd32(mesh + kResourceSetWord));
    EXPECT_EQ(rd32(w + kDamagedSets), 0u);
    EXPECT_EQ(rd32(w + kDamagedSets + 4), rd32(alt1 + kResourceSetWord));
    EXPECT_EQ(rd32(w + kDamagedSets + 8), 0u);
    // Home takes all four words of the position, w included.
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(w + kHome + i), rd32(w + game_object::kPosition + i)) << i;
    const uint32_t flags = rd32(w + kFlags);
    EXPECT_EQ(flags & (flag::kDamagedMesh | flag::kHitAtHome | flag::kSampleMoves), flag::kSampleMoves);
    EXPECT_EQ(rd32(w + kAttachSet), 0u);
    // With neither an attach resource nor model resources, nothing is asked of the pool.
    EXPECT_EQ(pool_->calls.size(), 0u);
    EXPECT_EQ(rd32(w + kModelNode), 0u);
    ASSERT_EQ(record_->calls.size(), 1u);
    EXPECT_EQ(record_->calls[0].arg(0), w);
    EXPECT_EQ(rd32(w + game_object::kWorldRecord), 0x00030011u);
}

TEST_F(WeaponSetUp, AttachPointsWithAndWithoutTheObjectBlock) {
    // An effect of -1, the constructor's default, means none. 0 is a real effect and must get the
    // object block just as 12 does.
    for (int32_t effect : {-1, 0, 12}) {
        const uint32_t w = placed();
        wr32(w + kAttachEffect, static_cast<uint32_t>(effect));
        const uint32_t points = resource(3);
        const uint32_t set = rd32(points + kResourceSetWord);
        wr32(w + kAttachResource, points);
        // The fakes outlive a pass of the loop, so their records are emptied before the counts are
        // checked.
        point_->calls.clear();
        pool_->calls.clear();
        set_up(w);
        EXPECT_EQ(rd32(w + kAttachSet), set);
        ASSERT_EQ(pool_->calls.size(), effect == -1 ? 1u : 2u) << effect;
        // One 64-byte matrix per point: three points ask for 192 bytes, and point i's matrix is
        // built at 64 * i.
        EXPECT_EQ(pool_->calls[0].arg(0), 3u * 64);
        const uint32_t matrices = rd32(w + kPointMatrices);
        EXPECT_NE(matrices, 0u);
        ASSERT_EQ(point_->calls.size(), 3u);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(point_->calls[i].ecx, set);
            EXPECT_EQ(point_->calls[i].arg(0), i);
            EXPECT_EQ(point_->calls[i].arg(1), matrices + 64 * i);
        }
        if (effect == -1) {
            EXPECT_EQ(rd32(w + kPointObjects), 0u);
        } else {
            // One 4-byte word per point, 12 bytes here, cleared by set-up because the pool's
            // memory comes filled.
            EXPECT_EQ(pool_->calls[1].arg(0), 3u * 4);
            const uint32_t objects = rd32(w + kPointObjects);
            for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd32(objects + 4 * i), 0u) << i;
            // The fourth word lies just past the 12 bytes asked for, so it must keep the pool's
            // fill.
            EXPECT_EQ(rd32(objects + 12), 0x5A5A5A5Au) << "only count words cleared";
        }
    }
}

TEST_F(WeaponSetUp, AttachCountIsReadAgainAfterEveryEntry) {
    const uint32_t w = placed();
    const uint32_t points = resource(2);
    const uint32_t set = rd32(points + kResourceSetWord);
    wr32(w + kAttachResource, points);
    // The first point's build leaves the set with one entry: the walk ends.
    point_->body([&](const FakeCall&) { count_of_[set] = 1; });
    set_up(w);
    // A count read once before the loop would give two calls. It is read again after each point,
    // so an entry's build can shorten the walk.
    EXPECT_EQ(point_->calls.size(), 1u);
}

TEST_F(WeaponSetUp, EmptyAttachSetAllocatesNothing) {
    const uint32_t w = placed();
    // An effect is set so that the object block would be wanted too; the zero count alone must
    // stop both requests.
    wr32(w + kAttachEffect, 3);
    wr32(w + kAttachResource, resource(0));
    set_up(w);
    EXPECT_EQ(pool_->calls.size(), 0u);
    EXPECT_EQ(rd32(w + kPointMatrices), 0u);
    EXPECT_EQ(rd32(w + kPointObjects), 0u);
    EXPECT_EQ(point_->calls.size(), 0u);
}

TEST_F(WeaponSetUp, RefusedMatrixBlockBuildsNoPoints) {
    const uint32_t w = placed();
    wr32(w + kAttachResource, resource(2));
    // The matrix block is the first thing asked of the pool here, so the first call is the one to
    // refuse.
    refuse_ = 1;
    testing::internal::CaptureStderr();
    set_up(w);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(w + kPointMatrices), 0u);
    EXPECT_EQ(point_->calls.size(), 0u);
    EXPECT_NE(log.find("[WEAPON] weapon object"), std::string::npos) << log;
    EXPECT_NE(log.find("no attach-point block"), std::string::npos) << log;
    // Losing the attach points doesn't end the set-up: the world record is still made. A failed
    // model node does end it.
    EXPECT_EQ(record_->calls.size(), 1u);
}

TEST_F(WeaponSetUp, MissingMeshResourceIsLoggedAndLeavesNoSet) {
    const uint32_t w = placed();
    // Takes back the resource that placed() gave. Set-up logs this and leaves the mesh set at 0
    // instead of reading through a null resource.
    wr32(w + kMeshResource, 0);
    testing::internal::CaptureStderr();
    set_up(w);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(w + kMeshSet), 0u);
    EXPECT_NE(log.find("without a mesh resource"), std::string::npos) << log;
}

TEST_F(WeaponSetUp, AnimatedModel) {
    const uint32_t w = placed();
    const uint32_t a = heap(16), b = heap(16), r598 = heap(16), r59c = heap(16);
    wr32(w + kModelResourceA, a);
    wr32(w + kModelResourceB, b);
    wr32(w + kResource598, r598);
    wr32(w + kResource59C, r59c);
    set_up(w);
    ASSERT_EQ(pool_->calls.size(), 1u);
    // The size of the model node, and the only pool request, as there is no attach resource.
    EXPECT_EQ(pool_->calls[0].arg(0), 0x1B0u);
    const uint32_t node = rd32(w + kModelNode);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(node_reset_->calls[0].ecx, node);
    ASSERT_EQ(model_->calls.size(), 1u);
    EXPECT_EQ(model_->calls[0].ecx, node);
    // The two model resources go in as they are, the two optional ones as the address 4 bytes into
    // each, and the last argument is 0.
    const uint32_t want[5] = {a, b, r598 + 4, r59c + 4, 0};
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(model_->calls[0].arg(k), want[k]) << k;
    // The node's first word points back to the weapon object that owns it.
    EXPECT_EQ(rd32(node), w);
    ASSERT_EQ(node_position_->calls.size(), 1u);
    EXPECT_EQ(node_position_->calls[0].arg(0), float_bits(1.5f));
    EXPECT_EQ(node_position_->calls[0].arg(1), float_bits(-2.5f));
    EXPECT_EQ(node_position_->calls[0].arg(2), float_bits(3.25f));
    ASSERT_EQ(node_heading_->calls.size(), 1u);
    EXPECT_EQ(node_heading_->calls[0].ecx, node);
    // The heading has the planted offset added: 1.25 + 0.375 = 1.625, exact in binary, so the bits
    // can be compared.
    EXPECT_EQ(node_heading_->calls[0].arg(0), float_bits(1.625f));
    EXPECT_EQ(record_->calls.size(), 1u);
}

TEST_F(WeaponSetUp, OptionalModelResourcesAbsentPassZero) {
    const uint32_t w = placed();
    wr32(w + kModelResourceA, heap(16));
    wr32(w + kModelResourceB, heap(16));
    set_up(w);
    ASSERT_EQ(model_->calls.size(), 1u);
    // An absent resource must pass as 0, not as 0 + 4, so the null test comes before the offset is
    // added.
    EXPECT_EQ(model_->calls[0].arg(2), 0u);
    EXPECT_EQ(model_->calls[0].arg(3), 0u);
}

TEST_F(WeaponSetUp, ModelNeedsBothResourcesAndEndsOnFailure) {
    // One missing resource means no model, but set-up goes on to the record. With both present, a
    // refused block or a failed node reset ends it there, with no node kept and no record made.
    const struct {
        bool a, b;
        int refuse;
        uint32_t node_answer;
        bool node, record;
    } cases[] = {
        {true, false, 0, 1, false, true},  {false, true, 0, 1, false, true}, {true, true, 0, 1, true, true},
        {true, true, 1, 1, false, false},  {true, true, 0, 0, false, false},
    };
    for (auto c : cases) {
        const uint32_t w = placed();
        // A value set-up would clear. If it is still 2 afterwards, set-up ended before reaching
        // the states.
        wr8(w + kMeshState, 2);
        if (c.a) wr32(w + kModelResourceA, heap(16));
        if (c.b) wr32(w + kModelResourceB, heap(16));
        // Without an attach resource the node is the first pool request, so 1 refuses exactly
        // that.
        refuse_ = c.refuse;
        node_answer_ = c.node_answer;
        record_->calls.clear();
        model_->calls.clear();
        set_up(w);
        EXPECT_EQ(rd32(w + kModelNode) != 0, c.node) << c.a << c.b << c.refuse << c.node_answer;
        EXPECT_EQ(model_->calls.size(), c.node ? 1u : 0u);
        EXPECT_EQ(record_->calls.size(), c.record ? 1u : 0u);
        EXPECT_EQ(rd8(w + kMeshState), c.record ? 0u : 2u) << "an ended set-up leaves the states";
    }
}

TEST_F(WeaponSetUp, RoleWithoutWorldRecord) {
    // Role 22 gets no world record; 21 and 23 on either side show that the test is for that one
    // value, not a range.
    for (uint32_t role : {21u, 22u, 23u}) {
        const uint32_t w = placed();
        wr32(w + game_object::kKindCode, role);
        record_->calls.clear();
        set_up(w);
        EXPECT_EQ(record_->calls.size(), role == 22 ? 0u : 1u) << role;
    }
}

// Fakes for showing and hiding: make_ and release_ for the world record, shown_ for the routine
// that is handed the show value in every case.
class WeaponShow : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        make_ = std::make_unique<FakeFn>(0x00042ED0, 0);
        release_ = std::make_unique<FakeFn>(0x000430A0, 0);
        shown_ = std::make_unique<FakeFn>(0x0008C550, 4);
        make_->args(1).returns_eax(0x00070009);
        release_->args(1);
    }
    void TearDown() override {
        make_.reset();
        release_.reset();
        shown_.reset();
        WeaponBench::TearDown();
    }
    std::unique_ptr<FakeFn> make_, release_, shown_;
};

TEST_F(WeaponShow, RecordFollowsTheChange) {
    // Show 1 makes a record only if the object was hidden, and 0 releases one only if it was
    // shown. 2 makes one in either state. Role 22 does neither, whatever the change.
    const struct {
        bool was_shown;
        uint32_t show, role;
        size_t makes, releases;
    } cases[] = {{false, 1, 3, 1, 0}, {true, 1, 3, 0, 0}, {true, 0, 3, 0, 1}, {false, 0, 3, 0, 0},
                 {true, 2, 3, 1, 0},  {false, 2, 3, 1, 0}, {false, 1, 22, 0, 0}, {true, 0, 22, 0, 0}};
    for (auto c : cases) {
        const uint32_t w = weapon();
        wr32(w + game_object::kKindCode, c.role);
        wr32(w + game_object::kFlags, c.was_shown ? game_object::flag::kActive : 0);
        // A record value unlike the one make_ returns, so a store is visible. Releasing leaves the
        // 5 in place; the field is not cleared.
        wr32(w + game_object::kWorldRecord, 5);
        make_->calls.clear();
        release_->calls.clear();
        shown_->calls.clear();
        GuestCall(0x00090C10).ecx(w).args({c.show}).pops(4).result(Result::None).run();
        // The call goes through with the raw argument even when the record doesn't change.
        ASSERT_EQ(shown_->calls.size(), 1u);
        EXPECT_EQ(shown_->calls[0].ecx, w);
        EXPECT_EQ(shown_->calls[0].arg(0), c.show);
        EXPECT_EQ(make_->calls.size(), c.makes) << c.was_shown << c.show << c.role;
        EXPECT_EQ(release_->calls.size(), c.releases) << c.was_shown << c.show << c.role;
        if (c.makes) {
            EXPECT_EQ(make_->calls[0].arg(0), w);
        }
        if (c.releases) {
            EXPECT_EQ(release_->calls[0].arg(0), w);
        }
        EXPECT_EQ(rd32(w + game_object::kWorldRecord), c.makes ? 0x00070009u : 5u);
    }
}

TEST_F(WeaponObjectTest, DeathRunsTheEffectsThenTheDrop) {
    FakeFn post(0x000C7030, 16), drop(0x0008F2E0, 0);
    drop.args(3);
    ImagePlanter().u8(entity::kDropsEnabled, 3);
    const uint32_t w = weapon();
    wr32(w + entity::kDropKind, 8);
    // Health starts above zero so that the 0 checked below must come from the death routine.
    wr32(w + kHealth, 7);
    GuestCall(0x000909E0).ecx(w).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(w + kHealth), 0u);
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].arg(0), 2u);
    ASSERT_EQ(drop.calls.size(), 1u);
    // seq can be compared between fakes, so this proves the drop comes after the posted effect.
    EXPECT_GT(drop.calls[0].seq, post.calls[0].seq);
    EXPECT_EQ(drop.calls[0].arg(2), 8u);
}

// The key is passed by address and its two words are copied into the object. The last argument is
// cut to its low byte, so 0xABCD01 stores 0x01; a wider store would put 0xCD in the next byte.
TEST_F(WeaponObjectTest, EventOwner) {
    const uint32_t w = weapon(), key = heap(8);
    wr32(key, 0x11223344);
    wr32(key + 4, 0x55667788);
    GuestCall(0x0008FF50).ecx(w).args({0x02345678, key, 0xABCD01}).pops(12).result(Result::None).run();
    EXPECT_EQ(rd32(w + kEventOwner), 0x02345678u);
    EXPECT_EQ(rd32(w + kEventKey), 0x11223344u);
    EXPECT_EQ(rd32(w + kEventKey + 4), 0x55667788u);
    EXPECT_EQ(rd8(w + kEventFlag), 0x01u);
    EXPECT_EQ(rd8(w + kEventFlag + 1), 0u) << "only the byte";
}

// These setters look at bit 0 of the argument alone: 1 and 3 set the flag, while 2, 0x100 and
// 0xFFFFFFFE clear it although they aren't zero.
TEST_F(WeaponObjectTest, LowBitSetters) {
    const struct {
        uint32_t address, field, bit;
    } setters[] = {{0x0008FF80, kFlags, flag::kRelit},
                   {0x0008FFA0, kFlags, flag::kSampleMoves},
                   {0x00090AF0, kFlags, flag::kScript},
                   {0x00090B90, game_object::kFlags, game_object::flag::kMotionPending}};
    for (auto s : setters) {
        const uint32_t w = weapon();
        // Starting from all zeros and from all ones shows that the other 31 bits are kept in both
        // directions.
        for (uint32_t start : {0u, 0xFFFFFFFFu}) {
            for (uint32_t b : {1u, 2u, 3u, 0x100u, 0u, 0xFFFFFFFEu}) {
                wr32(w + s.field, start);
                GuestCall(s.address).ecx(w).args({b}).pops(4).result(Result::None).run();
                const uint32_t want = (b & 1) ? (start | s.bit) : (start & ~s.bit);
                EXPECT_EQ(rd32(w + s.field), want) << std::hex << s.address << " " << b << " " << start;
            }
        }
    }
}

// Unlike the setters above, these test the whole low byte: 2 and 0x80 set the bit, while 0x100 and
// 0xFFFFFF00 have a zero low byte and clear it.
TEST_F(WeaponObjectTest, RoleMaskSetters) {
    const struct {
        uint32_t address, bit;
    } setters[] = {{0x00090A30, 0x2}, {0x00090A60, 0x4}, {0x00090A90, 0x8}, {0x00090AC0, 0x800000}};
    for (auto s : setters) {
        const uint32_t w = weapon();
        // The last start is the constructor's default, which is the four bits together. Clearing
        // 0x4 from it gives 0x0080000A.
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x0080000Eu}) {
            for (uint32_t b : {2u, 1u, 0x80u, 0x100u, 0u, 0xFFFFFF00u}) {
                wr32(w + kRoleMask, start);
                const GuestCallResult r = GuestCall(s.address).ecx(w).args({b}).pops(4).result(Result::Eax).run();
                const uint32_t want = (b & 0xFF) ? (start | s.bit) : (start & ~s.bit);
                EXPECT_EQ(rd32(w + kRoleMask), want) << std::hex << s.address << " " << b;
                // The new mask also comes back in eax.
                EXPECT_EQ(r.eax, want);
            }
        }
    }
}

TEST_F(WeaponObjectTest, PartWordsStoreOnlyIndexesZeroToThree) {
    // Two setters with the same rules, each with its own block of four words.
    for (uint32_t address : {0x000909F0u, 0x00090A10u}) {
        const uint32_t words = address == 0x000909F0 ? kPartWordsA : kPartWordsB;
        const uint32_t w = weapon();
        // 0 and 3 are the ends of the accepted range, -1 and 4 the first values outside it. A
        // negative index must be refused, not used as an offset below the block.
        for (int32_t index : {-1, 0, 3, 4, -100, 2}) {
            // Taken anew for each index, so the words stored by earlier passes don't count as
            // changes.
            GuestSnapshot before;
            const GuestCallResult r = GuestCall(address)
                                          .ecx(w)
                                          .args({0x7000u + static_cast<uint32_t>(index), static_cast<uint32_t>(index)})
                                          .pops(8)
                                          .result(Result::Eax)
                                          .run();
            // The index comes back in eax whether or not the word was stored.
            EXPECT_EQ(r.eax, static_cast<uint32_t>(index));
            if (index >= 0 && index <= 3) {
                EXPECT_EQ(rd32(w + words + 4 * index), 0x7000u + index);
            } else {
                EXPECT_EQ(before.changes({{kStack[0], kStack[1]}}, false), "") << index;
            }
        }
        // The two sets stay apart.
        const uint32_t other = words == kPartWordsA ? kPartWordsB : kPartWordsA;
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(w + other + 4 * k), 0u);
    }
}

TEST_F(WeaponObjectTest, Getters) {
    const uint32_t w = weapon();
    EXPECT_EQ(GuestCall(0x0008FFC0).ecx(w).pops(0).result(Result::Eax).run().eax, w + 0x440);
    EXPECT_EQ(GuestCall(0x00090C00).ecx(w).pops(0).result(Result::Eax).run().eax, w + 0x410);
    // The flag comes back as 0 or 1, not as 0x20. 0xFFFFFFDF has every bit but that one set and
    // must give 0.
    for (uint32_t flags : {0x20u, 0u, 0xFFFFFFDFu, 0xFFFFFFFFu}) {
        wr32(w + kFlags, flags);
        EXPECT_EQ(GuestCall(0x0008FFD0).ecx(w).pops(0).result(Result::Eax).run().eax, (flags & 0x20) ? 1u : 0u);
    }
    // 0.3125 is exact in binary, so the float widened on the x87 stack equals the double literal.
    wrf(w + kFade, 0.3125f);
    EXPECT_EQ(GuestCall(0x00090BB0).ecx(w).pops(0).result(Result::X87).run().st0, 0.3125);
}

// Fakes for the model node's setters and for the orientation routine. The tests use them to see
// whether a change stored in the object is also passed to its node.
class WeaponModelSetters : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        fade_ = std::make_unique<FakeFn>(0x000264E0, 4);
        colour_ = std::make_unique<FakeFn>(0x00026580, 4);
        facing_ = std::make_unique<FakeFn>(0x00025E60, 4);
        orientation_ = std::make_unique<FakeFn>(0x00097860, 12);
        // The vector arrives by address, so its four words are copied during the call, while they
        // are sure to hold what was passed.
        facing_->body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) vector_[k] = rd32(c.arg(0) + 4 * k);
        });
    }
    void TearDown() override {
        fade_.reset();
        colour_.reset();
        facing_.reset();
        orientation_.reset();
        WeaponBench::TearDown();
    }
    std::unique_ptr<FakeFn> fade_, colour_, facing_, orientation_;
    uint32_t vector_[4] = {};
};

TEST_F(WeaponModelSetters, WithAndWithoutAModelNode) {
    // The object's own fields and the orientation call are checked in both passes; the node's
    // setters must run only when there is a node.
    for (bool with_node : {false, true}) {
        const uint32_t w = weapon(), node = with_node ? heap(0x1B0) : 0;
        wr32(w + kModelNode, node);
        fade_->calls.clear();
        colour_->calls.clear();
        facing_->calls.clear();
        orientation_->calls.clear();
        GuestCall(0x00090B70).ecx(w).args({float_bits(0.625f)}).pops(4).result(Result::None).run();
        EXPECT_EQ(rdf(w + kFade), 0.625f);
        const uint32_t colour = heap(16);
        // Steps of 0.125 give four different, exact components, so a swapped or repeated one
        // fails.
        for (uint32_t k = 0; k < 4; k++) wrf(colour + 4 * k, 0.125f * (k + 1));
        GuestCall(0x00090BC0).ecx(w).args({colour}).pops(4).result(Result::None).run();
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(w + kColour + 4 * k), 0.125f * (k + 1)) << k;
        const uint32_t a = float_bits(0.5f), b = float_bits(-1.5f), c = float_bits(2.5f);
        GuestCall(0x00090B10).ecx(w).args({a, b, c}).pops(12).result(Result::None).run();
        ASSERT_EQ(orientation_->calls.size(), 1u);
        EXPECT_EQ(orientation_->calls[0].ecx, w);
        EXPECT_EQ(orientation_->calls[0].arg(0), a);
        EXPECT_EQ(orientation_->calls[0].arg(1), b);
        EXPECT_EQ(orientation_->calls[0].arg(2), c);
        EXPECT_EQ(fade_->calls.size(), with_node ? 1u : 0u);
        EXPECT_EQ(colour_->calls.size(), with_node ? 1u : 0u);
        EXPECT_EQ(facing_->calls.size(), with_node ? 1u : 0u);
        // The checks below read calls[0] of the node's fakes, which is empty when there is no
        // node.
        if (!with_node) continue;
        EXPECT_EQ(fade_->calls[0].ecx, node);
        EXPECT_EQ(fade_->calls[0].arg(0), float_bits(0.625f));
        EXPECT_EQ(colour_->calls[0].ecx, node);
        // The node is given the caller's own pointer, not the address of the copy in kColour.
        EXPECT_EQ(colour_->calls[0].arg(0), colour);
        EXPECT_EQ(facing_->calls[0].ecx, node);
        // The orientation routine takes three floats, the node a vector of four; the fourth is
        // filled in as 1.0.
        const uint32_t want[4] = {a, b, c, float_bits(1.0f)};
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(vector_[k], want[k]) << k;
    }
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the name matters.
class WeaponObjectDeathTest : public WeaponBench {};

// The address lies two bytes into the show routine that starts at 0x00090C10.
TEST_F(WeaponObjectDeathTest, ShowSecondEntryIsUnreached) { expect_unreached({0x00090C12}); }

}  // namespace
