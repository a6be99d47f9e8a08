// The cast weapon-slot command: empties one of a cast member's four weapon
// slots and, when told, fits the slot's weapon object with its resources,
// names and registers it, and attaches it to the member's actor. Reached
// through the image's handler table, wrapped by the hero modifications' hook
// dispatcher, which also runs it from host code with commands of its own.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;
using namespace cast_actor;

namespace {

const uint32_t kWeaponBucket = 22;
const uint32_t kSlots = 4;
const uint32_t kAttachPoint[kSlots] = {0, 1, 8, 12};

}  // namespace

// ecx the cinematic object; (command, not read): eax the weapon's answer to
// being equipped when one was attached, else 0; pops 4. The frame: 0x54
// bytes, the name buffer in its last 32.
void sub_0001AE00_gen() {
    const uint32_t o = g_ecx;
    const SavedFrame frame(0x44, g_ebx, g_ebp, g_esi, g_edi);
    const uint32_t buffer = g_esp + 0x34;

    const uint32_t rec = rd32(o + kCurrentEvent);
    const uint32_t entry_key = rd32(rec + 4), key_f = rd32(rec + 8), key_g = rd32(rec + 12);
    uint32_t key_h = 0, key_i = 0, c = rec + 12;
    if (rd16(rec + kEventSize) == 32) {
        key_h = rd32(rec + 16);
        key_i = rd32(rec + 20);
        c = rec + 20;
    }
    const uint32_t e = find_cast(o, entry_key);
    // No member of that key, or a slot past the four the entry has: nothing
    // to do (a slot number of 4 or more would reach past the entry).
    const uint32_t k = rd32(c + 4);
    if (e == 0 || k >= kSlots) {
        frame.leave(4, 0);
        return;
    }

    const uint32_t actor = rd32(e + kCastObject);
    const uint32_t weapon_field = e + kCastWeapons + 4 * k, attached_field = e + kCastAttached + 4 * k;
    uint32_t w = rd32(weapon_field);
    if (w == 0) {
        select_arena(0x0001AE01);
        const uint32_t memory = allocate(kWeaponBytes, 0x0001AE02);
        if (memory) {
            g_ecx = memory;
            vavodo_call(sub_0008FD80, 0x0001AE03);
            w = g_eax;
        }
        deselect_arena(0x0001AE04);
        wr32(weapon_field, w);
        if (w == 0) VAVODO_LOG_ONCE("[CINE] scene arena full: weapon of cast member %u not made\n", entry_key);
    }

    if (const uint32_t old = rd32(attached_field)) {
        vavodo_vcall_args(old, kSlotEquip, 0x0001AE05, {0});
        g_ecx = actor;
        vavodo_call_args(sub_000860C0, 0x0001AE06, {old});
        vavodo_vcall_args(old, kSlotActivate, 0x0001AE07, {0});
        g_ecx = rd32(kDatabaseWord);
        vavodo_call_args(sub_000198D0, 0x0001AE08, {old, kWeaponBucket});
        wr32(attached_field, 0);
    }
    // Without a weapon object there is nothing to attach.
    if (rd32(c + 8) == 0 || w == 0) {
        frame.leave(4, 0);
        return;
    }

    const uint32_t keys[2] = {key_f, key_g};
    uint32_t mapped[2];
    for (uint32_t i = 0; i < 2; i++) {
        g_ecx = o;
        vavodo_call_args(sub_00017800, 0x0001AE09, {keys[i]});
        mapped[i] = g_eax;
    }
    g_ecx = rd32(kDatabaseWord);
    vavodo_call_args(sub_000F5530, 0x0001AE0A, {2, mapped[0]});
    wr32(w + kWeaponResource2, g_eax);
    wr32(w + kWeaponResource1, resource_less_4(1, mapped[1], 0x0001AE0B));
    const uint32_t optional[2] = {key_h, key_i};
    for (uint32_t i = 0; i < 2; i++) {
        if (optional[i] == 0) continue;
        g_ecx = o;
        vavodo_call_args(sub_00017800, 0x0001AE0C, {optional[i]});
        wr32(w + kWeaponResource1 + 4 + 4 * i, resource_less_4(1, g_eax, 0x0001AE0D));
    }

    vavodo_call_cdecl(sub_000FF763, 0x0001AE0E, {buffer, kFormatObjectName, entry_key});
    select_arena(0x0001AE0F);
    wr32(w + game_object::kKindCode, kWeaponBucket);
    g_ecx = w + game_object::kRegistryLink;
    vavodo_call_args(sub_00097A80, 0x0001AE10, {buffer});
    vavodo_call_cdecl(sub_000B4910, 0x0001AE11, {buffer});
    wr32(w + game_object::kId, g_eax);

    vavodo_vcall_args(w, kSlotPlace, 0x0001AE12, {0, 0, 0});
    vavodo_vcall_args(w, kSlotRotate, 0x0001AE13, {0, 0, 0});
    vavodo_vcall_args(w, kSlotPosition, 0x0001AE14, {w + game_object::kPosition});
    vavodo_vcall_args(w, kSlotFacing, 0x0001AE15, {w + game_object::kAngles});
    deselect_arena(0x0001AE16);
    account_arena(o);
    vavodo_vcall_args(w, kSlotInit, 0x0001AE17, {});
    vavodo_vcall_args(w, kSlotActivate, 0x0001AE18, {1});

    wr32(attached_field, w);
    register_in_bucket(w, kWeaponBucket, 0x0001AE19);
    g_ecx = actor;
    vavodo_call_args(sub_00081570, 0x0001AE1B, {w, kAttachPoint[k]});
    vavodo_vcall_args(w, kSlotEquip, 0x0001AE1C, {1});
    frame.leave(4, g_eax);
}
