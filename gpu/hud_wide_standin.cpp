// Stand-ins for the head-up display placement: nothing is moved yet.
#include "gpu/hud_wide.h"

int s_hud_own;
hud_standin_calls g_hud_standin;

// Counts the call only.
int hud_own_piece(uint32_t, float, float, float, float) {
    g_hud_standin.own++;
    return 0;
}

// box holds the rectangle of the latest call; note tells how many calls there were.
void hud_note(float x0, float x1, float y0, float y1) {
    g_hud_standin.note++;
    g_hud_standin.box[0] = x0;
    g_hud_standin.box[1] = x1;
    g_hud_standin.box[2] = y0;
    g_hud_standin.box[3] = y1;
}

// Hands x back unchanged; last keeps the four arguments of the latest call.
float hud_wide_x(float x, float cx, float cy, float k) {
    g_hud_standin.wide++;
    g_hud_standin.last[0] = x;
    g_hud_standin.last[1] = cx;
    g_hud_standin.last[2] = cy;
    g_hud_standin.last[3] = k;
    return x;
}
