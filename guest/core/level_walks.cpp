// Two walks over the main object database: the end of a level's start-up
// (the start-up message, the objects' start, the pool bytes the level took)
// and the level switch that tells every role-3 object its new state.
#include "guest/core/database_walk.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kMessageQueue = 0x43C628;
const uint32_t kPoolTopAtLoad = 0x8D24E0, kPoolTaken = 0x8D24D8, kSwitch = 0x8D24DC;

}  // namespace

// ecx the record: the start-up message and start of the level's objects;
// eax the pool top, ecx the pool bytes the level took; pops 0.
void sub_000F55E0() {
    const uint32_t record = g_ecx;
    database_walk(record, 0x0080000E, 1, 0x000F55E1, [](uint32_t object) {
        if (rd8(object + 0x3B8)) return;
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7030, 0x000F55E3, {1, object, 0, 0});
    });
    database_walk(record, 0x0000000A, 1, 0x000F55E4, [](uint32_t object) { vavodo_vcall(object, 0x6C, 0x000F55E6); });
    vavodo_call(sub_000E6DB0, 0x000F55E7);
    const uint32_t top = g_eax;
    const uint32_t taken = rd32(kPoolTopAtLoad) - top;
    wr32(kPoolTaken, taken);
    g_eax = top;
    g_ecx = taken;
    vavodo_ret();
}

// ecx the record: flips the level switch and tells every role-3 object the
// new state; eax 0; pops 0.
void sub_000F5750() {
    const uint32_t record = g_ecx;
    const uint8_t state = rd8(kSwitch) == 0 ? 1 : 0;
    wr8(kSwitch, state);
    database_walk(record, 0xFFFFCFFF, 0, 0x000F5751, [state](uint32_t object) {
        if (rd32(object + 0x114) != 3) return;
        const uint32_t after = g_esp;
        vavodo_push32(state);
        vavodo_vcall(object, 0x1C, 0x000F5753);
        g_esp = after;
    });
    g_eax = 0;
    vavodo_ret();
}
