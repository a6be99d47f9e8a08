// Empty until written.
#include "mods/versus/vs_setup.h"

void vs_match_setup() {}
void vs_late_starts() {}
void vs_setup_reset_for_tests() {}
