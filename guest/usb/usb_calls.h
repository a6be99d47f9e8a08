// The USB stack's IRQL services and its polled controller registers. Its
// kernel services, completion routines and class-driver entries are called
// with the kit's vavodo_kernel_call and vavodo_icall_args.
#pragma once
#include <cstdint>

#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

namespace usb {

// Raises to DISPATCH_LEVEL; the previous level.
inline uint8_t raise_irql(uint32_t return_address) {
    return static_cast<uint8_t>(vavodo_kernel_call(kSlotKeRaiseIrqlToDpcLevel, return_address, {}));
}

// Back to `irql` (a fastcall service: cl, nothing on the stack).
inline void lower_irql(uint8_t irql, uint32_t return_address) {
    g_ecx = irql;
    vavodo_kernel_call(kSlotKfLowerIrql, return_address, {});
}

// A register of the controller, read so that a polling loop reads it anew
// each time (the controller's thread changes it).
inline uint32_t read_register(uint32_t address) { return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_RELAXED); }

}  // namespace usb
