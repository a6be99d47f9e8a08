/*
 * Stands in for guest routines that have no translation: a returning stub call is counted, logged
 * once per epoch, given a zero result in the guest registers, and finished by unwinding the guest
 * stack.
 */
#include "runtime/translation_support.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/x87.h"

uint64_t g_vavodo_stub_calls;
static uint32_t s_epoch = 1;

void vavodo_stub_counters_clear() {
    __atomic_store_n(&g_vavodo_stub_calls, uint64_t{0}, __ATOMIC_RELAXED);
    __atomic_add_fetch(&s_epoch, 1u, __ATOMIC_RELAXED);
}

void vavodo_stub_return(uint32_t address, const char* area, uint32_t* seen, uint32_t pops, vavodo_abi_result result) {
    __atomic_fetch_add(&g_vavodo_stub_calls, uint64_t{1}, __ATOMIC_RELAXED);
    uint32_t epoch = __atomic_load_n(&s_epoch, __ATOMIC_RELAXED);
    // Of several threads arriving together, one swaps in the new epoch and sees an older value, so
    // one line is logged.
    if (__atomic_exchange_n(seen, epoch, __ATOMIC_RELAXED) != epoch) {
        fprintf(stderr, "[STUB] sub_%08X (%s) has no translation; returning 0\n", address, area);
        fflush(stderr);
    }
    switch (result) {
    // Bits above the result survive: 0x12345678 becomes 0x12345600.
    case VAVODO_RESULT_AL: g_eax &= ~0xFFu; break;
    case VAVODO_RESULT_AX: g_eax &= ~0xFFFFu; break;
    case VAVODO_RESULT_NONE:
    case VAVODO_RESULT_EAX: g_eax = 0; break;
    case VAVODO_RESULT_EAX_EDX:
    case VAVODO_RESULT_REGS:
        g_eax = 0;
        g_edx = 0;
        break;
    case VAVODO_RESULT_X87:
        g_eax = 0;
        vavodo_fpush(0.0);
        break;
    case VAVODO_RESULT_X87_POP:
        g_eax = 0;
        g_edx = 0;
        vavodo_fpop();
        break;
    }
    // The 4 is the return address; with pops 8, esp rises by 12.
    g_esp += 4 + pops;
}

void vavodo_stub_abort(uint32_t address, const char* area) {
    fprintf(stderr, "[STUB] sub_%08X (%s) has no translation and its pops are not known; stopping\n", address, area);
    fflush(stderr);
    abort();
}
