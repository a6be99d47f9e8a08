#include "runtime/service_threads.h"

#include "platform/affinity.h"

int32_t g_mk_pin_threads;

uint64_t xbox_UnpinServiceThread() {
    uint64_t process_mask = 0, system_mask = 0;
    if (!plat_process_affinity(&process_mask, &system_mask)) return 0;
    uint64_t mask = system_mask;
    if ((system_mask & (system_mask - 1)) != 0) mask &= ~uint64_t{1};
    return plat_set_thread_affinity(mask);
}
