// Empty until written.
#include "mods/versus/vs_round.h"

void vs_round_start() {}
int vs_px_start(int) { return 0; }
float vs_lift() { return 8.0f; }
float vs_spacing() { return 42.0f; }
void vs_round_reset_for_tests() {}
