// The player and world update overrides: player 1's step, then one step per
// extra player in his slot, then the view of the chosen player's camera.
#include "mods/coop/coop_step.h"

#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/coop_wrap.h"
#include "mods/net/net_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

uint32_t coop_view_p1cam;
uint32_t coop_view_put;

namespace {

using coop_words::kCameraActor;
using coop_words::kPlayer;
using coop_words::kPrimaryPort;

constexpr uint32_t kPlayerUpdate = 0x0009C380;
// The player globals the gate line prints.
constexpr uint32_t kGate = 0x0043B1B4, kUpCounter = 0x001B0C44, kParkedCounter = 0x0043B1B8;
constexpr uint32_t kDownCounter = 0x001B0C48, kExpiry = 0x0043B194, kControlsOff = 0x0043B1C0;
constexpr int kScreenLines = 10;

uint32_t s_gate_last[3];  // not per player: index 2 is shared by every extra player
int s_screen_n;           // not per player

// Player 1's camera back in the guest camera pointer. Only while that still
// holds the camera the view step put there: a level left in between has put
// its own camera there, and the held one lies in memory the new level reuses.
void camera_back() {
    if (!coop_view_p1cam) return;
    if (rd32(kCameraActor) == coop_view_put) wr32(kCameraActor, coop_view_p1cam);
    coop_view_p1cam = 0;
    coop_view_put = 0;
}

}  // namespace

void sub_0009C380() {
    const int mode = coop_mode();
    if (mode != 0 && coop_p2) coop_gate_log(1);
    camera_back();
    // Player 1's own step between his method hooks; with MK_COOP_P1ON2 (and
    // an extra player in play) he reads port 1 meanwhile, and the port word
    // comes back whatever the step did to it. The hooks run in every mode.
    const uint32_t port = rd32(kPrimaryPort);
    const bool on_port_1 = coop_p2 && mk_getenv("MK_COOP_P1ON2");
    if (on_port_1) wr32(kPrimaryPort, 1);
    mk_coop_p1_pre(rd32(kPlayer), kPlayerUpdate);
    sub_0009C380_gen();
    mk_coop_p1_post();
    if (on_port_1) wr32(kPrimaryPort, port);
    if (mode == 0) return;
    const int n = coop_nx();
    for (int i = 0; i < n; i++) {
        coop_slot_set(i);
        coop_9c380_after();
    }
    coop_slot_set(0);
    // Online the view follows the whole world update (its override).
    if (mk_net_on()) return;
    coop_view_after();
}

void sub_000F2FF0() {
    camera_back();
    sub_000F2FF0_gen();
    if (g_eax != 0 && mk_getenv("MK_SCRWATCH") && s_screen_n < kScreenLines) {
        s_screen_n++;
        mk_dbg("[SCREEN] the world's update: %08X\n", g_eax);
    }
    if (mk_net_on() && coop_mode() != 0) coop_view_after();
}

void coop_gate_log(int index) {
    if (index < 1 || index > 2) return;
    const uint32_t now = coop_now();
    if (now - s_gate_last[index] < 1000) return;
    s_gate_last[index] = now;
    mk_dbg("[COOPGATE] P%d step: dt %.4f  43B1B4 %u  1B0C44 %.3f  43B1B8 %.3f  1B0C48 %.3f  43B194 %.3f  43B1C0 %u  "
           "player %08X port %u\n",
           index, static_cast<double>(rdf(g_esp + 4)), rd8(kGate), static_cast<double>(rdf(kUpCounter)),
           static_cast<double>(rdf(kParkedCounter)), static_cast<double>(rdf(kDownCounter)),
           static_cast<double>(rdf(kExpiry)), rd8(kControlsOff), rd32(kPlayer), rd32(kPrimaryPort));
}

int coop_rend_since(uint32_t object, uint32_t since, uint32_t* value) {
    const int n = coop_rend_n < kCoopRendMax ? coop_rend_n : kCoopRendMax;
    for (int i = 0; i < n; i++) {
        if (coop_rend_o[i] != object || coop_rend_t[i] == 0) continue;
        if (static_cast<int32_t>(coop_rend_t[i] - since) < 0) continue;
        *value = coop_rend_v[i];
        return 1;
    }
    return 0;
}

void coop_player_update_reset_for_tests() {
    coop_view_p1cam = coop_view_put = 0;
    coop_zero(s_gate_last);
    s_screen_n = 0;
}
