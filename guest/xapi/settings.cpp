// Console settings: the general query (a Win32 code) and the fixed queries
// of settings 7, 9 (audio, adapted to the kernel's adjustment word) and 10.
#include "guest/xapi/xapi_calls.h"

namespace {

// A fixed query: value and type words reserved on the stack (holding the
// caller's ecx until the kernel writes them); the value, or 0 when the
// query fails.
uint32_t fixed_query(uint32_t index, uint32_t return_address) {
    vavodo_push32(g_ecx);  // type
    vavodo_push32(g_ecx);  // value
    const uint32_t value = g_esp;
    vavodo_call_args(sub_000FF626, return_address, {index, value + 4, value, 4, 0});
    const uint32_t result = xapi_failed(g_eax) ? 0 : rd32(value);
    vavodo_pop32();
    g_ecx = vavodo_pop32();
    return result;
}

}  // namespace

// The import thunk of the kernel's settings query: a jump through its slot.
// (index, type, value, length, length written): a status; pops 20.
void sub_000FF626() {
    vavodo_ijump(rd32(0x00170098));
}

// The general query: (index, type, value, length, length written or 0): a
// Win32 code; pops 20.
void sub_000FA65E() {
    vavodo_frame f = {{VAVODO_SAVE_END}, 0, 0, 0, 0, 0};
    vavodo_frame_enter(&f);
    vavodo_call_args(sub_000FF626, 0x000FA65F, {rd32(f.ebp + 8), rd32(f.ebp + 12), rd32(f.ebp + 16),
                                               rd32(f.ebp + 20), rd32(f.ebp + 24)});
    vavodo_kernel_call(0x0016FFD4, 0x000FA660, {g_eax});
    vavodo_frame_leave(&f, 20);
}

// Setting 7, or 0.
void sub_000FA680() {
    g_eax = fixed_query(7, 0x000FA681);
    vavodo_ret();
}

// The audio setting (9), or 0, adapted: adjustment word 3 makes it 1, word
// 6 keeps its low 16 bits.
void sub_000FA6A5() {
    uint32_t value = fixed_query(9, 0x000FA6A6);
    const uint32_t adjustment = rd32(rd32(0x0017009C));
    if (adjustment == 3) value = 1;
    if (adjustment == 6) value &= 0xFFFF;
    g_eax = value;
    vavodo_ret();
}

// Setting 10, or 0.
void sub_000FA6E9() {
    g_eax = fixed_query(10, 0x000FA6EA);
    vavodo_ret();
}
