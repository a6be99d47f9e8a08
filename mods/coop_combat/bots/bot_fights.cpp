// The creature, troll and ranged fights and the shooting they share.
// Not built yet: each declines (unless a test tells it to take the pad), so
// the driver falls through to the behaviours after it.
#include "mods/coop_combat/bots/bot_driver.h"

coop_bot_fight_record g_bot_fights_for_tests;  // not per player

namespace {
enum Fight { kVersus, kBoss, kTroll, kRanged, kShoot, kAimTest };
int answer(Fight fight) {
    g_bot_fights_for_tests.calls[fight]++;
    return (g_bot_fights_for_tests.takes >> fight) & 1;
}
int answer(Fight fight, coop_bot_frame* f) {
    if (!answer(fight)) return 0;
    f->enemy = g_bot_fights_for_tests.sets.enemy;
    f->enemy_d2 = g_bot_fights_for_tests.sets.enemy_d2;
    f->mode = g_bot_fights_for_tests.sets.mode;
    f->quiet = g_bot_fights_for_tests.sets.quiet;
    if (g_bot_fights_for_tests.sets.how) s_bot_how = g_bot_fights_for_tests.sets.how;
    return 1;
}
}  // namespace

int coop_bot_boss(coop_bot_frame* f, unsigned char*) { return answer(kBoss, f); }
int coop_bot_troll(coop_bot_frame* f, unsigned char*) { return answer(kTroll, f); }
int coop_bot_ranged(coop_bot_frame* f, unsigned char*) { return answer(kRanged, f); }
int coop_bot_shoot(unsigned char*, uint32_t shooter, uint32_t target, int fire) {
    g_bot_fights_for_tests.shooter = shooter;
    g_bot_fights_for_tests.target = target;
    g_bot_fights_for_tests.fire = fire;
    return answer(kShoot);
}
int coop_bot_aimtest(unsigned char*, uint32_t, uint32_t, uint32_t) { return answer(kAimTest); }
