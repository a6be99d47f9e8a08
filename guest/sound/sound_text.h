// Guest text compared as the engine's inlined string compares do.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

namespace sound {

// Two guest strings equal up to and including the terminator.
inline bool same_text(uint32_t a, uint32_t b) {
    for (;; a++, b++) {
        const uint8_t c = rd8(a);
        if (c != rd8(b)) return false;
        if (c == 0) return true;
    }
}

}  // namespace sound
