// Experience and hero levels: the level at, below and between thresholds
// (with the truncated experience), the next and current thresholds, the
// add with a rise, a fall and no change (the effect only outside the level
// state), the award with and without a record, and the load (matching,
// misnamed and missing records, T[0] and multipliers 13 and 14 kept); the
// load's second entry unreached.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how experience turns into a hero's level by running the guest routines on an 840-byte
// record and a planted threshold table. A record's total is its banked amount at 0x6C plus the
// experience float at 0x90 cut to an integer, and the level is looked up from that total. The
// gauge routines read the level kept at 0x78, while the add changes the experience and refreshes
// that level. The award passes an amount on to the add, and the load rewrites the table and the
// multipliers from named records.
constexpr uint32_t kTable = 0x001B10B4, kMultipliers = 0x001B1128;

class HeroLevels : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        p_ = heap(840);
        // Entries are 12 bytes apart and only the first word of each is a threshold. The lowest
        // one is above zero, so the cases can also try a total that reaches no threshold.
        for (uint32_t k = 0; k < 10; k++) wr32(kTable + 12 * k, 101 + 1000 * k);  // 101, 1101, ... 9101
    }
    uint32_t p_ = 0;
};

// Googletest runs suites whose names end in DeathTest before the others, so the unreached-entry
// check has its own suite on the same fixture.
class HeroLevelsDeathTest : public HeroLevels {};

TEST_F(HeroLevels, TheLevelOfTheTotal) {
    struct Case {
        float experience;
        int32_t banked;
        uint32_t level;
    };
    // The float is cut toward zero before the sum: 0.9 with 1100 banked stays at 1100 and level 0,
    // while 1.5 gives 1101 and level 1. Totals below the first threshold, negative ones included,
    // still give level 0, and totals past the last one stay at 9.
    for (const Case& c : {Case{0.0f, 0, 0}, Case{0.0f, 100, 0}, Case{0.0f, 101, 0}, Case{0.0f, 1100, 0},
                          Case{0.0f, 1101, 1}, Case{0.9f, 1100, 0}, Case{1.5f, 1100, 1}, Case{0.0f, 5101, 5},
                          Case{0.0f, 9100, 8}, Case{0.0f, 9101, 9}, Case{0.0f, 1 << 30, 9},
                          Case{-0.5f, 101, 0}, Case{-2.0f, -5, 0}}) {
        wrf(p_ + 0x90, c.experience);
        wr32(p_ + 0x6C, static_cast<uint32_t>(c.banked));
        const GuestCallResult r = GuestCall(0x0009D650).ecx(p_).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.level) << c.experience << " " << c.banked;
        // The routine also leaves the total itself in ecx.
        EXPECT_EQ(static_cast<int32_t>(r.ecx), static_cast<int32_t>(c.experience) + c.banked);
    }
}

TEST_F(HeroLevels, TheGaugeThresholds) {
    wrf(p_ + 0x90, 7.75f);
    wr32(p_ + 0x6C, 20000);
    struct Case {
        uint32_t level, next, current;
    };
    // Level 9 has no next threshold, so the total stands in for it: 20000 + 7 = 20007, with 7.75
    // cut to 7.
    for (const Case& c : {Case{0, 1101, 101}, Case{8, 9101, 8101}, Case{9, 20007, 9101}}) {
        wr32(p_ + 0x78, c.level);
        EXPECT_EQ(GuestCall(0x0009D6A0).ecx(p_).pops(0).result(Result::Eax).run().eax, c.next) << c.level;
        EXPECT_EQ(GuestCall(0x0009D6D0).ecx(p_).pops(0).result(Result::Eax).run().eax, c.current) << c.level;
    }
}

TEST_F(HeroLevels, TheAddAndItsLevelUp) {
    FakeFn state(0x000D27E0, 0), effect(0x000988D0, 0);
    struct Case {
        float before, amount;
        uint32_t level_before, state;
        uint32_t level, seen, effects;
    };
    // The effect runs on a change of level in either direction, once per call however many levels
    // are crossed. In the fourth case 2000 - 1500 + 101 = 601 drops level 2 to 0: the effect runs,
    // but the byte at 0x7C stays 0. In the last, 8101 jumps from 0 to 8 with one effect.
    for (const Case& c : {Case{0.0f, 1000.0f, 0, 0, 1, 1, 1},   // 101 + 1000 reaches level 1
                          Case{0.0f, 999.0f, 0, 0, 0, 0, 0},    // one short
                          Case{0.0f, 1000.0f, 0, 1, 1, 1, 0},   // the level state keeps the effect off
                          Case{2000.0f, -1500.0f, 2, 0, 0, 0, 1},  // a loss lowers without the mark
                          Case{0.0f, 8000.0f, 0, 0, 8, 1, 1}}) {
        wrf(p_ + 0x90, c.before);
        wr32(p_ + 0x6C, 101);
        wr32(p_ + 0x78, c.level_before);
        wr8(p_ + 0x7C, 0);
        // The upper bytes are set so that only a test of the low byte sees state 0 as zero.
        state.returns_eax(0xFFFFFF00u | c.state);
        effect.calls.clear();
        GuestCall(0x0009DD90).ecx(p_).args({vavodo_bits(c.amount)}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(rdf(p_ + 0x90), c.before + c.amount);
        EXPECT_EQ(rd32(p_ + 0x78), c.level) << c.amount;
        EXPECT_EQ(rd8(p_ + 0x7C), c.seen) << c.amount;
        EXPECT_EQ(effect.count(), c.effects) << c.amount;
    }
}

TEST_F(HeroLevels, TheAwardOfAKindRecord) {
    // The add is faked here at the address the previous test runs for real, so this test sees just
    // what is handed to it.
    FakeFn lookup(0x0006CAB0, 0), add(0x0009DD90, 4);
    const uint32_t rec = heap(376);
    wrf(rec + 0xA4, 37.5f);
    lookup.args(1).body([&](const FakeCall& c) { g_eax = c.arg(0) == 12 ? rec : 0; });
    add.args(1).returns_eax(0x4711);
    EXPECT_EQ(GuestCall(0x0009DDE0).ecx(p_).args({12}).pops(4).result(Result::Eax).run().eax, 0x4711u);
    ASSERT_EQ(add.count(), 1u);
    EXPECT_EQ(add.calls[0].ecx, p_);
    EXPECT_EQ(add.calls[0].arg(0), vavodo_bits(37.5f));
    // Kind 13 has no record: the result is 0 and the add's call count stays at 1.
    EXPECT_EQ(GuestCall(0x0009DDE0).ecx(p_).args({13}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(add.count(), 1u);
}

TEST_F(HeroLevels, TheTableLoad) {
    struct Row {
        uint32_t id, name, n;
    };
    const Row rows[] = {{44, 0x001753D4, 27}, {45, 0x001753B8, 27}, {46, 0x0017539C, 28}, {47, 0x0017537C, 29},
                        {48, 0x00175360, 25}, {49, 0x00175344, 25}, {50, 0x00175328, 27}};
    std::map<uint32_t, uint32_t> records;
    for (const Row& r : rows) {
        std::string name(r.n - 1, 'a');  // the n bytes compared end with its terminating 0
        name[r.n - 2] = static_cast<char>('A' + r.id - 44);
        ImagePlanter().cstr(r.name, name);
        const uint32_t rec = heap(52);
        vavodo_copy_in(rec, name.c_str(), r.n);
        wr8(rec + r.n, 'X');  // beyond the compared bytes
        wr32(rec + 0x20, r.id);
        // Each value names its source: record 46 holds 4600.75 to 4603.75. The .75 shows whether a
        // value was copied as a float or cut to an integer.
        for (uint32_t i = 0; i < 4; i++) wrf(rec + 0x24 + 4 * i, static_cast<float>(r.id) * 100.0f + i + 0.75f);
        records[r.id] = rec;
    }
    // 45 misnamed in its last compared byte, 49 missing.
    wr8(records[45] + 25, 'z');
    records.erase(49);
    for (uint32_t i = 0; i < 15; i++) wrf(kMultipliers + 4 * i, 0.125f);
    FakeFn lookup(0x0006D910, 0);
    lookup.args(1).body([&](const FakeCall& c) {
        const auto it = records.find(c.arg(0));
        g_eax = it == records.end() ? 0 : it->second;
    });
    wr8(0x0043B410, 0);
    GuestCall(0x0009DA50).pops(0).run();
    EXPECT_EQ(rd8(0x0043B410), 1u);
    EXPECT_EQ(lookup.count(), 7u);
    // Records 44, 45 and 46 supply four multipliers each and 47 just one, for index 12. The
    // misnamed 45 leaves indices 4 to 7 at 0.125.
    const float m[15] = {4400.75f, 4401.75f, 4402.75f, 4403.75f, 0.125f, 0.125f, 0.125f, 0.125f,
                         4600.75f, 4601.75f, 4602.75f, 4603.75f, 4700.75f, 0.125f, 0.125f};
    for (uint32_t i = 0; i < 15; i++) EXPECT_EQ(rdf(kMultipliers + 4 * i), m[i]) << i;
    // Record 48 fills thresholds 1 to 4, cut to integers (4800.75 gives 4800), and record 50 fills
    // threshold 9. The missing 49 leaves 5 to 8 as set up.
    const uint32_t t[10] = {101, 4800, 4801, 4802, 4803, 5101, 6101, 7101, 8101, 5000};
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(rd32(kTable + 12 * k), t[k]) << k;
}

TEST_F(HeroLevelsDeathTest, TheLoadsSecondEntryIsUnreached) { expect_unreached({0x0009DACF}); }

}  // namespace
