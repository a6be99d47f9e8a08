// Two players in clone mode, end to end: player 2's arrow, launched beside
// him through the game's launch, passes player 1 in its translated flight
// step (the versus hit pass skips the game's pass), hits an enemy
// through the real hit override (the last-damage table credits player 2),
// and its contact messages go through the real poster and enqueue: the
// enemy's threat record names player 2, and the threat pass turns the
// enemy's brain onto him once his threat clears the hysteresis over player
// 1's.
#include <gtest/gtest.h>

#include <cstdint>

#include "coop_combat_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/message_hooks.h"
#include "mods/coop_combat/threat.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHitOverride = 0x000849F0, kPoster = 0x000C7030;
constexpr uint32_t kQueue = 0x0043C628;
constexpr uint32_t kRepeatInterval = 0x0017413C, kSpecialModeQuery = 0x00098970;
constexpr uint32_t kFlightStep = 0x000DAD20, kSweep = 0x000699C0, kVectorDelta = 0x0001BC10;
constexpr uint32_t kMaskCases = 0x000DB120, kMaskBytes = 0x000DB12C;
constexpr uint32_t kSweptObject = 0x68, kSweepHit = 0x6C;
constexpr uint32_t kBody = 0x3D0, kIgnoresHits = 0x178, kTimeSinceHit = 0x534;
constexpr uint32_t kHealth = 0x2FC, kOwner = 0x11C, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kContactHit = 3;
constexpr uint32_t kLaunch = 0x000D9460, kTypeRecord = 0x0006D690, kStart = 0x3E8;

class CombatEndToEnd : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        message_hooks_reset_for_tests();
        wrf(kRepeatInterval, 0.25f);         // not the image's own value
        wr32(kHeroClass + 0x54, 0x00085340);  // the characters' message handler
        set_coop_mode(3);
        set_players(2);
        p1 = victim_at(0, 0, 1);
        p2 = victim_at(4, 0, 1);
        enemy = victim_at(2, 0, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
        coop_chars[0] = p1;
        coop_chars[1] = p2;
        coop_chars[2] = enemy;
        coop_nchars = 3;
        wr32(rd32(enemy + kBrain) + kBrainTarget, p1);
        arrow = guest_ram(0x600);
        wr32(arrow, kWeaponClass);
        wr32(arrow + kOwner, p2);
    }
    void TearDown() override {
        message_hooks_reset_for_tests();
        CoopCombatTest::TearDown();
    }
    // A character whose body ignores hits: the handler takes the hit and
    // leaves at once.
    uint32_t victim_at(float x, float y, uint32_t role) {
        const uint32_t c = plant_character(x, y, role);
        const uint32_t body = guest_ram(0x200);
        wr8(body + kIgnoresHits, 1);
        wr32(c + kBody, body);
        wrf(c + kTimeSinceHit, 1000.0f);
        return c;
    }
    // A contact message from `source` to the enemy through the game's poster.
    void contact(uint32_t source) {
        GuestCall(kPoster).ecx(kQueue).args({kContactHit, enemy, source, 0}).pops(16).result(Result::Eax).run();
    }
    uint32_t brain_target() const { return rd32(rd32(enemy + kBrain) + kBrainTarget); }

    uint32_t p1 = 0, p2 = 0, enemy = 0, arrow = 0;
};

TEST_F(CombatEndToEnd, PlayerTwosArrowPassesPlayerOneAndTurnsTheEnemyOntoHim) {
    // Launched through the game's launch far from player 2 (the type's record
    // is not found, so the launch stops after taking its start): it starts
    // beside him, half a unit along the aim and 3.6 up.
    {
        FakeFn type_record(kTypeRecord, 0);
        type_record.returns_eax(0);
        const uint32_t start = guest_ram(16), aim = guest_ram(16);
        wrf(start, 50.0f);
        wrf(start + 12, 1.0f);
        wrf(aim, 60.0f);
        GuestCall(kLaunch).ecx(arrow).args({start, aim, 0, 13, 0x10C, p2}).pops(20).result(Result::Eax).run();
        EXPECT_EQ(rdf(arrow + kStart), 4.5f);
        EXPECT_EQ(rdf(arrow + kStart + 4), 0.0f);
        EXPECT_EQ(rdf(arrow + kStart + 8), 3.6f);
        EXPECT_EQ(rdf(arrow + kStart + 12), 1.0f);
    }

    // Its flight step sweeps across player 1: the hit pass lets it through,
    // and the game's pass never runs (its first callee is the step's own
    // first call only).
    {
        for (uint32_t k = 0; k < 3; k++) wr32(kMaskCases + 4 * k, 0x000DAE00 + 0x10 * k);
        wr8(kMaskBytes + 13 - 4, 2);  // arrows sweep with the third case's mask
        FakeFn delta(kVectorDelta, 8);
        FakeFn sweep(kSweep, 0);
        sweep.args(1).body([this](const FakeCall& c) {
            wr32(c.args[0] + kSweptObject, p1);
            wr8(c.args[0] + kSweepHit, 1);
        });
        GuestCall(kFlightStep).ecx(arrow).eax(0x0BADCAFE).args({0x3D088889u}).pops(4).result(Result::Eax).run();
        ASSERT_EQ(sweep.count(), 1u);
        EXPECT_EQ(delta.count(), 1u) << "the hit pass's body never ran";
    }

    // It strikes the enemy: the hit runs in his context and the last-damage
    // table credits him.
    FakeFn special(kSpecialModeQuery, 0);
    special.body([&](const FakeCall&) {
        wr32(enemy + kHealth, rd32(enemy + kHealth) - 30);
        g_eax = 0;
    });
    const uint32_t hit = guest_ram(0x80);
    wr32(hit, 0x103);
    wr32(hit + 4, arrow);
    wr32(hit + 0x14, 30);
    wr32(hit + 0x1C, p2);
    GuestCall(kHitOverride).ecx(enemy).args({hit}).pops(4).result(Result::None).run();
    EXPECT_EQ(special.count(), 1u);
    ASSERT_EQ(coop_lastdmg_i, 1);
    EXPECT_EQ(coop_lastdmg[0].character, enemy);
    EXPECT_EQ(coop_lastdmg[0].player, 2);

    // Player 1 struck first, so the enemy is on him.
    contact(p1);
    coop_threat_apply();
    const coop_threat& r = coop_thr[2];
    EXPECT_EQ(r.character, enemy);
    EXPECT_EQ(r.target, 0);
    EXPECT_EQ(brain_target(), p1);

    // Eight contacts of the arrow: 64 against 8 stays below 8 * 1.25 + 60.
    for (int i = 0; i < 8; i++) contact(arrow);
    EXPECT_EQ(r.last_hitter, 2);
    EXPECT_EQ(r.threat[0], 8.0f);
    EXPECT_EQ(r.threat[1], 64.0f);
    EXPECT_EQ(r.hit_t, coop_now());
    coop_threat_apply();
    EXPECT_EQ(brain_target(), p1);

    // The ninth clears it: the enemy's brain turns onto player 2's character.
    contact(arrow);
    coop_threat_apply();
    EXPECT_EQ(r.target, 1);
    EXPECT_EQ(brain_target(), p2);
}

}  // namespace VAVODO_TEST_FILE
