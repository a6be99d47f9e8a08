// VAVODO_LABEL(address): marks, on a routine's own path, the point where
// other guest code may enter it at `address`. It calls the label hook when
// one is set (tests set it to take the state the entry's callers leave) and
// costs one predictable branch otherwise; the game never sets it.
#pragma once
#include <cstdint>

#include "runtime/hook_word.h"

using vavodo_label_fn = void (*)(uint32_t address);
extern vavodo_label_fn g_vavodo_label_hook;

#define VAVODO_LABEL(address)                                                   \
    do {                                                                        \
        if (vavodo_label_fn vavodo_label_h_ = vavodo_hook_get(g_vavodo_label_hook)) \
            vavodo_label_h_(address);                                           \
    } while (0)
