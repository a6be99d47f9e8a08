// Health scaling of the co-op players: the scale by difficulty, switch and
// versus, once per new maximum, the health in proportion with the hero's
// health-upgrade bonus, and the extra player's first sight of player 1's
// scaled maximum.
#include <cstdint>
#include <limits>
#include <string>

#include "coop_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Byte offsets of two 32-bit words in a character, both read as signed numbers.
constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
// Holds the number of player 1's hero, which picks the flags that count for his health bonus.
constexpr uint32_t kHeroByte = 0x004AB69D;
// One table of 80 bytes per hero, with six flag bytes from offset 21. The third flag (k = 2) of
// hero 2 is at 160 + 21 + 2 = 183 from here.
constexpr uint32_t kUpgradeTables = 0x004AC5B0;

// The health-upgrade flag `k` (0 to 5) of hero `hero`.
uint32_t health_flag(uint32_t hero, uint32_t k) { return kUpgradeTables + 80 * hero + 21 + k; }

int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
int32_t maximum_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kMaximum)); }
// Takes the maximum first and the health second, as plan() does.
void set_health(uint32_t c, int32_t maximum, int32_t health) {
    wr32(c + kMaximum, static_cast<uint32_t>(maximum));
    wr32(c + kHealth, static_cast<uint32_t>(health));
}

// Starts each test in mode 3 with player 1 at 200 of 400 and hero 2. No extra player is there
// until a test calls extra().
class CoopHealthScale : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(3);
        p1_ = plant_character(plan(400, 200));
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        wr8(kHeroByte, 2);
    }
    static character_plan plan(int32_t maximum, int32_t health) {
        character_plan p;
        p.maximum = maximum;
        p.health = health;
        p.role = 1;
        return p;
    }
    // Slot `slot`'s extra player on a character of his own.
    uint32_t extra(int slot, int32_t maximum, int32_t health) {
        const uint32_t c = plant_character(plan(maximum, health));
        take_by_hand(slot, c);
        return c;
    }

    uint32_t p1_ = 0;
};

// The factor is the difficulty's (Easy 1.5, Normal 1, Expert 0.75) or the switch's in its place,
// times a percent that is 125 when unset. The maximum is rounded to the nearest number, the health
// cut: Expert gives 400 x 0.75 x 1.25 = 375, and 200 x 375 / 400 = 187.5 becomes 187.
TEST_F(CoopHealthScale, PlayerOnesScaleByDifficultySwitchAndVersus) {
    struct Case {
        const char* what;
        const char* difficulty;  // MK_COOP_DIFFICULTY, null unset (Normal)
        // Replaces the difficulty's factor and also works in versus, where neither the difficulty
        // nor the percent counts.
        const char* scale;       // MK_COOP_HPSCALE
        const char* pct;         // MK_HPPCT
        int versus;
        int32_t maximum, health;
        int32_t want_maximum, want_health;
    };
    // For the cases beyond the int range: 200 x 2147483647 / 400 gives half the bound, although
    // the product itself does not fit 32 bits.
    const int32_t most = std::numeric_limits<int32_t>::max();
    // The ends of the range are fixed here. The maximum never falls below 1, health above it is
    // cut to it (600 x 500 / 400 = 750 becomes 500), and a living player whose share comes to 0
    // keeps 1 (200 x 1 / 400).
    const Case cases[] = {
        {"Normal, no switches", nullptr, nullptr, nullptr, 0, 400, 200, 500, 250},
        {"Easy", "0", nullptr, nullptr, 0, 400, 200, 750, 375},
        {"Expert", "2", nullptr, nullptr, 0, 400, 200, 375, 187},
        {"Impossible as Expert", "3", nullptr, nullptr, 0, 400, 200, 375, 187},
        {"Easy at 100 percent", "0", nullptr, "100", 0, 400, 200, 600, 300},
        {"at 100 percent nothing changes", nullptr, nullptr, "100", 0, 400, 200, 400, 200},
        {"a maximum of 1 at 0.75 stays", "2", nullptr, "100", 0, 1, 1, 1, 1},
        {"the last maximum scaled", nullptr, "2", "100", 0, 1, 1, 2, 1},
        // 45 x 0.7 + 0.5 is 32 in single precision, 31.99999... in double.
        {"0.7 of 45 rounded in single precision", nullptr, "0.7", "100", 0, 45, 45, 32, 32},
        {"a switch's scale times the percent", nullptr, "2", nullptr, 0, 400, 200, 1000, 500},
        {"health 1 is never rescaled", nullptr, "2", "100", 0, 400, 1, 800, 1},
        {"health 2 is", nullptr, "2", "100", 0, 400, 2, 800, 4},
        {"health 0 stays", nullptr, nullptr, nullptr, 0, 400, 0, 500, 0},
        {"health above the maximum ends at the new maximum", nullptr, nullptr, nullptr, 0, 400, 600, 500, 500},
        {"versus keeps the maximum", "0", nullptr, "200", 1, 400, 200, 400, 200},
        {"versus takes the switch without the percent", nullptr, "2", "50", 1, 400, 200, 800, 400},
        {"a huge scale gives the int bound", nullptr, "1e30", nullptr, 0, 400, 200, most, most / 2},
        {"beyond the float range too", nullptr, "1e300", nullptr, 0, 400, 200, most, most / 2},
        {"a negative scale gives 1", nullptr, "-3", nullptr, 0, 400, 200, 1, 1},
        {"no number gives 1", nullptr, "nan", nullptr, 0, 400, 200, 1, 1},
        {"a tiny scale gives 1, the living player keeps 1", nullptr, "0.001", nullptr, 0, 400, 200, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the maximum noted in the round before; a case that starts with that very number
        // would otherwise count as scaled already. The mode is set again after it.
        coop_reset_for_tests();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", c.difficulty);
        set_switch("MK_COOP_HPSCALE", c.scale);
        set_switch("MK_HPPCT", c.pct);
        set_versus_on(c.versus);
        set_health(p1_, c.maximum, c.health);
        coop_hp_scale();
        EXPECT_EQ(maximum_of(p1_), c.want_maximum);
        EXPECT_EQ(health_of(p1_), c.want_health);
        // The note holds the result even where scaling changed nothing, as it is what the next
        // call compares with.
        EXPECT_EQ(coop_hpmax_set[0], c.want_maximum);
    }
}

TEST_F(CoopHealthScale, TheLineOfAScaling) {
    LogLines log;
    coop_hp_scale();
    EXPECT_EQ(log.text(), "[COOPLEVEL] P1 max health 400 -> 500 (x1.25), health 200 -> 250\n");
}

// The noted maximum is what keeps a call in every frame from scaling again and again. A current
// maximum equal to the note is left alone; one that differs was set by the game and is scaled.
TEST_F(CoopHealthScale, OnceForEachNewMaximum) {
    coop_hp_scale();
    ASSERT_EQ(maximum_of(p1_), 500);
    LogLines log;
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p1_), 500) << "the same maximum is not scaled again";
    EXPECT_EQ(health_of(p1_), 250);
    EXPECT_EQ(log.text(), "");
    // 600 differs from the noted 500, so it becomes 750, and the health 250 x 750 / 600 = 312.5 is
    // cut to 312.
    wr32(p1_ + kMaximum, 600);  // a health upgrade
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p1_), 750);
    EXPECT_EQ(health_of(p1_), 312);
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p1_), 750);
}

// Zero and negative maximums are passed over before anything is divided by them or noted.
TEST_F(CoopHealthScale, NoMaximumIsNotScaled) {
    set_health(p1_, 0, 200);
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p1_), 0);
    EXPECT_EQ(health_of(p1_), 200);
    EXPECT_EQ(coop_hpmax_set[0], 0);
    set_health(p1_, -5, 200);
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p1_), -5);
}

// The bonus is added to the old and the new maximum before the proportion is taken: for the first
// upgrade (500 + 200) x 200 / (400 + 200) = 233. The stored maximum is 500 either way.
TEST_F(CoopHealthScale, PlayerOnesHealthUpgradesCountOnBothSides) {
    struct Case {
        const char* what;
        int hero;
        // Of several flags the highest decides and the bonuses are not summed. 0x9 sets the first
        // and the fourth: with 800 the health is 216, with 200 + 800 it would be 214.
        uint32_t flags;  // bit k: health upgrade k of that hero
        bool old_rule;
        int32_t want_health;
    };
    const Case cases[] = {
        {"no upgrade", 2, 0, false, 250},
        {"the first: 200", 2, 1u << 0, false, 233},    // 700 × 200 / 600
        {"the third: 600", 2, 1u << 2, false, 220},    // 1100 × 200 / 1000
        {"the sixth: 1200", 2, 1u << 5, false, 212},   // 1700 × 200 / 1600
        {"the highest counts", 2, 0x9u, false, 216},   // the fourth: 1300 × 200 / 1200
        {"the old rule leaves it out", 2, 1u << 5, true, 250},
        {"hero 1", 1, 1u << 2, false, 220},
        {"hero 4", 4, 1u << 2, false, 220},
        {"hero 0 has none", 0, 1u << 2, false, 250},
        {"hero 5 has none", 5, 1u << 2, false, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coop_reset_for_tests();
        set_coop_mode(3);
        set_switch("MK_COOP_OLDHPSCALE", c.old_rule ? "1" : nullptr);
        // Writes all six bytes, zeros too, so the flags of the round before do not linger for the
        // same hero.
        for (uint32_t k = 0; k < 6; k++)
            wr8(health_flag(static_cast<uint32_t>(c.hero), k), (c.flags >> k) & 1u);
        wr8(kHeroByte, static_cast<uint8_t>(c.hero));
        set_health(p1_, 400, 200);
        coop_hp_scale();
        EXPECT_EQ(maximum_of(p1_), 500);
        EXPECT_EQ(health_of(p1_), c.want_health);
    }
}

TEST_F(CoopHealthScale, TheExtraPlayerFirstNotesPlayerOnesScaledMaximum) {
    // Planted with 500 while player 1 still has 400. The call scales player 1 first and then
    // compares, so this one finds his own maximum equal to the scaled one and is noted unchanged
    // instead of being scaled to 625.
    const uint32_t p2 = extra(0, 500, 300);  // copied from player 1 after his scaling
    coop_hp_scale();
    ASSERT_EQ(maximum_of(p1_), 500);
    EXPECT_EQ(maximum_of(p2), 500);
    EXPECT_EQ(health_of(p2), 300);
    EXPECT_EQ(coop_hpmax_set[1], 500);
    // Then the game gives him a new maximum: scaled, with his own hero's bonus.
    mk_coop_p2_char_now = "borrik";  // hero 3
    // The second flag is worth 400, so both sides of the proportion grow by that: 750 + 400 and
    // 600 + 400.
    wr8(health_flag(3, 1), 1);  // 400
    // Would give 1950 x 300 / 1800 = 325 if it were counted for him, so the 345 below shows whose
    // hero was used.
    wr8(health_flag(2, 5), 1);  // player 1's hero: not his
    wr32(p2 + kMaximum, 600);
    LogLines log;
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p2), 750);
    EXPECT_EQ(health_of(p2), 345);  // 1150 × 300 / 1000
    EXPECT_EQ(coop_hpmax_set[1], 750);
    EXPECT_EQ(log.text(), "[COOPLEVEL] P2 max health 600 -> 750 (x1.25), health 300 -> 345\n");
}

// A call handles player 1 and the live slot's player, and each slot keeps its own note. The
// repeated call in slot 1 and the return to slot 0 therefore add no line.
TEST_F(CoopHealthScale, EachSlotScalesItsOwnPlayerOnce) {
    coop_hp_scale();  // player 1: 400 -> 500
    const uint32_t p2 = extra(0, 400, 200);
    const uint32_t p3 = extra(1, 400, 100);
    LogLines log;
    coop_hp_scale();
    coop_slot_set(1);
    coop_hp_scale();
    coop_hp_scale();
    coop_slot_set(0);
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p1_), 500);
    EXPECT_EQ(maximum_of(p2), 500);
    EXPECT_EQ(health_of(p2), 250);
    EXPECT_EQ(maximum_of(p3), 500);
    EXPECT_EQ(health_of(p3), 125);
    const std::string text = log.text();
    // Both lines say P2: the label does not tell the slots apart, the health values do.
    EXPECT_EQ(text,
              "[COOPLEVEL] P2 max health 400 -> 500 (x1.25), health 200 -> 250\n"
              "[COOPLEVEL] P2 max health 400 -> 500 (x1.25), health 100 -> 125\n");
}

// On first sight his maximum is compared with player 1's scaled 500. 480 is not equal, so it is
// taken as unscaled: 480 x 1.25 = 600, and full health stays full.
TEST_F(CoopHealthScale, AFreshSlotWhoseMaximumDiffersIsScaled) {
    coop_hp_scale();                         // player 1: 400 -> 500
    const uint32_t p2 = extra(0, 480, 480);  // not player 1's maximum
    coop_hp_scale();
    EXPECT_EQ(maximum_of(p2), 600);
    EXPECT_EQ(health_of(p2), 600);
}

// Modes 0, 1 and 2 change neither player and leave both notes at 0.
TEST_F(CoopHealthScale, OnlyInCloneMode) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        coop_reset_for_tests();
        set_coop_mode(mode);
        // Planted and taken anew in every round, after the reset.
        const uint32_t p2 = extra(0, 400, 200);
        set_health(p1_, 400, 200);
        coop_hp_scale();
        EXPECT_EQ(maximum_of(p1_), 400);
        EXPECT_EQ(maximum_of(p2), 400);
        EXPECT_EQ(coop_hpmax_set[0], 0);
        EXPECT_EQ(coop_hpmax_set[1], 0);
    }
}

TEST_F(CoopHealthScale, NobodyToScaleReadsNothing) {
    // No extra player was taken in this test, so player 1's pointer is the one left to clear.
    wr32(kPlayer, 0);  // both pointers null: a read of either would trap
    coop_hp_scale();
    EXPECT_EQ(coop_hpmax_set[0], 0);
    EXPECT_EQ(coop_hpmax_set[1], 0);
}

}  // namespace VAVODO_TEST_FILE
