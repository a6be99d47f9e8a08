// Bringing up the OHCI controller: its resources described, the per-
// controller record and root hub node made, the controller taken from
// firmware, reset and programmed, its interrupt connected, a shutdown
// notification filed, and the root hub ports scanned for devices already
// plugged in. Registers are plain guest accesses at the register base.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kHostRecordHead = 24;  // HostControllerRecord inside UsbHostRecord
// The firmware hand-over is bounded: so many reads of HcControl with a
// 10 microsecond stall between them.
const uint32_t kTakeoverReads = 1000;

uint32_t hardware_info() { return rd32(kSlotHardwareInfo); }

void stall(uint32_t microseconds, uint32_t return_address) {
    vavodo_kernel_call(kSlotKeStallExecutionProcessor, return_address, {microseconds});
}

}  // namespace

// Describes the controller (register window, interrupt) and adds it, unless
// the I/O hub revision says there is none to drive.
void sub_00169031() {
    if (rd8(hardware_info() + 5) == 0xA1) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t descriptor = vavodo_locals(40, 4);
    wr8(descriptor + 16, 3);
    wr32(descriptor + 20, 0xFED00000);
    wr32(descriptor + 24, 0x1000);
    wr32(descriptor + 28, vavodo_kernel_call(kSlotHalGetInterruptVector, 0x00169032, {1, descriptor + 36}));
    vavodo_call_args(sub_00168B77, 0x00169033, {descriptor, 0x4E0});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (resource descriptor, HostControllerRecord size): the UsbHostRecord with
// its root hub node, then the controller started; eax 0.
void sub_00168B77() {
    const uint32_t descriptor = vavodo_arg(0), size = vavodo_arg(1);
    const uint32_t block = vavodo_kernel_call(kSlotExAllocatePool, 0x00168B78, {size + kHostRecordHead});
    if (block == 0) {
        VAVODO_LOG_ONCE("[USB] no memory for the host controller record; no controller\n");
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    vavodo_fill(block, 0, size + kHostRecordHead);
    const uint8_t number = static_cast<uint8_t>(rd8(kHostControllerCount) + 1);
    wr8(kHostControllerCount, number);
    wr32(block, number);
    g_ecx = kEnumerator;
    vavodo_call(sub_0016B0CE, 0x00168B79);
    const uint32_t node = g_eax;
    if (node == 0) {
        // The node pool could not be had at start-up: a controller without
        // its root hub node would have its ports reported through nothing.
        VAVODO_LOG_ONCE("[USB] no device node for the root hub; no controller\n");
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    wr32(block + 4, node);
    wr8(node + 0, 0);
    wr8(node + 1, 0x80);
    wr8(node + 2, 0x80);
    wr8(node + 3, 0x80);
    wr32(node + 12, block);
    vavodo_call_args(sub_00169073, 0x00168B7A, {block + kHostRecordHead, number, descriptor});
    g_eax = 0;
    vavodo_ret(8);
}

// (HostControllerRecord, controller number, resource descriptor): the
// controller reset, programmed and running, its interrupt connected; eax 0.
void sub_00169073() {
    const uint32_t record = vavodo_arg(0), descriptor = vavodo_arg(2);
    const uint32_t index = static_cast<uint8_t>(vavodo_arg(1) - 1);
    wr32(record + kHcrIndex, index);
    wr32(record + 4, rd32(descriptor + 24));
    wr32(record + kHcrRegisters, rd32(descriptor + 20));
    const uint32_t regs = rd32(descriptor + 20);

    vavodo_call_args(sub_0016952C, 0x00169074, {record});
    vavodo_call_args(sub_00169537, 0x00169075, {record});
    wr32(regs + kHcRhDescriptorA, 0x00001200);  // no power switching, no over-current protection
    wr32(regs + kHcRhDescriptorB, 0);
    wr32(regs + kHcRhStatus, 0x80000000);
    vavodo_kernel_call(kSlotKeInitializeDpc, 0x00169076, {record + 0x440, 0x0016F1FD, record});
    wr32(record + kHcrHcca, rd32(kPoolBase + 4 * index));

    const uint32_t command = rd32(regs + kHcCommandStatus);
    const uint8_t irql = raise_irql(0x00169077);
    wr32(regs + kHcCommandStatus, command | 1);  // HostControllerReset
    stall(10, 0x00169078);
    g_ecx = record;
    vavodo_call(sub_001694CB, 0x00169079);
    wr32(regs + kHcControl, 0x000000BE);
    wr32(regs + kHcFmInterval, (rd32(regs + kHcFmInterval) & 0x8000C000) ^ 0xA7722ED8);
    if ((rd32(hardware_info()) & 1) == 0) {
        // Two default control endpoints, so the control list is never empty.
        for (int i = 0; i < 2; i++) {
            vavodo_call(sub_0016D1EF, 0x0016907A);
            const uint32_t endpoint = g_eax;
            if (endpoint == 0) break;
            vavodo_fill(endpoint, 0, kEndpointRecordSize);
            wr8(endpoint + kEpType, 0);
            wr32(endpoint + kEpPhysical, endpoint - rd32(kPoolVirtualMinusPhysical));
            wr32(endpoint, (rd32(endpoint) & 0xF800FFFF) | 0x00080000);
            g_ecx = record;
            g_edx = endpoint;
            vavodo_call(sub_0016E6C0, 0x0016907B);
        }
    }
    lower_irql(irql, 0x0016907C);

    const uint32_t interrupt = kInterruptObjects + 112 * index;
    vavodo_kernel_call(kSlotKeInitializeInterrupt, 0x0016907D,
                       {interrupt, 0x0016EB2F, record, rd32(descriptor + 28), rd8(descriptor + 36), 0, 0});
    vavodo_kernel_call(kSlotKeConnectInterrupt, 0x0016907E, {interrupt});
    wr32(record + 0x4C0, 0x0016D519);
    wr32(record + 0x4C4, 1);
    wr32(record + 0x4C8, record + 0x4C8);
    wr32(record + 0x4CC, record + 0x4C8);
    vavodo_kernel_call(kSlotHalRegisterShutdownNotification, 0x0016907F, {record + 0x4C0, 1});
    // MasterInterruptEnable, SchedulingOverrun, WritebackDoneHead,
    // UnrecoverableError, FrameNumberOverflow.
    wr32(regs + kHcInterruptEnable, 0x80000033);
    g_ecx = record;
    vavodo_call(sub_00169256, 0x00169080);
    g_eax = 0;
    vavodo_ret(12);
}

// (HostControllerRecord): eax HcRevision.
void sub_0016952C() {
    g_eax = rd32(rd32(vavodo_arg(0) + kHcrRegisters) + kHcRevision);
    vavodo_ret(4);
}

// (HostControllerRecord): the controller taken from firmware. An ownership
// change is asked for and waited on within a bound; a suspended controller
// is resumed and given 20 ms.
void sub_00169537() {
    const uint32_t regs = rd32(vavodo_arg(0) + kHcrRegisters);
    const uint32_t control = rd32(regs + kHcControl);
    if (control & 0x100) {  // InterruptRouting
        wr32(regs + kHcCommandStatus, rd32(regs + kHcCommandStatus) | 8);  // OwnershipChangeRequest
        bool released = false;
        for (uint32_t n = 0; n < kTakeoverReads; n++) {
            if ((read_register(regs + kHcControl) & 0x100) == 0) {
                released = true;
                break;
            }
            stall(10, 0x00169538);
        }
        if (!released)
            VAVODO_LOG_ONCE("[USB] the controller's firmware kept InterruptRouting set; going on without it\n");
    } else if (control & 0x40) {  // USBRESUME or USBSUSPEND
        wr32(regs + kHcControl, (control & ~0x1C0u) | 0x40);
        const uint32_t mark = g_esp;
        const uint32_t interval = vavodo_locals(8, 8);
        wr64(interval, static_cast<uint64_t>(-200000LL));  // 20 ms, relative
        vavodo_kernel_call(kSlotKeDelayExecutionThread, 0x00169539, {0, 0, interval});
        vavodo_locals_release(mark);
    }
    vavodo_ret(4);
}

// ecx HostControllerRecord: the HCCA, empty lists, periodic start and the
// low-speed threshold; eax the threshold.
void sub_001694CB() {
    const uint32_t record = g_ecx;
    const uint32_t regs = rd32(record + kHcrRegisters);
    wr32(regs + kHcHCCA, rd32(record + kHcrHcca) - rd32(kPoolVirtualMinusPhysical));
    for (uint32_t r = kHcPeriodCurrentED; r <= kHcDoneHead; r += 4) wr32(regs + r, 0);
    wr16(record + kHcrFrameTime, 10098);
    wr32(regs + kHcPeriodicStart, 10793);  // 90 % of the frame interval
    wr16(record + kHcrPeriodicLimit, 9071);
    vavodo_call_args(sub_0016B132, 0x001694CC, {8, 3, 1});
    const uint32_t threshold = g_eax & 0xFFFF;
    wr32(regs + kHcLSThreshold, threshold);
    g_eax = threshold;
    vavodo_ret();
}

// ecx HostControllerRecord: the port-reset timer and DPC, four ports, the
// change bits acknowledged, and the ports with a device reported.
void sub_00169256() {
    const uint32_t record = g_ecx;
    const uint32_t regs = rd32(record + kHcrRegisters);
    vavodo_kernel_call(kSlotKeInitializeTimerEx, 0x00169257, {record + 0x478, 0});
    vavodo_kernel_call(kSlotKeInitializeDpc, 0x00169258, {record + 0x4A0, 0x0016E5B9, record});
    wr8(record + kHcrPorts, 4);
    wr32(regs + kHcRhStatus, rd32(regs + kHcRhStatus) & 0xFFFF0000);
    const uint32_t mark = g_esp;
    const uint32_t mask = vavodo_locals(4, 4);
    wr32(mask, 0);
    for (uint32_t i = 0; i < rd8(record + kHcrPorts); i++) {
        const uint32_t port = regs + kHcRhPortStatus + 4 * i;
        const uint32_t status = rd32(port);
        if (status & 1) wr32(mask, rd32(mask) | (1u << i) | (1u << (16 + i)));  // CurrentConnectStatus
        wr32(port, status & 0xFFFF0000);
    }
    wr32(regs + kHcInterruptEnable, 0x40);  // RootHubStatusChange
    const uint8_t irql = raise_irql(0x00169259);
    g_ecx = record;
    g_edx = mask;
    vavodo_call(sub_0016E4C0, 0x0016925A);
    lower_irql(irql, 0x0016925B);
    vavodo_locals_release(mark);
    vavodo_ret();
}
