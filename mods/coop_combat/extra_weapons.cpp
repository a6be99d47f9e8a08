// The extra player's own, ranged and arrow weapons.
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop/coop_words.h"

#include <cstdint>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/weapon_copies.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/heroes/coop_pairs.h"
#include "mods/heroes/skin_weapons.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// An object counts as a weapon when its first word equals this value, see weapon_object.
constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kHeroByte = 0x004AB69D;
constexpr uint32_t kAttachEntry = 0xC4;  // the twin's virtual method taking (weapon, slot)
constexpr uint32_t kCallReturn = 0x000D19A2;
constexpr uint32_t kOwner = 0x11C;
constexpr uint32_t kBowModel = 0x36AC3F58, kCrossbowModel = 0x0834F2D4, kThrownModel = 0xE7EEC090;
constexpr uint32_t kArrowModel = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;
// make_ranged builds its copies for slot 7 and make_arrow for slot 10; make_hand_slots covers
// slots 0 to 3.
constexpr uint32_t kRangedSlot = 7, kBackSlot = 10;
constexpr uint32_t kRecordDumpBytes = 256, kObjectDumpBytes = 1280;

bool env_on(const char* name) { return mk_getenv(name) != nullptr; }

bool weapon_object(uint32_t object) { return coop_read_ok(object, 0, 4) && rd32(object) == kWeaponClass; }

// The owner word of an object, 0 when it cannot be read.
uint32_t owner_of(uint32_t object) { return coop_read_ok(object, kOwner, 4) ? rd32(object + kOwner) : 0; }

bool bow_model(uint32_t model) { return model == kBowModel || model == kCrossbowModel; }

// The pair table outlives a level, so its stamp has to match coop_level_n before a stored copy is
// handed out. True also promises at least one pair, which lets coop_p2_bow read index 0.
bool ranged_fresh() { return coop_rng_lv == static_cast<int32_t>(coop_level_n) && coop_rng_n > 0; }

// The result stays within 0 to 4: a byte of 7, for example, reads as 0.
int hero_byte() {
    const int b = rd8(kHeroByte);
    return b > 4 ? 0 : b;
}

// Lets the walk over the level's weapon objects pass by a copy already made, so that it is not
// copied in turn.
bool is_ranged_copy(uint32_t object) {
    for (int i = 0; i < coop_rng_n; i++)
        if (coop_rng_copy[i] == object) return true;
    return false;
}

bool is_ranged_source(uint32_t object) {
    for (int i = 0; i < coop_rng_n; i++)
        if (coop_rng_orig[i] == object) return true;
    return false;
}

// His own copy of `object` for `slot` with the given model and texture on it.
uint32_t build_forced(uint32_t object, uint32_t slot, uint32_t model, uint32_t texture) {
    // Both words are set around this one build and cleared after it, so the unforced builds in
    // make_arrow and make_hand_slots start with them at 0.
    coop_force_model = model;
    coop_force_tex = texture;
    const uint32_t copy = coop_build_weapon_as(object, slot, 1);
    coop_force_model = 0;
    coop_force_tex = 0;
    return copy;
}

// A failed build (copy 0) leaves no pair. Source and copy share one index in the two arrays, and
// the lookups rely on that.
void add_ranged_pair(uint32_t object, uint32_t copy) {
    if (!copy || coop_rng_n >= kCoopRangedPairs) return;
    coop_rng_orig[coop_rng_n] = object;
    coop_rng_copy[coop_rng_n] = copy;
    coop_rng_n++;
}

// The first weapon object of the level owned by `owner` (any owner when 0).
uint32_t first_weapon_of(uint32_t owner, bool any) {
    // The `any` flag lifts the owner test, not an owner of 0: with `any` false, owner 0 matches
    // objects whose owner word is 0 or unreadable.
    for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects; i++) {
        const uint32_t object = coop_wobjs[i];
        if (weapon_object(object) && (any || owner_of(object) == owner)) return object;
    }
    return 0;
}

// Returns the caller's own buffer, so the name can be filled and used within one log call.
const char* name_of(uint32_t object, char (&text)[64]) {
    coop_actor_name(object, text);
    return text;
}

// The source's placement record, then the first bytes of the source beside
// its copy, when the ranged copies are being looked into.
void dump_ranged_copy(uint32_t object, uint32_t copy) {
    if (!env_on("MK_COOP_RECDUMP")) return;
    char name[64];
    name_of(object, name);
    const uint32_t record = coop_weapon_record(object);
    if (record)
        for (uint32_t at = 0; at < kRecordDumpBytes; at += 16)
            mk_dbg("[RECDUMP] %s +%02X %08X %08X %08X %08X\n", name, at, rd32(record + at), rd32(record + at + 4),
                   rd32(record + at + 8), rd32(record + at + 12));
    // Both objects must be readable over the whole dumped length, since the loop reads them side
    // by side without further checks.
    if (!copy || !coop_read_ok(object, 0, kObjectDumpBytes) || !coop_read_ok(copy, 0, kObjectDumpBytes)) return;
    for (uint32_t at = 0; at < kObjectDumpBytes; at += 16)
        mk_dbg("[OBJDUMP] %s +%03X %08X %08X %08X %08X | copy %08X %08X %08X %08X\n", name, at, rd32(object + at),
               rd32(object + at + 4), rd32(object + at + 8), rd32(object + at + 12), rd32(copy + at),
               rd32(copy + at + 4), rd32(copy + at + 8), rd32(copy + at + 12));
}

// Copies of the level's ranged weapons with his hero's model and texture,
// or of a substitute when the level has none.
void make_ranged(uint32_t model, uint32_t texture) {
    coop_p2_rng_pm = model;
    char name[64];
    // Stops when the pair table is full, so no copy is built that add_ranged_pair would have to
    // turn away.
    for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects && coop_rng_n < kCoopRangedPairs; i++) {
        const uint32_t object = coop_wobjs[i];
        if (!weapon_object(object) || is_ranged_copy(object)) continue;
        const uint32_t own_model = coop_weapon_model(object);
        // A source already paired is skipped, so an object listed twice still gets one copy.
        if (!coop_ranged_model(own_model) || is_ranged_source(object)) continue;
        const uint32_t copy = build_forced(object, kRangedSlot, model, texture);
        mk_dbg("[COOPWEAPON] player 2's ranged weapon: a copy of %08X '%s' (model %08X) with %s's %08X: %08X\n",
               object, name_of(object, name), own_model, mk_coop_p2_char_now ? mk_coop_p2_char_now : "?", model,
               copy);
        add_ranged_pair(object, copy);
        dump_ranged_copy(object, copy);
    }
    // A substitute is made just when the walk left no pair at all, which includes the case where
    // each build returned 0.
    if (coop_rng_n > 0 || env_on("MK_COOP_NOP2RNGFALLBACK")) return;
    // Player 1's own weapon is preferred; failing that, the first weapon object of whatever owner
    // serves.
    uint32_t object = first_weapon_of(coop_first_char, false);
    if (!object) object = first_weapon_of(0, true);
    if (!object) return;
    const uint32_t copy = build_forced(object, kRangedSlot, model, texture);
    mk_dbg("[COOPWEAPON] player 2's ranged weapon: none in the level; a copy of %08X '%s' with %s's %08X: %08X\n",
           object, name_of(object, name), mk_coop_p2_char_now ? mk_coop_p2_char_now : "?", model, copy);
    // When the substitute's source has no ranged model, coop_p2_ranged_copy does not return this
    // copy, as it tests that model first. coop_p2_bow still reaches it through its last two steps.
    add_ranged_pair(object, copy);
}

// Model and texture must both match; the model alone does not make an object an arrow.
bool arrow_record(uint32_t object) {
    return coop_weapon_model(object) == kArrowModel && coop_weapon_texture(object) == kArrowTexture;
}

// His arrow: a copy of the level's first arrow object, else of player 1's
// first weapon made to look like one.
void make_arrow() {
    char name[64];
    // A build that returns 0 leaves coop_p2_arrow_c at 0, so the walk goes on to the next arrow
    // object.
    for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects && !coop_p2_arrow_c; i++) {
        const uint32_t object = coop_wobjs[i];
        if (!weapon_object(object) || !arrow_record(object)) continue;
        // No forced model or texture here: the source passed arrow_record and so has both already.
        coop_p2_arrow_c = coop_build_weapon_as(object, kBackSlot, 1);
        mk_dbg("[COOPWEAPON] player 2's arrow: a copy of %08X '%s': %08X\n", object, name_of(object, name),
               coop_p2_arrow_c);
    }
    // Unlike the ranged substitute, this one comes from player 1's weapons alone, with no second
    // try among other owners.
    if (coop_p2_arrow_c || env_on("MK_COOP_NOP2RNGFALLBACK") || !coop_valid(coop_first_char)) return;
    const uint32_t object = first_weapon_of(coop_first_char, false);
    if (!object) return;
    coop_p2_arrow_c = build_forced(object, kBackSlot, kArrowModel, kArrowTexture);
    mk_dbg("[COOPWEAPON] player 2's arrow: none in the level; a copy of %08X '%s' as an arrow: %08X\n", object,
           name_of(object, name), coop_p2_arrow_c);
}

// The twin takes `copy` into `slot` through his own attach method.
void attach_to_twin(uint32_t copy, uint32_t slot) {
    // The twin's first word is the address of his method table. Both it and the entry must be
    // readable before the call goes through them.
    if (!coop_read_ok(coop_twin, 0, 4) || !coop_read_ok(rd32(coop_twin), kAttachEntry, 4)) return;
    const uint32_t args[2] = {copy, slot};
    mk_vcall_at(coop_twin, kAttachEntry, kCallReturn, 2, args);
}

// Copies of `weapon` for the hand slots his hero's own table fills; which
// slots may be made depends on the game's current hero.
void make_hand_slots(uint32_t weapon) {
    const int b = hero_byte();
    // Hero byte 0 allows slots 0 to 3, byte 1 slots 1 and 2, byte 2 slot 3 alone, byte 3 slots 1
    // to 3, and byte 4 slots 1 and 2.
    const bool slot_ok[4] = {b == 0, b != 2, b != 2, b != 1 && b != 4};
    for (uint32_t slot = 0; slot < 4; slot++) {
        uint32_t model = 0, texture = 0;
        // The model found here goes into the log line; the build below is given the source weapon
        // and the slot.
        if (!slot_ok[slot] || !coop_p2_wslot(slot, &model, &texture)) continue;
        const uint32_t copy = coop_build_weapon_as(weapon, slot, 1);
        if (!copy) continue;
        attach_to_twin(copy, slot);
        mk_dbg("[COOPWEAPON] player 2's own slot %d: %08X attached (model %08X)\n", static_cast<int>(slot), copy,
               model);
    }
}

}  // namespace

bool coop_ranged_model(uint32_t model) {
    return model == kBowModel || model == kCrossbowModel || model == kThrownModel;
}

uint32_t coop_hero_ranged_model() {
    switch (hero_byte()) {
    case 1: return kBowModel;
    case 2: return kCrossbowModel;
    case 3: return kThrownModel;
    default: return 0;
    }
}

void coop_p2_extra_weapons_ext(uint32_t weapon) {
    // These tests come before coop_extra_done is set, so a call made too early, say with no twin
    // yet, does not use up the one run.
    if (coop_extra_done || !mk_coop_skin_on() || coop_twin < 0x10000u || env_on("MK_COOP_NOEXTRAWPN") ||
        coop_p2_p1wpn)
        return;
    // Set before the work starts: a build that fails below is not tried again while the flag
    // stands.
    coop_extra_done = 1;
    // Pairs stamped with another level are dropped before make_ranged appends, since their
    // addresses belong to that level's objects.
    if (coop_rng_lv != static_cast<int32_t>(coop_level_n)) {
        coop_rng_lv = static_cast<int32_t>(coop_level_n);
        coop_rng_n = 0;
        coop_p2_rng_pm = 0;
    }
    uint32_t model = 0, texture = 0;
    const bool ranged = !env_on("MK_COOP_NOP2RANGED") && mk_heroes_p2_ranged(mk_coop_p2_char_now, &model, &texture);
    if (ranged) make_ranged(model, texture);
    // The arrow has its own stamp and must be cleared before make_arrow, whose walk does not start
    // while coop_p2_arrow_c is set.
    if (coop_p2_arrow_lv != static_cast<int32_t>(coop_level_n)) {
        coop_p2_arrow_lv = static_cast<int32_t>(coop_level_n);
        coop_p2_arrow_c = 0;
    }
    // Bow and crossbow models get an arrow, the thrown model does not.
    if (ranged && bow_model(model) && !env_on("MK_COOP_NOP2ARROW")) make_arrow();
    make_hand_slots(weapon);
}

// Falls from the best match to the weakest. With pair 0 from player 1's bow and pair 1 from
// another owner's crossbow, pair 1 is the sink. Under hero byte 2 the first loop wants a crossbow
// but skips the sink, and the second returns copy 0.
uint32_t coop_p2_bow() {
    if (coop_p2_bow_lv == static_cast<int32_t>(coop_level_n) && coop_p2_bow_att) return coop_p2_bow_att;
    if (!ranged_fresh()) return 0;
    const int n = coop_rng_n < kCoopRangedPairs ? coop_rng_n : kCoopRangedPairs;
    const uint32_t sink = coop_p2_weapon_sink();
    const uint32_t hero_model = coop_hero_ranged_model();
    if (hero_model)
        for (int i = 0; i < n; i++)
            if (coop_weapon_model(coop_rng_orig[i]) == hero_model && coop_rng_copy[i] != sink) return coop_rng_copy[i];
    for (int i = 0; i < n; i++)
        if (coop_rng_copy[i] != sink && bow_model(coop_weapon_model(coop_rng_orig[i]))) return coop_rng_copy[i];
    // Every copy but the sink was tried: the first copy is the sink or there
    // is no other, so the sink is the answer only when it is the one copy.
    for (int i = 0; i < n; i++)
        if (coop_rng_copy[i] != sink) return coop_rng_copy[i];
    // Index 0 is valid because ranged_fresh has ruled out an empty table.
    return coop_rng_copy[0];
}

uint32_t coop_p2_weapon_sink() {
    if (!ranged_fresh()) return 0;
    const int n = coop_rng_n < kCoopRangedPairs ? coop_rng_n : kCoopRangedPairs;
    // Walks from the end: with sources owned by player 1, an enemy and player 1 again, the copy at
    // index 1 is returned.
    for (int i = n - 1; i >= 0; i--) {
        const uint32_t source = coop_rng_orig[i];
        // The owner is read directly because owner_of gives 0 for an unreadable source, which
        // would pass here as somebody else's weapon.
        if (coop_read_ok(source, kOwner, 4) && rd32(source + kOwner) != coop_first_char) return coop_rng_copy[i];
    }
    return 0;
}

uint32_t coop_p2_arrow() { return coop_p2_arrow_lv == static_cast<int32_t>(coop_level_n) ? coop_p2_arrow_c : 0; }

uint32_t coop_p2_arrow_for(uint32_t object) {
    const uint32_t arrow = coop_p2_arrow();
    // The arrow copy itself gives 0, so a caller is not told to replace it with itself.
    if (!arrow || object == arrow || !weapon_object(object) || !arrow_record(object)) return 0;
    return arrow;
}

uint32_t coop_p2_ranged_copy(uint32_t object) {
    if (env_on("MK_COOP_NOP2RANGED") || object < 0x10000u || coop_rng_lv != static_cast<int32_t>(coop_level_n))
        return 0;
    // Goes by the source's model, so an object without a ranged model gives 0 even when it is in
    // the pair table.
    if (!coop_ranged_model(coop_weapon_model(object))) return 0;
    const int n = coop_rng_n < kCoopRangedPairs ? coop_rng_n : kCoopRangedPairs;
    for (int i = 0; i < n; i++)
        if (coop_rng_orig[i] == object) return coop_rng_copy[i];
    return 0;
}

void coop_p2_bow_attached(uint32_t bow) {
    // The first bow noted in a level stays. A noted 0 does not count, so a later call can still
    // fill it in.
    if (coop_p2_bow_lv == static_cast<int32_t>(coop_level_n) && coop_p2_bow_att) return;
    coop_p2_bow_lv = static_cast<int32_t>(coop_level_n);
    coop_p2_bow_att = bow;
    mk_dbg("[COOPWEAPON] player 2's bow: %08X (attached at his set-up)\n", bow);
}
