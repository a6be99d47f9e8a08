// VAVODO_LOG_ONCE(format, ...): one mk_dbg line per call site for the life
// of the process, for diagnostics a routine limits to one report. Tests
// start a new life with vavodo_log_once_reset_for_tests(), so that each test
// sees the lines it causes whatever ran before it.
#pragma once
#include <cstdint>

#include "runtime/env.h"

extern uint32_t g_vavodo_log_once_epoch;
void vavodo_log_once_reset_for_tests();

#define VAVODO_LOG_ONCE(...)                                                                   \
    do {                                                                                       \
        static uint32_t s_vavodo_logged_epoch;                                                 \
        const uint32_t vavodo_epoch_ = __atomic_load_n(&g_vavodo_log_once_epoch, __ATOMIC_RELAXED) + 1; \
        if (__atomic_exchange_n(&s_vavodo_logged_epoch, vavodo_epoch_, __ATOMIC_RELAXED) != vavodo_epoch_) \
            mk_dbg(__VA_ARGS__);                                                               \
    } while (0)
