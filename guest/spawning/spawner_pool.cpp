// Spawners and their pools: the two constructors, additions (each into an
// entry on neither list, so no entry is ever linked twice), removal,
// clearing and the reset, the alive counts and query, sending the pool's
// first object out at the spawner, the upkeep that returns objects ready
// for respawn, and the small field accessors.
#include "guest/spawning/spawner.h"

#include "runtime/vavodo.h"

using namespace spawner;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f
const uint32_t kNoState = 0xFFFFFFFF;

// The entry of `list` holding `object`, 0 when none; walks stop after nine
// entries, all a spawner has.
uint32_t find_entry(uint32_t list, uint32_t object) {
    uint32_t e = rd32(list + kListHead);
    for (uint32_t walked = 0; e != 0 && walked < kEntryCount; walked++, e = rd32(e + kEntryNext)) {
        if (rd32(e + kEntryObject) == object) return e;
    }
    return 0;
}

bool listed(uint32_t list, uint32_t entry) {
    uint32_t e = rd32(list + kListHead);
    for (uint32_t walked = 0; e != 0 && walked < kEntryCount; walked++, e = rd32(e + kEntryNext)) {
        if (e == entry) return true;
    }
    return false;
}

template <typename Visit>
void each_entry(uint32_t list, Visit visit) {
    uint32_t e = rd32(list + kListHead);
    for (uint32_t walked = 0; e != 0 && walked < kEntryCount; walked++) {
        const uint32_t next = rd32(e + kEntryNext);
        visit(e);
        e = next;
    }
}

void clear_pool(uint32_t s) {
    for (uint32_t n = 0; n < kEntryCount; n++) wr32(s + kEntries + kEntryBytes * n + kEntryObject, 0);
    wr32(s + kFill, 0);
    for (uint32_t i = 0; i < 12; i += 4) {
        wr32(s + kPool + i, 0);
        wr32(s + kSpawned + i, 0);
    }
}

void set_pooled(uint32_t o, bool on) {
    const uint32_t flags = rd32(o + game_object::kFlags) & ~game_object::flag::kNoAreaActivation;
    wr32(o + game_object::kFlags, flags | (on ? game_object::flag::kNoAreaActivation : 0));
}

void place_at_spawner(uint32_t o, uint32_t s, uint32_t ra) {
    const uint32_t at = s + game_object::kPosition;
    vavodo_vcall_args(o, game_object::slot::kSetPosition, ra, {rd32(at), rd32(at + 4), rd32(at + 8)});
}

// The object turned to the spawner's heading, its other two angles kept.
void turn_to_spawner(uint32_t o, uint32_t s, uint32_t ra) {
    vavodo_vcall_args(o, game_object::slot::kSetRotation, ra,
                      {rd32(o + game_object::kAngles), rd32(o + game_object::kAngles + 4),
                       rd32(s + game_object::kAngles + 8)});
}

int32_t alive(uint32_t o, uint32_t ra) {
    vavodo_vcall(o, slot::kAlive, ra);
    return static_cast<int32_t>(g_eax);
}
}  // namespace

namespace spawner {
void refresh_location(uint32_t s, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t byte = vavodo_locals(4, 4);
    wr32(byte, 0);
    vavodo_call_cdecl(sub_00042F40, ra, {s, byte, 0});
    wr32(s + game_object::kWorldRecord, g_eax);
    vavodo_call_cdecl(sub_000434B0, ra + 1, {(g_eax >> 16) & 0xFF});
    const uint32_t flags = rd32(s + game_object::kFlags) & ~game_object::flag::kAreaAwake;
    wr32(s + game_object::kFlags, flags | ((g_eax & 1) != 0 ? game_object::flag::kAreaAwake : 0));
    vavodo_locals_release(mark);
}
}  // namespace spawner

// ecx the object's memory: the Entity, the two lists and nine entries; eax
// this; pops 0.
void sub_000934C0() {
    const uint32_t s = g_ecx;
    vavodo_call(sub_0008CF70, 0x000934C1);
    wr32(s + game_object::kVtable, kBaseVtable);
    for (uint32_t i = 0; i < 12; i += 4) {
        wr32(s + kPool + i, 0);
        wr32(s + kSpawned + i, 0);
    }
    vavodo_call_args(sub_000FFEDD, 0x000934C2, {s + kEntries, kEntryBytes, kEntryCount, 0x000EB600, 0x000E47D0});
    wr32(s + game_object::kClassFlags, rd32(s + game_object::kClassFlags) | game_object::class_flag::kSpawner);
    g_eax = s;
    vavodo_ret();
}

// ecx the object's memory: the base, then the placed spawner's defaults;
// eax this; pops 0.
void sub_00092EE0() {
    const uint32_t s = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_seh_link(0x00092D00, kNoState);
    g_ecx = s;
    vavodo_call(sub_000934C0, 0x00092EE1);
    vavodo_seh_state(record, 0);
    wr32(s + game_object::kClassFlags, rd32(s + game_object::kClassFlags) | game_object::class_flag::kPlacedSpawner);
    wr32(s + game_object::kVtable, kVtable);
    wr32(s + kModel, 0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(s + kColour + i, kOneBits);
    wr32(s + kValue, 0);
    wr32(s + kOpacity, kOneBits);
    wr32(s + kModelResource, 0);
    wr32(s + kDrawResource, 0);
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) | game_object::flag::kActivePass);
    g_ecx = s;
    vavodo_call_args(sub_000DD5C0, 0x00092EE2, {1});
    g_ecx = s;
    vavodo_call_args(sub_000DD4F0, 0x00092EE3, {3});
    wr32(s + kSentOut, 0);
    wr32(s + kBaseWord29C, kHalfBits);
    vavodo_seh_unlink(record);
    g_esp = mark;
    g_eax = s;
    vavodo_ret();
}

// ecx spawner: the nine entries destroyed; pops 0.
void sub_00092D00() {
    vavodo_call_args(sub_000FFF9D, 0x00092D01, {g_ecx + kEntries, kEntryBytes, kEntryCount, 0x000E47D0});
    vavodo_ret();
}

// ecx spawner; (object): parked deactivated at the spawner in a free
// entry; al 0 when all nine are in use; pops 4.
void sub_00093250() {
    const uint32_t s = g_ecx, o = vavodo_arg(0);
    uint32_t entry = 0;
    if (static_cast<int32_t>(rd32(s + kFill)) <= static_cast<int32_t>(kEntryCount - 1)) {
        for (uint32_t n = 0; n < kEntryCount && entry == 0; n++) {
            const uint32_t e = s + kEntries + kEntryBytes * n;
            if (!listed(s + kPool, e) && !listed(s + kSpawned, e)) entry = e;
        }
        if (entry == 0) VAVODO_LOG_ONCE("[SPAWN] every pool entry of spawner %08X is in a list\n", s);
    }
    if (entry == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(entry + kEntryObject, o);
    g_ecx = s + kPool;
    vavodo_call_args(sub_000D09D0, 0x00093251, {entry});
    vavodo_vcall_args(o, game_object::slot::kActivate, 0x00093252, {0});
    place_at_spawner(o, s, 0x00093253);
    turn_to_spawner(o, s, 0x00093254);
    set_pooled(o, true);
    wr8(o + kReady, 1);
    wr32(s + kFill, rd32(s + kFill) + 1);
    g_eax = 1;
    vavodo_ret(4);
}

// ecx spawner; (object): taken off whichever list holds it; al 0 when
// neither does; pops 4.
void sub_00093320() {
    const uint32_t s = g_ecx, o = vavodo_arg(0);
    uint32_t list = s + kSpawned;
    uint32_t entry = find_entry(list, o);
    if (entry == 0) {
        list = s + kPool;
        entry = find_entry(list, o);
    }
    if (entry == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    g_ecx = list;
    vavodo_call_args(sub_000D0AB0, 0x00093321, {entry});
    set_pooled(o, false);
    wr32(s + kFill, rd32(s + kFill) - 1);
    g_eax = 1;
    vavodo_ret(4);
}

// ecx spawner: the pool and both lists emptied; pops 0.
void sub_00093390() {
    clear_pool(g_ecx);
    vavodo_ret();
}

// ecx spawner: placed again with a fresh location record, pool emptied;
// pops 0.
void sub_000934A0() {
    const uint32_t s = g_ecx;
    vavodo_call(sub_0008C470, 0x000934A1);
    vavodo_call_cdecl(sub_00042ED0, 0x000934A2, {s});
    wr32(s + game_object::kWorldRecord, g_eax);
    clear_pool(s);
    vavodo_ret();
}

// ecx spawner: eax 1 when no sent-out object is alive; pops 0.
void sub_000933E0() {
    uint32_t count = 0;
    each_entry(g_ecx + kSpawned, [&](uint32_t e) {
        const uint32_t o = rd32(e + kEntryObject);
        if (o != 0 && alive(o, 0x000933E1) > 0) count++;
    });
    g_eax = count == 0 ? 1 : 0;
    vavodo_ret();
}

// ecx spawner: eax the number of sent-out objects alive; pops 0.
void sub_00093420() {
    uint32_t count = 0;
    each_entry(g_ecx + kSpawned, [&](uint32_t e) {
        const uint32_t o = rd32(e + kEntryObject);
        if (o == 0) {
            VAVODO_LOG_ONCE("[SPAWN] sent-out entry without object\n");
            return;
        }
        if (alive(o, 0x00093421) > 0) count++;
    });
    g_eax = count;
    vavodo_ret();
}

// ecx spawner: eax the objects waiting in the pool; pops 0.
void sub_00093450() {
    g_eax = rd32(g_ecx + kPool);
    vavodo_ret();
}

// ecx spawner; (object): al 1 when it is out and its slot +0xA0 answers
// non-zero; pops 4.
void sub_00093460() {
    const uint32_t o = vavodo_arg(0);
    g_eax = 0;
    if (find_entry(g_ecx + kSpawned, o) != 0) {
        vavodo_vcall(o, slot::kReadyQuery, 0x00093461);
        g_eax = (g_eax & 0xFF) != 0 ? 1 : 0;
    }
    vavodo_ret(4);
}

// ecx spawner; (mode): the pool's first object sent out at the spawner,
// an actor given its heading and for modes 1 and 2 input 6; eax the object,
// 0 for an empty pool; pops 4.
void sub_000930F0() {
    const uint32_t s = g_ecx, mode = vavodo_arg(0);
    if (static_cast<int32_t>(rd32(s + kPool)) <= 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    g_ecx = s + kPool;
    vavodo_call(sub_000D0990, 0x000930F1);
    const uint32_t entry = g_eax;
    const uint32_t o = entry != 0 ? rd32(entry + kEntryObject) : 0;
    if (o == 0) {
        VAVODO_LOG_ONCE("[SPAWN] pool entry without object\n");
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7030, 0x000930F2, {kMessageSentOut, o, 0, 0});
    wr8(o + kReady, 0);
    const uint32_t position = s + game_object::kPosition;
    place_at_spawner(o, s, 0x000930F3);
    vavodo_vcall_args(o, slot::kPlaceAt, 0x000930F4, {position});
    if ((rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0) {
        g_ecx = kActorDirector;
        vavodo_call_args(sub_000C6260, 0x000930F5, {o, rd32(s + game_object::kAngles + 8)});
        if (mode == 1 || mode == 2) {
            g_ecx = kActorDirector;
            vavodo_call_args(sub_000C63A0, 0x000930F6, {o, kInputSentOut});
        }
    }
    turn_to_spawner(o, s, 0x000930F7);
    place_at_spawner(o, s, 0x000930F8);
    vavodo_vcall_args(o, slot::kPlaceAt, 0x000930F9, {position});
    vavodo_vcall_args(o, game_object::slot::kActivate, 0x000930FA, {1});
    vavodo_vcall_args(o, slot::kWake, 0x000930FB, {0});
    set_pooled(o, false);
    const uint32_t mark = g_esp;
    uint32_t point = position;
    if ((rd32(s + game_object::kClassFlags) & game_object::class_flag::kPlacedSpawner) != 0) {
        point = vavodo_locals(16, 4);
        for (uint32_t i = 0; i < 16; i += 4) wr32(point + i, rd32(s + kSpawnPoint + i));
    }
    g_ecx = kZoneTable;
    vavodo_call_args(sub_0005CBD0, 0x000930FC, {point});
    wr32(o + kZoneIndex, g_eax);
    vavodo_locals_release(mark);
    g_ecx = s + kSpawned;
    vavodo_call_args(sub_000D09D0, 0x000930FD, {entry});
    g_eax = o;
    vavodo_ret(4);
}

// ecx spawner: the object sent out with mode 0 kept in +0x4D4; pops 0.
void sub_00092A40() {
    const uint32_t s = g_ecx;
    vavodo_call_args(sub_000930F0, 0x00092A41, {0});
    wr32(s + kSentOut, g_eax);
    vavodo_ret();
}

// ecx spawner; (unread): while it and its area are active, pooled objects
// ready for respawn kept inactive and the first such sent-out object back
// at the pool's tail; then its location refreshed; pops 4.
void sub_00092FE0() {
    const uint32_t s = g_ecx;
    vavodo_call_cdecl(sub_000434B0, 0x00092FE1, {static_cast<uint32_t>(rd8(s + game_object::kArea))});
    if ((g_eax & 0xFF) == 0 || (rd32(s + game_object::kFlags) & game_object::flag::kActive) == 0) {
        vavodo_ret(4);
        return;
    }
    each_entry(s + kPool, [&](uint32_t e) {
        const uint32_t o = rd32(e + kEntryObject);
        if (o != 0 && rd8(o + kReady) != 0 && (rd32(o + game_object::kFlags) & game_object::flag::kActive) != 0) {
            vavodo_vcall_args(o, game_object::slot::kActivate, 0x00092FE2, {0});
        }
    });
    uint32_t back = 0;
    each_entry(s + kSpawned, [&](uint32_t e) {
        const uint32_t o = rd32(e + kEntryObject);
        if (back == 0 && o != 0 && rd8(o + kReady) != 0) back = e;
    });
    if (back != 0) {
        g_ecx = s + kSpawned;
        vavodo_call_args(sub_000D0AB0, 0x00092FE3, {back});
        g_ecx = s + kPool;
        vavodo_call_args(sub_000D09D0, 0x00092FE4, {back});
        set_pooled(rd32(back + kEntryObject), true);
    }
    refresh_location(s, 0x00092FE5);
    vavodo_ret(4);
}

// ecx spawner; (distance): the spawn distance; eax the argument; pops 4.
void sub_00092AC0() {
    wr32(g_ecx + kSpawnDistance, vavodo_arg(0));
    g_eax = vavodo_arg(0);
    vavodo_ret(4);
}

// ecx spawner; (out): the spawn point copied out; eax out; pops 4.
void sub_00092AD0() {
    const uint32_t out = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(out + i, rd32(g_ecx + kSpawnPoint + i));
    g_eax = out;
    vavodo_ret(4);
}

// ecx spawner: eax the marker point's address; pops 0.
void sub_00092FD0() {
    g_eax = g_ecx + kMarkerPoint;
    vavodo_ret();
}

// ecx spawner; (opacity): eax the argument; pops 4.
void sub_000929E0() {
    wr32(g_ecx + kOpacity, vavodo_arg(0));
    g_eax = vavodo_arg(0);
    vavodo_ret(4);
}

// ecx spawner: the opacity on the x87 stack; pops 0.
void sub_000929F0() {
    vavodo_fpush(rdf(g_ecx + kOpacity));
    vavodo_ret();
}

// ecx spawner; (colour): the four words copied in; pops 4.
void sub_00092A00() {
    const uint32_t from = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(g_ecx + kColour + i, rd32(from + i));
    vavodo_ret(4);
}

// ecx spawner: eax the colour's address; pops 0.
void sub_00092A30() {
    g_eax = g_ecx + kColour;
    vavodo_ret();
}

// ecx spawner; (value, pair, byte); pops 12.
void sub_00092FA0() {
    const uint32_t s = g_ecx, pair = vavodo_arg(1);
    wr32(s + kValue, vavodo_arg(0));
    wr32(s + kPair, rd32(pair));
    wr32(s + kPair + 4, rd32(pair + 4));
    wr8(s + kByte, static_cast<uint8_t>(vavodo_arg(2)));
    vavodo_ret(12);
}

// Message handlers of the two spawner tables: the Entity's own.
void sub_00092ED0() { vavodo_jump(sub_0008C4A0); }
void sub_000930E0() { vavodo_jump(sub_0008C4A0); }
