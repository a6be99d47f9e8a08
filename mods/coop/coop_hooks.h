// The hooks around a game method run for a player: every player-context
// wrapper, the player update and the co-op combat's own wrappers call
// mk_coop_p1_pre just before the game's method and mk_coop_p1_post just
// after it, inside the context. They keep a stack of frames, one per nested
// method, so that a post closes exactly the frame its pre opened. Game
// thread only.
#pragma once
#include <cstdint>

// Frames in use. Frames 0 to 63 hold data; deeper calls still count.
extern int coop_p1d;
constexpr int kCoopHookFrames = 64;

// The health guard of a frame: the guarded character (0 none) and its health
// before the blow, which the game's damage runs against raised by 100000.
struct coop_hook_guard {
    uint32_t object;
    int32_t saved;
};
extern coop_hook_guard coop_hpg[kCoopHookFrames];
// The last-hero scaling of a frame: the character (0 none), its health
// before the blow divided by the factor, and the factor.
struct coop_hook_scale {
    uint32_t object;
    int32_t before;
    float factor;
};
extern coop_hook_scale coop_hps[kCoopHookFrames];
// The depth whose post clears the weapon phase (coop_phase).
extern int coop_s1d;
// The guest function of the outermost frame when it runs on player 1's
// character outside any context (0 else), and his x and y before it.
extern uint32_t coop_p1fn;
extern float coop_p1pre[2];

// `self` is the method's guest `this` at the call, `guest_fn` the method.
void mk_coop_p1_pre(uint32_t self, uint32_t guest_fn);
// Closes the innermost frame; the result is not used.
uint32_t mk_coop_p1_post();

// The enemy-damage factor of the co-op difficulty: MK_COOP_DMGSCALE as a
// number when set, else 0.75, 1.0, 1.75, 1.75 for difficulties 0 to 3 and
// 1.0 for any other.
float coop_dmg_scale();

// Tests only: when set, called inside the frame at every pre (post 0, after
// the frame opened) and post (post 1, before it closes) with the frame's
// object and function (0, 0 for a frame deeper than 63), so that a test sees
// the slot, the depths and the guest globals each hook runs in.
using coop_hook_probe_fn = void (*)(int post, uint32_t self, uint32_t guest_fn);
extern coop_hook_probe_fn coop_hook_probe;

// Tests only: depth, frames and the probe back to the start.
void coop_hooks_reset_for_tests();
