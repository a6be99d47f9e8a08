// Player 2's weapon ids and the weapon script commands that concern him:
// Activate, Deactivate, SetRenderable, ObjectCollisionOff and SetWeaponID
// run again for his copy; IsPlayerWeapon gives back the player pointer its
// lookup swapped to him.
#include "mods/coop_combat/weapon_commands.h"
#include "mods/coop/coop_words.h"

#include <cstdint>
#include <cstring>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_replay.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/weapon_record.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kWeaponStats = 0x0006DD70;
constexpr uint32_t kCallReturn = 0x000D19A2;
constexpr uint32_t kPlayerWord = coop_words::kPlayer;

// Weapon object fields and their sources in the stats record.
constexpr uint32_t kId = 0x2F4, kStatA = 0x2FC, kStatB = 0x300, kDamage = 0x374, kFlag = 0x378, kSix = 0x37C;
constexpr uint32_t kWeaponBytes = kSix + 6 * 4;
constexpr uint32_t kStatsDamage = 0x24, kStatsWord = 0x28, kStatsSix = 0x2C;
constexpr uint32_t kStatsBytes = kStatsSix + 6 * 4;

bool env_on(const char* name) { return mk_getenv(name) != nullptr; }

// The id player 2's hero has for a weapon slot, 0 for no change.
uint32_t hero_id(const char* hero, int32_t slot) {
    static const uint32_t ids[3][4] = {{0x1F, 0x1F, 0x1D, 0}, {0x17, 0, 0, 0}, {1, 0, 0, 0x1D}};
    if (std::strcmp(hero, "halvard") == 0) return 0;
    const bool ithvane = std::strcmp(hero, "ithvane") == 0;
    if (slot == 7) return ithvane ? 39 : 0;
    if (slot == 10) return ithvane ? 9 : 0;
    if (slot < 0 || slot > 3) return 0;
    const int row = ithvane ? 0 : std::strcmp(hero, "borrik") == 0 ? 1 : 2;
    return ids[row][slot];
}

// The stats record of an id, 0 when there is none or it cannot be read whole.
uint32_t stats_of(uint32_t id) {
    const uint32_t record = mk_gcall_at(kWeaponStats, kCallReturn, 0, 1, &id);
    return coop_read_ok(record, 0, kStatsBytes) ? record : 0;
}

void id_line(uint32_t weapon, int32_t slot, uint32_t id, const char* tag, uint32_t old_damage, uint32_t damage) {
    mk_dbg("[COOPWEAPON] player 2's %08X (slot %d) id %X -> %X (%s): damage %d -> %d, +378 %u\n", weapon,
           static_cast<int>(slot), rd32(weapon + kId), id, tag, static_cast<int>(old_damage), static_cast<int>(damage),
           rd32(weapon + kFlag));
}

void give_id(uint32_t weapon, int32_t slot, uint32_t id, const char* tag) {
    const uint32_t stats = stats_of(id);
    if (!stats) {
        if (rd32(weapon + kId) == id) return;
        id_line(weapon, slot, id, tag, 0, 0);
        wr32(weapon + kId, id);
        return;
    }
    const uint32_t damage = rd32(stats + kStatsDamage);
    if (rd32(weapon + kId) == id && rd32(weapon + kDamage) == damage) return;
    id_line(weapon, slot, id, tag, rd32(weapon + kDamage), damage);
    wr32(weapon + kId, id);
    wr32(weapon + kStatA, rd32(stats + kStatsWord));
    wr32(weapon + kStatB, rd32(stats + kStatsWord));
    wr32(weapon + kDamage, damage);
    for (uint32_t i = 0; i < 6; i++) wr32(weapon + kSix + 4 * i, rd32(stats + kStatsSix + 4 * i));
    if (rd32(weapon + kFlag) == 0) wr32(weapon + kFlag, 1);
}

// The SetWeaponID change line: every word of the noted weapon's first bytes
// that differs from the copy its first lookup took.
void weapon_change_line() {
    const uint32_t w = coop_wid_obj;
    if (!coop_span_ok(w, kCoopWeaponSnapBytes)) return;
    char name[64];
    if (!coop_actor_name(w, name)) std::strcpy(name, "?");
    mk_dbg("[COOPWLOG] @SetWeaponID on '%s' (model %08X):", name, coop_weapon_model(w));
    for (uint32_t at = 0; at < kCoopWeaponSnapBytes; at += 4) {
        uint32_t before;
        std::memcpy(&before, coop_wid_snap + at, 4);
        const uint32_t now = rd32(w + at);
        if (now != before) mk_dbg(" +%03X %08X->%08X", at, before, now);
    }
    mk_dbg("\n");
}

}  // namespace

void coop_p2_weapon_ids(const char* tag) {
    if (env_on("MK_COOP_NOWPNID")) return;
    for (int i = 0; i < coop_np2w && i < kCoopP2Objects; i++) {
        const int32_t slot = coop_p2w_slot[i];
        if (slot < 0 || !mk_coop_p2_char_now || coop_p2_p1wpn) continue;
        const uint32_t id = hero_id(mk_coop_p2_char_now, slot);
        const uint32_t weapon = coop_p2w[i];
        if (!id || !coop_span_ok(weapon, kWeaponBytes) || rd32(weapon) != kWeaponClass) continue;
        give_id(weapon, slot, id, tag);
    }
}

void sub_000A4330() { coop_replay(0x000A4330, "Activate", sub_000A4330_gen); }
void sub_000A4390() { coop_replay(0x000A4390, "Deactivate", sub_000A4390_gen); }
void sub_000B1DC0() { coop_replay(0x000B1DC0, "SetRenderable", sub_000B1DC0_gen); }
void sub_000A5D30() { coop_replay(0x000A5D30, "ObjectCollisionOff", sub_000A5D30_gen); }

// SetWeaponID: the replay, then his ids again (the command may have reset
// them), with the change log of the weapon its lookups found.
void sub_000A67C0() {
    const bool log = env_on("MK_COOP_WLOG");
    coop_wid_on = log ? 1 : 0;
    coop_wid_obj = 0;
    coop_replay(0x000A67C0, "SetWeaponID", sub_000A67C0_gen);
    const uint32_t eax = g_eax;
    coop_p2_weapon_ids("@SetWeaponID");
    if (log && coop_wid_obj) weapon_change_line();
    coop_wid_on = 0;
    g_eax = eax;
}

// IsPlayerWeapon: its lookup may make player 2 the player for the test; the
// player pointer goes back before the command returns.
void sub_000ABD00() {
    coop_in_ispw = 1;
    coop_ispw_saved = 0;
    coop_ispw_all++;
    sub_000ABD00_gen();
    coop_in_ispw = 0;
    if (coop_ispw_saved) {
        wr32(kPlayerWord, coop_ispw_saved);
        coop_ispw_saved = 0;
    }
}
