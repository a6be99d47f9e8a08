// The troll plays with hero 4's sword, whose damage and hit kind fit a blade:
// his melee blows (the contact update's hit post) post twice the damage and a
// club's hit kind. The host work runs in the middle of translated code, so
// the whole register file is kept around it.
#include "mods/fixes/troll_power.h"

#include "mods/fixes/combat_log.h"
#include "mods/fixes/combat_records.h"
#include "mods/heroes/skin_weapons.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace fixes;

namespace {

constexpr uint32_t kFromContactUpdate = 0x000BECFF;  // a melee blow
constexpr uint32_t kArgVictim = 0x04, kArgWeapon = 0x08, kArgAttacker = 0x0C, kArgDamage = 0x30, kArgKind = 0x34;
constexpr uint32_t kMostDamage = 0x3FFFFFFF;
constexpr uint32_t kRefusalLines = 12;

uint32_t seen;  // lines for blows left as they were

bool stack_pointer(uint32_t sp) { return sp >= 0x00010000u && sp <= 0x83FFFFBFu; }

// The power change alone: 1 when applied.
int power_change(uint32_t sp) {
    if (rd8(kTrollDebugByte) != 0 || rd32(sp) != kFromContactUpdate) return 0;
    const uint32_t victim = rd32(sp + kArgVictim), w = rd32(sp + kArgWeapon), attacker = rd32(sp + kArgAttacker);
    const uint32_t player = rd32(kPlayer);
    if (!troll_object(w) || !troll_object(attacker) || attacker != player || victim == attacker ||
        !troll_object(victim) || rd32(w + weapon::kKind) != 1) {
        if (seen < kRefusalLines) {
            seen++;
            mk_dbg("[TROLL-POWER] sin aplicar: arma %08X id %u, atacante %08X, jugador %08X, victima %08X\n", w,
                   troll_object(w) ? rd32(w + weapon::kKind) : 0u, attacker, player, victim);
        }
        return 0;
    }
    const uint32_t damage = rd32(sp + kArgDamage), kind = rd32(sp + kArgKind);
    if (damage < 1 || damage > kMostDamage) return 0;
    const uint32_t doubled = damage * 2;
    const uint32_t club = mk_getenv("MK_TROLLKIND0")
                              ? kind
                              : static_cast<uint32_t>(troll_hit_kind(rd32(victim + character::kClass), kind));
    wr32(sp + kArgDamage, doubled);
    wr32(sp + kArgKind, club);
    mk_dbg("[TROLL-POWER] melee %08X -> %08X: %u -> %u (antes de defensa), tipo %u -> %u\n", attacker, victim, damage,
           doubled, kind, club);
    return 1;
}

}  // namespace

int mk_troll_hit(uint32_t sp) {
    if (s_guest != kTrollSkin || rd8(kHeroByte) != 4 || !stack_pointer(sp)) return 0;
    const int applied = power_change(sp);
    clog_hit_rows(sp, applied);
    return applied;
}

void troll_power_reset() { seen = 0; }

// The hit post: the troll's power change first, on the post's own stack words.
void sub_000C7610() {
    const vavodo_full_snapshot regs = vavodo_save_full();
    mk_troll_hit(g_esp);
    vavodo_restore_full(regs);
    sub_000C7610_gen();
}
