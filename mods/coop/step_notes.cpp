// Notes of the extra player's step: the stance multipliers, the experience
// history and the checkpoint watch.
#include "mods/coop/coop_step_notes.h"

#include "mods/coop/coop_step.h"

float coop_stance[3];

void coop_stance_read() {}
void coop_xph_history() {}
void coop_ckpt_watch() {}

void coop_step_notes_reset_for_tests() {
    for (float& f : coop_stance) f = 0.0f;
}
