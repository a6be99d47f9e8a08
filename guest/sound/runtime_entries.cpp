// The stream entry layer: the routines the sound engine calls to reach the
// audio runtime's objects. A locking entry takes the stream lock, turns the
// engine's handle (object + 8) into the object, calls the implementation and
// leaves the lock only when it entered it.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;

namespace {

const uint32_t kHandleBias = 8;
const uint32_t kMaxWords = 5;

uint32_t object_of(uint32_t handle) { return handle == 0 ? 0 : handle - kHandleBias; }

// The bracket every locking entry runs its body in: esi and edi saved, the
// lock routine called at start + 1 with its entered flag kept in esi, the
// body's eax kept, the lock left at start + 3 only when entered. The body
// is given the address of the entry's own arguments.
template <class Body>
uint32_t locked(uint32_t start, Body body) {
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    vavodo_call(sub_00134940, start + 1);
    g_esi = g_eax & 0xFF;
    const uint32_t result = body(g_esp + 12);  // past the two saved registers and the return address
    if ((g_esi & 0xFF) != 0) vavodo_kernel_call(kSlotLeaveCs, start + 3, {kStreamLock});
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_eax = result;
    return result;
}

// The locking shape: the `words` stack arguments passed on (the first
// converted from a handle, and then also left in ecx, when `handle`), the
// implementation called at start + 2, its eax returned with the entry's own
// arguments popped.
void locking_entry(uint32_t start, vavodo_fn implementation, uint32_t words, bool handle) {
    locked(start, [&](uint32_t args) {
        uint32_t w[kMaxWords] = {};
        for (uint32_t i = 0; i < words && i < kMaxWords; i++) w[i] = rd32(args + 4 * i);
        if (handle) {
            w[0] = object_of(w[0]);
            g_ecx = w[0];
        }
        for (uint32_t i = words; i-- > 0;) vavodo_push32(w[i]);
        vavodo_call(implementation, start + 2);
        return g_eax;
    });
    vavodo_ret(4 * words);
}

}  // namespace

// (runtime, voice flags, out voice): a voice straight from the pool.
void sub_0013495E() { locking_entry(0x0013495E, sub_0013563E, 3, true); }
// (runtime, bank data, bank parameter, out bank): a new sound definition bank.
void sub_0013499D() { locking_entry(0x0013499D, sub_00135675, 4, true); }
// (runtime, description, out source): a new wave source.
void sub_001349E0() { locking_entry(0x001349E0, sub_001356EB, 3, true); }
// (runtime, source): the wave source destroyed.
void sub_00134A1F() { locking_entry(0x00134A1F, sub_0013575F, 2, true); }
// (runtime, category, value): a category value set and applied.
void sub_00134A5A() { locking_entry(0x00134A5A, sub_00135821, 3, true); }

// (runtime, two values): to the runtime's device; the implementation takes
// the lock itself.
void sub_00134A99() {
    const uint32_t runtime = object_of(vavodo_arg(0)), a = vavodo_arg(1), b = vavodo_arg(2);
    g_ecx = runtime;
    vavodo_call_args(sub_00135886, 0x00134A9A, {runtime, a, b});
    vavodo_ret(12);
}

// (runtime, category, value): the value to every playing sound of the category.
void sub_00134AB9() { locking_entry(0x00134AB9, sub_001358BD, 3, true); }
// (runtime, control record): the record applied.
void sub_00134AF8() { locking_entry(0x00134AF8, sub_0013594C, 2, true); }
// (runtime, filter key, out 40 bytes): the oldest matching notification taken.
void sub_00134B33() { locking_entry(0x00134B33, sub_001359AE, 3, true); }
// (runtime, filter key): every matching notification discarded.
void sub_00134B72() { locking_entry(0x00134B72, sub_00135A46, 2, true); }

// (bank): one reference of the bank given back, the bank deleted with its
// last; eax the new count.
void sub_00134BAD() {
    locked(0x00134BAD, [](uint32_t args) {
        const uint32_t bank = rd32(args);
        const uint32_t count = rd32(bank) - 1;
        wr32(bank, count);
        if (count == 0) {
            g_ecx = bank;
            vavodo_call_args(sub_00136353, 0x00134BAF, {1});
        }
        return count;
    });
    vavodo_ret(4);
}

// (three words): a sound looked up by name in a bank.
void sub_00134BD8() { locking_entry(0x00134BD8, sub_00136440, 3, false); }

// (five words): a bank entry started; the entry keeps a frame pointer.
void sub_00134C0B() {
    vavodo_push32(g_ebp);
    g_ebp = g_seh_ebp = g_esp;
    locked(0x00134C0B, [](uint32_t) {
        uint32_t w[kMaxWords];
        for (uint32_t i = 0; i < kMaxWords; i++) w[i] = rd32(g_ebp + 8 + 4 * i);
        for (uint32_t i = kMaxWords; i-- > 0;) vavodo_push32(w[i]);
        vavodo_call(sub_00136540, 0x00134C0D);
        return g_eax;
    });
    g_esp = g_ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
    vavodo_ret(20);
}

// (bank, sound index, mode, playing sound): sounds of a bank stopped.
void sub_00134C45() { locking_entry(0x00134C45, sub_00136137, 4, false); }

// Jumps: the targets own their arguments and return to the caller.
void sub_00134C7C() {
    vavodo_jump(sub_001370E2);
}
void sub_00134C81() {
    vavodo_jump(sub_00136F84);
}
void sub_00134C86() {
    vavodo_jump(sub_00136FCA);
}
