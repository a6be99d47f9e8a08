// Binding a character as the player: the player and brain words, the held
// brain, the view set up on the new player and the movement history, queue
// and toggles started afresh. Co-op binds each extra player around its own
// view, so the view set-up works on whatever view the block holds.
#include "guest/characters/character.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace player_controls;

// (character): eax the character, 0 when it or its brain is missing; pops 4.
void sub_00099000_gen() {
    const uint32_t c = vavodo_arg(0);
    wr32(player_state::kPlayer, c);
    if (c == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t brain = rd32(c + character::kBrain);
    wr32(kBrain, brain);
    if (brain == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(brain + kBrainFlags, rd32(brain + kBrainFlags) | kBrainHeld);
    wr32(brain + kBrainField114, 0);
    // A level start whose camera record could not be allocated leaves no
    // view to set up; the rest of the binding stands.
    if (const uint32_t view = rd32(player_state::kCameraView); view != 0) {
        g_ecx = view;
        vavodo_call(sub_00068750, 0x00099001);
    } else {
        VAVODO_LOG_ONCE("[PLAYER] no camera record: the player is bound without a view set-up\n");
    }
    const uint32_t from = c + game_object::kPosition;
    for (uint32_t k = 0; k < 16; k += 4) {
        const uint32_t v = rd32(from + k);
        wr32(kLastPosition + k, v);
        wr32(kBoundPosition + k, v);
        for (uint32_t n = 0; n < kHistoryLength; n++) wr32(kHistory + 16 * n + k, v);
    }
    for (uint32_t n = 0; n < kHistoryLength; n++) wrf(kHistoryWeights + 4 * n, 1.0f);
    wr8(kLatchRelease, 0);
    wrf(kHurtClock, 1000.0f);
    for (uint32_t k = 0; k < 16; k += 4) wr32(kActionQueue + k, 0);
    wr8(kComboFlag, 0);
    wr8(kDoubling, 0);
    wr8(kFreeShots, 0);
    wr32(kFeedbackRequest, 0xFFFFFFFFu);
    g_eax = c;
    vavodo_ret(4);
}
