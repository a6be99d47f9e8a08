// The enemy copies' weapons: attachment lists, breaks and numbers.
#include "mods/coop_combat/copy_weapons.h"
#include "mods/coop/coop_words.h"

#include <cstdint>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/slot_blocks.h"
#include "runtime/env.h"
#include "runtime/guest_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kScriptState = 0x0043B438;
constexpr uint32_t kEventDispatch = 0x0009E9D0;
constexpr uint32_t kEventReturn = 0x000D19A2;
constexpr uint32_t kDeathEvent = 2;
constexpr uint32_t kAttachList = 0x3D0, kAttachFirst = 0x74, kAttachCount = 0x174;
constexpr uint32_t kMaxAttached = 32;
constexpr uint32_t kName = 0x18, kOwner = 0x11C, kFlags = 0x16C, kId = 0x2F4, kHealth = 0x2FC, kMaxHealth = 0x300;
constexpr uint32_t kDamage = 0x374, kNumbers = 0x37C, kNumberWords = 6, kWeaponFlags = 0x5EC;
constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr uint32_t kNumbersEvery = 1001;  // ms
constexpr uint32_t kNumberLines = 6;

COOP_PP(int, s_nobreak, -1);
COOP_PP(int, s_nonumbers, -1);
COOP_PP(uint32_t, s_event_record, 0);  // the 64-byte argument record: the slot's block of the run
COOP_PP(uint32_t, s_numbers_t, 0);     // co-op clock of the last numbers step
COOP_PP(uint32_t, s_number_lines, 0);

// The switch counts as on when the variable exists, whatever its value, so "0" turns it on too. A
// cache of -1 means not read yet; after the first call the stored 0 or 1 answers.
int cached(int& cache, const char* name) {
    if (cache < 0) cache = mk_getenv(name) != nullptr ? 1 : 0;
    return cache;
}

// The span check must come first, as it makes the class word and every field up to kWeaponFlags
// readable.
bool weapon_object(uint32_t object) { return coop_span_ok(object, kWeaponFlags + 4) && rd32(object) == kWeaponClass; }

// A weapon pair both of whose words can be read through.
bool pair_ok(uint32_t source, uint32_t copy) {
    return coop_span_ok(source, kWeaponFlags + 4) && coop_span_ok(copy, kWeaponFlags + 4);
}

bool listed(uint32_t list, uint32_t count, uint32_t object) {
    for (uint32_t j = 0; j < count; j++)
        if (rd32(list + kAttachFirst + 8 * j) == object) return true;
    return false;
}

// Entries that still name a weapon owned by the original are swapped for the copy's own weapon or
// dropped; other objects stay as they are.
void rewrite_list(const coop_oc_entry& e) {
    if (!coop_span_ok(e.copy, kAttachList + 4)) return;
    const uint32_t list = rd32(e.copy + kAttachList);
    // Room for 32 entries ends at 0x74 + 8 * 32 = 0x174, just where the count word starts, so the
    // count needs its own check.
    if (!coop_span_ok(list, kAttachFirst + 8 * kMaxAttached) || !coop_span_ok(list, kAttachCount + 4)) return;
    uint32_t k = rd32(list + kAttachCount);
    // A count outside 1 to 32 leaves the list untouched and keeps the loops below inside the
    // checked span.
    if (k < 1 || k > kMaxAttached) return;
    for (uint32_t i = 0; i < k;) {
        const uint32_t at = list + kAttachFirst + 8 * i;
        const uint32_t object = rd32(at);
        if (!weapon_object(object) || rd32(object + kOwner) != e.original) {
            i++;
            continue;
        }
        // 0 when the original's weapon is neither of the two paired ones; such an entry is
        // dropped, as is one whose counterpart is already listed.
        const uint32_t own = object == e.weapon ? e.weapon_copy : object == e.weapon2 ? e.weapon2_copy : 0;
        if (own >= 0x10000u && !listed(list, k, own)) {
            wr32(at, own);
            i++;
            continue;
        }
        // Out of the list: the later entries, both words, one place down.
        for (uint32_t j = i + 1; j < k; j++) {
            wr32(list + kAttachFirst + 8 * (j - 1), rd32(list + kAttachFirst + 8 * j));
            wr32(list + kAttachFirst + 8 * (j - 1) + 4, rd32(list + kAttachFirst + 8 * j + 4));
        }
        // i stays put, since the next entry now sits at its place: with three entries and i = 0,
        // entries 1 and 2 move to 0 and 1 and the count becomes 2.
        wr32(list + kAttachCount, --k);
    }
}

// The source weapon's death event run for its copy: the copy borrows the
// source's name, by which the script machine is found, and the lookups of
// the script commands see the copy entry.
void death_event(int entry, uint32_t source, uint32_t copy) {
    if (s_event_record == 0) s_event_record = coop_slot_block(COOP_BLOCK_EVENT_RECORD);
    if (s_event_record == 0) return;
    mk_dbg("[COOPCLONE] copy's '%s' broke: its original's OnDie for it\n", coop_nm(copy));
    // The name and coop_oc_fi are only lent for the dispatch; both must be put back on the way
    // out, even when no dispatch routine is found.
    const uint32_t name = rd32(copy + kName);
    const int32_t fi = coop_oc_fi;
    wr32(copy + kName, rd32(source + kName));
    coop_oc_fi = entry;
    if (const vavodo_fn dispatch = vavodo_lookup(kEventDispatch)) {
        const vavodo_gpr_snapshot regs = vavodo_save_gprs();
        g_ecx = 0;
        vavodo_call_cdecl(dispatch, kEventReturn, {copy, kDeathEvent, s_event_record});
        vavodo_restore_gprs(regs);
    }
    coop_oc_fi = fi;
    wr32(copy + kName, name);
}

// `broken` makes the event fire once per break: health 5 keeps it 0, health 0 sets it to 1, and
// later runs at 0 stop early until the health is above 0 again.
void break_pair(int entry, uint32_t source, uint32_t copy, uint32_t& broken) {
    if (!pair_ok(source, copy)) return;
    if ((rd32(source + kWeaponFlags) & 1u) != 0 && (rd32(copy + kWeaponFlags) & 1u) == 0)
        wr32(copy + kWeaponFlags, rd32(copy + kWeaponFlags) | 1u);
    // Read as signed, so a health driven below zero counts as broken too.
    if (static_cast<int32_t>(rd32(copy + kHealth)) > 0) {
        broken = 0;
        return;
    }
    // A copy without an id is passed over with `broken` still 0, so its break can yet be handled
    // once it has one.
    if (broken != 0 || rd32(copy + kId) == kNoId) return;
    broken = 1;
    if ((rd32(source + kFlags) & 0x4u) != 0 && rd32(kScriptState) >= 0x10000u) death_event(entry, source, copy);
}

// Matching ids mark a copy as done, so damage it takes later is not refilled at each step. Health
// comes from the source's maximum: a source at 40 of 100 gives a copy at 100 of 100.
void take_numbers(uint32_t source, uint32_t copy) {
    if (!pair_ok(source, copy)) return;
    const uint32_t id = rd32(source + kId);
    if (id == kNoId || rd32(copy + kId) == id) return;
    const uint32_t most = rd32(source + kMaxHealth);
    wr32(copy + kId, id);
    wr32(copy + kHealth, most);
    wr32(copy + kMaxHealth, most);
    wr32(copy + kDamage, rd32(source + kDamage));
    for (uint32_t w = 0; w < kNumberWords; w++) wr32(copy + kNumbers + 4 * w, rd32(source + kNumbers + 4 * w));
    if (s_number_lines < kNumberLines) {
        s_number_lines++;
        mk_dbg("[COOPCLONE] copy's weapon %08X takes its original's numbers: id %X, damage %d\n", copy, id,
               static_cast<int32_t>(rd32(copy + kDamage)));
    }
}

}  // namespace

void coop_oc_detach() {
    if (mk_getenv("MK_COOP_NOCOPYDETACH") != nullptr) return;
    for (int i = 0; i < coop_noc && i < kCoopCopies; i++)
        if (coop_oc[i].copy >= 0x10000u) rewrite_list(coop_oc[i]);
}

void coop_oc_breaks() {
    if (cached(s_nobreak, "MK_COOP_NOCOPYBREAK")) return;
    for (int i = 0; i < coop_noc && i < kCoopCopies; i++) {
        coop_oc_entry& e = coop_oc[i];
        break_pair(i, e.weapon, e.weapon_copy, e.zero[0]);
        break_pair(i, e.weapon2, e.weapon2_copy, e.zero[1]);
    }
}

void coop_oc_numbers() {
    if (cached(s_nonumbers, "MK_COOP_NOCOPYWPN")) return;
    const uint32_t now = coop_now();
    // The unsigned difference survives a clock wrap: from 0xFFFFFF00 to 500 is 756 ms, still too
    // early.
    if (now - s_numbers_t < kNumbersEvery) return;
    s_numbers_t = now;
    for (int i = 0; i < coop_noc && i < kCoopCopies; i++) {
        const coop_oc_entry& e = coop_oc[i];
        take_numbers(e.weapon, e.weapon_copy);
        take_numbers(e.weapon2, e.weapon2_copy);
    }
}

// Breaks run before numbers because a new id refills the copy's health, which would hide a break
// not yet handled.
void coop_oc_weapon_upkeep() {
    coop_oc_detach();
    coop_oc_breaks();
    coop_oc_numbers();
}
