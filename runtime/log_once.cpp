#include "runtime/log_once.h"

// Raised by tests only; 0 for the whole life of the program.
uint32_t g_vavodo_log_once_epoch;

void vavodo_log_once_reset_for_tests() {
    __atomic_add_fetch(&g_vavodo_log_once_epoch, 1, __ATOMIC_RELAXED);
}
