// The root hub's ports, served directly from the operational registers:
// connection changes become attach and detach notifications, a port reset
// runs with a 100 ms time-out, and a port can be disabled.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kResetTimedOut = 0x80000600, kLowSpeed = 0x01000000;

uint32_t port_register(uint32_t record, uint32_t port) { return rd32(record + kHcrRegisters) + 0x50 + 4 * port; }

// Takes the registered reset routine (once) and calls it with the status.
void finish_reset(uint32_t record, uint32_t status, uint32_t return_address) {
    const uint32_t routine = rd32(record + kHcrResetRoutine);
    if (routine == 0) return;
    const uint32_t context = rd32(record + kHcrResetContext);
    wr32(record + kHcrResetRoutine, 0);
    wr32(record + kHcrResetContext, 0);
    vavodo_icall_args(routine, return_address, {status, context});
}

}  // namespace

// ecx HostControllerRecord: every port's changes acknowledged, a finished
// reset reported, and the connection changes handed on.
void sub_0016E5E4() {
    const uint32_t record = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t summary = vavodo_locals(4, 4);  // +0 changed, +2 connected now
    wr32(summary, 0);
    uint32_t bit = 1;
    for (uint32_t port = 1; port <= rd8(record + kHcrPorts); port++, bit <<= 1) {
        const uint32_t reg = port_register(record, port);
        const uint32_t status = read_register(reg);
        if ((status & (1u << 20)) && rd32(record + kHcrResetRoutine) != 0) {  // PortResetStatusChange
            vavodo_kernel_call(kSlotKeCancelTimer, 0x0016E5E5, {record + kHcrResetTimer});
            finish_reset(record, (status & (1u << 9)) ? kLowSpeed : 0, 0x0016E5E6);
        }
        if (status & (1u << 16)) {  // ConnectStatusChange
            wr16(summary, static_cast<uint16_t>(rd16(summary) | bit));
            if (status & 1) wr16(summary + 2, static_cast<uint16_t>(rd16(summary + 2) | bit));
        }
        wr32(reg, status & 0xFFFF0000);  // exactly the change bits seen
    }
    g_ecx = record;
    g_edx = summary;
    vavodo_call(sub_0016E4C0, 0x0016E5E7);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// ecx HostControllerRecord, edx the port-change summary: attach and detach
// notifications; a port replugged between two scans is detached first.
void sub_0016E4C0() {
    const uint32_t record = g_ecx, summary = g_edx;
    const uint16_t changed = rd16(summary), connected = rd16(summary + 2);
    for (uint32_t port = 1; port <= rd8(record + kHcrPorts); port++) {
        const uint32_t bit = 1u << (port - 1);
        if ((changed & bit) == 0) continue;
        const uint8_t attached = rd8(record + kHcrAttachedPorts);
        if (connected & bit) {
            if (attached & bit)
                vavodo_call_args(sub_0016C287, 0x0016E4C1, {record, port});
            else
                wr8(record + kHcrAttachedPorts, static_cast<uint8_t>(attached | bit));
            vavodo_call_args(sub_0016BF57, 0x0016E4C2, {record, port});
        } else if (attached & bit) {
            wr8(record + kHcrAttachedPorts, static_cast<uint8_t>(attached & ~bit));
            vavodo_call_args(sub_0016C287, 0x0016E4C3, {record, port});
        }
    }
    vavodo_ret();
}

// (HostControllerRecord, port, completion routine, context): the port put
// in reset with a 100 ms time-out; eax the timer service's result.
void sub_0016E54F() {
    const uint32_t record = vavodo_arg(0), port = vavodo_arg(1);
    wr32(record + kHcrResetRoutine, vavodo_arg(2));
    wr32(record + kHcrResetContext, vavodo_arg(3));
    wr32(port_register(record, port), 0x00000010);  // SetPortReset
    g_eax = vavodo_kernel_call(kSlotKeSetTimer, 0x0016E550,
                               {record + kHcrResetTimer, 0xFFF0BDC0, 0xFFFFFFFF, record + kHcrResetDpc});
    vavodo_ret(16);
}

// (DPC, HostControllerRecord, two system arguments): a reset that did not
// finish in time, unless the scan finished it first.
void sub_0016E5B9() {
    finish_reset(vavodo_arg(1), kResetTimedOut, 0x0016E5BA);
    vavodo_ret(16);
}

// (HostControllerRecord, port): ClearPortEnable.
void sub_0016E59C() {
    wr32(port_register(vavodo_arg(0), vavodo_arg(1)), 0x00000001);
    vavodo_ret(8);
}
