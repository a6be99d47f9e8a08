// A down and a respawn in co-op for four on the planted level, through the
// real frame: players 2 to 4 knocked down by the co-op HUD's own test switch
// a second after their take-over, held at 1 health with the downed flags
// and player 3's panel showing the down word and his seconds, then each back
// on his feet beside player 1 with his full health once the respawn wait has
// passed. Player 1 stays up, so no game over. The frame clock counts the
// frames (lockstep on 20 ms frames), so every time below is a frame count.
// An enemy of the level stands among them; its blow lands on player 3 by the
// game's road, and its script's damage takes him down by the game's road
// and the co-op rules bring him back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/four_player_run.h"
#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kHeroUpdate = 0x000843F0;
constexpr uint32_t kPosition = 0xF0, kFlags = 0x110, kRole = 0x114, kPathmap = 0x2EC, kHealth = 0x2FC,
                   kMaxHealth = 0x300, kCharFlags = 0x49C;
constexpr uint32_t kHitFlagsDown = 0x40, kActorFlagsUp = 0x20;
constexpr uint32_t kEnemyRole = 3, kHeroClass = 0x001741C0;
// The co-op HUD's test switch: players 2 to 4 to 0 health once more than
// this many ms passed since player 2's take-over; the respawn wait.
constexpr uint32_t kDownAfterMs = 1000, kWaitMs = 2000, kFrameMs = 20;
// The respawn keeps showing the extra player's weapons this long after it.
constexpr uint32_t kReshowMs = 4000;
// A downed player's pushes into the fall come 1501 ms apart: 76 frames.
constexpr uint32_t kRepushFrames = 76;
// Player 3's slot and panel.
constexpr int kSlot3 = 1, kPanel3 = 0;
constexpr uint32_t kDownTextInk = 0xFFFF5050u;
// Hero updates of the runs: some 350 of player 1 alone, then four a frame.
// Within player 3's down; and after every respawn, inside the re-show time.
constexpr uint32_t kUpdatesWhileDown = 1450, kUpdatesAfterRespawn = 1600;

std::string hex_line(const char* what, uint32_t v) {
    char text[96];
    snprintf(text, sizeof text, "%s %u (0x%08X)", what, v, v);
    return text;
}

template <class T>
T slot_value(int slot, const T& live) {
    T v{};
    coop_slot_peek(slot, &live, &v, sizeof v);
    return v;
}

float ground_distance(uint32_t a, uint32_t b) {
    return std::hypot(rdf(a + kPosition) - rdf(b + kPosition), rdf(a + kPosition + 4) - rdf(b + kPosition + 4));
}

// The pixels of the panel's picture as last published drawn in the down
// text's ink.
int down_ink_pixels(coop_picture& panel) {
    const uint64_t shown = panel.published.load();
    const uint32_t buffer = static_cast<uint32_t>(shown);
    if (buffer == 0) return -1;
    const uint32_t* pixels = panel.store + static_cast<size_t>(buffer - 1) * panel.width * panel.height;
    int n = 0;
    for (int32_t i = 0; i < panel.width * panel.height; i++) n += pixels[i] == kDownTextInk;
    return n;
}

// When player 3 went down: the first frame more than the switch's time
// after player 2's take-over (the take-over stamp is the clock OR 1).
uint32_t expected_down_time() {
    const uint32_t t0 = slot_value(0, coop_p2_t0) & ~1u;
    return t0 + (kDownAfterMs / kFrameMs + 1) * kFrameMs;
}

// Player 3's down as the rules keep it: his own down flag and time, health
// held at 1, the downed flags, no game over with player 1 up, and his panel
// and the countdown showing the seconds left.
void check_down(const vavodo_test::FakeCall&, Findings& found) {
    const uint32_t now = coop_now(), p3 = coop_hero_n(2);
    if (p3 < 0x10000 || coop_hero_n(0) < 0x10000) {
        found.fail("player 3's character " + hex(p3));
        return;
    }
    const uint32_t down_t = static_cast<uint32_t>(slot_value(kSlot3, coop_down_t[1]));
    if (slot_value(kSlot3, coop_down[1]) != 1 || coop_hero_down_n(2) != 1) found.fail("player 3 is not down");
    if (down_t != expected_down_time())
        found.fail(hex_line("down at", down_t) + ", " + hex_line("expected", expected_down_time()));
    const uint32_t down_for = now - down_t;
    if (!(down_for < kWaitMs)) found.fail(hex_line("down for", down_for) + ": the stop lies past the respawn");
    if (static_cast<int32_t>(rd32(p3 + kHealth)) != 1) found.fail(hex_line("held at", rd32(p3 + kHealth)));
    if ((rd32(p3 + kCharFlags) & kHitFlagsDown) == 0 || (rd32(p3 + kFlags) & kActorFlagsUp) != 0)
        found.fail(hex_line("downed flags +49C", rd32(p3 + kCharFlags)) + hex_line(" +110", rd32(p3 + kFlags)));
    // The pose: pushed into the fall on the frame he went down, again
    // every 1501 ms (on whole frames) while he is not falling or lying.
    const coop_pose_state pose = slot_value(kSlot3, coop_pose(1));
    const int32_t pushes = down_for >= kRepushFrames * kFrameMs ? 2 : 1;
    if (pose.stage != 1 || pose.pushes != pushes || pose.push_t != down_t + (pushes - 1) * kRepushFrames * kFrameMs)
        found.fail("pose stage " + std::to_string(pose.stage) + ", " + std::to_string(pose.pushes) + " pushes, " +
                   hex_line("the last at", pose.push_t) + "; expected " + std::to_string(pushes));
    if (coop_hero_down_n(0) != 0 || coop_is_gameover() != 0) found.fail("player 1 down or a game over");
    // The panel: current, and drawn with the down word and his seconds.
    if (coop_px_on[kPanel3].load() != 1 || !(down_ink_pixels(coop_px_px[kPanel3]) > 0))
        found.fail("player 3's panel shown " + std::to_string(coop_px_on[kPanel3].load()) + " with " +
                   std::to_string(down_ink_pixels(coop_px_px[kPanel3])) + " pixels of the down ink");
    // The countdown: players 2, 3 and 4 down, whole seconds left rounded up.
    const uint32_t s = (kWaitMs - down_for + 999) / 1000;
    const std::string first = "P2 RESPAWN " + std::to_string(s), third = "P3 RESPAWN " + std::to_string(s);
    if (coop_rs_first != first || coop_rs_n.load() != 2 || coop_rs_more[0] != third)
        found.fail(std::string("countdown \"") + coop_rs_first + "\", " + std::to_string(coop_rs_n.load()) +
                   " more, \"" + coop_rs_more[0] + "\"; expected \"" + first + "\" and \"" + third + "\"");
}

// Player 3 (p3) back on his feet: up, respawned the frame his wait ran out
// (the respawn's re-show stamp is its clock + 4000), with his maximum
// health, the downed flags undone, beside player 1 (p1: 3 units off him,
// his height and pathmap).
void check_back_beside_player_one(uint32_t p1, uint32_t p3, Findings& found) {
    if (slot_value(kSlot3, coop_down[1]) != 0 || coop_hero_down_n(2) != 0) found.fail("player 3 is still down");
    const uint32_t down_t = static_cast<uint32_t>(slot_value(kSlot3, coop_down_t[1]));
    const uint32_t reshow = slot_value(kSlot3, coop_p2_reshow_until);
    if (reshow == 0 || reshow - kReshowMs - down_t != kWaitMs)
        found.fail(hex_line("respawned", reshow - kReshowMs - down_t) + " ms after the down");
    if (rd32(p3 + kHealth) != rd32(p3 + kMaxHealth) || static_cast<int32_t>(rd32(p3 + kHealth)) < 1)
        found.fail(hex_line("health", rd32(p3 + kHealth)) + hex_line(" of", rd32(p3 + kMaxHealth)));
    if ((rd32(p3 + kCharFlags) & kHitFlagsDown) != 0 || (rd32(p3 + kFlags) & kActorFlagsUp) == 0)
        found.fail(hex_line("downed flags +49C", rd32(p3 + kCharFlags)) + hex_line(" +110", rd32(p3 + kFlags)));
    if (std::fabs(ground_distance(p1, p3) - 3.0f) > 1e-4f || rdf(p3 + kPosition + 8) != rdf(p1 + kPosition + 8) ||
        rd32(p3 + kPathmap) != rd32(p1 + kPathmap))
        found.fail("player 3 " + std::to_string(ground_distance(p1, p3)) + " from player 1");
}

// Player 3 back beside player 1 the wait after the switch's down, and his
// panel showing his name again.
void check_respawn(const vavodo_test::FakeCall&, Findings& found) {
    const uint32_t p1 = coop_hero_n(0), p3 = coop_hero_n(2);
    if (p3 < 0x10000 || p1 < 0x10000) {
        found.fail("player 3's character " + hex(p3));
        return;
    }
    const uint32_t down_t = static_cast<uint32_t>(slot_value(kSlot3, coop_down_t[1]));
    if (down_t != expected_down_time())
        found.fail(hex_line("down at", down_t) + ", " + hex_line("expected", expected_down_time()));
    check_back_beside_player_one(p1, p3, found);
    const coop_pose_state pose = slot_value(kSlot3, coop_pose(1));
    if (pose.stage != 0 || pose.pushes != 0)
        found.fail("pose stage " + std::to_string(pose.stage) + " with " + std::to_string(pose.pushes) + " pushes");
    if (coop_hero_down_n(1) != 0 || coop_hero_down_n(3) != 0) found.fail("players 2 and 4 still down");
    if (coop_px_on[kPanel3].load() != 1 || down_ink_pixels(coop_px_px[kPanel3]) != 0)
        found.fail(std::to_string(down_ink_pixels(coop_px_px[kPanel3])) + " pixels of the down ink on the panel");
    if (coop_rs_first[0] != 0 || coop_rs_n.load() != 0) found.fail(std::string("countdown \"") + coop_rs_first + "\"");
}

// The enemy of the level: registered among the co-op characters as one of
// role 3 where its record placed it, with its brain, alive.
void check_enemy(Findings& found) {
    for (int i = 0; i < coop_nchars; i++) {
        const uint32_t c = coop_chars[i];
        if (rd32(c + kRole) != kEnemyRole) continue;
        if (rd32(c) != kHeroClass || rdf(c + kPosition) != PlantedGame::kEnemyX ||
            rdf(c + kPosition + 4) != PlantedGame::kEnemyY || rd32(c + 0x494) < 0x10000 ||
            static_cast<int32_t>(rd32(c + kHealth)) < 1)
            found.fail("the enemy " + hex(c));
        return;
    }
    found.fail("no enemy among " + std::to_string(coop_nchars) + " characters");
}

struct DownRow {
    const char* what;
    uint32_t updates;
    void (*check)(const vavodo_test::FakeCall&, Findings&);
};

// The planted level of the downs: the hero's spawn, the enemy and the
// brain's cases for more than one hero.
void plant_level_of_the_downs(PlantedGame& game) {
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_enemy();
    game.plant_brain_cases();
}

TEST(PlantedGameCoopDown, PlayersTwoToFourGoDownAndRespawnBesidePlayerOne) {
    const DownRow rows[] = {{"while down", kUpdatesWhileDown, check_down},
                            {"after the respawn", kUpdatesAfterRespawn, check_respawn}};
    for (const DownRow& row : rows) {
        SCOPED_TRACE(row.what);
        PlantedGame game;
        plant_level_of_the_downs(game);
        GameRun run(game);
        const RunSwitches four(four_player_switches(run.folder(), kNewGameScript, "0 100000 LX 30000\n",
                                                    {{"MK_LOCKSTEP", "1"},
                                                     {"MK_COOP_TESTPXDOWN", std::to_string(kDownAfterMs)},
                                                     {"MK_COOP_RESPAWN", std::to_string(kWaitMs)}}));
        const auto check = row.check;
        StopPoint stop{kHeroUpdate, 0, [check](const vavodo_test::FakeCall& call, Findings& found) {
                           check(call, found);
                           check_enemy(found);
                       }};
        stop.nth = row.updates;
        const RunOutcome out = run.run_to(stop);
        EXPECT_TRUE(out.clean()) << out.report();
        EXPECT_NE(out.log.find("[COOP4] test: players 2-4 down\n"), std::string::npos);
        for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    }
}

// The enemy's blow on player 3 through the game's road: the level script
// orders the enemy onto the player (player 1), the co-op threat rules for
// three or more players hand an enemy no one hurt to the nearest standing
// player (player 3, 1.0 away where player 1 stands 2.8 away), and the
// enemy, drawn, takes the drawn attacker's road: the sphere of the attack
// box the script's WeaponCollisionOn posts every frame is swept from the
// enemy's earlier pose (the origin) to its pose, past player 3, while its
// animation's attack flag is set (the first box's first sweep alone), and
// the box posts the hit message 3 to him and runs his hit reactions.
// His hit handler keeps the blow: the attacker, its hit kind and the damage
// in the hit damage word (the script's damage and the enemy's weapon bonus,
// +0x374 while +0x378 is set; the enemy is its own weapon); health is
// the reaction's to change, so it stays.
constexpr uint32_t kLinkedCharacter = 0x4BC, kHitAttacker = 0x3F4, kHitDamage = 0x3F0, kHitKind = 0x4B0;
constexpr uint32_t kWeaponBonus = 0x374, kWeaponBonusOn = 0x378;
// Hero updates up to a little after the enemy's 200th frame, when the
// script orders it: the blow lands within the next frames.
constexpr uint32_t kUpdatesAfterTheBlow = 1450;

uint32_t level_enemy() {
    for (int i = 0; i < coop_nchars; i++)
        if (rd32(coop_chars[i] + kRole) == kEnemyRole) return coop_chars[i];
    return 0;
}

void check_blow(const vavodo_test::FakeCall&, Findings& found) {
    const uint32_t enemy = level_enemy(), p3 = coop_hero_n(2);
    if (enemy < 0x10000 || p3 < 0x10000) {
        found.fail("the enemy " + hex(enemy) + ", player 3 " + hex(p3));
        return;
    }
    const int32_t bonus = rd32(enemy + kWeaponBonusOn) != 0 ? static_cast<int32_t>(rd32(enemy + kWeaponBonus)) : 0;
    const float damage = static_cast<float>(static_cast<int32_t>(PlantedGame::kEnemyBlowDamage) + bonus);
    if (rd32(p3 + kLinkedCharacter) != enemy || rd32(p3 + kHitAttacker) != enemy || rdf(p3 + kHitDamage) != damage ||
        rd32(p3 + kHitKind) != PlantedGame::kEnemyBlowKind)
        found.fail(hex_line("player 3's last attacker", rd32(p3 + kLinkedCharacter)) +
                   hex_line(", hit attacker", rd32(p3 + kHitAttacker)) + ", hit damage " +
                   std::to_string(rdf(p3 + kHitDamage)) + hex_line(", hit kind", rd32(p3 + kHitKind)) + "; the enemy " +
                   hex(enemy) + ", damage " + std::to_string(damage));
    if (rd32(p3 + kHealth) != rd32(p3 + kMaxHealth) || coop_hero_down_n(2) != 0)
        found.fail(hex_line("player 3's health", rd32(p3 + kHealth)) + hex_line(" of", rd32(p3 + kMaxHealth)) +
                   ", down " + std::to_string(coop_hero_down_n(2)));
    // The others untouched by it.
    for (int p : {0, 1, 3})
        if (coop_hero_n(p) < 0x10000 || rd32(coop_hero_n(p) + kLinkedCharacter) != 0)
            found.fail("player " + std::to_string(p + 1) +
                       hex_line("'s last attacker", rd32(coop_hero_n(p) + kLinkedCharacter)));
}

size_t count_of(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

// The road the blow took: the enemy, placed where the aimed play view sees
// it, is drawn (+0x49C bit 0x100, from +0x110 bit 0x8000), so its boxes take
// the drawn attacker's sweep; its model plays its own animation set, not
// the heroes', whose data events set its attack flag (+0x466) for the
// first box's sweep and, by the time of the stop, have cleared it again.
constexpr uint32_t kControl = 0x49C, kDrawn = 0x100, kAttackFlag = 0x466, kBody = 0x3D0;
constexpr uint32_t kNodeModel = 0x04, kModelSet = 0x58;

uint32_t animation_set(uint32_t character) { return rd32(rd32(rd32(character + kBody) + kNodeModel) + kModelSet); }

void check_sweep_road(Findings& found) {
    const uint32_t enemy = level_enemy(), p3 = coop_hero_n(2);
    if (enemy < 0x10000 || p3 < 0x10000) return;  // check_blow tells
    if ((rd32(enemy + kControl) & kDrawn) == 0) found.fail(hex_line("the enemy not drawn: +49C", rd32(enemy + kControl)));
    if (rd8(enemy + kAttackFlag) != 0) found.fail(hex_line("the enemy's attack flag", rd8(enemy + kAttackFlag)));
    if (animation_set(enemy) == animation_set(p3) || animation_set(enemy) < 0x10000)
        found.fail("the enemy's animation set " + hex(animation_set(enemy)) + ", player 3's " + hex(animation_set(p3)));
    if (rdf(enemy + kPosition) != PlantedGame::kEnemyBlowX || rdf(enemy + kPosition + 4) != PlantedGame::kEnemyBlowY)
        found.fail("the enemy at " + std::to_string(rdf(enemy + kPosition)) + " " +
                   std::to_string(rdf(enemy + kPosition + 4)));
}

// The blow itself through the drawn attacker's sweep. Its hit reactions
// start impact effects, whose effect objects play by the effect object's
// table, which the level's effect plants.
TEST(PlantedGameCoopDown, AnEnemysBlowLandsOnPlayerThree) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_enemy();
    game.plant_brain_cases();
    game.plant_enemy_blow();
    game.plant_level_effect();
    GameRun run(game);
    const RunSwitches four(
        four_player_switches(run.folder(), kNewGameScript, "0 100000 LX 30000\n", {{"MK_LOCKSTEP", "1"}}));
    StopPoint stop{kHeroUpdate, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                       check_blow(call, found);
                       check_sweep_road(found);
                   }};
    stop.nth = kUpdatesAfterTheBlow;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    // One blow, on player 3, held at his health by the hit handler.
    EXPECT_EQ(count_of(out.log, "[COOP4HIT] hit on P"), 1u) << out.report();
    const size_t at = out.log.find("[COOP4HIT] hit on P3 from ");
    const std::string line = at == std::string::npos ? "" : out.log.substr(at, out.log.find('\n', at) - at);
    EXPECT_NE(line.find(" '" + std::string(PlantedGame::kEnemyName) + "': health "), std::string::npos) << line;
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

// The enemy's damage on player 3 through the game's road: the level
// script orders the enemy onto the player as for its blow, the co-op threat
// rules for three or more players hand it to the nearest standing player
// (player 3), and on the next of its frames its script sends its brain
// target, named by the target query, the damage message (type 54) with the
// enemy as the sender. The players share the hero's name, which the lookup
// answers with player 1; the enemy's script runs in player 3's context
// while it is on him, and there the co-op lookup gives player 3 for player
// 1. The queue delivers the message to player 3's handler, whose entity
// part hands the amount to his damage operation (slot 42); its co-op
// wrapper runs it with his health guarded: the difficulty's factor A scales
// the amount, the guard takes the blow off his health and, past his health,
// holds him at 1 and takes him down; the respawn wait later he is back on
// his feet beside player 1 with his maximum health.
constexpr uint32_t kDamageOperation = 0x00084220, kBrain = 0x494, kBrainTarget = 0x98;
// The co-op difficulty of the run: Normal, factor A's second. The co-op
// scales player 1's new maximum health (the one the level script gave)
// before the extra players copy him: Normal's 1.0 times the default health
// percent, 125; his health follows in proportion, the six health upgrades
// the hero has on level 0 (200 each) counted on both sides.
constexpr uint32_t kCoopDifficulty = 1;
constexpr float kCoopHealthScale = 1.25f;
constexpr int64_t kHeroUpgradeHealth = 6 * 200;
const int32_t kPlayersMaximum =
    static_cast<int32_t>(static_cast<float>(PlantedGame::kHeroHealth) * kCoopHealthScale + 0.5f);
const int32_t kPlayersHealth = static_cast<int32_t>((kPlayersMaximum + kHeroUpgradeHealth) * PlantedGame::kHeroHealth /
                                                    (PlantedGame::kHeroHealth + kHeroUpgradeHealth));
// Character updates of the runs (five a frame once the four play): the
// damage lands near the 1000th; within player 3's down, and after his
// respawn inside the re-show time.
constexpr uint32_t kUpdatesWhileHeIsDown = 1260, kUpdatesAfterHisRespawn = 1850;

// What the damage operation takes off: the amount times the factor,
// truncated.
int32_t scaled_damage() {
    return static_cast<int32_t>(static_cast<double>(PlantedGame::kEnemyDamage) *
                                static_cast<double>(PlantedGame::kDamageFactor[kCoopDifficulty]));
}

// Whether a character has the health and maximum every player had at the
// start.
bool at_start_health(uint32_t c) {
    return static_cast<int32_t>(rd32(c + kMaxHealth)) == kPlayersMaximum &&
           static_cast<int32_t>(rd32(c + kHealth)) == kPlayersHealth;
}

// The others standing at their health of the start, and no game over.
void check_others_up(Findings& found) {
    for (int p : {0, 1, 3}) {
        const uint32_t c = coop_hero_n(p);
        if (c < 0x10000 || coop_hero_down_n(p) != 0 || !at_start_health(c))
            found.fail("player " + std::to_string(p + 1) + " " + hex(c) + hex_line(" at health", rd32(c + kHealth)) +
                       ", down " + std::to_string(coop_hero_down_n(p)));
    }
    if (coop_is_gameover() != 0) found.fail("a game over");
}

// Right after the first damage operation: player 3 down on this frame's
// clock, held at 1 health; the enemy still on him.
void check_taken_down(const vavodo_test::FakeCall&, Findings& found) {
    const uint32_t p3 = coop_hero_n(2), enemy = level_enemy();
    if (p3 < 0x10000 || enemy < 0x10000) {
        found.fail("player 3 " + hex(p3) + ", the enemy " + hex(enemy));
        return;
    }
    const uint32_t target = rd32(rd32(enemy + kBrain) + kBrainTarget);
    if (target != p3) found.fail("the enemy's target " + hex(target));
    if (slot_value(kSlot3, coop_down[1]) != 1 || coop_hero_down_n(2) != 1) found.fail("player 3 is not down");
    const uint32_t down_t = static_cast<uint32_t>(slot_value(kSlot3, coop_down_t[1]));
    if (down_t != coop_now()) found.fail(hex_line("down at", down_t) + hex_line(", now", coop_now()));
    if (static_cast<int32_t>(rd32(p3 + kHealth)) != 1 || static_cast<int32_t>(rd32(p3 + kMaxHealth)) != kPlayersMaximum)
        found.fail(hex_line("held at", rd32(p3 + kHealth)) + hex_line(" of", rd32(p3 + kMaxHealth)));
    check_others_up(found);
}

// Within the wait: still down at 1 with the downed flags, pushed into the
// fall, and the countdown naming him alone.
void check_lying_down(const vavodo_test::FakeCall&, Findings& found) {
    const uint32_t p3 = coop_hero_n(2);
    if (p3 < 0x10000) {
        found.fail("player 3's character " + hex(p3));
        return;
    }
    const uint32_t down_t = static_cast<uint32_t>(slot_value(kSlot3, coop_down_t[1]));
    const uint32_t down_for = coop_now() - down_t;
    if (slot_value(kSlot3, coop_down[1]) != 1 || coop_hero_down_n(2) != 1 || !(down_for < kWaitMs))
        found.fail("player 3 " + std::string(coop_hero_down_n(2) ? "down" : "up") + hex_line(", down for", down_for));
    if (static_cast<int32_t>(rd32(p3 + kHealth)) != 1) found.fail(hex_line("held at", rd32(p3 + kHealth)));
    if ((rd32(p3 + kCharFlags) & kHitFlagsDown) == 0 || (rd32(p3 + kFlags) & kActorFlagsUp) != 0)
        found.fail(hex_line("downed flags +49C", rd32(p3 + kCharFlags)) + hex_line(" +110", rd32(p3 + kFlags)));
    // His step's downs phase ran before the enemy's script on the frame he
    // went down: the first push into the fall comes on the next frame.
    const coop_pose_state pose = slot_value(kSlot3, coop_pose(1));
    const uint32_t first_push = down_t + kFrameMs;
    const int32_t pushes = coop_now() - first_push >= kRepushFrames * kFrameMs ? 2 : 1;
    if (pose.stage != 1 || pose.pushes != pushes || pose.push_t != first_push + (pushes - 1) * kRepushFrames * kFrameMs)
        found.fail("pose stage " + std::to_string(pose.stage) + ", " + std::to_string(pose.pushes) + " pushes, " +
                   hex_line("the last at", pose.push_t) + "; expected " + std::to_string(pushes));
    const std::string text = "P3 RESPAWN " + std::to_string((kWaitMs - down_for + 999) / 1000);
    if (coop_rs_first != text || coop_rs_n.load() != 0)
        found.fail(std::string("countdown \"") + coop_rs_first + "\" and " + std::to_string(coop_rs_n.load()) +
                   " more; expected \"" + text + "\"");
    check_others_up(found);
}

// After the wait: back beside player 1, his maximum the players' of the
// start; the countdown gone.
void check_back_up(const vavodo_test::FakeCall&, Findings& found) {
    const uint32_t p1 = coop_hero_n(0), p3 = coop_hero_n(2);
    if (p3 < 0x10000 || p1 < 0x10000) {
        found.fail("player 3's character " + hex(p3));
        return;
    }
    check_back_beside_player_one(p1, p3, found);
    if (static_cast<int32_t>(rd32(p3 + kMaxHealth)) != kPlayersMaximum)
        found.fail(hex_line("maximum health", rd32(p3 + kMaxHealth)));
    if (coop_rs_first[0] != 0 || coop_rs_n.load() != 0) found.fail(std::string("countdown \"") + coop_rs_first + "\"");
    check_others_up(found);
}

TEST(PlantedGameCoopDown, AnEnemysDamageTakesPlayerThreeDownAndHeRespawns) {
    struct Row {
        const char* what;
        StopPoint stop;
        bool respawned;
    };
    Row rows[] = {{"the damage", {kDamageOperation, 0, check_taken_down}, false},
                  {"while he is down", {kHeroUpdate, 0, check_lying_down}, false},
                  {"after his respawn", {kHeroUpdate, 0, check_back_up}, true}};
    rows[0].stop.after_return = true;
    rows[1].stop.nth = kUpdatesWhileHeIsDown;
    rows[2].stop.nth = kUpdatesAfterHisRespawn;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlantedGame game;
        plant_level_of_the_downs(game);
        game.plant_enemy_damage();
        GameRun run(game);
        const RunSwitches four(
            four_player_switches(run.folder(), kNewGameScript, "0 100000 LX 30000\n",
                                 {{"MK_LOCKSTEP", "1"}, {"MK_COOP_RESPAWN", std::to_string(kWaitMs)}}));
        const RunOutcome out = run.run_to(row.stop);
        EXPECT_TRUE(out.clean()) << out.report();
        // One blow of the guard, on player 3, past his health; the respawn
        // logs the live extra player as P2.
        const std::string damage = std::to_string(scaled_damage());
        const std::string hit = "[COOPDEATH] hit on P3: health " + std::to_string(kPlayersHealth) + ", damage " +
                                damage + " -> " + damage + " (down at 1)\n";
        EXPECT_EQ(count_of(out.log, "[COOPDEATH] hit on P"), 1u) << out.report();
        EXPECT_EQ(count_of(out.log, hit), 1u) << hit;
        EXPECT_EQ(count_of(out.log, "[COOPDEATH] P2 respawned beside P1"), row.respawned ? 1u : 0u) << out.report();
        for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    }
}

}  // namespace
