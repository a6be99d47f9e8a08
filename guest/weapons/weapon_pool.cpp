// The pool of weapon objects a level hands out for reuse: the idle and the
// placed lists, a placement at a point (eight at most), the per-frame
// return of expired objects with the effects hung at their points, and the
// node move of a running effect to the free list.
#include "guest/weapons/weapon_object.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {
const uint32_t kPlacedCount = 0x00439CD8;
const uint32_t kPlaced = 0x00439CDC;       // CountedList: count, head, tail
const uint32_t kIdle = 0x00439CF8;
const uint32_t kListHead = 4, kNodeNext = 4, kNodeObject = 0xC, kNodeBytes = 16;
const int32_t kMostPlaced = 8;
const uint32_t kPoolWords[7] = {0x00439CD8, 0x00439CDC, 0x00439CE0, 0x00439CE4, 0x00439CF8, 0x00439CFC, 0x00439D00};

const uint32_t kRunningEffects = 0x0043AD1C, kFreeEffects = 0x0043AD2C, kLiveEffects = 0x0043AC00;

bool listed(uint32_t list, uint32_t node, uint32_t ra) {
    g_ecx = list;
    vavodo_call_args(sub_000D0970, ra, {node});
    return g_eax != 0;
}

void move_node(uint32_t from, uint32_t to, uint32_t node, uint32_t ra) {
    g_ecx = from;
    vavodo_call_args(sub_000D0AB0, ra, {node});
    g_ecx = to;
    vavodo_call_args(sub_000D09D0, ra + 1, {node});
}

void add_to(uint32_t at, int32_t n) { wr32(at, static_cast<uint32_t>(static_cast<int32_t>(rd32(at)) + n)); }

void switch_on(uint32_t object, uint32_t on, uint32_t ra) {
    vavodo_vcall_args(object, game_object::slot::kActivate, ra, {on});
}

void switch_draw_mode(uint32_t object, uint32_t mode, uint32_t animation, uint32_t ra) {
    g_ecx = object;
    vavodo_call_args(sub_00091D40, ra, {mode, animation});
}
}  // namespace

// The pool's globals cleared (the nodes stay in the game pool); eax 0;
// pops 0.
void sub_0008D5D0() {
    for (uint32_t at : kPoolWords) wr32(at, 0);
    g_eax = 0;
    vavodo_ret();
}

// (object, 0 = nothing): the object switched off with its hit flags
// cleared and added to the idle list; cdecl.
void sub_0008D670() {
    const uint32_t object = vavodo_arg(0);
    if (object == 0) {
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E6B50, 0x0008D671, {kNodeBytes});
    const uint32_t node = g_eax;
    if (node == 0) {
        // A spent pool: the object stays out of the idle list.
        VAVODO_LOG_ONCE("[WEAPON] no pool node for weapon object %08X\n", object);
        vavodo_ret();
        return;
    }
    g_ecx = node;
    vavodo_call(sub_000EB600, 0x0008D672);
    wr32(node + kNodeObject, object);
    g_ecx = object;
    vavodo_call_args(sub_0008C7D0, 0x0008D673, {0, 0, 0, 0, 0});
    switch_on(object, 0, 0x0008D674);
    g_ecx = kIdle;
    vavodo_call_args(sub_000D09D0, 0x0008D675, {node});
    vavodo_ret();
}

// (point: x, y, z): the next idle object placed there, switched on and
// shown as its model; al 1 when one was placed, else 0; cdecl.
void sub_0008D600() {
    const uint32_t point = vavodo_arg(0);
    if (static_cast<int32_t>(rd32(kPlaced)) > kMostPlaced - 1) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    g_ecx = kIdle;
    vavodo_call(sub_000D0990, 0x0008D601);
    const uint32_t node = g_eax;
    if (node == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    g_ecx = kPlaced;
    vavodo_call_args(sub_000D09D0, 0x0008D602, {node});
    add_to(kPlacedCount, 1);
    const uint32_t object = rd32(node + kNodeObject);
    if (object == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    vavodo_vcall_args(object, game_object::slot::kSetPosition, 0x0008D603,
                      {rd32(point), rd32(point + 4), rd32(point + 8)});
    switch_on(object, 1, 0x0008D604);
    switch_draw_mode(object, draw_mode::kModel, 6, 0x0008D605);
    vavodo_set_al(1);
    vavodo_ret();
}

// Every placed object whose expiry clock has passed its lifetime returned
// to the idle list; caller pops.
void sub_0008D6C0() {
    uint32_t next = 0;
    for (uint32_t node = rd32(kPlaced + kListHead); node != 0; node = next) {
        next = rd32(node + kNodeNext);
        const uint32_t object = rd32(node + kNodeObject);
        if (object == 0 || !(rdf(object + kExpiryClock) > rdf(object + kLifetime))) continue;
        g_ecx = object;
        vavodo_call(sub_00090D80, 0x0008D6C1);
        switch_draw_mode(object, draw_mode::kMeshes, 0, 0x0008D6C2);
        switch_on(object, 0, 0x0008D6C3);
        if (static_cast<int32_t>(rd32(kPlaced)) > 0 && listed(kPlaced, node, 0x0008D6C4)) {
            move_node(kPlaced, kIdle, node, 0x0008D6C5);
            add_to(kPlacedCount, -1);
        }
    }
    vavodo_ret();
}

// ecx weapon object: the effect objects hung at its points stopped and
// taken off; pops 0.
void sub_00090D80() {
    const uint32_t w = g_ecx;
    const uint32_t set = rd32(w + kAttachSet);
    if (set == 0 || rd32(w + kPointObjects) == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = set;
    vavodo_call(sub_0003D9B0, 0x00090D81);
    const int32_t n = static_cast<int32_t>(g_eax);
    for (int32_t i = 0; i < n; i++) {
        const uint32_t at = rd32(w + kPointObjects) + 4 * static_cast<uint32_t>(i);
        vavodo_call_cdecl(sub_0008E210, 0x00090D82, {rd32(at), 0});
        wr32(rd32(w + kPointObjects) + 4 * static_cast<uint32_t>(i), 0);
    }
    vavodo_ret();
}

// (node): a running effect's node moved to the free list; eax the running
// count when it is not positive or the node is 0, 0 when the node is not
// running; caller pops.
void sub_0008E150() {
    const uint32_t node = vavodo_arg(0);
    const int32_t running = static_cast<int32_t>(rd32(kRunningEffects));
    if (running <= 0 || node == 0) {
        g_eax = static_cast<uint32_t>(running);
        vavodo_ret();
        return;
    }
    if (!listed(kRunningEffects, node, 0x0008E151)) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    move_node(kRunningEffects, kFreeEffects, node, 0x0008E152);
    add_to(kLiveEffects, -1);
    vavodo_ret();
}
