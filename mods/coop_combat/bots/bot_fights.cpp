// The creature and troll fights.
// Not built yet: each declines (unless a test tells it to take the pad), so
// the driver falls through to the behaviours after it.
#include "mods/coop_combat/bots/bot_driver.h"

coop_bot_fight_record g_bot_fights_for_tests;  // not per player

namespace {
enum Fight { kBoss = 1, kTroll = 2 };  // bits of the test record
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
