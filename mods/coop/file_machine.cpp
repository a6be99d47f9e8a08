#include "mods/coop/coop_file_machine.h"

#include "mods/coop/coop_state.h"

uint32_t coop_machine_from_file(const char*) { return 0; }

void coop_file_machine_reset_for_tests() {}
