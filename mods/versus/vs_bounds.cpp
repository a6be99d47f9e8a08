// Empty until written.
#include "mods/versus/vs_bounds.h"

void vs_leash() {}
void vs_gates() {}
void vs_bounds_reset_for_tests() {}
