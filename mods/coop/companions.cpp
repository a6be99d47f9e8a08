#include "mods/coop/coop_step.h"

void coop_replace_allies() {}
