// Downs and game over. A player whose health runs out goes down at 1 health
// while his respawn wait runs; when the last player standing falls, the game
// over begins and one character dies the game's own death (with its death
// camera) in player 1's context. The die-method override turns the game's
// deaths of player characters into downs in clone mode. Game thread only.
#include "mods/coop/coop_downs.h"

#include <cstdint>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/vavodo.h"

COOP_PP_GLOBAL(uint32_t, coop_p2w_vis[16], {});
COOP_PP_GLOBAL(int, coop_p2w_vis_n, 0);

namespace {

using coop_words::kCameraActor;
using coop_words::kPlayer;

constexpr uint32_t kHealth = 0x2FC;
constexpr uint32_t kObjectFlags = 0x110;
constexpr uint32_t kWeaponVisibleBits = 0x21000;
constexpr uint32_t kDeathCamera = 0x18B;   // byte of the camera: the death camera is allowed
constexpr uint32_t kEndStateWord = 0x4808;  // of the mission manager
constexpr uint32_t kEndStateOver = 5;
constexpr uint32_t kDieReturn = 0x000838E0;  // return address of our own die-method calls
constexpr uint32_t kRoundSettleMs = 3000;    // versus: die calls this soon after a round's start are stale
constexpr uint32_t kLevelNumber = 0x001BB2A4;

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool real(uint32_t p) { return p >= 0x10000u; }
bool versus() { return mk_vs_on() != 0; }
bool clone_mode() { return coop_mode() == 3; }
bool probing() { return on("MK_COOPPROBE") || on("MK_COOP"); }
bool game_over_began() { return (coop_gameover & 1) != 0; }

// The camera whose byte +0x18B allows the death camera, or 0 when the
// pointer is no record.
uint32_t camera() {
    const uint32_t c = rd32(kCameraActor);
    return c >= 0x10000u && c <= 0x87FFFFFFu ? c : 0u;
}

// Milliseconds since the first probe line of these overrides.
static bool s_probe_started;  // not per player
static uint32_t s_probe_t0;   // not per player
uint32_t probe_ms() {
    const uint32_t now = coop_now();
    if (!s_probe_started) s_probe_started = true, s_probe_t0 = now;
    return now - s_probe_t0;
}

// Each log's lines so far (per player, for the run).
struct down_log_counts {
    uint32_t p2_skipped, p2_stale, other_skipped, p1_twice, p1_stale, death_cam;
};
COOP_PP(down_log_counts, s_logs, {});

// A decimal count of milliseconds; false for a value with no digits.
bool parse_ms(const char* text, uint32_t& out) {
    uint64_t v = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        v = v * 10 + static_cast<uint64_t>(*text - '0');
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    out = static_cast<uint32_t>(v);
    return digits > 0;
}

// Versus: the fight runs and the round is old enough for a death to be this round's.
bool round_settled() {
    return vs_state == 0 && coop_age(coop_now(), vs_round_t0) >= kRoundSettleMs;
}

// The game's own die method on `character`, as if called from our site.
void die_for_real(uint32_t character) {
    g_ecx = character;
    vavodo_call(sub_000838E0_gen, kDieReturn);
}

void note_down(int i) {
    coop_down[i] = 1;
    coop_down_t[i] = static_cast<int>(coop_now());
}

}  // namespace

uint32_t coop_respawn_wait() {
    if (versus()) return 0xFFFFFFFFu;
    uint32_t ms = 0;
    if (const char* v = mk_getenv("MK_COOP_RESPAWN"); v && parse_ms(v, ms)) return ms;
    switch (mk_coop_setting(0)) {
        case 0: return 15000;
        case 2:
        case 3: return 45000;
        default: return 30000;
    }
}

uint32_t coop_respawn_wait_x() { return coop_respawn_wait(); }

uint32_t coop_down_time() {
    const uint32_t now = coop_now();
    if (coop_down[1]) return now - static_cast<uint32_t>(coop_down_t[1]);
    if (coop_down[0]) return now - static_cast<uint32_t>(coop_down_t[0]);
    return 0;
}

uint8_t coop_is_gameover() { return coop_gameover; }

void coop_p1_down_now() {
    if (coop_down[0]) return;
    if (!coop_x_up_any() || !real(coop_first_char) || game_over_began()) return;
    wr32(coop_first_char + kHealth, 1);
    note_down(0);
    mk_dbg("[COOPDEATH] P1 down (P2 alive): held at 1 health, respawn in %u ms\n", coop_respawn_wait());
}

void coop_p2_down_now() {
    if (coop_down[1] || game_over_began() || !real(coop_p2)) return;
    // His weapons' visibility, for the respawn to give back.
    const int n = coop_np2w < 0 ? 0 : coop_np2w > 16 ? 16 : coop_np2w;
    coop_p2w_vis_n = n;
    for (int i = 0; i < 16; i++) {
        const uint32_t o = i < n ? coop_p2w[i] : 0u;
        coop_p2w_vis[i] = real(o) ? rd32(o + kObjectFlags) & kWeaponVisibleBits : 0u;
    }
    note_down(1);
    wr32(coop_p2 + kHealth, on("MK_COOP_NOHPGUARD") ? 0u : 1u);
    if (versus()) return;
    if (!coop_down[0] || coop_x_up_any()) {
        mk_dbg("[COOPDEATH] P2 down: respawn in %u ms\n", coop_respawn_wait());
        return;
    }
    mk_dbg("[COOPDEATH] P2 down while P1 is down: game over (player 1's own death)\n");
    coop_last_p2 = on("MK_COOP_NOP2LASTCAM") ? 0 : 1;
    coop_p1_real_death();
}

void coop_p1_real_death() {
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    coop_gameover = 1;
    coop_gameover_t = coop_now();
    if ((coop_depth & 1) || rd32(kPlayer) != coop_first_char) {
        coop_real_death_pending = 1;
        mk_dbg("[COOPDEATH] game over: player 1's death queued (in player 2's context now)\n");
        return;
    }
    coop_real_death_pending = 0;
    // Without player 1's character there is no one to die (and no word to write).
    if (real(coop_first_char)) wr32(coop_first_char + kHealth, 0);
    if (const uint32_t cam = camera(); cam && rd8(cam + kDeathCamera) == 0 && !on("MK_COOP_NODEATHCAMON")) {
        wr8(cam + kDeathCamera, 1);
        mk_dbg("[COOPDEATH] game over: the level had the death cam off (camera +18B 0): on\n");
    }
    coop_real_death_done = 1;
    if (coop_last_p2 && real(coop_p2)) {
        const coop_own_context own = coop_own_enter();
        mk_dbg("[COOPDEATH] game over: player 2's death (die method, death cam, player %08X)\n", rd32(kPlayer));
        wr32(coop_p2 + kHealth, 0);
        die_for_real(coop_p2);
        coop_own_leave(own);
    } else {
        mk_dbg("[COOPDEATH] game over: player 1's death (die method, death cam)\n");
        if (real(coop_first_char)) die_for_real(coop_first_char);
    }
    vavodo_restore_gprs(saved);
}

int coop_p1_die_hook() {
    if (coop_gameover == 1 && coop_real_death_done && !on("MK_COOP_DIETWICE")) {
        if (s_logs.p1_twice++ < 4)
            mk_dbg("[COOPDEATH] game over: the level's own death of player 1 after ours, skipped (the death cam "
                   "started again: 18 s, Varn Hollow bot run)\n");
        return 1;
    }
    if (!real(coop_p2) || on("MK_COOP_NODEATH") || game_over_began()) return 0;
    const uint32_t p1 = coop_first_char;
    if (versus() && !on("MK_VS_STALEDIE")) {
        if (!round_settled()) {
            if (s_logs.p1_stale++ < 8)
                mk_dbg("[VS] die method on P1 at the round's start (health %d): last round's, ignored\n",
                       static_cast<int32_t>(rd32(p1 + kHealth)));
            return 1;
        }
        if (!coop_down[0]) note_down(0);
        wr32(p1 + kHealth, 1);
        return 1;
    }
    const int players = mk_coop_nplayers();
    if ((players > 2 && !coop_x_up_any()) || (players == 2 && coop_down[1])) {
        coop_gameover = 1;
        coop_gameover_t = coop_now();
        mk_dbg("[COOPDEATH] P1 down while every other player is down: game over (the game's own death)\n");
        return 0;
    }
    if (!coop_down[0]) {
        note_down(0);
        mk_dbg("[COOPDEATH] P1 down (P2 alive): no death; respawn in %u ms\n", coop_respawn_wait());
    }
    return 1;
}

namespace {

// Whether the die method on `c` is skipped (the character goes down instead).
bool skip_death(uint32_t c) {
    const uint32_t ra = rd32(g_esp);
    if (clone_mode() && c && c == coop_first_char) return coop_p1_die_hook() != 0;
    if (!c || !clone_mode()) return false;
    const bool p2_dies = on("MK_COOP_P2DIE");
    const int32_t health = static_cast<int32_t>(rd32(c + kHealth));
    if (c == coop_p2 && !p2_dies) {
        if (s_logs.p2_skipped++ < 4)
            mk_dbg("[COOPDEATH] die method on P2 (from %06X, health %d): skipped, he goes down for the respawn\n", ra,
                   health);
        if (!versus() || on("MK_VS_STALEDIE") || round_settled()) {
            if (!on("MK_COOP_DIENODOWN")) coop_p2_down_now();
        } else if (s_logs.p2_stale++ < 8) {
            mk_dbg("[VS] die method on P2 at the round's start (health %d): last round's, ignored\n", health);
        }
        return true;
    }
    if (!coop_first_char || versus() || c == coop_first_char || p2_dies) return false;
    const int slot = coop_slot_of(c);
    if (slot < 0 || coop_slot_actor(slot) != c) return false;
    if (s_logs.other_skipped++ < 8)
        mk_dbg("[COOPDEATH] die method on P%d (from %06X, health %d): skipped, he goes down for the respawn\n",
               mk_coop_player_of(c), ra, health);
    if (!on("MK_COOP_DIENODOWN")) {
        const int previous = coop_slot_cur;
        coop_slot_set(slot);
        coop_p2_down_now();
        coop_slot_set(previous);
    }
    return true;
}

}  // namespace

void sub_000838E0() {
    const uint32_t c = g_ecx;
    if (probing()) {
        const uint32_t cam = camera();
        mk_dbg("[COOP] %7u ms  hero die: actor %08X vt %08X player? %d hp %d deathcam %u caller %08X\n", probe_ms(), c,
               real(c) ? rd32(c) : 0u, c == rd32(kPlayer) ? 1 : 0,
               real(c) ? static_cast<int32_t>(rd32(c + kHealth)) : 0, cam ? rd8(cam + kDeathCamera) : 99u,
               rd32(g_esp));
    }
    if (skip_death(c)) {
        g_esp += 4;
        return;
    }
    g_ecx = c;
    sub_000838E0_gen();
}

void sub_000F1230() {
    const uint32_t state = vavodo_arg(0);
    if (state == kEndStateOver) coop_end_seen = 1;
    if (probing()) {
        const uint32_t mgr = g_ecx;
        mk_dbg("[COOP] %7u ms  end-state %u  (mgr %08X, was %d, caller %08X)\n", probe_ms(), state, mgr,
               real(mgr) ? static_cast<int32_t>(rd32(mgr + kEndStateWord)) : -1, rd32(g_esp));
    }
    sub_000F1230_gen();
}

void sub_000A3DE0() {
    const auto allowed = [] {
        const uint32_t cam = camera();
        return cam ? static_cast<int>(rd8(cam + kDeathCamera)) : -1;
    };
    const int before = allowed();
    sub_000A3DE0_gen();
    if (on("MK_COOP") && s_logs.death_cam < 40) {
        s_logs.death_cam++;
        mk_dbg("[COOPDEATH] @AllowDeathCam: camera +18B %d -> %d (level %u)%s", before, allowed(), rd32(kLevelNumber),
               "\n");
    }
}

void sub_00069130() {
    if (probing()) {
        const uint32_t cam = g_ecx;
        mk_dbg("[COOP] %7u ms  camera player-died: cam %08X deathcam %u\n", probe_ms(), cam,
               cam >= 0x10000u && cam <= 0x87FFFFFFu ? rd8(cam + kDeathCamera) : 99u);
    }
    sub_00069130_gen();
}

void coop_downs_reset_for_tests() {
    s_probe_started = false;
    s_probe_t0 = 0;
}
