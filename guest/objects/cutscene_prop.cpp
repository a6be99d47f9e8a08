// The cutscene prop event: binds an event's prop number to an object of the
// world carrying the event's name hash, or to a new object made in the scene
// arena, placed and named, and records it with its start tracks in the
// player's prop table. Reached only through the image's handler table.
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kFormatFull = 0x00170528;
const uint32_t kFormatName = 0x00170508;
const uint32_t kFormatMade = 0x00170510;
const uint32_t kDatabaseWord = 0x008D2484;
const uint32_t kObjectBytes = 0x600;

// Database and object fields.
const uint32_t kBucket26Head = 0x68;
const uint32_t kBucket26Count = 0x80;
const uint32_t kLink = 0x10;
const uint32_t kId = 0x14;
const uint32_t kType = 0x114;
const uint32_t kPlacement2 = 0x584;
const uint32_t kPlacement1 = 0x598;
const uint32_t kPropType = 0x1A;

// Arena accounting after a round in the arena: the growth since the last
// accounting is charged to the player.
void account_arena(uint32_t o) {
    const uint32_t used = kArenaSize - rd32(kArenaFree);
    wr32(o + kArenaCharge, rd32(o + kArenaCharge) + used - rd32(kArenaUsed));
    wr32(kArenaUsed, used);
}

}  // namespace

// ecx the cinematic object; (event): eax the new prop count; pops 4.
void sub_0001B2B0() {
    const uint32_t o = g_ecx;
    const uint32_t mark = g_esp;
    g_esp -= 0x30;
    const uint32_t buffer = g_esp + 0x10;  // 32 bytes
    vavodo_push32(g_ebx);
    vavodo_push32(g_ebp);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    auto leave = [&](uint32_t eax) {
        g_edi = vavodo_pop32();
        g_esi = vavodo_pop32();
        g_ebp = vavodo_pop32();
        g_ebx = vavodo_pop32();
        g_esp = mark;
        g_eax = eax;
        vavodo_ret(4);
    };

    const uint32_t count = rd32(o + kPropCount);
    if (count == kPropMax) {
        vavodo_call_cdecl(sub_000E3CA0, 0x0001B2B1, {kFormatFull});
        leave(g_eax);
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
        const uint32_t top = rd32(kArenaBase) + kArenaSize - rd32(kArenaFree);
        vavodo_call_cdecl(sub_000E6CC0, 0x0001B2B6, {top, kArenaFree});
        vavodo_call_cdecl(sub_000E6B50, 0x0001B2B7, {kObjectBytes});
        const uint32_t mem = g_eax;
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
            vavodo_call_cdecl(sub_000E6CC0, 0x0001B2B9, {0, 0});
            account_arena(o);
            mk_dbg("[CINE] scene arena full: prop %u not made\n", number);
            leave(count);
            return;
        }
        const uint32_t db = rd32(kDatabaseWord);
        g_ecx = db;
        vavodo_call_args(sub_000F5530, 0x0001B2BA, {2, first});
        wr32(obj + kPlacement2, g_eax);
        g_ecx = db;
        vavodo_call_args(sub_000F5530, 0x0001B2BB, {1, second});
        wr32(obj + kPlacement1, g_eax ? g_eax - 4 : 0);
        wr32(obj + kType, kPropType);
        vavodo_call_cdecl(sub_000FF763, 0x0001B2BC, {buffer, kFormatName, number});
        g_ecx = obj + kLink;
        vavodo_call_args(sub_00097A80, 0x0001B2BD, {buffer});
        vavodo_call_cdecl(sub_000B4910, 0x0001B2BE, {buffer});
        wr32(obj + kId, g_eax);

        uint32_t after = g_esp;
        vavodo_push32(rd32(p + 0x14));
        vavodo_push32(rd32(p + 0x10));
        vavodo_push32(rd32(p + 0x0C));
        vavodo_vcall(obj, 0x28, 0x0001B2BF);
        g_esp = after;
        vavodo_push32(0);
        vavodo_push32(0);
        vavodo_push32(0);
        vavodo_vcall(obj, 0x2C, 0x0001B2C0);
        g_esp = after;
        vavodo_push32(obj + 0xF0);
        vavodo_vcall(obj, 0x64, 0x0001B2C1);
        g_esp = after;
        vavodo_push32(obj + 0xE0);
        vavodo_vcall(obj, 0x68, 0x0001B2C2);
        g_esp = after;
        vavodo_vcall(obj, 0x00, 0x0001B2C3);
        g_esp = after;
        vavodo_push32(1);
        vavodo_vcall(obj, 0x30, 0x0001B2C4);
        g_esp = after;

        vavodo_call_cdecl(sub_000E6CC0, 0x0001B2C5, {0, 0});
        account_arena(o);
        wr32(e + kPropObject, obj);
        wr32(e + kPropFound, 0);

        const uint32_t head = rd32(db + kBucket26Head);
        g_ecx = obj + kLink;
        vavodo_call_args(sub_00097AD0, 0x0001B2C6, {head ? head + kLink : 0});
        wr16(db + kBucket26Count, static_cast<uint16_t>(rd16(db + kBucket26Count) + 1));
        wr32(db + kBucket26Head, obj);
        g_ecx = db;
        vavodo_call_args(sub_00019770, 0x0001B2C7, {obj});
    }
    const uint32_t after = g_esp;
    vavodo_push32(1);
    vavodo_vcall(obj, 0xB0, 0x0001B2C8);
    g_esp = after;
    vavodo_call_cdecl(sub_000E5220, 0x0001B2C9, {4, kFormatMade, number});
    const uint32_t now = rd32(o + kPropCount) + 1;
    wr32(o + kPropCount, now);
    leave(now);
}
