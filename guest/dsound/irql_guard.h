// The library's raised-IRQL section around a body: the 8-byte guard record
// lives on the guest stack, as in the guest's frame.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace dsound {

struct IrqlGuard {
    uint32_t mark, record;
};

inline IrqlGuard raise_irql(uint32_t return_address) {
    IrqlGuard g{g_esp, vavodo_locals(8, 4)};
    wr32(g.record + 4, 0);
    g_ecx = g.record;
    vavodo_call(sub_0012C3AD, return_address);
    return g;
}

inline void lower_irql(const IrqlGuard& g, uint32_t return_address) {
    g_ecx = g.record;
    vavodo_call(sub_0012C3E0, return_address);
    vavodo_locals_release(g.mark);
}

}  // namespace dsound
