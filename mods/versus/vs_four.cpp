// Four-player rules and the small rules the versus frame shares.
#include "mods/versus/vs_four.h"

#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_swing.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// Turns judged hits and kicks off the edge into lost health, falls and credit for the attacker,
// next to helpers for sides, hero names, visibility, model centres, push records and music.
// vs4_hurt passes a hit through the shield, writes the health and hands a lethal one to vs4_fall;
// vs_kicked_off goes there too, but only under mk_vs_tdm(). vs4_hurt, vs4_fall and vs_kicked_off
// number players from 0, while vs4_note_attacker and the values in vs4_hit_by run from 1 to 4,
// with the victim's index still from 0.
constexpr uint32_t kPos = 0xF0;
constexpr uint32_t kFlags = 0x110, kOwner = 0x11C, kHealth = 0x2FC, kModel = 0x3D0;
constexpr uint32_t kModelFlags = 0x208, kModelCentre = 0x214;
constexpr uint32_t kShown = 0x20000;
constexpr uint32_t kWeaponClass = 0x00174980;
constexpr uint32_t kModelLow = 0x80000000u, kModelHigh = 0x83FFFEFFu;
constexpr uint32_t kMusicEngine = 0x0043BCF8, kMusicStart = 0x000C31C0;
constexpr int kHitEvent = 5;  // the input code of a judged hit
constexpr int kHurtLines = 40, kCentreLines = 20;

int s_hurt_lines;    // not per player
int s_centre_lines;  // not per player

bool is_player(int p) { return p >= 0 && p <= 3; }

// Player p's character when it is one the rules can read (to +0x3D4).
uint32_t character_of(int p) {
    // The check runs to the end of the model word, the furthest character field used here, so a
    // nonzero result also covers position, flags and health.
    const uint32_t c = coop_hero_n(p);
    return fixes::there(c, kModel + 4) ? c : 0u;
}

void set_shown(uint32_t object, int on) {
    const uint32_t flags = rd32(object + kFlags);
    wr32(object + kFlags, on ? flags | kShown : flags & ~kShown);
}

// The weapon objects in `list` owned by `character` shown or hidden.
void show_weapons(const uint32_t* list, int count, int limit, uint32_t character, int on) {
    // A count above the array's size is cut so the loop stays inside the list.
    if (count > limit) count = limit;
    for (int i = 0; i < count; i++) {
        const uint32_t w = list[i];
        if (!fixes::there(w, kOwner + 4) || rd32(w) != kWeaponClass || rd32(w + kOwner) != character) continue;
        set_shown(w, on);
    }
}

}  // namespace

void vs4_fall(int p, uint32_t t) {
    // A negative p is also booked on the first player.
    if (p <= 0) {
        coop_down[0] = 1;
        coop_down_t[0] = static_cast<int>(t);
        return;
    }
    // coop_slot_set ignores slots past the last: the live slot's down is not his.
    if (p > 3) return;
    // Indexes 1 to 3 all write coop_down[1], which belongs to the live slot, so slot p - 1 is made
    // live for the two writes (p = 3 uses slot 2). Without the restore, later code would work on
    // the wrong player's state.
    const int live = coop_slot_cur;
    coop_slot_set(p - 1);
    coop_down[1] = 1;
    coop_down_t[1] = static_cast<int>(t);
    coop_slot_set(live);
}

// A self-inflicted or out-of-range pair leaves the earlier note standing. The stamp's low bit is
// set so it is never 0.
void vs4_note_attacker(int victim, int attacker) {
    if (attacker == victim || victim < 1 || victim > 4 || attacker < 1 || attacker > 4) return;
    vs4_hit_by[victim - 1] = attacker;
    vs4_hit_t[victim - 1] = coop_now() | 1;
}

void vs4_hurt(int p, int32_t damage, uint32_t t, int a, const char* what) {
    if (!is_player(p)) return;
    const uint32_t c = character_of(p);
    if (!c || vs_state != 0 || damage <= 0 || coop_hero_down_n(p)) return;
    // The credit is stored before the damage, so it is already in place if this hit leads to
    // vs4_fall. A hit on oneself or from an unknown attacker keeps the previous credit.
    if (a != p && a >= 0 && a < 4) {
        vs4_hit_by[p] = a + 1;
        vs4_hit_t[p] = coop_now() | 1;
    }
    if (p >= 2) {
        damage = mk_vs_shield_take(p, damage);
    } else {
        if (vs_shield_mode() && vs_carrier == (p ^ 1)) {
            // The shield's bearer hits a third harder; a sum past the word is capped.
            const int64_t raised = static_cast<int64_t>(damage) * 133 / 100;
            // The 64-bit product cannot overflow, and the division drops the fraction: 60 gives
            // 7980 / 100 = 79.
            damage = raised > INT32_MAX ? INT32_MAX : static_cast<int32_t>(raised);
        }
        // The shield is given the raised damage, and mk_vs_note_hit then records what the shield
        // returned.
        damage = mk_vs_shield_take(p, damage);
        mk_vs_note_hit(p, damage, 0);
    }
    vs_impact(c);
    const int32_t health = static_cast<int32_t>(rd32(c + kHealth));
    const int64_t left = static_cast<int64_t>(health) - damage;
    if (left > 0) {
        wr32(c + kHealth, static_cast<uint32_t>(static_cast<int32_t>(left)));
        coop_hero_state(c, kHitEvent);
    } else {
        // Health stops at 1 and the down mark carries the defeat: 50 health less 60 damage leaves
        // -10, so 1 is written and vs4_fall runs. Exactly 0 left ends the same way.
        wr32(c + kHealth, 1);
        vs4_fall(p, t);
    }
    if (s_hurt_lines < kHurtLines) {
        s_hurt_lines++;
        mk_dbg("[VS] P%d's %s judged a hit on P%d: health %d\n", a + 1, what ? what : "blow", p + 1,
               static_cast<int>(left < INT32_MIN ? INT32_MIN : left));
    }
}

void vs_kicked_off(int p, uint32_t t) {
    if (mk_vs_tdm()) {
        // vs_fell makes a repeated call for the same fall do nothing, so the credit and the down
        // time are written once.
        if (!is_player(p) || coop_hero_down_n(p) || vs_fell[p]) return;
        vs_fell[p] = 1;
        const int by = vs_kick_by[p];
        if (is_player(by)) {
            vs4_hit_by[p] = by + 1;
            vs4_hit_t[p] = t | 1;
        }
        vs4_fall(p, t);
        mk_dbg("[VS] P%d kicked off the edge by P%d: down, the kill his\n", p + 1, by + 1);
        return;
    }
    // Outside mk_vs_tdm() only the flag is set; no health, down mark or credit changes here.
    if (p < 0 || p > 1 || vs_fell[p]) return;
    vs_fell[p] = 1;
    mk_dbg("[VS] P%d kicked off the edge: the round is P%d's\n", p + 1, 2 - p);
}

// A player without a readable character counts as down, so a side with nobody present is down as
// well.
int vs_side_down(int side) {
    const int players = mk_vs_tdm() ? 4 : 2;
    for (int i = 0; i < players; i++)
        if (vs_side_of(i + 1) == side && character_of(i) && !coop_hero_down_n(i)) return 0;
    return 1;
}

int vs_goal() {
    const char* goal = mk_getenv("MK_VS_GOAL");
    return goal ? std::atoi(goal) : mk_vs_goal_pick();
}

// The result is never null; a player with no name gets an empty string.
const char* vs_skin_of4(int p) {
    const char* name = nullptr;
    if (p == 0) {
        name = mk_heroes_guest_name(mk_heroes_guest());
    } else if (p == 1) {
        name = mk_coop_p2_char_now;
    } else if (p >= 2 && coop_mode() == 3 && p <= mk_coop_nplayers() - 1) {
        // Another slot's pick as its saved state keeps it (the live one when it has none).
        coop_slot_peek(p - 1, &mk_coop_p2_char_now, &name, sizeof name);
    }
    return name ? name : "";
}

void vs_model_centre(uint32_t character) {
    if (mk_getenv("MK_VS_NOMODELCENTRE") || !fixes::there(character, kModel + 4)) return;
    const uint32_t model = rd32(character + kModel);
    if (model < kModelLow || model > kModelHigh || !fixes::there(model, kModelCentre + 12)) return;
    const uint32_t flags = rd32(model + kModelFlags);
    const float cx = rdf(model + kModelCentre), cy = rdf(model + kModelCentre + 4), cz = rdf(model + kModelCentre + 8);
    const float x = rdf(character + kPos), y = rdf(character + kPos + 4), z = rdf(character + kPos + 8);
    const float dx = cx - x, dy = cy - y, dz = cz - z;
    const float plane = dx * dx + dy * dy;
    // Nonzero flags tolerate a centre up to 20 units away on the plane, while the next test
    // accepts any flags within 10 units in space. A centre 12 units off sideways thus stays with
    // flags set and is replaced with flags at 0. A NaN centre fails both tests and is replaced.
    if (flags != 0 && plane < 400.0f) return;
    if (!std::isnan(cx) && plane + dz * dz < 100.0f) return;
    // Five units up is inside the 10-unit test above (25 < 100), so a repaired centre is left
    // alone until the hero moves away from it.
    const float nz = z + 5.0f;
    wrf(model + kModelCentre, x);
    wrf(model + kModelCentre + 4, y);
    wrf(model + kModelCentre + 8, nz);
    if (s_centre_lines < kCentreLines) {
        s_centre_lines++;
        mk_dbg("[VS] a hero's model with no bounds (+208 %08X, centre %.1f %.1f %.1f): its centre put at him, "
               "%.1f %.1f %.1f\n",
               flags, cx, cy, cz, x, y, nz);
    }
}

// Closes a push window once it has lasted 500 to 999 ms, keeping its counts and the straight-line
// distance covered on the plane. Calls before 500 ms change nothing, so the counts go on growing.
void vs_pl_roll(int i) {
    if (i < 0 || i >= kVsPushRecords) return;
    VsPushLoop& r = vs_pl[i];
    if (!fixes::there(r.character, kPos + 8)) return;
    const uint32_t now = coop_now();
    const uint32_t elapsed = now - r.window_t;
    if (elapsed < 500) return;
    const float x = rdf(r.character + kPos), y = rdf(r.character + kPos + 4);
    if (elapsed <= 999) {
        r.pushes_prev = r.pushes;
        r.frames_prev = r.frames;
        const float dx = x - r.window_pos[0], dy = y - r.window_pos[1];
        r.moved = std::sqrt(dx * dx + dy * dy);
    } else {
        // A gap: the last window tells nothing.
        r.pushes_prev = r.frames_prev = 0;
        r.moved = 99.0f;
    }
    // Both paths start the new window from the present time and place, so a gap spoils only one
    // measurement.
    r.window_t = now;
    r.window_pos[0] = x;
    r.window_pos[1] = y;
    r.pushes = r.frames = 0;
}

// Weapons are separate objects with their own flag, so both weapon lists are walked; otherwise a
// hidden hero's weapons would stay visible.
void vs_show(uint32_t character, int on) {
    if (!fixes::there(character, kFlags + 4)) return;
    set_shown(character, on);
    show_weapons(coop_wobjs, coop_nwobjs, kCoopWeaponObjects, character, on);
    show_weapons(coop_wpn_copy, coop_nwpn, kCoopWeapons, character, on);
}

void vs_music_play() {
    // Nothing starts until a track is set and the engine word holds a plausible pointer.
    if (!vs_music_g || rd32(kMusicEngine) < 0x10000u) return;
    // mk_gcall_at gives the caller's registers back as they were.
    const uint32_t args[4] = {vs_music_g, 1, 1, vavodo_bits(0.0f)};
    mk_gcall_at(kMusicStart, VAVODO_GCALL_RETURN, 0, 4, args);
}

void vs_four_reset_for_tests() {
    s_hurt_lines = 0;
    s_centre_lines = 0;
}
