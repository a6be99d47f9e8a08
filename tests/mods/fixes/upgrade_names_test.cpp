// Hero 4's upgrade names found around their anchor in a planted text table,
// their upkeep and the dump switch.
#include <string>

#include "hero_hook_test.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/heroes_switch.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test plants zero-terminated UTF-16 texts around an anchor run in guest memory, then runs
// the search directly or through the frame step. The search fills parallel record arrays (address,
// length, original and current text), and the tests look records up by the address where a text
// starts. The frame step is checked against the same memory: it rewrites texts in place as the
// hero byte and the extra hero change, and its dump compares them with the records.
constexpr uint32_t kHeroByte = 0x004AB69D;

class UpgradeNames : public HeroHookTest {
protected:
    uint32_t block = 0, anchor = 0;
    void SetUp() override {
        HeroHookTest::SetUp();
        // The anchor sits in the middle of the block, so texts planted from 0x3022 bytes before it
        // to just past 0x400 after it stay inside.
        block = guest_ram(0x8000);
        anchor = block + 0x4000;
        uint32_t a = anchor;
        // The three texts lie back to back: 13 + 1 and 11 + 1 units put "Highfolk Bow" 26 units,
        // or 52 bytes, after the anchor. The tests reach it as anchor + 2 * 26.
        for (const char* s : {"Triple Strike", "Double Hack", "Highfolk Bow"}) a = put(a, s);
    }
    // A UTF-16 text and its zero at `at`; answers the address after them.
    static uint32_t put(uint32_t at, const std::string& s) {
        // The cast to uint8_t keeps a negative char from being sign-extended into the high byte of
        // the unit.
        for (char c : s) wr16(at, static_cast<uint8_t>(c)), at += 2;
        wr16(at, 0);
        return at + 2;
    }
    static std::string text(uint32_t at) {
        std::string s;
        for (uint32_t k = 0; rd16(at + 2 * k); k++) s.push_back(static_cast<char>(rd16(at + 2 * k)));
        return s;
    }
    std::string recorded(int n) const {
        std::string s;
        // The recorded length leaves out the closing zero, which the stored text does hold.
        for (uint32_t k = 0; k < s_upn_len[n]; k++) s.push_back(static_cast<char>(s_upn_orig[n][k]));
        return s;
    }
    int find(uint32_t at) const {
        for (int n = 0; n < s_upn_n; n++)
            if (s_upn_at[n] == at) return n;
        return -1;
    }
};

TEST_F(UpgradeNames, StringsAroundTheAnchorAreRecordedByKey) {
    const uint32_t halvard = anchor - 0x3000, fire = anchor - 0x200, fire2 = anchor - 0x100, two = anchor - 0x80;
    const uint32_t parry = anchor + 0x3F0, outside = anchor - 0x3004, late = anchor + 0x400;
    put(halvard, "Halvard's Fury");
    put(fire, "Fire with the A button");
    put(fire2, "Fire with the A button");
    put(two, "Ra");
    put(anchor - 0x60, "Nothing here");
    put(parry, "Sword Parry");
    put(outside - 30, "Bane of Corvath");  // begins before the window
    put(late, "Master Swordsman");         // begins after it
    LogLines log;
    upn_find();
    EXPECT_TRUE(log.has("[HEROES] 4 upgrade name strings\n")) << log.text();
    // This must be an ASSERT: find answers -1 for an unrecorded address, and the next lines use
    // the answer as an array index.
    ASSERT_GE(find(halvard), 0);
    EXPECT_EQ(recorded(find(halvard)), "Halvard's Fury");
    EXPECT_EQ(s_upn_len[find(halvard)], 14u);
    EXPECT_EQ(s_upn_orig[find(halvard)].back(), 0);
    EXPECT_EQ(s_upn_now[find(halvard)], s_upn_orig[find(halvard)]);
    EXPECT_GE(find(fire), 0);
    EXPECT_LT(find(fire2), 0) << "one button text a window";
    EXPECT_LT(find(two), 0);
    EXPECT_GE(find(anchor + 2 * 26), 0) << "the anchor's own \"Highfolk Bow\"";
    EXPECT_GE(find(parry), 0);
    EXPECT_LT(find(outside - 30), 0);
    EXPECT_LT(find(late), 0);
}

TEST_F(UpgradeNames, ANoStringOfSevenBeforeTheButtonTextKeepsItOut) {
    // "Nothing" is the seven-character text just ahead of the button text; in the test above, a
    // longer name stands there and the button text is recorded.
    put(anchor - 0x300, "Nothing");
    put(anchor - 0x200, "Fire with the A button");
    upn_find();
    EXPECT_LT(find(anchor - 0x200), 0);
}

TEST_F(UpgradeNames, The513thStringIsIgnored) {
    uint32_t a = anchor - 0x3000;
    // Each copy takes 12 units, 24 bytes, so 512 of them fill the 0x3000 bytes exactly up to the
    // anchor without touching it. "Highfolk Bow" then comes 513th.
    for (int n = 0; n < 512; n++) a = put(a, "Sword Parry");
    put(anchor + 0x100, "Sword Parry");
    upn_find();
    EXPECT_EQ(s_upn_n, 512);
    EXPECT_LT(find(anchor + 0x100), 0);
    EXPECT_LT(find(anchor + 2 * 26), 0);
}

TEST_F(UpgradeNames, ANewSearchForgetsTheOldRecords) {
    put(anchor - 0x100, "Ranger Fury");
    upn_find();
    EXPECT_EQ(s_upn_n, 2);
    // The new text has the same length, so it replaces the old one whole and only "Highfolk Bow"
    // still matches.
    put(anchor - 0x100, "Xanger Fury");
    upn_find();
    EXPECT_EQ(s_upn_n, 1);
}

TEST_F(UpgradeNames, TheUpkeepRenamesOnlyWhenTheExtraHeroChanges) {
    s_on = 1;
    wr8(kHeroByte, 4);
    const uint32_t bow = anchor + 2 * 26;  // the anchor's own "Highfolk Bow"
    s_guest = 2;
    // No search was run beforehand: this first frame both finds the strings and renames them.
    upgrade_names_frame();
    EXPECT_EQ(s_upn_cur, 2);
    EXPECT_EQ(text(bow), "Hunting Axe") << "Pellin's own shot";
    upgrade_names_frame();
    EXPECT_EQ(s_upn_cur, 2);
    s_guest = 3;
    upgrade_names_frame();
    EXPECT_EQ(s_upn_cur, 3);
    // The planted wording is back at the same address after "Hunting Axe" had overwritten it.
    EXPECT_EQ(text(bow), "Highfolk Bow") << "Grosk shoots the hero's arrows";
    wr8(kHeroByte, 3);
    s_guest = 2;
    upgrade_names_frame();
    EXPECT_EQ(s_upn_cur, 3) << "hero 4 is not played";
}

TEST_F(UpgradeNames, TheDumpSearchesOnceAndCountsTheChangedStringsEvery4Seconds) {
    const uint32_t fury = anchor - 0x100;
    put(fury, "Ranger Fury");
    set_switch("MK_UPNDUMP", "1");
    {
        LogLines log;
        upgrade_names_frame();
        EXPECT_TRUE(log.has("[UPNDUMP] lang 0, hero byte 0, guest -1, cur -1: 0 of 2 strings changed\n")) << log.text();
    }
    put(fury, "Archer Fury");
    // One millisecond short of the 4000 ms interval; the changed text must stay unreported until
    // the next step completes it.
    now() += 3999;
    {
        LogLines log;
        upgrade_names_frame();
        EXPECT_EQ(log.text(), "");
    }
    now() += 1;
    {
        LogLines log;
        upgrade_names_frame();
        EXPECT_TRUE(log.has("[UPNDUMP]   now 'Archer Fury'\n"));
        EXPECT_TRUE(log.has(": 1 of 2 strings changed\n"));
        EXPECT_FALSE(log.has("upgrade name strings")) << "no search while strings are recorded";
    }
}

}  // namespace
