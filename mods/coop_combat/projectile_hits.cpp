// Shots between players and the projectile damage check.
#include "mods/coop_combat/projectile_hits.h"

coop_pn_rec coop_pn[kCoopShotNotes];
uint32_t coop_pn_i;
coop_pdmg_rec coop_pdmg[kCoopDamageChecks];

int coop_proj_pass() { return 0; }
void coop_pdmg_note(uint32_t, uint32_t) {}
void coop_pdmg_msg(uint32_t, int32_t) {}
