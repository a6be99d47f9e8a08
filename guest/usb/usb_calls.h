// Indirect stdcall calls of the USB stack: kernel services through their
// import slots, completion routines and class-driver entries held in data.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "runtime/vavodo.h"

namespace usb {

// Pushes the arguments (first argument at the lowest address) and calls
// through the indirect path. The stack comes back to where it was even when
// the target does not resolve, which the kit reports and skips leaving the
// arguments behind.
inline void icall_stdcall(uint32_t target, uint32_t return_address, std::initializer_list<uint32_t> args) {
    const uint32_t mark = g_esp;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) vavodo_push32(*it);
    vavodo_icall(target, return_address);
    g_esp = mark;
}

// A kernel service through its import slot; eax its result.
inline uint32_t kernel_call(uint32_t slot, uint32_t return_address, std::initializer_list<uint32_t> args) {
    icall_stdcall(rd32(slot), return_address, args);
    return g_eax;
}

}  // namespace usb
