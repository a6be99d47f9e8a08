// The extra players' weapon copies: the level loader run once more on a
// private copy of a weapon's placement record.
#include "mods/coop_combat/weapon_copies.h"

#include <bit>
#include <cctype>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/coop_pairs.h"
#include "runtime/env.h"
#include "runtime/guest_calls.h"
#include "runtime/vavodo.h"

// Builds a weapon object for an extra player by copying a weapon's placement record, editing the
// copy's name, model and texture, and running the level loader on it under a changed key.
// coop_build_weapon_as drives the steps and needs coop_world set and the record's key already in
// coop_reckey; the loaded object is picked up from coop_last_obj. Finished copies go into the
// lists that later calls and coop_p2_weapon_ids read. coop_p2_wslot answers from this table, whose
// columns are slots 0 to 3 and where model 0 means the hero has nothing there.
const coop_wset coop_wsets[kCoopWsets] = {
    {"caldrin", {0x13F82514, 0, 0, 0x69DAC4B8}, {0x29636120, 0, 0, 0xBD9E230B}},
    {"ithvane", {0xEF8EBCEC, 0xEF8EBCEC, 0x69DAC4B8, 0}, {0x9126E92A, 0x9126E92A, 0xBD9E230B, 0}},
    {"borrik", {0x2B9252D0, 0, 0, 0}, {0xAB926BE7, 0, 0, 0}},
    {"halvard", {0x13F82514, 0, 0, 0x69DAC4B8}, {0x29636120, 0, 0, 0xBD9E230B}},
};

namespace {

constexpr uint32_t kPoolAlloc = 0x000E6B50, kLoader = 0x000F5BC0, kWeaponSetup = 0x0008FFE0;
constexpr uint32_t kRegister = 0x000C5E20, kWeaponStats = 0x0008C850;
constexpr uint32_t kActorList = 0x0043C5E8;
constexpr uint32_t kRecordWords = 0x44;  // +0x44, +0x48, +0x4C: the rest of the model description
constexpr uint32_t kBowModel = 0x36AC3F58, kBowWord48 = 0x044F7822, kBowWord4C = 0xC51F591F;
// The hand weapon model the skins' pairs replace, and the sword of the old rule.
constexpr uint32_t kSkinHandModel = 0x4586A62C, kSwordModel = 0x13F82514;
// With the cap at 30 the suffix letter lands at name offset 30 at the latest and its terminating
// zero at 31.
constexpr uint32_t kNameMax = 30;  // suffix position cap
// XORed into the original's loader key, so the shared copy and each slot's own copy get keys that
// differ from the original's and from each other.
constexpr uint32_t kDerivedKey = 0x20000, kOwnKey = 0x40000, kOwnKeyStep = 0x1000;

// Only the presence of the variable counts, not its value.
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// The name at +8 of a usable record (inside its 256 bytes).
struct record_name {
    char text[64];
};
// Returned by value, so the text stays usable for logging whatever happens to guest memory
// afterwards.
record_name name_of(uint32_t record) {
    record_name n{};
    vavodo_guest_cstr(n.text, sizeof n.text, record + kCoopPlacementName);
    return n;
}

// Compares without regard to case. The loop also stops when one string ends, so the last test is
// what rejects a mere prefix. The unsigned char casts keep tolower defined for negative chars.
bool same_text(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The first of the live skin's pairs (among all but the last) that replaces
// the hand weapon model; -1 none. Its target is the model, the next pair's
// target the texture.
int skin_hand_pair() {
    const uint32_t n = mk_coop_skin_n[0] < static_cast<uint32_t>(kPairMax) ? mk_coop_skin_n[0] : kPairMax;
    // Written as k + 1 < n so that a count of 0 does not wrap around, and so that pair k + 1,
    // which holds the texture, is always inside the table for a returned k.
    for (uint32_t k = 0; k + 1 < n; k++)
        if (mk_coop_skin_pairs[k].from == kSkinHandModel) return static_cast<int>(k);
    return -1;
}

// The row of the first entry for this record, -1 if it was never noted. The count is clamped
// because it is not trusted to stay within the table.
int key_row(uint32_t record) {
    const int n = coop_nreckey < kCoopRecKeys ? coop_nreckey : kCoopRecKeys;
    for (int r = 0; r < n; r++)
        if (coop_reckey[r].record == record) return r;
    return -1;
}

// The guest registers the builder hands back as they came.
struct saved_regs {
    // The initialisers take the registers at construction, so the object has to be made before the
    // first guest call.
    uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    void restore() const {
        g_esp = esp;
        g_eax = eax;
        g_ecx = ecx;
        g_edx = edx;
    }
};

// Finds only copies built with own == 0, since enter_lists leaves the others out of these two
// arrays.
uint32_t paired_copy(uint32_t weapon) {
    const int n = coop_nwpn < 0 ? 0 : (coop_nwpn > kCoopWeapons ? kCoopWeapons : coop_nwpn);
    for (int i = 0; i < n; i++)
        if (coop_wpn_orig[i] == weapon) return coop_wpn_copy[i];
    return 0;
}

// True only when the hero table decides the weapon and has none. A slot above 3 or a missing hero
// name also counts as empty, because coop_p2_wslot returns 0 for both.
bool own_slot_empty(uint32_t slot) {
    uint32_t model = 0, texture = 0;
    return !coop_p2_p1wpn && mk_coop_skin_on() && !on("MK_COOP_OLDWPN") && !coop_p2_wslot(slot, &model, &texture);
}

// The copy's model and texture (and, for a forced model, the words beside it).
void choose_model(uint32_t copy, uint32_t slot) {
    // The first rule that applies wins: a forced model, then player 1's weapon kept, then the
    // hero's own. If none applies, the copy keeps the original's model and texture.
    const uint32_t model = rd32(copy + kCoopPlacementModel), texture = rd32(copy + kCoopPlacementTexture);
    uint32_t own_model = 0, own_texture = 0;
    if (coop_force_model) {
        mk_dbg("[COOPWEAPON] copy's model %08X -> %08X, texture %08X -> %08X\n", model, coop_force_model, texture,
               coop_force_tex);
        wr32(copy + kCoopPlacementModel, coop_force_model);
        wr32(copy + kCoopPlacementTexture, coop_force_tex);
        // These words belong to the model being replaced, so they are cleared, or set to the bow's
        // two values when the forced model is the bow.
        if (!on("MK_COOP_KEEPREC48")) {
            const bool bow = coop_force_model == kBowModel;
            wr32(copy + kRecordWords, 0);
            wr32(copy + kRecordWords + 4, bow ? kBowWord48 : 0);
            wr32(copy + kRecordWords + 8, bow ? kBowWord4C : 0);
        }
    } else if (coop_p2_p1wpn) {
        mk_dbg("[COOPWEAPON] slot %d: player 1's weapon kept (model %08X): this level gives player 2 player 1's\n",
               static_cast<int>(slot), model);
    } else if (mk_coop_skin_on() && !on("MK_COOP_OLDWPN") && coop_p2_wslot(slot, &own_model, &own_texture)) {
        mk_dbg("[COOPWEAPON] slot %d: player 2's own, model %08X -> %08X, texture %08X -> %08X\n",
               static_cast<int>(slot), model, own_model, texture, own_texture);
        wr32(copy + kCoopPlacementModel, own_model);
        wr32(copy + kCoopPlacementTexture, own_texture);
    }
}

// The older rule: the skin's replacement of the hand weapon on a sword copy.
void old_skin_swap(uint32_t copy, const char* name) {
    // Read again here because choose_model has run by now and may have changed both words.
    const uint32_t model = rd32(copy + kCoopPlacementModel), texture = rd32(copy + kCoopPlacementTexture);
    mk_dbg("[COOPWEAPON] copy of %s: model %08X texture %08X\n", name, model, texture);
    if (mk_coop_skin_n[0] < 2) return;
    const int k = skin_hand_pair();
    if (k < 0 || (model != kSkinHandModel && model != kSwordModel)) return;
    const uint32_t to_model = mk_coop_skin_pairs[k].to, to_texture = mk_coop_skin_pairs[k + 1].to;
    mk_dbg("[COOPWEAPON] his own weapon: model %08X -> %08X, texture %08X -> %08X\n", model, to_model, texture,
           to_texture);
    wr32(copy + kCoopPlacementModel, to_model);
    wr32(copy + kCoopPlacementTexture, to_texture);
}

void set_up(uint32_t copy) {
    // The return value says whether a context was entered; only then may mk_coop_leave be called.
    const int entered = mk_coop_enter_weapon2(copy, kWeaponSetup);
    g_ecx = copy;
    vavodo_call(sub_0008FFE0_gen, kWeaponSetup);
    if (entered) mk_coop_leave();
}

void enter_lists(uint32_t weapon, uint32_t copy, uint32_t slot, uint32_t own) {
    // A full list is skipped without a message. A shared copy that misses this list is not found
    // by paired_copy, so the next call for the same weapon would build another.
    if (!own && coop_nwpn >= 0 && coop_nwpn < kCoopWeapons) {
        coop_wpn_orig[coop_nwpn] = weapon;
        coop_wpn_copy[coop_nwpn] = copy;
        coop_nwpn++;
    }
    if (coop_np2w >= 0 && coop_np2w < kCoopP2Objects) {
        coop_p2w[coop_np2w] = copy;
        coop_p2w_slot[coop_np2w] = static_cast<int32_t>(slot);
        coop_np2w++;
    }
}

}  // namespace

// Returns the guest address of the new object, or 0 when nothing was built. With own == 0 a weapon
// already copied gives back its existing copy; a nonzero own skips that lookup and the empty slot
// test, and so builds a new object on every call.
uint32_t coop_build_weapon_as(uint32_t weapon, uint32_t slot, uint32_t own) {
    const uint32_t record = coop_weapon_record(weapon);
    if (!record || !coop_world) return 0;
    const saved_regs saved;
    const record_name name = name_of(record);
    if (!own) {
        if (const uint32_t copy = paired_copy(weapon)) return copy;
        if (own_slot_empty(slot)) {
            mk_dbg("[COOPWEAPON] player 2 has nothing in slot %d: %s not copied\n", static_cast<int>(slot), name.text);
            return 0;
        }
    }
    const int row = key_row(record);
    if (row < 0) {
        mk_dbg("[COOPWEAPON] no loader key for record %08X\n", record);
        return 0;
    }
    const uint32_t key = coop_reckey[row].key;

    vavodo_call_cdecl(sub_000E6B50, kPoolAlloc, {kCoopPlacementBytes});
    const uint32_t copy = g_eax;
    // The result is tested before the first write, and the whole record must be readable.
    if (copy < 0x10000 || !coop_read_ok(copy, 0, kCoopPlacementBytes)) {
        mk_dbg("[COOPWEAPON] no memory for a weapon copy now (0xE6B50 gave %08X): not replayed\n", copy);
        saved.restore();
        return 0;
    }
    // All edits below go to this private copy, so the original's record stays as it was.
    for (uint32_t at = 0; at < kCoopPlacementBytes; at += 8) {
        wr32(copy + at, rd32(record + at));
        wr32(copy + at + 4, rd32(record + at + 4));
    }
    const uint32_t m = vavodo_guest_strlen(copy + kCoopPlacementName, kNameMax);
    // The shared copy's name gets 'b'; own copies get a letter by slot, from 0x63, so slot 0 gives
    // 'c' and slot 2 gives 'e'.
    wr8(copy + kCoopPlacementName + m, own ? static_cast<uint8_t>(0x63 + slot) : static_cast<uint8_t>('b'));
    wr8(copy + kCoopPlacementName + m + 1, 0);

    choose_model(copy, slot);
    if (on("MK_COOP_OLDWPN")) old_skin_swap(copy, name.text);

    // Cleared first, so that an object left from an earlier load cannot be taken for this one's
    // result.
    coop_last_obj = 0;
    // For an own copy in slot 2 the key is XORed with 0x40000 + 2 * 0x1000 = 0x42000; for a shared
    // copy with 0x20000.
    const uint32_t derived = key ^ (own ? kOwnKey + slot * kOwnKeyStep : kDerivedKey);
    g_ecx = coop_world;
    vavodo_call_args(sub_000F5BC0_gen, kLoader, {copy, derived});
    const uint32_t object = coop_last_obj;
    const uint32_t vt = coop_read_ok(object, 0, 4) ? rd32(object) : 0;
    // The first word must equal the original weapon's, which shows that the loader made an object
    // of the same class.
    if (object < 0x10000 || !coop_read_ok(object, 0, 4) || vt != rd32(weapon)) {
        mk_dbg("[COOPWEAPON] building a copy of %08X gave %08X (vt %08X): not replayed\n", record, object, vt);
        saved.restore();
        return 0;
    }
    set_up(object);
    g_ecx = kActorList;
    vavodo_call_args(sub_000C5E20, kRegister, {object});
    if (on("MK_COOP_WEAPONSTATS")) {
        g_ecx = object;
        vavodo_call_args(sub_0008C850, kWeaponStats, {0});
    }
    enter_lists(weapon, object, slot, own);
    mk_dbg("[COOPWEAPON] player 2's copy of %s (%08X): %08X, record %08X key %08X; esp %s\n", name.text, weapon, object,
           copy, key ^ kDerivedKey, g_esp == saved.esp ? "balanced" : "NOT balanced");
    // Comes after the log line, which compares the current g_esp with the saved one; restoring
    // earlier would hide a difference.
    saved.restore();
    return object;
}

// The slot is whatever coop_attach_bone_seen holds at the time, so that must be set before the
// call.
uint32_t coop_build_weapon_ext(uint32_t weapon) { return coop_build_weapon_as(weapon, coop_attach_bone_seen, 0); }

// Writes both results even when it returns 0, as zeros if slot or hero name is unusable; either
// pointer may be null. The return value is 1 exactly when the model is nonzero.
int coop_p2_wslot(uint32_t slot, uint32_t* model, uint32_t* texture) {
    uint32_t m = 0, t = 0;
    if (slot <= 3 && mk_coop_p2_char_now) {
        const coop_wset* row = nullptr;
        for (const coop_wset& w : coop_wsets)
            if (same_text(mk_coop_p2_char_now, w.hero)) row = &w;
        // A hero without a row uses the first one, and for slot 0 the skin's hand weapon pair, if
        // there is one, replaces that row's entry.
        const coop_wset& use = row ? *row : coop_wsets[0];
        m = use.model[slot];
        t = use.texture[slot];
        if (!row && slot == 0) {
            const int k = skin_hand_pair();
            if (k >= 0) {
                m = mk_coop_skin_pairs[k].to;
                t = mk_coop_skin_pairs[k + 1].to;
            }
        }
    }
    if (model) *model = m;
    if (texture) *texture = t;
    return m != 0 ? 1 : 0;
}

// Logs each noted record whose name contains the pattern; a null pattern matches all names.
void mk_recdump(const char* pattern) {
    const int n = coop_nreckey < kCoopRecKeys ? coop_nreckey : kCoopRecKeys;
    for (int r = 0; r < n; r++) {
        const uint32_t record = coop_reckey[r].record;
        if (!coop_read_ok(record, 0, kCoopPlacementBytes)) continue;
        char name[40];
        uint32_t len = 0;
        for (; len < sizeof name - 1; len++) {
            const uint8_t c = rd8(record + kCoopPlacementName + len);
            // The name ends at the first byte outside printable ASCII, which includes the
            // terminating zero, or after 39 characters.
            if (c < 0x20 || c > 0x7E) break;
            name[len] = static_cast<char>(c);
        }
        name[len] = 0;
        if (!std::strstr(name, pattern ? pattern : "")) continue;
        for (uint32_t at = 0; at < kCoopPlacementBytes; at += 16) {
            uint32_t w[4];
            for (uint32_t i = 0; i < 4; i++) w[i] = rd32(record + at + 4 * i);
            mk_dbg("[REC] %s +%02X %08X %08X %08X %08X | %.2f %.2f %.2f %.2f\n", name, at, w[0], w[1], w[2], w[3],
                   static_cast<double>(std::bit_cast<float>(w[0])), static_cast<double>(std::bit_cast<float>(w[1])),
                   static_cast<double>(std::bit_cast<float>(w[2])), static_cast<double>(std::bit_cast<float>(w[3])));
        }
    }
    // The raw count, neither clamped to the table nor limited to the records that matched.
    mk_dbg("[REC] %d records seen\n", coop_nreckey);
}
