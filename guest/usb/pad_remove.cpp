// A controller that went away: its device entry marked removed, so opens
// and the state entry answer "not connected", and its record closed down or
// the entry let go.
#include "guest/usb/pad_remove.h"

#include <atomic>

#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

namespace usb {

namespace {

const uint32_t kControllerStartup = 0x001688E0;
const uint8_t kRemoved = 0x02;

// Written by the stack's start-up, read where the core removes a node.
std::atomic<uint32_t> s_bound{0};

}  // namespace

void bind_pad_remove() {
    uint32_t address = 0;
    for (uint32_t slot = kClassDriverTable; slot < kClassDriverTableEnd && address == 0; slot += 4) {
        const uint32_t driver = rd32(slot);
        if (driver != 0 && rd32(driver + 4) == kControllerStartup) address = rd32(driver + 12);
    }
    s_bound.store(address, std::memory_order_release);
    if (address != 0)
        VAVODO_LOG_ONCE("[USB] the controller class driver's remove routine is bound at 0x%08X\n", address);
}

uint32_t pad_remove_address() { return s_bound.load(std::memory_order_acquire); }

void pad_remove_device() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t at = pad_remove_address();  // its calls return inside the routine
    const uint32_t entry = rd32(node + 28);
    if (entry == 0) {
        VAVODO_LOG_ONCE("[USB] a controller node without a device entry is removed; nothing to close\n");
        vavodo_ret(4);
        return;
    }
    wr8(entry + 4, rd8(entry + 4) | kRemoved);
    if (const uint32_t record = rd32(entry + 18)) {
        g_ecx = record;
        vavodo_call(sub_0016A26D, at + 1);
    } else {
        g_ecx = entry;
        vavodo_call(sub_00169D4E, at + 2);
    }
    vavodo_ret(4);
}

}  // namespace usb
