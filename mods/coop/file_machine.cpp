#include "mods/coop/coop_file_machine.h"

uint32_t coop_machine_from_file(const char*) { return 0; }
