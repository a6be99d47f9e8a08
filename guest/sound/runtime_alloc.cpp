// The audio runtime's allocation by class word and its lock holder.
#include "guest/sound/runtime_calls.h"

using namespace audio_runtime;

// Allocate: stack (class, size); eax the memory or 0.
void sub_00137197() {
    const uint32_t class_word = vavodo_arg(0), size = vavodo_arg(1);
    if (heap_class(class_word)) {
        const uint32_t flags = (class_word & 0xFF) < kFirstUnzeroedKind ? 0x40 : 0;
        vavodo_call_args(sub_000FDDE6, 0x00137198, {flags, size});
    } else {
        vavodo_call_args(sub_000F89F0, 0x00137199, {size, 0xFFFFFFFFu, 0x1000, 4});
    }
    vavodo_ret(8);
}

// Free: stack (class, memory); eax what the freeing routine left.
void sub_001371E1() {
    const uint32_t class_word = vavodo_arg(0), memory = vavodo_arg(1);
    if (heap_class(class_word))
        vavodo_call_args(sub_000FDE03, 0x001371E2, {memory});
    else
        vavodo_call_args(sub_000F8A43, 0x001371E3, {memory});
    vavodo_ret(8);
}

// Lock holder: ecx the holder, stack (critical section); eax = the holder.
// At a raised IRQL nothing is entered (sections may not be waited on there).
void sub_00136813() {
    const uint32_t holder = g_ecx, section = vavodo_arg(0);
    if (current_irql() != 0) {
        wr32(holder, 0);
    } else {
        vavodo_kernel_call(kSlotEnterCs, 0x00136814, {section});
        wr32(holder, section);
    }
    g_eax = holder;
    vavodo_ret(4);
}
