// The versus modes and match switches: sides and the nearest foe, the state
// queries, the pad rules, the pickup notes, the results overlay item, the
// skin keys and camera names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gpu/present_hooks.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/kernel_binding.h"
#include "kernel/path_mapping.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/results.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_file_open.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest address of the level number that the level queries read. The tests write it before the
// call, so a query sees the new level without anything being reloaded.
constexpr uint32_t kLevelWord = 0x001BB2A4;
// Guest address of player 1's hero number. vs_skin_name(0) reads it, and a new game started as a
// match writes it.
constexpr uint32_t kHeroByte = 0x004AB69D;

// Shared ground for the mode tests: helpers that turn on versus and free-for-all, stand characters
// in guest memory, fill the four player places and build pad packets. The queries under test read
// globals and guest memory, so a test sets those first and then calls.
class VsModes : public VersusTest {
protected:
    void versus_on() { set_versus_on(1); }
    // Sets free-for-all alone. The side and foe tests call versus_on() as well, because they want
    // both flags.
    void ffa_on() { set_vs_ffa(1); }
    // A character standing at (x, y).
    uint32_t fighter(float x, float y) {
        // The block stands in for a character object. Only x at +0xF0 and y at +0xF4 are written,
        // which is what the distance tests vary.
        const uint32_t c = guest_ram(0x500);
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        return c;
    }
    // Four players: player 1 and the extra players of slots 0 to 2.
    void four(const uint32_t (&c)[4]) {
        // Clone mode, a count of four and the team flag together make this a four-player versus;
        // the characters are filled in after that.
        set_coop_mode(3);
        set_players(4);
        set_vs_team(1);  // four players in versus
        coop_first_char = c[0];
        // coop_p2 belongs to whichever slot is selected, so the slot is chosen before the write.
        // Slot 2, for example, receives c[3], which is player 4. Slot 0 is selected again after
        // each write because the code under test expects to start there.
        for (int s = 0; s < 3; s++) {
            coop_slot_set(s);
            coop_p2 = c[s + 1];
            coop_slot_set(0);
        }
    }
    // A pad packet with every analog byte at `analog` and the left stick.
    uint32_t packet(uint8_t analog, int16_t lx = 0, int16_t ly = 0) {
        // Bytes 6 to 13 are the eight analog buttons, with A at 6, B at 7 and the left trigger at
        // 12. The left stick follows as two signed 16-bit values at 14 and 16, stored through an
        // unsigned cast that keeps their bits.
        const uint32_t pad = guest_ram(0x20);
        for (uint32_t i = 6; i <= 13; i++) wr8(pad + i, analog);
        wr16(pad + 14, static_cast<uint16_t>(lx));
        wr16(pad + 16, static_cast<uint16_t>(ly));
        return pad;
    }
};

// --- sides and the nearest foe ---------------------------------------------------

TEST_F(VsModes, SidesPairPlayersOneAndThreeExceptInFreeForAll) {
    versus_on();
    // vs_side_of takes player numbers from 1, so players 1 and 3 share side 0 and players 2 and 4
    // share side 1. In free-for-all the side is the number less one, which leaves nobody with a
    // team mate.
    const int team[4] = {0, 1, 0, 1};
    for (int n = 1; n <= 4; n++) EXPECT_EQ(vs_side_of(n), team[n - 1]) << n;
    ffa_on();
    for (int n = 1; n <= 4; n++) EXPECT_EQ(vs_side_of(n), n - 1) << n;
}

TEST_F(VsModes, PlayerOfFindsEachOfTheFourAndNothingBelowTheObjectRange) {
    const uint32_t c[4] = {fighter(0, 0), fighter(1, 0), fighter(2, 0), fighter(3, 0)};
    four(c);
    // The answer is an index from 0: player 1's character gives 0 and the character of slot 2
    // gives 3.
    for (int p = 0; p < 4; p++) EXPECT_EQ(vs4_player_of(c[p]), p);
    // The match is on the exact object address; a pointer 4 bytes into player 1's character
    // belongs to nobody.
    EXPECT_EQ(vs4_player_of(c[0] + 4), -1);
    // Player 1's character is set to the very value asked about, so a plain compare would answer
    // 0. The -1 shows that the range check comes first.
    coop_first_char = 0xFFFF;
    EXPECT_EQ(vs4_player_of(0xFFFF), -1) << "no guest object below 0x10000";
}

TEST_F(VsModes, NearestFoeIsTheLaterOfTwoAtTheSameDistance) {
    versus_on();
    ffa_on();  // everyone a foe
    // From (0, 0) both (3, 4) and (-4, 3) are exactly 5 away, and the fourth character at 100 is
    // out of reach. The radius is inclusive, since 5.0 finds a foe and 4.99 finds none.
    const uint32_t c[4] = {fighter(0, 0), fighter(3, 4), fighter(-4, 3), fighter(100, 0)};
    four(c);
    EXPECT_EQ(vs4_foe_near(0, 5.0f), 2) << "players 2 and 3 both 5 away";
    EXPECT_EQ(vs4_foe_near(0, 4.99f), -1) << "beyond r";
    // With slot 1 selected, coop_down[1] is player 3's flag. Once he is down he no longer counts,
    // and the tie falls to index 1, player 2.
    coop_slot_set(1);
    coop_down[1] = 1;  // player 3 down
    coop_slot_set(0);
    EXPECT_EQ(vs4_foe_near(0, 5.0f), 1);
}

TEST_F(VsModes, NearestFoeSkipsTeamMatesAndNeedsTheAskersCharacter) {
    versus_on();
    // Player 3 is the closest to player 1 at distance 1 but shares his side. Of the foes, player 2
    // is 30 away and player 4 is 20 away, so index 3 wins. Asked for player 4, the foes are at 20
    // and 19, so index 2 wins.
    const uint32_t c[4] = {fighter(0, 0), fighter(30, 0), fighter(1, 0), fighter(20, 0)};
    four(c);
    EXPECT_EQ(vs4_foe_near(0, 50.0f), 3) << "player 3 is his team mate";
    EXPECT_EQ(vs4_foe_near(3, 50.0f), 2);
    // Without a character there is no position to measure from, so the query answers -1 although
    // foes are standing in range.
    coop_first_char = 0;
    EXPECT_EQ(vs4_foe_near(0, 50.0f), -1);
}

TEST_F(VsModes, FreeForAllPlayerCountsFromTheSwitches) {
    // The value 3 gives three players, with or without MK_VS_FFA. The other rows give four,
    // including the value 2 and an unset count.
    struct Case {
        const char* players;  // MK_VS_FFAPLAYERS
        const char* ffa;      // MK_VS_FFA
        int want;
    } cases[] = {{"2", nullptr, 4}, {"3", nullptr, 3}, {"3", "1", 3}, {"4", nullptr, 4}, {nullptr, "1", 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.players ? k.players : "-") + (k.ffa ? " ffa" : ""));
        set_switch("MK_VS_FFAPLAYERS", k.players);
        set_switch("MK_VS_FFA", k.ffa);
        EXPECT_EQ(mk_vs_ffa_n(), k.want);
    }
}

// --- state queries ------------------------------------------------------------------

TEST_F(VsModes, StateQueriesFollowTheMatchState) {
    // The rows pin four rules, all of which need versus on. Live means state 0 with bit 0 of
    // vs_have set. Fresh means a state other than 0, or a round younger than 3000 ms. Frozen means
    // the countdown (state 3) or a match not set up. Results means state 2. The row with vs_have
    // at 2 shows that bit 0 is tested, not merely a value other than zero.
    struct Case {
        const char* what;
        bool versus;
        uint32_t state, have;
        uint32_t age;  // of the round
        int live, fresh, frozen, results;
    } cases[] = {
        {"versus off", false, 0, 1, 0, 0, 0, 0, 0},
        {"fighting, a new round", true, 0, 1, 0, 1, 1, 0, 0},
        {"fighting, 2999 ms in", true, 0, 1, 2999, 1, 1, 0, 0},
        {"fighting, 3000 ms in", true, 0, 1, 3000, 1, 0, 0, 0},
        {"fighting, not set up", true, 0, 2, 3000, 0, 0, 1, 0},
        {"countdown", true, 3, 1, 9000, 0, 1, 1, 0},
        {"round decided", true, 1, 1, 9000, 0, 1, 0, 0},
        {"match decided", true, 2, 1, 9000, 0, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_versus_on(k.versus);
        vs_state = k.state;
        vs_have = k.have;
        // The round's start is set back by the wanted age, so the clock itself stays put and the
        // rows do not affect one another.
        vs_round_t0 = static_cast<uint32_t>(now()) - k.age;
        EXPECT_EQ(mk_vs_round_live(), k.live);
        EXPECT_EQ(mk_vs_round_fresh(), k.fresh);
        EXPECT_EQ(mk_vs_frozen(), k.frozen);
        EXPECT_EQ(mk_vs_results_shown(), k.results);
    }
}

TEST_F(VsModes, SwitchesTurnOffFreshRoundsAndTheResults) {
    versus_on();
    // In this state both queries would answer 1, as the "match decided" row above shows, so the
    // zeros below come from the switches.
    vs_state = 2;
    vs_have = 1;
    set_switch("MK_VS_STALEDIE", "");
    // The value 0 still hides the results: the switch works by being set, not by what it says.
    set_switch("MK_VS_NORESULTS", "0");
    EXPECT_EQ(mk_vs_round_fresh(), 0);
    EXPECT_EQ(mk_vs_results_shown(), 0);
}

TEST_F(VsModes, TheBannerShowsItsTextUntilItsTime) {
    versus_on();
    // vs_say stores the text and an end time of now plus 1000. The banner shows while the clock is
    // below that end, so it is still there at 999 ms and gone at exactly 1000.
    vs_say("ROUND 1", 1000);
    ASSERT_NE(mk_vs_banner(), nullptr);
    EXPECT_STREQ(mk_vs_banner(), "ROUND 1");
    now() += 999;
    EXPECT_STREQ(mk_vs_banner(), "ROUND 1");
    now() += 1;
    EXPECT_EQ(mk_vs_banner(), nullptr) << "expired";
    vs_say("", 1000);
    EXPECT_EQ(mk_vs_banner(), nullptr) << "empty text";
    // The compare is unsigned: an end past the clock's wrap is already behind
    // a clock before the wrap; an end above 2^31 is ahead of a clock below it.
    now() = 0xFFFFFFF0u;
    // 0xFFFFFFF0 plus 0x20 wraps to 0x10, which is below the clock, so the banner is hidden
    // although its 32 ms have not passed.
    vs_say("FIGHT!", 0x20);
    EXPECT_EQ(vs_banner_until, 0x10u);
    EXPECT_EQ(mk_vs_banner(), nullptr);
    // The end is 0x20 ahead of the clock but has its top bit set. A signed compare would take it
    // for a negative number and hide the banner.
    vs_banner_until = 0x80000010u;
    now() = 0x7FFFFFF0u;
    EXPECT_STREQ(mk_vs_banner(), "FIGHT!");
    set_versus_on(0);
    EXPECT_EQ(mk_vs_banner(), nullptr) << "versus off";
}

TEST_F(VsModes, SayKeepsFortySevenCharactersWithVersusOff) {
    const std::string longer(60, 'x');
    // Sixty characters go in and 47 are kept. Text and end time are stored even though versus is
    // off; it is mk_vs_banner() that holds them back then.
    vs_say(longer.c_str(), 5);
    EXPECT_EQ(std::string(vs_text), std::string(47, 'x'));
    EXPECT_EQ(vs_banner_until, static_cast<uint32_t>(now()) + 5);
}

TEST_F(VsModes, EnemiesTakePartOnTheirLevels) {
    versus_on();
    for (uint32_t level = 0; level <= 13; level++) {
        wr32(kLevelWord, level);
        // Levels 4 to 7, 10 and 11 have enemies. The loop goes from 0 to 13, so both edges of each
        // group are covered.
        const int want = (level >= 4 && level <= 7) || level == 10 || level == 11;
        EXPECT_EQ(mk_vs_enemies_on(), want) << level;
    }
    // Level 2 is outside the list above, so the 1 can only come from the switch.
    wr32(kLevelWord, 2);
    set_switch("MK_VS_ENEMYANY", "");
    EXPECT_EQ(mk_vs_enemies_on(), 1);
}

TEST_F(VsModes, NoEnemiesSwitchAndTheLevelQueries) {
    versus_on();
    wr32(kLevelWord, 5);
    // Level 5 has enemies by default, so the 0 is the switch's doing.
    set_switch("MK_VS_NOENEMIES", "");
    EXPECT_EQ(mk_vs_enemies_on(), 0);
    // The level number and the ranged rule are read from the level word alone and keep answering
    // with versus off. Enemies, by contrast, belong to the match.
    set_versus_on(0);
    EXPECT_EQ(mk_vs_level_index(), 5);
    EXPECT_EQ(mk_vs_no_ranged(), 0);
    wr32(kLevelWord, 1);
    EXPECT_EQ(mk_vs_no_ranged(), 1) << "no versus check";
    wr32(kLevelWord, 2);
    EXPECT_EQ(mk_vs_no_ranged(), 0);
}

// --- pad rules ---------------------------------------------------------------------

TEST_F(VsModes, AnAnalogByteAboveSixtyFourIsAnAttackPress) {
    // Offset 12 is left out on purpose: it is the left trigger, which is checked on its own after
    // the loop.
    const uint32_t attack[7] = {6, 7, 8, 9, 10, 11, 13};
    for (uint32_t at : attack) {
        for (uint8_t v : {uint8_t{64}, uint8_t{65}}) {
            SCOPED_TRACE(std::to_string(at) + " at " + std::to_string(v));
            // Both stamps are cleared for each value, otherwise the press at 65 would remain and
            // hide a wrong answer for the next button at 64.
            vs_atk_t[0] = vs_atk_t[1] = 0;
            const uint32_t pad = packet(0);
            wr8(pad + at, v);
            vs_pad_rules(1, pad);
            // The threshold is exclusive: 64 is no press and 65 is one. The stamp is the clock
            // with bit 0 set, so a press never stores 0, which means no press.
            EXPECT_EQ(vs_atk_t[1], v == 65 ? (static_cast<uint32_t>(now()) | 1) : 0u);
            EXPECT_EQ(vs_atk_t[0], 0u);
        }
    }
    vs_atk_t[0] = 0;
    const uint32_t pad = packet(0);
    wr8(pad + 12, 255);
    vs_pad_rules(0, pad);
    EXPECT_EQ(vs_atk_t[0], 0u) << "the left trigger is no attack";
}

TEST_F(VsModes, PadNotesTakeTheLeftTriggerAndStickForPlayersOneAndTwoOnly) {
    const uint32_t pad = packet(0, -1234, 4321);
    wr8(pad + 12, 99);
    vs_pad_rules(0, pad);
    EXPECT_EQ(mk_vs_lt[0], 99);
    EXPECT_EQ(mk_vs_stick[0].x, -1234);
    EXPECT_EQ(mk_vs_stick[0].y, 4321);
    // Indexes 2 and -1 must be turned away before the note arrays are touched, since -1 would
    // write in front of them.
    vs_pad_rules(2, pad);
    vs_pad_rules(-1, pad);
    EXPECT_EQ(mk_vs_lt[2], 0) << "players 3 and 4 get no pad rules";
    EXPECT_EQ(rd8(pad + 12), 99) << "versus off: the packet as it was";
}

TEST_F(VsModes, AShotBlocksAUpToNineHundredNinetyNineMs) {
    versus_on();
    // Level 3 is past the opening levels, where the left trigger is cleared and A is left alone,
    // so the shot rule is seen by itself here.
    wr32(kLevelWord, 3);
    const uint32_t t = 50001;  // a stamp keeps bit 0 set
    mk_vs_shot_t[0] = t;
    for (uint32_t after : {0u, 999u, 1000u}) {
        SCOPED_TRACE(after);
        now() = t + after;
        const uint32_t pad = packet(200);
        vs_pad_rules(0, pad);
        // A reads 0 at 0 and 999 ms after the shot and comes through as 200 again at 1000 ms.
        EXPECT_EQ(rd8(pad + 6), after <= 999 ? 0 : 200);
        EXPECT_EQ(rd8(pad + 7), 200) << "B untouched";
        EXPECT_EQ(rd8(pad + 12), 200) << "the left trigger untouched on level 3";
    }
    vs_pad_rules(1, packet(200));
    mk_vs_shot_t[0] = 0;
    const uint32_t pad = packet(200);
    vs_pad_rules(0, pad);
    EXPECT_EQ(rd8(pad + 6), 200) << "no shot";
}

TEST_F(VsModes, OpeningLevelsClearTheLeftTriggerUnlessRangedIsFree) {
    versus_on();
    // The shot is about 10 ms old, well inside the time in which A is blocked, so each level below
    // shows which of the two rules applies.
    mk_vs_shot_t[1] = static_cast<uint32_t>(now() - 10) | 1;
    for (uint32_t level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        wr32(kLevelWord, level);
        const uint32_t pad = packet(200);
        vs_pad_rules(1, pad);
        // Levels 0 and 1 clear the left trigger and let A through in spite of the recent shot.
        // Level 2 does the reverse.
        EXPECT_EQ(rd8(pad + 12), level <= 1 ? 0 : 200);
        EXPECT_EQ(rd8(pad + 6), level <= 1 ? 200 : 0);
        EXPECT_EQ(mk_vs_lt[1], 200) << "noted before the rule";
    }
    // The switch lifts both rules: the trigger survives on level 0 and A survives on level 2, with
    // the shot still recent.
    set_switch("MK_VS_FREERANGED", "");
    wr32(kLevelWord, 0);
    uint32_t pad = packet(200);
    vs_pad_rules(1, pad);
    EXPECT_EQ(rd8(pad + 12), 200);
    wr32(kLevelWord, 2);
    pad = packet(200);
    vs_pad_rules(1, pad);
    EXPECT_EQ(rd8(pad + 6), 200);
}

// --- records -----------------------------------------------------------------------

TEST_F(VsModes, TheSixtyFifthPickupNoteIsDroppedAndANewLevelEmptiesTheList) {
    coop_level_n = 7;
    // The return value is the number of notes held, so it grows from 1 to 64.
    for (int i = 0; i < 64; i++) EXPECT_EQ(mk_vs_note_pickup(0x80001000u + i, 0x80002000u + i), i + 1);
    // A full list answers 64 again and stores nothing; the checks on entry 63 show that the last
    // note was not overwritten either.
    EXPECT_EQ(mk_vs_note_pickup(0x80009999u, 0x80008888u), 64);
    EXPECT_EQ(vs_npk, 64);
    EXPECT_EQ(vs_pk[63], 0x80001000u + 63);
    EXPECT_EQ(vs_pk_rec[63], 0x80002000u + 63);
    // The list remembers the level instance it was filled in. The first note under another number
    // empties it and lands at index 0, with the pickup and its record kept at the same index of
    // two arrays.
    coop_level_n = 8;
    EXPECT_EQ(mk_vs_note_pickup(0x80003000u, 0x80004000u), 1);
    EXPECT_EQ(vs_pk[0], 0x80003000u);
    EXPECT_EQ(vs_pk_rec[0], 0x80004000u);
    EXPECT_EQ(vs_pk_level, 8u);
}

TEST_F(VsModes, TheResultsOverlayItemWhileThePictureIsReadyAndAsked) {
    xbox_overlay_item item{};
    EXPECT_EQ(mk_vs_res_overlay(&item), 0);
    // Being ready is not enough: the picture must be on and the switch set before the item is
    // filled in.
    vs_res_on.store(1);
    vs_res_ver.store(0x21);
    EXPECT_EQ(mk_vs_res_overlay(&item), 0) << "MK_VS_RESOVL unset";
    set_switch("MK_VS_RESOVL", "");
    ASSERT_EQ(mk_vs_res_overlay(&item), 1);
    EXPECT_EQ(item.pixels, vs_res_px);
    EXPECT_EQ(item.width, 160);
    EXPECT_EQ(item.height, 100);
    // The change number carries the picture's version in its bits, here 0x1E14 | 0x21 = 0x1E35, so
    // a new version gives a new number.
    EXPECT_EQ(item.change, 0x1E14u | 0x21u);
    EXPECT_EQ(item.x, 90.0f);
    EXPECT_EQ(item.y, 90.0f);
    EXPECT_EQ(item.shown_w, 460.0f);
    EXPECT_EQ(item.shown_h, 330.0f);
    vs_res_on.store(0);
    // The item is emptied first, so the null pixels below prove that a refused call writes nothing
    // into it.
    item = {};
    EXPECT_EQ(mk_vs_res_overlay(&item), 0);
    EXPECT_EQ(item.pixels, nullptr);
    vs_res_ver.store(0);
}

// --- names ---------------------------------------------------------------------------

TEST_F(VsModes, SkinKeysByHeroByteAndPlayerTwosPick) {
    const char* const want[7] = {"caldrin", "caldrin", "ithvane", "borrik", "halvard", "caldrin", "caldrin"};
    for (uint8_t hero = 0; hero <= 6; hero++) {
        // The seventh round uses 0xFF in place of 6, to try a byte far outside the known heroes.
        // It falls back to caldrin, as 0 and 5 do.
        wr8(kHeroByte, hero == 6 ? 0xFF : hero);
        EXPECT_STREQ(vs_skin_name(0), want[hero]) << int{hero};
    }
    EXPECT_STREQ(vs_skin_name(1), "caldrin") << "no pick";
    mk_coop_p2_char_now = "";
    EXPECT_STREQ(vs_skin_name(1), "caldrin") << "an empty pick";
    mk_coop_p2_char_now = "borrik";
    EXPECT_STREQ(vs_skin_name(1), "borrik");
    // The pick is a global pointer and would otherwise carry over into the next test.
    mk_coop_p2_char_now = nullptr;
}

TEST_F(VsModes, CameraNamesHaveCamWithinTheirFirstFortyCharacters) {
    // Case does not matter, and the three letters must stand together. The limit is on where the
    // match starts: after 39 other characters "Cam" begins at the 40th and counts, although it
    // ends at the 42nd. After 40 it begins too late.
    struct Case {
        std::string name;
        int want;
    } cases[] = {
        {"cam01", 1},
        {"PlayCAMera", 1},
        {"xcAm", 1},
        {std::string(39, 'x') + "Cam", 1},
        {std::string(40, 'x') + "CAM", 0},
        {"CA", 0},
        {"C_AM", 0},
        {"", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(vs_name_has_cam(k.name.c_str()), k.want) << k.name;
    EXPECT_EQ(vs_name_has_cam(nullptr), 0);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

TEST_F(VsModes, ModesFromTheCoopModeTheSwitchesAndTheMenu) {
    // Co-op modes 1 and 2 keep versus off whatever the switches say. With the mode unset both menu
    // flags are needed. Clone mode needs MK_VERSUS, and without it the team and free-for-all
    // switches have no effect. Free-for-all also reports team, as the last row shows.
    struct Case {
        const char* what;
        int coop;  // MK_COOP as set_coop_mode takes it
        int coop_menu, vs_menu;
        const char *versus, *tdm, *ffa;
        int on, team, ffa_on;
    } cases[] = {
        {"ally with MK_VERSUS", 2, 0, 0, "1", nullptr, nullptr, 0, 0, 0},
        {"co-op 1 with MK_VERSUS", 1, 0, 1, "1", "1", nullptr, 0, 0, 0},
        {"unset, both menus", 0, 1, 1, nullptr, nullptr, nullptr, 1, 0, 0},
        {"unset, the Versus menu alone", 0, 0, 1, nullptr, nullptr, nullptr, 0, 0, 0},
        {"clone without versus", 3, 0, 0, nullptr, "1", "1", 0, 0, 0},
        {"clone, a duel", 3, 0, 0, "1", nullptr, nullptr, 1, 0, 0},
        {"clone, team", 3, 0, 0, "1", "1", nullptr, 1, 1, 0},
        {"clone, free-for-all", 3, 0, 0, "1", nullptr, "1", 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_coop_mode(k.coop);
        mk_coop_menu_on = k.coop_menu;
        mk_vs_menu_on = k.vs_menu;
        set_switch("MK_VERSUS", k.versus);
        set_switch("MK_VS_TDM", k.tdm);
        set_switch("MK_VS_FFA", k.ffa);
        EXPECT_EQ(mk_vs_on(), k.on);
        EXPECT_EQ(mk_vs_tdm(), k.team);
        EXPECT_EQ(mk_vs_ffa(), k.ffa_on);
    }
    mk_coop_menu_on = 0;
}

TEST_F(VsModes, MoviesAreSkippedInAVersusMenuMatchUnlessAsked) {
    EXPECT_EQ(vs_skip_movies(), 0);
    mk_vs_menu_on = 1;
    EXPECT_EQ(vs_skip_movies(), 1);
    set_switch("MK_VS_MOVIES", "");
    EXPECT_EQ(vs_skip_movies(), 0);
    xbox_movie_skip_cb = nullptr;
    mk_vs_install();
    EXPECT_EQ(xbox_movie_skip_cb, &vs_skip_movies);
    // The plus sign turns the lambda into a plain function pointer, which can be stored in the
    // hook and compared afterwards.
    auto other = +[] { return 7; };
    xbox_movie_skip_cb = other;
    mk_vs_install();
    EXPECT_EQ(xbox_movie_skip_cb, other) << "a hook already there stays";
    xbox_movie_skip_cb = nullptr;
}

// Runs the game's new game routine with two of the guest functions it reaches replaced by fakes,
// so that only the match's own additions are observed. A test sets the pending flag, the menu flag
// and the picks, calls start() and then reads the level word, the hero byte and the movie hook.
class VsNewGame : public VsModes {
protected:
    std::unique_ptr<FakeFn> tweaks_, publish_;
    void SetUp() override {
        VsModes::SetUp();
        tweaks_ = std::make_unique<FakeFn>(0x000E3AF0, 0);
        tweaks_->args(1).body([](const FakeCall&) { g_eax = 0; });
        publish_ = std::make_unique<FakeFn>(0x000E4DC0, 0);
        publish_->args(5);
        // The hook is global and the install leaves an existing one alone, so it must be empty
        // before each test and is emptied again afterwards.
        xbox_movie_skip_cb = nullptr;
    }
    void TearDown() override {
        xbox_movie_skip_cb = nullptr;
        VsModes::TearDown();
    }
    void start() { GuestCall(0x000D1C10).pops(0).result(Result::None).run(); }
};

TEST_F(VsNewGame, APendingStartWithItsMenuFlagLostBecomesAMatch) {
    mk_vs_start_pending = 1;
    set_switch("MK_VS_ARENA", "9");
    // The pick is stored as a row of the hero table rather than as a name; the start turns it into
    // the hero byte for player 1 and a name for player 2.
    s_vs_hero[0] = vs_hero_row_of("borrik");
    s_vs_hero[1] = vs_hero_row_of("elvenwarrior");
    // Level 5 is neither the arena asked for nor the default, so the 9 below must have been
    // written by the start.
    wr32(kLevelWord, 5);
    start();
    EXPECT_EQ(mk_vs_menu_on, 1) << "on again";
    EXPECT_EQ(mk_vs_start_pending, 0);
    EXPECT_EQ(rd32(kLevelWord), 9u);
    // Byte 3 is borrik, the same numbering that vs_skin_name reads.
    EXPECT_EQ(rd8(kHeroByte), 3u);
    EXPECT_STREQ(mk_coop_p2_selected, "elvenwarrior");
    EXPECT_EQ(xbox_movie_skip_cb, &vs_skip_movies);
}

TEST_F(VsNewGame, WithoutAPickPlayerOneIsCaldrin) {
    mk_vs_start_pending = mk_vs_menu_on = 1;
    start();
    // The start writes 1 for caldrin, although vs_skin_name also reads 0 as him.
    EXPECT_EQ(rd8(kHeroByte), 1u);
    EXPECT_EQ(rd32(kLevelWord), 1u) << "the arena's default";
}

// A movie the game opens through the kernel's file open after the match's
// new game: skipped by the match's hook, played with MK_VS_MOVIES.
TEST_F(VsNewGame, TheMatchsHookSkipsAMovieTheGameOpens) {
    TempDir dir{"vavodo_vsmovie"};
    const std::filesystem::path game = dir.path() / "game";
    std::filesystem::create_directories(game);
    // The movie really exists on disk, so the "not found" answer below comes from the hook and not
    // from a missing file.
    std::ofstream(game / "intro.bik", std::ios::binary) << "BIKi";
    // Kernel, handles and file services are reset before the paths are set, so D: leads to this
    // test's folder and no earlier open is remembered.
    xbox_kernel_reset_for_tests();
    handle_table_reset_for_tests();
    file_services_reset_for_tests();
    xbox_path_init(game.string().c_str(), (dir.path() / "save").string().c_str());
    mk_vs_start_pending = mk_vs_menu_on = 1;
    start();
    ASSERT_EQ(xbox_movie_skip_cb, &vs_skip_movies);

    auto open_movie = [&] { return guest_file_open(guest_ram(0x1000), "D:\\intro.bik"); };
    {
        LogLines log;
        EXPECT_EQ(open_movie(), XSTATUS_NAME_NOT_FOUND);
        EXPECT_TRUE(log.has("[VS] a movie opened: skipped (Versus)\n")) << log.text();
    }
    // The hook stays installed and asks for the switch at each open, so the same movie plays
    // without another new game.
    set_switch("MK_VS_MOVIES", "");
    {
        LogLines log;
        EXPECT_EQ(open_movie(), XSTATUS_SUCCESS);
        EXPECT_TRUE(log.has("[VS] a movie opened: played\n")) << log.text();
    }
    file_services_reset_for_tests();
    handle_table_reset_for_tests();
    xbox_path_reset_for_tests();
}

TEST_F(VsNewGame, AStrictStartStaysAnOrdinaryNewGame) {
    mk_vs_start_pending = 1;
    // With this switch a pending flag without the menu flag is not enough to start a match: the
    // level, the hook and the flag itself are left as they were.
    set_switch("MK_VS_STRICTSTART", "");
    wr32(kLevelWord, 5);
    start();
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_vs_start_pending, 1) << "the pending flag kept";
    EXPECT_EQ(rd32(kLevelWord), 5u);
    EXPECT_EQ(xbox_movie_skip_cb, nullptr);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

TEST_F(VsModes, ShieldModeScalesDamageAndStopsBlowsWithoutACarrier) {
    // In mode 1 the player who is not the carrier gets 133 percent and the carrier 100. With the
    // carrier at -1 both stay at 100 and blows are off. Mode 2, or versus off, leaves everything
    // normal.
    struct Case {
        bool versus;
        int mode, carrier;
        int scale0, scale1, no_blows;
    } cases[] = {
        {true, 1, 1, 133, 100, 0}, {true, 1, 0, 100, 133, 0}, {true, 1, -1, 100, 100, 1},
        {true, 2, 1, 100, 100, 0}, {false, 1, 1, 100, 100, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.versus) + " mode " + std::to_string(k.mode) + " carrier " +
                     std::to_string(k.carrier));
        set_versus_on(k.versus);
        set_switch("MK_VS_MODE", std::to_string(k.mode).c_str());
        vs_carrier = k.carrier;
        EXPECT_EQ(mk_vs_dmg_scale_pct(0), k.scale0);
        EXPECT_EQ(mk_vs_dmg_scale_pct(1), k.scale1);
        EXPECT_EQ(mk_vs_no_blows(), k.no_blows);
    }
}

TEST_F(VsModes, NoLevelEnemiesInTheTrollBattle) {
    versus_on();
    wr32(kLevelWord, 5);
    EXPECT_EQ(mk_vs_enemies_on(), 1);
    // This switch turns enemies on for any level, and level 5 has them anyway, yet the troll
    // battle still wins over both.
    set_switch("MK_VS_ENEMYANY", "");
    set_switch("MK_VS_TROLL", "");
    EXPECT_EQ(mk_vs_enemies_on(), 0);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

TEST_F(VsNewGame, TheMatchLeavesTheRegistersAsTheNewGameLeftThem) {
    wr32(kLevelWord, 5);
    // The plain run comes first, with neither flag set, and gives the registers that the match run
    // is measured against.
    const GuestCallResult plain = GuestCall(0x000D1C10).ecx(0x4AB698).pops(0).result(Result::None).run();
    mk_vs_start_pending = mk_vs_menu_on = 1;
    // The level goes back to 5 so that both runs start alike and the 1 at the end can only come
    // from the match.
    wr32(kLevelWord, 5);
    const GuestCallResult match = GuestCall(0x000D1C10).ecx(0x4AB698).pops(0).result(Result::None).run();
    EXPECT_EQ(match.ecx, 0x4AB698u);
    EXPECT_EQ(match.eax, plain.eax);
    EXPECT_EQ(match.edx, plain.edx);
    EXPECT_EQ(rd32(kLevelWord), 1u) << "the match did run";
}

}  // namespace VAVODO_TEST_FILE
