// Kill experience: the rating level at and above each threshold, the level
// multiplier at 14 and 15, the amount (meter or points factor, the top
// rating's doubling, truncation, no enemy, no record) and the award (the
// rating word, experience, points and the three counts; no record; the
// last kind counter and the first one past the record refused).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "runtime/log_once.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routines for kill rating, level multiplier, kill amount and kill award on the
// progress record of hero 2, with the hero, record, kind and level lookups faked. SetUp plants
// factors and thresholds chosen so that an expected number shows which of them were used. The
// tests steer the routines through the record's meter at +0x04 and timer at +0x5C, the enemy's
// kind word at +0x2F0 and the level fake's return value. Rating, multiplier and amount are checked
// alone first, then the award that stores them in the record.
constexpr float kT0 = 60.5f, kT1 = 40.5f, kT2 = 20.5f, kK0 = 0.0625f;
constexpr uint32_t kMultipliers = 0x001B1128;

class KillExperience : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The constant at 0x0018AC58 gets 0.0625 rather than 0, so a comparison with that memory
        // word gives other results than a comparison with a literal zero. The 0.75 scales the
        // meter amount and the 1.25 scales the points amount.
        ImagePlanter().f32(0x00175324, kT0).f32(0x00175320, kT1).f32(0x00171084, kT2).f32(0x0018AC58, kK0)
            .f32(0x001702FC, 0.75f).f64(0x0018AC48, 1.25);
        // Entry i holds 1.0 + 0.5 x i: level 2 reads 2.0 and level 14, the last of the 15 entries,
        // reads 8.0.
        for (uint32_t i = 0; i < 15; i++) wrf(kMultipliers + 4 * i, 1.0f + 0.5f * static_cast<float>(i));
        for (uint32_t k = 0; k < 10; k++) wr32(0x001B10B4 + 12 * k, 1000000 + k);
        hero_.emplace(0x000D2310, 0);
        progress_.emplace(0x000D26F0, 0);
        lookup_.emplace(0x0006CAB0, 0);
        level_.emplace(0x000D1BF0, 0);
        hero_->returns_eax(2);
        // Records are 840 bytes apart, so the faked hero number 2 leads to the address kept in p_.
        progress_->args(1).body([](const FakeCall& c) { g_eax = 0x004AB598 + 840 * c.arg(0); });
        // An id that kind() has not registered yields 0, which is how the tests reach the path
        // without a kind record.
        lookup_->args(1).body([this](const FakeCall& c) {
            const auto it = kinds_.find(c.arg(0));
            g_eax = it == kinds_.end() ? 0 : it->second;
        });
        level_->returns_eax(2);  // multiplier 2.0
        vavodo_fill(p_, 0, 840);
        enemy_ = heap(0x300);
    }
    // Registers a kind record with the value at +0xA4 that the amount is multiplied by. A second
    // call with the same id replaces the mapping, so a test can change the value between calls;
    // negative values are stored as their two's complement bits.
    uint32_t kind(uint32_t id, int32_t value) {
        const uint32_t rec = heap(376);
        wr32(rec + 0x20, id);
        wr32(rec + 0xA4, static_cast<uint32_t>(value));
        kinds_[id] = rec;
        return rec;
    }
    // A zero low byte in points selects the meter factor and a nonzero one the points factor. The
    // result is the raw eax word, so a negative amount has to be compared as its unsigned image.
    uint32_t amount(uint32_t points) {
        return GuestCall(0x00099CA0).args({enemy_, points}).pops(0).result(Result::Eax).run().eax;
    }
    std::optional<FakeFn> hero_, progress_, lookup_, level_;
    std::map<uint32_t, uint32_t> kinds_;
    const uint32_t p_ = 0x004AB598 + 840 * 2;
    uint32_t enemy_ = 0;
};

TEST_F(KillExperience, TheRatingLevelAndTheLevelMultiplier) {
    struct Case {
        float meter;
        uint32_t level;
    };
    // A rating needs the meter strictly above its threshold: 60.5 itself already falls to level 1.
    // NaN fails the comparisons and ends at the lowest rating, 3, like -5.
    for (const Case& c : {Case{61.0f, 0}, Case{kT0, 1}, Case{41.0f, 1}, Case{kT1, 2}, Case{21.0f, 2}, Case{kT2, 3},
                          Case{-5.0f, 3}, Case{std::numeric_limits<float>::quiet_NaN(), 3}}) {
        wrf(p_ + 0x04, c.meter);
        EXPECT_EQ(GuestCall(0x0009DE10).ecx(p_).pops(0).result(Result::Eax).run().eax, c.level) << c.meter;
    }
    struct Level {
        uint32_t level;
        float value;
    };
    // The table ends at level 14. Level 15 and 0xFFFFFFFF (-1 as a signed word) get the zero
    // constant and not whatever lies beside the table.
    for (const Level& c : {Level{0, 1.0f}, Level{14, 8.0f}, Level{15, kK0}, Level{0xFFFFFFFF, kK0}}) {
        EXPECT_EQ(GuestCall(0x0009D830).args({c.level}).pops(4).result(Result::X87).run().st0,
                  static_cast<double>(c.value))
            << c.level;
    }
}

TEST_F(KillExperience, TheAmountOfOneKill) {
    wr32(enemy_ + 0x2F0, 7);
    kind(7, 10);
    wrf(p_ + 0x04, 40.0f);
    struct Case {
        float timer;
        uint32_t level, points, amount;
    };
    for (const Case& c : {Case{0.0f, 2, 0, 600},       // 10 x (0.75 x 40 x 2)
                          Case{0.0f, 2, 1, 25},        // 10 x (1.25 x 2)
                          Case{0.0f, 2, 0x100, 600},   // the flag is a byte
                          Case{kK0, 2, 0, 600},        // at the zero constant: no doubling
                          Case{1.0f, 2, 0, 40},        // the top rating: 10 x (2 x 2) whatever the meter
                          Case{1.0f, 2, 1, 40},
                          Case{0.0f, 15, 0, 18},       // the zero constant as multiplier: 10 x 30 x 0.0625
                          Case{0.0f, 14, 1, 100}}) {
        wrf(p_ + 0x5C, c.timer);
        level_->returns_eax(c.level);
        EXPECT_EQ(amount(c.points), c.amount) << c.timer << " " << c.level << " " << c.points;
    }
    wrf(p_ + 0x5C, 0.0f);
    level_->returns_eax(0);  // multiplier 1.0
    // A factor of 0.1 with multiplier 1.0 makes fractional products: 29 x 0.1 = 2.9. The negative
    // values below tell truncation toward zero from rounding down, which would give -1 and -3 in
    // place of 0 and -2.
    ImagePlanter().f64(0x0018AC48, 0.1);
    kind(7, 29);
    EXPECT_EQ(amount(1), 2u) << "2.9 truncates to 2";
    kind(7, -5);
    EXPECT_EQ(amount(1), 0u) << "-0.5 truncates to 0";
    kind(7, -25);
    EXPECT_EQ(amount(1), static_cast<uint32_t>(-2)) << "-2.5 truncates to -2";
    wr32(enemy_ + 0x2F0, 8);
    EXPECT_EQ(amount(0), 0u) << "no kind record";
    // A null enemy also gives 0, before any kind could be read from it.
    EXPECT_EQ(GuestCall(0x00099CA0).args({0, 0}).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(KillExperience, TheAwardOfOneKill) {
    FakeFn word(0x000CB9D0, 0), state(0x000D27E0, 0), effect(0x000988D0, 0);
    word.args(2);
    state.returns_eax(1);
    struct Case {
        uint32_t type;
        bool record;
        float meter, timer;
        uint32_t rating;
        float experience;
        uint32_t points;
        bool counted;
    };
    // Experience uses the meter factor and points the points factor, both with kind value 10 and
    // multiplier 2: meter 70 gives 10 x 0.75 x 70 x 2 = 1050, and the points are 10 x 1.25 x 2 =
    // 25. Kinds 271 and 272 straddle the end of the record: 0x128 + 2 x 271 = 838 is its last
    // 16-bit word, while 272 would land at 840.
    for (const Case& c : {Case{7, true, 40.0f, 0.0f, 2, 600.0f, 25, true},
                          Case{7, true, 40.0f, 1.0f, 2, 40.0f, 40, true},  // doubled whatever the meter
                          Case{9, false, kT0, 0.0f, 1, 0.0f, 0, false},   // no record: counted, no experience
                          Case{271, true, 70.0f, 0.0f, 0, 1050.0f, 25, true},
                          Case{272, true, 0.0f, 0.0f, 3, 0.0f, 25, false}}) {
        vavodo_fill(p_, 0, 840);
        // The refusal is logged once per process, so the memory of it is dropped to make the
        // outcome independent of what ran before.
        vavodo_log_once_reset_for_tests();
        kinds_.clear();
        if (c.record) kind(c.type, 10);
        wr32(enemy_ + 0x2F0, c.type);
        wrf(p_ + 0x04, c.meter);
        wrf(p_ + 0x5C, c.timer);
        // Nonzero starting counts show that the award adds one to the total and to the rating's
        // count instead of storing 1.
        wr32(p_ + 0x98, 5);
        wr32(p_ + 0xA0 + 4 * c.rating, 3);
        word.calls.clear();
        testing::internal::CaptureStderr();
        GuestCall(0x00099D40).args({enemy_}).pops(0).run();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(word.count(), 1u);
        EXPECT_EQ(word.calls[0].arg(0), c.rating) << c.type;
        EXPECT_EQ(word.calls[0].arg(1), enemy_);
        EXPECT_EQ(rdf(p_ + 0x90), c.experience) << c.type;
        EXPECT_EQ(rd32(p_ + 0x94), c.points) << c.type;
        EXPECT_EQ(rd32(p_ + 0x98), 6u);
        EXPECT_EQ(rd32(p_ + 0xA0 + 4 * c.rating), 4u) << c.type;
        // Summing all the kind counters catches an increment that went to the wrong kind, which
        // reading the one expected counter would not.
        uint32_t counted = 0;
        for (uint32_t at = 0x128; at < 840; at += 2) counted += rd16(p_ + at);
        EXPECT_EQ(counted, c.counted ? 1u : 0u) << c.type;
        if (c.counted) {
            EXPECT_EQ(rd16(p_ + 0x128 + 2 * c.type), 1u);
        }
        const bool refused = log.find("[HERO] kill of kind 272 beyond") != std::string::npos;
        EXPECT_EQ(refused, c.type == 272) << log;
    }
    // The fill above stops at 840 bytes, so a stray increment from kind 272 would still be visible
    // here.
    EXPECT_EQ(rd32(p_ + 840), 0u) << "nothing written past the record";
}

}  // namespace
