// The pause toggle's two flag routines over the four cutscene players: a
// scene that took over the player is paused and resumed through flag 0x200
// instead of the frame-step request.
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

// Pauses every playing player that took over the player: eax 3, edx 0x200,
// cl 4 on return (the loop's last values; nobody reads them).
void sub_00018080() {
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t o = object(k);
        if (rd32(o + kState) == kPlaying && (rd32(o + kFlags) & kFlagTakeOver))
            wr32(o + kFlags, rd32(o + kFlags) | kFlagPaused);
    }
    g_eax = kPlaying;
    g_edx = kFlagPaused;
    g_ecx = (g_ecx & ~0xFFu) | kPlayers;
    vavodo_ret();
}

// Resumes: clears 0x200 on all four players, playing or not. eax is the mask,
// ecx player 0's new flags.
void sub_000180F0() {
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t o = object(k);
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagPaused);
    }
    g_eax = ~kFlagPaused;
    g_ecx = rd32(object(0) + kFlags);
    vavodo_ret();
}
