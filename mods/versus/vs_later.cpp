// Versus functions whose rules come later: empty bodies that record their calls.
#include "mods/versus/vs_later.h"

vs_later_record g_vs_later;  // not per player

// Its body comes with the hit rules (swing judging, shots, the Sylvar's impacts).
void vs_impact(uint32_t character) {
    g_vs_later.impacts++;
    g_vs_later.impact_character = character;
}
