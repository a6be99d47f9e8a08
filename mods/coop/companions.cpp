// Companions replaced by heroes: in clone co-op a friendly hero of the level
// whose hero an extra player plays is taken out of play and kept parked on
// that player's character, so the hero is not seen twice; at a cutscene every
// replaced companion gets its flags (and its weapons' flags) back. Runs from
// slot 0's step. Game thread only; the list is program-wide.
#include <cstdint>

#include "kernel/file_services.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

coop_rep_entry coop_rep[kCoopReplaced];  // not per player
int coop_nrep;                           // not per player

namespace {

using coop_words::kHeroClass;
using coop_words::kWeaponClass;

constexpr uint32_t kPositionA = 0x090, kPositionB = 0x0F0;  // the two copies of the position
constexpr uint32_t kFlags = 0x110;
constexpr uint32_t kRole = 0x114, kFriendlyHero = 2;
constexpr uint32_t kPathmapIndex = 0x2EC;
constexpr uint32_t kHeroType = 0x2F0;
constexpr uint32_t kHealth = 0x2FC;
constexpr uint32_t kWeaponOwner = 0x11C;
constexpr uint32_t kInPlayBits = 0x221000, kOutOfPlay = 0x200000;
constexpr uint32_t kWeaponShownBits = 0x21000;
constexpr uint32_t kSettleMs = 1500;  // after the take-over before anyone is replaced

int s_rule = -1;            // not per player: a switch, read once
uint32_t s_rep_level = 0;   // not per player: the level the list belongs to

bool rule_on() {
    if (s_rule < 0) s_rule = mk_getenv("MK_COOP_KEEPALLIES") == nullptr && mk_coop_setting_replace() != 0 ? 1 : 0;
    return s_rule == 1;
}

bool real(uint32_t p) { return p >= 0x10000u && p <= 0x87FFFFFFu; }

bool in_cutscene() {
    if (rd32(fixes::kScreenId) == 6 && !xbox_MoviePlaying()) return mk_in_scene() != 0;
    return (coop_gameover & 1) != 0;
}

void put_back_all() {
    for (int e = 0; e < coop_nrep; e++) {
        const coop_rep_entry& r = coop_rep[e];
        if (rd32(r.companion) != kHeroClass) continue;
        wr32(r.companion + kFlags, r.flags);
        for (int w = 0; w < r.nweapons; w++)
            if (rd32(r.weapon[w]) == kWeaponClass) wr32(r.weapon[w] + kFlags, r.weapon_flags[w]);
    }
    coop_nrep = 0;
    mk_dbg("[COOPALLY] a cutscene: the companions back as they were\n");
}

bool is_copy(uint32_t c) {
    for (int k = 0; k < coop_noc; k++)
        if (coop_oc[k].copy == c) return true;
    return false;
}

// A friendly hero of `hero`'s type that is nobody's player and no copy.
bool replaceable(uint32_t h, uint32_t hero) {
    if (!real(h) || rd32(h) != kHeroClass || rd32(h + kRole) != kFriendlyHero) return false;
    if (h == coop_first_char || h == coop_p2) return false;
    const int slot = coop_slot_of(h);
    if (slot >= 0 && coop_slot_actor(slot) == h) return false;
    return rd32(h + kHeroType) == rd32(hero + kHeroType) && !is_copy(h);
}

coop_rep_entry* entry_of(uint32_t h) {
    for (int e = 0; e < coop_nrep; e++)
        if (coop_rep[e].companion == h) return &coop_rep[e];
    return nullptr;
}

coop_rep_entry* list(uint32_t h, int player) {
    if (coop_nrep >= kCoopReplaced) return nullptr;
    coop_rep_entry& r = coop_rep[coop_nrep++];
    r = coop_rep_entry{};
    r.companion = h;
    r.flags = rd32(h + kFlags);
    r.player = player;
    for (int k = 0; k < coop_nwobjs && r.nweapons < kCoopReplacedWeapons; k++) {
        const uint32_t w = coop_wobjs[k];
        if (!real(w) || rd32(w) != kWeaponClass || rd32(w + kWeaponOwner) != h) continue;
        r.weapon[r.nweapons] = w;
        r.weapon_flags[r.nweapons] = rd32(w + kFlags);
        r.nweapons++;
    }
    char name[64];
    coop_actor_name(h, name);
    mk_dbg("[COOPALLY] player %d's hero replaces the companion %08X '%s' (type %u)\n", player + 1, h, name,
           rd32(h + kHeroType));
    return &r;
}

void park(const coop_rep_entry& r, uint32_t hero) {
    const uint32_t h = r.companion;
    wr32(h + kFlags, (rd32(h + kFlags) & ~kInPlayBits) | kOutOfPlay);
    for (int w = 0; w < r.nweapons; w++) wr32(r.weapon[w] + kFlags, rd32(r.weapon[w] + kFlags) & ~kWeaponShownBits);
    for (uint32_t k = 0; k < 3; k++) {
        wr32(h + kPositionB + 4 * k, rd32(hero + kPositionB + 4 * k));
        wr32(h + kPositionA + 4 * k, rd32(hero + kPositionA + 4 * k));
    }
    wr32(h + kPathmapIndex, rd32(hero + kPathmapIndex));
    if (static_cast<int32_t>(rd32(h + kHealth)) < 1) wr32(h + kHealth, 1);
}

}  // namespace

void coop_replace_allies() {
    if (coop_level_n != s_rep_level) s_rep_level = coop_level_n, coop_nrep = 0;
    if (!rule_on() || coop_mode() != 3 || mk_vs_on() || !real(coop_first_char)) return;
    if (in_cutscene()) {
        if (coop_nrep > 0) put_back_all();
        return;
    }
    if (coop_p2 == 0 || coop_p2_t0 == 0 || coop_age(coop_now(), coop_p2_t0) < kSettleMs) return;
    const int extra = mk_coop_nplayers() - 1;
    for (int i = 1; i <= extra; i++) {
        const uint32_t hero = coop_hero_n(i);
        if (!real(hero)) continue;
        for (int c = 0; c < coop_nchars; c++) {
            const uint32_t h = coop_chars[c];
            if (!replaceable(h, hero)) continue;
            const coop_rep_entry* r = entry_of(h);
            if (!r) r = list(h, i);
            if (r) park(*r, hero);
        }
    }
}

void coop_companions_reset_for_tests() {
    coop_zero(coop_rep);
    coop_nrep = 0;
    s_rule = -1;
    s_rep_level = 0;
}
