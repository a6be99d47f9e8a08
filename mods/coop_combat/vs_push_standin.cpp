// Versus's push-record roll, a stand-in until versus has its own: the
// half-second window of each of the six records rolled on the co-op clock
// (the co-op combat's push undo reads them).
#include <cmath>

#include "mods/coop/coop_queries.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"

vs_pl_neighbour_record g_vs_pl_neighbours;

void vs_pl_roll(int i) {
    g_vs_pl_neighbours.rolls++;
    if (i < 0 || i >= kVsPushRecords) return;
    VsPushLoop& r = vs_pl[i];
    if (r.character < 0x10000u || r.character > 0x88000000u - 0xF8u) return;  // +0xF0..+0xF7 read
    const uint32_t now = coop_now();
    const uint32_t elapsed = now - r.window_t;
    if (elapsed < 500) return;
    const float x = rdf(r.character + 0xF0), y = rdf(r.character + 0xF4);
    if (elapsed <= 999) {
        r.pushes_prev = r.pushes;
        r.frames_prev = r.frames;
        const float dx = x - r.window_pos[0], dy = y - r.window_pos[1];
        r.moved = std::sqrt(dx * dx + dy * dy);
    } else {
        r.pushes_prev = r.frames_prev = 0;
        r.moved = 99.0f;
    }
    r.window_t = now;
    r.window_pos[0] = x;
    r.window_pos[1] = y;
    r.pushes = r.frames = 0;
}

int vs_pl_count_frame(uint32_t character) {
    if (character == 0) return -1;
    int i = 0;
    while (i < kVsPushRecords && vs_pl[i].character != character) i++;
    if (i == kVsPushRecords) {
        i = 0;
        while (i < kVsPushRecords && vs_pl[i].character != 0) i++;
        if (i == kVsPushRecords) return -1;
        vs_pl[i] = {};
        vs_pl[i].character = character;
    }
    vs_pl_roll(i);
    vs_pl[i].frames++;
    return i;
}
