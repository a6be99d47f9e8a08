// Empty until written.
#include "mods/versus/vs_edge.h"

void vs_edge_guard() {}
void vs_edge_reset_for_tests() {}
