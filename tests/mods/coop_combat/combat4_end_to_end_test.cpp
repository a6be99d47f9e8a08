// Player 2's weapons end to end on a level: player 1's weapon objects are
// made by the game's own placement-record handler (through the co-op load,
// which notes their loader keys) and registered; the level's AttachToBone
// for player 1 runs the game's command, whose replay for the twin first
// makes his own weapons (ranged, arrow and hand slots, another hero's models)
// and then the copy of the attached weapon, each registered through the
// co-op registration and put into the twin's hand through the weapon-to-hand
// override and the game's weapon-to-hand body.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_replay.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/planted_level.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/weapon_copies.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/fixes/hero_hook_test.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kWeaponClass = planted_level::kWeaponClass;
constexpr uint32_t kSword = planted_level::kSword, kAxe = planted_level::kAxe, kAxeTexture = planted_level::kAxeTexture;
constexpr uint32_t kBow = planted_level::kBow, kHisBowTexture = planted_level::kHisBowTexture;
constexpr uint32_t kArrow = planted_level::kArrow, kArrowTexture = planted_level::kArrowTexture;

using Combat4EndToEnd = PlantedLevel;

TEST_F(Combat4EndToEnd, AttachToBoneGivesTheTwinHisOwnWeaponsInHand) {
    ASSERT_NE(sword_ && crossbow_ && arrow_, 0u);
    EXPECT_EQ(coop_nreckey, 3) << "the load noted every record's key";
    EXPECT_EQ(coop_nwobjs, 3);
    LogLines log;
    call(0x000A0DB0, {str("hero"), num(0), str("p1sword")});
    const std::string& text = log.text();

    // His weapons in the order made: the ranged copy, the arrow, his own
    // slot-0 weapon, then the copy of the weapon the command attached.
    ASSERT_EQ(coop_np2w, 4) << text;
    struct Want {
        const char* name;
        uint32_t model, texture;
        int32_t slot;
    };
    const Want want[4] = {{"p1crossbowj", kBow, kHisBowTexture, 7},
                          {"arrowm", kArrow, kArrowTexture, 10},
                          {"p1swordc", kAxe, kAxeTexture, 0},
                          {"p1swordb", kAxe, kAxeTexture, 0}};
    for (int i = 0; i < 4; i++) {
        const uint32_t copy = coop_p2w[i];
        const uint32_t record = coop_weapon_record(copy);
        ASSERT_NE(record, 0u) << want[i].name;
        EXPECT_EQ(rd32(copy), kWeaponClass) << want[i].name;
        EXPECT_EQ(guest_text(record + 8), want[i].name);
        EXPECT_EQ(rd32(record + 0x40), want[i].model) << want[i].name;
        EXPECT_EQ(rd32(record + 0x50), want[i].texture) << want[i].name;
        EXPECT_EQ(coop_p2w_slot[i], want[i].slot) << want[i].name;
        EXPECT_TRUE(listed(copy)) << want[i].name << ": registered through the co-op registration";
    }
    EXPECT_EQ(coop_p2_ranged_copy(crossbow_), coop_p2w[0]);
    EXPECT_EQ(coop_p2_bow(), coop_p2w[0]);
    EXPECT_EQ(coop_p2_arrow(), coop_p2w[1]);
    EXPECT_EQ(coop_weapon_model(sword_), kSword) << "player 1's record kept";
    EXPECT_EQ(coop_nwpn, 1);
    EXPECT_EQ(coop_wpn_orig[0], sword_);
    EXPECT_EQ(coop_wpn_copy[0], coop_p2w[3]);

    // In hand: player 1 holds his sword; the twin his own weapon and the
    // copy, none of player 1's.
    EXPECT_EQ(attached(p1_), (std::vector<uint32_t>{sword_}));
    EXPECT_EQ(attached(twin_), (std::vector<uint32_t>{coop_p2w[2], coop_p2w[3]}));
    EXPECT_EQ(coop_in_attach | coop_new_weapon_now | coop_attach_child_seen, 0);
    EXPECT_NE(text.find("[COOPWEAPON] player 2's copy of p1sword (" + hex_word(sword_) + "): " +
                        hex_word(coop_p2w[3])),
              std::string::npos)
        << text;
}

TEST_F(Combat4EndToEnd, WithoutHisOwnWeaponInTheSlotTheCommandIsNotReplayed) {
    LogLines log;
    call(0x000A0DB0, {str("hero"), num(1), str("p1sword")});  // borrik has nothing in slot 1
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2 has nothing in slot 1: p1sword not copied\n"));
    EXPECT_EQ(coop_nwpn, 0);
    ASSERT_EQ(coop_np2w, 3) << "his own weapons are made all the same";
    EXPECT_EQ(attached(p1_), (std::vector<uint32_t>{sword_}));
    EXPECT_EQ(attached(twin_), (std::vector<uint32_t>{coop_p2w[2]})) << "only his own slot-0 weapon";
}

}  // namespace VAVODO_TEST_FILE
