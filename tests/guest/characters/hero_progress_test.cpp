// The hero progress record: the defaults (fields without one left alone),
// the two level starts, the level-up mark, the maximum experience, the
// stance multiplier (0..2, 3 and a negative stance), banking (finished 0,
// the level-4 and level-9 unlocks at their bounds, hero 4 without unlocks,
// truncation) and the reset (debug overrides, the first-game bonus by mode
// and level); the reset's second entry unreached.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the life of an 840-byte hero progress record: defaults, level start, play, banking and
// reset. The record is filled with 0xEE before a routine runs, so a field that still reads 0xEE
// was not written. The level at 0x74 is the one held at the start and 0x78 the current one: a
// level start copies the first into the second, and banking copies it back along with the earned
// experience. The reset also works on the shared threshold and multiplier tables, so its changes
// there outlast the call.
constexpr uint32_t kTable = 0x001B10B4, kMultipliers = 0x001B1128;

class HeroProgress : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        p_ = heap(840);
        vavodo_fill(p_, 0xEE, 840);
    }
    uint32_t p_ = 0;
};

class HeroProgressDeathTest : public HeroProgress {};

TEST_F(HeroProgress, TheDefaultsLeaveFieldsWithoutOne) {
    // The default at 0x08 is taken from this image word, so the test plants its own bits and
    // expects them back unchanged.
    ImagePlanter().u32(0x001752AC, 0x3F8CCCCD);
    EXPECT_EQ(GuestCall(0x0009D850).ecx(p_).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(p_), 0u);
    EXPECT_EQ(rd8(p_ + 1), 0xEEu);
    EXPECT_EQ(rdf(p_ + 0x04), 0.0f);
    EXPECT_EQ(rd32(p_ + 0x08), 0x3F8CCCCDu);
    const float want[] = {80.0f, 58.0f, 25.0f};
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(p_ + 0x0C + 4 * i), want[i]);
    EXPECT_EQ(rd32(p_ + 0x18), 0u);
    EXPECT_EQ(rd32(p_ + 0x1C), 0u);
    // The three groups start 20 bytes apart but get only four floats each. The fifth slots, at
    // 0x30, 0x44 and 0x58, are among the fields checked below as untouched.
    const float tuning[] = {0.35f, 0.55f, 0.65f, 1.0f}, decay[] = {0.8f, 1.1f, 0.9f, 0.8f},
                penalty[] = {0.25f, 0.5f, 0.75f, 0.9f};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rdf(p_ + 0x20 + 4 * i), tuning[i]);
        EXPECT_EQ(rdf(p_ + 0x34 + 4 * i), decay[i]);
        EXPECT_EQ(rdf(p_ + 0x48 + 4 * i), penalty[i]);
    }
    EXPECT_EQ(rdf(p_ + 0x60), 10.0f);
    for (uint32_t at : {0x30u, 0x44u, 0x58u, 0x5Cu, 0x64u}) EXPECT_EQ(rd32(p_ + at), 0xEEEEEEEEu) << at;
    // This call takes two arguments and must still leave the word at 0x5C alone.
    GuestCall(0x0009D3C0).ecx(p_).args({1, 2}).pops(8).run();
    EXPECT_EQ(rd32(p_ + 0x5C), 0xEEEEEEEEu);
}

TEST_F(HeroProgress, LevelStartsMarkAndMaximum) {
    wr32(p_ + 0x74, 4);
    GuestCall(0x0009D7D0).ecx(p_).pops(0).run();
    EXPECT_EQ(rd32(p_ + 0x78), 4u);
    for (uint32_t at : {0x90u, 0x94u, 0x68u}) EXPECT_EQ(rd32(p_ + at), 0u) << at;
    // Seven counters from 0x98 to 0xB0 are cleared; the word at 0xB4 marks the end of the range.
    // The banked total at 0x6C must survive a level start.
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(rd32(p_ + 0x98 + 4 * i), 0u) << i;
    EXPECT_EQ(rd32(p_ + 0xB4), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(p_ + 0x6C), 0xEEEEEEEEu);

    // The record is refilled because the first start has already zeroed the fields that this
    // second one must leave alone. It clears 0x90 and 0x68 but not the points at 0x94 or the
    // counters.
    vavodo_fill(p_, 0xEE, 840);
    wr32(p_ + 0x74, 7);
    EXPECT_EQ(GuestCall(0x0009D810).ecx(p_).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(p_ + 0x78), 7u);
    EXPECT_EQ(rd32(p_ + 0x90), 0u);
    EXPECT_EQ(rd32(p_ + 0x68), 0u);
    EXPECT_EQ(rd32(p_ + 0x94), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(p_ + 0x98), 0xEEEEEEEEu);

    GuestCall(0x0009D3D0).ecx(p_).pops(0).run();
    EXPECT_EQ(rd8(p_ + 0x7C), 0u);
    EXPECT_EQ(rd8(p_ + 0x7D), 0xEEu);

    // The argument is a signed change to the points: 100 - 30 = 70. The routine leaves the change
    // in eax and the new sum in edx.
    wr32(p_ + 0x94, 100);
    GuestCallResult r = GuestCall(0x0009D3E0).ecx(p_).args({static_cast<uint32_t>(-30)}).pops(4)
                            .result(Result::Regs).run();
    EXPECT_EQ(r.eax, static_cast<uint32_t>(-30));
    EXPECT_EQ(r.edx, 70u);
    EXPECT_EQ(rd32(p_ + 0x94), 70u);
}

TEST_F(HeroProgress, TheStanceMultiplier) {
    ImagePlanter().f32(0x0018AC38, 1.75f);
    wrf(p_ + 0x84, 0.5f);
    wrf(p_ + 0x88, 1.5f);
    wrf(p_ + 0x8C, 2.5f);
    struct Case {
        uint32_t stance;
        float value;
        uint32_t eax;
    };
    // Stances 0 to 2 pick one of the three floats at 0x84, and any other value takes the image
    // constant. The eax values pin what is left after counting the stance down: 3 - 2 = 1 and -1 -
    // 2 = -3.
    for (const Case& c : {Case{0, 0.5f, 0}, Case{1, 1.5f, 0}, Case{2, 2.5f, 0}, Case{3, 1.75f, 1},
                          Case{0xFFFFFFFF, 1.75f, 0xFFFFFFFD}}) {
        wr32(p_ + 0x80, c.stance);
        const GuestCallResult r = GuestCall(0x0009D490).ecx(p_).pops(0).result(Result::X87).run();
        EXPECT_EQ(r.st0, static_cast<double>(c.value)) << c.stance;
        EXPECT_EQ(g_eax, c.eax) << c.stance;
    }
}

TEST_F(HeroProgress, BankingAFinishedLevel) {
    FakeFn hero(0x000D2310, 0), unlock(0x000D2460, 0);
    unlock.args(2);
    struct Case {
        uint32_t finished, hero, start, level;
        std::vector<uint32_t> unlocked;
    };
    // For heroes 1 to 3 the unlock id is 12 + hero when the level passes from below 4 to 4 or
    // more, and 15 + hero for the same step at 9. Hero 2 going from 3 to 9 crosses both bounds and
    // gets 14 and 17.
    const std::vector<Case> cases = {
        {0x100, 2, 3, 9, {}},      // finished is the low byte only: nothing
        {1, 2, 3, 9, {14, 17}},    // level 3 to 9: both
        {1, 1, 3, 4, {13}},        // first level 4
        {1, 3, 4, 9, {18}},        // already 4
        {1, 1, 8, 9, {16}},        // the last start below 9
        {1, 1, 9, 9, {}},
        {1, 2, 2, 3, {}},          // below 4
        {1, 4, 3, 9, {}},          // hero 4 has no unlock bytes
        {1, 0, 3, 9, {}},
    };
    // Keep the 0x100 case first. Only the unlock calls are cleared in this loop, so its check that
    // the hero was never asked for relies on no earlier case having run.
    for (const Case& c : cases) {
        vavodo_fill(p_, 0xEE, 840);
        hero.returns_eax(c.hero);
        unlock.calls.clear();
        wr32(p_ + 0x74, c.start);
        wr32(p_ + 0x78, c.level);
        wrf(p_ + 0x90, 2.9f);
        wr32(p_ + 0x6C, 1000);
        wr32(p_ + 0x64, 50);
        wr32(p_ + 0x68, 7);
        GuestCall(0x0009D6E0).ecx(p_).args({c.finished}).pops(4).run();
        // The count is asserted, not just expected, because the loop below indexes the recorded
        // calls.
        ASSERT_EQ(unlock.count(), c.unlocked.size()) << c.hero << " " << c.start << " " << c.level;
        for (size_t i = 0; i < c.unlocked.size(); i++) {
            EXPECT_EQ(unlock.calls[i].arg(0), c.unlocked[i]);
            EXPECT_EQ(unlock.calls[i].arg(1), 1u);
        }
        if (c.finished == 0x100) {
            EXPECT_EQ(rd32(p_ + 0x74), c.start);
            EXPECT_EQ(rd32(p_ + 0x6C), 1000u);
            EXPECT_EQ(rd32(p_ + 0x64), 50u);
            EXPECT_EQ(hero.count(), 0u);
            continue;
        }
        EXPECT_EQ(rd32(p_ + 0x74), c.level);
        EXPECT_EQ(rd32(p_ + 0x6C), 1002u) << "2.9 banks 2";
        EXPECT_EQ(rd32(p_ + 0x64), 45u) << "50 + 2 - 7";
    }
    // Equal levels of 0 keep unlocks out of this case. It pins the rounding direction: cutting
    // toward zero keeps 10, where rounding down would bank 9.
    wr32(p_ + 0x74, 0);
    wr32(p_ + 0x78, 0);
    wrf(p_ + 0x90, -0.5f);
    wr32(p_ + 0x6C, 10);
    wr32(p_ + 0x64, 0);
    wr32(p_ + 0x68, 0);
    GuestCall(0x0009D6E0).ecx(p_).args({1}).pops(4).run();
    EXPECT_EQ(rd32(p_ + 0x6C), 10u) << "-0.5 banks 0";
}

TEST_F(HeroProgress, TheResetWithDebugOverrides) {
    // The planted formats differ from plain names by a leading x, so the names asked for must have
    // been built from these image strings.
    ImagePlanter().cstr(0x00175408, "xT%d").cstr(0x001753FC, "xS%d").cstr(0x001753F0, "xM%d");
    for (uint32_t k = 0; k < 10; k++) {
        wr32(kTable + 12 * k, 1000 + 111 * k);
        wr32(kTable + 12 * k + 4, 0x51);
    }
    for (uint32_t i = 0; i < 15; i++) wrf(kMultipliers + 4 * i, 0.25f);
    const uint32_t values = heap(16);
    wr32(values, 4321);
    wr32(values + 4, 99);
    wr32(values + 8, vavodo_bits(3.5f));
    // Names count from 1 while the tables count from 0: xT1 is entry 0, xS10 is the second word of
    // entry 9 and xM15 is multiplier 14. The lookup answers with the address of a value, or 0 to
    // keep what the table holds.
    std::map<std::string, uint32_t> known = {{"xT1", values}, {"xS10", values + 4}, {"xM15", values + 8}};
    std::vector<std::string> asked;
    FakeFn lookup(0x000E3AF0, 0);
    lookup.args(1).body([&](const FakeCall& c) {
        const std::string name(reinterpret_cast<const char*>(vavodo_host(c.arg(0))));
        asked.push_back(name);
        const auto it = known.find(name);
        g_eax = it == known.end() ? 0 : it->second;
    });
    ImagePlanter().u32(0x001752AC, 0x40490FDB);
    GuestCall(0x0009DC30).ecx(p_).args({0, 3}).pops(8).run();
    // The order is T and S in pairs for ten levels, then fifteen M: 2 x 10 + 15 = 35 lookups.
    ASSERT_EQ(asked.size(), 35u);
    EXPECT_EQ(asked[0], "xT1");
    EXPECT_EQ(asked[1], "xS1");
    EXPECT_EQ(asked[19], "xS10");
    EXPECT_EQ(asked[20], "xM1");
    EXPECT_EQ(asked[34], "xM15");
    EXPECT_EQ(rd32(kTable), 4321u);
    EXPECT_EQ(rd32(kTable + 4), 0x51u);
    EXPECT_EQ(rd32(kTable + 12 * 9 + 4), 99u);
    EXPECT_EQ(rdf(kMultipliers + 4 * 14), 3.5f);
    EXPECT_EQ(rdf(kMultipliers + 4 * 13), 0.25f);
    // Level 3 starts from its own threshold, 1000 + 3 x 111 = 1333, so the banked total agrees
    // with the level.
    EXPECT_EQ(rd32(p_ + 0x6C), 1333u) << "the threshold of level 3";
    EXPECT_EQ(rd32(p_ + 0x74), 3u);
    // Here the clearing stops after 0xA0, unlike the level start, which goes on to 0xB0.
    for (uint32_t at : {0x64u, 0x70u, 0x90u, 0x94u, 0x98u, 0x9Cu, 0xA0u}) EXPECT_EQ(rd32(p_ + at), 0u) << at;
    EXPECT_EQ(rd32(p_ + 0xA4), 0xEEEEEEEEu);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(p_ + 0x84 + 4 * i), 1.0f);
    EXPECT_EQ(rd8(p_ + 0x7C), 0u);
    EXPECT_EQ(rd32(p_ + 0x08), 0x40490FDBu) << "the defaults written";
    EXPECT_EQ(rdf(p_ + 0x60), 10.0f);

    struct Case {
        uint32_t mode, level, banked, points;
    };
    // Forgetting the overrides does not undo them: entry 0 still holds 4321 from the first reset,
    // and the later cases at level 0 in modes 0 and 3 expect it.
    known.clear();
    // Only modes 1 and 2 at level 0 get the bonus, which replaces the threshold as the banked
    // total and also goes to 0x64 and 0x70. Mode 1 at level 1 falls back to that level's
    // threshold, 1111.
    for (const Case& c : {Case{1, 0, 3875, 3875}, Case{2, 0, 3875, 3875}, Case{0, 0, 4321, 0},
                          Case{3, 0, 4321, 0}, Case{1, 1, 1111, 0}}) {
        GuestCall(0x0009DC30).ecx(p_).args({c.mode, c.level}).pops(8).run();
        EXPECT_EQ(rd32(p_ + 0x6C), c.banked) << c.mode << " " << c.level;
        EXPECT_EQ(rd32(p_ + 0x64), c.points) << c.mode << " " << c.level;
        EXPECT_EQ(rd32(p_ + 0x70), c.points) << c.mode << " " << c.level;
    }
}

TEST_F(HeroProgressDeathTest, TheResetsSecondEntryIsUnreached) { expect_unreached({0x0009DD19}); }

}  // namespace
