// Request helpers of the memory-unit block driver: an IRP started (or
// failed at once for a unit that is gone), the current IRP finished and the
// next one started, the partial-write queue resumed, a buffer's pages
// stamped, and the byte swap of the SCSI command blocks.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kSlotIoStartPacket = 0x001700EC, kSlotIofCompleteRequest = 0x001700F0;
const uint32_t kSlotIoStartNextPacket = 0x001700F4;
const uint32_t kPartialWriteQueue = 0x008D39AC;
const uint32_t kPageStamp = 0x0016FF68, kStampBytes = 32, kPage = 4096;
const uint32_t kPending = 0x00000103, kNotConnected = 0xC000009D;
const uint8_t kUnitGone = 0x06;

// IofCompleteRequest is a fastcall service: ecx the IRP, dl the boost.
void complete_irp(uint32_t irp, uint32_t return_address) {
    g_ecx = irp;
    g_edx = 0;
    vavodo_kernel_call(kSlotIofCompleteRequest, return_address, {});
}

}  // namespace

// (device object, IRP): eax pending, or not connected with the IRP
// completed when the unit is gone or going.
void sub_0016B1D0() {
    const uint32_t device = vavodo_arg(0), irp = vavodo_arg(1);
    const uint8_t irql = raise_irql(0x0016B1D1);
    const uint32_t unit = rd32(device + 24);
    uint32_t result;
    if (rd8(unit + 12) & kUnitGone) {
        wr32(irp + 16, kNotConnected);
        complete_irp(irp, 0x0016B1D2);
        result = kNotConnected;
    } else {
        const uint32_t location = rd32(irp + 92);
        wr8(location + 3, rd8(location + 3) | 1);
        vavodo_kernel_call(kSlotIoStartPacket, 0x0016B1D3, {device, irp, 0});
        result = kPending;
    }
    lower_irql(irql, 0x0016B1D4);
    g_eax = result;
    vavodo_ret(8);
}

// (unit, status): the current IRP completed with the command's byte count
// (none for a failure), then the device's next IRP started.
void sub_0016B22A() {
    const uint32_t unit = vavodo_arg(0), status = vavodo_arg(1);
    const uint32_t irp = rd32(unit + 16);
    wr32(irp + 16, status);
    wr32(irp + 20, status < 0xC0000000 ? rd32(unit + 44) : 0);
    complete_irp(irp, 0x0016B22B);
    vavodo_kernel_call(kSlotIoStartNextPacket, 0x0016B22C, {rd32(unit + 0)});
    vavodo_ret(8);
}

// The first waiting partial write goes on: its unit's callback runs as if
// its last command had succeeded.
void sub_0016B26A() {
    const uint32_t first = rd32(kPartialWriteQueue);
    if (first != kPartialWriteQueue) {
        const uint32_t irp = first - 84;
        const uint32_t unit = rd32(rd32(rd32(irp + 92) + 20) + 24);
        vavodo_icall_args(rd32(unit + 48), 0x0016B26B, {unit, 0});
    }
    vavodo_ret();
}

// ecx {address, length}: the 32-byte stamp at the start of every 4 KB page
// of the buffer; eax 0 when the length is not 0.
void sub_0016B286() {
    const uint32_t address = rd32(g_ecx), length = rd32(g_ecx + 4);
    if (length != 0) {
        for (uint32_t offset = 0; offset < length; offset += kPage) {
            for (uint32_t k = 0; k < kStampBytes; k += 4) wr32(address + offset + k, rd32(kPageStamp + k));
            if (offset > 0xFFFFFFFFu - kPage) break;  // the last page of the address space
        }
        g_eax = 0;
    }
    vavodo_ret();
}

// (value): eax its four bytes reversed.
void sub_0016B1B0() {
    const uint32_t v = vavodo_arg(0);
    g_eax = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    vavodo_ret(4);
}
