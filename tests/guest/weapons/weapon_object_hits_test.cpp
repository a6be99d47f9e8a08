// Weapon object hits: the message cases by the image's permuted tables,
// the hit handler's filters (kind, damage, role mask bits, the strong
// attacker, the player's feedback, facing and reach, the stance scale), the
// facing test's wraps, the damage handler's effect and sound choice, the
// damage states at and past their thresholds with the break cases, the
// shatter into the attach points, and the repair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_tables.h"
#include "guest/weapons/effect_object.h"
#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

// Guest stack range handed to GuestSnapshot::changes as one to ignore. Running a guest call writes
// its arguments and return address there, so without it every check that a call changed nothing
// would fail.
const uint32_t kStack[2] = {0x0119F000, 0x011A0000};
// Guest global that holds the player's object pointer. The fixture for player hits stores its own
// attacker here, and the hit handler treats an attacker as the player by this word.
const uint32_t kPlayer = 0x0043B15C;

// Fixture for the hit handler with the weapon's virtual slots replaced by fakes. The tests judge a
// hit by whether the damage slot was called and with which amount and kind, so weapon health plays
// no part in them.
class WeaponHits : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        // DataTables takes its guest memory from heap, so it can only be built after the base
        // SetUp has run.
        tables_.emplace([this](uint32_t n) { return heap(n); });
        damage_slot_ = std::make_unique<FakeFn>(0x00160000, 8);
        health_slot_ = std::make_unique<FakeFn>(0x00160010, 0);
        end_step_ = std::make_unique<FakeFn>(0x00160020, 0);
        max_health_ = std::make_unique<FakeFn>(0x00160030, 0);
        set_health_ = std::make_unique<FakeFn>(0x00160040, 4);
        // An easily recognised return value: a hit that returns 0xDA has passed on the damage
        // slot's own result.
        damage_slot_->returns_eax(0xDA);
        max_health_->returns_eax(80);
        table()
            .slot(slot::kDamage, *damage_slot_)
            .slot(slot::kHealth, *health_slot_)
            .slot(slot::kEndStepA, *end_step_)
            .slot(game_object::slot::kMaxHealth, *max_health_)
            .slot(game_object::slot::kSetHealth, *set_health_);
    }
    void TearDown() override {
        // The fakes go before the base TearDown, which releases what they were installed over;
        // derived fixtures follow the same order, their own fakes first.
        for (auto* f : {&damage_slot_, &health_slot_, &end_step_, &max_health_, &set_health_}) f->reset();
        tables_.reset();
        WeaponBench::TearDown();
    }
    // Builds the message the hit handler reads: sender at 0x04, signed damage at 0x14, kind at
    // 0x18, attacker at 0x1C, and four floats 10 to 13 from 0x20 on, which the handler copies to
    // the weapon's home.
    uint32_t hit_message(int32_t damage, uint32_t kind, uint32_t attacker, uint32_t sender = 0) {
        const uint32_t m = heap(0x60);
        wr32(m + 0x04, sender);
        wr32(m + 0x14, static_cast<uint32_t>(damage));
        wr32(m + 0x18, kind);
        wr32(m + 0x1C, attacker);
        for (uint32_t k = 0; k < 4; k++) wrf(m + 0x20 + 4 * k, 10.0f + k);
        return m;
    }
    uint32_t attacker(uint32_t role) {
        const uint32_t a = heap(weapon_object::kBytes, 16);
        wr32(a + game_object::kKindCode, role);
        // Type -1 keeps a default attacker out of the strong attacker rule, which asks for type
        // 101.
        wr32(a + kPropType, 0xFFFFFFFF);
        return a;
    }
    uint32_t hit(uint32_t w, uint32_t m) {
        // The weapon goes in ecx and the callee pops its one argument. The returned eax tells a
        // forwarded hit from a refused one.
        return GuestCall(0x00091920).ecx(w).args({m}).pops(4).result(Result::Eax).run().eax;
    }
    std::optional<DataTables> tables_;
    std::unique_ptr<FakeFn> damage_slot_, health_slot_, end_step_, max_health_, set_health_;
};

// Sends each message type through a two-step lookup: the type picks a byte, the byte picks a code
// word. Both tables are planted in a shuffled order, so a dispatcher that assumed a fixed case
// order would take the wrong branch.
TEST_F(WeaponHits, MessageCasesFollowTheImageTables) {
    FakeFn filter(0x000922A0, 8), hit_handler(0x00091920, 4), post(0x000C7100, 8), angles(0x00034CE0, 4);
    filter.returns_eax(0xF11);
    // Case words in address order release, place, hit, posted, nothing;
    // planted permuted in the table.
    const uint32_t words[5] = {0x00091AE0, 0x00091AF0, 0x00091B00, 0x00091B10, 0x00091B20};
    // Type 3 gets byte 1, and word 1 of the table holds 0x00091AE0, the release case; type 5 gets
    // byte 4, whose word is 0x00091AF0, the place case.
    const uint32_t slot_of_case[5] = {1, 4, 3, 0, 2};
    ImagePlanter p;
    for (uint32_t c = 0; c < 5; c++) p.u32(0x00091B5C + 4 * slot_of_case[c], words[c]);
    // The byte table follows the words; indexed by the type itself.
    for (uint32_t type = 3; type <= 47; type++) p.u8(0x00091B6D + type, static_cast<uint8_t>(slot_of_case[4]));
    // Type 3 is the lowest type with a byte. Five words from 0x00091B5C end at 0x00091B70, which
    // is 0x00091B6D + 3, so the table's base lies three bytes before its first entry and inside
    // the last word.
    p.u8(0x00091B6D + 3, static_cast<uint8_t>(slot_of_case[0]));
    p.u8(0x00091B6D + 5, static_cast<uint8_t>(slot_of_case[1]));
    p.u8(0x00091B6D + 7, static_cast<uint8_t>(slot_of_case[2]));
    p.u8(0x00091B6D + 47, static_cast<uint8_t>(slot_of_case[3]));
    const uint32_t w = weapon(), m = heap(0x70);
    auto send = [&](uint32_t type) {
        return GuestCall(0x00091AC0).ecx(w).args({type, m}).pops(8).result(Result::Eax).run().eax;
    };
    // Held flag and holder are both set first, so that their clearing by the release message can
    // be seen.
    wr32(w + game_object::kFlags, game_object::flag::kHeld);
    wr32(w + game_object::kHolder, 0x1234);
    EXPECT_EQ(send(3), 0xF11u);
    EXPECT_EQ(rd32(w + game_object::kFlags), 0u) << "released";
    EXPECT_EQ(rd32(w + game_object::kHolder), 0u);
    // The matrix starts at 0x20 in the message, and 0x30 bytes into it is the thirteenth float,
    // the x of its translation row.
    wrf(m + 0x20 + 0x30, 6.5f);
    EXPECT_EQ(send(5), 0xF11u);
    EXPECT_EQ(rdf(w + game_object::kPosition), 6.5f) << "placed by the message's matrix";
    EXPECT_EQ(end_step_->calls.size(), 1u);
    // Only the low 16 bits of the type choose the case: 0x10007 is handled as type 7.
    EXPECT_EQ(send(0x10007), 0xF11u);
    ASSERT_EQ(hit_handler.calls.size(), 1u);
    EXPECT_EQ(hit_handler.calls[0].arg(0), m);
    // Type 47 posts only when the message word at 0x30 is 1; with 2 below, the post count stays
    // where it was.
    wr32(m + 0x30, 1);
    send(47);
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(post.calls[0].arg(0), w);
    EXPECT_EQ(post.calls[0].arg(1), 5u);
    wr32(m + 0x30, 2);
    send(47);
    EXPECT_EQ(post.calls.size(), 1u);
    // Types 4 and 46 lie inside the byte table and map to the empty case, while 2 and 48 fall just
    // outside it on either side. All four must leave the counts alone.
    for (uint32_t type : {2u, 4u, 46u, 48u}) send(type);
    EXPECT_EQ(hit_handler.calls.size(), 1u);
    EXPECT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(end_step_->calls.size(), 1u);
    // Nine sends in all: 3, 5, 0x10007, 47 twice, then 2, 4, 46 and 48. Types outside the table
    // reach this handler too.
    EXPECT_EQ(filter.calls.size(), 9u) << "the Entity's handler after every type";
    EXPECT_EQ(filter.calls.back().arg(0), 48u);
}

TEST_F(WeaponHits, RevokedOrHarmlessHitsOnlyMoveTheHome) {
    // Kind 6 is refused even with damage 20, and damage of zero or less is refused with an
    // ordinary kind, so damage has to be compared as a signed number.
    for (auto [damage, kind] : {std::pair<int32_t, uint32_t>{20, 6}, {0, 1}, {-4, 1}}) {
        const uint32_t w = weapon(), m = hit_message(damage, kind, attacker(1));
        // Taken after the weapon and message are built, so only the handler's own writes show up
        // as changes. The 16 bytes of home are the one exception allowed besides the stack.
        GuestSnapshot before;
        hit(w, m);
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}, {w + kHome, w + kHome + 16}}, false), "") << damage;
        EXPECT_EQ(rdf(w + kHome), 10.0f);
        EXPECT_EQ(rdf(w + kHome + 12), 13.0f);
    }
    EXPECT_EQ(damage_slot_->calls.size(), 0u);
}

// A hit passes when the mask bit numbered by the attacker's role, modulo 32, is set. Role 37
// therefore shares bit 5, mask 0x20, with role 5, and role 31 uses the top bit.
TEST_F(WeaponHits, RoleMaskBitOfTheAttacker) {
    const struct {
        uint32_t role, mask;
        bool damaged;
    } cases[] = {{5, ~0x20u, false}, {5, 0x20, true},       {37, 0x20, true}, {37, ~0x20u, false},
                 {0, 0x1, true},     {31, 0x80000000, true}, {31, 0x7FFFFFFF, false}};
    for (auto c : cases) {
        damage_slot_->calls.clear();
        const uint32_t w = weapon();
        wr32(w + kRoleMask, c.mask);
        // When the hit is refused the damage slot never runs, and eax still holds kPoison.
        EXPECT_EQ(hit(w, hit_message(9, 2, attacker(c.role))), c.damaged ? 0xDAu : kPoison) << c.role;
        ASSERT_EQ(damage_slot_->calls.size(), c.damaged ? 1u : 0u) << c.role << std::hex << c.mask;
        if (c.damaged) {
            EXPECT_EQ(damage_slot_->calls[0].arg(0), 9u);
            EXPECT_EQ(damage_slot_->calls[0].arg(1), 2u);
        }
    }
    // Without an attacker no mask is asked.
    const uint32_t w = weapon();
    // An empty mask would refuse every role, so the damage call below shows that a null attacker
    // skips the test altogether.
    wr32(w + kRoleMask, 0);
    hit(w, hit_message(9, 3, 0));
    EXPECT_EQ(damage_slot_->calls.size(), 1u);
}

// An attacker with class flag 0x200 and type 101 does a third of its damage in whole numbers: 10
// becomes 3, and 2 becomes 0 and is dropped. Either condition alone leaves 10 as it is; 0xFFFFFDFF
// has every flag except 0x200. A want of -1 stands for no damage call.
TEST_F(WeaponHits, StrongAttackerAndScriptedKind) {
    const struct {
        uint32_t class_flags;
        int32_t type, damage, want;
    } cases[] = {{0x200, 101, 10, 3}, {0x200, 101, 2, -1}, {0x200, 100, 10, 10}, {0xFFFFFDFF, 101, 10, 10}};
    for (auto c : cases) {
        damage_slot_->calls.clear();
        const uint32_t w = weapon(), a = attacker(1);
        wr32(a + game_object::kClassFlags, c.class_flags);
        wr32(a + kPropType, static_cast<uint32_t>(c.type));
        hit(w, hit_message(c.damage, 2, a));
        if (c.want < 0) {
            EXPECT_EQ(damage_slot_->calls.size(), 0u) << "2 / 3 is below 1";
        } else {
            ASSERT_EQ(damage_slot_->calls.size(), 1u);
            EXPECT_EQ(damage_slot_->calls[0].arg(0), static_cast<uint32_t>(c.want));
        }
    }
    // With the script flag a kind 4 hit asks the health slot once and reaches the damage slot as
    // kind 6. Without the flag health is not asked and the kind stays 4.
    for (uint32_t flags : {flag::kScript, 0u}) {
        damage_slot_->calls.clear();
        health_slot_->calls.clear();
        const uint32_t w = weapon();
        wr32(w + kFlags, rd32(w + kFlags) | flags);
        hit(w, hit_message(5, 4, attacker(2)));
        EXPECT_EQ(health_slot_->calls.size(), flags ? 1u : 0u);
        ASSERT_EQ(damage_slot_->calls.size(), 1u);
        EXPECT_EQ(damage_slot_->calls[0].arg(1), flags ? 6u : 4u);
    }
}

// Adds what the handler asks for when the attacker is the player: feedback, attack mode, facing,
// distance and stance. By default the weapon is faced and within reach, and each test changes what
// it needs.
class WeaponPlayerHits : public WeaponHits {
protected:
    void SetUp() override {
        WeaponHits::SetUp();
        feedback_ = std::make_unique<FakeFn>(0x0001F6C0, 0);
        // This function leaves its arguments for the caller to pop, so the fake has to be told how
        // many to record. The same holds for the other fakes built with a pop count of 0 that use
        // args.
        feedback_->args(4);
        mode_ = std::make_unique<FakeFn>(0x00098970, 0);
        facing_ = std::make_unique<FakeFn>(0x00091170, 8);
        distance_ = std::make_unique<FakeFn>(0x0001BC50, 0);
        // The result goes back on the floating-point stack as a double, so a test can offer a
        // distance just above the limit without it rounding back to it.
        distance_->args(2).body([this](const FakeCall&) { vavodo_fpush(distance_value_); });
        hero_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        stance_ = std::make_unique<FakeFn>(0x0009D490, 0);
        stance_->body([this](const FakeCall&) { vavodo_fpush(stance_value_); });
        hero_->returns_eax(0x02E00000);
        facing_->returns_eax(1);
        player_ = attacker(1);
        // Makes this attacker the player for the handler; any other object from attacker() is
        // treated as a stranger.
        wr32(kPlayer, player_);
        wrf(player_ + game_object::kHeading, 0.375f);
        // Planted constants the expectations are built on: 2.5 times 0.25 gives the facing limit
        // 0.625, and 12.5 is the furthest distance that still hits.
        ImagePlanter().f32(0x00174978, 2.5f).f32(0x0018AC34, 0.25f).f32(0x00174A48, 12.5f);
    }
    void TearDown() override {
        for (auto* f : {&feedback_, &mode_, &facing_, &distance_, &hero_, &stance_}) f->reset();
        WeaponHits::TearDown();
    }
    std::unique_ptr<FakeFn> feedback_, mode_, facing_, distance_, hero_, stance_;
    uint32_t player_ = 0;
    double distance_value_ = 1.0, stance_value_ = 1.5;
};

// The damage is 0, so no hit lands here, yet feedback still comes: it is sent before the damage
// test and after the test for kind 6.
TEST_F(WeaponPlayerHits, FeedbackBySender) {
    const uint32_t sender = heap(0x200);
    // Only bit 0x80 in the sender's class flags silences the feedback; 0xFFFFFF7F has every other
    // bit set and still gets it.
    for (uint32_t flags : {0u, 0x80u, 0xFFFFFF7Fu}) {
        feedback_->calls.clear();
        wr32(sender + game_object::kClassFlags, flags);
        hit(weapon(), hit_message(0, 1, player_, sender));
        EXPECT_EQ(feedback_->calls.size(), flags & 0x80 ? 0u : 1u) << std::hex << flags;
    }
    feedback_->calls.clear();
    // A null sender counts as one without the silencing flag.
    hit(weapon(), hit_message(0, 1, player_, 0));
    ASSERT_EQ(feedback_->calls.size(), 1u);
    const uint32_t want[4] = {0, 1, float_bits(1.0f), float_bits(0.05f)};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(feedback_->calls[0].arg(k), want[k]);
    hit(weapon(), hit_message(0, 1, attacker(1), 0));
    EXPECT_EQ(feedback_->calls.size(), 1u) << "another attacker: no feedback";
    hit(weapon(), hit_message(0, 6, player_, 0));
    EXPECT_EQ(feedback_->calls.size(), 1u) << "kind 6 stops before";
}

// When the mode call returns 1 the player must face the weapon and be near enough; when it returns
// 0 the same hit lands unfaced at distance 99. Reach includes its limit: 12.5 hits, the next
// double above misses, and so does NaN.
TEST_F(WeaponPlayerHits, AttackModeTwoNeedsFacingAndReach) {
    const struct {
        uint32_t mode;
        uint8_t facing;
        double distance;
        bool damaged;
    } cases[] = {{1, 1, 12.5, true},  {1, 0, 12.5, false}, {1, 1, std::nextafter(12.5, 13.0), false},
                 {1, 1, NAN, false},  {0, 0, 99.0, true}};
    for (auto c : cases) {
        damage_slot_->calls.clear();
        facing_->calls.clear();
        mode_->returns_eax(c.mode);
        // The upper 24 bits are filled with ones, so a handler that tested the whole of eax
        // instead of al would take a facing of 0 for true.
        facing_->returns_eax(0xFFFFFF00u | c.facing);
        distance_value_ = c.distance;
        const uint32_t w = weapon();
        hit(w, hit_message(4, 1, player_));
        EXPECT_EQ(damage_slot_->calls.size(), c.damaged ? 1u : 0u) << c.mode << int(c.facing) << c.distance;
        // Mode 0 asks for neither check, so there are no recorded arguments to compare.
        if (c.mode == 0) continue;
        ASSERT_EQ(facing_->calls.size(), 1u);
        // The facing test takes its two points in registers, the player's position in eax and the
        // weapon's in ecx. The player's heading and the limit are on the stack.
        EXPECT_EQ(facing_->calls[0].eax, player_ + game_object::kPosition);
        EXPECT_EQ(facing_->calls[0].ecx, w + game_object::kPosition);
        EXPECT_EQ(facing_->calls[0].arg(0), float_bits(0.375f));
        EXPECT_EQ(facing_->calls[0].arg(1), float_bits(0.625f));
        EXPECT_EQ(distance_->calls.back().arg(0), player_ + game_object::kPosition);
        EXPECT_EQ(distance_->calls.back().arg(1), w + game_object::kPosition);
    }
}

// The player's damage is multiplied by the stance factor and cut to a whole number: 4 * 1.5 is 6,
// 4 * 1.99 = 7.96 gives 7, and 4 * 0.1 = 0.4 gives 0. That 0 is still passed to the damage slot,
// since the test for damage below 1 is not repeated after scaling.
TEST_F(WeaponPlayerHits, StanceScalesThePlayersDamage) {
    for (auto [stance, want] : {std::pair<double, uint32_t>{1.5, 6}, {1.99, 7}, {0.1, 0}}) {
        damage_slot_->calls.clear();
        stance_value_ = stance;
        hit(weapon(), hit_message(4, 1, player_));
        ASSERT_EQ(damage_slot_->calls.size(), 1u);
        EXPECT_EQ(damage_slot_->calls[0].arg(0), want) << stance << " truncated";
        EXPECT_EQ(stance_->calls.back().ecx, 0x02E00000u);
    }
}

// Runs the real facing test with the arctangent faked, so a case can name the exact angle between
// the points.
class WeaponFacing : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        atan_ = std::make_unique<FakeFn>(0x000189F0, 0);
        atan_->args(2).body([this](const FakeCall&) { vavodo_fpush(angle_); });
        // With 2.5 planted as the half turn, a full turn is 5 in these tests, which keeps the
        // wrapped differences exact.
        ImagePlanter().f32(0x00174978, 2.5f).f32(0x0018AC58, 0.125f);
    }
    void TearDown() override {
        atan_.reset();
        WeaponBench::TearDown();
    }
    // Points (1, 2) and (4, 7) give arctangent arguments of 1 - 4 = -3 and 7 - 2 = 5. The second
    // difference is taken the other way round from the first, and checking both on each call
    // catches a swapped sign or order.
    uint8_t facing(double angle, float heading, float limit) {
        angle_ = angle;
        const uint32_t a = heap(16), b = heap(16);
        wrf(a, 1.0f);
        wrf(a + 4, 2.0f);
        wrf(b, 4.0f);
        wrf(b + 4, 7.0f);
        GuestCall call(0x00091170);
        call.args({float_bits(heading), float_bits(limit)}).pops(8).result(Result::Al);
        g_eax = a;
        const uint8_t al = static_cast<uint8_t>(call.ecx(b).eax(a).run().eax);
        EXPECT_EQ(atan_->calls.back().arg(0), float_bits(-3.0f));
        EXPECT_EQ(atan_->calls.back().arg(1), float_bits(5.0f));
        return al;
    }
    std::unique_ptr<FakeFn> atan_;
    double angle_ = 0;
};

TEST_F(WeaponFacing, WrapsAndTheNegatedFloor) {
    // The heading is subtracted from the angle, the difference is brought within half a turn, and
    // its size is compared with the limit, which is included: 1.0 - 0.5 = 0.5 passes a limit of
    // 0.5 and fails 0.25. A NaN angle faces nothing.
    const struct {
        double angle;
        float heading, limit;
        uint8_t al;
    } cases[] = {
        {1.0, 0.5f, 0.5f, 1},   {1.0, 0.5f, 0.25f, 0}, {3.0, 0.0f, 2.0f, 1},  // 3 - 5 = -2
        {3.0, 0.0f, 1.75f, 0},  {-3.0, 0.0f, 2.0f, 1}, {-3.0, 0.0f, 1.75f, 0},  // -3 + 5 = 2
        {0.0, 0.2f, 0.2f, 1},   {0.0, 0.2f, 0.19f, 0},  // -0.2 negated
        {0.2, 0.0f, 0.19f, 0},  // 0.2 is above the floor: kept
        {NAN, 0.0f, 10.0f, 0},
    };
    for (auto c : cases) EXPECT_EQ(facing(c.angle, c.heading, c.limit), c.al) << c.angle << " " << c.heading;
}

// Fixture for the damage handler itself, with effect, sound, random draws and the choice of states
// faked. The record for type 40 is laid out so that each draw leads to a known sound.
class WeaponDamage : public WeaponHits {
protected:
    void SetUp() override {
        WeaponHits::SetUp();
        effect_ = std::make_unique<FakeFn>(0x0008E470, 0);
        effect_->args(4);
        sound_ = std::make_unique<FakeFn>(0x000C3B90, 0);
        sound_->args(10);
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        random_->body([this](const FakeCall&) {
            // Draws come from the queue in order, and an empty queue yields 0.0, so a test lists
            // only the draws it depends on.
            vavodo_fpush(draws_.empty() ? 0.0 : draws_.front());
            if (!draws_.empty()) draws_.pop_front();
        });
        states_ = std::make_unique<FakeFn>(0x00091DC0, 8);
        // The 0.25 is the share of hits that sound louder and 3.0 the factor they are louder by.
        ImagePlanter().f32(0x0018AC34, 0.25f).f32(0x00170334, 3.0f);
        rec_ = tables_->kind(40);
        wr32(rec_ + 0x4C, 77);
        // Entries 0 and 3 have no sound but a chance of 1.0, so if -1 were not skipped entry 0
        // would win every draw.
        const int32_t sounds[5] = {-1, 11, 12, -1, 14};
        const float chances[5] = {1.0f, 0.25f, 0.5f, 1.0f, 1.0f}, levels[5] = {9, 2, 4, 9, 8};
        for (uint32_t k = 0; k < 5; k++) {
            wr32(rec_ + 0x60 + 4 * k, static_cast<uint32_t>(sounds[k]));
            wrf(rec_ + 0x74 + 4 * k, chances[k]);
            wrf(rec_ + 0x88 + 4 * k, levels[k]);
        }
    }
    void TearDown() override {
        for (auto* f : {&effect_, &sound_, &random_, &states_}) f->reset();
        WeaponHits::TearDown();
    }
    // A weapon that may be damaged, with health 100 and x position 2.0; the x is looked for later
    // among the sound's arguments.
    uint32_t damageable(int32_t type = 40) {
        const uint32_t w = weapon();
        wr32(w + kFlags, rd32(w + kFlags) | flag::kDamageable);
        wr32(w + kPropType, static_cast<uint32_t>(type));
        wr32(w + kHealth, 100);
        wrf(w + game_object::kPosition, 2.0f);
        return w;
    }
    uint32_t damage(uint32_t w, int32_t amount, uint32_t kind) {
        return GuestCall(0x00092000)
            .ecx(w)
            .args({static_cast<uint32_t>(amount), kind})
            .pops(8)
            .result(Result::Eax)
            .run()
            .eax;
    }
    std::unique_ptr<FakeFn> effect_, sound_, random_, states_;
    std::deque<double> draws_;
    uint32_t rec_ = 0;
};

// Damage is refused when the weapon lacks its damageable flag or when bit 0x1 is set in the object
// flags. Both return 0 before the record is looked up or a state chosen.
TEST_F(WeaponDamage, NotDamageableTakesNothing) {
    const uint32_t w = damageable();
    wr32(w + kFlags, rd32(w + kFlags) & ~flag::kDamageable);
    EXPECT_EQ(damage(w, 10, 1), 0u);
    const uint32_t w2 = damageable();
    wr32(w2 + game_object::kFlags, 0x1);
    EXPECT_EQ(damage(w2, 10, 1), 0u);
    EXPECT_EQ(rd32(w + kHealth), 100u);
    EXPECT_EQ(tables_->kind_lookup().calls.size(), 0u);
    EXPECT_EQ(states_->calls.size(), 0u);
    // Every object flag except 0x1 is set, so only that bit can block damage. A result of 90 also
    // shows that the refused hit left the health at 100.
    wr32(w2 + game_object::kFlags, 0xFFFFFFFE);
    EXPECT_EQ(damage(w2, 10, 1), 90u);
}

TEST_F(WeaponDamage, EffectSoundAndStates) {
    // The first draw is compared with each listed chance in turn: 0.25 meets the first, 0.3 needs
    // the 0.5 of sound 12. Chances are not added up; if they were, 0.75 would still pick sound 12
    // instead of 14.
    const struct {
        double r;
        int32_t sound;
        float level;
    } cases[] = {{0.25, 11, 2.0f * 0.5f}, {0.3, 12, 4.0f * 0.5f}, {0.75, 14, 8.0f * 0.5f}};
    for (auto c : cases) {
        sound_->calls.clear();
        const uint32_t w = damageable();
        // The second draw scales the listed level, here by half. The third, 0.75, is above the
        // 0.25 share, so the level is not tripled.
        draws_ = {c.r, 0.5, 0.75};
        EXPECT_EQ(damage(w, 10, 1), 90u);
        ASSERT_EQ(sound_->calls.size(), 1u) << c.r;
        EXPECT_EQ(sound_->calls[0].arg(0), static_cast<uint32_t>(c.sound));
        EXPECT_EQ(sound_->calls[0].arg(1), float_bits(c.level));
        EXPECT_EQ(sound_->calls[0].arg(3), float_bits(2.0f)) << "a copy of the position";
    }
    // The third draw at the share: louder.
    sound_->calls.clear();
    // The level is 2.0 * 0.5 = 1.0 and the third draw equals the share, which counts as within it,
    // so it is tripled to 3.0.
    draws_ = {0.25, 0.5, 0.25};
    damage(damageable(), 1, 1);
    EXPECT_EQ(sound_->calls[0].arg(1), float_bits(3.0f));
    // One step above the share leaves the level at 1.0, so the draw must be compared as a double;
    // rounded to float it would equal 0.25.
    draws_ = {0.25, 0.5, std::nextafter(0.25, 1.0)};
    damage(damageable(), 1, 1);
    EXPECT_EQ(sound_->calls[1].arg(1), float_bits(1.0f));
    // No listed sound reaches the draw.
    wr32(rec_ + 0x70, 0xFFFFFFFF);
    // The last sound, the only one with a chance of 0.75 or more, has just been removed, so the
    // list runs out and nothing plays.
    draws_ = {0.75};
    damage(damageable(), 1, 1);
    EXPECT_EQ(sound_->calls.size(), 2u);
    // The effect at the position, or at home with flag 0x100.
    const uint32_t w = damageable();
    wrf(w + kHome, -7.0f);
    wr32(w + kFlags, rd32(w + kFlags) | flag::kHitAtHome);
    effect_->calls.clear();
    damage(w, 1, 1);
    ASSERT_EQ(effect_->calls.size(), 1u);
    EXPECT_EQ(effect_->calls[0].arg(0), 77u);
    // The effect receives a pointer into the weapon itself, not a copy, so the address alone tells
    // home from position.
    EXPECT_EQ(effect_->calls[0].arg(1), w + kHome);
    EXPECT_EQ(effect_->calls[0].arg(2), w + game_object::kAngles);
    EXPECT_EQ(effect_->calls[0].arg(3), float_bits(-1.0f));
    ASSERT_GE(states_->calls.size(), 1u);
    // The choice of states gets the record and the health already reduced, 100 - 1 = 99.
    EXPECT_EQ(states_->calls.back().arg(0), rec_);
    EXPECT_EQ(states_->calls.back().arg(1), 99u);
}

TEST_F(WeaponDamage, HazardPlaysTheEffectButNoSound) {
    // These draws would pick sound 11 if kind 16 were allowed one; the handler makes no draw at
    // all for that kind.
    draws_ = {0.0, 0.5, 0.5};
    damage(damageable(), 3, 16);
    EXPECT_EQ(effect_->calls.size(), 1u);
    EXPECT_EQ(sound_->calls.size(), 0u);
    EXPECT_EQ(random_->calls.size(), 0u);
}

// A missing record costs only the effect and sound: health still drops from 100 to 97 and the
// states are still called, with a null record. Type 41 is looked up and logged, while -1 means no
// type.
TEST_F(WeaponDamage, TypeWithoutRecordOrNone) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(damage(damageable(41), 3, 1), 97u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WEAPON] no record for prop type 41"), std::string::npos) << log;
    EXPECT_EQ(damage(damageable(-1), 3, 1), 97u);
    EXPECT_EQ(tables_->kind_lookup().calls.size(), 1u) << "type -1 is not looked up";
    EXPECT_EQ(effect_->calls.size() + sound_->calls.size(), 0u);
    ASSERT_EQ(states_->calls.size(), 2u);
    EXPECT_EQ(states_->calls[1].arg(0), 0u);
}

class WeaponStates : public WeaponDamage {
protected:
    void SetUp() override {
        WeaponDamage::SetUp();
        // Removes the fake that the base fixture put over 0x00091DC0, so the real choice of states
        // runs here.
        states_.reset();
        mode_ = std::make_unique<FakeFn>(0x00091D40, 8);
        // Health thresholds for the three mesh states and the four part states. A -1 is never
        // above the health, so that state is skipped.
        const int32_t mesh[3] = {-1, 50, 20}, part[4] = {90, -1, 40, 40};
        for (uint32_t k = 0; k < 3; k++) wr32(rec_ + 0x30 + 4 * k, static_cast<uint32_t>(mesh[k]));
        for (uint32_t k = 0; k < 4; k++) wr32(rec_ + 0x3C + 4 * k, static_cast<uint32_t>(part[k]));
        // Break cases in address order 0..3, planted permuted.
        const uint32_t words[4] = {0x00091E10, 0x00091E40, 0x00091E80, 0x00091EC0};
        const uint32_t slot_of_case[4] = {2, 0, 3, 1};
        for (uint32_t c = 0; c < 4; c++) ImagePlanter().u32(0x00091FB4 + 4 * slot_of_case[c], words[c]);
        for (uint32_t c = 0; c < 4; c++) {
            // The break cases read their effects from 0x50 and sounds from 0x64, each case at its
            // own fixed place. These writes replace sounds 1 to 4 of the damage fixture's list.
            wr32(rec_ + 0x50 + 4 * c, 200 + c);
            wr32(rec_ + 0x64 + 4 * c, 300 + c);
        }
    }
    void TearDown() override {
        mode_.reset();
        WeaponDamage::TearDown();
    }
    void choose(uint32_t w, uint32_t rec, int32_t health) {
        GuestCall(0x00091DC0).ecx(w).args({rec, static_cast<uint32_t>(health)}).pops(8).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> mode_;
};

// The state is the last index whose threshold is above the health, or -1 if there is none. At 49
// the mesh threshold 50 gives state 1 while only part threshold 90 applies, giving 0; at 30 both
// part thresholds of 40 apply and the later one, 3, wins. If neither list gives a state, both are
// stored as 0.
TEST_F(WeaponStates, ThresholdsStrictlyBelow) {
    const struct {
        int32_t health;
        int8_t mesh, part;
        bool damaged;
    } cases[] = {{100, 0, 0, false}, {90, 0, 0, false}, {89, -1, 0, true}, {50, -1, 0, true},
                 {49, 1, 0, true},   {30, 1, 3, true},  {20, 1, 3, true},  {10, 2, 3, true}};
    for (auto c : cases) {
        const uint32_t w = damageable();
        choose(w, rec_, c.health);
        EXPECT_EQ(static_cast<int8_t>(rd8(w + kMeshState)), c.mesh) << c.health;
        EXPECT_EQ(static_cast<int8_t>(rd8(w + kPartState)), c.part) << c.health;
        EXPECT_EQ((rd32(w + kFlags) & flag::kDamagedMesh) != 0, c.damaged) << c.health;
    }
    // Both still -1: states 0, flag 0x4 as it was.
    const uint32_t w = damageable();
    wr32(w + kFlags, rd32(w + kFlags) | flag::kDamagedMesh);
    // With the damaged-mesh flag set, the mesh set of the current state has to exist, or the call
    // would switch the model mode and choose nothing.
    wr32(w + kDamagedSets, heap(16));
    choose(w, rec_, 95);
    EXPECT_NE(rd32(w + kFlags) & flag::kDamagedMesh, 0u);
    // Health 1 would reach the deepest states, so an unchanged 0 shows that a null record ends the
    // call at once.
    choose(w, 0, 1);
    EXPECT_EQ(rd8(w + kMeshState), 0u) << "no record: nothing";
}

// Two ways to leave without choosing: a damaged-mesh flag whose set for the current state is null,
// which asks for the mode (1, 0), and draw mode 1, which does nothing at all.
TEST_F(WeaponStates, MissingMeshOrModelMode) {
    const uint32_t w = damageable();
    wr32(w + kFlags, rd32(w + kFlags) | flag::kDamagedMesh);
    wr8(w + kMeshState, 1);
    choose(w, rec_, 10);
    ASSERT_EQ(mode_->calls.size(), 1u);
    EXPECT_EQ(mode_->calls[0].arg(0), 1u);
    EXPECT_EQ(mode_->calls[0].arg(1), 0u);
    EXPECT_EQ(rd8(w + kMeshState), 1u) << "no states chosen";
    // The sets are indexed by mesh state, so state 1 has its pointer four bytes in. Filling it
    // rules out the first exit and leaves the draw mode as the only reason to stop.
    wr32(w + kDamagedSets + 4, heap(16));
    wr32(w + kFlags, (rd32(w + kFlags) & ~flag::kDrawMode) | 0x200);
    choose(w, rec_, 10);
    EXPECT_EQ(mode_->calls.size(), 1u);
    EXPECT_EQ(rd8(w + kMeshState), 1u) << "draw mode 1: nothing";
}

TEST_F(WeaponStates, BreakCaseBySelector) {
    // Selector 1 reads table slot 0, which belongs to case 1, so effect 201 and sound 301 are
    // expected. Selectors 0, 5 and -1 lie outside the table and play nothing.
    const uint32_t slot_of_case[4] = {2, 0, 3, 1};
    for (int8_t selector : {1, 2, 3, 4, 0, 5, -1}) {
        effect_->calls.clear();
        sound_->calls.clear();
        const uint32_t w = damageable();
        wr8(w + kBreakEffect, static_cast<uint8_t>(selector));
        // Health 30 moves a fresh weapon to mesh state 1 and part state 3. The break effect needs
        // such an advance.
        choose(w, rec_, 30);
        const bool picked = selector >= 1 && selector <= 4;
        ASSERT_EQ(effect_->calls.size(), picked ? 1u : 0u) << int(selector);
        ASSERT_EQ(sound_->calls.size(), picked ? 1u : 0u);
        EXPECT_EQ(rd8(w + kBreakEffect), 0u) << "cleared once a state is reached";
        if (!picked) continue;
        // The table slot selector - 1 holds the case whose rank is c.
        uint32_t c = 0;
        while (slot_of_case[c] != static_cast<uint32_t>(selector - 1)) c++;
        EXPECT_EQ(effect_->calls[0].arg(0), 200 + c);
        EXPECT_EQ(effect_->calls[0].arg(1), w + game_object::kPosition);
        EXPECT_EQ(sound_->calls[0].arg(0), 300 + c);
        EXPECT_EQ(sound_->calls[0].arg(1), float_bits(1.0f));
    }
    // No advance: no break effect.
    effect_->calls.clear();
    const uint32_t w = damageable();
    // Already at the states that health 30 gives, so nothing advances and the waiting selector 1
    // starts no effect.
    wr8(w + kMeshState, 1);
    wr8(w + kPartState, 3);
    wr8(w + kBreakEffect, 1);
    choose(w, rec_, 30);
    EXPECT_EQ(effect_->calls.size(), 0u);
}

TEST_F(WeaponHits, RepairRestoresHealthAndClearsTheStates) {
    const uint32_t w = weapon();
    wr32(w + kFlags, 0xFFFFFFFF);
    wr8(w + kMeshState, 2);
    wr8(w + kPartState, 3);
    wr8(w + kBreakEffect, 4);
    const GuestCallResult r = GuestCall(0x00091FD0).ecx(w).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0u);
    // Repair clears 0x4 for the damaged mesh, 0x10, which the shatter sets, and the bits 0x600,
    // and keeps the rest of the word.
    EXPECT_EQ(rd32(w + kFlags), ~0x614u);
    for (uint32_t o : {kMeshState, kPartState, kBreakEffect}) EXPECT_EQ(rd8(w + o), 0u);
    ASSERT_EQ(set_health_->calls.size(), 1u);
    // The health comes from the max health slot, which returns 80 here, and is stored through the
    // set health slot.
    EXPECT_EQ(set_health_->calls[0].arg(0), 80u);
}

// The shatter: the break timed at 4 seconds, every point's matrix built
// afresh into its slot, the group of an object hung at a point released, no
// piece spawned and no attach effect started.
class WeaponShatter : public WeaponHits {
protected:
    void SetUp() override {
        WeaponHits::SetUp();
        fakes_.emplace();
        // Reads points_ at call time, so broken() can change the number of points after the fake
        // is in place.
        fakes_->count.body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(points_); });
        fakes_->matrix.body([](const FakeCall& c) {
            // Each word encodes its point and its index, so a matrix in the wrong slot or a partly
            // written one can be told apart: word 15 of point 2 is 0xA000020F.
            for (uint32_t k = 0; k < 16; k++) wr32(c.arg(1) + 4 * k, 0xA0000000u + 0x100u * c.arg(0) + k);
        });
        fakes_->launch.args(1);
        fakes_->effect.args(4);
    }
    // A weapon object with an attach-point set of n points, their slots
    // holding stale words, its expiry words and both flag words set apart.
    uint32_t broken(int32_t n, bool block = true) {
        points_ = n;
        const uint32_t w = weapon();
        set_ = heap(0x20);
        wr32(w + kAttachSet, set_);
        // Any effect number other than kNoAttachEffect makes the handler treat the words at
        // kPointObjects as an array of hung objects.
        wr32(w + kAttachEffect, 9);
        wr32(w + kPointObjects, heap(16));
        // Room for four matrices, one more than the largest set that has its end checked, so a
        // write past the last point shows up in the stale words.
        matrices_ = block ? heap(kPointMatrixBytes * 4) : 0;
        for (uint32_t k = 0; block && k < 64; k++) wr32(matrices_ + 4 * k, 0x55555555);
        wr32(w + kPointMatrices, matrices_);
        wrf(w + kLifetime, 0.75f);
        wrf(w + kExpiryClock, 2.5f);
        wr32(w + game_object::kFlags, 0xFFFFFFFF);
        // Bit 0x10 is left out so that the shatter can be seen adding it.
        wr32(w + kFlags, 0x00000605);
        return w;
    }
    void shatter(uint32_t w) { GuestCall(0x00091BF0).ecx(w).args({0x1234}).pops(4).result(Result::None).run(); }
    // Releasing a group is left out on purpose, since that does happen when an object hangs at a
    // point, and each test checks it itself.
    void expect_no_pieces() {
        EXPECT_TRUE(fakes_->launch.calls.empty());
        EXPECT_TRUE(fakes_->attach.calls.empty());
        EXPECT_TRUE(fakes_->effect.calls.empty());
        EXPECT_TRUE(fakes_->hang.calls.empty());
    }
    void TearDown() override {
        fakes_.reset();
        WeaponHits::TearDown();
    }
    // Held together in an optional so they are installed after the base SetUp and removed in one
    // step before its TearDown.
    struct Fakes {
        FakeFn count{0x0003D9B0, 0}, matrix{0x0003D9C0, 8}, launch{0x00088250, 0}, attach{0x000DCF10, 8},
            effect{0x0008E470, 0}, hang{0x00090C80, 8}, release{0x0003B580, 0};
    };
    std::optional<Fakes> fakes_;
    int32_t points_ = 0;
    uint32_t set_ = 0, matrices_ = 0;
};

TEST_F(WeaponShatter, TimesTheBreakAndRebuildsEachPoint) {
    for (int32_t n : {1, 3}) {
        SCOPED_TRACE(n);
        fakes_->matrix.calls.clear();
        testing::internal::CaptureStderr();
        const uint32_t w = broken(n);
        shatter(w);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(w + game_object::kFlags), ~0x20u) << "only the bit 0x20 cleared";
        EXPECT_EQ(rd32(w + kFlags), 0x00000615u) << "flag 0x10 added";
        EXPECT_EQ(rdf(w + kLifetime), 4.0f);
        // The clock is compared as raw bits, so a negative zero would not pass for zero.
        EXPECT_EQ(rd32(w + kExpiryClock), 0u);
        ASSERT_EQ(fakes_->matrix.calls.size(), size_t(n));
        for (uint32_t i = 0; i < uint32_t(n); i++) {
            EXPECT_EQ(fakes_->matrix.calls[i].ecx, set_);
            EXPECT_EQ(fakes_->matrix.calls[i].arg(0), i);
            EXPECT_EQ(fakes_->matrix.calls[i].arg(1), matrices_ + kPointMatrixBytes * i);
            EXPECT_EQ(rd32(matrices_ + kPointMatrixBytes * i + 60), 0xA000000Fu + 0x100u * i);
        }
        EXPECT_EQ(rd32(matrices_ + kPointMatrixBytes * uint32_t(n)), 0x55555555u) << "the slot past the last point";
        expect_no_pieces();
        EXPECT_TRUE(fakes_->release.calls.empty()) << "nothing hung at the points";
        // The notice appears once per process, so it is expected with one point and not with
        // three. This holds only if no earlier shatter in the same process has already logged it.
        EXPECT_EQ(log.find("shatters without pieces") != std::string::npos, n == 1) << "logged once: " << log;
    }
}

// A set of no points (or a count gone negative) builds nothing and logs
// nothing, but times the break all the same; a missing block is reported.
TEST_F(WeaponShatter, EmptySetsAndAMissingBlock) {
    for (int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        testing::internal::CaptureStderr();
        // The count must be read as signed: -1 taken as unsigned would run far past the block.
        const uint32_t w = broken(n);
        shatter(w);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(fakes_->matrix.calls.empty());
        EXPECT_EQ(rdf(w + kLifetime), 4.0f);
        EXPECT_EQ(rd32(w + kFlags), 0x00000615u);
    }
    testing::internal::CaptureStderr();
    // There are two points but a null matrix block, so the points are skipped before any matrix is
    // built while the flags are still updated.
    const uint32_t w = broken(2, false);
    shatter(w);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no attach-point block to shatter"), std::string::npos);
    EXPECT_TRUE(fakes_->matrix.calls.empty());
    EXPECT_EQ(rd32(w + kFlags), 0x00000615u);
    expect_no_pieces();
}

// An object hung at a point has its effect group released, in point order
// after that point's matrix; an empty point, an object without a group and
// a weapon without an attach effect (its hung words not an array) release
// nothing.
TEST_F(WeaponShatter, TheGroupOfAnObjectHungAtAPointIsReleased) {
    const uint32_t w = broken(4);
    const uint32_t objects = rd32(w + kPointObjects);
    const uint32_t first = heap(0x310), second = heap(0x310), groupless = heap(0x310);
    wr32(first + effect_object::kGroup, 0x00A10000);
    wr32(second + effect_object::kGroup, 0x00A20000);
    // Point 0 stays null and point 2 gets an object whose group is zero, so only points 1 and 3
    // have anything to release.
    wr32(objects + 4 * 1, first);
    wr32(objects + 4 * 2, groupless);
    wr32(objects + 4 * 3, second);
    std::vector<std::string> order;
    fakes_->matrix.body([&](const FakeCall& c) { order.push_back("matrix " + std::to_string(c.arg(0))); });
    // The release function gets the group in ecx; its upper half names it, 0x00A10000 giving 161
    // and 0x00A20000 giving 162. Matrices and releases share one list, so their order can be
    // compared.
    fakes_->release.body([&](const FakeCall& c) { order.push_back("release " + std::to_string(c.ecx >> 16)); });
    // Captured and dropped, because whether the notice is printed depends on which tests ran
    // before.
    testing::internal::CaptureStderr();
    shatter(w);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(order, (std::vector<std::string>{"matrix 0", "matrix 1", "release 161", "matrix 2", "matrix 3",
                                                "release 162"}));
    EXPECT_EQ(rd32(w + kFlags), 0x00000615u);
    expect_no_pieces();

    fakes_->release.calls.clear();
    const uint32_t plain = broken(4);
    wr32(plain + kAttachEffect, static_cast<uint32_t>(kNoAttachEffect));
    // The word at point 1 still leads to an object with a group, so a handler that ignored the
    // missing attach effect would release it.
    wr32(rd32(plain + kPointObjects) + 4, first);
    shatter(plain);
    EXPECT_TRUE(fakes_->release.calls.empty()) << "no attach effect: nothing is hung";
}

TEST_F(WeaponShatter, WithoutAnAttachPointSetNothingChanges) {
    const uint32_t w = broken(3);
    // The null set is checked before anything else: even the flags and the break time, which an
    // empty set still changes, stay as they were.
    wr32(w + kAttachSet, 0);
    GuestSnapshot before;
    shatter(w);
    EXPECT_EQ(before.changes({{kStack[0], kStack[1]}}, false), "");
    EXPECT_TRUE(fakes_->count.calls.empty());
    EXPECT_TRUE(fakes_->matrix.calls.empty());
}

}  // namespace
