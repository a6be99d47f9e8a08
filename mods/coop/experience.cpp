// Kill credit and experience of several players.
#include "mods/coop/coop_experience.h"

void coop_kill_by(int, uint32_t) {}
void coop_xph_note() {}
void coop_ckpt_note() {}
void coop_experience_reset_for_tests() {}
