// The library lock (a guest critical section taken only at passive IRQL),
// the IRQL guard that raises to DISPATCH_LEVEL around work on the audio
// processor, and the floating-point bracket for float code inside DPCs.
// Lock order: library lock first, then the guard.
#include "guest/dsound/dsound_lock.h"

#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

namespace dsound {

uint8_t lock_enter(uint32_t return_address) {
    vavodo_call(sub_00128C07, return_address);
    return static_cast<uint8_t>(g_eax);
}

void lock_leave(uint8_t entered, uint32_t return_address) {
    if (entered != 1) return;
    vavodo_kernel_call(kSlotLeaveCs, return_address, {kLibraryLock});
}

void forward_to_voice(uint32_t voice_field, vavodo_fn routine, uint32_t entry, std::initializer_list<uint32_t> args,
                      uint32_t pops) {
    const uint32_t object = vavodo_arg(0);
    locked_entry(entry + 1, entry + 2, [&]() -> uint32_t {
        g_ecx = rd32(object + voice_field);
        vavodo_call_args(routine, entry + 3, args);
        return g_eax;
    });
    vavodo_ret(pops);
}

}  // namespace dsound

using namespace dsound;

// Lock enter: no arguments; eax = 1 when entered, 0 at raised IRQL.
void sub_00128C07() {
    if (rd8(g_fs_base + 0x24) != 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_kernel_call(kSlotEnterCs, 0x00128C08, {kLibraryLock});
    g_eax = 1;
    vavodo_ret();
}

// IRQL guard raise; ecx = the caller's 8-byte record {old IRQL, raised flag}.
void sub_0012C3AD() {
    const uint32_t guard = g_ecx;
    if (rd8(g_fs_base + 0x24) < 2) {
        wr32(guard + 4, 1);
        g_ecx = 2;  // fastcall: the new level in cl, the old one back in al
        wr8(guard, static_cast<uint8_t>(vavodo_kernel_call(kSlotRaiseIrql, 0x0012C3AE, {})));
    } else {
        wr32(guard + 4, 0);
    }
    vavodo_ret();
}

// IRQL guard lower: back to the recorded level, only when this guard raised.
void sub_0012C3E0() {
    const uint32_t guard = g_ecx;
    if (rd32(guard + 4) != 0) {
        g_ecx = rd8(guard);
        vavodo_kernel_call(kSlotLowerIrql, 0x0012C3E1, {});
        wr32(guard + 4, 0);
    }
    vavodo_ret();
}

// Floating-point bracket begin: only while a DPC runs (fs:[0x58] non-zero);
// the kernel save happens at the outermost level.
void sub_00128B90() {
    if (rd32(g_fs_base + 0x58) != 0) {
        const uint32_t depth = rd32(kFpSaveDepth);
        wr32(kFpSaveDepth, depth + 1);
        if (depth == 0) {
            vavodo_kernel_call(kSlotFpSave, 0x00128B91, {kFpSaveArea});
        }
    }
    vavodo_ret();
}

// Floating-point bracket end: the kernel restore when the depth reaches 0.
void sub_00128BB5() {
    if (rd32(g_fs_base + 0x58) != 0) {
        const uint32_t depth = rd32(kFpSaveDepth) - 1;
        wr32(kFpSaveDepth, depth);
        if (depth == 0) {
            vavodo_kernel_call(kSlotFpRestore, 0x00128BB6, {kFpSaveArea});
        }
    }
    vavodo_ret();
}
