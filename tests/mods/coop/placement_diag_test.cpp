// The placement step's diagnostics and test switches: the caps of the state
// lines, the unseen watch's episodes and its sector list, words that point
// at no mapped memory, the goal scan's end, the one-shot tests per slot and
// the timed test moves.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/placement.h"
#include "placement_bench.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {


// The tests plant words in guest memory, set a switch by name, and then either run whole frames
// through the bench or call one diagnostic directly. Results are read from the captured log and
// from the coordinates left in the characters. The test clock starts at 50000 and moves by frames
// or by hand, so the times in expected lines can be worked out exactly. Switches and planted words
// have to be in place before the frame that reads them, and a log opened after a first frame
// leaves that frame's lines out.
std::string hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}
constexpr uint32_t kWorldWord = 0x003C35A0;
constexpr uint32_t kUnmappedLow = 0x05000000;   // past guest RAM
constexpr uint32_t kUnmappedHigh = 0x7FFF0000;  // below the contiguous window

class CoopPlaceDiag : public CoopPlaceBench {
protected:
    // A world with these sector pointers; sector boxes from plant_sector.
    uint32_t plant_world(std::initializer_list<uint32_t> sectors) {
        // The world block holds the sector count at +0x10 and the pointers themselves from +0x100
        // on, so a block of 0x400 has room for 192 of them. The diagnostics find the block through
        // kWorldWord.
        const uint32_t world = guest_ram(0x400);
        wr32(world + 0x10, static_cast<uint32_t>(sectors.size()));
        uint32_t at = world + 0x100;
        for (uint32_t s : sectors) {
            wr32(at, s);
            at += 4;
        }
        wr32(kWorldWord, world);
        return world;
    }
    uint32_t plant_sector(const char* name, float x0, float y0, float z0, float x1, float y1, float z1) {
        const uint32_t s = guest_ram(0x400);
        // Copies at most 16 characters and writes no terminator. A 16-character name fills the
        // field right up to the box at +0x10, so a reader has to stop by length.
        for (uint32_t i = 0; name[i] && i < 16; i++) wr8(s + i, static_cast<uint8_t>(name[i]));
        const float box[6] = {x0, y0, z0, x1, y1, z1};
        // The low corner goes to +0x10 and the high corner to +0x20. Three floats take 12 bytes,
        // so the word at +0x1C between them stays unwritten.
        for (uint32_t i = 0; i < 3; i++) {
            wrf(s + 0x10 + 4 * i, box[i]);
            wrf(s + 0x20 + 4 * i, box[3 + i]);
        }
        return s;
    }
    void unseen() {
        // The two values differ in bit 0x8000 alone: player 1 has it and counts as drawn, the
        // extra player lacks it. Giving him 0x9000 as well ends the episode.
        wr32(p1_ + 0x110, 0x9000);
        wr32(c_ + 0x110, 0x1000);
    }
};

// --- the state lines --------------------------------------------------------------------

TEST_F(CoopPlaceDiag, StateLinesStopAtTheirCapsPerSlot) {
    LogLines log;
    for (uint32_t i = 1; i <= 6100; i++) {
        // Each pass changes the words, so each call has something new to log. Player 1's state
        // stops changing at 3100, 100 past its cap, while the other word runs on to 100 past 6000.
        if (i <= 3100) wr32(p1_ + 0x408, i);
        wr32(c_ + 0x41C, i);
        coop_state_lines();
    }
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[STLOG] "), 3000u);
    EXPECT_EQ(count_of(text, "[STCUR] "), 6000u);
    EXPECT_NE(text.find("[STLOG] t 50000 P1 state 3000 anim 00000000\n"), std::string::npos);
    EXPECT_EQ(text.find("P1 state 3001 "), std::string::npos);
    EXPECT_NE(text.find("[STCUR] t 50000 P2 now in 6000 (from 0)\n"), std::string::npos);

    // Slot 1's player has counts of his own.
    set_players(3);
    const uint32_t c3 = plant_character(0, 0, 2);
    take_by_hand(1, c3);
    coop_slot_set(1);
    LogLines more;
    // Slot 0 has used up its 3000 state lines by now, so a line for this change can come only from
    // a count kept for slot 1.
    wr32(p1_ + 0x408, 1);
    coop_state_lines();
    coop_slot_set(0);
    EXPECT_TRUE(more.has("[STLOG] t 50000 P1 state 1 anim 00000000\n")) << more.text();
}

// --- the unseen watch ---------------------------------------------------------------------

TEST_F(CoopPlaceDiag, UnseenOncePerEpisodeWithTheSectorsHoldingHim) {
    const uint32_t cave = plant_sector("CAVE_A", 0, 0, 2, 10, 10, 20);  // z 2..20: within the 4 of slack
    const uint32_t far = plant_sector("FAR_FIELD", 50, 50, -5, 60, 60, 5);
    // The unmapped pointer stands between the two real sectors, so the walk has to step over it
    // and go on; stopping there would lose CAVE_A.
    plant_world({far, kUnmappedLow, cave});
    unseen();
    {
        LogLines early;
        // run_ms rounds up to whole frames: 1990 gives 125 frames, or 2000 ms on the clock. From
        // the first of these frames to the last is 1984 ms, still short of the 2 s.
        run_ms(1990);
        EXPECT_EQ(count_of(early.text(), "[COOPUNSEEN]"), 0u);
    }
    LogLines log;
    // Another 188 frames keep him unseen for about 5 s in all, more than twice the limit, and
    // still one line is expected.
    run_ms(3000);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPUNSEEN]"), 1u) << text;
    EXPECT_NE(text.find("[COOPUNSEEN] player 2 not drawn for 2 s (player 1 is): at 3.5 7.8 0.0 (player 1 -0.5 7.8 "
                        "0.0), pathmap 9 (player 1 9), +110 00001000 +49C 00000000 state 0, sectors: 'CAVE_A'\n"),
              std::string::npos)
        << text;
}

TEST_F(CoopPlaceDiag, DrawnAgainOrASceneEndsTheEpisode) {
    plant_world({});
    unseen();
    LogLines log;
    run_ms(2100);
    // One drawn frame is enough to end the episode. Hidden again, he needs a full 2 s before the
    // next line; the single scene frame further down does the same, which makes three lines.
    wr32(c_ + 0x110, 0x9000);
    frame();
    wr32(c_ + 0x110, 0x1000);
    run_ms(2100);
    scene(true);
    frame();
    scene(false);
    run_ms(2100);
    EXPECT_EQ(count_of(log.text(), "[COOPUNSEEN]"), 3u) << log.text();
    EXPECT_EQ(count_of(log.text(), "sectors: none\n"), 3u);
}

TEST_F(CoopPlaceDiag, TheSectorListStopsAt180Characters) {
    // Twelve sectors of 16-character names hold him: " 'NAME'" is 19 characters each.
    uint32_t s[12];
    for (int i = 0; i < 12; i++) {
        // Sixteen characters and the terminator for snprintf. The planted name then has no zero
        // byte of its own within its field.
        char name[17];
        std::snprintf(name, sizeof name, "SECTOR_NUMBER_%02d", i);
        s[i] = plant_sector(name, -100, -100, -100, 100, 100, 100);
    }
    plant_world({s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11]});
    unseen();
    LogLines log;
    run_ms(2100);
    const std::string text = log.text();
    const size_t at = text.find("sectors:", text.find("[COOPUNSEEN]"));
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the 8 characters of "sectors:" and takes the rest of the line. Nine names make 9 * 19
    // = 171 characters; a tenth would make 190, past the limit of 180, and names are left out
    // whole rather than cut.
    const std::string list = text.substr(at + 8, text.find('\n', at) - at - 8);
    EXPECT_EQ(list.size(), 9u * 19u) << list;
    EXPECT_EQ(count_of(list, "'SECTOR_NUMBER_"), 9u);
}

TEST_F(CoopPlaceDiag, NoUnseenLineWithItsSwitchOff) {
    set_switch("MK_COOP_NOUNSEENLOG", "1");
    unseen();
    LogLines log;
    run_ms(2500);
    EXPECT_EQ(count_of(log.text(), "[COOPUNSEEN]"), 0u);
}

// --- words that point at nothing mapped ----------------------------------------------------

TEST_F(CoopPlaceDiag, TheSectorLogSkipsUnmappedSectorsAndWords) {
    set_switch("MK_COOP_SECLOG", "1");
    const uint32_t cave = plant_sector("CAVE_A", 0, 0, -5, 10, 10, 5);
    // A link in the other direction: the sector holds a pointer to the extra player, which the log
    // reports under the sector's name as +40=P2 him.
    wr32(cave + 0x40, c_);
    plant_world({kUnmappedLow, cave});
    wr32(p1_ + 0x200, kUnmappedHigh);
    wr32(c_ + 0x204, cave);
    LogLines log;
    frame();
    const std::string text = log.text();
    EXPECT_NE(text.find("[SECLOG] t 50016 P2 at 3.5 7.8 0.0: words to sectors: +204="), std::string::npos) << text;
    EXPECT_NE(text.find("; in sectors: 'CAVE_A'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("'CAVE_A': +40=P2 him"), std::string::npos) << text;
}

TEST_F(CoopPlaceDiag, TheGoalScansFollowOnlyMappedWords) {
    set_switch("MK_COOP_GOALSCAN", "123.25,-456.5");
    wr32(0x004AD050, 6);
    const uint32_t held = guest_ram(0x100);
    // Both values are 0.25 off the goal given in the switch, so the scan has to accept near values
    // and not just equal ones.
    wrf(held + 0x20, 123.5f);
    wrf(held + 0x24, -456.25f);
    // The two unmapped words come before the good one at +208, so the scan must pass over both to
    // reach it.
    wr32(p1_ + 0x200, kUnmappedHigh);
    wr32(p1_ + 0x204, kUnmappedLow);
    wr32(p1_ + 0x208, held);
    now() += 2100;  // the memory scan is due at once
    LogLines log;
    frame();  // the whole memory
    // The expected time is 50000 + 2100 + 16 + 1000 + 16 = 53132, the second frame; the first was
    // spent on the memory scan.
    now() += 1000;
    frame();  // player 1's words, one level down
    const std::string text = log.text();
    EXPECT_NE(text.find("[GOALSCAN] t 53132 player 1 +208 -> "), std::string::npos) << text;
    EXPECT_NE(text.find(": 123.50 -456.25\n"), std::string::npos) << text;
}

TEST_F(CoopPlaceDiag, TheMemoryScanEndsWithTheContiguousWindow) {
    set_switch("MK_COOP_GOALSCAN", "123.25,-456.5");
    wr32(0x004AD050, 6);
    // The last pair of the window: both words inside it.
    wrf(0x83FFFFF8, 123.0f);
    // This word ends exactly at 0x84000000. The scan must read the pair in full without going on
    // to a pair whose second word lies past the window.
    wrf(0x83FFFFFC, -456.0f);
    now() += 2100;
    LogLines log;
    frame();
    const std::string text = log.text();
    EXPECT_NE(text.find("[GOALSCAN] 83FFFFF8: 123.00 -456.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("memory scanned for 123.2 -456.5: 1 found\n"), std::string::npos) << text;
    // The pair sits at a fixed address and not in a block from guest_ram, so the test zeroes it
    // itself.
    wrf(0x83FFFFF8, 0.0f);
    wrf(0x83FFFFFC, 0.0f);
}

TEST_F(CoopPlaceDiag, ThePlaceProbeFollowsOnlyMappedWords) {
    set_switch("MK_COOP_PLACEPROBE", "1");
    set_switch("MK_COOP_NOPLACECALL", "1");
    const uint32_t held = guest_ram(0x100);
    wr32(c_ + 0x300, kUnmappedHigh);
    wr32(c_ + 0x304, held);
    coop_place_frames = 1;
    // This frame puts him at the target, 2 units from player 1 on both axes: -0.5 + 2 = 1.5 and
    // 7.75 + 2 = 9.75. The next frame compares his place with it.
    frame();  // the write
    // The game moved him away from the target; a word of an object he points to holds it.
    wrf(c_ + 0xF0, 30.0f);
    // The held pair 31, 8 lies near where he is now (30, 9.75) and far from the target, so the
    // probe searches around his present place.
    wrf(held + 0x10, 31.0f);
    wrf(held + 0x14, 8.0f);
    LogLines log;
    frame();
    const std::string text = log.text();
    EXPECT_NE(text.find("[PLACEPROBE] player 2 at 30.00 9.75, not at the target 1.50 9.75"), std::string::npos) << text;
    EXPECT_NE(text.find("[PLACEPROBE] +304 -> "), std::string::npos) << text;
    EXPECT_NE(text.find(": 31.00 8.00\n"), std::string::npos) << text;
}

TEST_F(CoopPlaceDiag, TheWordWatchLeavesAnUnmappedBodyAlone) {
    set_switch("MK_COOP_P2WORDS", "1");
    wr32(c_ + 0x3D0, kUnmappedHigh);
    // The first frame notes the words as they are; without it the 7 written next would have no
    // earlier value to be compared with.
    frame();
    wr32(c_ + 0x500, 7);
    now() += 1000;
    LogLines log;
    frame();
    EXPECT_TRUE(log.has("[P2WORDS] t ")) << log.text();
    EXPECT_TRUE(log.has(" +500 0>7")) << log.text();
}

// --- one-shot tests per slot -------------------------------------------------------------------

TEST_F(CoopPlaceDiag, TestFarMovesEachOfThreeExtraPlayersOnce) {
    set_players(4);
    set_switch("MK_COOP_TESTFAR", "100");
    for (int s = 1; s < 3; s++) {
        const uint32_t c = plant_character(0, 0, 2);
        pm_->stand(c, 12, 12);
        take_by_hand(s, c);
        // coop_p2_t0 is set under the slot just selected, so each extra player gets a take-over
        // time. The OR with 1 keeps that time from being zero. Slot 0 is selected again
        // afterwards, as the bench expects.
        coop_slot_set(s);
        coop_p2_t0 = static_cast<uint32_t>(now()) | 1u;
        coop_slot_set(0);
    }
    LogLines log;
    // frame() moves the clock and steps one slot. Here the clock moves once and all three slots
    // step at that same time, over 25 frames, so a test that fired again would show as a second
    // line.
    for (int t = 0; t < 400; t += kFrameMs) {
        now() += kFrameMs;
        mk_hud_drawn_ms = now();
        for (int s = 0; s < 3; s++) {
            coop_slot_set(s);
            coop_place();
        }
    }
    coop_slot_set(0);
    const std::string text = log.text();
    for (int player = 2; player <= 4; player++)
        EXPECT_EQ(count_of(text, "[COOP2] test: player " + std::to_string(player) + " put 100 units off player 1"),
                  1u)
            << text;
    EXPECT_FLOAT_EQ(rdf(c_ + 0xF0), 99.5f);
}

TEST_F(CoopPlaceDiag, TestDropPutsHimAtTheFixedSpot) {
    set_switch("MK_COOP_TESTDROP", "50");
    // A height other than the bench's 0 shows that the drop keeps his own z while x and y are
    // fixed.
    wrf(c_ + 0xF8, 1.5f);
    LogLines log;
    run_ms(100);
    EXPECT_TRUE(log.has("[COOP2] test: player 2 dropped at -70.0 -7.0 1.5\n")) << log.text();
}

TEST_F(CoopPlaceDiag, TheUnderTheLevelTestHoldsTheCatchUpFor8s) {
    coop_place_state.void_t = static_cast<uint32_t>(now()) | 1u;
    // Puts him 60.5 units from player 1, far enough for a catch-up. The early run ends at 7904 ms
    // with none; the later one reaches 8608 ms, past the 8 s hold.
    wrf(c_ + 0xF0, 60.0f);
    {
        LogLines early;
        run_ms(7900);
        EXPECT_EQ(count_of(early.text(), "[COOP2] catch-up:"), 0u);
    }
    LogLines log;
    run_ms(700);
    EXPECT_EQ(count_of(log.text(), "[COOP2] catch-up:"), 1u) << log.text();
}

TEST_F(CoopPlaceDiag, TestVoidStartsTheHold) {
    set_switch("MK_COOP_TESTVOID", "50");
    LogLines log;
    run_ms(100);
    // 249.5 is player 1's x of -0.5 plus 250, and y is taken over unchanged. The nonzero void_t is
    // what holds the catch-up back afterwards.
    EXPECT_TRUE(log.has("[COOP2] test: player 2 put under the level at 249.5 7.8 -200.0\n")) << log.text();
    EXPECT_NE(coop_place_state.void_t, 0u);
}

TEST_F(CoopPlaceDiag, TheGoToHoldLastsItsValue) {
    set_switch("MK_COOP_P2GOTOHOLD", "1500");
    coop_goto_t = static_cast<uint32_t>(now()) | 1u;
    wrf(c_ + 0xF0, 60.0f);
    {
        LogLines early;
        // 88 frames, or 1408 ms, stay inside the 1500 ms given by the switch. The later 44 frames
        // bring the total to 2112 ms.
        run_ms(1400);
        EXPECT_EQ(count_of(early.text(), "[COOP2] catch-up:"), 0u);
    }
    LogLines log;
    run_ms(700);
    EXPECT_EQ(count_of(log.text(), "[COOP2] catch-up:"), 1u) << log.text();
}

// --- timed test moves ------------------------------------------------------------------------

TEST_F(CoopPlaceDiag, TestTeleportsRunEntryByEntry) {
    // Each entry reads time in ms, heroes, x, y, z. Heroes is a mask: 1 moves player 1 alone, 3
    // moves both, the second landing 3 units to +x, hence 1.5 + 3 = 4.5.
    set_switch("MK_COOP_PMTP", "100,1,5,6,1;200,3,1.5,2,0.5");
    set_switch("MK_COOP_NOJUMPFOLLOW", "1");
    LogLines log;
    // Six frames are 96 ms, just before the first entry. Two more reach 128 ms, and the 7 frames
    // of the last run reach 240 ms, past the second entry.
    run_ms(6 * kFrameMs);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), -0.5f) << "not yet 100 ms";
    run_ms(2 * kFrameMs);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), 5.0f);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0x140), 5.0f);
    EXPECT_FLOAT_EQ(rdf(c_ + 0xF0), 3.5f);
    run_ms(112);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), 1.5f);
    EXPECT_FLOAT_EQ(rdf(c_ + 0xF0), 4.5f);
    EXPECT_FLOAT_EQ(rdf(c_ + 0x94), 2.0f);
    EXPECT_TRUE(log.has("[PMLOG] test: hero(es) 1 put at 5.0 6.0 1.0\n")) << log.text();
    EXPECT_TRUE(log.has("[PMLOG] test: hero(es) 3 put at 1.5 2.0 0.5\n")) << log.text();
}

TEST_F(CoopPlaceDiag, ParkedOffTheMapFor6sThenBack) {
    set_switch("MK_COOP_TESTPARK", "100");
    set_switch("MK_COOP_NOJUMPFOLLOW", "1");
    LogLines log;
    run_ms(200);
    // Parked means 20 units to +x and far below the level, with the pathmap index at +2EC set to
    // -1. The object at +494 has to move along; the return brings back both the place and index 9.
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), 19.5f);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF8), -32.0f);
    EXPECT_EQ(rd32(p1_ + 0x2EC), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(rdf(rd32(p1_ + 0x494) + 0xE8), 19.5f);
    run_ms(6000);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), -0.5f);
    EXPECT_EQ(rd32(p1_ + 0x2EC), 9u);
    // Moved by hand after the return: if the test were still writing his place, this 1.0 would be
    // overwritten in the next 200 ms.
    wrf(p1_ + 0xF0, 1.0f);
    run_ms(200);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), 1.0f) << "nothing written after 6.1 s";
    EXPECT_EQ(count_of(log.text(), "[COOP2] test: player 1 parked off the map\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[COOP2] test: player 1 back\n"), 1u);
}

TEST_F(CoopPlaceDiag, Player1FollowsHisTrackInterpolated) {
    // A point is time, x, y, z, and both the comma and the semicolon separate points. At 500 ms he
    // is halfway between the first two: 10 / 2 = 5, -20 / 2 = -10 and 4 / 2 = 2.
    set_switch("MK_COOP_P1TRACK", "0 0 0 0, 1000 10 -20 4; 2000 10 -20 8");
    set_switch("MK_COOP_NOJUMPFOLLOW", "1");
    LogLines log;
    now() += 501 - kFrameMs;  // 500 ms after the take-over (its clock OR 1)
    frame();
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), 5.0f);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF4), -10.0f);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0x98), 2.0f);
    now() += 2000;
    frame();
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF8), 8.0f) << "the last point after the track's end";
    EXPECT_TRUE(log.has("[P1TRACK] 3 points\n")) << log.text();
}

TEST_F(CoopPlaceDiag, HealthDropsLogged) {
    set_switch("MK_VS_HPLOG", "1");
    // Notes the starting health of 100. The drop is found by comparing frames, so without this one
    // there would be nothing to fall from.
    frame();
    wr32(c_ + 0x2FC, 90);
    LogLines log;
    frame();
    EXPECT_TRUE(log.has("[VSHP] t 50032 P2 health 100 -> 90, the heroes 4.0 apart, P2 state 0\n")) << log.text();
}

TEST_F(CoopPlaceDiag, ThePathmapProbeDrawsTheClassesAroundPlayer1) {
    set_switch("MK_COOP_PMPROBE", "1");
    // The drawing is 15 cells wide with player 1 as '@' in the eighth place. The class 1 cell
    // appears directly to his right, and the class 3 cell in his column on a neighbouring row.
    pm_->cell(11, 10, 1).cell(10, 11, 3);
    LogLines log;
    frame();
    const std::string text = log.text();
    EXPECT_NE(text.find("his cell 10,10 class 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PATHMAP] 000000000000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PATHMAP] 000000030000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PATHMAP] 0000000@1000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PATHMAP] player 2's cell 12,10 class 0\n"), std::string::npos) << text;
}

TEST_F(CoopPlaceDiag, ThePathmapLogListsTheValidPathmapsWhenAnIndexChanges) {
    set_switch("MK_COOP_PMLOG", "1");
    wr32(PathmapPlanter::kTable + 4 * 10, kUnmappedLow);  // a stale word
    LogLines log;
    frame();
    now() += 1000;
    frame();  // no index changed: no list
    wr32(PathmapPlanter::kTable + 4 * 10, 0);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[PMLOG] t "), 2u) << text;
    EXPECT_EQ(count_of(text, "[PMLOG] pathmap "), 1u) << text;
    // The bounds agree with the cell counts: 24 cells of 2 span 48 from -21.5 to 26.5, and 20
    // cells of 2 span 40 in y. The unmapped word in entry 10 must not produce a line.
    EXPECT_NE(text.find("[PMLOG] pathmap 9: x -21.5 .. 26.5, y -13.2 .. 26.8, 24 x 20 cells of 2\n"), std::string::npos)
        << text;
}

TEST_F(CoopPlaceDiag, CameraJumpsLoggedUpTo300PerSlot) {
    set_switch("MK_COOP_CAMJUMP", "1");
    const uint32_t cam = guest_ram(0x100);
    wr32(0x0043B164, cam);
    LogLines log;
    coop_cam_jump();  // the first view: noted
    for (int i = 1; i <= 320; i++) {
        // Odd passes move the eye and even passes the look-at point. Each moves by 4 from its own
        // last value, or 2 on the very first pass, so all 320 calls are jumps and the last 20 meet
        // the cap.
        wrf(cam + (i % 2 ? 0x50 : 0x48), 2.0f * static_cast<float>(i));  // eye x, then look-at z
        coop_cam_jump();
    }
    wrf(cam + 0x54, rdf(cam + 0x54) + 1.5f);  // not more than 1.5
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[CAMJUMP] "), 300u);
    EXPECT_NE(text.find("[CAMJUMP] t 50000 eye 2.0 0.0 0.0 look-at 0.0 0.0 0.0; player 1 -0.5 7.8 0.0 down 0, player 2 "
                        "3.5 7.8 0.0 down 0; player 1\n"),
              std::string::npos)
        << text.substr(0, 400);
}

TEST_F(CoopPlaceDiag, NoCameraJumpWithinOneAndAHalfUnits) {
    set_switch("MK_COOP_CAMJUMP", "1");
    const uint32_t cam = guest_ram(0x100);
    wr32(0x0043B164, cam);
    coop_cam_jump();
    LogLines log;
    // Exactly 1.5 is not a jump; the limit has to be exceeded. The look-at point then moves by the
    // same amount in a separate call, and the two moves are not added together.
    wrf(cam + 0x50, 1.5f);
    coop_cam_jump();
    wrf(cam + 0x40, 1.5f);
    coop_cam_jump();
    EXPECT_EQ(count_of(log.text(), "[CAMJUMP] "), 0u);
}

TEST_F(CoopPlaceDiag, Player1TracedEvery250msAndOnAChangeOfCharacter) {
    set_switch("MK_COOP_P1TRACE", "1");
    LogLines log;
    // The first line comes at 50016. The next frame at least 250 ms later is 50272, so 20 frames
    // give two lines.
    run_ms(20 * kFrameMs);  // 320 ms: two lines
    const uint32_t other = plant_character(1, 2, 1);
    wr32(kPlayer, other);
    // The clock has not moved since the last frame, so this third line comes from the change of
    // character alone.
    coop_p1_trace();
    wr32(kPlayer, p1_);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[P1TRACE] "), 3u) << text;
    EXPECT_NE(text.find("[P1TRACE] t 50016 player 1 " + std::string(hex8(p1_)) +
                        " at -0.5 7.8 0.0, play, pathmap 9, player 2 at 3.5 7.8 0.0\n"),
              std::string::npos)
        << text;
}

TEST_F(CoopPlaceDiag, AimStateNamesAHeroTarget) {
    set_switch("MK_COOP_AIMSTATE", "1");
    // The target is read from the object at +494, not from the character itself. As it equals
    // player 1's address, the line tags it (char).
    wr32(rd32(c_ + 0x494) + 0x98, p1_);
    wr32(0x006B2758 + 332, 0xABCD0001);
    LogLines log;
    coop_aim_state();
    const std::string text = log.text();
    EXPECT_NE(text.find("[AIMSTATE] t 50000 P2 state 0 target " + std::string(hex8(p1_)) + " (char) port ABCD0001 "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[AIMSTATE] t 50000 P1 state 0 target 00000000 port 00000000 "), std::string::npos) << text;
}

TEST_F(CoopPlaceDiag, AimLinesWhileAiming) {
    set_switch("MK_COOP_AIMHEAD", "1");
    struct aim_case {
        uint32_t held, state;
        bool logged;
    };
    const aim_case cases[] = {
        {0xFFFFBFFFu, 0, false}, {0x00004000u, 0, true}, {0, 25, false}, {0, 26, true},
        {0, 27, true},           {0, 28, false},         {0, 29, true},  {0, 30, false},
    };
    for (const aim_case& k : cases) {
        wr32(0x006B2758 + 0x34, k.held);  // player 1's port
        wr32(p1_ + 0x408, k.state);
        // Moves past the 100 ms spacing of the lines, so a case that logged cannot silence the one
        // after it.
        now() += 100;
        LogLines log;
        coop_aim_head();
        EXPECT_EQ(log.has("[AIMHEAD] t " + std::to_string(now()) + " P1 state " + std::to_string(k.state)), k.logged)
            << std::hex << k.held << std::dec << " " << k.state << log.text();
    }
    wr32(0x006B2758 + 0x34, 0);
}

TEST_F(CoopPlaceDiag, AimLinesEvery100ms) {
    set_switch("MK_COOP_AIMHEAD", "1");
    wr32(c_ + 0x408, 27);
    LogLines log;
    // The calls come at 25, 50 and so on to 250 ms. Lines fall at 25, 125 and 225, which makes
    // three.
    for (int i = 0; i < 10; i++) {
        now() += 25;
        coop_aim_head();
    }
    EXPECT_EQ(count_of(log.text(), "[AIMHEAD] t "), 3u) << log.text();
    EXPECT_EQ(count_of(log.text(), " P2 state 27 "), 3u);
}

}  // namespace VAVODO_TEST_FILE
