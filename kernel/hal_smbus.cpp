// The system-management bus (system controller, video encoder, temperature
// sensor), PCI configuration space and the tray: fixed answers.
#include <cstring>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/memory_services_access.h"

enum : int { ANY_COMMAND = -1 };

struct smbus_row {
    uint8_t address;
    int command;
    uint32_t value;
};

// Read answers by device address and command; the first matching row wins.
static const smbus_row kSmbus[] = {
    // 0x20: the system controller
    {0x20, 0x01, 0x50},
    {0x20, 0x03, 0x60},
    {0x20, 0x04, 0x04},
    {0x20, 0x09, 0x28},
    {0x20, 0x0A, 0x23},
    {0x20, 0x0E, 0x00},
    {0x20, 0x10, 0x32},
    {0x20, 0x11, 0x00},
    // 0x98: the temperature sensor
    {0x98, 0x00, 0x23},
    {0x98, 0x01, 0x28},
    {0x98, ANY_COMMAND, 0x1E},
    // 0xD4: the video encoder
    {0xD4, ANY_COMMAND, 0x00},
};

uint32_t xbox_smbus_answer(uint8_t address, uint8_t command) {
    for (const smbus_row& row : kSmbus)
        if (row.address == address && (row.command == ANY_COMMAND || row.command == command)) return row.value;
    if (address == 0x20)
        xbox_log(XBOX_LOG_DEBUG, "HAL", "HalReadSMBusValue: SMC unknown cmd=0x%02X", command);
    else
        xbox_log(XBOX_LOG_DEBUG, "HAL", "HalReadSMBusValue: unknown slave=0x%02X cmd=0x%02X", address, command);
    return 0;
}

uint32_t xbox_HalReadSMBusValue(uint8_t address, uint8_t command, int word, uint32_t* value) {
    if (!value) return XSTATUS_INVALID_PARAMETER;
    *value = xbox_smbus_answer(address, command);
    xbox_log(XBOX_LOG_TRACE, "HAL", "HalReadSMBusValue: slave=0x%02X cmd=0x%02X word=%d -> 0x%X", address, command,
             word, *value);
    return XSTATUS_SUCCESS;
}

uint32_t xbox_HalWriteSMBusValue(uint8_t address, uint8_t command, int word, uint32_t value) {
    xbox_log(XBOX_LOG_TRACE, "HAL", "HalWriteSMBusValue: slave=0x%02X cmd=0x%02X word=%d val=0x%X (ignored)", address,
             command, word, value);
    return XSTATUS_SUCCESS;
}

// (device address, command, word flag, value pointer)
void bridge_HalReadSMBusValue() {
    uint8_t address = static_cast<uint8_t>(bridge_arg(0)), command = static_cast<uint8_t>(bridge_arg(1));
    int word = (bridge_arg(2) & 0xFF) != 0;
    uint32_t value_ptr = bridge_arg(3);
    if (value_ptr && !kmem_writable(value_ptr, 4)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    uint32_t value = 0;
    g_eax = xbox_HalReadSMBusValue(address, command, word, value_ptr ? &value : nullptr);
    if (value_ptr) wr32(value_ptr, value);
}

// (device address, command, word flag, value)
void bridge_HalWriteSMBusValue() {
    g_eax = xbox_HalWriteSMBusValue(static_cast<uint8_t>(bridge_arg(0)), static_cast<uint8_t>(bridge_arg(1)),
                                    (bridge_arg(2) & 0xFF) != 0, bridge_arg(3));
}

void xbox_HalReadWritePCISpace(uint32_t bus, uint32_t slot, uint32_t reg, void* buffer, uint32_t length, int write) {
    if (!write && buffer) memset(buffer, 0, length);
    xbox_log(XBOX_LOG_TRACE, "HAL", "HalReadWritePCISpace: bus=%u slot=%u reg=0x%X len=%u %s (stubbed)", bus, slot, reg,
             length, write ? "WRITE" : "READ");
}

// (bus, slot, register, buffer, length, write flag)
void bridge_HalReadWritePCISpace() {
    uint32_t buffer = bridge_arg(3), length = bridge_arg(4);
    int write = (bridge_arg(5) & 0xFF) != 0;
    // A buffer the game cannot hold is left alone.
    void* host = buffer && (write || kmem_writable(buffer, length)) ? vavodo_host(buffer) : nullptr;
    xbox_HalReadWritePCISpace(bridge_arg(0), bridge_arg(1), bridge_arg(2), host, length, write);
    g_eax = 0;
}

void xbox_HalReadSMCTrayState(uint32_t* state, uint32_t* count) {
    if (state) *state = 16;  // closed, no disc change
    if (count) *count = 0;
}

// (state pointer, change count pointer)
void bridge_HalReadSMCTrayState() {
    uint32_t state = bridge_arg(0), count = bridge_arg(1);
    if (state) kmem_put32(state, 16);
    if (count) kmem_put32(count, 0);
    g_eax = 0;
}

void bridge_HalEnableSecureTrayEject() {
    g_eax = 0;
}

// (value)
void bridge_HalWriteSMCScratchRegister() {
    g_eax = 0;
}
