// The method hooks around a game method run for a player. A blow on a
// player is measured between its pre and post: the game's own damage runs
// against a health raised by 100000 (the guard), and the post turns it into
// the co-op blow (difficulty factor, Impossible, versus rules) and a down at
// 1 health instead of a death. The last hero standing takes scaled damage.
// Each nested method has its own frame, so a post undoes exactly its pre.
#include "mods/coop/coop_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_round.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_foes.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_swing.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

using coop_words::kPlayer;

// The depth of nested hooked calls. A pre takes frame coop_p1d and then raises it; the matching
// post works on coop_p1d - 1.
int coop_p1d;                           // not per player: frames of the call in progress
// The health before the lift, by frame. Object 0 means that the frame has no guard.
coop_hook_guard coop_hpg[kCoopHookFrames];  // not per player
// The reduced health and its factor for a last-hero blow, by frame; object 0 means none.
coop_hook_scale coop_hps[kCoopHookFrames];  // not per player
// The depth whose post ends coop_phase, so a nested call's post can't end it early.
int coop_s1d;                           // not per player
// The function of the outermost call when that runs on player 1 in his own context, else 0.
uint32_t coop_p1fn;                     // not per player
float coop_p1pre[2];                    // not per player
coop_hook_probe_fn coop_hook_probe;     // not per player

namespace {

constexpr uint32_t kFnWeaponStats = 0x0008C850;
constexpr uint32_t kFnTakeDamage = 0x00084220;
constexpr uint32_t kFnUpdate = 0x000843F0;
constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300, kRole = 0x114;
// The lift keeps the game from seeing a death and lets the damage be read back. Health 80 becomes
// 100080; if the game leaves 100050, the blow was 80 + 100000 - 100050 = 30.
constexpr int32_t kGuardLift = 100000;

struct hook_frame {
    uint32_t self, guest_fn;
};
hook_frame s_frames[kCoopHookFrames];  // not per player

// Per slot: the log budgets and the extra player's gate-log timer.
COOP_PP(int, s_wstats_lines, 0);
COOP_PP(int, s_enemy_lines, 0);
COOP_PP(int, s_hit_lines, 0);
COOP_PP(int, s_level_lines, 0);
COOP_PP(int, s_last_hero_lines, 0);
COOP_PP(int, s_death_lines, 0);
COOP_PP(int, s_kick_lines, 0);
COOP_PP(int, s_absorb_lines, 0);
COOP_PP(uint32_t, s_gate_t_p2, 0);
uint32_t s_gate_t_p1;      // not per player: player 1's gate-log timer
// Entry 0 stays unused: a character who is no player returns before the timer is touched.
uint32_t s_hitstack_t[5];  // not per player: by player number 1 to 4

// A range test only; followable adds readability and is needed before a read.
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool followable(uint32_t p) { return real(p) && fixes::readable(p); }
uint32_t word_or_zero(uint32_t p) { return followable(p) ? rd32(p) : 0u; }
// Valid in a pre, where esp still points at the return address: offset 0 is the caller and 4 the
// first argument.
uint32_t stack_word(uint32_t offset) { return rd32(g_esp + offset); }

// Signed, because the game may take health below 0.
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
void set_health(uint32_t c, int32_t h) { wr32(c + kHealth, static_cast<uint32_t>(h)); }

// Calls nested deeper than the frame array are still counted but have no frame; they get an empty
// one here.
hook_frame frame_at(int d) { return d >= 0 && d < kCoopHookFrames ? s_frames[d] : hook_frame{0, 0}; }

// Some extra player is up: any of them with more than two players, else the
// live slot's.
bool extra_player_up() { return mk_coop_nplayers() > 2 ? coop_x_up_any() != 0 : coop_down[1] == 0; }

// The number of the player whose character `o` is (1 to 4), 0 none.
int player_number(uint32_t o) {
    // The live extra player is known by coop_p2, and slot 0 is player 2. The others are looked up
    // by number below.
    if (coop_p2 && o == coop_p2) return coop_slot_cur + 2;
    for (int n = 0; n < 4; n++)
        if (coop_hero_n(n) == o) return n + 1;
    return 0;
}

// A timer of a once-every-`period` log: true (and restarted) when it is due.
bool due(uint32_t& timer, uint32_t now, uint32_t period) {
    if (timer && coop_age(now, timer) < period) return false;
    // The lowest bit is set so that a time of 0 is not mistaken for a timer that never ran.
    timer = now | 1u;
    return true;
}

void log_weapon_stats(uint32_t o) {
    if (word_or_zero(o) != coop_words::kWeaponClass || s_wstats_lines >= 30) return;
    s_wstats_lines++;
    char name[64];
    coop_actor_name(o, name);
    mk_dbg("[COOPWSTATS] 0x8C850 on weapon %08X '%s' arg %08X caller %08X %08X %08X\n", o, name, stack_word(4),
           stack_word(0), stack_word(8), stack_word(12));
}

void log_lookup_ring() {
    const uint32_t player = rd32(kPlayer);
    // The ring keeps 64 lookups and the last 32 are printed. After 100 lookups those are numbers
    // 68 to 99, in places 4 to 35.
    const uint32_t first = coop_lkn > 32 ? coop_lkn - 32 : 0;
    for (uint32_t i = first; i < coop_lkn; i++) {
        const coop_lookup& e = coop_lk[i % 64];
        char name[64];
        coop_actor_name(e.object, name);
        const char* who = e.object == player ? " (P1)" : (coop_p2 && e.object == coop_p2) ? " (twin)" : "";
        mk_dbg("[COOPLK]   lookup from %06X -> %08X vt %08X '%s'%s\n", e.ra, e.object, word_or_zero(e.object), name,
               who);
    }
}

void log_enemy_hit(uint32_t o) {
    if (s_enemy_lines >= 12) return;
    const int n = s_enemy_lines++;
    uint32_t s[20];
    for (uint32_t i = 0; i < 20; i++) s[i] = stack_word(4 * i);
    mk_dbg("[COOPENEMYHIT] slot 42 on enemy %08X (hp %d) args %08X %08X | player %08X depth %d | stack %X %X %X %X %X %X "
           "%X %X %X %X\n",
           o, health_of(o), s[1], s[2], rd32(kPlayer), coop_p1d, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8],
           s[9]);
    if (n < 2) log_lookup_ring();
    if (n < 3) {
        uint32_t d[20];
        // Starts at offset 40, right after the ten words of the line above.
        for (uint32_t i = 0; i < 20; i++) d[i] = stack_word(40 + 4 * i);
        mk_dbg("[COOPENEMYHIT]   deeper: %X %X %X %X %X %X %X %X %X %X | %X %X %X %X %X %X %X %X %X %X\n", d[0], d[1],
               d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15], d[16], d[17],
               d[18], d[19]);
    }
}

void log_hit_stack(uint32_t o) {
    const int p = player_number(o);
    if (!p || !due(s_hitstack_t[p], coop_now(), 400)) return;
    uint32_t s[10];
    for (uint32_t i = 0; i < 10; i++) s[i] = stack_word(4 * i);
    mk_dbg("[HITSTACK] t %u P%d hp %d args %08X %08X %08X %08X ctx %d | %X %X %X %X %X %X %X %X %X %X\n", coop_now(), p,
           health_of(o), stack_word(4), stack_word(8), stack_word(12), stack_word(16), coop_depth & 1, s[0], s[1], s[2],
           s[3], s[4], s[5], s[6], s[7], s[8], s[9]);
}

// The blow's argument record: the players and noted characters it names,
// its object at +0xC with that object's owner, and its first words.
void log_hit_scan(uint32_t o) {
    const uint32_t arg = stack_word(4);
    const char* on = coop_nm(o);
    // Both ends of the record must be readable. Otherwise a line of zeros in the usual format is
    // logged and nothing is followed.
    if (!followable(arg) || !followable(arg + 0x24)) {
        mk_dbg("[HITSCAN] arg %08X: %08X %08X %08X %08X %08X %08X %08X %08X | %08X\n", arg, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u,
               0u);
        return;
    }
    for (uint32_t off = 0; off < 0x24; off += 4) {
        const uint32_t w = rd32(arg + off);
        // Small numbers and flags can't name a character and are passed over.
        if (!real(w)) continue;
        if (w == coop_first_char || (coop_p2 && w == coop_p2)) {
            mk_dbg("[HITSCAN] on %s: arg+%X = %s\n", on, off, coop_nm(w));
            continue;
        }
        for (int j = 0; j < std::min(coop_nchars, kCoopChars); j++)
            if (coop_chars[j] == w) {
                mk_dbg("[HITSCAN] on %s: arg+%X = enemy %08X\n", on, off, w);
                break;
            }
    }
    const uint32_t obj = rd32(arg + 0xC);
    const uint32_t owner = followable(obj + 0x11C) ? rd32(obj + 0x11C) : 0u;
    mk_dbg("[HITSCAN] +C %08X vt %08X owner +11C %08X (%s, +114 %u)\n", obj, word_or_zero(obj), owner, coop_nm(owner),
           word_or_zero(owner + kRole));
    uint32_t w[9];
    for (uint32_t i = 0; i < 9; i++) w[i] = rd32(arg + 4 * i);
    mk_dbg("[HITSCAN] arg %08X: %08X %08X %08X %08X %08X %08X %08X %08X | %08X\n", arg, w[0], w[1], w[2], w[3], w[4],
           w[5], w[6], w[7], w[8]);
}

void note_blow(uint32_t o) {
    // Role 3 is an enemy. Such a blow is logged, but the player counts and lines below don't apply
    // to it.
    if (rd32(o + kRole) == 3) log_enemy_hit(o);
    if (mk_getenv("MK_HITSTACK")) log_hit_stack(o);
    const uint32_t player = rd32(kPlayer);
    if (coop_p2 && o == coop_p2)
        coop_herohits[1]++;
    else if (o == player && !(coop_depth & 1))
        coop_herohits[0]++;
    if (!((coop_p2 && o == coop_p2) || o == player)) return;
    if (mk_getenv("MK_VS_HITSCAN")) log_hit_scan(o);
    if (s_hit_lines < 30) {
        s_hit_lines++;
        mk_dbg("[COOPHIT] slot 42 on %s %08X: args %08X %08X, hp %d, caller %08X, player now %08X\n", coop_nm(o), o,
               stack_word(4), stack_word(8), health_of(o), stack_word(0), player);
    }
}

void log_gate(uint32_t o) {
    const bool p2 = coop_p2 && o == coop_p2;
    if (!p2 && o != rd32(kPlayer)) return;
    // At most one line per second for each player, with separate timers so that one does not
    // silence the other.
    if (!due(p2 ? s_gate_t_p2 : s_gate_t_p1, coop_now(), 1000)) return;
    const uint32_t flags = rd32(o + 0x110);
    mk_dbg("[COOPGATE1] %s %08X slot 1: +464 %u +110 %08X (bit 2000 %u) +11A %u +11C %08X\n", coop_nm(o), o,
           rd8(o + 0x464), flags, (flags >> 13) & 1u, rd8(o + 0x11A), rd32(o + 0x11C));
}

// The guard or the last-hero scaling of a blow, in frame d.
void arm_blow(uint32_t o, int d) {
    const bool clone = coop_mode() == 3;
    // An extra player is guarded on every blow, player 1 only while some extra player is up.
    // Alone, he takes the scaling path below, where the game's own death can still happen.
    const bool guarded = clone && !mk_getenv("MK_COOP_NOHPGUARD") &&
                         (o == coop_p2 || (o == coop_first_char && extra_player_up()));
    if (guarded) {
        const int32_t h = health_of(o);
        coop_hpg[d] = {o, h};
        // Added as unsigned so that an extreme health wraps instead of overflowing a signed value.
        set_health(o, static_cast<int32_t>(static_cast<uint32_t>(h) + kGuardLift));
        return;
    }
    if (!clone || o != coop_first_char || extra_player_up() || coop_down[0]) return;
    const float f = coop_dmg_scale();
    const int32_t h = health_of(o);
    // Written as a negated comparison so that a factor that is not a number is refused too. Factor
    // 1 needs no change, and a hero without health is left to the game.
    if (!(f > 0.01f) || f == 1.0f || h <= 0) return;
    // Dividing the health makes the game's damage weigh f times as much. With 70 health and factor
    // 1.75 the game sees 40; if it takes 20, the remaining 20 become 35 again, a loss of 35, which
    // is 20 x 1.75.
    const int32_t scaled = std::max(1, coop_round_sat(static_cast<double>(h) / f));
    coop_hps[d] = {o, scaled, f};
    set_health(o, scaled);
}

// The versus rules on a guarded blow of player p (0 player 1, 1 the live
// extra player) on character c.
int32_t versus_damage(int p, uint32_t c, int32_t damage) {
    // Runs first because it may rewrite the damage. A nonzero result marks a foe's hit, which
    // skips the real-hit, kick and bolt rules below.
    const int l = mk_vs_hit_by_foe(p, &damage);
    const bool vs = mk_vs_on() != 0;
    // In versus, damage counts only with bit 0 of vs_have set and vs_state at 0, unless the switch
    // lifts this.
    if (vs && !((vs_have & 1u) && vs_state == 0) && !mk_getenv("MK_VS_FOEPREROUND")) damage = 0;
    if (l == 0 && damage > 0) mk_vs_real_hit(p);
    const int mode = vs ? mk_vs_mode() : 0;
    // In mode 1 nobody is hurt while there is no carrier.
    if (mode == 1 && vs_carrier < 0) {
        damage = 0;
    } else {
        // In mode 1 a player other than the carrier takes a third more: 30 x 133 / 100 gives 39,
        // cut down to a whole number. The product is 64 bits wide and clamped before it goes to
        // the shield.
        const int64_t k = mode == 1 && p != vs_carrier ? 133 : 100;
        // Team play numbers the shields by player, with 0 for player 1 and slot + 1 for an extra
        // player; otherwise the side p is enough.
        const int t = mk_vs_tdm() ? (p == 0 ? 0 : coop_slot_cur + 1) : p;
        const int64_t raised = static_cast<int64_t>(damage) * k / 100;
        damage = mk_vs_shield_take(t, static_cast<int32_t>(std::clamp<int64_t>(raised, INT32_MIN, INT32_MAX)));
    }
    if (l == 0 && damage >= 1 && vs && vs_box_k4[1 - p] == 3) {
        const char* pct = mk_getenv("MK_VS_KICKPCT");
        // A kick by the other side may cost at most 2 percent of the victim's maximum, or the
        // percentage in the switch: with a maximum of 200 the cap is 4.
        const int64_t cap = static_cast<int64_t>(static_cast<int32_t>(rd32(c + kMaximum))) * (pct ? std::atoi(pct) : 2) / 100;
        if (damage > cap) {
            if (s_kick_lines < 10) {
                s_kick_lines++;
                mk_dbg("[VS] P%d: a kick's %d held to %d\n", p + 1, damage, static_cast<int32_t>(cap));
            }
            damage = static_cast<int32_t>(std::max<int64_t>(cap, INT32_MIN));
        }
    }
    // The test of l comes first, so mk_vs_absorb is not asked about a foe's hit.
    if (l == 0 && mk_vs_absorb(p)) {
        if (s_absorb_lines < 10) {
            s_absorb_lines++;
            mk_dbg("[VS] P%d: the game's hit of a bolt (%d) not counted: ours is\n", p + 1, damage);
        }
        damage = 0;
    }
    // Noted last, so the versus record holds the damage after shield, cap and absorb. A player
    // already down has nothing noted.
    if (vs && !coop_down[p]) {
        if (l)
            mk_vs_note_foe_hit(p, damage);
        else
            mk_vs_note_hit(p, damage, 0);
    }
    return damage;
}

// The damage of a guarded blow of g on a victim whose health was s.
int32_t guarded_damage(uint32_t c, int32_t s, int32_t g) {
    // A call that took nothing, or even raised the health, counts as no damage.
    if (g <= 0) return 0;
    if (mk_impossible()) {
        const int32_t half = static_cast<int32_t>(rd32(c + kMaximum)) / 2;
        // On Impossible, a blow on a hero above half + 1 leaves at most half. With a maximum of
        // 100 and 100 health, a blow of 5 leaves 50, one of 70 leaves 30 and one of 99 leaves 1,
        // so this first blow never downs him.
        if (static_cast<int64_t>(s) > static_cast<int64_t>(half) + 1) {
            int64_t left = static_cast<int64_t>(s) - g;
            if (left < 2) left = 1;
            if (left >= half) left = half;
            return static_cast<int32_t>(std::max<int64_t>(1, s - left));
        }
        // At half + 1 or less, any blow takes all the health: at 51 it is 51, which leaves 0 and
        // so a down.
        return std::max(1, s);
    }
    const float f = coop_dmg_scale();
    // At least 1, so a small factor can't turn a blow that landed into nothing.
    const int32_t damage = std::max(1, coop_round_sat(static_cast<double>(g) * f));
    if (damage != g && s_level_lines < 6) {
        s_level_lines++;
        mk_dbg("[COOPLEVEL] enemy damage %d -> %d (x%.2f)\n", g, damage, static_cast<double>(f));
    }
    return damage;
}

void settle_guard(coop_hook_guard& guard) {
    const uint32_t c = guard.object;
    const int32_t s = guard.saved;
    // Cleared before the rules and the down run, so this frame can't be settled a second time.
    guard = {};
    // What the game took is the lifted health minus what is left, computed in 64 bits because the
    // lift may exceed the 32-bit range.
    const int64_t g64 = static_cast<int64_t>(s) + kGuardLift - health_of(c);
    const int32_t g = static_cast<int32_t>(std::clamp<int64_t>(g64, INT32_MIN, INT32_MAX));
    const int p = coop_p2 && c == coop_p2 ? 1 : 0;
    int32_t damage = guarded_damage(c, s, g);
    damage = versus_damage(p, c, damage);
    const bool down = coop_down[p] != 0;
    // A player already down loses no more: his saved health is put back.
    const int64_t now = down ? s : static_cast<int64_t>(s) - damage;
    const int who = p ? coop_slot_cur + 2 : 1;
    // The first 12 lines go to any blow; the rest, up to 39, are kept for blows that down a
    // player.
    if (s_death_lines < 39 && (s_death_lines < 12 || (now < 1 && !down))) {
        s_death_lines++;
        mk_dbg("[COOPDEATH] hit on P%d: health %d, damage %d -> %d%s\n", who, s, g, damage, now < 1 ? " (down at 1)" : "");
    }
    if (now >= 1) {
        set_health(c, static_cast<int32_t>(std::min<int64_t>(now, INT32_MAX)));
        return;
    }
    // The health is 1 before the down routine runs, so the character is alive for the game
    // throughout.
    set_health(c, 1);
    if (down) return;
    if (p)
        coop_p2_down_now();
    else
        coop_p1_down_now();
}

void settle_scale(coop_hook_scale& scale) {
    const coop_hook_scale s = scale;
    scale = {};
    const int32_t h = health_of(s.object);
    // A blow that used up the reduced health is a death in the game's own terms and stays one.
    if (h <= 0) return;
    const double f = s.factor;
    // Scaled back up, at least 1 and never above the health the blow began with, so health gained
    // during the call is not multiplied into a surplus.
    const int32_t now = std::max(1, std::min(coop_round_sat(f * h), coop_round_sat(f * s.before)));
    set_health(s.object, now);
    if (s_last_hero_lines < 6) {
        s_last_hero_lines++;
        mk_dbg("[COOPLEVEL] last hero hit: damage %d scaled x%.2f, health -> %d\n", s.before - h, f, now);
    }
}

// Player 1's move over the outermost call, counted under its function.
void count_move() {
    const uint32_t player = rd32(kPlayer);
    const uint32_t fn = coop_p1fn;
    // Cleared at once, so one outermost call is counted only once even if the player has gone.
    coop_p1fn = 0;
    if (!fn || !real(player)) return;
    const float dx = rdf(player + 0xF0) - coop_p1pre[0], dy = rdf(player + 0xF4) - coop_p1pre[1];
    const float d2 = dx * dx + dy * dy;
    // Squared distance, so moves of about 0.0001 or less are ignored, and so is a position that is
    // not a number.
    if (!(d2 > 1e-8f)) return;
    const int n = std::min(coop_p1mvn, 40);
    for (int i = 0; i < n; i++)
        if (coop_p1mv[i].fn == fn) {
            coop_p1mv[i].calls++;
            coop_p1mv[i].sum += d2;
            return;
        }
    // With all 40 places taken, a new function is not recorded; known ones go on counting.
    if (n < 40) {
        coop_p1mv[n] = {fn, 1, d2};
        coop_p1mvn = n + 1;
    }
}

void open_plain_frame(uint32_t self, uint32_t guest_fn) {
    if (coop_p1d >= 0 && coop_p1d < kCoopHookFrames) {
        // Overwrites what an earlier call left at this depth, so the post settles only what its
        // own pre armed.
        s_frames[coop_p1d] = {self, guest_fn};
        coop_hpg[coop_p1d] = {};
        coop_hps[coop_p1d] = {};
    }
}

void probe(int post) {
    if (!coop_hook_probe) return;
    // Called after the pre has raised the depth and before the post lowers it, so coop_p1d - 1 is
    // the same frame both times.
    const hook_frame f = frame_at(coop_p1d - 1);
    coop_hook_probe(post, f.self, f.guest_fn);
}

}  // namespace

void mk_coop_p1_pre(uint32_t self, uint32_t guest_fn) {
    const int d = coop_p1d;
    // Also done with co-op off, because the post looks at the frame without asking for the mode.
    open_plain_frame(self, guest_fn);
    if (coop_mode() == 0) {
        // The depth must rise here too, or the matching post would close another call's frame.
        ++coop_p1d;
        coop_p1fn = 0;
        probe(0);
        return;
    }
    const bool is_real = real(self);
    if (guest_fn == kFnWeaponStats && is_real) {
        log_weapon_stats(self);
    } else {
        const bool blow = guest_fn == kFnTakeDamage && is_real;
        // Before arm_blow, so the logs show the real health and not the lifted one.
        if (blow) note_blow(self);
        if (guest_fn == kFnUpdate && is_real) log_gate(self);
        // Without an extra player, or beyond the last frame, the game's damage stands as it is.
        if (blow && coop_p2 && d >= 0 && d < kCoopHookFrames) arm_blow(self, d);
    }
    // Only the first update on the way in sets the phase; updates nested inside it leave it alone.
    // The extra player is tested first because he may also be the current player.
    if (guest_fn == kFnUpdate && is_real && coop_phase == 0) {
        if (coop_p2 && self == coop_p2) {
            coop_phase = 2;
            coop_s1d = d + 1;
        } else if (self == rd32(kPlayer)) {
            coop_phase = 1;
            coop_s1d = d + 1;
        }
    }
    ++coop_p1d;
    // Only the outermost call records a starting position, so a move inside nested methods is
    // counted once, under the outer function.
    if (d == 0) {
        if (is_real && self == rd32(kPlayer) && !(coop_depth & 1)) {
            coop_p1fn = guest_fn;
            coop_p1pre[0] = rdf(self + 0xF0);
            coop_p1pre[1] = rdf(self + 0xF4);
        } else {
            coop_p1fn = 0;
        }
    }
    probe(0);
}

// Closes the innermost frame. The depth is lowered only after settling, since the probe and the
// phase test still need this call's own depth.
uint32_t mk_coop_p1_post() {
    // A post without its pre has no frame to close.
    if (coop_p1d <= 0) return 0;
    // Before settling, so the probe sees the health as the game left it, still lifted or reduced.
    probe(1);
    const int d = coop_p1d - 1;
    if (d < kCoopHookFrames) {
        // arm_blow sets a guard or a scale, not both, so at most one of these two runs.
        if (coop_hpg[d].object) settle_guard(coop_hpg[d]);
        if (coop_hps[d].object) settle_scale(coop_hps[d]);
    }
    if (coop_s1d == coop_p1d && coop_phase) {
        coop_phase = 0;
        coop_s1d = 0;
    }
    --coop_p1d;
    // Measured after settling and only once the last nested call has closed.
    if (coop_p1d == 0 && coop_p1fn) count_move();
    return 0;
}

float coop_dmg_scale() {
    if (const char* v = mk_getenv("MK_COOP_DMGSCALE")) {
        // Beyond the float range it is infinite (the conversion would not be defined).
        const double x = std::atof(v);
        if (x > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
        if (x < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(x);
    }
    // Difficulty when no switch is set: a blow of 40 costs 30 at setting 0, 70 at 2 or 3, and 40
    // otherwise.
    switch (mk_coop_setting(0)) {
    case 0: return 0.75f;
    case 2:
    case 3: return 1.75f;
    default: return 1.0f;
    }
}

void coop_hooks_reset_for_tests() {
    coop_p1d = 0;
    // All-zero bytes are an empty frame, the same value frame_at gives outside the array.
    std::memset(s_frames, 0, sizeof s_frames);
    coop_zero(coop_hpg);
    coop_zero(coop_hps);
    coop_s1d = 0;
    coop_p1fn = 0;
    coop_p1pre[0] = coop_p1pre[1] = 0;
    s_gate_t_p1 = 0;
    coop_zero(s_hitstack_t);
    // Removed so that one test's probe is not called during the next.
    coop_hook_probe = nullptr;
}
