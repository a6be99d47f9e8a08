// Two players in clone mode, end to end: player 2's arrow, launched beside
// him through the game's launch, is stepped by the game's projectile update
// (its arc flight, its flight step and the versus hit pass). It passes
// player 1 (the pass skips the game's hit pass) and strikes the enemy
// behind him: the game's hit pass posts the damage message through the
// enqueue override (the enemy's threat record names player 2), and the
// game's delivery hands it to the enemy's message handler and the real hit
// override (the last-damage table credits player 2). Contact messages
// through the real poster add to his threat, and the threat pass turns the
// enemy's brain onto him once it clears the hysteresis over player 1's.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "coop_combat_test.h"
#include "guest/projectiles/projectile_layout.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/message_hooks.h"
#include "mods/coop_combat/threat.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using namespace projectile;

constexpr uint32_t kPoster = 0x000C7030;
constexpr uint32_t kQueue = 0x0043C628, kSlots = 0x8, kSlotBytes = 128, kSlotCount = 1536;
constexpr uint32_t kRepeatInterval = 0x0017413C;
constexpr uint32_t kUpdate = 0x000DB150, kSweep = 0x000699C0, kBodyTest = 0x000D9D80;
constexpr uint32_t kStateCases = 0x000DB818, kMaskCases = 0x000DB120, kMaskBytes = 0x000DB12C;
constexpr uint32_t kProjectileClass = 0x0017BCB8;
constexpr uint32_t kBody = 0x3D0, kIgnoresHits = 0x178, kTimeSinceHit = 0x534;
constexpr uint32_t kOwner = 0x11C, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kCharacterFlag = 0x200;
constexpr uint32_t kContactHit = 3, kToldOwner = 40, kArrowType = 13;
constexpr uint32_t kLaunch = 0x000D9460, kTypeRecord = 0x0006D690;
constexpr float kDt = 0.125f;

class CombatEndToEnd : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        message_hooks_reset_for_tests();
        wrf(kRepeatInterval, 0.25f);         // not the image's own value
        wr32(kHeroClass + 0x54, 0x00085340);  // the characters' message handler
        set_coop_mode(3);
        set_players(2);
        // Along the x axis: player 2 shoots past player 1 at the enemy.
        p2 = victim_at(4, 0, 1);
        p1 = victim_at(8, 0, 1);
        enemy = victim_at(12, 0, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
        coop_chars[0] = p1;
        coop_chars[1] = p2;
        coop_chars[2] = enemy;
        coop_nchars = 3;
        wr32(rd32(enemy + kBrain) + kBrainTarget, p1);
        arrow = guest_ram(0x600);
        wr32(arrow, kProjectileClass);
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
        wr32(c + game_object::kClassFlags, kCharacterFlag);
        return c;
    }
    // A contact message from `source` to the enemy through the game's poster.
    void contact(uint32_t source) {
        GuestCall(kPoster).ecx(kQueue).args({kContactHit, enemy, source, 0}).pops(16).result(Result::Eax).run();
    }
    // The queued message of `type` to `recipient`, 0 when there is none.
    static uint32_t queued(uint32_t type, uint32_t recipient) {
        for (uint32_t i = 0; i < kSlotCount; i++) {
            const uint32_t m = kQueue + kSlots + kSlotBytes * i;
            if ((rd8(m + 1) & 1) != 0 && rd8(m) == type && rd32(m + 8) == recipient) return m;
        }
        return 0;
    }
    uint32_t brain_target() const { return rd32(rd32(enemy + kBrain) + kBrainTarget); }

    uint32_t p1 = 0, p2 = 0, enemy = 0, arrow = 0;
};

TEST_F(CombatEndToEnd, PlayerTwosArrowPassesPlayerOneAndTurnsTheEnemyOntoHim) {
    // Launched through the game's launch far from player 2 (the type's record
    // is not found, so the launch stops after taking its start): it starts
    // beside him, half a unit along the aim and 3.6 up.
    const uint32_t aim = guest_ram(16);
    {
        FakeFn type_record(kTypeRecord, 0);
        type_record.returns_eax(0);
        const uint32_t start = guest_ram(16);
        wrf(start, 50.0f);
        wrf(start + 12, 1.0f);
        wrf(aim, 60.0f);
        GuestCall(kLaunch).ecx(arrow).args({start, aim, 0, kArrowType, 0x10C, p2}).pops(20).result(Result::Eax).run();
        EXPECT_EQ(rdf(arrow + kStart), 4.5f);
        EXPECT_EQ(rdf(arrow + kStart + 4), 0.0f);
        EXPECT_EQ(rdf(arrow + kStart + 8), 3.6f);
        EXPECT_EQ(rdf(arrow + kStart + 12), 1.0f);
    }

    // In flight from there toward the aim, with its type's damage and no
    // effects, well inside its lifetime and its flight time.
    ImagePlanter()
        .f32(0x0018AC34, 0.375f)
        .f32(0x0017BC84, 1.5f)
        .f32(0x0018AC50, 0.0078125f)
        .f32(0x0017BC7C, 3.0f)
        .f32(0x0018AC38, 1.5f)
        .f32(0x0018AC58, 0.125f);
    const uint32_t rec = guest_ram(type_record::kBytes);
    wr32(rec + type_record::kDamage, 30);
    for (const uint32_t none : {type_record::kNoise, type_record::kImpactEffect, type_record::kImpactSound})
        wr32(rec + none, 0xFFFFFFFFu);
    wr32(arrow + kRecord, rec);
    wr32(arrow + kType, kArrowType);
    wr32(arrow + kState, 0);
    wrf(arrow + kLifetime, 60.0f);
    wrf(arrow + kFlightTime, 60.0f);
    wrf(arrow + kHorizontalSpeed, 16.0f);
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(arrow + kCurrent + c, rd32(arrow + kStart + c));
        wr32(arrow + kAim + c, c < 12 ? rd32(aim + c) : 0);
    }
    wrf(arrow + kAim + 8, 3.6f);
    // The update's state cases and the flight step's masks, in code order;
    // arrows sweep with the third mask.
    for (uint32_t k = 0; k < 4; k++) wr32(kStateCases + 4 * k, 0x000DB300 + 0x100 * k);
    for (uint32_t k = 0; k < 3; k++) wr32(kMaskCases + 4 * k, 0x000DAE00 + 0x10 * k);
    wr8(kMaskBytes + kArrowType - 4, 2);
    // Its placement in the world (the projectile class's slot 0x28).
    FakeFn place(0x0016E028, 12);
    FakeVtable(kProjectileClass).slot(0x28, place);
    // The world and the bodies are the sweep's and the body test's: the sweep
    // reports `struck`, the body test a hit in the first volume.
    uint32_t struck = 0;
    FakeFn sweep(kSweep, 0), body_test(kBodyTest, 16);
    sweep.args(1).body([&struck](const FakeCall& c) {
        wr32(c.arg(0) + sweep::kObjectHit, struck);
        wr8(c.arg(0) + sweep::kHit, 1);
        wrf(c.arg(0) + sweep::kFraction, 0.5f);
    });
    body_test.returns_eax(1);
    // The struck character's spark and blood.
    FakeFn spark(0x00082EB0, 24), blood(0x00083000, 28);
    auto frame = [this] {
        GuestCall(kUpdate).ecx(arrow).args({std::bit_cast<uint32_t>(kDt)}).pops(4).result(Result::Eax).run();
    };

    // The first step sweeps across player 1: the pass lets it through, and
    // the game's hit pass posts nothing.
    struck = p1;
    frame();
    ASSERT_EQ(sweep.count(), 1u);
    EXPECT_GT(place.count(), 0u);
    EXPECT_EQ(rd32(arrow + kState), 0u) << "still in flight";
    EXPECT_EQ(rd8(arrow + kDead), 0);
    EXPECT_EQ(queued(kContactHit, p1), 0u);
    EXPECT_EQ(queued(kToldOwner, p2), 0u);
    EXPECT_EQ(body_test.count(), 0u);

    // The next strikes the enemy behind him: the game's hit pass sticks the
    // arrow in him and posts its damage through the enqueue override, which
    // credits player 2's threat.
    struck = enemy;
    frame();
    EXPECT_EQ(body_test.count(), 1u);
    EXPECT_EQ(rd32(arrow + kState), 3u) << "stuck in the enemy";
    const uint32_t damage = queued(kContactHit, enemy);
    ASSERT_NE(damage, 0u);
    EXPECT_EQ(rd32(damage + 4), arrow);
    EXPECT_EQ(rd32(damage + 0x14), 30u);
    EXPECT_NE(queued(kToldOwner, p2), 0u);
    const coop_threat& r = coop_thr[2];
    EXPECT_EQ(r.character, enemy);
    EXPECT_EQ(r.last_hitter, 2);
    EXPECT_EQ(r.threat[1], 8.0f);
    EXPECT_EQ(spark.count(), 1u);

    // The game's delivery hands it to the enemy's handler: the hit runs in
    // player 2's context and the last-damage table credits him. Every other
    // type the handler takes does nothing of its own.
    CharacterDelivery delivery(kContactHit);
    SpecialModeWatch special(enemy);
    delivery.run();
    EXPECT_EQ(queued(kContactHit, enemy), 0u) << "delivered";
    EXPECT_EQ(special.count(), 1u);
    EXPECT_EQ(special.player_seen, p2);
    EXPECT_EQ(rd32(kPlayer), p1);
    EXPECT_EQ(delivery.to_brain.count(), 1u) << "the hit goes on to the enemy's brain";
    ASSERT_EQ(coop_lastdmg_i, 1);
    EXPECT_EQ(coop_lastdmg[0].character, enemy);
    EXPECT_EQ(coop_lastdmg[0].player, 2);

    // Player 1 strikes next: the enemy stays on him (8 against 8).
    contact(p1);
    coop_threat_apply();
    EXPECT_EQ(r.target, 0);
    EXPECT_EQ(brain_target(), p1);

    // Seven contacts of the arrow: 64 against 8 stays below 8 * 1.25 + 60.
    for (int i = 0; i < 7; i++) contact(arrow);
    EXPECT_EQ(r.last_hitter, 2);
    EXPECT_EQ(r.threat[0], 8.0f);
    EXPECT_EQ(r.threat[1], 64.0f);
    EXPECT_EQ(r.hit_t, coop_now());
    coop_threat_apply();
    EXPECT_EQ(brain_target(), p1);

    // The next clears it: the enemy's brain turns onto player 2's character.
    contact(arrow);
    coop_threat_apply();
    EXPECT_EQ(r.target, 1);
    EXPECT_EQ(brain_target(), p2);
}

}  // namespace VAVODO_TEST_FILE
