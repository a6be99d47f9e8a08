// The versus frame's opening steps, each in the frame's order; they keep the
// match's bookkeeping straight before the arena rules run.
#include "mods/versus/vs_opening.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/apu.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_swing.h"
#include "mods/versus/vs_sylvar.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"

namespace {

// The game's words.
constexpr uint32_t kControlLock = 0x0043B1B4, kLevelWord = 0x001BB2A4, kPortWord = 0x001CB8B4;
constexpr uint32_t kRecords = 0x004AB598, kRecordsBytes = 6720;
constexpr uint32_t kThresholds[5] = {0x001B1108, 0x001B1114, 0x001B1120, 0x001B112C, 0x001B1138};
constexpr uint32_t kRecExp = 0x6C, kRecLevel = 0x78, kRecValue = 0x90;
constexpr int32_t kTopLevel = 9, kExpAbove = 9999;
constexpr int32_t kScreenPlay = 6;

// A character's fields.
constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kFacing = 0x70, kHealth = 0x2FC, kMaxHealth = 0x300,
                   kKind = 0x114, kFlags = 0x110, kState = 0x408, kFlags49C = 0x49C;
constexpr uint32_t kFoeKind = 3, kUpAgainBit = 0x40;
constexpr uint32_t kFoeBytes = kFlags49C + 4;

constexpr int32_t kTowerLevels[2] = {12, 13};
constexpr uint32_t kSpotSeedMul = 0x9E3779B1u, kSpotSeedAdd = 77;
constexpr float kFoeLift = 0.3f;

constexpr float kGlideMs = 380.0f, kKnockDist = 1.2f;
constexpr float kMusicGain = 0.45f, kSfxGain = 1.4f;
constexpr int kGuardPct = 6;
constexpr uint32_t kGuardBannerMs = 1200;
constexpr uint32_t kMusicWatchMs = 3000;
constexpr int kUnlockLines = 3, kMusicLines = 20;

// The steps' memories.
int s_unlock_lines;       // not per player
uint32_t s_mt, s_mc;      // not per player: the music watch's last look and the mix count seen then
int s_music_lines;        // not per player
int32_t s_port_lv = -1;   // not per player: the level instance of the held port
uint32_t s_port;          // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool present(uint32_t c) { return c >= 0x10000u; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}
int switch_int(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}

int32_t level_number() { return static_cast<int32_t>(rd32(kLevelWord)); }

// --- 5: the restarts ------------------------------------------------------------------

void new_spots() {
    const int32_t level = level_number();
    if (set("MK_VS_FIXEDSTART") || level == kTowerLevels[0] || level == kTowerLevels[1]) return;
    const uint32_t seed = (mk_rand_time() * kSpotSeedMul) ^ (coop_level_n + kSpotSeedAdd);
    float a[3];
    if (!mk_vs_random_spot(a, seed)) return;
    const float lift = vs_lift(), s = vs_spacing();
    vs_spot[0][0] = a[0];
    vs_spot[0][1] = a[1];
    vs_spot[0][2] = a[2] + lift;
    float b[3];
    if (!set("MK_VS_NOSPREAD") && mk_vs_spot_from(a[0], a[1], 0.6f * s, s, 1.7f * s, b)) {
        vs_spot[1][0] = b[0];
        vs_spot[1][1] = b[1];
        vs_spot[1][2] = b[2] + 0.5f * lift;
    } else {
        const uint32_t p1 = coop_first_char;
        const float fx = fixes::there(p1, kFacing + 8) ? rdf(p1 + kFacing) : 0.0f;
        const float fy = fixes::there(p1, kFacing + 8) ? rdf(p1 + kFacing + 4) : 0.0f;
        vs_free_spot(p1, a[0], a[1], -fx, -fy, s, &vs_spot[1][0], &vs_spot[1][1]);
        vs_spot[1][2] = a[2] + lift;
    }
    mk_dbg("[VS] restart: player 1 at %.1f %.1f, player 2 at %.1f %.1f\n", double(vs_spot[0][0]),
           double(vs_spot[0][1]), double(vs_spot[1][0]), double(vs_spot[1][1]));
}

void foes_back() {
    if (!set("MK_VS_FOERESET") || set("MK_VS_NOFOERESET") || vs_nfoe0 <= 0 ||
        vs_foe0_level != static_cast<int32_t>(coop_level_n))
        return;
    const bool log2 = set("MK_VS_FOELOG2");
    int up_again = 0;
    for (int i = 0; i < vs_nfoe0 && i < kVsFoe0; i++) {
        const VsFoe0& f = vs_foe0[i];
        const uint32_t c = f.character;
        if (!fixes::there(c, kFoeBytes) || rd32(c) != f.class_word || rd32(c + kKind) != kFoeKind) continue;
        if (log2)
            mk_dbg("[VSFOE2] %08X vt %08X state %u hp %d +49C %08X +110 %08X at %.1f %.1f %.1f\n", c, rd32(c),
                   rd32(c + kState), static_cast<int32_t>(rd32(c + kHealth)), rd32(c + kFlags49C), rd32(c + kFlags),
                   double(f.x), double(f.y), double(f.z));
        const float point[3] = {f.x, f.y, f.z + kFoeLift};
        vs_place(c, point);
        if (static_cast<int32_t>(rd32(c + kHealth)) < 1 || (rd32(c + kFlags49C) & kUpAgainBit)) up_again++;
        mk_foe_revive(c, f.max_health);
    }
    mk_dbg("[VS] restart: %d enemies put back (%d of them up again)\n", vs_nfoe0, up_again);
}

// --- 7 to 11 --------------------------------------------------------------------------

bool record_ok(uint32_t r) { return r >= kRecords && r + kRecValue + 4 <= kRecords + kRecordsBytes; }

void keep_record() {
    if (set("MK_VS_OWNEXP") || !record_ok(coop_rec_addr)) return;
    const uint32_t r = coop_rec_addr;
    if (vs_xrec == 0) {
        vs_xrec = r;
        vs_x6c = static_cast<int32_t>(rd32(r + kRecExp));
        vs_x78 = static_cast<int32_t>(rd32(r + kRecLevel));
        vs_x90 = rdf(r + kRecValue);
        int32_t t[5];
        for (int i = 0; i < 5; i++) t[i] = static_cast<int32_t>(rd32(kThresholds[i]));
        mk_dbg("[VS] player 1's record %08X kept (experience %d, level %d, the level's %.0f): at the top level for "
               "the match | thresholds %d %d %d %d / %d %d %d\n",
               r, vs_x6c, vs_x78, double(vs_x90), t[0], t[1], t[2], t[3], t[2], t[3], t[4]);
    }
    wr32(r + kRecLevel, static_cast<uint32_t>(kTopLevel));
    wr32(r + kRecExp, rd32(kThresholds[2]) + static_cast<uint32_t>(kExpAbove));
    wrf(r + kRecValue, 0.0f);
}

void glides(uint32_t now) {
    const float k = switch_float("MK_VS_KNOCKDIST", kKnockDist);
    const uint32_t chars[4] = {coop_first_char, coop_p2, coop_hero_n(2), coop_hero_n(3)};
    for (int p = 0; p < 4; p++) {
        VsPush& g = vs_push[p];
        if (g.t0 == 0) continue;
        float f = static_cast<float>(now - g.t0) / kGlideMs;
        if (f > 1.0f) f = 1.0f;
        const float d = (1.0f - (1.0f - f) * (1.0f - f)) * (g.total > 0.0f ? g.total : k);
        const uint32_t c = chars[p];
        if (fixes::there(c, kPos + 12) && d > g.done) {
            const float x = rdf(c + kPos) + g.dir_x * (d - g.done), y = rdf(c + kPos + 4) + g.dir_y * (d - g.done);
            wrf(c + kPos, x);
            wrf(c + kPos + 4, y);
            wrf(c + kPrevPos, x);
            wrf(c + kPrevPos + 4, y);
        }
        g.done = d;
        if (f >= 1.0f) g.t0 = 0;
    }
}

void gains() {
    xbox_apu_stream_gain = switch_float("MK_VS_MUSICGAIN", kMusicGain);
    xbox_apu_3d_gain = switch_float("MK_VS_SFXGAIN", kSfxGain);
}

void broken_guards(uint32_t now) {
    const uint32_t chars[2] = {coop_first_char, coop_p2};
    for (int p = 0; p < 2; p++) {
        if (!vs_guard_broke[p]) continue;
        vs_guard_broke[p] = 0;
        const uint32_t c = chars[p];
        if (vs_state != 0 || !fixes::there(c, kMaxHealth + 4) || coop_down[p]) continue;
        const int32_t full = static_cast<int32_t>(rd32(c + kMaxHealth));
        const int32_t damage = full * switch_int("MK_VS_GUARDPCT", kGuardPct) / 100;
        mk_vs_note_hit(p, damage, 0);
        vs_impact(c);
        const int32_t health = static_cast<int32_t>(rd32(c + kHealth));
        if (damage < health) {
            wr32(c + kHealth, static_cast<uint32_t>(health - damage));
        } else {
            wr32(c + kHealth, 1);
            coop_down[p] = 1;
            coop_down_t[p] = static_cast<int>(now);
        }
        char text[32];
        std::snprintf(text, sizeof text, "P%d GUARD BROKEN", p + 1);
        vs_say(text, kGuardBannerMs);
    }
}

void music_watch(uint32_t now) {
    if (set("MK_VS_NOMUSICWATCH") || !vs_music_g || vs_state != 0 || mk_game_paused_now() ||
        static_cast<int32_t>(rd32(fixes::kScreenId)) != kScreenPlay)
        return;
    if (s_mt != 0 && coop_age(now, s_mt) < kMusicWatchMs) return;
    const uint32_t mixed = xbox_apu_stream_mixed.load();
    if (s_mt != 0 && mixed == s_mc) {
        vs_music_play();
        if (s_music_lines < kMusicLines) {
            s_music_lines++;
            mk_dbg("[VS] music: silent 3 s in a round -- started again\n");
        }
    }
    s_mt = now | 1;
    s_mc = mixed;
}

// --- the test and diagnostic switches ---------------------------------------------------

void voice_tests(uint32_t) {}
void test_switches(uint32_t) {}

}  // namespace

void vs_controls_unlock() {
    if (set("MK_VS_KEEPSTART") || !present(coop_first_char)) return;
    const uint8_t lock = rd8(kControlLock);
    if (lock == 0 || static_cast<int32_t>(rd32(fixes::kScreenId)) != kScreenPlay) return;
    wr8(kControlLock, 0);
    if (s_unlock_lines < kUnlockLines) {
        s_unlock_lines++;
        mk_dbg("[VS] t %u controls unlocked (43B1B4 was %u, state %d)\n", coop_now(), unsigned(lock), vs_state);
    }
}

void vs_restart_requests() {
    const int request = mk_vs_restart_req;
    if ((request != 1 && request != 2) || !(vs_have & 1)) return;
    mk_vs_restart_req = 0;
    vs_restart(request);
}

void vs_restart(int request) {
    const bool round = request == 2;
    if (round) {
        if (vs_round > 0 && (vs_state == 0 || vs_state == 3)) vs_round--;
    } else {
        vs_score[0] = vs_score[1] = 0;
        for (int32_t& s : mk_vs_ffa_score) s = 0;
        vs_round = 0;
        vs_last_win = -1;
        vs_text[0] = 0;
        std::memset(mk_vs_st, 0, sizeof mk_vs_st);
    }
    if (coop_down[0]) coop_respawn(0);
    if (coop_down[1]) coop_respawn(1);
    new_spots();
    vs_round_start();
    foes_back();
    if (round)
        mk_dbg("[VS] the round restarted (the pause menu's Restart Round): round %d, P1 %d - %d P2, a new start\n",
               vs_round, vs_score[0], vs_score[1]);
    else
        mk_dbg("[VS] the match restarted (the pause menu's Restart Match)\n");
}

void vs_gate_opening() {
    const uint32_t now = coop_now();
    keep_record();
    glides(now);
    gains();
    broken_guards(now);
    voice_tests(now);
    music_watch(now);
    test_switches(now);
}

void vs_model_centring() {
    vs_model_centre(coop_first_char);
    vs_model_centre(coop_p2);
    if (coop_mode() != 3) return;
    const int players = mk_coop_nplayers();
    for (int slot = 1; slot <= players - 2 && slot <= 2; slot++) {
        const uint32_t c = coop_hero_n(slot + 1);
        if (present(c) && c != coop_p2) vs_model_centre(c);
    }
}

void vs_port_hold() {
    const uint32_t word = rd32(kPortWord);
    if (s_port_lv != static_cast<int32_t>(coop_level_n)) {
        if (vs_state != 0 || word > 3) return;
        s_port_lv = static_cast<int32_t>(coop_level_n);
        s_port = word;
        mk_dbg("[VS] player 1's controller: port %u\n", word);
        return;
    }
    if (word == s_port || (coop_depth & 1) || set("MK_VS_NOPORTHOLD")) return;
    mk_dbg("[VS] player 1's controller port changed to %u (round %d): back to %u\n", word, vs_round, s_port);
    wr32(kPortWord, s_port);
}

void vs_opening_reset_for_tests() {
    s_unlock_lines = 0;
    s_mt = s_mc = 0;
    s_music_lines = 0;
    s_port_lv = -1;
    s_port = 0;
}
