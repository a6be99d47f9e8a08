// Indirect stdcall calls of the USB stack: kernel services through their
// import slots, completion routines and class-driver entries held in data.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "guest/usb/usb_layout.h"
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

namespace usb {

// Raises to DISPATCH_LEVEL; the previous level.
inline uint8_t raise_irql(uint32_t return_address) {
    return static_cast<uint8_t>(kernel_call(kSlotKeRaiseIrqlToDpcLevel, return_address, {}));
}

// Back to `irql` (a fastcall service: cl, nothing on the stack).
inline void lower_irql(uint8_t irql, uint32_t return_address) {
    g_ecx = irql;
    kernel_call(kSlotKfLowerIrql, return_address, {});
}

// A register of the controller, read so that a polling loop reads it anew
// each time (the controller's thread changes it).
inline uint32_t read_register(uint32_t address) { return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_RELAXED); }

}  // namespace usb
