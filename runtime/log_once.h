// VAVODO_LOG_ONCE(format, ...): one mk_dbg line per call site for the life
// of the process, for diagnostics a routine limits to one report.
#pragma once
#include "runtime/env.h"

#define VAVODO_LOG_ONCE(...)                                                    \
    do {                                                                        \
        static int s_vavodo_logged;                                             \
        if (!__atomic_exchange_n(&s_vavodo_logged, 1, __ATOMIC_RELAXED)) mk_dbg(__VA_ARGS__); \
    } while (0)
