// One kernel service called through its import slot, as the library's code
// calls it: stack arguments pushed last first; eax is its result.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/vavodo.h"

namespace dsound {

inline uint32_t kernel_call(uint32_t slot, uint32_t return_address, std::initializer_list<uint32_t> args) {
    for (const uint32_t* p = args.end(); p != args.begin();) vavodo_push32(*--p);
    vavodo_icall(rd32(slot), return_address);
    return g_eax;
}

}  // namespace dsound
