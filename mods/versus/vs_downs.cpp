// Empty until written.
#include "mods/versus/vs_downs.h"

void vs_down_mark() {}
void vs_down_voices() {}
void vs_flee() {}
void vs_health_cap() {}
void vs_get_up() {}
void vs_kills_frame() {}
void vs_board_frame() {}
void vs_downs_reset_for_tests() {}
