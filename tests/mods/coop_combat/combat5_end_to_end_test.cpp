// Two players in clone mode, end to end, on the planted level of player 1's
// weapons: the level's AttachToBone gives player 1 his sword and, through
// the replay and the co-op builder, the twin his own weapons and his copy of
// the sword; player 2 takes the twin over. The twin's swing, a
// "WeaponCollisionOn" of his animation event (the event itself stands in
// for the animation that would fire it), runs the game's command through
// the co-op replay and the real co-op object lookup, whose event rules name
// the twin as the attacker and his copy as the weapon. The command hands
// the box to the game's attack-box start and the real post with its
// override. The game's contact test of the box runs through its override in
// his context, since the weapon-test list holds a level object, a guard:
// his blade sweeps (the world's object pass reports the enemy) and the
// listed guard is tested too. The hit message the test posts reaches the
// enemy through the game's delivery, its message handler and the hit
// override, which credits player 2 in the last-damage table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/combat/combat_bench.h"
#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_take.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/planted_level.h"
#include "mods/coop_combat/message_hooks.h"
#include "mods/fixes/hero_hook_test.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHeroClass = 0x001741C0;
constexpr uint32_t kPlayer = 0x0043B15C, kWeaponTestList = 0x0043B0E8;
constexpr uint32_t kWeaponCollisionOn = 0x000AA540, kContactTest = 0x000BE0D0;
constexpr uint32_t kQueryMode = 0x00042AE0, kObjectPass = 0x00069B10;
constexpr uint32_t kQueue = 0x0043C628, kSlots = 0x8, kSlotBytes = 128, kSlotCount = 1536;
constexpr uint32_t kRepeatInterval = 0x0017413C, kBladeFraction = 0x0018AC34, kTrailFeed = 0x0018D289;
// The weapon table (its block and records) and one record's blade span.
constexpr uint32_t kWeaponBlock = 0x00424AA0, kWeaponRecords = 0x00424A9C, kTableCount = 0x0C;
constexpr uint32_t kRecordId = 0x20, kBladeStart = 0x44, kBladeEnd = 0x48, kRecordBytes = 176;
// Objects.
constexpr uint32_t kPoseNow = 0x60, kPoseBefore = 0xA0, kRole = 0x114, kOwner = 0x11C,
                   kClassFlags = 0x124, kHealth = 0x2FC, kWeaponId = 0x2F4, kBody = 0x3D0, kAttackFlag = 0x466,
                   kBrain = 0x494, kControl = 0x49C, kIgnoresHits = 0x178, kTimeSinceHit = 0x534;
constexpr uint32_t kCharacterFlag = 0x200, kPlayerControlled = 0x100;
// The sweep record's result words.
constexpr uint32_t kQueryFlags = 0x6C, kQueryCount = 0x70, kQueryResults = 0x74;
constexpr uint32_t kHitMessage = 3, kToldAttacker = 40, kBoxType = 2, kDamage = 25;

class Combat5EndToEnd : public combat_test::CombatBenchOn<PlantedLevel> {
protected:
    using Bench = combat_test::CombatBenchOn<PlantedLevel>;
    void SetUp() override {
        Bench::SetUp();
        message_hooks_reset_for_tests();
        ImagePlanter().f32(kRepeatInterval, 0.25f).f32(kBladeFraction, 0.75f).u8(kTrailFeed, 0);
        // The real argument lookup over the level's names.
        lookup_.reset();
        objects_[test_name_hash("hero")] = p1_;
        objects_[test_name_hash("p1sword")] = sword_;
        // Player 1 and his twin fight; the enemy stands in front of them.
        fighter(p1_, 0.0f, 1);
        fighter(twin_, 3.0f, 1);
        enemy_ = fighter(character(), 5.0f, 3);
        wr32(p1_ + kControl, kPlayerControlled);  // the take-over gives the twin player 1's
        // The characters' message handler; their class's own-side question
        // (slot 0x20) answers "not his side".
        wr32(kHeroClass + 0x54, 0x00085340);
        FakeVtable(kHeroClass).slot(0x20, own_side_);
        own_side_.returns_eax(0);
        // A guard of the level the script put on the weapon-test list.
        guard_ = fighter(character(), 4.0f, 3);
        for (uint32_t k = 0; k < 9; k++) wr32(kWeaponTestList + 4 * k, 0);
        wr32(kWeaponTestList, guard_);
        // The world's object pass of the blade's sweep: the enemy is touched.
        mode_ = std::make_unique<FakeFn>(kQueryMode, 0);
        mode_->returns_eax(1);
        pass_ = std::make_unique<FakeFn>(kObjectPass, 0);
        pass_->args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            sweeps_in_p2_context_ += rd32(kPlayer) == twin_ ? 1 : 0;
            wr8(q + kQueryFlags, static_cast<uint8_t>(rd8(q + kQueryFlags) | 1));
            wr32(q + kQueryCount, 1);
            wr32(q + kQueryResults, enemy_);
        });
    }
    void TearDown() override {
        mode_.reset();
        pass_.reset();
        mk_coop_p2_char_now = nullptr;
        message_hooks_reset_for_tests();
        Bench::TearDown();
    }

    // A character of the level as a fighter at (x, 0): its brain, health and
    // flags, its body ignoring hits (the hit handler takes a hit and leaves).
    uint32_t fighter(uint32_t c, float x, uint32_t role) {
        const uint32_t brain = heap(0x100);
        for (uint32_t k = 0; k < 0x100; k += 4) wr32(brain + k, 0);
        wr8(rd32(c + kBody) + kIgnoresHits, 1);
        wr32(c + kBrain, brain);
        wrf(c + 0xF0, x);
        wrf(c + 0xFC, 1.0f);
        wr32(c + kRole, role);
        wr32(c + kHealth, 100);
        wr32(c + 0x300, 100);
        wr32(c + kClassFlags, kCharacterFlag);
        wrf(c + kTimeSinceHit, 1000.0f);
        return c;
    }
    // The weapon's poses (both the unit matrix) and its record in the game's
    // weapon table, by the weapon's id, with its blade's span.
    void blade(uint32_t w) {
        for (const uint32_t pose : {kPoseNow, kPoseBefore})
            for (uint32_t k = 0; k < 4; k++) wrf(w + pose + 20 * k, 1.0f);
        const uint32_t block = heap(0x20), records = heap(kRecordBytes);
        for (uint32_t k = 0; k < kRecordBytes; k += 4) wr32(records + k, 0);
        wr32(block + kTableCount, 1);
        wr32(records + kRecordId, rd32(w + kWeaponId));
        wrf(records + kBladeStart, 0.5f);
        wrf(records + kBladeEnd, 2.5f);
        wr32(kWeaponBlock, block);
        wr32(kWeaponRecords, records);
    }
    // The level's set-up hands player 1 his sword, and the replay the twin
    // his own weapons and his copy of it; then player 2 takes the twin over.
    // His copy of the sword, 0 when something failed.
    uint32_t arm_the_twin() {
        call(0x000A0DB0, {str("hero"), num(0), str("p1sword")});
        EXPECT_EQ(coop_nwpn, 1);
        const uint32_t his = coop_nwpn == 1 ? coop_wpn_copy[0] : 0;
        if (his != 0) { EXPECT_EQ(rd32(his + kOwner), twin_) << "in his hand"; }
        set_switch("MK_COOP_NOP2EXP", "1");  // no hero record of his own here
        coop_take(twin_);
        EXPECT_EQ(coop_p2, twin_);
        return his;
    }
    // The twin's swing from his animation event: player 1 and his sword named.
    void swing_of_his_event() {
        coop_twin_ev = 1;
        EXPECT_EQ(call(kWeaponCollisionOn, {str("hero"), str("p1sword"), num(kDamage), num(1), num(kBoxType), num(0.5f)})
                      .eax,
                  0u);
        coop_twin_ev = 0;
    }
    // The queued message of `type` to `recipient`, 0 when there is none.
    static uint32_t queued(uint32_t type, uint32_t recipient) {
        for (uint32_t i = 0; i < kSlotCount; i++) {
            const uint32_t m = kQueue + kSlots + kSlotBytes * i;
            if ((rd8(m + 1) & 1) != 0 && rd8(m) == type && rd32(m + 8) == recipient) return m;
        }
        return 0;
    }

    FakeFn own_side_{0, 0};
    std::unique_ptr<FakeFn> mode_, pass_;
    int sweeps_in_p2_context_ = 0;
    uint32_t enemy_ = 0, guard_ = 0;
};

TEST_F(Combat5EndToEnd, TheTwinsSwingHitsTheEnemyWithHisOwnSwordInHisContext) {
    const uint32_t his = arm_the_twin();
    ASSERT_NE(his, 0u);
    blade(his);

    // His swing: the script names player 1 and player 1's sword.
    LogLines swing;
    swing_of_his_event();
    const uint32_t box = coop_box[1];
    ASSERT_NE(box, 0u) << swing.text();
    EXPECT_EQ(coop_box[0], 0u) << "no box of player 1's";
    EXPECT_EQ(rd32(box + 0x08), twin_) << "the event's attacker is the twin";
    EXPECT_EQ(rd32(box + 0x14), his) << "his own sword, not player 1's";
    EXPECT_TRUE(swing.has("[COOPBOX] attack box " + hex_word(box) + " for " + hex_word(twin_) + " (twin): args " +
                          hex_word(his)))
        << swing.text();

    // The box's frame: tested in his context, the list's object with it.
    LogLines log;
    GuestCall(kContactTest).ecx(handler(25)).args({box}).pops(4).run();
    EXPECT_EQ(sweeps_in_p2_context_, 1) << "his blade swept as the player's";
    EXPECT_TRUE(log.has("[COOPOBB] player 2's attack box " + hex_word(box) + " tested in his context: " +
                        hex_word(guard_)));
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_EQ(coop_depth & 1, 0u);
    EXPECT_EQ(rd8(twin_ + kAttackFlag), 0) << "set for the test only";
    EXPECT_EQ(coop_bt[1][0], 1u);
    const uint32_t hit = queued(kHitMessage, enemy_);
    ASSERT_NE(hit, 0u);
    EXPECT_EQ(rd32(hit + 4), his);
    EXPECT_EQ(rd32(hit + 0x1C), twin_);
    EXPECT_EQ(rd32(hit + 0x14), kDamage);
    EXPECT_NE(queued(kHitMessage, guard_), 0u) << "the listed guard is tested in his context";
    EXPECT_NE(queued(kToldAttacker, twin_), 0u);

    // Delivered: the hit override applies it as player 2's and credits him.
    CharacterDelivery delivery(kHitMessage);
    SpecialModeWatch special(enemy_);
    delivery.run();
    EXPECT_EQ(queued(kHitMessage, enemy_), 0u) << "delivered";
    EXPECT_EQ(special.count(), 2u) << "the enemy's hit and the guard's";
    EXPECT_EQ(special.player_seen, twin_) << "applied in his context";
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_LT(static_cast<int32_t>(rd32(enemy_ + kHealth)), 100);
    ASSERT_EQ(coop_lastdmg_i, 1);
    EXPECT_EQ(coop_lastdmg[0].character, enemy_);
    EXPECT_EQ(coop_lastdmg[0].player, 2);
    EXPECT_EQ(rd32(guard_ + kHealth), 100u) << "the watch takes the enemy's health only";
}

// A swing that still names player 1's sword, no copy of it paired: the box
// post's override puts his own slot-0 weapon in.
TEST_F(Combat5EndToEnd, ASwingWithPlayer1sUnpairedSwordPostsHisOwnWeapon) {
    ASSERT_NE(arm_the_twin(), 0u);
    coop_nwpn = 0;
    ASSERT_EQ(coop_p2w_slot[2], 0);
    const uint32_t own = coop_p2w[2];  // his hero's own slot-0 weapon, made before the copy
    LogLines swing;
    swing_of_his_event();
    const uint32_t box = coop_box[1];
    ASSERT_NE(box, 0u) << swing.text();
    EXPECT_EQ(rd32(box + 0x14), own);
    EXPECT_TRUE(swing.has("[COOPWEAPON] player 2's attack box: his " + hex_word(own) + " in place of player 1's " +
                          hex_word(sword_) + " 'p1sword'\n"))
        << swing.text();
}

}  // namespace VAVODO_TEST_FILE
