// 8-bit guest strings compared as the runtime's strcmp does, for equality,
// never reading past the 4 GB window.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace app {

inline bool same_text(uint32_t a, uint32_t b) {
    for (uint64_t i = 0; uint64_t{a} + i < (uint64_t{1} << 32) && uint64_t{b} + i < (uint64_t{1} << 32); i++) {
        const uint8_t x = rd8(static_cast<uint32_t>(a + i)), y = rd8(static_cast<uint32_t>(b + i));
        if (x != y) return false;
        if (x == 0) return true;
    }
    return false;
}

}  // namespace app
