// The per-frame HUD and overlay draw, where the modifications' per-frame
// work runs around the game's own HUD, and the HUD pre-pass.
#include "mods/coop/coop_frame_driver.h"
#include "mods/coop/coop_probe_frame.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/hud/hud_state.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/vavodo.h"

uint64_t mk_hud_drawn_ms;

// The alternative HUD places its elements, the frame hook, the co-op probe
// and director run, the clock is stamped, and the co-op HUD wraps the game's
// draw; the alternative HUD restores its elements last, only when it moved
// some. Every step runs whatever the one before did.
void sub_000CF450() {
    const int moved = mk_e3hud_predraw();
    mk_framelog();
    mk_coopprobe_frame();
    mk_coop_frame();
    mk_hud_drawn_ms = mk_sim_tick();
    mk_coop_hud_pre();
    sub_000CF450_gen();
    mk_coop_hud_post();
    if (moved) mk_e3hud_postdraw();
}

// The HUD pre-pass: the alternative HUD's pre-HUD hook, then the game's.
void sub_000CCA50() {
    mk_e3hud_prehud();
    sub_000CCA50_gen();
}
