// A hub bound to the hub class driver: its record taken and its start
// begun with the configuration descriptor.
#include "guest/usb/hub_add.h"

#include <atomic>

#include "guest/usb/hub_layout.h"
#include "runtime/vavodo.h"

namespace usb {

namespace {

const uint32_t kHubStartup = 0x001691EE;
const uint32_t kNoRecord = 0x80000100;

// Written by the stack's start-up, read where the enumerator binds a node.
std::atomic<uint32_t> s_bound{0};

uint32_t free_record() {
    const uint32_t records = rd32(kHubRecords), count = rd16(kHubRecordCount);
    if (records == 0) return 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t hub = records + kHubRecordSize * i;
        if ((rd8(hub + kHubFlags) & kHubInUse) == 0) return hub;
    }
    return 0;
}

}  // namespace

void bind_hub_add() {
    uint32_t address = 0;
    for (uint32_t slot = kClassDriverTable; slot < kClassDriverTableEnd && address == 0; slot += 4) {
        const uint32_t driver = rd32(slot);
        if (driver != 0 && rd32(driver + 4) == kHubStartup) address = rd32(driver + 8);
    }
    s_bound.store(address, std::memory_order_release);
    if (address != 0) VAVODO_LOG_ONCE("[USB] the hub class driver's add-device routine is bound at 0x%08X\n", address);
}

uint32_t hub_add_address() { return s_bound.load(std::memory_order_acquire); }

void hub_add_device() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t at = hub_add_address();  // its calls return inside the routine
    const uint32_t hub = free_record();
    if (hub == 0) {
        hub_add_complete(node, kNoRecord, at + 1);
        vavodo_ret(4);
        return;
    }
    wr8(hub + kHubFlags, kHubInUse);
    wr8(hub + kHubChanges, 0);
    wr8(hub + kHubAttached, 0);
    wr8(hub + kHubFailures, 0);
    wr32(node + 28, hub);
    wr16(kHubRecordsInUse, static_cast<uint16_t>(rd16(kHubRecordsInUse) + 1));
    const uint32_t r = hub + kHubRequest;
    hub_control(r, 0x0016E2B8, node, 0x80, 6, 0x0200, 0, 48);
    wr32(r + kRqBuffer, kHubDescriptorBuffer);
    wr32(r + kRqBytes, 48);
    wr8(r + kRqDirection, 2);
    wr8(r + kRqShortOk, 1);
    // Armed before the submit: a request that completes at once cancels it.
    hub_arm_configuration_timer(node, at + 2);
    hub_submit(node, r, at + 3);
    vavodo_ret(4);
}

}  // namespace usb
