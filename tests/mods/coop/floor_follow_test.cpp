// The first phases of the extra player's step: player 1 following him to
// another floor, the trigger byte's log, the hiding of him and his weapons
// during a cutscene and the HUD visibility watch.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_wrap.h"
#include "platform/system.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/present_request.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the phase functions directly on characters, weapon objects and HUD words planted in guest
// memory, then checks that memory, the calls a fake recorded and the log lines. The phases
// remember what the previous call saw, so many tests make one call for a baseline and a second for
// the reaction. Time is what now() holds and moves when a test adds to it. Loops over cases run in
// one fixture, so whatever a case leaves behind reaches the next unless it is set again or put
// back.
constexpr uint32_t kFlags = 0x110, kOwner = 0x11C, kPathmapIndex = 0x2EC, kName = 0x18;
// The single bit of the flags word that the hiding clears and gives back. The other bits have to
// survive, which is why the planted flags also carry 0x1000.
constexpr uint32_t kDrawn = 0x20000;

// --- floor follow ---

class CoopFloorFollow : public CoopTest {
protected:
    // Both characters are real plants in clone mode, but the set-position method is a fake in slot
    // 0x28 of the hero class table, taking 12 bytes of arguments, that is three floats. The two
    // pathmap indices differ (7 and 3) so that a copy from player 2 to player 1 shows.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_position_ = std::make_unique<FakeFn>(0, 12);
        FakeVtable(kHeroClass).slot(0x28, *set_position_);
        p1_ = plant_character(1, 2, 1);
        p2_ = plant_character(4, 5, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        wr32(p2_ + kPathmapIndex, 7);
        wr32(p1_ + kPathmapIndex, 3);
    }
    static void at_z(uint32_t c, float z) { wrf(c + 0xF8, z); }
    // One step at player 2's old height, then one at `jump` with player 1 at
    // `p1_z`: whether player 1 followed.
    bool follows(float jump, float p1_z) {
        at_z(p2_, 0);
        at_z(p1_, p1_z);
        coop_floor_follow();
        at_z(p2_, jump);
        // Counted after the baseline step, because that step itself moves player 2 from the last
        // case's height back to 0. A call made there must not pass for a reaction to the jump.
        const size_t before = set_position_->calls.size();
        coop_floor_follow();
        return set_position_->calls.size() > before;
    }
    std::unique_ptr<FakeFn> set_position_;
    uint32_t p1_ = 0, p2_ = 0;
};

TEST_F(CoopFloorFollow, PlayerOneGoesWhereTheLevelMovedPlayerTwo) {
    // These values are exact in binary, so the comparisons below can use plain equality on floats.
    // The log rounds them to one decimal: 40.375 appears as 40.4 and 70.625 as 70.6.
    wrf(p2_ + 0xF0, 4.5f);
    wrf(p2_ + 0xF4, 5.5f);
    at_z(p2_, 0.5f);
    coop_floor_follow();
    wrf(p2_ + 0xF0, 40.375f);
    wrf(p2_ + 0xF4, -6.5f);
    at_z(p2_, 70.625f);
    LogLines log;
    coop_floor_follow();
    EXPECT_TRUE(log.has("[COOP2] player 2 moved by the level from 4.5 5.5 0.5 to 40.4 -6.5 70.6 (another floor): "
                        "player 1 there too\n"))
        << log.text();
    const float want[3] = {40.375f, -6.5f, 70.625f};
    const uint32_t brain = rd32(p1_ + 0x494);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rdf(p1_ + 0xF0 + 4 * i), want[i]);
        // Player 1's position is held in several places besides 0xF0: four copies in the character
        // and one in the block that 0x494 points to. All of them have to agree after the move, so
        // a new copy in the phase belongs in this list too.
        for (uint32_t copy : {0x628u, 0x140u, 0x130u, 0x090u}) EXPECT_EQ(rdf(p1_ + copy + 4 * i), want[i]) << copy;
        EXPECT_EQ(rdf(brain + 0xE8 + 4 * i), want[i]);
    }
    EXPECT_EQ(rd32(p1_ + kPathmapIndex), 7u);
    ASSERT_EQ(set_position_->calls.size(), 1u);
    // The call must be made on player 1, with the three floats passed as raw bits and with this
    // return address on the stack.
    const FakeCall& call = set_position_->calls[0];
    EXPECT_EQ(call.ecx, p1_);
    EXPECT_EQ(call.ra, 0x000D19A2u);
    EXPECT_EQ(call.arg(0), vavodo_bits(40.375f));
    EXPECT_EQ(call.arg(1), vavodo_bits(-6.5f));
    EXPECT_EQ(call.arg(2), vavodo_bits(70.625f));
}

// With player 2's old height at 0, a follow needs a jump of more than 50, player 1 less than 20
// from the old height, and more than 50 between player 2's new height and player 1. Each failing
// case breaks one test alone: a jump to 80 with player 1 at 20 still leaves 60 between them, and a
// jump to 60 with player 1 at 10 leaves exactly 50.
TEST_F(CoopFloorFollow, TheThreeHeightTestsAreStrict) {
    struct Case {
        const char* what;
        float jump, p1_z;
        bool follows;
    } cases[] = {
        {"60 up, player 1 stayed", 60, 0, true},
        {"exactly 50 up", 50, 0, false},
        {"50.5 up", 50.5f, 0, true},
        {"60 down", -60, 0, true},
        {"player 1 exactly 20 from the old height", 80, 20, false},
        {"player 1 19.5 from it", 80, 19.5f, true},
        {"player 1 19.5 below it", 80, -19.5f, true},
        {"player 2 exactly 50 from player 1", 60, 10, false},
        {"50.5 from player 1", 60, 9.5f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(follows(k.jump, k.p1_z), k.follows);
    }
}

TEST_F(CoopFloorFollow, WhatStopsTheFollow) {
    struct Case {
        const char* what;
        int mode;
        int versus;
        const char* off;
        bool p1;
    } cases[] = {
        {"clone", 3, 0, nullptr, true},
        {"mode 1", 1, 0, nullptr, true},
        {"ally", 2, 0, nullptr, true},
        {"versus", 3, 1, nullptr, true},
        {"MK_COOP_NOTWINTP", 3, 0, "MK_COOP_NOTWINTP", true},
        {"no player 1", 3, 0, nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_coop_mode(k.mode);
        set_versus_on(k.versus);
        if (k.off) set_switch(k.off, "1");
        coop_first_char = k.p1 ? p1_ : 0;
        // The heights satisfy every test in each case, so the outcome depends on the mode, versus,
        // the switch and player 1's presence. Of the six cases the first alone expects a follow.
        EXPECT_EQ(follows(60, 0), k.mode == 3 && !k.versus && !k.off && k.p1);
        if (k.off) set_switch(k.off, nullptr);
    }
}

TEST_F(CoopFloorFollow, TheFirstStepOfANewCharacterNeverFollows) {
    at_z(p1_, 0);
    at_z(p2_, 0);
    coop_floor_follow();
    // A new twin taken over far above.
    const uint32_t other = plant_character(4, 5, 1);
    // By height alone this would be a follow: 90 above the remembered 0, with player 1 at 0. What
    // prevents it is that the remembered height belongs to another character.
    at_z(other, 90);
    take_by_hand(0, other);
    coop_floor_follow();
    EXPECT_EQ(set_position_->calls.size(), 0u);
    EXPECT_EQ(rdf(p1_ + 0xF8), 0.0f);
    // A step without a character, then the same character back high up.
    coop_p2 = 0;
    coop_floor_follow();
    coop_p2 = other;
    // He returns at 0, and this step makes 0 his old height. The rise to 60 further down is then
    // measured against a step of his own and passes all three height tests.
    at_z(other, 0);
    coop_floor_follow();
    EXPECT_EQ(set_position_->calls.size(), 0u);
    // With a step of his own behind him he is followed.
    at_z(other, 60);
    coop_floor_follow();
    EXPECT_EQ(set_position_->calls.size(), 1u);
}

TEST_F(CoopFloorFollow, TheBrainCopyOnlyForABrainInTheContiguousWindow) {
    struct Case {
        const char* what;
        uint32_t brain;
        bool written;
    } cases[] = {
        {"contiguous", 0, true},  // the fixture's body block
        {"the heap", 0x02100000, false},
        {"past the window", 0x88000000, false},
        {"below it", 0x7FFFFF00, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A brain of 0 in the table means the one the fixture planted. That case has to come
        // first, since the later ones overwrite the pointer at 0x494.
        const uint32_t brain = k.brain ? k.brain : rd32(p1_ + 0x494);
        wr32(p1_ + 0x494, brain);
        // The test touches the brain's memory only inside the two mapped ranges. For the other two
        // addresses the check is that the follow still completes without writing there. The heap
        // case is mapped and must keep its -1, while the contiguous one takes player 2's x of 4.
        const bool mapped = brain < 0x04000000u || (brain >= 0x80000000u && brain < 0x84000000u);
        if (mapped) wrf(brain + 0xE8, -1.0f);
        ASSERT_TRUE(follows(60, 0));
        if (mapped) {
            EXPECT_EQ(rdf(brain + 0xE8) == 4.0f, k.written);
        }
    }
}

TEST_F(CoopFloorFollow, TheSetPositionCallOnlyOnAHeroClassTable) {
    // follows() counts set-position calls, so it reports false here although the move took place.
    // With another class word in the object, slot 0x28 may not be called, but the position fields
    // are still filled.
    wr32(p1_, kWeaponClass);
    ASSERT_FALSE(follows(60, 0));
    EXPECT_EQ(rdf(p1_ + 0xF8), 60.0f) << "the position is still written";
}

// --- trigger watch ---

class CoopTriggerWatch : public CoopTest {};

// The byte's last value starts as -1, so even a 0 gives a line at the first step, and the second
// call with the same byte adds none. Any line needs a change: 0 to 3 reads as on, 3 to 0 as off.
// Without a player 1 the position is printed as 0.0 0.0 and is not read from address 0.
TEST_F(CoopTriggerWatch, ALineAtTheFirstStepAndAtEveryChange) {
    constexpr uint32_t kTriggers = 0x0043B058;
    const uint32_t p1 = plant_character(1.5f, -2.375f, 1);
    coop_first_char = p1;
    wr8(kTriggers, 0);
    LogLines log;
    coop_trigger_watch();
    coop_trigger_watch();
    wr8(kTriggers, 3);
    now() += 7;
    coop_trigger_watch();
    coop_first_char = 0;
    wr8(kTriggers, 0);
    coop_trigger_watch();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPTRIGS]"), 3u) << text;
    EXPECT_TRUE(log.has("[COOPTRIGS] t 50000: the player's triggers off (0x43B058 -1 -> 0), player 1 at 1.5 -2.4\n"))
        << text;
    EXPECT_TRUE(log.has("[COOPTRIGS] t 50007: the player's triggers on (0x43B058 0 -> 3), player 1 at 1.5 -2.4\n"));
    EXPECT_TRUE(log.has("[COOPTRIGS] t 50007: the player's triggers off (0x43B058 3 -> 0), player 1 at 0.0 0.0\n"));
}

// --- cutscene hiding ---

class CoopSceneHiding : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        p2_ = plant_character(4, 5, 1);
        wr32(p2_ + kFlags, 0x21000);
        take_by_hand(0, p2_);
        wr32(0x004AD050, 6);  // the play screen
        // With the HUD's last drawing set to the present, a test starts with the HUD missing for 0
        // ms and no scene running.
        mk_hud_drawn_ms = now();
    }
    // A weapon object of `owner`'s in the level's list (drawn or not).
    uint32_t weapon(uint32_t owner, bool drawn, bool in_list = true) {
        const uint32_t w = guest_ram(0x200);
        wr32(w, kWeaponClass);
        wr32(w + kOwner, owner);
        wr32(w + kFlags, drawn ? kDrawn | 0x1000 : 0x1000);
        if (in_list) coop_wobjs[coop_nwobjs++] = w;
        return w;
    }
    static bool drawn(uint32_t o) { return rd32(o + kFlags) & kDrawn; }
    // Steps every 10 ms for `ms` with the HUD not drawn (scene camera as
    // given); the ms of the first step that found player 2 hidden, -1 none.
    int64_t run(uint32_t ms, int scene) {
        int64_t hidden_at = -1;
        for (uint32_t t = 0; t < ms; t += 10) {
            coop_scene_hiding(scene);
            // Looked at after the step and before the clock moves, so the result is the offset of
            // the step that hid him. The loop still runs to its end, and the clock always advances
            // by the whole of ms.
            if (hidden_at < 0 && !drawn(p2_)) hidden_at = t;
            now() += 10;
        }
        return hidden_at;
    }
    // Drawing the HUD now and passing no scene camera removes both reasons for hiding, so this one
    // step must undo it.
    void scene_over() {
        mk_hud_drawn_ms = now();
        coop_scene_hiding(0);
    }
    uint32_t p2_ = 0;
};

TEST_F(CoopSceneHiding, WithoutASceneCameraAfterThreeHundredMsOfNoHudAndFourHundredMore) {
    // The HUD stops at 0: missing for more than 300 ms at 310, the wait of
    // 400 ms from that step (its time OR 1) ends at the step of 720.
    EXPECT_EQ(run(1000, 0), 720);
}

TEST_F(CoopSceneHiding, WithASceneCameraAtOnce) {
    mk_hud_drawn_ms = now();
    EXPECT_EQ(run(100, 1), 0);
}

TEST_F(CoopSceneHiding, AConditionThatEndsDuringTheWaitHidesNothing) {
    run(600, 0);
    mk_hud_drawn_ms = now();
    // The step has to run while the HUD is back, because that is how the phase learns that the
    // condition ended and drops its wait.
    coop_scene_hiding(0);
    EXPECT_TRUE(drawn(p2_));
    // A fresh wait next time: from the first step (its time OR 1).
    mk_hud_drawn_ms = now() - 301;
    // The HUD is already missing for 301 ms at the first step, so the new wait starts at offset 0,
    // counted as 1, and 400 is one ms short. Had the earlier wait survived, he would have been
    // hidden at 120.
    EXPECT_EQ(run(500, 0), 410);
}

TEST_F(CoopSceneHiding, HisWeaponsAndCopiesHiddenAndBackAfter) {
    const uint32_t own = weapon(p2_, true), others = weapon(p2_ + 0x800, true), was_hidden = weapon(p2_, false);
    const uint32_t copy = weapon(p2_, true, false);
    coop_nwpn = 2;
    coop_wpn_copy[0] = own;  // also in the level's list: listed once
    coop_wpn_copy[1] = copy;
    LogLines log;
    coop_scene_hiding(1);
    // The three are own, copy and the weapon that was not drawn to begin with. It is counted with
    // the others but must stay hidden afterwards, so the state from before the hiding is what
    // comes back, not a drawn bit for everyone.
    EXPECT_TRUE(log.has("[COOPSCENE] a cutscene: player 2 and 3 of his weapons not drawn\n")) << log.text();
    EXPECT_FALSE(drawn(p2_));
    EXPECT_FALSE(drawn(own));
    EXPECT_FALSE(drawn(copy));
    EXPECT_TRUE(drawn(others));
    // The game draws them again during the cutscene: cleared every frame.
    wr32(own + kFlags, rd32(own + kFlags) | kDrawn);
    wr32(p2_ + kFlags, rd32(p2_ + kFlags) | kDrawn);
    coop_scene_hiding(1);
    EXPECT_FALSE(drawn(own));
    EXPECT_FALSE(drawn(p2_));
    LogLines over;
    scene_over();
    EXPECT_TRUE(over.has("[COOPSCENE] the cutscene is over: player 2 drawn again\n")) << over.text();
    EXPECT_TRUE(drawn(p2_));
    EXPECT_TRUE(drawn(own));
    EXPECT_TRUE(drawn(copy));
    EXPECT_FALSE(drawn(was_hidden));
    EXPECT_EQ(rd32(p2_ + kFlags), 0x21000u) << "the other flag bits kept";
}

TEST_F(CoopSceneHiding, AWeaponPickedUpDuringTheCutsceneStaysDrawn) {
    coop_scene_hiding(1);
    // The objects to hide are collected at the moment of hiding. Later steps clear the bit again
    // on those alone, so a weapon that appears afterwards is neither hidden nor touched at the
    // end.
    const uint32_t late = weapon(p2_, true);
    coop_scene_hiding(1);
    EXPECT_TRUE(drawn(late));
    scene_over();
    EXPECT_TRUE(drawn(late));
}

TEST_F(CoopSceneHiding, ACutsceneChoiceForAWeaponIsKept) {
    const uint32_t shown = weapon(p2_, false), hidden = weapon(p2_, true);
    const uint32_t name = guest_ram(0x20);
    // Five characters are written without a terminator, so the bytes after them in the block must
    // read as zero. The other weapon gets no name and is logged as '?'.
    for (uint32_t i = 0; i < 5; i++) wr8(name + i, static_cast<uint8_t>("Bow01"[i]));
    wr32(hidden + kName, name);
    coop_scene_hiding(1);
    now() += 50;
    // The cutscene's own draw-bit changes after the hiding, as the render
    // wrapper records them.
    coop_rend_n = 2;
    coop_rend_o[0] = shown;
    coop_rend_t[0] = static_cast<uint32_t>(now()) | 1;
    coop_rend_v[0] = kDrawn;
    coop_rend_o[1] = hidden;
    coop_rend_t[1] = static_cast<uint32_t>(now()) | 1;
    coop_rend_v[1] = 0;
    coop_scene_hiding(1);
    LogLines log;
    scene_over();
    EXPECT_TRUE(drawn(shown));
    EXPECT_FALSE(drawn(hidden));
    EXPECT_TRUE(log.has("[COOPSCENE] player 2's " + hex_word(shown) + " '?': drawn in the cutscene, kept so\n"))
        << log.text();
    EXPECT_TRUE(log.has("[COOPSCENE] player 2's " + hex_word(hidden) + " 'Bow01': hidden in the cutscene, kept so\n"));
}

TEST_F(CoopSceneHiding, AChangeBeforeTheHidingOrWithTheOldBitSwitchIsNotKept) {
    struct Case {
        const char* what;
        bool old_bit;
        int32_t when;  // of the recorded change, from the hiding
    } cases[] = {{"before the hiding", false, -5}, {"MK_COOP_SCENEOLDBIT", true, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh slot, a new take-over and an empty weapon list keep the first case's hiding out
        // of the second.
        coop_slot_fresh(0);
        take_by_hand(0, p2_);
        coop_nwobjs = 0;
        if (k.old_bit) set_switch("MK_COOP_SCENEOLDBIT", "1");
        const uint32_t w = weapon(p2_, true);
        const uint32_t hid_at = static_cast<uint32_t>(now()) | 1;
        coop_scene_hiding(1);
        coop_rend_n = 1;
        coop_rend_o[0] = w;
        // The first record is 5 ms older than the hiding and so says nothing about the cutscene.
        // The second is 5 ms younger and would be kept, but the switch restores the old bit
        // regardless. Both weapons must come back drawn.
        coop_rend_t[0] = hid_at + static_cast<uint32_t>(k.when);
        coop_rend_v[0] = 0;
        LogLines log;
        scene_over();
        EXPECT_TRUE(drawn(w));
        EXPECT_EQ(count_of(log.text(), "kept so"), 0u);
        if (k.old_bit) set_switch("MK_COOP_SCENEOLDBIT", nullptr);
        now() += 100;
    }
}

TEST_F(CoopSceneHiding, EightKeptLinesForTheRun) {
    std::vector<uint32_t> w;
    for (int i = 0; i < 5; i++) w.push_back(weapon(p2_, true));
    LogLines log;
    for (int round = 0; round < 2; round++) {
        coop_scene_hiding(1);
        // Two rounds of five kept weapons make ten, and the log stops at eight. The clock stands
        // still between the hiding and these records, so a change in the same ms as the hiding
        // still counts as the cutscene's own.
        coop_rend_n = 5;
        for (int i = 0; i < 5; i++) {
            coop_rend_o[i] = w[i];
            coop_rend_t[i] = static_cast<uint32_t>(now()) | 1;
            coop_rend_v[i] = 0;
        }
        scene_over();
        // The weapons stayed hidden as recorded, so they are drawn again by hand. The next round
        // then starts from the same state as the first.
        for (uint32_t x : w) wr32(x + kFlags, rd32(x + kFlags) | kDrawn);
        now() += 100;
    }
    EXPECT_EQ(count_of(log.text(), "kept so"), 8u);
}

TEST_F(CoopSceneHiding, AtMostFortyEightObjects) {
    std::vector<uint32_t> w;
    for (int i = 0; i < 50; i++) w.push_back(weapon(p2_, true));
    coop_scene_hiding(1);
    // Him and 47 weapons: the 47th hidden, the 48th not.
    EXPECT_FALSE(drawn(w[46]));
    EXPECT_TRUE(drawn(w[47]));
}

TEST_F(CoopSceneHiding, WhatKeepsHimDrawn) {
    struct Case {
        const char* what;
        int mode;
        int versus;
        const char* off;
    } cases[] = {
        {"mode 1", 1, 0, nullptr},
        {"ally", 2, 0, nullptr},
        {"versus", 3, 1, nullptr},
        {"MK_COOP_P2INSCENE", 3, 0, "MK_COOP_P2INSCENE"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_coop_mode(k.mode);
        set_versus_on(k.versus);
        if (k.off) set_switch(k.off, "1");
        // The scene camera would hide him at this very step in plain clone mode, so one call is
        // enough to show that the case prevents it.
        coop_scene_hiding(1);
        EXPECT_TRUE(drawn(p2_));
        if (k.off) set_switch(k.off, nullptr);
    }
}

TEST_F(CoopSceneHiding, AHidingIsUndoneOnTheFirstVersusFrame) {
    const uint32_t w = weapon(p2_, true);
    coop_scene_hiding(1);
    ASSERT_FALSE(drawn(p2_));
    set_versus_on(1);
    // The scene camera is still on, so it is versus that ends the hiding here. Just skipping the
    // phase in versus would leave him and his weapon invisible.
    coop_scene_hiding(1);
    EXPECT_TRUE(drawn(p2_));
    EXPECT_TRUE(drawn(w));
}

TEST_F(CoopSceneHiding, AnObjectNoLongerAWeaponIsLeftAlone) {
    const uint32_t w = weapon(p2_, true);
    coop_scene_hiding(1);
    // The class word is read again before the bit is given back. An address that now holds
    // something else must not have its flags changed, so the cleared bit stays cleared.
    wr32(w, 0x00171234);
    scene_over();
    EXPECT_FALSE(drawn(w));
    // His character gone: his old one is no weapon and stays as it is.
    coop_scene_hiding(1);
    coop_p2 = 0;
    scene_over();
    EXPECT_FALSE(drawn(p2_));
}

// --- HUD visibility watch ---

class CoopHudVis : public CoopTest {
protected:
    // Items are 220 bytes apart and the address is that of the shown byte, not of an item's start.
    // An element's texture word lies 36 bytes before its shown byte.
    static constexpr uint32_t kList = 0x004A3DA4, kItem = 220;
    static constexpr uint32_t kWordText = 0x004A49BC, kWordTextElse = 0x004A49C0, kWordShown = 0x004A49AC;
    void SetUp() override {
        CoopTest::SetUp();
        set_switch("MK_COOP_HUDVISLOG", "1");
    }
    static void show(int element, uint8_t value) { wr8(kList + kItem * static_cast<uint32_t>(element), value); }
    // Writes 16-bit characters and no terminator, so the rest of the block must read as zero. The
    // block has room for 255 characters and that zero.
    uint32_t text(const std::u16string& s) {
        const uint32_t at = guest_ram(0x200);
        for (size_t i = 0; i < s.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), s[i]);
        return at;
    }
};

TEST_F(CoopHudVis, EachChangeAfterTheFirstFrame) {
    show(5, 1);
    wr32(kList + kItem * 31 - 36, 0x00ABCDEF);
    LogLines log;
    // The first call takes the present values as its baseline, so element 5 being shown already
    // gives no line. Element 31 is the last one watched.
    coop_hud_vis_log();  // notes only
    show(5, 0);
    show(31, 2);
    show(32, 1);  // past the list
    now() += 3;
    coop_hud_vis_log();
    const std::string& t = log.text();
    EXPECT_EQ(count_of(t, "[HUDVIS]"), 2u) << t;
    EXPECT_TRUE(log.has("[HUDVIS] t 50003 list 1 element 5 shown 1 -> 0 (texture 00000000)\n")) << t;
    EXPECT_TRUE(log.has("[HUDVIS] t 50003 list 1 element 31 shown 0 -> 2 (texture 00ABCDEF)\n")) << t;
    show(32, 0);
}

TEST_F(CoopHudVis, NothingWithoutTheSwitch) {
    set_switch("MK_COOP_HUDVISLOG", nullptr);
    wr32(kWordText, text(u"Go"));
    LogLines log;
    // The planted word would be logged at this first call if the switch were on, and the element's
    // change at the next. The empty log covers both.
    coop_hud_vis_log();
    show(3, 1);
    coop_hud_vis_log();
    EXPECT_EQ(log.text(), "");
    show(3, 0);
}

TEST_F(CoopHudVis, ThePictureAtTheThirdAppearance) {
    set_switch("MK_COOP_HUDSHOTDIR", "shots");
    coop_hud_vis_log();
    LogLines log;
    for (int n = 1; n <= 3; n++) {
        show(4, 1);
        show(6, 1);
        coop_hud_vis_log();
        if (n < 3) {
            EXPECT_STREQ(present_dump_pending_for_tests(), "");
        }
        show(4, 0);
        show(6, 0);
        // The frame with the elements hidden is needed between two appearances, because what
        // counts is a change from hidden to shown, not the number of frames shown.
        coop_hud_vis_log();
    }
    const std::string path = std::string("shots") + PLAT_PATH_SEP + "hudel6.bmp";
    // Both elements reach their third appearance in the same frame and there is room for one
    // request. Element 4 asks first and 6 replaces it, although both lines are in the log.
    EXPECT_EQ(present_dump_pending_for_tests(), path) << "a later request replaces the pending one";
    EXPECT_TRUE(log.has("[HUDVIS] frame for element 4: shots" + std::string(1, PLAT_PATH_SEP) + "hudel4.bmp\n"));
    EXPECT_TRUE(log.has("[HUDVIS] frame for element 6: " + path + "\n"));
    // The fourth appearance asks nothing.
    char taken[300];
    // Taking the request empties the pending path, so a request from the fourth appearance would
    // be seen.
    ASSERT_TRUE(present_dump_take(taken, sizeof taken));
    show(4, 1);
    coop_hud_vis_log();
    EXPECT_STREQ(present_dump_pending_for_tests(), "");
    show(4, 0);
}

TEST_F(CoopHudVis, OneElementNamed) {
    set_switch("MK_COOP_HUDSHOTDIR", "shots");
    set_switch("MK_COOP_HUDSHOTEL", "4");
    coop_hud_vis_log();
    // Element 6 makes the three appearances that would otherwise ask for a picture, but the switch
    // names element 4.
    for (int n = 1; n <= 3; n++) {
        show(6, 1);
        coop_hud_vis_log();
        show(6, 0);
        coop_hud_vis_log();
    }
    EXPECT_STREQ(present_dump_pending_for_tests(), "");
}

TEST_F(CoopHudVis, TheHudWordWhenItsTextOrAddressChanges) {
    const uint32_t a = text(u"Great\u00e9!");
    wr32(kWordText, a);
    wr8(kWordShown, 1);
    coop_depth = 1;
    LogLines log;
    coop_hud_vis_log();
    coop_hud_vis_log();
    // The text changes in place while its address stays the same, so comparing the address alone
    // would miss it. The second call above, with nothing changed, adds no line. A character
    // outside ASCII is logged as '?'.
    wr16(a, u'g');
    coop_depth = 0;
    coop_hud_vis_log();
    const std::string& t = log.text();
    EXPECT_EQ(count_of(t, "[HUDWORD]"), 2u) << t;
    EXPECT_TRUE(log.has("[HUDWORD] t 50000 word 'Great?!' (text " + hex_word(a) + ", shown 1, context 1)\n")) << t;
    EXPECT_TRUE(log.has("[HUDWORD] t 50000 word 'great?!' (text " + hex_word(a) + ", shown 1, context 0)\n")) << t;
}

TEST_F(CoopHudVis, TheSecondWordWhenTheFirstIsNoPointer) {
    const uint32_t b = text(u"Two");
    wr32(kWordTextElse, b);
    struct Case {
        // 0x10000 is the lowest value taken as a pointer. One below it, the second word is used
        // instead. At 0x10000 itself the first word counts, even though the text found there is
        // empty.
        uint32_t first;
        std::string line;
    } cases[] = {
        {0x0000FFFF, "word 'Two' (text " + hex_word(b) + ","},
        {0x00010000, "word '' (text 00010000,"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.first);
        wr32(kWordText, k.first);
        LogLines log;
        coop_hud_vis_log();
        EXPECT_TRUE(log.has(k.line)) << log.text();
    }
}

TEST_F(CoopHudVis, AWordThatIsNoMappedAddressLogsWithoutFault) {
    // The three values lie above the first mapped range, just below the second and past its end.
    // Each passes as a pointer by size, so the reader must check the mapping before it reads, and
    // it logs an empty word with the address.
    for (uint32_t word : {0x05000000u, 0x7FFF0000u, 0x88000000u}) {
        SCOPED_TRACE(word);
        wr32(kWordText, word);
        LogLines log;
        coop_hud_vis_log();
        EXPECT_TRUE(log.has("[HUDWORD] t 50000 word '' (text " + hex_word(word) + ", shown 0, context 0)\n"))
            << log.text();
    }
}

TEST_F(CoopHudVis, TheTextAsFarAsMappedMemoryAndSixtyThreeCharacters) {
    // Two characters before the end of guest RAM's mapped part.
    constexpr uint32_t kEnd = 0x04000000;
    // No terminator fits after these two characters, since the next address is 0x04000000 and no
    // longer mapped. The reader has to check each character's address and not just the start of
    // the text.
    wr16(kEnd - 4, u'o');
    wr16(kEnd - 2, u'k');
    wr32(kWordText, kEnd - 4);
    {
        LogLines log;
        coop_hud_vis_log();
        EXPECT_TRUE(log.has("word 'ok' (text 03FFFFFC,")) << log.text();
    }
    // Clears the last four bytes of the mapped part again, so the characters do not stay behind
    // there.
    wr16(kEnd - 4, 0);
    wr16(kEnd - 2, 0);
    const uint32_t a = text(std::u16string(70, u'x'));
    wr32(kWordText, a);
    LogLines log;
    coop_hud_vis_log();
    EXPECT_TRUE(log.has("word '" + std::string(63, 'x') + "' (text")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
