// Menu effects: 64 effect slots placed through a front-end view at a
// depth, started at screen positions from the image's two tables (the
// menu's and the level select's), shown, hidden, restarted, stepped and
// drawn each frame. Methods on the record in ecx, callee-popped.
#include <cstdint>

#include "guest/app/front_end_room.h"
#include "guest/scene/view_math.h"
#include "guest/text/float_to_int.h"
#include "runtime/vavodo.h"

using app::ElementArray;
using app::MenuEffectEntry;

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;

uint32_t slots_of(uint32_t record) {
    return rd32(record + ElementArray::kSlots);
}

// A slot's group reset (what ran in it released) and the slot freed.
void stop_slot(uint32_t slot, uint32_t ra) {
    g_ecx = slot;
    vavodo_call(sub_0003B5D0, ra);
    wr8(slot + ElementArray::kActive, 0);
    wr32(slot + ElementArray::kEffect, kFree);
}

// An entry's effect started again at (x, y), the y scaled; the slot it
// runs in (or -1, or 0 without slots) kept in the entry.
uint32_t start_entry(uint32_t record, uint32_t entry, int32_t x, int32_t y, uint32_t ra) {
    const int32_t sy = text::guest_to_int(static_cast<double>(rdf(ElementArray::kEntryYScale)) * y, ra);
    g_ecx = record;
    vavodo_call_args(sub_000CB2A0, ra + 1,
                     {rd32(entry + MenuEffectEntry::kEffect), static_cast<uint32_t>(x), static_cast<uint32_t>(sy),
                      entry + MenuEffectEntry::kAngles});
    wr32(entry + MenuEffectEntry::kSlot, g_eax);
    return g_eax;
}

// Restart: the entry's running effect stopped, then started at (x, y).
void restart(uint32_t record, uint32_t entry, int32_t x, int32_t y, uint32_t ra) {
    const uint32_t slots = slots_of(record), n = rd32(entry + MenuEffectEntry::kSlot);
    if (slots != 0 && n < ElementArray::kSlotCount) {
        const uint32_t slot = ElementArray::slot(slots, n);
        if (rd32(slot + ElementArray::kEffect) != kFree) stop_slot(slot, ra);
    }
    start_entry(record, entry, x, y, ra + 1);
}

uint32_t entry_at(uint32_t table, uint32_t n) {
    return table + MenuEffectEntry::kBytes * n;
}

void restart_in_place(uint32_t table, uint32_t ra) {
    const uint32_t entry = entry_at(table, vavodo_arg(0));
    restart(g_ecx, entry, static_cast<int32_t>(rd32(entry + MenuEffectEntry::kX)),
            static_cast<int32_t>(rd32(entry + MenuEffectEntry::kY)), ra);
    vavodo_ret(4);
}

void restart_at(uint32_t table, uint32_t ra) {
    restart(g_ecx, entry_at(table, vavodo_arg(0)), static_cast<int32_t>(vavodo_arg(1)),
            static_cast<int32_t>(vavodo_arg(2)), ra);
    vavodo_ret(12);
}

// Every entry of a table started at its own position and hidden.
void start_hidden(uint32_t table, uint32_t entries, uint32_t depth, uint32_t ra) {
    const uint32_t record = g_ecx;
    vavodo_call(sub_000CB160, ra);
    wr32(record + ElementArray::kDepth, rd32(depth));
    for (uint32_t n = 0; n < entries; n++) {
        const uint32_t entry = entry_at(table, n);
        const uint32_t r = start_entry(record, entry, static_cast<int32_t>(rd32(entry + MenuEffectEntry::kX)),
                                       static_cast<int32_t>(rd32(entry + MenuEffectEntry::kY)), ra + 1);
        // -1 (every slot busy) names no slot.
        const uint32_t slots = slots_of(record);
        if (r < ElementArray::kSlotCount && slots != 0) wr8(ElementArray::slot(slots, r) + ElementArray::kActive, 0);
    }
    vavodo_ret();
}

}  // namespace

// (bank, view): the view and the menu depth, 64 slots with their emitters
// from the game pool, then the effect bank loaded. Pops 8.
void sub_000CB0B0() {
    const uint32_t record = g_ecx, bank = vavodo_arg(0), view = vavodo_arg(1);
    wr32(record + ElementArray::kView, view);
    wr32(record + ElementArray::kDepth, rd32(ElementArray::kMenuDepth));
    vavodo_call_cdecl(sub_000E6B50, 0x000CB0B1, {ElementArray::kSlotCount * ElementArray::kSlotBytes});
    const uint32_t block = g_eax;
    if (block != 0) {
        g_ecx = block;
        vavodo_call(sub_0003B440, 0x000CB0B2);
    }
    wr32(record + ElementArray::kSlots, block);
    if (block == 0) {
        // Every routine then does nothing and a start answers 0.
        VAVODO_LOG_ONCE("[MENUFX] no effect slots\n");
    } else {
        for (uint32_t n = 0; n < ElementArray::kSlotCount; n++) {
            const uint32_t slot = ElementArray::slot(block, n);
            g_ecx = slot;
            vavodo_call(sub_0003B6D0, 0x000CB0B3);
            wr8(slot + ElementArray::kActive, 0);
            wr32(slot + ElementArray::kEffect, kFree);
        }
    }
    vavodo_call_cdecl(sub_00036740, 0x000CB0B4, {bank});
    vavodo_ret(8);
}

// (n, byte): slot n shown or hidden, for n up to 63. Pops 8.
void sub_000CB130() {
    const uint32_t slots = slots_of(g_ecx), n = vavodo_arg(0);
    if (slots != 0 && n < ElementArray::kSlotCount)
        wr8(ElementArray::slot(slots, n) + ElementArray::kActive, static_cast<uint8_t>(vavodo_arg(1)));
    vavodo_ret(8);
}

// Every running slot stopped and freed.
void sub_000CB160() {
    const uint32_t slots = slots_of(g_ecx);
    for (uint32_t n = 0; slots != 0 && n < ElementArray::kSlotCount; n++) {
        const uint32_t slot = ElementArray::slot(slots, n);
        if (rd32(slot + ElementArray::kEffect) != kFree) stop_slot(slot, 0x000CB161);
    }
    vavodo_ret();
}

// (dt): the effect system's update for the view, then each shown slot
// stepped by dt (the frame clock's time for the marker value) and updated.
// Pops 4.
void sub_000CB1D0() {
    const uint32_t record = g_ecx, dt = vavodo_arg(0);
    const float dt_f = vavodo_argf(0);
    const uint32_t slots = slots_of(record);
    if (slots != 0) {
        vavodo_call_cdecl(sub_00036D60, 0x000CB1D1, {rd32(record + ElementArray::kView)});
        for (uint32_t n = 0; n < ElementArray::kSlotCount; n++) {
            const uint32_t slot = ElementArray::slot(slots, n);
            if (rd8(slot + ElementArray::kActive) == 0) continue;
            const uint32_t t = dt_f == rdf(ElementArray::kFrameTimeMark) ? rd32(ElementArray::kFrameTime) : dt;
            g_ecx = slot;
            vavodo_call_args(sub_0003BBE0, 0x000CB1D2, {t});
            g_ecx = slot;
            vavodo_call_args(sub_0003B790, 0x000CB1D3, {0});
        }
    }
    vavodo_ret(4);
}

// (dt): step, then every effect drawn. Pops 4.
void sub_000CB240() {
    vavodo_call_args(sub_000CB1D0, 0x000CB241, {vavodo_arg(0)});
    vavodo_call_cdecl(sub_0003A170, 0x000CB242, {0});
    vavodo_ret(4);
}

// The first free slot's address, or 0.
void sub_000CB260() {
    const uint32_t slots = slots_of(g_ecx);
    uint32_t found = 0;
    for (uint32_t n = 0; slots != 0 && n < ElementArray::kSlotCount; n++) {
        const uint32_t slot = ElementArray::slot(slots, n);
        if (rd32(slot + ElementArray::kEffect) == kFree) {
            found = slot;
            break;
        }
    }
    g_eax = found;
    vavodo_ret();
}

// (effect, x, y, angles): the effect started in the first free slot at the
// world point of the screen position (scaled about the centre), turned by
// the angles; eax the slot's index, -1 with none free, 0 without slots.
// Pops 16.
void sub_000CB2A0() {
    const uint32_t record = g_ecx, effect = vavodo_arg(0), angles = vavodo_arg(3);
    const double x = static_cast<int32_t>(vavodo_arg(1)), y = static_cast<int32_t>(vavodo_arg(2));
    const double cx = rdf(ElementArray::kCentreX), cy = rdf(ElementArray::kCentreY);
    const int32_t sx = text::guest_to_int(cx + rdf(ElementArray::kScaleX) * (x - cx), 0x000CB2A1);
    const int32_t sy = text::guest_to_int(cy + rdf(ElementArray::kScaleY) * (y - cy), 0x000CB2A2);
    const uint32_t slots = slots_of(record);
    if (slots == 0) {
        g_eax = 0;
        vavodo_ret(16);
        return;
    }
    g_ecx = record;
    vavodo_call(sub_000CB260, 0x000CB2A3);
    const uint32_t slot = g_eax;
    if (slot == 0) {
        g_eax = kFree;
        vavodo_ret(16);
        return;
    }
    wr8(slot + ElementArray::kActive, 1);
    wr32(slot + ElementArray::kEffect, effect);
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64 + 16, 16), point = matrix + 64;
    g_ecx = rd32(record + ElementArray::kView);
    vavodo_call_args(sub_000CAEF0, 0x000CB2A4,
                     {static_cast<uint32_t>(sx), static_cast<uint32_t>(sy), point, rd32(record + ElementArray::kDepth)});
    vavodo_call_cdecl(sub_00036C50, 0x000CB2A5, {slot, effect});
    scene::set_identity(matrix);
    g_ecx = matrix;
    vavodo_call_args(sub_00025800, 0x000CB2A6, {rd32(angles), rd32(angles + 4), rd32(angles + 8)});
    g_ecx = slot;
    vavodo_call_args(sub_0003B820, 0x000CB2A7, {rd32(point), rd32(point + 4), rd32(point + 8), rd32(point + 12), matrix});
    vavodo_locals_release(mark);
    g_eax = (slot - slots) / ElementArray::kSlotBytes;
    vavodo_ret(16);
}

// (dt): with a view, the view prepared, then step and draw. Pops 4.
void sub_000CB490() {
    const uint32_t record = g_ecx, view = rd32(record + ElementArray::kView);
    if (view != 0) {
        g_ecx = view;
        vavodo_call(sub_0004F310, 0x000CB491);
        g_ecx = record;
        vavodo_call_args(sub_000CB240, 0x000CB492, {vavodo_arg(0)});
    }
    vavodo_ret(4);
}

// (n): menu entry n restarted at its own position. Pops 4.
void sub_000CB4C0() {
    restart_in_place(MenuEffectEntry::kMenuTable, 0x000CB4C1);
}

// (n, x, y): menu entry n restarted at (x, y). Pops 12.
void sub_000CB590() {
    restart_at(MenuEffectEntry::kMenuTable, 0x000CB591);
}

// (n): level-select entry n restarted at its own position. Pops 4.
void sub_000CB650() {
    restart_in_place(MenuEffectEntry::kLevelSelectTable, 0x000CB651);
}

// (n, x, y): level-select entry n restarted at (x, y). Pops 12.
void sub_000CB720() {
    restart_at(MenuEffectEntry::kLevelSelectTable, 0x000CB721);
}

// Every menu entry started hidden at the menu depth.
void sub_000CB7E0() {
    start_hidden(MenuEffectEntry::kMenuTable, MenuEffectEntry::kMenuEntries, ElementArray::kMenuDepth, 0x000CB7E1);
}

// Every level-select entry started hidden at the level-select depth.
void sub_000CB880() {
    start_hidden(MenuEffectEntry::kLevelSelectTable, MenuEffectEntry::kLevelSelectEntries,
                 ElementArray::kLevelSelectDepth, 0x000CB881);
}

// ecx the object table; (value): its first word; al = 1. Pops 4.
void sub_000CB920() {
    wr32(g_ecx, vavodo_arg(0));
    vavodo_set_al(1);
    vavodo_ret(4);
}
