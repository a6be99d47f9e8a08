// The add-cast-member command: fills the player's next cast entry from the
// current command, gives it four weapon objects from the scene arena and binds
// it to an object of the level with the command's id, or to a character made
// for the scene. Reached through the image's handler table, and wrapped by
// the hero modifications' hook dispatcher.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;
using namespace cast_actor;

namespace {

const uint32_t kFormatAdded = 0x0017049C;
const uint32_t kModelFile = 0x584;  // word of the model record: a loaded file record
const uint32_t kFlagNoActivation = kFlagLeaveWorld;  // the player's flag: reused objects stay as they are

}  // namespace

// ecx the cinematic object; (command, not read): eax the new cast count;
// pops 4. The frame: 0x50 bytes with the saved registers at its base and the
// name buffer in its last 32 bytes.
void sub_0001A2A0_gen() {
    const uint32_t o = g_ecx;
    const SavedFrame frame(0x40, g_ebx, g_edi, g_ebp, g_esi);
    const uint32_t buffer = g_esp + 0x30;

    if (cast_table_full(o, 0x0001A2A1)) {
        frame.leave(4, g_eax);
        return;
    }
    const uint32_t count = rd32(o + kCastCount);
    const uint32_t rec = rd32(o + kCurrentEvent);
    const uint16_t length = rd16(rec + kEventSize);
    const uint32_t key_a = rd32(rec + 4), key_b = rd32(rec + 8), key_c = rd32(rec + 12);
    uint32_t key_d = 0, key_e = 0, scale = vavodo_bits(1.0f), c = rec + 12;
    if (length == 56 || length == 60 || length == 64) {
        key_d = rd32(rec + 16);
        c = rec + 16;
    }
    if (length == 60 || length == 64) {
        key_e = rd32(rec + 20);
        c = rec + 20;
    }
    if (length == 64) {
        scale = rd32(rec + 24);
        c = rec + 24;
    }
    const uint32_t entry_key = rd32(c + 4);

    const uint32_t e = o + kCastTable + count * kCastSize;
    wr32(e + kCastFlags, (rd32(e + kCastFlags) & ~0x1FFu) | 0x4B);
    wr32(e + kCastId, entry_key);
    start_cast_tracks(e, c + 12, 0x0001A2A2);

    select_arena(0x0001A2A4);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t memory = allocate(kWeaponBytes, 0x0001A2A5);
        uint32_t weapon = 0;
        if (memory) {
            g_ecx = memory;
            vavodo_call(sub_0008FD80, 0x0001A2A6);
            weapon = g_eax;
        }
        wr32(e + kCastWeapons + 4 * k, weapon);
    }
    deselect_arena(0x0001A2A7);
    account_arena(o);
    for (uint32_t k = 0; k < 4; k++) {
        wr32(e + kCastAttached + 4 * k, 0);
        wr32(e + kCastEffects + 4 * k, 0);
    }
    wr32(e + kCastBorrowed, 0);
    wr32(e + kCastObject, 0);
    wr32(e + kCastBlock, 0);
    wr32(e + kCastTint, 0);

    vavodo_call_args(sub_0001A120, 0x0001A2A8, {rd32(c + 8)});
    uint32_t actor = g_eax;
    if (actor) {
        wr32(e + kCastBorrowed, actor);
        if (!(rd8(o + kFlags) & kFlagNoActivation)) vavodo_vcall_args(actor, kSlotActivate, 0x0001A2A9, {1});
    } else {
        uint32_t mapped[3];
        const uint32_t keys[3] = {key_a, key_b, key_c};
        for (uint32_t i = 0; i < 3; i++) {
            g_ecx = o;
            vavodo_call_args(sub_00017800, 0x0001A2AA, {keys[i]});
            mapped[i] = g_eax;
        }
        const Recipe recipe{o, e, mapped[0], mapped[1], mapped[2], key_d, key_e, entry_key, c + 12, scale, buffer};
        actor = create_character(recipe, 0x0001A2AB);
        // No character: the entry stays as a member left out of the scene.
        if (actor == 0) wr32(e + kCastFlags, rd32(e + kCastFlags) & ~1u);
    }

    if (actor) {
        const uint32_t model = rd32(rd32(actor + kModelLink) + 4);
        if (const uint32_t file = rd32(model + kModelFile)) {
            g_ecx = file;
            vavodo_call(sub_000E2070, 0x0001A2C2);
        }
        wr32(e + kCastObject, actor);
        if (rd8(actor + kHidden) == 0) vavodo_vcall_args(actor, kSlotStage, 0x0001A2C3, {});
        bind_cast_walk(o, e, actor, 0x0001A2C4);
    }
    vavodo_call_cdecl(sub_000E5220, 0x0001A2C5, {4, kFormatAdded, entry_key});
    if (actor) vavodo_vcall_args(actor, kSlotShow, 0x0001A2C6, {0});
    const uint32_t now = rd32(o + kCastCount) + 1;
    wr32(o + kCastCount, now);
    frame.leave(4, now);
}
