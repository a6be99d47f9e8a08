// The event heap's small routines (sizing and freeing its array, the earliest
// due time, the due-time comparisons, the slot moves) and the runtime's
// playing list. Heap slots are 1-based: slot i is array element i - 1.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;

namespace {

namespace heap = event_heap;

}  // namespace

// Size the array: ecx the heap, stack (capacity); eax 0, or 0x8007000E with
// the array 0 (the capacity kept).
void sub_00137A39() {
    const uint32_t self = g_ecx, capacity = vavodo_arg(0);
    const uint32_t array = alloc_by_class(alloc_class::kSmall, 4 * capacity, 0x00137A3A);
    wr32(self + heap::kArray, array);
    if (array != 0) wr32(self + heap::kCapacity, capacity);
    g_eax = array != 0 ? 0 : kOutOfMemory;
    vavodo_ret(4);
}

// Free the array: ecx the heap; its class word left in +0.
void sub_00137A1D() {
    const uint32_t self = g_ecx, array = rd32(self + heap::kArray);
    if (array != 0) free_by_class(alloc_class::kSmall, array, 0x00137A1E);
    wr32(self + heap::kArray, alloc_class::kSmall);
    vavodo_ret();
}

// Earliest due time: ecx the heap, stack (address of an i64); eax 1 when the
// heap has one to store, else 0.
void sub_00137E1D() {
    const uint32_t self = g_ecx, out = vavodo_arg(0);
    uint32_t stored = 0;
    if (rd32(self + heap::kCount) != 0) {
        const uint32_t first = rd32(heap_slot(self, 1));
        wr32(out, rd32(first + scheduled::kDue));
        wr32(out + 4, rd32(first + scheduled::kDue + 4));
        stored = 1;
    }
    g_eax = stored;
    vavodo_ret(4);
}

// Is due: ecx the event, stack (address of an i64 time); eax 1 when its due
// time is not after it.
void sub_001379C9() {
    const uint32_t self = g_ecx, t = vavodo_arg(0);
    const int order =
        compare_due(rd32(self + scheduled::kDue), rd32(self + scheduled::kDue + 4), rd32(t), rd32(t + 4));
    g_eax = order <= 0 ? 1 : 0;
    vavodo_ret(4);
}

// Compare: ecx the event, stack (other event); al 1 when it is due later, 0xFF
// when earlier, 0 when at the same time.
void sub_001379E8() {
    const int order = compare_events(g_ecx, vavodo_arg(0));
    vavodo_set_al(order > 0 ? 1 : order < 0 ? 0xFF : 0);
    vavodo_ret(4);
}

// Move into a slot: ecx the heap, stack (slot i, slot j); element j to slot
// i, slot j emptied. Nothing for i = j.
void sub_00137A6B() {
    const uint32_t self = g_ecx, i = vavodo_arg(0), j = vavodo_arg(1);
    if (i != j) {
        const uint32_t moved = rd32(heap_slot(self, j));
        heap_place(self, i, moved);
        wr32(heap_slot(self, j), 0);
    }
    vavodo_ret(8);
}

// Swap two slots: ecx the heap, stack (slot i, slot j); each element gets its
// new slot number.
void sub_00137A9C() {
    const uint32_t self = g_ecx, i = vavodo_arg(0), j = vavodo_arg(1);
    const uint32_t a = rd32(heap_slot(self, i)), b = rd32(heap_slot(self, j));
    heap_place(self, i, b);
    heap_place(self, j, a);
    vavodo_ret(8);
}

// Add to the playing list: ecx the runtime, stack (sound); eax the sound's new
// reference count.
void sub_00137AF7() {
    const uint32_t self = g_ecx, sound = vavodo_arg(0);
    list_append(self + runtime::kPlayingSounds, sound + ps::kLink);
    const uint32_t count = rd32(sound + ps::kReferences) + 1;
    wr32(sound + ps::kReferences, count);
    g_eax = count;
    vavodo_ret(4);
}

// Remove from the playing list: stack (sound); eax the release's.
void sub_00137AD1() {
    const uint32_t sound = vavodo_arg(0);
    list_unlink(sound + ps::kLink);
    vavodo_call_args(sub_00138FB8, 0x00137AD2, {sound});
    vavodo_ret(4);
}

// Clear word bits: ecx the address of a u16, dx the mask kept.
void sub_001379C5() {
    wr16(g_ecx, rd16(g_ecx) & static_cast<uint16_t>(g_edx));
    vavodo_ret();
}
