// The cutscene prop event: binds an event's prop number to an object of the
// world carrying the event's name hash, or to a new object made in the scene
// arena, placed and named, and records it with its start tracks in the
// player's prop table. Reached only through the image's handler table.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;
using namespace cast_actor;

namespace {

const uint32_t kFormatFull = 0x00170528;
const uint32_t kFormatMade = 0x00170510;

// Props are weapon-sized objects kept in bucket 26.
const uint32_t kObjectBytes = kWeaponBytes;
const uint32_t kPropBucket = 26;

}  // namespace

// ecx the cinematic object; (event): eax the new prop count; pops 4.
void sub_0001B2B0() {
    const uint32_t o = g_ecx;
    const SavedFrame frame(0x30, g_ebx, g_ebp, g_esi, g_edi);
    const uint32_t buffer = g_esp + 0x20;  // 32 bytes

    const uint32_t count = rd32(o + kPropCount);
    if (count == kPropMax) {
        vavodo_call_cdecl(sub_000E3CA0, 0x0001B2B1, {kFormatFull});
        frame.leave(4, g_eax);
        return;
    }
    const uint32_t rec = rd32(o + kCurrentEvent);
    const uint32_t first_key = rd32(rec + 4), second_key = rd32(rec + 8);
    const uint32_t p = rd16(rec + kEventSize) == 52 ? rec + 12 : rec + 8;
    const uint32_t number = rd32(p + 4), hash = rd32(p + 8);

    const uint32_t e = o + kPropTable + count * kPropSize;
    wr32(e + kPropNumber, number);
    vavodo_fill(e + kPropPositionTrack, 0, 0x30);
    for (uint32_t i = 0; i < 12; i += 4) wr32(e + kPropPositionTrack + 0x20 + i, rd32(p + 0x0C + i));
    g_ecx = e + kPropOrientationTrack;
    vavodo_call(sub_0001CCC0, 0x0001B2B2);
    for (uint32_t i = 0; i < 16; i += 4) wr32(e + kPropOrientationTrack + 0x20 + i, rd32(p + 0x18 + i));

    g_ecx = o;
    vavodo_call_args(sub_0001A1E0, 0x0001B2B3, {hash});
    uint32_t obj = g_eax;
    if (obj) {
        wr32(e + kPropFound, obj);
        wr32(e + kPropObject, obj);
    } else {
        g_ecx = o;
        vavodo_call_args(sub_00017800, 0x0001B2B4, {first_key});
        const uint32_t first = g_eax;
        g_ecx = o;
        vavodo_call_args(sub_00017800, 0x0001B2B5, {second_key});
        const uint32_t second = g_eax;
        select_arena(0x0001B2B6);
        const uint32_t mem = allocate(kObjectBytes, 0x0001B2B7);
        obj = 0;
        if (mem) {
            g_ecx = mem;
            vavodo_call(sub_0008FD80, 0x0001B2B8);
            obj = g_eax;
        }
        if (obj == 0) {
            // The arena is spent: writing through a null object would build
            // the prop over the image at guest 0. The prop is not made; a
            // later command naming it finds nothing, as for an unknown prop.
            deselect_arena(0x0001B2B9);
            account_arena(o);
            mk_dbg("[CINE] scene arena full: prop %u not made\n", number);
            frame.leave(4, count);
            return;
        }
        const uint32_t db = rd32(kDatabaseWord);
        g_ecx = db;
        vavodo_call_args(sub_000F5530, 0x0001B2BA, {2, first});
        wr32(obj + kWeaponResource2, g_eax);
        g_ecx = db;
        vavodo_call_args(sub_000F5530, 0x0001B2BB, {1, second});
        wr32(obj + kWeaponResource1, g_eax ? g_eax - 4 : 0);
        wr32(obj + game_object::kKindCode, kPropBucket);
        vavodo_call_cdecl(sub_000FF763, 0x0001B2BC, {buffer, kFormatObjectName, number});
        g_ecx = obj + game_object::kRegistryLink;
        vavodo_call_args(sub_00097A80, 0x0001B2BD, {buffer});
        vavodo_call_cdecl(sub_000B4910, 0x0001B2BE, {buffer});
        wr32(obj + game_object::kId, g_eax);

        vavodo_vcall_args(obj, kSlotPlace, 0x0001B2BF, {rd32(p + 0x0C), rd32(p + 0x10), rd32(p + 0x14)});
        vavodo_vcall_args(obj, kSlotRotate, 0x0001B2C0, {0, 0, 0});
        vavodo_vcall_args(obj, kSlotPosition, 0x0001B2C1, {obj + game_object::kPosition});
        vavodo_vcall_args(obj, kSlotFacing, 0x0001B2C2, {obj + game_object::kAngles});
        vavodo_vcall_args(obj, kSlotInit, 0x0001B2C3, {});
        vavodo_vcall_args(obj, kSlotActivate, 0x0001B2C4, {1});

        deselect_arena(0x0001B2C5);
        account_arena(o);
        wr32(e + kPropObject, obj);
        wr32(e + kPropFound, 0);

        const uint32_t head = rd32(db + 4 * kPropBucket);
        g_ecx = obj + game_object::kRegistryLink;
        vavodo_call_args(sub_00097AD0, 0x0001B2C6, {head ? head + game_object::kRegistryLink : 0});
        wr16(db + kDbCount, static_cast<uint16_t>(rd16(db + kDbCount) + 1));
        wr32(db + 4 * kPropBucket, obj);
        g_ecx = db;
        vavodo_call_args(sub_00019770, 0x0001B2C7, {obj});
    }
    vavodo_vcall_args(obj, kSlotEquip, 0x0001B2C8, {1});
    vavodo_call_cdecl(sub_000E5220, 0x0001B2C9, {4, kFormatMade, number});
    const uint32_t now = rd32(o + kPropCount) + 1;
    wr32(o + kPropCount, now);
    frame.leave(4, now);
}
