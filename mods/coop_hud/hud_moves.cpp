// Moving the game's top-right elements and boss bars out of player 2's
// corner for one draw.
#include "mods/coop_hud/coop_hud.h"
#include "runtime/env.h"

namespace {

int s_move_on = -1;  // MK_COOP_HUDNOMOVE read once; global

}  // namespace

int coop_hud_move_on() {
    if (s_move_on < 0) s_move_on = mk_getenv("MK_COOP_HUDNOMOVE") ? 0 : 1;
    return s_move_on;
}
void coop_hud_move_top_right() {}
void coop_hud_move_boss_bars() {}

void coop_hud_moves_reset_for_tests() { s_move_on = -1; }
