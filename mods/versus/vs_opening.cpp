// The versus frame's opening steps, each in the frame's order; they keep the
// match's bookkeeping straight before the arena rules run.
#include "mods/menus/menus_tick.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_opening.h"

#include <cmath>
#include <climits>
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
#include "mods/coop_combat/combat_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/movement_logs.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_stuck.h"
#include "mods/versus/vs_swing.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_voices.h"
#include "runtime/host_calls.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

namespace {

// The game's words.
constexpr uint32_t kControlLock = 0x0043B1B4, kLevelWord = 0x001BB2A4, kPortWord = 0x001CB8B4;
// Start and byte length of the record block; record_ok uses both to decide whether an address may
// be written.
constexpr uint32_t kRecords = 0x004AB598, kRecordsBytes = 6720;
// Five words of the game's own memory. keep_record builds the held experience from the third one;
// the rest are read for its log line.
constexpr uint32_t kThresholds[5] = {0x001B1108, 0x001B1114, 0x001B1120, 0x001B112C, 0x001B1138};
constexpr uint32_t kRecExp = 0x6C, kRecLevel = 0x78, kRecValue = 0x90;
constexpr int32_t kTopLevel = 9, kExpAbove = 9999;
constexpr int32_t kScreenPlay = 6;

// A character's fields.
constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kFacing = 0x70, kHealth = 0x2FC, kMaxHealth = 0x300,
                   kKind = 0x114, kFlags = 0x110, kState = 0x408, kFlags49C = 0x49C;
constexpr uint32_t kFoeKind = 3, kUpAgainBit = 0x40;
// The bytes a character must have mapped before its fields up to the word at 0x49C are read: 0x49C
// + 4 = 0x4A0.
constexpr uint32_t kFoeBytes = kFlags49C + 4;

// Level numbers that new_spots leaves alone, so their start spots stay as already set.
constexpr int32_t kTowerLevels[2] = {12, 13};
constexpr uint32_t kSpotSeedMul = 0x9E3779B1u, kSpotSeedAdd = 77;
constexpr float kFoeLift = 0.3f;

// Duration of a knock-back glide, and the distance used when a push carries no total of its own.
constexpr float kGlideMs = 380.0f, kKnockDist = 1.2f;
constexpr float kMusicGain = 0.45f, kSfxGain = 1.4f;
constexpr int kGuardPct = 6;
constexpr uint32_t kGuardBannerMs = 1200;
constexpr uint32_t kMusicWatchMs = 3000;
constexpr int kUnlockLines = 3, kMusicLines = 20;

// The steps' memories.
int s_unlock_lines;       // not per player
// s_mt 0 means no look has been taken yet; stored times have bit 0 set so that a clock reading of
// 0 cannot look like that.
uint32_t s_mt, s_mc;      // not per player: the music watch's last look and the mix count seen then
int s_music_lines;        // not per player
// The -1 start matches no held instance, so the first call of vs_port_hold goes to its latch
// branch.
int32_t s_port_lv = -1;   // not per player: the level instance of the held port
uint32_t s_port;          // not per player

// A switch is on whenever mk_getenv returns a string, whatever it says: a value of "0" still turns
// it on.
bool set(const char* name) { return mk_getenv(name) != nullptr; }
// Guest addresses below 0x10000, null among them, count as no character.
bool present(uint32_t c) { return c >= 0x10000u; }

// The fallback applies when the variable is unset. Text that does not start with a number parses
// as 0, not as the fallback.
float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}
// As with switch_float, set but unparsable text gives 0 rather than the fallback.
int switch_int(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}

int32_t level_number() { return static_cast<int32_t>(rd32(kLevelWord)); }

// --- 5: the restarts ------------------------------------------------------------------

void new_spots() {
    // Picks new start spots for both players into vs_spot. Each early return leaves the spots of
    // the previous start in place, so a restart still has somewhere to put the players.
    const int32_t level = level_number();
    if (set("MK_VS_FIXEDSTART") || level == kTowerLevels[0] || level == kTowerLevels[1]) return;
    // The level instance number is mixed in so that two instances with the same clock reading
    // still get different seeds.
    const uint32_t seed = (mk_rand_time() * kSpotSeedMul) ^ (coop_level_n + kSpotSeedAdd);
    float a[3];
    if (!mk_vs_random_spot(a, seed)) return;
    const float lift = vs_lift(), s = vs_spacing();
    vs_spot[0][0] = a[0];
    vs_spot[0][1] = a[1];
    vs_spot[0][2] = a[2] + lift;
    float b[3];
    // Player 2's spot is searched for around player 1's, with distances scaled from the spacing: a
    // spacing of 5 passes 3, 5 and 8.5. If the search fails or is switched off, vs_free_spot
    // chooses the place instead.
    if (!set("MK_VS_NOSPREAD") && mk_vs_spot_from(a[0], a[1], 0.6f * s, s, 1.7f * s, b)) {
        vs_spot[1][0] = b[0];
        vs_spot[1][1] = b[1];
        vs_spot[1][2] = b[2] + 0.5f * lift;
    } else {
        const uint32_t p1 = coop_first_char;
        // Without a readable player 1 the facing falls back to 0, 0 instead of reading unmapped
        // memory. The direction is passed on negated, so it points opposite to the way he faces.
        const float fx = fixes::there(p1, kFacing + 8) ? rdf(p1 + kFacing) : 0.0f;
        const float fy = fixes::there(p1, kFacing + 8) ? rdf(p1 + kFacing + 4) : 0.0f;
        vs_free_spot(p1, a[0], a[1], -fx, -fy, s, &vs_spot[1][0], &vs_spot[1][1]);
        vs_spot[1][2] = a[2] + lift;
    }
    mk_dbg("[VS] restart: player 1 at %.1f %.1f, player 2 at %.1f %.1f\n", double(vs_spot[0][0]),
           double(vs_spot[0][1]), double(vs_spot[1][0]), double(vs_spot[1][1]));
}

void foes_back() {
    // Putting enemies back is opt-in, and the off switch wins when both are set. The remembered
    // list must come from this level instance, since its character addresses mean nothing in
    // another one.
    if (!set("MK_VS_FOERESET") || set("MK_VS_NOFOERESET") || vs_nfoe0 <= 0 ||
        vs_foe0_level != static_cast<int32_t>(coop_level_n))
        return;
    const bool log2 = set("MK_VS_FOELOG2");
    int up_again = 0;
    for (int i = 0; i < vs_nfoe0 && i < kVsFoe0; i++) {
        const VsFoe0& f = vs_foe0[i];
        const uint32_t c = f.character;
        // The address may hold something else by now, so the class word and the kind must still
        // match what was remembered before anything is written there.
        if (!fixes::there(c, kFoeBytes) || rd32(c) != f.class_word || rd32(c + kKind) != kFoeKind) continue;
        if (log2)
            mk_dbg("[VSFOE2] %08X vt %08X state %u hp %d +49C %08X +110 %08X at %.1f %.1f %.1f\n", c, rd32(c),
                   rd32(c + kState), static_cast<int32_t>(rd32(c + kHealth)), rd32(c + kFlags49C), rd32(c + kFlags),
                   double(f.x), double(f.y), double(f.z));
        // Raised by 0.3 over the remembered height before placing.
        const float point[3] = {f.x, f.y, f.z + kFoeLift};
        vs_place(c, point);
        // Health and flag are looked at before mk_foe_revive is called, so the count reflects the
        // state the enemy was found in.
        if (static_cast<int32_t>(rd32(c + kHealth)) < 1 || (rd32(c + kFlags49C) & kUpAgainBit)) up_again++;
        mk_foe_revive(c, f.max_health);
    }
    mk_dbg("[VS] restart: %d enemies put back (%d of them up again)\n", vs_nfoe0, up_again);
}

// --- 7 to 11 --------------------------------------------------------------------------

bool record_ok(uint32_t r) { return r >= kRecords && r + kRecValue + 4 <= kRecords + kRecordsBytes; }

// Saves player 1's own experience, level and value once, then writes the top-level values on this
// and every later call. Being repeated each frame, the hold also overrides what the game writes in
// between.
void keep_record() {
    if (set("MK_VS_OWNEXP") || !record_ok(coop_rec_addr)) return;
    const uint32_t r = coop_rec_addr;
    // vs_xrec doubles as the "already saved" mark. Saving again on a later frame would store the
    // raised values over the player's own.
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
    // Experience is set 9999 above the third threshold: a threshold of 5000 would give 14999.
    wr32(r + kRecExp, rd32(kThresholds[2]) + static_cast<uint32_t>(kExpAbove));
    wrf(r + kRecValue, 0.0f);
}

// Moves each pushed hero along his push direction with a slowing curve. Every call works out the
// total distance due by now and adds just the part not yet applied, so other movement of the hero
// is kept and the result does not depend on the frame rate.
void glides(uint32_t now) {
    const float k = switch_float("MK_VS_KNOCKDIST", kKnockDist);
    // The order has to match the indexes of vs_push: player 1, player 2, then heroes 2 and 3.
    const uint32_t chars[4] = {coop_first_char, coop_p2, coop_hero_n(2), coop_hero_n(3)};
    for (int p = 0; p < 4; p++) {
        VsPush& g = vs_push[p];
        if (g.t0 == 0) continue;
        float f = static_cast<float>(now - g.t0) / kGlideMs;
        if (f > 1.0f) f = 1.0f;
        // Ease-out, 1 - (1 - f) squared: at 190 of 380 ms f is 0.5 and the curve gives 0.75, so a
        // push of 1.2 has covered 0.9, leaving 0.3 for the second half.
        const float d = (1.0f - (1.0f - f) * (1.0f - f)) * (g.total > 0.0f ? g.total : k);
        const uint32_t c = chars[p];
        if (fixes::there(c, kPos + 12) && d > g.done) {
            const float x = rdf(c + kPos) + g.dir_x * (d - g.done), y = rdf(c + kPos + 4) + g.dir_y * (d - g.done);
            wrf(c + kPos, x);
            wrf(c + kPos + 4, y);
            // The previous position gets the same point as the current one, so the two do not
            // differ by the glide's step.
            wrf(c + kPrevPos, x);
            wrf(c + kPrevPos + 4, y);
        }
        // Advanced even when the hero could not be moved, so a stretch missed while he was absent
        // is dropped and not made up in one jump.
        g.done = d;
        // A start time of 0 frees the slot. It is cleared after the move, so the last step still
        // reaches the full distance.
        if (f >= 1.0f) g.t0 = 0;
    }
}

// Both switches are read again on every call, and the gains are written again with them.
void gains() {
    xbox_apu_stream_gain = switch_float("MK_VS_MUSICGAIN", kMusicGain);
    xbox_apu_3d_gain = switch_float("MK_VS_SFXGAIN", kSfxGain);
}

// Turns a guard-break mark into damage, a banner and, if the health does not cover it, a down. It
// handles the first two players.
void broken_guards(uint32_t now) {
    const uint32_t chars[2] = {coop_first_char, coop_p2};
    for (int p = 0; p < 2; p++) {
        if (!vs_guard_broke[p]) continue;
        // Cleared before the checks below: a break noted outside a running round, or on a player
        // already down, is discarded instead of striking later.
        vs_guard_broke[p] = 0;
        const uint32_t c = chars[p];
        if (vs_state != 0 || !fixes::there(c, kMaxHealth + 4) || coop_down[p]) continue;
        const int32_t full = static_cast<int32_t>(rd32(c + kMaxHealth));
        // In 64 bits: the game's full health times the percentage may not fit.
        const int64_t wide = static_cast<int64_t>(full) * switch_int("MK_VS_GUARDPCT", kGuardPct) / 100;
        // With the default 6 percent, a full health of 1000 gives 60 damage; division drops the
        // fraction. The clamp keeps a large switch value from wrapping when narrowed.
        const int32_t damage = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : static_cast<int32_t>(wide);
        mk_vs_note_hit(p, damage, 0);
        vs_impact(c);
        const int32_t health = static_cast<int32_t>(rd32(c + kHealth));
        // The damage must be strictly less than the health left. At 60 health, 60 damage takes the
        // other branch.
        if (damage < health) {
            wr32(c + kHealth, static_cast<uint32_t>(health - damage));
        } else {
            // A beaten player stays at 1 health and is marked down with the time, rather than
            // having his health written as 0.
            wr32(c + kHealth, 1);
            coop_down[p] = 1;
            coop_down_t[p] = static_cast<int>(now);
        }
        char text[32];
        std::snprintf(text, sizeof text, "P%d GUARD BROKEN", p + 1);
        vs_say(text, kGuardBannerMs);
    }
}

// Compares the mixer's stream count between looks at least 3 s apart; a count that has not moved
// means no music was mixed in that time, and the track is started again.
void music_watch(uint32_t now) {
    if (set("MK_VS_NOMUSICWATCH") || !vs_music_g || vs_state != 0 || mk_game_paused_now() ||
        static_cast<int32_t>(rd32(fixes::kScreenId)) != kScreenPlay)
        return;
    // The first look has nothing to compare with and merely records the count.
    if (s_mt != 0 && coop_age(now, s_mt) < kMusicWatchMs) return;
    const uint32_t mixed = xbox_apu_stream_mixed.load();
    if (s_mt != 0 && mixed == s_mc) {
        vs_music_play();
        // The cap limits the log lines; the music is still restarted after the twentieth.
        if (s_music_lines < kMusicLines) {
            s_music_lines++;
            mk_dbg("[VS] music: silent 3 s in a round -- started again\n");
        }
    }
    // Bit 0 is set to keep the stored time apart from 0, the mark for no look yet.
    s_mt = now | 1;
    s_mc = mixed;
}

// --- the test and diagnostic switches ---------------------------------------------------

constexpr uint32_t kCameraWord = 0x0043B164, kCamLook = 0x40, kCamEye = 0x50;
// Pad records lie 332 bytes apart; move_log steps through them by port number.
constexpr uint32_t kPads = 0x006B2758, kPadBytes = 332, kButtons = 0x34;
constexpr uint32_t kModel = 0x3D0, kModelFlags = 0x208, kModelCentre = 0x214, kBody = 0x494, kBodyPos = 0xE8,
                   kWord3E0 = 0x3E0, kPropKind = 7;
constexpr uint32_t kPathmapTable = 0x004204B0;
constexpr uint32_t kVoiceTestMs = 2000, kDrawLogMs = 1000, kPmNearMs = 2000, kMoveLogMs = 300;
constexpr uint32_t kHeldMs = 2000, kHeldLineMs = 3000;
// kHeldStick2 is compared with the squared stick length, so 0.25 stands for a deflection of 0.5.
constexpr float kHeldStick2 = 0.25f, kHeldProgress = 0.3f, kFollowGap = 2.0f;
constexpr int kHeldLines = 30;
// Printed as player 2's distance when he has no readable position.
constexpr float kHeldRestart = -1.0f;

// Memory of the test switches between frames. All zero is the starting state: times of 0 mean not
// started, which is why the code stores them with bit 0 set.
struct Timers {
    uint32_t game_voice, voice, draw, pmnear, move;
    float move_x, move_y;
    bool props_done, tele_done;
    uint32_t tele_t0;
    // The held line: pushing since (0 not pushing), from where, the last line.
    uint32_t held_t0, held_line_t;
    float held_x, held_y;
    int held_lines;
};
Timers s_tests;  // not per player

// True on the first call and then once per interval. Asking uses up the turn, so callers test
// their other conditions first; otherwise a failed condition would cost a whole interval.
bool due(uint32_t& last, uint32_t now, uint32_t every) {
    if (last != 0 && coop_age(now, last) < every) return false;
    last = now | 1;
    return true;
}

bool at_position(uint32_t c) { return fixes::there(c, kPos + 12); }

// Player 1's stick: his pad record (a port above 3 reads the first record).
void p1_stick(float& x, float& y, uint32_t& port) {
    port = rd32(kPortWord);
    // The stick comes from vs_player_stick, while the port is handed back as the raw word, so
    // callers that index with it must limit it themselves.
    const VsStickXY stick = vs_player_stick(0);  // the automatic stick when on
    x = stick.x;
    y = stick.y;
}

void voice_tests(uint32_t now) {
    if (const char* id = mk_getenv("MK_VS_GAMEVOICETEST")) {
        const uint32_t camera = rd32(kCameraWord);
        if (fixes::there(camera, kCamEye + 12) && due(s_tests.game_voice, now, kVoiceTestMs)) {
            // The camera's eye is passed as three raw words, the float bits unchanged. The sound
            // id below is parsed with base 0, so it may be decimal or written with 0x.
            const uint32_t at[3] = {rd32(camera + kCamEye), rd32(camera + kCamEye + 4), rd32(camera + kCamEye + 8)};
            const uint32_t result =
                vs_game_sound_at(static_cast<uint32_t>(std::strtoul(id, nullptr, 0)), 1.0f, at);
            mk_dbg("[VS] game voice test: %08X\n", result);
        }
    }
    if (set("MK_VS_VOICETEST") && due(s_tests.voice, now, kVoiceTestMs))
        mk_dbg("[VS] voice test: %d\n", mk_vs_voice(vs_voice_name(0), 0, 1.0f));
}

// While a round runs, player 2 is put 2 units along x from player 1 on every frame, which
// overrides his own movement.
void follow(uint32_t p1, uint32_t p2) {
    if (!set("MK_VS_P2FOLLOW") || vs_state != 0 || !at_position(p1) || !at_position(p2)) return;
    const float point[3] = {rdf(p1 + kPos) + kFollowGap, rdf(p1 + kPos + 4), rdf(p1 + kPos + 8)};
    vs_place(p2, point);
}

void draw_log(uint32_t now) {
    if (!set("MK_VS_DRAWLOG") || !due(s_tests.draw, now, kDrawLogMs)) return;
    const uint32_t chars[2] = {coop_first_char, coop_p2};
    for (int p = 0; p < 2; p++) {
        const uint32_t c = chars[p];
        if (!fixes::there(c, kBody + 4)) continue;
        const uint32_t model = rd32(c + kModel), body = rd32(c + kBody);
        // Model and body are checked separately; whichever cannot be read is logged as zeros
        // instead of being followed.
        const bool m = fixes::there(model, kModelCentre + 12), b = fixes::there(body, kBodyPos + 12);
        mk_dbg("[VSDRAW] P%d at %.1f %.1f %.1f model %08X flags %08X centre %.1f %.1f %.1f body %08X at %.1f %.1f "
               "%.1f\n",
               p + 1, double(rdf(c + kPos)), double(rdf(c + kPos + 4)), double(rdf(c + kPos + 8)), model,
               m ? rd32(model + kModelFlags) : 0u, m ? double(rdf(model + kModelCentre)) : 0.0,
               m ? double(rdf(model + kModelCentre + 4)) : 0.0, m ? double(rdf(model + kModelCentre + 8)) : 0.0, body,
               b ? double(rdf(body + kBodyPos)) : 0.0, b ? double(rdf(body + kBodyPos + 4)) : 0.0,
               b ? double(rdf(body + kBodyPos + 8)) : 0.0);
    }
}

void prop_list() {
    if (!set("MK_VS_PROPLIST") || s_tests.props_done || vs_state != 0) return;
    // Set before the scan, so the list is printed once even if it turns out empty.
    s_tests.props_done = true;
    // The count is limited to the array's size before it is used as the loop bound.
    const int n = mk_nallobj < kAllObjects ? mk_nallobj : kAllObjects;
    for (int i = 0; i < n; i++) {
        const uint32_t o = mk_allobj[i];
        if (!fixes::there(o, kHealth + 4) || rd32(o + kKind) != kPropKind) continue;
        const int32_t hp = static_cast<int32_t>(rd32(o + kHealth));
        if (hp < 1 || hp > 99) continue;
        char name[64];
        coop_actor_name(o, name);
        mk_dbg("[PROPLIST] '%s' at %.1f %.1f %.1f hp %d\n", name, double(rdf(o + kPos)), double(rdf(o + kPos + 4)),
               double(rdf(o + kPos + 8)), hp);
    }
}

void teleport(uint32_t p1, uint32_t now) {
    const char* v = mk_getenv("MK_VS_P1TELE");
    if (!v || s_tests.tele_done || !at_position(p1)) return;
    float x = 0, y = 0, z = 0;
    unsigned ms = 0;
    // All four values are required, as in "10,20,3,5000": the point, then the delay in
    // milliseconds.
    if (std::sscanf(v, "%f,%f,%f,%u", &x, &y, &z, &ms) != 4) return;
    // The delay runs from the first frame on which player 1 has a readable position, not from
    // program start.
    if (!s_tests.tele_t0) s_tests.tele_t0 = now | 1;
    if (coop_age(now, s_tests.tele_t0) < ms) return;
    s_tests.tele_done = true;
    const float point[3] = {x, y, z};
    vs_place(p1, point);
    mk_dbg("[VS] test: player 1 put at %.1f %.1f %.1f\n", double(x), double(y), double(z));
}

// A cell coordinate from an offset and a cell size, any float taken safely
// (a value far outside every grid for what is not a number).
int cell_of(float offset, float size) {
    // Floor, not truncation: an offset of -0.5 with size 2 gives cell -1, where a plain cast would
    // give 0 and place the point inside the grid.
    const float q = std::floor(offset / size);
    // Written as a negated comparison because every comparison with a NaN is false; this way a
    // NaN, such as 0 / 0 from a zero cell size, takes this return and never reaches the cast.
    if (!(q > -1e6f)) return -1000000;
    return q < 1e6f ? static_cast<int>(q) : 1000000;
}

// The classes of the 7 x 7 cells around (x, y) in the table's first usable
// pathmap, rows from the top, 9 outside its grid.
void pm_near(uint32_t now) {
    if (!set("MK_VS_PMNEAR") || !due(s_tests.pmnear, now, kPmNearMs)) return;
    // Staying at -1 when no pathmap is usable makes every cell print as 9.
    int index = -1;
    for (int i = 0; i < 256 && index < 0; i++)
        if (vs_pm_usable(i)) index = i;
    const uint32_t chars[2] = {coop_first_char, coop_p2};
    for (int p = 0; p < 2; p++) {
        const uint32_t c = chars[p];
        if (!at_position(c)) continue;
        const float x = rdf(c + kPos), y = rdf(c + kPos + 4);
        // Seven rows of seven digits and six slashes are 55 characters; the 56th stays zero and
        // ends the string.
        char cells[7 * 8] = {};
        int k = 0;
        for (int dy = 3; dy >= -3; dy--) {
            for (int dx = -3; dx <= 3; dx++) {
                // The real classes run from 0 to 3, so 9 cannot be confused with one.
                int cls = 9;
                if (index >= 0) {
                    const uint32_t r = rd32(kPathmapTable + 4 * static_cast<uint32_t>(index));
                    const float size = static_cast<float>(static_cast<int32_t>(rd32(r + 0x68)));
                    const int32_t w = static_cast<int32_t>(rd32(r + 0x70)), h = static_cast<int32_t>(rd32(r + 0x74));
                    const int cx = cell_of(x - rdf(r + 0x48), size) + dx;
                    const int cy = cell_of(y - rdf(r + 0x4C), size) + dy;
                    // Tested before the read, so cells beyond the edge never turn into an address
                    // outside the table.
                    if (cx >= 0 && cy >= 0 && cx < w && cy < h)
                        cls = (rd8(rd32(r + 0x6C) + static_cast<uint32_t>(cy) * static_cast<uint32_t>(w) +
                                   static_cast<uint32_t>(cx)) >> 2) & 3;
                }
                cells[k++] = static_cast<char>('0' + cls);
            }
            if (dy > -3) cells[k++] = '/';
        }
        mk_dbg("[PMNEAR] P%d %.1f %.1f walk %d: %s\n", p + 1, double(x), double(y), vs_union_walk(x, y), cells);
    }
}

void move_log(uint32_t p1, uint32_t now) {
    if (!set("MK_VS_P1MOVELOG") || !fixes::there(p1, kState + 4) || !due(s_tests.move, now, kMoveLogMs)) return;
    float sx, sy;
    uint32_t port;
    p1_stick(sx, sy, port);
    const float x = rdf(p1 + kPos), y = rdf(p1 + kPos + 4);
    // Movement since the last logged line, not since the last frame. The first line after a reset
    // measures from 0, 0.
    const float mx = x - s_tests.move_x, my = y - s_tests.move_y;
    s_tests.move_x = x, s_tests.move_y = y;
    const uint32_t camera = rd32(kCameraWord);
    const bool cam = fixes::there(camera, kCamEye + 12);
    mk_dbg("[P1MOVE] state %u port %u stick %.2f %.2f buttons %08X moved %.2f %.2f | camera look %.1f %.1f eye %.1f "
           "%.1f | +110 %08X +3E0 %08X +49C %08X\n",
           rd32(p1 + kState), port, double(sx), double(sy), rd32(kPads + kPadBytes * (port > 3 ? 0 : port) + kButtons),
           double(mx), double(my), cam ? double(rdf(camera + kCamLook)) : 0.0,
           cam ? double(rdf(camera + kCamLook + 4)) : 0.0, cam ? double(rdf(camera + kCamEye)) : 0.0,
           cam ? double(rdf(camera + kCamEye + 4)) : 0.0, rd32(p1 + kFlags), rd32(p1 + kWord3E0),
           rd32(p1 + kFlags49C));
}

// Player 1 pushing his stick for more than 2 s without getting 0.3 away.
void held_line(uint32_t p1, uint32_t p2, uint32_t now) {
    Timers& s = s_tests;
    float sx, sy;
    uint32_t port;
    p1_stick(sx, sy, port);
    // Letting the stick go, being down or leaving the round ends the count, so the next push
    // starts from a new anchor.
    if (coop_down[0] || vs_state != 0 || !fixes::there(p1, kFoeBytes) || sx * sx + sy * sy <= kHeldStick2) {
        s.held_t0 = 0;
        return;
    }
    const float x = rdf(p1 + kPos), y = rdf(p1 + kPos + 4), z = rdf(p1 + kPos + 8);
    const float dx = x - s.held_x, dy = y - s.held_y;
    // Getting 0.3 away from the anchor counts as progress: the timer and the anchor both restart
    // from here. Distances are compared squared to avoid the root.
    if (!s.held_t0 || dx * dx + dy * dy >= kHeldProgress * kHeldProgress) {
        s.held_t0 = now | 1;
        s.held_x = x, s.held_y = y;
        return;
    }
    const uint32_t held = coop_age(now, s.held_t0);
    // A line needs more than 2 s held and at least 3 s since the last line, and stops after 30 in
    // all.
    if (held <= kHeldMs || s.held_lines >= kHeldLines || (s.held_line_t && coop_age(now, s.held_line_t) < kHeldLineMs))
        return;
    s.held_lines++;
    s.held_line_t = now | 1;
    float apart = kHeldRestart;
    if (at_position(p2)) {
        const float ax = rdf(p2 + kPos) - x, ay = rdf(p2 + kPos + 4) - y;
        apart = std::sqrt(ax * ax + ay * ay);
    }
    mk_dbg("[VS] player 1 held at %.2f %.2f %.2f for %.1f s, his stick %.2f %.2f (port %u): state %u +3E0 %08X +110 "
           "%08X +49C %08X, place last set from %08X | P2 %.1f away\n",
           double(x), double(y), double(z), double(held) / 1000.0, double(sx), double(sy), port, rd32(p1 + kState),
           rd32(p1 + kWord3E0), rd32(p1 + kFlags), rd32(p1 + kFlags49C), mk_p1_place_setter(), double(apart));
}

// follow and the two characters come first, so draw_log reads player 2 after he has been placed.
void test_switches(uint32_t now) {
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    follow(p1, p2);
    draw_log(now);
    prop_list();
    teleport(p1, now);
    pm_near(now);
    move_log(p1, now);
    held_line(p1, p2, now);
}

}  // namespace

// Clears the lock byte whenever it is found set on the play screen with player 1 present. It
// repeats on later calls if the game sets it again; the limit of three applies to the log.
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
    // A request that arrives before the match is set up is left pending and taken on a later call.
    if ((request != 1 && request != 2) || !(vs_have & 1)) return;
    // Cleared before the restart runs, so one request restarts once.
    mk_vs_restart_req = 0;
    vs_restart(request);
}

// Both kinds share the second half: downed players are respawned, new_spots fills vs_spot before
// vs_round_start begins the round, and the enemies are put back last. A match restart first wipes
// scores, round number and statistics.
void vs_restart(int request) {
    const bool round = request == 2;
    if (round) {
        // Takes the round number back by one, 3 to 2 for example, before vs_round_start is called
        // below; it is left alone at 0 and in other states.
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
    // One clock reading serves all the timed steps, so they agree on the moment within a frame.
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
    // With three players this covers hero 2, with four heroes 2 and 3.
    for (int slot = 1; slot <= players - 2 && slot <= 2; slot++) {
        const uint32_t c = coop_hero_n(slot + 1);
        // Player 2 was centred above, so a hero slot that holds the same character is skipped.
        if (present(c) && c != coop_p2) vs_model_centre(c);
    }
}

// Remembers the port seen at the start of play in a level instance and writes it back whenever the
// game's word differs later.
void vs_port_hold() {
    const uint32_t word = rd32(kPortWord);
    if (s_port_lv != static_cast<int32_t>(coop_level_n)) {
        // Nothing is latched until a round is running and the port is 0 to 3; until then the
        // game's word is left as it is.
        if (vs_state != 0 || word > 3) return;
        s_port_lv = static_cast<int32_t>(coop_level_n);
        s_port = word;
        mk_dbg("[VS] player 1's controller: port %u\n", word);
        return;
    }
    // The word is also left alone while coop_depth is odd.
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
    s_tests = {};
}
