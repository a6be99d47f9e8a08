// The Entity class: the constructor over its base and the defaults; kind and
// weapon records applied, with -1 and with an id that has no record; the
// hit flags (each flag alone); damage with its floor, proxy and death
// paths; the death effects and drops; the health restore; the message
// handler's three types; the placement initialiser and the queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "data_tables.h"
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace entity;

// Address range left out of the snapshot comparisons, because the guest call itself writes to its
// stack there.
const uint32_t kStack[2] = {0x0119F000, 0x011A0000};

// The bit pattern of a float, for comparing float fields and arguments as words. memcpy keeps this
// free of aliasing trouble.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Shared fixture: a guest table of faked virtual functions, the faked message post and the data
// tables. Tests build an entity with the real constructor, set the few fields a case needs, call
// one guest function by address and then look at the memory and at the recorded calls.
class EntityTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        tables_.emplace([this](uint32_t n) { return heap(n); });
        vtable_ = heap(0x100);
        // The second number is the argument size in bytes, four per argument: one argument for
        // set_health_, two for damage_slot_, four for post_. Fakes given 0 that do take arguments
        // state their count through args().
        die_.emplace(0x00160000, 0);
        max_health_.emplace(0x00160010, 0);
        set_health_.emplace(0x00160020, 4);
        damage_slot_.emplace(0x00160030, 8);
        FakeVtable(vtable_)
            .slot(game_object::slot::kDie, *die_)
            .slot(game_object::slot::kMaxHealth, *max_health_)
            .slot(game_object::slot::kSetHealth, *set_health_)
            .slot(game_object::slot::kDamage, *damage_slot_);
        post_.emplace(0x000C7030, 16);
    }
    // An Entity as the constructor leaves it (its base faked), on our table.
    uint32_t entity() {
        const uint32_t e = heap(0x500);
        FakeFn base(0x000DE660, 0);
        base.returns_eax(e);
        GuestCall(0x0008CF70).ecx(e).pops(0).result(Result::Eax).run();
        // This must follow the constructor, which stores its own vtable. Virtual calls made by the
        // code under test then land in the fakes.
        wr32(e, vtable_);
        return e;
    }
    DataTables& tables() { return *tables_; }
    std::optional<DataTables> tables_;
    std::optional<FakeFn> die_, max_health_, set_health_, damage_slot_, post_;
    uint32_t vtable_ = 0;
};

TEST_F(EntityTest, ConstructorRunsTheBaseFirstAndSetsTheDefaults) {
    const uint32_t e = heap(0x500);
    // A marker fill shows both sides: fields the constructor sets lose it, and those it must leave
    // alone still hold 0xA5A5A5A5.
    for (uint32_t i = 0; i < 0x500; i += 4) wr32(e + i, 0xA5A5A5A5);
    FakeFn base(0x000DE660, 0);
    base.body([&](const FakeCall&) {
        EXPECT_EQ(rd32(e + kHealth), 0xA5A5A5A5u) << "the base runs before the defaults";
        // The base's vtable and class flags are imitated here, so the checks below show that the
        // constructor replaces the first but adds to the second: 0x1 becomes 0x11.
        wr32(e, 0x0017BDF0);
        wr32(e + game_object::kClassFlags, 0x1);
    });
    const GuestCallResult r = GuestCall(0x0008CF70).ecx(e).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, e);
    ASSERT_EQ(base.calls.size(), 1u);
    EXPECT_EQ(base.calls[0].ecx, e);
    EXPECT_EQ(rd32(e), kVtable);
    EXPECT_EQ(rd32(e + game_object::kClassFlags), 0x11u);
    const struct {
        // Integer and float defaults are compared alike as words: kHealth is the integer 1,
        // kKindBC the bits of 1.0f. 0x7F7FFFFF is the largest finite float.
        uint32_t at, value;
    } fields[] = {{kFarLimit, 0x7F7FFFFF}, {kCleared2C4, 0}, {kCleared2C8, 0}, {kBoundsMin, 0}, {kBoundsMin + 4, 0},
                  {kBoundsMin + 8, 0}, {kBoundsMin + 12, bits(1.0f)}, {kBoundsMax, 0}, {kBoundsMax + 4, 0},
                  {kBoundsMax + 8, 0}, {kBoundsMax + 12, bits(1.0f)}, {kTypeId, 0xFFFFFFFF}, {kWeaponId, 0xFFFFFFFF},
                  {kDropKind, 9}, {kHealth, 1}, {kMaxHealth, 1}, {kKindB8, bits(80.0f)}, {kKindBC, bits(1.0f)},
                  {kKindC0, 0}, {kWeapon24, 1}, {kWord378, 1}, {kCleared394, 0}, {kFactor398, bits(1.0f)},
                  {kCleared39C, 0}, {kFactor3A0, bits(1.0f)}, {kHitFlags, 0}, {kCleared3B0, 0},
                  {kRunningAction, 0}, {kCleared3BC, 0}, {kDeathProxy, 0},
                  // kept: the zone index, the kind copies and what lies beyond the Entity
                  {kZoneIndex, 0xA5A5A5A5}, {kKindC4, 0xA5A5A5A5}, {kAngleA, 0xA5A5A5A5}, {0x3C4, 0xA5A5A5A5},
                  {kDerivedStart, 0xA5A5A5A5}};
    for (auto f : fields) EXPECT_EQ(rd32(e + f.at), f.value) << std::hex << f.at;
    EXPECT_EQ(rd16(kReadyForRespawn + e), 0u);
}

TEST_F(EntityTest, KindNoneOrWithoutARecordSetsOnlyTheId) {
    tables().kind(5);
    // Only kind 5 has a record, so 6 is a failed lookup while -1 means no kind at all. Both store
    // the id, but only the failed lookup writes a log line.
    for (int32_t id : {-1, 6}) {
        const uint32_t e = entity();
        GuestSnapshot before;
        testing::internal::CaptureStderr();
        GuestCall(0x0008C850).ecx(e).args({static_cast<uint32_t>(id)}).pops(4).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<int32_t>(rd32(e + kTypeId)), id);
        // Lists the ranges allowed to change, the stack and the id word. An empty result means
        // nothing else in the snapshot moved, so the defaults survive a missing record.
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}, {e + kTypeId, e + kTypeId + 4}}, false), "") << id;
        EXPECT_EQ(log.find("[ENTITY] no record for kind 6") != std::string::npos, id == 6) << log;
    }
}

TEST_F(EntityTest, KindRecordFields) {
    const uint32_t r = tables().kind(0x33);
    // Each word holds 0x1000 plus its own offset, so a copied value names the place it came from:
    // 0x1024 in kHealth can only be the word at +0x24. The special cases below overwrite this
    // pattern and so must come after it.
    for (uint32_t i = 0x24; i < kind_record::kBytes; i += 4) wr32(r + i, 0x1000 + i);
    wr32(r + 0x2C, 0x00050007);  // the i16 at +0x2C is 7
    wrf(r + 0x108, 0.5f);
    wrf(r + 0x10C, -1.25f);
    // Little-endian: the byte at +0x104 is 0xAA and the one at +0x105 is 0xBB.
    wr32(r + 0x104, 0x0000BBAA);
    wr32(r + 0x150, 0x00010001);  // b1 and b3
    wr32(r + 0x154, 0);           // b5 clear
    const uint32_t e = entity();
    GuestCall(0x0008C850).ecx(e).args({0x33}).pops(4).result(Result::None).run();
    EXPECT_EQ(tables().kind_lookup().calls.back().arg(0), 0x33u);
    EXPECT_EQ(rd32(e + kHealth), 0x1024u);
    EXPECT_EQ(rd32(e + kMaxHealth), 0x1024u);
    EXPECT_EQ(rd16(e + kAmmo), 7u);
    EXPECT_EQ(rd16(e + kMaxAmmo), 7u);
    // Fifteen words run from +0xC8 to +0x100, ending just before the two bytes at +0x104.
    for (uint32_t i = 0; i < 15; i++) EXPECT_EQ(rd32(e + kKindWords + 4 * i), 0x1000 + 0xC8 + 4 * i) << i;
    EXPECT_EQ(rd8(e + kKindBytes), 0xAAu);
    EXPECT_EQ(rd8(e + kKindBytes + 1), 0xBBu);
    EXPECT_EQ(rdf(e + kAngleA), 0.5f);
    EXPECT_EQ(rdf(e + kAngleB), -1.25f);
    // The cosines are computed values, so they are compared with a small tolerance, unlike the
    // angles, which are plain copies.
    EXPECT_FLOAT_EQ(rdf(e + kCosAngleA), static_cast<float>(std::cos(0.5)));
    EXPECT_FLOAT_EQ(rdf(e + kCosAngleB), static_cast<float>(std::cos(-1.25)));
    const struct {
        uint32_t field, record;
    } copies[] = {{kKind110, 0x110}, {kKind114, 0x114}, {kSceneExtent, 0x9C}, {kKindB8, 0xB8}, {kKindC0, 0xC0},
                  {kKindBC, 0xBC},   {kKindC4, 0xC4},   {kKind134, 0x134},    {kKind158, 0x158}, {kKind15C, 0x15C},
                  {kSceneTuning, 0x160}};
    for (auto c : copies) EXPECT_EQ(rd32(e + c.field), 0x1000 + c.record) << std::hex << c.field;
    EXPECT_EQ(rd32(e + kHitFlags), 0x800004u);  // b1 set 0x800006, b5 clear took 0x2 back
    EXPECT_EQ(rd32(e + kWeaponId), 0xFFFFFFFFu);
}

TEST_F(EntityTest, WeaponRecord) {
    const uint32_t r = tables().weapon(12);
    // Same scheme with base 0x2000. The fill reaches +0x44, one word past the six that are copied
    // from +0x2C to +0x40, so a seventh copy would show up as 0x2044 instead of 0.
    for (uint32_t i = 0x24; i < 0x48; i += 4) wr32(r + i, 0x2000 + i);
    const uint32_t e = entity();
    GuestCall(0x0008CA60).ecx(e).args({12}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(e + kWeaponId), 12u);
    EXPECT_EQ(rd32(e + kHealth), 0x2028u);
    EXPECT_EQ(rd32(e + kMaxHealth), 0x2028u);
    EXPECT_EQ(rd32(e + kWeapon24), 0x2024u);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(rd32(e + kWeaponWords + 4 * i), 0x202C + 4 * i);
    EXPECT_EQ(rd32(e + kWeaponWords + 24), 0u) << "six words only";
    // Weapon 12 is the only record, so 13 fails its lookup. As with kinds, the id is stored either
    // way and nothing else changes.
    for (int32_t id : {-1, 13}) {
        const uint32_t f = entity();
        GuestSnapshot before;
        testing::internal::CaptureStderr();
        GuestCall(0x0008CA60).ecx(f).args({static_cast<uint32_t>(id)}).pops(4).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<int32_t>(rd32(f + kWeaponId)), id);
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}, {f + kWeaponId, f + kWeaponId + 4}}, false), "") << id;
        EXPECT_EQ(log.find("[ENTITY] no record for weapon 13") != std::string::npos, id == 13) << log;
    }
}

TEST_F(EntityTest, HitFlags) {
    // The five arguments map to separate bits: the first gives 0x800000, the second 0x8, the third
    // 0x4 and the fifth 0x2; the fourth adds nothing in these cases. Only the low byte of an
    // argument counts, so 0x100 reads as false and 0xFFFFFF01 as true.
    const struct {
        uint32_t b[5], want;
    } cases[] = {{{0, 1, 0, 1, 0}, 0x8},        {{1, 0, 0, 0, 0}, 0x800000},     {{1, 0, 1, 0, 1}, 0x800006},
                 {{0, 0, 0, 0, 0}, 0},          {{1, 1, 1, 1, 1}, 0x80000E},     {{0, 0, 1, 0, 0}, 0x4},
                 {{0, 0, 0, 0, 1}, 0x2},        {{0, 0, 0, 1, 0}, 0},            {{0x100, 0x100, 0x100, 0, 0x100}, 0},
                 {{0xFFFFFF01, 0, 0, 0, 0}, 0x800000}};
    for (auto c : cases) {
        const uint32_t e = entity();
        // Starting from all ones proves that the flags word is replaced as a whole, not merged
        // with its old value.
        wr32(e + kHitFlags, 0xFFFFFFFF);
        const uint32_t r = GuestCall(0x0008C7D0).ecx(e).args({c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]})
                               .pops(20).result(Result::Eax).run().eax;
        EXPECT_EQ(r, c.want) << c.b[0] << c.b[1] << c.b[2] << c.b[3] << c.b[4];
        EXPECT_EQ(rd32(e + kHitFlags), c.want);
    }
}

class EntityDamage : public EntityTest {
protected:
    // Deals damage to the entity and returns the health left, cast back to signed so that a
    // negative result would be visible.
    int32_t hit(uint32_t e, int32_t damage) {
        return static_cast<int32_t>(GuestCall(0x0008C6B0).ecx(e).args({static_cast<uint32_t>(damage), 0x77})
                                        .pops(8).result(Result::Eax).run().eax);
    }
};

// An entity already at or below zero takes no damage: the result is 0 even for health -5, and the
// stored -5 is not tidied up to 0. No memory outside the stack changes.
TEST_F(EntityDamage, NoHealthNoChange) {
    for (int32_t health : {0, -5}) {
        const uint32_t e = entity();
        wr32(e + kHealth, static_cast<uint32_t>(health));
        GuestSnapshot before;
        EXPECT_EQ(hit(e, 3), 0);
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}}, false), "");
    }
}

// Health 10, maximum 40, fraction 0.3125: floor 12.5 truncated to 12.
TEST_F(EntityDamage, FloorBitAloneGivesTheFloor) {
    ImagePlanter().f32(kHealthFloorFraction, 0.3125f);
    max_health_->returns_eax(40);
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t e = entity();
        wr32(e + kHealth, 10);
        wr32(e + game_object::kFlags, 1u << bit);
        const size_t dies = die_->calls.size();
        const int32_t r = hit(e, 10);
        // The hit would leave 10 - 10 = 0, so the health is lifted to the floor of 12. That is
        // more than the 10 it had before, and the entity does not die.
        if ((1u << bit) == 0x4) {
            EXPECT_EQ(r, 12);
            EXPECT_EQ(rd32(e + kHealth), 12u);
            EXPECT_EQ(die_->calls.size(), dies);
        } else {
            EXPECT_EQ(r, 0) << bit;
            EXPECT_EQ(die_->calls.size(), dies + 1) << bit;
        }
    }
}

TEST_F(EntityDamage, AboveTheFloorKeepsTheHealth) {
    ImagePlanter().f32(kHealthFloorFraction, 0.3125f);
    max_health_->returns_eax(40);
    const uint32_t e = entity();
    wr32(e + kHealth, 30);
    wr32(e + game_object::kFlags, 0x4);
    // The three hits build on each other: 30 - 5 = 25, then 25 - 13 = 12, then 11 is raised back
    // to 12.
    EXPECT_EQ(hit(e, 5), 25);
    EXPECT_EQ(hit(e, 13), 12);  // exactly the floor is kept
    EXPECT_EQ(hit(e, 1), 12);   // below it: raised to it
    EXPECT_TRUE(post_->calls.empty());
}

TEST_F(EntityDamage, DeathProxyTakesTheDeath) {
    FakeFn proxy_post(0x000C7100, 8);
    const uint32_t e = entity(), proxy = heap(0x400);
    wr32(e + kHealth, 5);
    wr32(e + kDeathProxy, proxy);
    // 5 - 7 would be fatal. With a proxy set the entity stays at health 1, the proxy is posted to
    // instead, and neither the die slot nor message 22 is used.
    EXPECT_EQ(hit(e, 7), 1);
    EXPECT_EQ(rd32(e + kHealth), 1u);
    ASSERT_EQ(proxy_post.calls.size(), 1u);
    EXPECT_EQ(proxy_post.calls[0].ecx, kMessageQueue);
    EXPECT_EQ(proxy_post.calls[0].arg(0), proxy);
    EXPECT_EQ(proxy_post.calls[0].arg(1), 1u);
    EXPECT_TRUE(die_->calls.empty());
    EXPECT_TRUE(post_->calls.empty());
    EXPECT_EQ(hit(e, 0), 1) << "a non-fatal hit leaves the proxy alone";
    EXPECT_EQ(proxy_post.calls.size(), 1u);
}

TEST_F(EntityDamage, DieSlotAndMessage22) {
    const uint32_t e = entity();
    wr32(e + kHealth, 5);
    // The hit overshoots to 5 - 9 = -4, but 0 is both stored and returned.
    EXPECT_EQ(hit(e, 9), 0);
    EXPECT_EQ(rd32(e + kHealth), 0u);
    ASSERT_EQ(die_->calls.size(), 1u);
    EXPECT_EQ(die_->calls[0].ecx, e);
    ASSERT_EQ(post_->calls.size(), 1u);
    EXPECT_EQ(post_->calls[0].ecx, kMessageQueue);
    const uint32_t want[4] = {22, e, 0, 0};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(post_->calls[0].arg(k), want[k]);
}

TEST_F(EntityDamage, CharacterLikeBitAloneTakesTheInputPath) {
    FakeFn input(0x00053090, 4), mask(0x00055C70, 4);
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t e = entity(), brain = heap(0x40);
        wr32(e + game_object::kClassFlags, 1u << bit);
        wr32(e + kBrain, brain);
        // The floor bit 0x4 has to be clear, or the floor path would keep the entity alive and
        // neither branch below could be reached. The other bits are set so that a change to the
        // word can be seen.
        wr32(e + game_object::kFlags, 0xFFFFFFFB);  // everything but the floor bit
        wr32(e + kHealth, 1);
        const size_t dies = die_->calls.size(), inputs = input.calls.size();
        EXPECT_EQ(hit(e, 1), 0);
        if ((1u << bit) == 0x200) {
            EXPECT_EQ(die_->calls.size(), dies);
            ASSERT_EQ(input.calls.size(), inputs + 1);
            EXPECT_EQ(input.calls.back().ecx, e + kInput);
            EXPECT_EQ(input.calls.back().arg(0), 1u);
            EXPECT_EQ(mask.calls.back().ecx, brain + 0x20);
            EXPECT_EQ(mask.calls.back().arg(0), 1u);
            // Of the object flags only 0x20 is cleared: 0xFFFFFFFB becomes 0xFFFFFFDB.
            EXPECT_EQ(rd32(e + game_object::kFlags), 0xFFFFFFDBu);
        } else {
            EXPECT_EQ(die_->calls.size(), dies + 1) << bit;
            EXPECT_EQ(input.calls.size(), inputs) << bit;
            EXPECT_EQ(rd32(e + game_object::kFlags), 0xFFFFFFFBu);
        }
    }
}

TEST_F(EntityDamage, Message22HeldBackOnlyForRoleThreeWithItsFlag) {
    const struct {
        uint32_t role, flags;
        // The message is held back when the role is exactly 3 and flag 0x2000 is set. 0xFFFFDFFF
        // has every flag but that one, and 0x103 shows that the role is compared as more than its
        // low byte.
        bool posted;
    } cases[] = {{3, 0x2000, false}, {3, 0xFFFFFFFF, false}, {3, 0xFFFFDFFF, true},
                 {2, 0x2000, true},  {4, 0x2000, true},      {0x103, 0x2000, true}};
    for (auto c : cases) {
        const uint32_t e = entity();
        wr32(e + game_object::kKindCode, c.role);
        wr32(e + kCharFlags, c.flags);
        wr32(e + kHealth, 1);
        const size_t posts = post_->calls.size();
        hit(e, 1);
        EXPECT_EQ(post_->calls.size(), posts + (c.posted ? 1 : 0)) << c.role << " " << std::hex << c.flags;
    }
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t e = entity();
        wr32(e + game_object::kKindCode, 3);
        wr32(e + kCharFlags, 1u << bit);
        wr32(e + kHealth, 1);
        const size_t posts = post_->calls.size();
        hit(e, 1);
        EXPECT_EQ(post_->calls.size(), posts + ((1u << bit) == 0x2000 ? 0 : 1)) << bit;
    }
}

// Adds fakes for the three death effects, which a kind record selects by id. A test plants the ids
// with kind(), gives the entity that kind and calls die().
class EntityDeath : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        effect_.emplace(0x0008E470, 0);
        effect_->args(4);
        sound_.emplace(0x000C3B90, 0);
        sound_->args(10);
        debris_.emplace(0x00087CA0, 0);
        debris_->args(3);
    }
    void die(uint32_t e) { GuestCall(0x0008C5A0).ecx(e).pops(0).result(Result::None).run(); }
    // Makes a kind record holding just the three ids the death code looks at; a negative id can
    // stand for none.
    uint32_t kind(int32_t id, int32_t effect, int32_t sound, int32_t debris) {
        const uint32_t r = tables().kind(id);
        wr32(r + kind_record::kDeathEffect, static_cast<uint32_t>(effect));
        wr32(r + kind_record::kDeathSound, static_cast<uint32_t>(sound));
        wr32(r + kind_record::kDebrisKind, static_cast<uint32_t>(debris));
        return r;
    }
    std::optional<FakeFn> effect_, sound_, debris_;
};

TEST_F(EntityDeath, HeldBackByBit1OrBit4Alone) {
    kind(4, 1, 1, 1);
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t e = entity();
        wr32(e + kTypeId, 4);
        wr32(e + kHealth, 9);
        wr32(e + game_object::kFlags, 1u << bit);
        const size_t posts = post_->calls.size(), effects = effect_->calls.size();
        die(e);
        // The numbers in the test's name are mask values, 0x1 and 0x4, not bit positions. Either
        // one stops the whole death: the health stays 9 and neither the effect nor the message
        // follows.
        const bool held = (1u << bit) == 0x1 || (1u << bit) == 0x4;
        EXPECT_EQ(rd32(e + kHealth), held ? 9u : 0u) << bit;
        EXPECT_EQ(post_->calls.size(), posts + (held ? 0 : 1)) << bit;
        EXPECT_EQ(effect_->calls.size(), effects + (held ? 0 : 1)) << bit;
    }
}

TEST_F(EntityDeath, EffectSoundAndDebrisOfTheKind) {
    kind(4, 17, 23, 5);
    const uint32_t e = entity();
    wr32(e + kTypeId, 4);
    wrf(e + game_object::kPosition, 1.5f);
    wrf(e + game_object::kPosition + 4, -2.5f);
    wrf(e + game_object::kPosition + 8, 3.5f);
    wrf(e + game_object::kPosition + 12, 1.0f);
    // Each fake takes the next number from a shared counter when it is called, which records the
    // order across different functions. A value of -1 would mean it was not called.
    int order = 0, effect_at = -1, sound_at = -1, debris_at = -1, post_at = -1;
    effect_->body([&](const FakeCall&) { effect_at = order++; });
    sound_->body([&](const FakeCall&) { sound_at = order++; });
    debris_->body([&](const FakeCall&) { debris_at = order++; });
    post_->body([&](const FakeCall&) { post_at = order++; });
    die(e);
    EXPECT_EQ(effect_at, 0);
    EXPECT_EQ(sound_at, 1);
    EXPECT_EQ(debris_at, 2);
    EXPECT_EQ(post_at, 3);
    const uint32_t want_effect[4] = {17, e + game_object::kPosition, e + game_object::kAngles, bits(-1.0f)};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(effect_->calls[0].arg(k), want_effect[k]) << k;
    // The sound gets the coordinates by value, as float bits, while the effect and the debris get
    // the address of the position inside the entity.
    const uint32_t want_sound[10] = {23, bits(1.0f), 0, bits(1.5f), bits(-2.5f), bits(3.5f), bits(1.0f), bits(-1.0f), 0, 0};
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(sound_->calls[0].arg(k), want_sound[k]) << k;
    const uint32_t want_debris[3] = {5, e + game_object::kPosition, e};
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(debris_->calls[0].arg(k), want_debris[k]) << k;
    const uint32_t want_post[4] = {2, e, 0, 0};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(post_->calls[0].arg(k), want_post[k]) << k;
}

TEST_F(EntityDeath, IdsThatNameNothing) {
    const struct {
        int32_t effect, sound, debris;
        size_t effects, sounds, debrises;
    } cases[] = {{-1, -1, -1, 0, 0, 0}, {0, 0, 0, 1, 1, 1}, {-2, -2, -2, 0, 0, 1}, {1, -1, 0, 1, 0, 1}};
    int32_t id = 100;
    for (auto c : cases) {
        kind(id, c.effect, c.sound, c.debris);
        const uint32_t e = entity();
        // The increment comes after the id is used, so the entity matches the record just made and
        // the next case gets a fresh one, 101 after 100.
        wr32(e + kTypeId, static_cast<uint32_t>(id++));
        const size_t a = effect_->calls.size(), b = sound_->calls.size(), d = debris_->calls.size();
        die(e);
        EXPECT_EQ(effect_->calls.size() - a, c.effects);
        EXPECT_EQ(sound_->calls.size() - b, c.sounds);
        EXPECT_EQ(debris_->calls.size() - d, c.debrises);
    }
}

TEST_F(EntityDeath, KindNoneOrWithoutARecordStillDiesWithMessage2) {
    for (int32_t id : {-1, 8}) {
        const uint32_t e = entity();
        wr32(e + kTypeId, static_cast<uint32_t>(id));
        wr32(e + kHealth, 4);
        const size_t posts = post_->calls.size();
        testing::internal::CaptureStderr();
        die(e);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(e + kHealth), 0u);
        ASSERT_EQ(post_->calls.size(), posts + 1);
        EXPECT_EQ(post_->calls.back().arg(0), 2u);
        EXPECT_TRUE(effect_->calls.empty());
        EXPECT_TRUE(sound_->calls.empty());
        EXPECT_TRUE(debris_->calls.empty());
        EXPECT_EQ(log.find("[ENTITY] no record for kind 8") != std::string::npos, id == 8) << log;
    }
    // One lookup over both rounds: it belongs to kind 8, since entity() makes none of its own.
    EXPECT_EQ(tables().kind_lookup().calls.size(), 1u) << "kind -1 is not looked up";
}

TEST_F(EntityTest, Drops) {
    const uint32_t progress = heap(0x40);
    FakeFn hero(0x00098EE0, 0), choice(0x0009D4C0, 4), drop(0x0008F2E0, 0);
    hero.returns_eax(progress);
    drop.args(3);
    const struct {
        uint8_t enabled;
        int32_t kind, replacement;
        bool chosen;
        // The marker is -100 because -1 is itself used as a drop kind and as a replacement.
        int32_t dropped;  // -100: nothing
    } cases[] = {{1, -1, 0, false, -100}, {1, 9, 0, false, -100},  {1, 8, 0, false, 8},   {1, 14, 0, false, 14},
                 {1, 10, 9, true, -100},  {1, 13, 9, true, -100},  {1, 10, 5, true, 5},   {1, 13, -1, true, -100},
                 {1, 11, 2, true, 2},     {0, 8, 0, false, -100},  {0, 10, 5, false, -100}, {0x80, 8, 0, false, 8}};
    for (auto c : cases) {
        ImagePlanter().u8(kDropsEnabled, c.enabled);
        choice.returns_eax(static_cast<uint32_t>(c.replacement));
        const uint32_t e = entity();
        wr32(e + kDropKind, static_cast<uint32_t>(c.kind));
        const size_t chosen = choice.calls.size(), drops = drop.calls.size();
        GuestCall(0x0008CAD0).ecx(e).pops(0).result(Result::None).run();
        EXPECT_EQ(choice.calls.size() - chosen, c.chosen ? 1u : 0u) << c.kind;
        if (c.chosen) {
            EXPECT_EQ(choice.calls.back().ecx, progress);
            EXPECT_EQ(choice.calls.back().arg(0), static_cast<uint32_t>(c.kind));
        }
        if (c.dropped == -100) {
            EXPECT_EQ(drop.calls.size(), drops) << c.kind;
        } else {
            ASSERT_EQ(drop.calls.size(), drops + 1) << c.kind;
            EXPECT_EQ(drop.calls.back().arg(0), e + game_object::kPosition);
            EXPECT_EQ(drop.calls.back().arg(1), e + game_object::kPosition);
            EXPECT_EQ(drop.calls.back().arg(2), static_cast<uint32_t>(c.dropped));
        }
    }
}

TEST_F(EntityTest, RestoreHealthSetsTheMaximum) {
    const uint32_t e = entity();
    // Two unlike values keep the steps apart: 0x123, the maximum, must arrive as the argument of
    // the set-health slot, and 0x456, that slot's own result, must be what the caller gets back.
    max_health_->returns_eax(0x123);
    set_health_->returns_eax(0x456);
    EXPECT_EQ(GuestCall(0x0008C690).ecx(e).pops(0).result(Result::Eax).run().eax, 0x456u);
    ASSERT_EQ(set_health_->calls.size(), 1u);
    EXPECT_EQ(set_health_->calls[0].ecx, e);
    EXPECT_EQ(set_health_->calls[0].arg(0), 0x123u);
}

// Fixture for the message handler. The faked filter returns 0xF11, so that result shows a message
// was forwarded. Each message word holds 0x500 plus its offset, so an argument of 0x514 was read
// from +0x14.
class EntityMessages : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        filter_.emplace(0x000922A0, 8);
        filter_->returns_eax(0xF11);
        message_ = heap(0x40);
        for (uint32_t i = 0; i < 0x40; i += 4) wr32(message_ + i, 0x500 + i);
        // The start message takes the action to run from this global word; the address only has to
        // be recognisable, as start is faked.
        ImagePlanter().u32(kKind29Handler, 0x02F00000);
    }
    uint32_t send(uint32_t e, uint32_t type) {
        return GuestCall(0x0008C4A0).ecx(e).args({type, message_}).pops(8).result(Result::Eax).run().eax;
    }
    std::optional<FakeFn> filter_;
    uint32_t message_ = 0;
};

TEST_F(EntityMessages, StartRunsTheActionOnceAndForwards) {
    FakeFn start(0x000B8D50, 20);
    const uint32_t e = entity();
    EXPECT_EQ(send(e, 52), 0xF11u);
    EXPECT_EQ(rd32(e + kRunningAction), 0x02F00000u);
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].ecx, 0x02F00000u);
    // Message words +4, +0x14, +0x18 and +0x1C, with the entity itself as the second argument.
    const uint32_t want[5] = {0x504, e, 0x514, 0x518, 0x51C};
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(start.calls[0].arg(k), want[k]) << k;
    ASSERT_EQ(filter_->calls.size(), 1u);
    EXPECT_EQ(filter_->calls[0].ecx, e);
    EXPECT_EQ(filter_->calls[0].arg(0), 52u);
    EXPECT_EQ(filter_->calls[0].arg(1), message_);
    // A second start while one runs: the running handler, not forwarded.
    EXPECT_EQ(send(e, 0xABCD0034), 0x02F00000u);
    EXPECT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(filter_->calls.size(), 1u);
}

TEST_F(EntityMessages, StopCancelsTheRunningAction) {
    FakeFn cancel(0x000C7970, 4);
    const uint32_t e = entity();
    // With no action running there is nothing to cancel, yet the message is still forwarded.
    EXPECT_EQ(send(e, 53), 0xF11u);
    EXPECT_TRUE(cancel.calls.empty());
    wr32(e + kRunningAction, 0x02F00040);
    // Again only the low half, 0x35 = 53, selects the case. The running action is cancelled with
    // the entity as argument and the field is cleared, so a later start can run again.
    EXPECT_EQ(send(e, 0x10035), 0xF11u);
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].ecx, 0x02F00040u);
    EXPECT_EQ(cancel.calls[0].arg(0), e);
    EXPECT_EQ(rd32(e + kRunningAction), 0u);
    EXPECT_EQ(filter_->calls.size(), 2u);
    EXPECT_EQ(filter_->calls[1].arg(0), 0x10035u) << "the type word is forwarded whole";
}

TEST_F(EntityMessages, DamageMessageAndOthers) {
    const uint32_t e = entity();
    EXPECT_EQ(send(e, 54), 0xF11u);
    ASSERT_EQ(damage_slot_->calls.size(), 1u);
    EXPECT_EQ(damage_slot_->calls[0].ecx, e);
    // The damage amount is the message word at +0x14, and the slot's second argument is 0. The
    // message is forwarded as well.
    EXPECT_EQ(damage_slot_->calls[0].arg(0), 0x514u);
    EXPECT_EQ(damage_slot_->calls[0].arg(1), 0u);
    // 0x136 shares its low byte with 54 but must not count as damage, so the type is compared over
    // more than one byte.
    for (uint32_t type : {0u, 51u, 55u, 0x36u + 0x100u, 24u}) {
        EXPECT_EQ(send(e, type), 0xF11u);
        EXPECT_EQ(filter_->calls.back().arg(0), type);
    }
    EXPECT_EQ(damage_slot_->calls.size(), 1u);
}

TEST_F(EntityTest, PlacementInitialiserStoresTheZoneAndContinues) {
    FakeFn zone(0x0005CBD0, 4), place(0x000DD650, 0);
    zone.returns_eax(7);
    place.returns_eax(0x99);
    const uint32_t e = entity();
    // The initialiser returns the result of the placement function it continues with, 0x99, not
    // the zone index, which goes into the entity.
    EXPECT_EQ(GuestCall(0x0008C470).ecx(e).pops(0).result(Result::Eax).run().eax, 0x99u);
    ASSERT_EQ(zone.calls.size(), 1u);
    EXPECT_EQ(zone.calls[0].ecx, kZoneTable);
    EXPECT_EQ(zone.calls[0].arg(0), e + game_object::kPosition);
    EXPECT_EQ(rd32(e + kZoneIndex), 7u);
    ASSERT_EQ(place.calls.size(), 1u);
    EXPECT_EQ(place.calls[0].ecx, e);
}

TEST_F(EntityTest, BoundsAndKindByteQueries) {
    const uint32_t e = entity(), out = heap(16);
    for (uint32_t i = 0; i < 32; i += 4) wr32(e + kBoundsMin + i, 0x700 + i);
    // Each query copies four words to the caller's buffer and returns that buffer's address. The
    // second set starts 16 bytes after the first, hence 0x710.
    EXPECT_EQ(GuestCall(0x0008CEF0).ecx(e).args({out}).pops(4).result(Result::Eax).run().eax, out);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(out + i), 0x700 + i);
    EXPECT_EQ(GuestCall(0x0008CF20).ecx(e).args({out}).pops(4).result(Result::Eax).run().eax, out);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(out + i), 0x710 + i);

    const uint32_t r = tables().kind(21);
    // The bytes around the wanted one are 0xFF, so reading a neighbour would not give 0xC3.
    wr32(r + 0x11C, 0xFFC3FFFF);  // the byte +0x11E is 0xC3
    wr32(e + kTypeId, 21);
    EXPECT_EQ(GuestCall(0x0008CF50).ecx(e).pops(0).result(Result::Al).run().eax & 0xFF, 0xC3u);
    wr32(e + kTypeId, 22);
    testing::internal::CaptureStderr();
    // Without a record the query falls back to 0 and logs the kind. The result is a single byte,
    // so the upper bits of eax are masked off.
    EXPECT_EQ(GuestCall(0x0008CF50).ecx(e).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ENTITY] no record for kind 22"), std::string::npos);
}

}  // namespace
