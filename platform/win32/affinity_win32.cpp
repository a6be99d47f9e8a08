/*
 * Passes affinity and stack requests for the current process or calling thread straight to Win32,
 * keeping no state. Masks travel as 64 bits but are cut to DWORD_PTR, which has 32 bits in a
 * 32-bit build.
 */
#include "platform/affinity.h"

#include <windows.h>

bool plat_restrict_process(uint64_t mask) {
    return SetProcessAffinityMask(GetCurrentProcess(), static_cast<DWORD_PTR>(mask)) != 0;
}

// The outputs are written only on success.
bool plat_process_affinity(uint64_t* process_mask, uint64_t* system_mask) {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
    *process_mask = process;
    *system_mask = system;
    return true;
}

// Returns the thread's previous mask, or 0 on failure.
uint64_t plat_set_thread_affinity(uint64_t mask) {
    return SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(mask));
}

// Windows keeps every thread inside the process's mask; nothing to look at.
uint64_t plat_thread_affinity_of(uint32_t) { return 0; }

void plat_thread_stack_guarantee(uint32_t bytes) {
    ULONG size = bytes;
    // The call writes the previous guarantee back into size, so it needs a variable of its own.
    SetThreadStackGuarantee(&size);
}
