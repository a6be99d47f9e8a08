/*
 * Splits a process's processor mask by bit arithmetic into its lowest set bit and the rest, with
 * two callers that first read the current mask and answer 0 when that fails.
 */
#include "runtime/service_threads.h"

#include "platform/affinity.h"

int32_t g_mk_pin_threads;

uint64_t xbox_MainThreadMask(uint64_t process_mask) {
    // Two's complement leaves the lowest set bit: 0b1100 gives 0b0100.
    return process_mask & (~process_mask + 1);
}

uint64_t xbox_ServiceThreadMask(uint64_t process_mask) {
    const uint64_t others = process_mask & ~xbox_MainThreadMask(process_mask);
    return others ? others : process_mask;
}

uint64_t xbox_MainProcessor() {
    uint64_t process_mask = 0, system_mask = 0;
    if (!plat_process_affinity(&process_mask, &system_mask)) return 0;
    return xbox_MainThreadMask(process_mask);
}

uint64_t xbox_UnpinServiceThread() {
    uint64_t process_mask = 0, system_mask = 0;
    if (!plat_process_affinity(&process_mask, &system_mask) || !process_mask) return 0;
    return plat_set_thread_affinity(xbox_ServiceThreadMask(process_mask));
}
