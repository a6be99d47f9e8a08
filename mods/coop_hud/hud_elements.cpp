// Element helpers: a text of an element's own, one element drawn at once,
// and the boss bars among the HUD lists.
#include "mods/coop_hud/coop_hud.h"

int32_t coop_bb_face[24];

void coop_el_text(uint32_t, const char*) {}
void coop_el_draw(uint32_t) {}
int coop_bossbar_any() { return 0; }

void coop_hud_elements_reset_for_tests() {
    for (int32_t& f : coop_bb_face) f = 0;
}
