/*
 * Connects netplay to the running game and holds the netplay record. The net_game functions are
 * the default targets of the record's port; they read and write guest memory at fixed addresses or
 * forward to other modules, so a record with another port can run without a guest. net_live picks
 * the record for the calling thread, and the mk_net getters read through it. Where a block or
 * object may not be mapped, its range is checked before it is touched.
 */
#include "mods/net/net_state.h"

#include <cstring>
#include <new>

#include "guest/core/controller_ports.h"
#include "kernel/file_services.h"
#include "input/keyboard.h"
#include "input/pad_state.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/menus/coop_select.h"
#include "mods/menus/menus_tick.h"
#include "mods/fixes/screen_tick.h"
#include "mods/menus/option_input.h"
#include "mods/net/frame_clock.h"
#include "mods/net/lockstep.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/save_handoff.h"
#include "mods/versus/vs_modes.h"
#include "platform/hostsync.h"
#include "runtime/guest_call.h"
#include "runtime/hook_word.h"
#include "runtime/guest_memory.h"
#include "window/notices.h"
#include "window/overlay_menu.h"

namespace {

// The game's words netplay reads.
constexpr uint32_t kScreenId = 0x4AD050, kLevelLoaded = 0x4AD020, kLevelRecord = 0x1BB2A4;
// The freeze word below, 0x4B8B84, is word 5 of this block, so writing six or more clock words
// also overwrites it.
constexpr uint32_t kClockBlock = 0x4B8B70;
// The play screen's pause: its object, bytes and the frame step's freeze word.
constexpr uint32_t kPlayScreen = 6, kScreenObject = 0x4AD054, kFreezeRequest = 0x4B8B84;
// Byte offsets from the play screen's object. kPauseShown is the highest, so one range check up to
// it covers all three.
constexpr uint32_t kConfirmShown = 0x0C, kPaused = 0x4DDC, kPauseShown = 0x4DDD;
constexpr uint32_t kSoundsResume = 0x000C35C0;
constexpr int kClockWords = 24;

// Null means this thread uses g_net.
thread_local constinit net_state* t_bound = nullptr;

}  // namespace

uint32_t net_game_screen() { return rd32(kScreenId); }
uint32_t net_game_level_loaded() { return rd32(kLevelLoaded); }
uint32_t net_game_level_now() { return rd32(kLevelRecord); }
uint32_t net_game_play_frames() { return mk_play_frames_ended; }
int net_game_movie_playing() { return xbox_MoviePlaying(); }
int net_game_scene_cam() { return coop_scene_cam(); }
void net_game_banner(const char* title, const char* text) { xbox_BannerSet(title, text); }
void net_game_online() {
    vavodo_hook_set(xbox_pad_net, net_pad_hook);
    xbox_gfxmenu_locked = 1;
}

// At most 24 words are moved: a count of 30 stops after 0x4B8BCC and leaves words[24] to words[29]
// as they were.
void net_game_clocks(uint32_t* words, int count, int write) {
    const int words_here = count < kClockWords ? count : kClockWords;
    for (int i = 0; i < words_here; i++) {
        const uint32_t at = kClockBlock + 4u * static_cast<uint32_t>(i);
        if (write) {
            wr32(at, words[i]);
        } else {
            words[i] = rd32(at);
        }
    }
}
// The filter runs even after a failed read and then starts from a zeroed state. The result still
// tells only whether the local read worked.
int net_game_local_pad(xbox_pad_state* state) {
    const bool read = xbox_InputGetStateLocal(0, state) == 0;
    if (!read) *state = xbox_pad_state{};
    if (const auto filter = vavodo_hook_get(xbox_pad_filter)) filter(0, state);
    return read ? 1 : 0;
}
void net_game_offline() {
    // The cast gives the null the hook's own pointer type.
    vavodo_hook_set(xbox_pad_net, static_cast<decltype(xbox_pad_net)>(nullptr));
    xbox_gfxmenu_locked = 0;
}
const char* net_game_p1_key() { return mk_net_p1_key(); }
int net_game_key_down(key_scan& scan, uint32_t vk) { return key_down(scan, vk); }
int net_game_scene() { return mk_net_scene_now(); }
int net_game_paused() { return mk_game_paused_now(); }
// The play screen's own leaving of the pause (sounds resumed, both lists
// hidden, the freeze word cleared, unpaused) less its frame step: this is
// the frame step, and online the step's length is player 1's.
void net_game_resume() {
    if (rd32(kScreenId) != kPlayScreen || !mk_game_paused_now()) return;
    const uint32_t screen = rd32(kScreenObject);
    // The object's address comes from guest memory, so the range is checked before the game's code
    // is called or a byte is written.
    if (!guest_range_mapped(screen, kPauseShown + 1)) return;
    mk_gcall(kSoundsResume, 0, 0, nullptr);
    wr8(screen + kPauseShown, 0);
    wr8(screen + kConfirmShown, 0);
    wr32(kFreezeRequest, 0);
    wr8(screen + kPaused, 0);
}
// What the pad poll reads and derives, up to the auto-repeat timers (which
// only an armed repeat, writing them first, reads).
void net_game_controls_release() {
    for (uint32_t port = 0; port < pad::kPorts; port++) {
        const uint32_t rec = pad::record(port);
        // Both loops below stay under kRepeatTimer, so this range covers every write; an unmapped
        // port is skipped and the others are still cleared.
        if (!guest_range_mapped(rec, pad::kRepeatTimer)) continue;
        for (uint32_t at = pad::kButtons; at < pad::kStickRaw + 8; at++) wr8(rec + at, 0);
        for (uint32_t at = pad::kStick; at < pad::kRepeatTimer; at += 4) wr32(rec + at, 0);
    }
    vs_pads_release();
}
int net_game_options_up() { return mk_opt_up(); }
void net_game_sleep(uint32_t ms) { hs_sleep(ms, false); }
// The caller's block must hold kNetSaveBytes (4520); it is filled on both paths.
void net_game_progress_get(uint8_t* block) {
    if (guest_range_mapped(kNetProgressBlock, kNetSaveBytes)) {
        mk_net_save_get(block, kNetProgressBlock, kNetSaveBytes);
    } else {
        std::memset(block, 0, kNetSaveBytes);
    }
}
void net_game_progress_put(const uint8_t* block) {
    if (guest_range_mapped(kNetProgressBlock, kNetSaveBytes)) mk_net_save_put(block, kNetProgressBlock, kNetSaveBytes);
}
// The co-op model's apply writes the hero's two records at their fixed places.
void net_game_upgrades(int hero, const uint8_t* progress, const uint8_t* upgrades) {
    // Heroes count from 1 and index the tables directly: hero 2's progress starts 1680 bytes in,
    // his upgrades 160. Both ranges are checked before the apply, so an unmapped one leaves both
    // records untouched.
    if (hero < 1 || hero > 4) return;
    const uint32_t h = static_cast<uint32_t>(hero);
    if (!guest_range_mapped(kNetHeroProgress + 840u * h, 840) || !guest_range_mapped(kNetHeroUpgrades + 80u * h, 80))
        return;
    mk_net_p2_upg_apply(h, progress, upgrades);
}
// Relaxed order is enough for a lone flag that publishes no other data.
void net_game_pad_block(int blocked) { __atomic_store_n(&xbox_pad_blocked, blocked ? 1u : 0u, __ATOMIC_RELAXED); }

constinit net_state g_net;

net_state& net_live() {
    return t_bound ? *t_bound : g_net;
}

// Only the pointer is kept: the record must outlive the binding.
void net_bind_thread(net_state* record) {
    t_bound = record;
}

// Stays 1 between levels too, since s_active is not consulted.
int mk_net_on() {
    const net_state& n = net_live();
    return n.s_role != 0 && n.s_lobby == 0;
}
int mk_net_me() { return net_live().s_me; }
int mk_net_players() { return net_live().s_np; }
int mk_net_active() { return net_live().s_active; }
uint32_t mk_net_entry() { return net_live().s_entry; }
float mk_net_step_dt() { return net_live().s_step_dt; }
int mk_net_chat_open() { return net_live().s_chat_open; }
int mk_net_menu_is_open() { return net_live().s_menu_open; }

// Sets these seven fields only; everything else keeps its earlier value.
void net_set_for_tests(const net_test_setup& setup) {
    net_state& n = net_live();
    n.s_role = setup.role;
    n.s_lobby = setup.lobby;
    n.s_me = setup.me;
    n.s_np = setup.players;
    n.s_entry = setup.meeting;
    n.s_active = setup.step_running;
    n.s_step_dt = setup.step_ms;
}

void net_reset_for_tests() {
    // In place: the record is too large for a temporary on the stack.
    net_state* n = &net_live();
    // Rebuilt at the same address, so a thread's binding stays valid. The port returns to the real
    // game's functions, so a test must install its fake again.
    n->~net_state();
    new (n) net_state();
}
