// The versus frame's count of a hero's frames, a stand-in for tests until
// the versus frame counts them itself: the record of the hero, his window
// rolled by vs_pl_roll (the co-op combat's push undo reads the records).
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_state.h"
#include "runtime/placeholders.h"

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
