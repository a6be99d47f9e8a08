// The ranged fight, the shot it and the test drivers share, and the aiming
// test driver. Not built yet: each declines (unless a test tells it to take
// the pad), so the driver falls through to the behaviours after it.
#include "mods/coop_combat/bots/bot_driver.h"

namespace {
enum Fight { kRanged = 3, kShoot = 4, kAimTest = 5 };  // bits of the test record
int answer(Fight fight) {
    g_bot_fights_for_tests.calls[fight]++;
    return (g_bot_fights_for_tests.takes >> fight) & 1;
}
}  // namespace

int coop_bot_ranged(coop_bot_frame* f, unsigned char*) {
    if (!answer(kRanged)) return 0;
    f->enemy = g_bot_fights_for_tests.sets.enemy;
    f->enemy_d2 = g_bot_fights_for_tests.sets.enemy_d2;
    f->mode = g_bot_fights_for_tests.sets.mode;
    f->quiet = g_bot_fights_for_tests.sets.quiet;
    if (g_bot_fights_for_tests.sets.how) s_bot_how = g_bot_fights_for_tests.sets.how;
    return 1;
}
int coop_bot_shoot(unsigned char*, uint32_t shooter, uint32_t target, int fire) {
    g_bot_fights_for_tests.shooter = shooter;
    g_bot_fights_for_tests.target = target;
    g_bot_fights_for_tests.fire = fire;
    return answer(kShoot);
}
int coop_bot_aimtest(unsigned char*, uint32_t, uint32_t, uint32_t) { return answer(kAimTest); }
