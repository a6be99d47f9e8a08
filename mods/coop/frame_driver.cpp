// The co-op frame driver: once per drawn frame, before the HUD clock is
// stamped (so mk_hud_drawn_ms still holds the previous HUD draw) and with
// slot 0 live, the control log, the controls given back when a cutscene left
// them taken, the netplay memory diff, the extra players' placed pickups and
// the once-a-second status report.
#include "mods/coop/coop_frame_driver.h"

#include <cstdint>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pickups.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/menus_tick.h"
#include "mods/net/frame_hash.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kControlsOff = 0x0043B1C0;  // byte: 1 = the player's controls are taken
constexpr uint32_t kBars = 0x001BAE60;         // the HUD bars word
constexpr uint32_t kBarsFn = 0x000CC3F0;       // the game's bar setter (this 0, one f32)
constexpr uint32_t kCutscenes[4] = {0x001D9990, 0x001DCA90, 0x001DFB90, 0x001E2C90};
constexpr uint32_t kCutscenePlaying = 3;
constexpr uint32_t kPlayScreen = 6;
constexpr int32_t kGiveBackMs = 6000;

bool cutscene_playing() {
    for (uint32_t state : kCutscenes)
        if (rd32(state) == kCutscenePlaying) return true;
    return false;
}

}  // namespace

// The driver runs once per frame with slot 0 live: its watches are the
// frame's, not a player's.
static int s_logged_byte = 99;         // not per player: control byte last logged
static uint32_t s_logged_bars = 99;    // not per player: bars word last logged
static uint32_t s_give_back_t0;        // not per player: give-back timer (clock | 1, 0 off)
static uint32_t s_report_last;         // not per player: clock of the last status report

namespace {

void control_log(uint32_t now) {
    if (!mk_getenv("MK_COOP_CTLLOG")) return;
    const int byte = rd8(kControlsOff);
    const uint32_t bars = rd32(kBars);
    if (byte == s_logged_byte && bars == s_logged_bars) return;
    s_logged_byte = byte;
    s_logged_bars = bars;
    const int cinematic = rd32(fixes::kScreenId) == kPlayScreen && cutscene_playing();
    mk_dbg("[COOPCTL] t %u control flag %u, bars %u, scene %d, cinematic %d\n", now, static_cast<unsigned>(byte),
           bars, mk_in_scene(), cinematic);
}

// When a cutscene ends with the game's controls still taken, they come back
// after 6 s of uninterrupted play with the HUD up.
void give_back_watch(uint32_t now) {
    if (mk_getenv("MK_COOP_KEEPNOCTL") || coop_mode() != 3) {
        s_give_back_t0 = 0;
        return;
    }
    if (mk_vs_on() || rd32(fixes::kScreenId) != kPlayScreen || !coop_p2_t0 || rd8(kControlsOff) != 1) {
        s_give_back_t0 = 0;
        return;
    }
    if (mk_in_scene() || cutscene_playing() || mk_game_paused_now()) {
        s_give_back_t0 = 0;
        return;
    }
    if (!s_give_back_t0) {
        s_give_back_t0 = now | 1;
        return;
    }
    if (static_cast<int32_t>(now - s_give_back_t0) < kGiveBackMs) return;
    s_give_back_t0 = 0;
    wr8(kControlsOff, 0);
    const uint32_t bars = rd32(kBars);
    const char* suffix = "";
    if ((bars & 0xFFFFFFFDu) == 0) {
        const float hidden = -1.0f;
        uint32_t arg;
        std::memcpy(&arg, &hidden, 4);
        mk_gcall(kBarsFn, 0, 1, &arg);
        suffix = ", the bars taken away";
    }
    mk_dbg("[COOPCTL] the controls still off 6 s after the cutscene, the HUD up (bars %u): given back%s\n", bars,
           suffix);
}

// Every extra player takes the level's placed pickups himself: the live
// slot's, then in clone mode the others', with the live slot given back.
void placed_pickups(int mode) {
    if (mode != 0 && coop_p2 >= 0x10000u) coop_p2_placed_pickups();
    const int players = mk_coop_nplayers();
    if (mode != 3 || players < 3) return;
    const int live = coop_slot_cur;
    for (int k = 1; k <= players - 2; k++) {
        coop_slot_set(k);
        if (coop_p2 >= 0x10000u) coop_p2_placed_pickups();
    }
    coop_slot_set(live);
}

}  // namespace

void mk_coop_frame() {
    const uint32_t now = coop_now();
    control_log(now);
    coop_ctl_test();
    give_back_watch(now);
    coop_test_atbomb();
    coop_test_p1tele();
    mk_netdiff_frame();
    placed_pickups(coop_mode());
    coop_test_move_name();
    coop_test_kills();
    if (coop_mode() == 0) return;
    if (now - s_report_last >= 1000u) {
        s_report_last = now;
        coop_status_report();
    }
}

void coop_frame_driver_reset_for_tests() {
    s_logged_byte = 99;
    s_logged_bars = 99;
    s_give_back_t0 = 0;
    s_report_last = 0;
}
