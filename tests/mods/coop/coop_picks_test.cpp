// The extra players' hero picks: the switches, the story levels, the menu's
// choices, the automatic picks of players 3 and 4, "same", the modes and
// player counts that give none, and the picks set by name.
#include <cstdint>
#include <cstring>
#include <string>

#include "coop_test.h"
#include "mods/coop/coop_picks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Sets menu choices, switches and level names, asks for each extra player's hero, and checks the
// returned name together with what is stored in that player's slot. The index passed to
// mk_coop_px_char is also the slot number: 1 is player 3 and 2 is player 4, while player 2 has his
// own function and slot 0. A switch beats a story level, which beats the menu choice, which beats
// the automatic pick. A null result means that no separate hero is picked, either because "same"
// was asked for or because the player is not in the game.
constexpr uint32_t kCurrentHero = 0x004AB69D;

// Building a std::string from a null pointer is undefined, so "no pick" gets a printable form that
// can be compared.
std::string text(const char* p) { return p ? p : "(null)"; }

class CoopPicks : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_switch("MK_COOP", "clone");
        set_switch("MK_COOP_PLAYERS", "4");
        // The automatic picks avoid the hero in this byte, so "caldrin" is taken in each test.
        wr8(kCurrentHero, 1);  // player 1 plays "caldrin"
    }
    // Slot n's stored pick and weapons rule.
    std::string pick_of(int slot) {
        const char* p = nullptr;
        // Reads the slot's copy of the variable without making that slot live. The stored value is
        // itself a pointer, hence the size of p.
        coop_slot_peek(slot, &mk_coop_p2_char_now, &p, sizeof p);
        return text(p);
    }
    int p1wpn_of(int slot) {
        // Starts at -1, which is neither rule value, so a peek that wrote nothing would not pass
        // for 0 or 1.
        int v = -1;
        coop_slot_peek(slot, &coop_p2_p1wpn, &v, sizeof v);
        return v;
    }
};

TEST_F(CoopPicks, PlayersWithoutAChoiceGetTheRetailHeroesNobodyPlays) {
    std::strcpy(mk_coop_p2_selected, "ithvane");
    LogLines log;
    EXPECT_EQ(text(mk_coop_p2_char("02LEVEL")), "ithvane");
    // With "caldrin" and "ithvane" taken, player 3 gets "borrik", and player 4 then gets "halvard"
    // because "borrik" is gone as well.
    EXPECT_EQ(text(mk_coop_px_char(1, "02LEVEL")), "borrik");
    EXPECT_EQ(text(mk_coop_px_char(2, "02LEVEL")), "halvard");
    EXPECT_EQ(pick_of(0), "ithvane");
    EXPECT_EQ(pick_of(1), "borrik");
    EXPECT_EQ(pick_of(2), "halvard");
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_NE(log.text().find("[COOP4] player 3 has no pick yet: borrik\n"), std::string::npos);
    EXPECT_NE(log.text().find("[COOP4] player 4 has no pick yet: halvard\n"), std::string::npos);
    // Player 3's pick is what player 4 avoids.
    coop_slot_set(1);
    // Sets player 3's stored pick directly in slot 1. With "halvard" taken there, "borrik" is free
    // again for player 4.
    mk_coop_p2_char_now = "halvard";
    coop_slot_set(0);
    EXPECT_EQ(text(mk_coop_px_char(2, "02LEVEL")), "borrik");
}

TEST_F(CoopPicks, TheMenuChoiceAndItsCopyLastBeyondASlotSwitch) {
    std::strcpy(mk_coop_p2_selected, "borrik");
    const char* pick = mk_coop_p2_char("02LEVEL");
    // Another slot's menu choice lives in the same per-player bytes.
    coop_slot_set(1);
    // Overwrites the bytes the choice was read from. The pointer obtained earlier must still say
    // "borrik", so it cannot point into them.
    std::strcpy(mk_coop_p2_selected, "troll");
    coop_slot_set(0);
    EXPECT_EQ(text(pick), "borrik");
    // This array starts at player 3, so entry 1 belongs to player 4, who is index 2 in the call
    // below.
    std::strcpy(mk_coop_px_selected[1], "halvard");
    EXPECT_EQ(text(mk_coop_px_char(2, "02LEVEL")), "halvard");
    std::strcpy(mk_coop_px_selected[0], "SaMe");
    EXPECT_EQ(text(mk_coop_px_char(1, "02LEVEL")), "(null)");
}

TEST_F(CoopPicks, TheStoryLevelsFixThePicks) {
    std::strcpy(mk_coop_p2_selected, "borrik");
    std::strcpy(mk_coop_px_selected[0], "borrik");
    // The level is recognised by its first seven characters in any letter case, so a suffix such
    // as "_x.lvl" does not matter.
    EXPECT_EQ(text(mk_coop_p2_char("00halv1_x.lvl")), "halvard");
    EXPECT_EQ(text(mk_coop_px_char(1, "00HALV1")), "halvard");
    EXPECT_EQ(text(mk_coop_px_char(2, "00HALV1")), "halvard");
    EXPECT_EQ(coop_on_crowhill, 0);
    EXPECT_EQ(p1wpn_of(1), 0);

    EXPECT_EQ(text(mk_coop_p2_char("01Crow1")), "ithvane");
    EXPECT_EQ(coop_on_crowhill, 1);
    EXPECT_EQ(coop_p2_p1wpn, 1);
    // Here the players alternate: "ithvane" for players 2 and 4, "caldrin" for player 3, even
    // though player 1 already has that hero.
    EXPECT_EQ(text(mk_coop_px_char(1, "01CROW1")), "caldrin");
    EXPECT_EQ(text(mk_coop_px_char(2, "01CROW1")), "ithvane");
    EXPECT_EQ(p1wpn_of(1), 1);
    EXPECT_EQ(p1wpn_of(2), 1);
    // Six characters are not the level.
    EXPECT_EQ(text(mk_coop_p2_char("01CROW")), "borrik");
    EXPECT_EQ(coop_on_crowhill, 0);
    EXPECT_EQ(coop_p2_p1wpn, 0);

    // Turns off only the weapons rule; the fixed heroes stay.
    set_switch("MK_COOP_NOP1WPN", "1");
    EXPECT_EQ(text(mk_coop_p2_char("01CROW1")), "ithvane");
    EXPECT_EQ(coop_p2_p1wpn, 0);
    EXPECT_EQ(text(mk_coop_px_char(1, "01CROW1")), "caldrin");
    EXPECT_EQ(p1wpn_of(1), 0);

    // In versus, or without a level, the story levels fix nothing.
    set_versus_on(1);
    EXPECT_EQ(text(mk_coop_p2_char("00HALV1")), "borrik");
    set_versus_on(0);
    EXPECT_EQ(text(mk_coop_p2_char(nullptr)), "borrik");
}

TEST_F(CoopPicks, TheSwitchesWinAndSameMeansPlayerOnesHero) {
    std::strcpy(mk_coop_p2_selected, "borrik");
    struct Case {
        // An empty switch value is not the same as an unset one: it acts like "same" and gives
        // null, even on a level that fixes the hero.
        const char* value;
        const char* pick;
    } cases[] = {{"troll", "troll"}, {"SAME", "(null)"}, {"", "(null)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        set_switch("MK_COOP_P2CHAR", c.value);
        set_switch("MK_COOP_P3CHAR", c.value);
        set_switch("MK_COOP_P4CHAR", c.value);
        EXPECT_EQ(text(mk_coop_p2_char("00HALV1")), c.pick);
        EXPECT_EQ(text(mk_coop_px_char(1, "00HALV1")), c.pick);
        EXPECT_EQ(text(mk_coop_px_char(2, "00HALV1")), c.pick);
    }
    // The menu's "same" too.
    set_switch("MK_COOP_P2CHAR", nullptr);
    std::strcpy(mk_coop_p2_selected, "Same");
    EXPECT_EQ(text(mk_coop_p2_char("02LEVEL")), "(null)");
}

TEST_F(CoopPicks, OnlyPlayersInTheGameInCloneModeGetAPick) {
    set_switch("MK_COOP_PLAYERS", "2");
    EXPECT_EQ(text(mk_coop_px_char(1, "02LEVEL")), "(null)");
    set_switch("MK_COOP_PLAYERS", "3");
    EXPECT_EQ(text(mk_coop_px_char(1, "02LEVEL")), "ithvane");  // the last player who exists
    EXPECT_EQ(text(mk_coop_px_char(2, "02LEVEL")), "(null)");   // the first who does not
    EXPECT_EQ(text(mk_coop_px_char(0, "02LEVEL")), "(null)");
    EXPECT_EQ(text(mk_coop_px_char(3, "02LEVEL")), "(null)");
    // Another mode: nothing, and nothing changed.
    set_switch("MK_COOP", "ally");
    // Marker values: in another mode the call must return before it touches the stored pick or the
    // weapons rule.
    mk_coop_p2_char_now = "kept";
    coop_p2_p1wpn = 5;
    EXPECT_EQ(text(mk_coop_p2_char("01CROW1")), "(null)");
    EXPECT_EQ(text(mk_coop_p2_char_now), "kept");
    EXPECT_EQ(coop_p2_p1wpn, 5);
    EXPECT_EQ(coop_on_crowhill, 0);
}

TEST_F(CoopPicks, APlayerWithoutAChoiceCopiesPlayerOneWhenAsked) {
    // Replaces the automatic pick with null, but a menu choice still wins over it.
    set_switch("MK_COOP_PXCOPY", "1");
    EXPECT_EQ(text(mk_coop_px_char(1, "02LEVEL")), "(null)");
    std::strcpy(mk_coop_px_selected[0], "borrik");
    EXPECT_EQ(text(mk_coop_px_char(1, "02LEVEL")), "borrik");
}

TEST_F(CoopPicks, PicksSetByNameAreKeptCopiesInTheirSlot) {
    char name[40];
    // The name has 36 characters, and the stored copy keeps the first 31. Reusing the buffer
    // afterwards shows that the text was copied and not just pointed to.
    std::strcpy(name, "a-name-of-more-than-thirty-one-chars");
    mk_coop_px_char_set(2, name);
    std::strcpy(name, "changed");
    EXPECT_EQ(pick_of(2), "a-name-of-more-than-thirty-one-");
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(text(mk_coop_p2_char_now), "(null)");
    // Only indexes 1 and 2 are accepted. Index 0 is ignored too, so slot 0 still has no pick.
    mk_coop_px_char_set(3, "nobody");
    mk_coop_px_char_set(0, "nobody");
    EXPECT_EQ(pick_of(0), "(null)");
    EXPECT_EQ(text(mk_coop_p2_char_set("troll")), "troll");
    EXPECT_EQ(pick_of(0), "troll");
}

}  // namespace VAVODO_TEST_FILE
