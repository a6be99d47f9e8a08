// The ranged fight on the arena: the twin with arrows inside player 1's
// group circle and an enemy 20 away that the game's aim locks into his
// brain. The pad holds the left trigger every frame and turns him toward
// the enemy, and the hero update's lock step aims; A comes only after 400 ms
// of holding, in the first 200 ms of every 700, and only while the lock is
// on that enemy, and the hero's attack handler posts the attack for each new
// press. With the game refusing the lock for more than 2000 ms the enemy is
// left out and the melee step takes him on.
//
// Three stand-ins, for what the arena cannot run. The game's targeting step
// (run by the world update, not by the arena's frame) writes the lock into
// the brain's target word: the test writes it before each frame as that
// step would (the hero's lock step itself only clears it as the lock comes
// on). The bow's shot is fired by the hero's animation and weapon state
// machines on the attack input with the lock on: the test launches the
// arrow through the game's launch, the twin above its arguments as the
// launchers leave the shooter, on each frame that posts both. Aiming, the
// game holds the hero where he stands; the arena's move stand-in knows no
// aiming, so the test puts him back while he aims.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bot_arena.h"
#include "guest/projectiles/projectile_layout.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/net/frame_clock.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotRangedArena : public BotArena {
protected:
    static constexpr uint32_t kAmmo = 0x304, kBrain = 0x494, kBrainTarget = 0x98;
    static constexpr uint32_t kLaunch = 0x000D9460, kTypeRecord = 0x0006D690, kProjectileClass = 0x0017BCB8;
    static constexpr uint32_t kArrowType = 13;
    void SetUp() override {
        BotArena::SetUp();
        // The twin 7 from player 1, inside his group circle (radius 8 alone),
        // with arrows.
        place(twin_, 17.0f, 20.0f);
        wr16(twin_ + kAmmo, 12);
        ranged_controls();
    }
    // One frame with the game's lock `lock` in the twin's brain as it begins,
    // and with `stay` the twin put back where he aims from; the bot clock of
    // the poll in `tick`.
    ArenaFrame step(uint32_t lock, uint32_t* tick, bool stay = true) {
        if (stay) place(twin_, 17.0f, 20.0f);
        wr32(rd32(twin_ + kBrain) + kBrainTarget, lock);
        *tick = static_cast<uint32_t>(mk_sim_tick());
        return frame();
    }
    static bool posted(const ArenaFrame& f, int input) { return (f.inputs >> input) & 1; }
    // The arrow of an attack with the lock on, through the game's launch with
    // the twin above its five arguments: started 7 away at player 1, 1 up,
    // aimed at the enemy. The type's record is not found, so the launch stops
    // once it has taken its start. The projectile's start.
    std::vector<float> launch_arrow(uint32_t target) {
        FakeFn type_record(kTypeRecord, 0);
        type_record.returns_eax(0);
        const uint32_t arrow = heap(0x600), start = heap(16), aim = heap(16);
        wr32(arrow, kProjectileClass);
        wrf(start, 10.0f), wrf(start + 4, 20.0f), wrf(start + 8, 6.0f), wrf(start + 12, 1.0f);
        wrf(aim, rdf(target + kX)), wrf(aim + 4, rdf(target + kY)), wrf(aim + 8, 6.0f), wrf(aim + 12, 1.0f);
        GuestCall(kLaunch).ecx(arrow).args({start, aim, 0, kArrowType, 0, twin_}).pops(20).result(Result::Eax).run();
        const uint32_t at = arrow + projectile::kStart;
        return {rdf(at), rdf(at + 4), rdf(at + 8)};
    }
    // The ground direction the stick points at, seen along the view.
    void stick_world(const ArenaFrame& f, float* wx, float* wy) const {
        const float fx = rdf(view_ + 0x40) - rdf(view_ + 0x50), fy = rdf(view_ + 0x44) - rdf(view_ + 0x54);
        const float len = std::hypot(fx, fy), a = fy / len, b = fx / len;
        const float sx = f.stick_x(), sy = f.stick_y();
        const float x = a * sx + b * sy, y = -b * sx + a * sy, m = std::hypot(x, y);
        *wx = x / m;
        *wy = y / m;
    }
    uint32_t enemy_ = 0;
};

TEST_F(BotRangedArena, AimsWithTheTriggerAndFiresOnlyInTheWindowsOfALockedHold) {
    set_switch("MK_COOP_LAUNCHLOG", "1");
    LogLines log;
    enemy_ = enemy(37.0f, 20.0f, "Orc");
    const uint32_t other = enemy(-20.0f, -20.0f);  // far off, never his enemy
    uint32_t start = 0, tick = 0;
    int fired = 0, launched = 0;
    bool held = false;
    for (int i = 0; i < 90; i++) {
        // The game locks the enemy, except for a stretch where its lock is on another.
        const bool locked = i < 50 || i >= 60;
        const ArenaFrame f = step(locked ? enemy_ : other, &tick);
        if (i == 0) start = tick;
        EXPECT_TRUE(f.pressed(kBotLeftTrigger)) << i;
        EXPECT_EQ(f.pad[2 + kBotLeftTrigger], 255);
        EXPECT_EQ(coop_bot_aim_until, tick + 250) << i;
        float wx = 0, wy = 0;
        stick_world(f, &wx, &wy);
        EXPECT_GT(wx, 0.999f) << "turned toward the enemy along +x: " << i;
        EXPECT_NEAR(std::hypot(static_cast<float>(f.stick_x()), static_cast<float>(f.stick_y())), 20000.0f, 2.0f);
        const bool may = locked && tick - start >= 400 && tick % 700 <= 199;
        EXPECT_EQ(f.pressed(kBotA), may) << i << " at " << tick - start << " ms, " << tick % 700;
        fired += f.pressed(kBotA);
        EXPECT_TRUE(f.steered) << "the hero update turns him: " << i;
        // The hero update aims on the held trigger (his lock step clears his
        // brain's target as the lock comes on, and only then), and attacks
        // on each new A.
        EXPECT_TRUE(posted(f, kLockInput)) << i;
        EXPECT_EQ(rd32(rd32(twin_ + kBrain) + kBrainTarget), i == 0 ? 0u : (locked ? enemy_ : other)) << i;
        EXPECT_EQ(posted(f, kAttackInput), f.pressed(kBotA) && !held) << i;
        held = f.pressed(kBotA);
        if (posted(f, kAttackInput) && posted(f, kLockInput)) {
            // His arrow leaves beside him, half a unit toward the enemy and
            // 3.6 up: the launch took him for its shooter.
            const std::vector<float> at = launch_arrow(enemy_);
            const float ex = rdf(enemy_ + kX) - f.x, ey = rdf(enemy_ + kY) - f.y, d = std::hypot(ex, ey);
            EXPECT_NEAR(at[0], f.x + 0.5f * ex / d, 1e-4f) << i;
            EXPECT_NEAR(at[1], f.y + 0.5f * ey / d, 1e-4f) << i;
            EXPECT_FLOAT_EQ(at[2], 5.0f + 3.6f) << i;
            launched++;
        }
    }
    EXPECT_GT(fired, 10);
    EXPECT_GE(launched, 3);
    EXPECT_TRUE(log.has("[LAUNCH] by " + hex_word(twin_) + " (P2) at 17.3 20.")) << log.text();
}

TEST_F(BotRangedArena, WithTheLockRefusedForMoreThanTwoSecondsTheEnemyIsLeftOutToTheMeleeStep) {
    // The enemy in player 1's circle (5.3 from him), 12 from the twin: not
    // near him, so the ranged fight takes it first.
    enemy_ = enemy(5.2f, 22.2f);
    LogLines log;
    uint32_t start = 0, tick = 0, left_at = 0;
    std::vector<ArenaFrame> run;
    bool aiming = true;
    for (int i = 0; i < 120; i++) {
        run.push_back(step(0, &tick, aiming));
        const ArenaFrame& f = run.back();
        if (i == 0) start = tick;
        aiming = f.pressed(kBotLeftTrigger);
        if (!left_at && !aiming) left_at = tick;
        EXPECT_EQ(posted(f, kLockInput), aiming) << i;
        if (!left_at) { EXPECT_FALSE(f.pressed(kBotA)) << i; }
    }
    EXPECT_TRUE(log.has("[P2BOT] the game didn't lock " + hex_word(enemy_) +
                        " in 2 s of aiming: left out of his shots for 5 s\n"))
        << log.text();
    // Aiming up to the poll 2001 ms or more after the first, then no more.
    ASSERT_NE(left_at, 0u);
    // The last aiming frame is the first poll more than 2000 ms after the first.
    EXPECT_GT(left_at - 33 - start, 2000u);
    EXPECT_LE(left_at - 33 - start, 2000u + 33u);
    const std::string& text = log.text();
    const size_t left = text.find("left out of his shots");
    EXPECT_EQ(text.find("[P2BOT] shooting", left), std::string::npos) << text;
    // The melee step takes the enemy then: he walks up to it and swings, the
    // hero update attacking on the new presses.
    const size_t first = (left_at - start) / 33;
    int swings = 0;
    for (size_t i = first; i < run.size(); i++) {
        EXPECT_FALSE(run[i].pressed(kBotLeftTrigger)) << i;
        swings += posted(run[i], kAttackInput);
    }
    EXPECT_LT(distance(twin_, enemy_), 6.5f);
    EXPECT_GT(swings, 0);
}

}  // namespace VAVODO_TEST_FILE
