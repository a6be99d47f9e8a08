/*
 * Holds the timing switch and the current draw's running phase total.
 */
#include "gpu/draw_timing.h"

bool g_pt_on;
bool g_pt_read;
uint64_t g_pt_parts;

void pt_on_init() {
    g_pt_on = nv2a_perfrt_on();
    g_pt_read = true;
}

void pt_reset_for_tests() {
    g_pt_on = false;
    g_pt_read = false;
    g_pt_parts = 0;
}
