#include "mods/coop/coop_copies.h"

uint32_t coop_oc_svvm = 0;
uint32_t coop_oc_svh[kCoopOcSavedWords] = {};
uint32_t coop_oc_svs[kCoopOcSavedArgs] = {};
int coop_oc_svn = 0;

void coop_oc_after(uint32_t, vavodo_fn, uint32_t, int) {}
uint32_t coop_oc_weapon(uint32_t, int) { return 0; }
void coop_copies_watch() {}
void coop_copies_reset_for_tests() {}
