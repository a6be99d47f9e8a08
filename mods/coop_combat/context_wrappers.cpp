// The co-op combat's player-context wrappers of the damage path: the lookup
// in the game's data table B that the damage method makes, the damage method
// and the message handler. Each runs its body in the context of the player
// who owns `this` with the method hooks around it, so that a blow through
// the game's own damage method reaches the hooks' health guard. The damage
// method adds the fire hurt filter, the impossible difficulty, the damage
// percentages and the reward mark; the message handler its logs and the
// versus push undo. Game thread only.
#include "mods/coop_combat/context_wrappers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/gfx_settings.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/coop_wrap.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_pushloop.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

coop_fire_skip_state coop_fire_skip = {-1, 0};  // not per player

namespace {

constexpr uint32_t kLookup = 0x0006CAB0, kDamage = 0x00084220, kMessage = 0x00085340;
constexpr uint32_t kGate = 0x004ACBAC;        // the level's gate object
constexpr uint32_t kFireReturn = 0x000B8A78;  // inside the damage-over-time handler
constexpr uint32_t kFireKind = 7;
constexpr int32_t kGuard = 100000;  // the first blow's raise of the health

// Character fields.
constexpr uint32_t kPosition = 0xF0, kRole = 0x114, kHealth = 0x2FC, kMaximum = 0x300, kState = 0x408,
                   kBrain = 0x494, kLastAttacker = 0x4BC, kAward = 0x526;
constexpr uint32_t kCharacterBytes = 0x634;  // up to the last word the push undo keeps
constexpr uint32_t kEnemy = 3;

// A guest pointer to an object: [0x10000, 0x88000000), with all `bytes`
// read through it below the top.
bool character_at(uint32_t p) { return coop_span_ok(p, kCharacterBytes); }

uint32_t stack_word(uint32_t offset) { return rd32(g_esp + offset); }
bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }

int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
void set_health(uint32_t c, int64_t h) { wr32(c + kHealth, static_cast<uint32_t>(static_cast<int32_t>(h))); }

float distance_3d(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPosition) - rdf(b + kPosition);
    const float dy = rdf(a + kPosition + 4) - rdf(b + kPosition + 4);
    const float dz = rdf(a + kPosition + 8) - rdf(b + kPosition + 8);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
float distance_xy(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPosition) - rdf(b + kPosition);
    const float dy = rdf(a + kPosition + 4) - rdf(b + kPosition + 4);
    return std::sqrt(dx * dx + dy * dy);
}

// --- the damage method ------------------------------------------------------------

COOP_PP(int, s_coop4_lines, 0);
COOP_PP(int, s_first_blow_lines, 0);
COOP_PP(int, s_second_blow_lines, 0);
COOP_PP(int, s_damage_lines, 0);
COOP_PP(int, s_gate_log, -1);      // MK_GATELOG: -1 not read yet
COOP_PP(int, s_row_taken, -2);     // the "damage_taken" setting: -2 not looked up yet
COOP_PP(int, s_row_enemy, -2);     // the "enemy_damage" setting

// Whether player `player` (2 to 4) was seen entering a damage plane of this
// level near enough to `self` for a fire hurt to be his.
bool near_a_plane(int player, uint32_t self) {
    const int n = coop_ndmgbox[player] < 0 ? 0 : coop_ndmgbox[player] > kCoopPlaneNotes ? kCoopPlaneNotes
                                                                                         : coop_ndmgbox[player];
    for (int i = 0; i < n; i++) {
        const coop_plane_note& note = coop_dmgbox[player][i];
        if (coop_span_ok(note.plane, kPosition + 12) && distance_3d(note.plane, self) <= note.distance + 4.0f) return true;
    }
    return false;
}

// A damage-over-time hurt of an extra player's own character that did not
// come from a fire he stands in: the game burns every character in a fire's
// range, and the extra players' fires are the planes they entered.
bool fire_hurt_dropped(uint32_t self) {
    if (coop_fire_skip.off < 0) coop_fire_skip.off = set("MK_COOP_FIREKEEP") ? 1 : 0;
    if (coop_fire_skip.off || !clone_mode() || mk_vs_on() || self < 0x10000u) return false;
    if (stack_word(8) != kFireKind) return false;
    const int player = mk_coop_player_of(self);
    if (player < 2 || player > 4 || !character_at(self)) return false;
    bool from_fire = false;
    for (uint32_t i = 0; i < 32 && !from_fire; i++) from_fire = stack_word(4 * i) == kFireReturn;
    if (!from_fire) return false;
    if (coop_dmgbox_lv != coop_level_n) return true;  // planes of another level count as none
    if (near_a_plane(player, self)) return false;
    const uint32_t before = coop_fire_skip.n++;
    if (before < 10 || coop_fire_skip.n % 1024 == 0)
        mk_dbg("[COOPFIRE] player %d out of the fire: its hurt (%d) not taken\n", player,
               static_cast<int32_t>(stack_word(4)));
    return true;
}

void coop4_log(uint32_t self, int entered, int32_t h) {
    if (!set("MK_COOP4LOG") || !character_at(self)) return;
    const int player = mk_coop_player_of(self);
    if (player < 2 || s_coop4_lines >= 40) return;
    s_coop4_lines++;
    mk_dbg("[COOP4DMG] 84220 on P%d (slot %d, coop_p2 %08X, sw %d, depth %d) hp %d args %08X %08X\n", player,
           coop_slot_cur, coop_p2, entered, coop_depth, h, stack_word(4), stack_word(8));
}

enum class impossible_blow { none, first, second };

// The impossible difficulty's first half on a hero: the first blow runs
// against a raised health, a second one (at half health or below) against 1.
// In clone mode with an extra player the hooks' hit guard settles instead,
// except on player 1 while the extra player is down.
impossible_blow impossible_arm(uint32_t self, uint32_t player1, int32_t h, int32_t m) {
    if (!character_at(self) || !mk_impossible()) return impossible_blow::none;
    const bool extra = coop_p2 != 0;
    if (self != player1 && !(extra && self == coop_p2)) return impossible_blow::none;
    if (clone_mode() && extra && !(self == player1 && coop_down[1] != 0)) return impossible_blow::none;
    if (h <= 0 || m <= 0) return impossible_blow::none;
    if (h > m / 2 + 1) {
        set_health(self, static_cast<int64_t>(h) + kGuard);
        return impossible_blow::first;
    }
    set_health(self, 1);
    return impossible_blow::second;
}

// The percentage of the hero or foe damage setting: the switch over the
// overlay's setting; 0 for none.
int damage_percentage(bool hero) {
    if (const char* v = mk_getenv(hero ? "MK_NET_DMGT" : "MK_NET_DMGE")) return std::atoi(v);
    int& row = hero ? s_row_taken : s_row_enemy;
    if (row == -2) row = xbox_GfxFind(hero ? "damage_taken" : "enemy_damage");
    return row >= 0 ? static_cast<int>(xbox_GfxGetF(row)) : 0;
}

void settle(uint32_t self, uint32_t player1, impossible_blow rule, int32_t h, int32_t m, int32_t c) {
    if (!character_at(self)) return;
    const int32_t left = health_of(self);
    if (rule == impossible_blow::first) {
        const int64_t d = static_cast<int64_t>(h) - left + kGuard;  // the blow the body dealt
        int64_t next = h;
        if (d > 0) {
            const int64_t after = h - d;
            next = after >= m / 2 ? m / 2 : after < 2 ? 1 : after;
            if (s_first_blow_lines < 20) {
                s_first_blow_lines++;
                mk_dbg("[IMPOSSIBLE] a blow of %d: health %d -> %d of %d\n", static_cast<int32_t>(d), h,
                       static_cast<int32_t>(next), m);
            }
        }
        set_health(self, next);
        return;
    }
    if (rule == impossible_blow::second) {
        if (left == 1) set_health(self, h);
        if (s_second_blow_lines < 20) {
            s_second_blow_lines++;
            mk_dbg("[IMPOSSIBLE] the second blow: health %d -> %d\n", h, left);
        }
        return;
    }
    if (c <= 0 || mk_vs_on()) return;
    const bool hero = self == player1 || (coop_p2 != 0 && self == coop_p2);
    const int v = damage_percentage(hero);
    if (v <= 0 || v == 100 || left <= 0 || c - left <= 0) return;
    const uint64_t part = static_cast<uint64_t>(static_cast<uint32_t>(v)) * static_cast<uint32_t>(c - left) / 100u;
    int64_t next = static_cast<int64_t>(c) - static_cast<int64_t>(part);
    if (next < 1) next = 1;  // a scaled blow never takes the last point
    set_health(self, next);
    if (s_damage_lines < 10) {
        s_damage_lines++;
        mk_dbg("[DAMAGE] %s: a blow of %d at %d%%: health %d -> %d\n", hero ? "a hero" : "an enemy", c - left, v, c,
               static_cast<int32_t>(next));
    }
}

// An enemy the live extra player hit gives its reward as if player 1 had.
void reward_mark(uint32_t self) {
    if (!clone_mode() || mk_vs_on() || set("MK_COOP_NOP2REWARD") || !character_at(self)) return;
    if (rd32(self + kRole) != kEnemy || coop_p2 < 0x10000u || rd32(self + kLastAttacker) != coop_p2) return;
    if (rd8(self + kAward) == 0) wr8(self + kAward, 1);
}

void gate_log(uint32_t self, const uint32_t (&kept)[5], int32_t c) {
    if (s_gate_log < 0) s_gate_log = set("MK_GATELOG") ? 1 : 0;
    if (!s_gate_log || !character_at(self) || self != rd32(kGate)) return;
    mk_dbg("[GATEHIT] t %u ra %08X args %08X %08X %08X %08X: %d -> %d\n", mk_game_ms, kept[0], kept[1], kept[2],
           kept[3], kept[4], c, health_of(self));
}

// --- the message handler ----------------------------------------------------------

int s_p1msg_lines;  // not per player
struct sender_place {
    uint32_t key, count;
};
sender_place s_senders[8];   // not per player
uint32_t s_posmsg_t;         // not per player: co-op clock of the last [POSMSG] line
bool s_posmsg_written;       // not per player
int s_vsplmsg_lines;         // not per player
uint32_t s_push_keys[16];    // not per player: the senders [VSPUSH] reported
int s_npush_keys;            // not per player

uint32_t sender_key(uint32_t ra, uint32_t type) { return ra ^ (type << 24); }

void p1msg_log(uint32_t type, uint32_t ra) {
    if (!set("MK_P1MSGLOG") || s_p1msg_lines >= 400) return;
    s_p1msg_lines++;
    mk_dbg("[P1MSG] t %u msg %X from %06X\n", coop_now(), type, ra);
}

void posmsg_log(uint32_t type, uint32_t message, uint32_t ra) {
    if (!set("MK_SETPOSLOG")) return;
    const uint32_t key = sender_key(ra, type);
    for (sender_place& place : s_senders) {
        if (place.count != 0 && place.key != key) continue;
        place.key = key;
        place.count++;
        break;
    }
    const uint32_t now = coop_now();
    if (s_posmsg_written && now - s_posmsg_t < 3001) return;
    s_posmsg_written = true;
    s_posmsg_t = now;
    const bool floats = coop_span_ok(message + 0x18, 12);
    mk_dbg("[POSMSG] msg %X data %08X pos %.1f %.1f %.1f; senders:", type, message,
           floats ? rdf(message + 0x18) : 0.0f, floats ? rdf(message + 0x1C) : 0.0f,
           floats ? rdf(message + 0x20) : 0.0f);
    for (const sender_place& place : s_senders) {
        if (place.count == 0) break;
        mk_dbg(" %06X x%u", place.key, place.count);
    }
    mk_dbg(" | stack %08X %08X %08X %08X %08X %08X\n", stack_word(12), stack_word(16), stack_word(20),
           stack_word(24), stack_word(28), stack_word(32));
}

// The words a small push moves, kept before the handler and written back
// when the push is undone.
constexpr uint32_t kPushWords[] = {0xF0,  0xF4,  0xF8,  0x90,  0x94,  0x98,  0x130, 0x134,
                                   0x138, 0x140, 0x144, 0x148, 0x628, 0x62C, 0x630};
constexpr uint32_t kBrainWords[] = {0xE8, 0xEC, 0xF0};
constexpr int kPushWordCount = sizeof kPushWords / sizeof kPushWords[0];

struct kept_place {
    int32_t health;
    uint32_t state;
    float x, y;
    uint32_t words[kPushWordCount];
    uint32_t brain;  // 0: its words not kept
    uint32_t brain_words[3];
};

// States in which a push is the game's own (thrown, knocked down, grabbed).
bool push_state(uint32_t s) { return s == 32 || (s >= 44 && s <= 49) || s == 52; }

bool arm_push_undo(uint32_t self, int player, kept_place& kept) {
    if (!mk_vs_on() || vs_state != 0 || player == 0 || !set("MK_VS_STUCKFIX")) return false;
    kept.state = rd32(self + kState);
    if (push_state(kept.state)) return false;
    kept.health = health_of(self);
    kept.x = rdf(self + kPosition);
    kept.y = rdf(self + kPosition + 4);
    for (int i = 0; i < kPushWordCount; i++) kept.words[i] = rd32(self + kPushWords[i]);
    const uint32_t brain = rd32(self + kBrain);
    kept.brain = brain >= 0x80000000u && brain < 0x88000000u - 0xF4u ? brain : 0;
    for (int i = 0; kept.brain && i < 3; i++) kept.brain_words[i] = rd32(brain + kBrainWords[i]);
    return true;
}

// Pushed on most frames of the last window and on many of this one.
bool pinned(const VsPushLoop& r) {
    return r.frames_prev >= 3 && r.pushes_prev * 10 >= r.frames_prev * 6 && (r.frames < 6 || r.pushes * 2 >= r.frames);
}

// A player pinned by repeated small pushes (two players pushing into each
// other) has each further small push undone for a while.
void push_undo(uint32_t self, int player, uint32_t type, uint32_t ra, const kept_place& kept) {
    const uint32_t state = rd32(self + kState);
    if (health_of(self) != kept.health || push_state(state)) return;
    const float dx = rdf(self + kPosition) - kept.x, dy = rdf(self + kPosition + 4) - kept.y;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 > 1e-6f && d2 < 0.09f)) return;
    const int i = vs_pl_find(self);
    if (i < 0) return;
    VsPushLoop& r = vs_pl[i];
    const uint32_t now = coop_now();
    const bool test = set("MK_VS_PLTEST");
    vs_pl_roll(i);
    r.pushes++;
    if (test && s_vsplmsg_lines < 80) {
        s_vsplmsg_lines++;
        const float other = player == 1 && character_at(coop_p2) ? distance_xy(self, coop_p2) : -1.0f;
        mk_dbg("[VSPLMSG] P%d msg %X from %06X moved %.3f state %u->%u other %.1f away\n", player, type, ra,
               std::sqrt(d2), kept.state, state, other);
    }
    vs_pl_roll(i);
    if (pinned(r) && (r.moved < 1.25f || test)) r.stuck_t = now | 1;
    vs_pl_roll(i);
    if (!pinned(r) || r.stuck_t == 0 || coop_age(now, r.stuck_t) > 2999) return;
    for (int k = 0; k < kPushWordCount; k++) wr32(self + kPushWords[k], kept.words[k]);
    for (int k = 0; kept.brain && k < 3; k++) wr32(kept.brain + kBrainWords[k], kept.brain_words[k]);
    const uint32_t key = sender_key(ra, type);
    for (int k = 0; k < s_npush_keys; k++)
        if (s_push_keys[k] == key) return;
    if (s_npush_keys >= 16) return;
    s_push_keys[s_npush_keys++] = key;
    mk_dbg("[VSPUSH] P%d moved %.2f by message %X from %06X in state %u: undone\n", player, std::sqrt(d2), type, ra,
           kept.state);
}

}  // namespace

// The lookup in the game's data table B: its callers leave the character
// they work on in ecx, whose context it runs in.
void sub_0006CAB0() { coop_wrap<kLookup, 11, sub_0006CAB0_gen>(); }

// The damage method: this = the character hit, [esp+4] the hurt, [esp+8] its kind.
void sub_00084220() {
    const uint32_t self = g_ecx;
    if (fire_hurt_dropped(self)) return vavodo_take_over(0, 8);
    const uint32_t player1 = rd32(coop_words::kPlayer);
    const bool object = character_at(self);
    const int32_t h = object ? health_of(self) : 0;
    const int32_t m = object ? static_cast<int32_t>(rd32(self + kMaximum)) : 0;
    const int entered = mk_coop_enter(self, kDamage);
    coop4_log(self, entered, h);
    const impossible_blow rule = impossible_arm(self, player1, h, m);
    const int32_t c = object ? health_of(self) : 0;
    const uint32_t kept[5] = {stack_word(0), stack_word(4), stack_word(8), stack_word(12), stack_word(16)};
    coop_wrap_hooked(kDamage, 25, sub_00084220_gen);
    reward_mark(self);
    gate_log(self, kept, c);
    settle(self, player1, rule, h, m, c);
    if (entered) mk_coop_leave();
}

// The message handler: this = the recipient, [esp+4] the type, [esp+8] the message.
void sub_00085340() {
    const uint32_t self = g_ecx, ra = stack_word(0), type = stack_word(4) & 0xFFFFu, message = stack_word(8);
    // A message or recipient that points at nothing leaves only the body.
    const bool objects = character_at(self) && coop_valid(message);
    const int player = objects ? mk_coop_player_of(self) : 0;
    if (player == 1) {
        p1msg_log(type, ra);
        posmsg_log(type, message, ra);
    }
    kept_place kept{};
    const bool armed = objects && arm_push_undo(self, player, kept);
    const int entered = mk_coop_enter(self, kMessage);
    coop_wrap_hooked(kMessage, 27, sub_00085340_gen);
    if (entered) mk_coop_leave();
    if (armed) push_undo(self, player, type, ra, kept);
}

void context_wrappers_reset_for_tests() {
    coop_fire_skip = {-1, 0};
    s_p1msg_lines = 0;
    std::memset(s_senders, 0, sizeof s_senders);
    s_posmsg_t = 0;
    s_posmsg_written = false;
    s_vsplmsg_lines = 0;
    std::memset(s_push_keys, 0, sizeof s_push_keys);
    s_npush_keys = 0;
}
