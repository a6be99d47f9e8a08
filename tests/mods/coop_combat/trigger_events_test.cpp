// Trigger events of the extra players through the real poster body (its
// allocation and enqueue faked), the damage planes they enter, and the
// object registration's bookkeeping over the real registration body.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/trigger_events.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kQueue = 0x0043C628;
constexpr uint32_t kLevelWord = 0x001BB2A4;
constexpr uint32_t kEnqueued = 0x00000077;  // what the faked enqueue answers

// Runs the real poster at 0x000C7030 with its allocation and enqueue faked. A dropped event
// allocates nothing, so post() tells a queued event from a dropped one by the allocation count.
// clone() plants the players, plane() makes the objects they run into, and the log tests compare
// the captured text.
class TriggerEvents : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        // Renews what the trigger code keeps between posts, such as a switch read once, so an
        // earlier test cannot decide what this one sees.
        trigger_events_reset_for_tests();
        // Made after the fixture's set-up, which clears every fake.
        message_ = guest_ram(0x80);
        allocate_.emplace(0x000C6F10, 0);
        // Every post gets the same block, so post() must look at its fields before the next post
        // overwrites them.
        allocate_->returns_eax(message_);
        enqueue_.emplace(0x000C6F60, 4);
        enqueue_->returns_eax(kEnqueued);
    }
    void TearDown() override {
        allocate_.reset();
        enqueue_.reset();
        trigger_events_reset_for_tests();
        CoopCombatTest::TearDown();
    }

    // Clone mode with `players` players, slot 0 live; player 1's character
    // is the guest player.
    void clone(int players) {
        set_coop_mode(3);
        set_players(players);
        p1 = plant_character(1.5f, 2.5f, 1);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        enemy = plant_character(31.5f, 2.5f, 3);
        p2 = plant_character(11.5f, 2.5f, 1);
        // Slot 0 holds player 2 and slot 1 player 3. With two players p3 stays 0.
        take_by_hand(0, p2);
        if (players >= 3) {
            p3 = plant_character(21.5f, 2.5f, 1);
            take_by_hand(1, p3);
        }
    }
    // A level object named `name` (null: name pointer 0) at (x, y, z).
    uint32_t plane(const char* name, float x = 0, float y = 0, float z = 0) {
        // Neither a terminator nor a null name pointer is written: both rely on guest_ram giving
        // zeroed memory. A name has to fit in 64 bytes with its terminator.
        const uint32_t p = guest_ram(0x200);
        if (name) {
            const uint32_t text = guest_ram(64);
            for (size_t i = 0; name[i]; i++) wr8(text + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
            wr32(p + 0x18, text);
        }
        wrf(p + 0xF0, x);
        wrf(p + 0xF4, y);
        wrf(p + 0xF8, z);
        return p;
    }
    static void put(uint32_t character, float x, float y, float z) {
        wrf(character + 0xF0, x);
        wrf(character + 0xF4, y);
        wrf(character + 0xF8, z);
    }
    // One post of (type, recipient, sender); true when the body queued it.
    // A drop answers 0 and pops the four arguments (the call's check).
    bool post(uint32_t type, uint32_t recipient, uint32_t sender, uint32_t queue = kQueue) {
        const size_t before = allocate_->count();
        const GuestCallResult r = GuestCall(0x000C7030).ecx(queue).args({type, recipient, sender, 0x4321}).pops(16)
                                      .result(Result::Eax).run();
        // Exactly one allocation more means queued. The answer must agree: kEnqueued, passed on
        // from the faked enqueue, or 0 for a drop.
        const bool queued = allocate_->count() == before + 1;
        EXPECT_EQ(r.eax, queued ? kEnqueued : 0u);
        if (queued) {
            // The message keeps the low byte of the type, with the sender at +4 and the recipient
            // at +8, the reverse of the argument order.
            EXPECT_EQ(rd8(message_), static_cast<uint8_t>(type));
            EXPECT_EQ(rd32(message_ + 8), recipient);
            EXPECT_EQ(rd32(message_ + 4), sender);
        }
        return queued;
    }

    // The lines beginning `tag` that `posts` posts of one event write.
    size_t lines_of(int posts, uint32_t type, uint32_t recipient, uint32_t sender, const char* tag) {
        LogLines log;
        for (int i = 0; i < posts; i++) post(type, recipient, sender);
        return count_of(log.text(), tag);
    }

    uint32_t message_ = 0;
    // Optional, so that the fakes can be made after the base set-up and removed before the base
    // tear-down.
    std::optional<FakeFn> allocate_, enqueue_;
    uint32_t p1 = 0, p2 = 0, p3 = 0, enemy = 0;
};

// The rule goes by type and then by name. Types 13 to 15 are trigger events; of those, an extra
// player's get through on unnamed, pickup and damage planes. dynamicPickup, dmgBox and camera
// count in any letter case but as prefixes here, while damage_box may stand further in and must
// match in case. 0x7F0D has the low byte 13 and is treated as 13.
TEST_F(TriggerEvents, ExtraPlayersKeepOffStoryAndCameraPlanesButReachPickupAndDamagePlanes) {
    clone(2);
    struct Case {
        const char* name;
        const char* plane;  // null: an unnamed plane
        uint32_t type;
        int who;  // 1 player 1, 2 player 2, 0 an enemy
        bool posted;
    } cases[] = {
        {"story trigger by player 2", "gate_trigger", 13, 2, false},
        {"story trigger by player 1", "gate_trigger", 13, 1, true},
        {"story trigger by an enemy", "gate_trigger", 13, 0, true},
        {"event 14 by player 2", "gate_trigger", 14, 2, false},
        {"event 15 by player 2", "gate_trigger", 15, 2, false},
        {"type 12 is no trigger event", "gate_trigger", 12, 2, true},
        {"type 16 is no trigger event", "gate_trigger", 16, 2, true},
        {"the type is the low byte", "gate_trigger", 0x7F00 | 13, 2, false},
        {"an unnamed plane", nullptr, 13, 2, true},
        {"camera plane by player 2", "CAMERA_gate", 13, 2, false},
        {"camera plane by player 1", "camera_gate", 13, 1, true},
        {"camera plane by an enemy", "camera_gate", 13, 0, true},
        {"camera further in is a story trigger", "gate_camera", 13, 2, false},
        {"pickup plane", "DynamicPICKUP_health", 14, 2, true},
        {"damage plane by its prefix", "DMGBOX_lava", 13, 2, true},
        {"damage plane by its contained name", "hall_damage_box_2", 13, 2, true},
        {"damage_box in another case is a story trigger", "hall_Damage_Box", 13, 2, false},
        {"a prefix inside the name is none", "x_dynamicPickup", 13, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t sender = c.who == 1 ? p1 : c.who == 2 ? p2 : enemy;
        EXPECT_EQ(post(c.type, plane(c.plane), sender), c.posted);
    }
}

TEST_F(TriggerEvents, AThirdPlayersEventIsDroppedFromAnotherSlot) {
    clone(3);
    // The third player's character is kept in slot 1 while slot 0 is live, so the poster has to
    // recognise him without leaving his slot as the live one.
    ASSERT_EQ(coop_slot_cur, 0);
    EXPECT_FALSE(post(13, plane("gate_trigger"), p3));
    EXPECT_FALSE(post(13, plane("camera_gate"), p3));
    EXPECT_TRUE(post(13, plane("dynamicPickup_orb"), p3));
    EXPECT_EQ(coop_slot_cur, 0) << "no slot switched";
}

TEST_F(TriggerEvents, PostsEverythingOutsideCloneModeOrWithoutAnExtraPlayer) {
    clone(2);
    set_coop_mode(1);
    EXPECT_TRUE(post(13, plane("gate_trigger"), p2));
    set_coop_mode(3);
    // The same post in clone mode is dropped, so the one before got through because of the mode,
    // and the two below get through because coop_p2 no longer names the sender.
    EXPECT_FALSE(post(13, plane("gate_trigger"), p2));
    coop_p2 = 0;
    EXPECT_TRUE(post(13, plane("gate_trigger"), p2));
    coop_p2 = 0xFFFF;
    EXPECT_TRUE(post(13, plane("gate_trigger"), p2)) << "an extra player's word below 0x10000 is none";
}

TEST_F(TriggerEvents, ACameraPlaneIsTakenWhilePlayerOneIsDown) {
    clone(2);
    coop_down[0] = 1;
    {
        LogLines log;
        // The name has camera in its middle. With player 1 up that makes it a story trigger and
        // player 2's event is dropped; with him down, camera inside the name is enough to let it
        // through.
        EXPECT_TRUE(post(13, plane("gate_camera_3"), p2));
        EXPECT_TRUE(log.has("[COOPCAM] player 1 down: player 2's event 13 on 'gate_camera_3' taken\n"));
    }
    EXPECT_FALSE(post(13, plane("gate_trigger"), p2)) << "only camera planes";
    // This switch takes the exception away again, so player 2's event on a camera plane is dropped
    // though player 1 is still down.
    set_switch("MK_COOP_NOP2DOWNCAM", "1");
    EXPECT_FALSE(post(13, plane("camera_gate"), p2));
    coop_down[0] = 0;
}

TEST_F(TriggerEvents, SwitchesLetTheExtraPlayersFireTriggersOrCameras) {
    clone(2);
    set_switch("MK_COOP_P2TRIGGERS", "1");
    EXPECT_TRUE(post(13, plane("gate_trigger"), p2));
    EXPECT_FALSE(post(13, plane("camera_gate"), p2));
    // Cleared before the other is set, so that each switch is seen opening its own kind of plane
    // and not the other.
    set_switch("MK_COOP_P2TRIGGERS", nullptr);
    set_switch("MK_COOP_P2CAMTRIG", "1");
    EXPECT_TRUE(post(13, plane("camera_gate"), p2));
    EXPECT_FALSE(post(13, plane("gate_trigger"), p2));
}

TEST_F(TriggerEvents, VersusOnLevelElevenLeavesCameraPlanesAloneForEveryone) {
    clone(2);
    set_versus_on(1);
    struct Case {
        const char* name;
        int32_t level;
        bool versus, camplanes;
        uint32_t sender;
        bool posted;
    } cases[] = {
        {"level 11, an enemy", 11, true, false, enemy, false},
        {"level 11, player 1", 11, true, false, p1, false},
        {"level 10", 10, true, false, enemy, true},
        {"level 12", 12, true, false, enemy, true},
        {"not versus", 11, false, false, enemy, true},
        {"MK_VS_CAMPLANES", 11, true, true, enemy, true},
    };
    // Level, versus mode and switch are all set for each case, since they outlive it. The drop
    // covers player 1 and enemies too, unlike the rules for extra players, and camera counts here
    // in capitals and in the middle of the name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kLevelWord, static_cast<uint32_t>(c.level));
        set_versus_on(c.versus ? 1 : 0);
        set_switch("MK_VS_CAMPLANES", c.camplanes ? "1" : nullptr);
        EXPECT_EQ(post(14, plane("arena_CAMERA_north"), c.sender), c.posted);
    }
    // The last case left MK_VS_CAMPLANES on, so the state that drops camera planes is built again
    // before another plane is tried.
    wr32(kLevelWord, 11);
    set_versus_on(1);
    set_switch("MK_VS_CAMPLANES", nullptr);
    EXPECT_TRUE(post(14, plane("arena_gate"), enemy)) << "only camera planes";
    LogLines log;
    post(14, plane("arena_camera"), enemy);
    EXPECT_TRUE(log.has("[VS] camera plane 'arena_camera' (event 14) left alone: the camera is ours here\n"));
}

TEST_F(TriggerEvents, TheTestSwitchDropsEveryEventOnANamedPlane) {
    clone(2);
    set_switch("MK_COOP_TESTDROPALL", "1");
    LogLines log;
    // Pickup planes and player 1's own events, which otherwise get through, are dropped too. What
    // still passes is an unnamed plane and a type outside 13 to 15.
    EXPECT_FALSE(post(13, plane("dynamicPickup_orb"), enemy));
    EXPECT_FALSE(post(15, plane("gate_trigger"), p1));
    EXPECT_TRUE(post(13, plane(nullptr), enemy));
    EXPECT_TRUE(post(12, plane("gate_trigger"), enemy)) << "trigger events only";
    EXPECT_TRUE(log.has("[COOPTRIG] test: event 13 on 'dynamicPickup_orb' by " + hex_word(enemy) + " dropped\n"));
}

TEST_F(TriggerEvents, DropLinesKeepTheirBudgetsPerPlayer) {
    clone(3);
    struct Case {
        const char* name;
        const char* plane;
        const char* line;
        int budget;
    } cases[] = {
        {"triggers", "gate_trigger", "dropped: triggers are player 1's\n", 12},
        {"cameras", "camera_gate", "dropped: the camera is player 1's\n", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t p = plane(c.plane);
        LogLines log;
        // Three posts more than the budget: for triggers, 15 drops write 12 lines. Player 3's two
        // drops in slot 1 then add 2, giving 14; had he shared the spent budget, the count would
        // have stayed at 12.
        for (int i = 0; i < c.budget + 3; i++) EXPECT_FALSE(post(13, p, p2));
        coop_slot_set(1);
        for (int i = 0; i < 2; i++) EXPECT_FALSE(post(13, p, p3));
        coop_slot_set(0);
        EXPECT_EQ(count_of(log.text(), c.line), static_cast<size_t>(c.budget + 2));
        // The wording names player 2 for slot 1's lines as well, so this count equals the one
        // above.
        EXPECT_EQ(count_of(log.text(), std::string("player 2's event 13 on '") + c.plane + "' " + c.line),
                  static_cast<size_t>(c.budget + 2));
    }
}

// --- damage planes ------------------------------------------------------------

TEST_F(TriggerEvents, DamagePlanesNoteWhereTheExtraPlayersEnteredThem) {
    clone(3);
    // The level number is stored with the notes, in coop_dmgbox_lv, and a note made under another
    // number starts the lists afresh.
    coop_level_n = 7;
    const uint32_t lava = plane("dmgBox_lava", 1.0f, 2.0f, 3.0f);
    put(p2, 3.0f, 5.0f, 9.0f);  // 2, 3, 6 away: 7
    {
        LogLines log;
        EXPECT_TRUE(post(13, lava, p2));
        EXPECT_TRUE(log.has("[COOPFIRE] player 2 into 'dmgBox_lava' (7.0 from its middle)\n"));
    }
    EXPECT_EQ(coop_dmgbox_lv, 7u);
    // The lists are indexed by player number, not from zero: player 2's is entry 2.
    ASSERT_EQ(coop_ndmgbox[2], 1);
    EXPECT_EQ(coop_dmgbox[2][0].plane, lava);
    EXPECT_FLOAT_EQ(coop_dmgbox[2][0].distance, 7.0f);

    // Nearer keeps the farthest, farther raises it; neither logs.
    {
        LogLines log;
        // Now 3 away, so the noted 7 stays; then 9 away, which replaces it. The entry keeps the
        // largest distance seen for its plane, and the plane keeps its one entry.
        put(p2, 1.0f, 2.0f, 6.0f);
        post(13, lava, p2);
        EXPECT_FLOAT_EQ(coop_dmgbox[2][0].distance, 7.0f);
        put(p2, 1.0f, 2.0f, 12.0f);
        post(14, lava, p2);
        EXPECT_FLOAT_EQ(coop_dmgbox[2][0].distance, 9.0f);
        EXPECT_EQ(log.text().find("[COOPFIRE]"), std::string::npos);
    }
    EXPECT_EQ(coop_ndmgbox[2], 1);

    // Player 3 from his saved slot; player 1 and enemies are not noted.
    const uint32_t box = plane("hall_damage_box", 0, 0, 0);
    put(p3, 0.0f, 4.0f, 0.0f);
    post(13, box, p3);
    ASSERT_EQ(coop_ndmgbox[3], 1);
    EXPECT_EQ(coop_dmgbox[3][0].plane, box);
    EXPECT_FLOAT_EQ(coop_dmgbox[3][0].distance, 4.0f);
    post(13, box, p1);
    post(13, box, enemy);
    EXPECT_EQ(coop_ndmgbox[0] + coop_ndmgbox[1] + coop_ndmgbox[4], 0);
    EXPECT_EQ(coop_ndmgbox[2], 1);
    EXPECT_EQ(coop_ndmgbox[3], 1);

    // A pickup or story plane is no damage plane; an unnamed plane neither.
    post(13, plane("dynamicPickup_orb"), p2);
    post(13, plane(nullptr), p2);
    EXPECT_EQ(coop_ndmgbox[2], 1);
}

TEST_F(TriggerEvents, TheNinthDamagePlaneReplacesTheOldestAndANewLevelEmptiesAll) {
    clone(3);
    coop_level_n = 3;
    std::vector<uint32_t> planes;
    // All nine share one name, so planes are told apart by address.
    for (int i = 0; i < 9; i++) planes.push_back(plane("dmgBox", static_cast<float>(i), 0, 0));
    for (int i = 0; i < 8; i++) coop_dmgbox_note(2, planes[static_cast<size_t>(i)], p2);
    coop_dmgbox_note(3, planes[0], p3);
    ASSERT_EQ(coop_ndmgbox[2], 8);
    coop_dmgbox_note(2, planes[8], p2);
    ASSERT_EQ(coop_ndmgbox[2], 8);
    // planes[0] is gone and the rest moved down one place: entry 0 holds planes[1] and entry 7 the
    // new planes[8].
    for (int i = 0; i < 8; i++) EXPECT_EQ(coop_dmgbox[2][i].plane, planes[static_cast<size_t>(i + 1)]) << i;
    EXPECT_EQ(coop_ndmgbox[3], 1);

    coop_level_n = 4;
    // The first note on a new level empties the other players' lists before it is added, not just
    // player 4's own.
    coop_dmgbox_note(4, planes[2], p2);
    EXPECT_EQ(coop_dmgbox_lv, 4u);
    EXPECT_EQ(coop_ndmgbox[2], 0);
    EXPECT_EQ(coop_ndmgbox[3], 0);
    ASSERT_EQ(coop_ndmgbox[4], 1);
    EXPECT_EQ(coop_dmgbox[4][0].plane, planes[2]);

    // Player numbers outside 2 to 4 change nothing.
    coop_dmgbox_note(1, planes[3], p2);
    coop_dmgbox_note(5, planes[3], p2);
    EXPECT_EQ(coop_ndmgbox[1] + coop_ndmgbox[4], 1);
}

TEST_F(TriggerEvents, NewDamagePlaneLinesAreTwentyInAll) {
    clone(3);
    LogLines log;
    // A new plane for each note, as a plane already listed writes no line. Player 2 uses 12 of the
    // 20 lines and leaves 8 for player 3; the list's 8 entries do not hold the lines back.
    for (int i = 0; i < 12; i++) coop_dmgbox_note(2, plane("dmgBox"), p2);
    for (int i = 0; i < 12; i++) coop_dmgbox_note(3, plane("dmgBox"), p3);
    EXPECT_EQ(count_of(log.text(), "[COOPFIRE] player 2 "), 12u);
    EXPECT_EQ(count_of(log.text(), "[COOPFIRE] player 3 "), 8u);
}

// --- the event logs -----------------------------------------------------------

TEST_F(TriggerEvents, ProjectileEventLinesNameWhichArgumentIsTheProjectile) {
    clone(2);
    set_switch("MK_COOP_PROJSTACK", "1");
    const uint32_t shot = plane("DynamicProjectile_arrow"), other = plane("dynamicprojectile"),
                   gate = plane("gate_trigger");
    struct Case {
        const char* name;
        uint32_t recipient, sender;
        // The argument's position counted from 1: type, recipient, sender. When both objects are
        // projectiles, the recipient is named.
        int which;  // 0: no line
    } cases[] = {
        {"the recipient", shot, gate, 2},
        {"the recipient before the sender", shot, other, 2},
        {"the sender", gate, other, 3},
        {"neither", gate, p2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call puts the return address and four arguments below this word, so it is the first
        // one above them and ends the line as 12ABCD.
        wr32(g_esp, 0x0012ABCD);  // the word above the arguments
        LogLines log;
        // The line shows the low byte of the type, so 0x0307 is printed as 7.
        GuestCall(0x000C7030).ecx(kQueue).ra(0x00054321).args({0x0307, c.recipient, c.sender, 0x99}).pops(16)
            .result(Result::Eax).run();
        const std::string line = "[PROJEV] type 7 from " + hex_word(c.recipient) + " arg " + hex_word(c.sender) +
                                 " 00000099 (the projectile is arg " + std::to_string(c.which) +
                                 ") | called from 054321, then 12ABCD\n";
        EXPECT_EQ(log.text(), c.which ? line : "");
    }
    // The cases before wrote three lines, so 37 of these 45 posts still get one.
    EXPECT_EQ(lines_of(45, 7, shot, gate, "[PROJEV]"), 40u - 3u) << "40 in the player's budget";
}

TEST_F(TriggerEvents, WeaponObjectEventLinesListTheCodeWordsOnTheStack) {
    clone(2);
    set_switch("MK_COOP_PROPHITLOG", "1");
    const uint32_t prop = plane("barrel_3");
    // The object counts as a weapon by its first word, not by its name: barrel_4 below, without
    // this class word, gives no line.
    wr32(prop, kWeaponClass);
    const uint32_t above = g_esp;  // the words above the arguments: [esp+20] on
    // Two words at the ends of the code range and two just outside: 0x11000 and 0x15EFFF are
    // listed, 0x10FFF and 0x15F000 are not.
    const uint32_t words[] = {0x00011000, 0x00010FFF, 0x0015EFFF, 0x0015F000};
    for (uint32_t i = 0; i < 4; i++) wr32(above + 4 * i, words[i]);
    const std::string head = "[PROPEV] type 25 from " + hex_word(prop) + " 'barrel_3' arg " + hex_word(p2) +
                             " player " + hex_word(p1) + ", stack:";
    {
        LogLines log;
        GuestCall(0x000C7030).ecx(kQueue).ra(0x00012345).args({25, prop, p2, 0x0015EFFF}).pops(16)
            .result(Result::Eax).run();
        // Offsets count from the return address at +0. The arguments take +4 to +10, where the
        // fourth is listed because its value falls in the range, and the words above begin at +14.
        EXPECT_EQ(log.text(), head + " +0:012345 +10:15EFFF +14:011000 +1C:15EFFF\n");
    }
    // At most 16 items; offsets up to 508.
    for (uint32_t i = 0; i < 123; i++) wr32(above + 4 * i, 0);
    // Subtracting 20 turns an offset from the return address into one from the first word above
    // the arguments. The word at 508, hex 1FC, is the last one looked at; the one at 512 is left
    // out.
    wr32(above + 508 - 20, 0x00011111);
    wr32(above + 512 - 20, 0x00012222);
    {
        LogLines log;
        GuestCall(0x000C7030).ecx(kQueue).ra(0x00012345).args({25, prop, p2, 0}).pops(16).result(Result::Eax).run();
        EXPECT_EQ(log.text(), head + " +0:012345 +1FC:011111\n");
    }
    // Twenty code words, but the return address is already the first of 16 items, so 15 of them
    // fit.
    for (uint32_t i = 0; i < 20; i++) wr32(above + 4 * i, 0x00020000 + i);
    {
        LogLines log;
        GuestCall(0x000C7030).ecx(kQueue).ra(0x00012345).args({25, prop, p2, 0}).pops(16).result(Result::Eax).run();
        std::string items = " +0:012345";
        for (uint32_t i = 0; i < 15; i++) {
            char item[24];
            std::snprintf(item, sizeof item, " +%X:%06X", 20 + 4 * i, 0x00020000 + i);
            items += item;
        }
        EXPECT_EQ(log.text(), head + items + "\n");
    }
    // Types 6 and 21 and other classes give none; 30 in the player's budget.
    {
        LogLines log;
        post(6, prop, p2);
        post(21, prop, p2);
        post(25, plane("barrel_4"), p2);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(lines_of(30, 5, prop, p2, "[PROPEV]"), 30u - 3u) << "30 in the player's budget";
}

TEST_F(TriggerEvents, EventLinesAndTheCameraMethodTableOnce) {
    clone(2);
    set_switch("MK_COOP_EVLOG", "1");
    const uint32_t camera = plane("CameraPlane_1");
    const uint32_t methods = guest_ram(0x100);
    wr32(camera, methods);
    // One entry more than the 40 the line lists, so a longer listing would show.
    for (uint32_t k = 0; k < 41; k++) wr32(methods + 4 * k, 0x00100000 + k);
    {
        LogLines log;
        post(21, camera, enemy);
        post(21, camera, enemy);
        std::string line = "[EVLOG] CameraPlane_1 " + hex_word(camera) + ": vtable " + hex_word(methods) + ":";
        // Each value is 0x00100000 + k in six digits, built from 1000 and k in two hex digits: k 9
        // gives 100009 and k 16 gives 100010.
        for (int k = 0; k < 40; k++) line += " " + std::to_string(k) + ":1000" + (k < 16 ? "0" : "") + [&] {
            char h[8];
            std::snprintf(h, sizeof h, "%X", k);
            return std::string(h);
        }();
        EXPECT_EQ(log.text(), line + "\n") << "once, and no event line for type 21";
    }
    advance_ms(250);
    const std::string t = std::to_string(coop_now());
    struct Case {
        const char* name;
        uint32_t type, recipient, sender;
        std::string line;  // empty: none
    } cases[] = {
        {"player 2", 5, camera, p2,
         "[EVLOG] t " + t + " type 5 from " + hex_word(camera) + " 'CameraPlane_1' arg " + hex_word(p2) +
             " (player 2) 00004321 (ret 012345)\n"},
        {"player 1", 31, camera, p1,
         "[EVLOG] t " + t + " type 31 from " + hex_word(camera) + " 'CameraPlane_1' arg " + hex_word(p1) +
             " (player 1) 00004321 (ret 012345)\n"},
        {"an unnamed recipient", 38, 0xFFFF, enemy,
         "[EVLOG] t " + t + " type 38 from 0000FFFF '' arg " + hex_word(enemy) + " 00004321 (ret 012345)\n"},
        {"type 6", 6, camera, p2, ""},
        {"type 32", 32, camera, p2, ""},
        {"type 37", 37, camera, p2, ""},
    };
    // Types 31 and 38 are logged while 32 and 37 are not, which pins both edges of the quiet
    // types.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        // Called directly rather than through post(), because the line prints the return address
        // and the test has to fix it.
        GuestCall(0x000C7030).ecx(kQueue).ra(0x00012345).args({c.type, c.recipient, c.sender, 0x4321}).pops(16)
            .result(Result::Eax).run();
        EXPECT_EQ(log.text(), c.line);
    }
    EXPECT_EQ(lines_of(3000, 5, camera, enemy, "[EVLOG] t "), 3000u - 3u) << "3000 in the player's budget";
}

TEST_F(TriggerEvents, TriggerLinesForEveryTriggerEventThatReachesTheRules) {
    clone(2);
    set_switch("MK_COOP_TRIGLOG", "1");
    trigger_events_reset_for_tests();  // the switch is read once
    // The box line goes by a lower-case damage inside the name: this plane gets one and
    // gate_Damage does not. It is still no damage plane to the rules, so player 2's event is
    // dropped.
    const uint32_t fire = plane("fire_damage_zone", 1.0f, 2.0f, 3.0f);
    for (uint32_t i = 0; i < 4; i++) wrf(fire + 0xE0 + 4 * i, 0.5f + static_cast<float>(i));
    put(p2, 4.0f, 5.0f, 6.0f);
    const std::string t = std::to_string(coop_now());
    {
        LogLines log;
        post(14, fire, p2);
        // The log lines come before the rules decide, so an event that is then dropped is logged
        // too.
        EXPECT_EQ(log.text(), "[TRIGLOG] box 'fire_damage_zone' at 1.0 2.0 3.0, +E0 0.5 1.5 2.5 3.5, actor at 4.0 5.0 "
                              "6.0\n[TRIGLOG] t " + t + " event 14 plane " + hex_word(fire) +
                                  " 'fire_damage_zone' actor " + hex_word(p2) + " (player 2)\n"
                                  "[COOPTRIG] player 2's event 14 on 'fire_damage_zone' dropped: triggers are "
                                  "player 1's\n");
    }
    const uint32_t gate = plane("gate_Damage");
    struct Case {
        const char* name;
        uint32_t type, plane, actor;
        std::string line;
    } cases[] = {
        {"player 1", 13, gate, p1, "[TRIGLOG] t " + t + " event 13 plane " + hex_word(gate) +
                                       " 'gate_Damage' actor " + hex_word(p1) + " (player 1)\n"},
        {"an enemy", 15, gate, enemy, "[TRIGLOG] t " + t + " event 15 plane " + hex_word(gate) +
                                          " 'gate_Damage' actor " + hex_word(enemy) + " (other)\n"},
        {"no trigger event", 12, gate, enemy, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        post(c.type, c.plane, c.actor);
        EXPECT_EQ(log.text(), c.line);
    }
    LogLines log;
    for (int i = 0; i < 400; i++) post(13, fire, enemy);
    EXPECT_EQ(count_of(log.text(), "[TRIGLOG] t "), 400u - 3u) << "400 in the player's budget";
    EXPECT_EQ(count_of(log.text(), "[TRIGLOG] box "), 400u) << "no limit";
}

// Every word the events carry that is no object (0, 0xFFFF, 0x88000000,
// 0xFFFFFFF0) under every log switch: the body runs or the event drops, and
// nothing is read through the word (a read at page zero or past the address
// space would stop the test).
TEST_F(TriggerEvents, WordsThatAreNoObjectAreNeverFollowed) {
    clone(2);
    for (const char* name : {"MK_COOP_PROJSTACK", "MK_COOP_PROPHITLOG", "MK_COOP_EVLOG", "MK_COOP_TRIGLOG"})
        set_switch(name, "1");
    trigger_events_reset_for_tests();
    for (const uint32_t w : {0x00000000u, 0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(hex_word(w));
        trigger_events_reset_for_tests();
        // A fresh slot starts with its line budgets unspent but without player 2, so he has to be
        // put in again.
        coop_slot_fresh(0);
        take_by_hand(0, p2);
        EXPECT_TRUE(post(13, w, p2, w)) << "no plane";
        EXPECT_TRUE(post(14, plane("gate_trigger"), w)) << "no actor";
        EXPECT_TRUE(post(21, w, w)) << "no camera";
        EXPECT_TRUE(post(25, w, p2)) << "no prop";
        const uint32_t named = plane("dmgBox_named");
        wr32(named + 0x18, w);
        // 0 is an unnamed plane, which posts. The other words count as a name that cannot be read,
        // so the plane is neither a pickup nor a damage plane and falls under the story rule.
        EXPECT_EQ(post(13, named, p2), w == 0) << "a name pointer to nothing: named, no name";
        const uint32_t camera = plane("camera_gate");
        wr32(camera, w);
        {
            LogLines log;
            EXPECT_TRUE(post(21, camera, p2)) << "a method table at nothing";
            // Method entries that cannot be read are printed as zeros; the line is not left out.
            EXPECT_EQ(count_of(log.text(), ": vtable " + hex_word(w) + ": 0:000000 1:000000 "), 1u);
        }
        const uint32_t prop = plane("barrel");
        wr32(prop, kWeaponClass);
        wr32(prop + 0x18, w);
        EXPECT_TRUE(post(25, prop, p2)) << "a prop whose name is nothing";
        EXPECT_TRUE(post(13, plane("dmgBox_lava"), p2)) << "a damage plane";
        for (uint32_t i = 0; i < 4; i++) wr32(g_esp + 4 * i, w);  // above the arguments
        // The upper bits come from the bad word and the low byte is 13, so it is still a trigger
        // event and still dropped.
        EXPECT_FALSE(post((w & ~0xFFu) | 13, plane("gate_trigger"), p2)) << "the type's other bits";
    }
}

// --- object registration ------------------------------------------------------

class ObjectRegistration : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        // The game's word store (writes the value at ecx), made after the
        // fixture's set-up.
        store_.emplace(0x00097AD0, 4);
        // The real body links the object through this store, so the fake has to write too, or the
        // bucket check in add() would fail.
        store_->returns_eax(0).body([](const FakeCall& c) { wr32(c.ecx, c.arg(0)); });
        db_ = guest_ram(8324);
    }
    uint32_t object(uint32_t id) {
        const uint32_t o = guest_ram(32);
        wr32(o + 20, id);
        return o;
    }
    // The registration through the override; the body linked the object
    // at the head of its bucket.
    void add(uint32_t o, uint32_t bucket) {
        const GuestCallResult r =
            GuestCall(0x00019880).ecx(db_).args({o, bucket}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.edx, o);
        // The bucket heads are consecutive words at the start of the block.
        EXPECT_EQ(rd32(db_ + 4 * bucket), o);
    }

    void TearDown() override {
        store_.reset();
        CoopCombatTest::TearDown();
    }

    std::optional<FakeFn> store_;
    uint32_t db_ = 0;
};

TEST_F(ObjectRegistration, TheLastObjectInEveryModeAndTheListInVersusOrWithTheSwitch) {
    struct Case {
        const char* name;
        bool versus, objnear, listed;
    } cases[] = {
        {"co-op", false, false, false},
        {"versus", true, false, true},
        {"MK_OBJNEAR", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mk_nallobj = 0;
        set_versus_on(c.versus ? 1 : 0);
        set_switch("MK_OBJNEAR", c.objnear ? "25" : nullptr);
        const uint32_t a = object(0x101), b = object(0x102);
        add(a, 5);
        EXPECT_EQ(coop_last_obj, a);
        // 31 is the highest bucket the body accepts.
        add(b, 32 - 1);
        EXPECT_EQ(coop_last_obj, b);
        // A second registration, in another bucket. It makes a the last object again, but the list
        // keeps its first entry: still 2 in all, and bucket 5, not 7.
        add(a, 7);
        EXPECT_EQ(coop_last_obj, a);
        if (!c.listed) {
            EXPECT_EQ(mk_nallobj, 0);
            continue;
        }
        ASSERT_EQ(mk_nallobj, 2) << "a second registration is listed once";
        EXPECT_EQ(mk_allobj[0], a);
        EXPECT_EQ(mk_allobj_t[0], 5u);
        EXPECT_EQ(mk_allobj[1], b);
        EXPECT_EQ(mk_allobj_t[1], 31u);
    }
}

TEST_F(ObjectRegistration, AFullListStopsGrowing) {
    set_versus_on(1);
    // Distinct filler words that leave one free place. They must not equal the objects added
    // below, since an object already listed is not added again.
    for (int i = 0; i < kAllObjects - 1; i++) mk_allobj[i] = 0x00F00000u + 4u * static_cast<uint32_t>(i);
    mk_nallobj = kAllObjects - 1;
    const uint32_t last = object(1), over = object(2);
    add(last, 3);
    ASSERT_EQ(mk_nallobj, kAllObjects);
    EXPECT_EQ(mk_allobj[kAllObjects - 1], last);
    EXPECT_EQ(mk_allobj_t[kAllObjects - 1], 3u);
    // The full list does not stop the registration itself: the body still links the object and
    // coop_last_obj still follows it.
    add(over, 4);
    EXPECT_EQ(mk_nallobj, kAllObjects);
    EXPECT_EQ(coop_last_obj, over);
}

// This, the object and the bucket as words that are no object or bucket: the
// body refuses a bucket of 32 or more without a read, and the bookkeeping
// keeps the words without following them.
TEST_F(ObjectRegistration, WordsThatAreNoObjectAreKeptButNeverFollowed) {
    // Versus mode turns the list on, so the bad words go through it as well as through
    // coop_last_obj.
    set_versus_on(1);
    const uint32_t words[] = {0x00000000u, 0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u};
    for (const uint32_t self : words) {
        for (const uint32_t o : words) {
            for (const uint32_t bucket : {0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u}) {
                SCOPED_TRACE(hex_word(self) + " " + hex_word(o) + " " + hex_word(bucket));
                const GuestCallResult r = GuestCall(0x00019880).ecx(self).args({o, bucket}).pops(8)
                                              .result(Result::Regs).run();
                // A refusal answers 0xFFFFFFFF where a registration answers 0. The object is noted
                // all the same, so coop_last_obj is no proof that the body took it.
                EXPECT_EQ(r.eax, 0xFFFFFFFFu);
                EXPECT_EQ(coop_last_obj, o);
            }
        }
    }
    // 4 x 4 x 3 = 48 calls leave four entries. Each keeps the first bucket it came with, 0xFFFF,
    // and 0 is listed like the other words.
    ASSERT_EQ(mk_nallobj, 4) << "each word once";
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(mk_allobj[i], words[i]);
        EXPECT_EQ(mk_allobj_t[i], 0x0000FFFFu);
    }
}

}  // namespace VAVODO_TEST_FILE
