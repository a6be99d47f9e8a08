// Array construction and destruction, and the exit list. Constructors,
// destructors and exit functions are guest addresses held in data, so each
// goes through the indirect call path; element routines get ecx = the
// element.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// One element routine per element, ascending; a count of 0 or less does nothing.
void each_ascending(uint32_t array, uint32_t size, uint32_t count, uint32_t routine, uint32_t return_address) {
    const uint32_t n = static_cast<int32_t>(count) > 0 ? count : 0;
    for (uint32_t i = 0; i < n; i++) {
        g_ecx = array + i * size;
        vavodo_icall(routine, return_address);
    }
}

uint32_t s_exit_list[kCrtExitListCapacity];
uint32_t s_exit_count;

}  // namespace

// Constructor iterator (array, element size, count, constructor), stdcall.
void sub_000174A0() {
    each_ascending(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), 0x000174A1);
    vavodo_ret(16);
}

// Construction (array, size, count, constructor, destructor), stdcall. The
// destructor undoes a constructor that throws; nothing throws here.
void sub_000FFEDD() {
    each_ascending(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), 0x000FFEDE);
    vavodo_ret(20);
}

// Destruction (array, size, count, destructor), stdcall: last element first.
void sub_000FFF9D() {
    const uint32_t array = vavodo_arg(0), size = vavodo_arg(1), count = vavodo_arg(2), routine = vavodo_arg(3);
    const int32_t signed_count = static_cast<int32_t>(count);
    for (uint32_t i = signed_count > 0 ? count : 0; i-- > 0;) {
        g_ecx = array + i * size;
        vavodo_icall(routine, 0x000FFF9E);
    }
    vavodo_ret(16);
}

// atexit (function): eax 0 when added, -1 when the list is full
// (kCrtExitListCapacity functions).
void sub_000FFECB() {
    const uint32_t function = vavodo_arg(0);
    // The slot is reserved first, then written: the list is run at exit,
    // when nothing registers any more.
    uint32_t n = __atomic_load_n(&s_exit_count, __ATOMIC_ACQUIRE);
    bool added = false;
    while (n < kCrtExitListCapacity) {
        if (__atomic_compare_exchange_n(&s_exit_count, &n, n + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            s_exit_list[n] = function;
            added = true;
            break;
        }
    }
    g_eax = added ? 0 : 0xFFFFFFFFu;
    vavodo_ret();
}

void crt_run_exit_list() {
    for (;;) {
        uint32_t n = __atomic_load_n(&s_exit_count, __ATOMIC_ACQUIRE);
        if (n == 0) break;
        const uint32_t function = s_exit_list[n - 1];
        __atomic_store_n(&s_exit_count, n - 1, __ATOMIC_RELEASE);
        // Called as the runtime calls guest routines from host code.
        vavodo_icall(function, 0);
    }
}

void crt_exit_list_reset() {
    __atomic_store_n(&s_exit_count, 0, __ATOMIC_RELEASE);
}
