// The audio runtime's stream lock and its IRQL guard: the lock is one
// recursive critical section entered only at IRQL 0 (the runtime's
// replacement waits for it at a raised level); the guard raises to
// DISPATCH_LEVEL for short list changes the timer DPC also makes.
#include "guest/sound/runtime_calls.h"

using namespace audio_runtime;

// Lock body: eax = 1 when the section was entered, 0 at a raised IRQL.
void sub_00134940_gen() {
    if (current_irql() == 0) {
        vavodo_kernel_call(kSlotEnterCs, 0x00134941, {kStreamLock});
        g_eax = 1;
    } else {
        g_eax = 0;
    }
    vavodo_ret();
}

// Guard raise: ecx the 8-byte guard {IRQL found, raised flag}.
void sub_00134C8B() {
    const uint32_t guard = g_ecx;
    if (current_irql() < 2) {
        wr32(guard + irql_guard::kRaised, 1);
        g_ecx = 2;  // fastcall: the new level in cl, the old one back in al
        wr8(guard + irql_guard::kFound, static_cast<uint8_t>(vavodo_kernel_call(kSlotRaiseIrql, 0x00134C8C, {})));
    } else {
        wr32(guard + irql_guard::kRaised, 0);
    }
    vavodo_ret();
}

// Guard lower: back to the level found, only when this guard raised it.
void sub_00134CBE() {
    const uint32_t guard = g_ecx;
    if (rd32(guard + irql_guard::kRaised) != 0) {
        g_ecx = rd8(guard + irql_guard::kFound);
        vavodo_kernel_call(kSlotLowerIrql, 0x00134CBF, {});
        wr32(guard + irql_guard::kRaised, 0);
    }
    vavodo_ret();
}
