// The game's lock routine at 0x000E6080 does nothing here; its call from the
// end of the application frame is the screen tick, which runs every frame
// of the front end and of play.
#include "mods/fixes/screen_tick.h"

#include "audio/apu.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/pool_overrides.h"
#include "runtime/vavodo.h"
#include "window/game_window.h"
#include "window/window_messages.h"

int mk_coop_post_ph;

namespace {

int g_hud_was_hidden;
int g_tweaks_set = -1;  // MK_TWEAKS, read once

// Versus saved player 1's record fields; they go back once play is left.
void versus_record_back(uint32_t screen) {
    if (!vs_xrec || screen == fixes::kScreenPlay) return;
    mk_vs_exp_restore();
}

// The window's hot key hides the HUD: its flag is held at 0, and set again once.
void hud_hiding() {
    if (xbox_hud_hidden.load()) {
        wr8(fixes::kHudFlag, 0);
        g_hud_was_hidden = 1;
    } else if (g_hud_was_hidden) {
        wr8(fixes::kHudFlag, 1);
        g_hud_was_hidden = 0;
    }
}

// A port given here comes with its stick range taken as learnt: a game
// started by tweaks never saw the title, where the range is learnt, and the
// game's presence check drops a primary port without one, clearing the
// range with it, so the port would be lost again every frame (and in play
// the loss pauses the world).
void give_port(uint32_t port) {
    wr32(fixes::kPrimaryPort, port);
    wr8(fixes::kStickRangeComplete, 1);
}

// With tweaks in use, a game without a primary controller gets one: the
// test port of MK_COOP_P1PORT, else the first active port.
void controller_port() {
    if (g_tweaks_set < 0) g_tweaks_set = mk_getenv("MK_TWEAKS") ? 1 : 0;
    if (!g_tweaks_set) return;
    const char* test_port = mk_getenv("MK_COOP_P1PORT");
    if (rd32(fixes::kPrimaryPort) >= 4 && test_port && !(coop_depth & 1)) {
        // Only a port number is written: the word indexes the port records.
        if (fixes::digits_only(test_port) && fixes::switch_number(test_port) <= 3) {
            const uint32_t port = static_cast<uint32_t>(fixes::switch_number(test_port));
            give_port(port);
            mk_dbg("  [DEBUG] test: player 1's controller port -> %u\n", port);
        } else {
            VAVODO_LOG_ONCE("[DEBUG] MK_COOP_P1PORT %s is not a port\n", test_port);
        }
    }
    if (rd32(fixes::kPrimaryPort) < 4) return;
    for (uint32_t port = 0; port < 4; port++) {
        if (!rd32(fixes::port_active(port))) continue;
        give_port(port);
        mk_dbg("  [DEBUG] primary controller -> port %u\n", port);
        return;
    }
}

}  // namespace

void fixes::screen_tick_reset() {
    g_post_level = {};
    mk_coop_post_ph = 0;
    g_hud_was_hidden = 0;
    g_tweaks_set = -1;
    screen_diagnostics_reset();
}

uint32_t mk_play_frames_ended;

void mk_main_tick() {
    using namespace fixes;
    const uint32_t screen = rd32(kGameApp);
    if (screen == kScreenPlay) mk_play_frames_ended += 1;
    versus_record_back(screen);
    mk_pool_spill_release();
    if (screen == kScreenPlay) xbox_KeyScriptArm();
    if (!mk_vs_on()) {
        xbox_apu_stream_gain = 1.0f;
        xbox_apu_3d_gain = 1.0f;
    }
    hud_hiding();
    diagnostics_before_calls(screen);
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    diagnostics_pokes_and_dump();
    controller_port();
    coop_p2upg_tick(screen);
    post_level_reset_on_leave(screen);
    PostLevel& s = g_post_level;
    mk_coop_post_ph = s.ph;
    if (screen == kScreenShop && s.ph == 2 && rd32(kShopNext) == 0) s.p1shopseen = 1;
    if (clone_coop() && coop_p2 >= 0x10000 && !mk_getenv("MK_COOP_NOP2SCREENS")) {
        post_level_sequence(screen);
        post_level_trace(screen);
    }
    diagnostics_after_sequence(screen, saved);
}

// The lock: pops its return address; called from the end of the
// application frame, it runs the screen tick first.
void sub_000E6080() {
    if (rd32(g_esp) == fixes::kHostCallSite) mk_main_tick();
    g_esp += 4;
}
