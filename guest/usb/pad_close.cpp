// Device entries and the close chain of an opened controller record: the
// record's endpoints are closed one request at a time, each completion
// running the next step, until the entry lets go of the record.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kEntryCount = 0x008D69C0, kEntriesInUse = 0x008D69C2, kEntries = 0x008D69C4;
const uint32_t kFreeHandles = 0x008D69C8;
const uint32_t kEntrySize = 22;
const uint8_t kCloserWaits = 0x01, kDefaultEndpointOpen = 0x02, kCloseStarted = 0x04;
const uint32_t kWaitTimeout = 0x102;

void close_step(uint32_t record, uint32_t return_address) {
    vavodo_call_args(sub_00169E86, return_address, {record + 130, record});
}

// A notification event, not signalled, with an empty wait list.
void notification_event(uint32_t event) {
    wr32(event + 0, 0x00040000);
    wr32(event + 4, 0);
    wr32(event + 8, event + 8);
    wr32(event + 12, event + 8);
}

}  // namespace

// ecx PadClass, edx port bit number: eax the ready, not removed entry of
// that class and port bit, or 0.
void sub_00169D71() {
    const uint32_t pad_class = g_ecx, port_bit = g_edx;
    const uint32_t table = rd32(kEntries), count = rd16(kEntryCount);
    uint32_t found = 0;
    for (uint32_t i = 0; i < count && found == 0; i++) {
        const uint32_t entry = table + kEntrySize * i;
        const uint8_t flags = rd8(entry + 4);
        if ((flags & 1) && rd32(rd32(entry + 0) + 20) == port_bit && rd32(entry + 14) == pad_class &&
            (flags & 0x0A) == 0x08)
            found = entry;
    }
    g_eax = found;
    vavodo_ret();
}

// ecx device entry: its node released and the entry free again.
void sub_00169D4E() {
    const uint32_t entry = g_ecx, node = rd32(entry + 0);
    g_ecx = node;
    vavodo_call_args(sub_0016AB49, 0x00169D4F, {0});
    g_ecx = node;
    vavodo_call(sub_0016BFD3, 0x00169D50);
    wr32(entry + 0, 0);
    wr8(entry + 4, rd8(entry + 4) & ~1);
    wr16(kEntriesInUse, static_cast<uint16_t>(rd16(kEntriesInUse) - 1));
    vavodo_ret();
}

// ecx node, edx request, (event): waits 50 ms for the request; then cancels
// it and waits for the cancelled request without a limit. eax the last
// wait status.
void sub_0016A196() {
    const uint32_t node = g_ecx, request = g_edx, event = vavodo_arg(0);
    const uint32_t timeout = g_esp - 8;
    g_esp = timeout;
    const uint64_t due = static_cast<uint64_t>(-500000ll);
    wr32(timeout, static_cast<uint32_t>(due));
    wr32(timeout + 4, static_cast<uint32_t>(due >> 32));
    uint32_t status = vavodo_kernel_call(kSlotKeWaitForSingleObject, 0x0016A197, {event, 0, 0, 0, timeout});
    if (status == kWaitTimeout) {
        g_ecx = node;
        vavodo_call_args(sub_0016AB32, 0x0016A198, {request});
        status = vavodo_kernel_call(kSlotKeWaitForSingleObject, 0x0016A199, {event, 0, 0, 0, 0});
    }
    g_esp = timeout + 8;
    g_eax = status;
    vavodo_ret(4);
}

// ecx PadHandle: closes its endpoints (waiting for the chain) and returns it
// to the free list.
void sub_0016A3D5() {
    const uint32_t record = g_ecx;
    const uint8_t irql = raise_irql(0x0016A3D6);
    const uint32_t pad_class = rd32(record + 163);
    if (rd32(pad_class + 28) != 0) {
        g_ecx = record;
        vavodo_icall_args(rd32(pad_class + 28), 0x0016A3D7, {});
    }
    if (rd32(record + 0) == 0) {
        lower_irql(irql, 0x0016A3D8);
    } else {
        const uint32_t event = g_esp - 16;
        g_esp = event;
        wr8(record + 162, rd8(record + 162) | kCloserWaits);
        notification_event(event);
        wr32(record + 158, event);
        if ((rd8(record + 162) & kCloseStarted) == 0) {
            wr8(record + 162, rd8(record + 162) | kCloseStarted);
            close_step(record, 0x0016A3D9);
        }
        lower_irql(irql, 0x0016A3DA);
        vavodo_kernel_call(kSlotKeWaitForSingleObject, 0x0016A3DB, {event, 0, 0, 0, 0});
        g_esp = event + 16;
    }
    wr8(pad_class + 1, static_cast<uint8_t>(rd8(pad_class + 1) + 1));
    wr32(record + 167, rd32(kFreeHandles));
    wr32(kFreeHandles, record);
    vavodo_ret();
}

// (request, PadHandle): the next close request, or the end of the chain.
// Also the completion of every request it submits.
void sub_00169E86() {
    const uint32_t request = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t entry = rd32(record + 0);
    uint32_t handle_field = 0;
    if (rd8(record + 162) & kDefaultEndpointOpen) {
        wr8(record + 162, rd8(record + 162) & ~kDefaultEndpointOpen);
        wr8(request + 1, 0xC3);
    } else if (rd32(record + 12) != 0 || rd32(record + 16) != 0) {
        handle_field = rd32(record + 12) != 0 ? record + 12 : record + 16;
        wr8(request + 1, 0x43);
        wr32(request + 16, rd32(handle_field));
        wr32(handle_field, 0);
    } else {
        // The chain is over; a gone device's entry goes with it.
        if (entry != 0) {
            wr32(entry + 18, 0);
            wr32(record + 0, 0);
            if (rd8(entry + 4) & 0x02) {
                g_ecx = entry;
                vavodo_call(sub_00169D4E, 0x00169E87);
            }
        }
        if (rd8(record + 162) & kCloserWaits)
            vavodo_kernel_call(kSlotKeSetEvent, 0x00169E88, {rd32(record + 158), 0, 0});
        vavodo_ret(8);
        return;
    }
    wr8(request + 0, 0x1C);
    wr32(request + 8, 0x00169E86);
    wr32(request + 12, record);
    g_ecx = rd32(entry + 0);
    vavodo_call_args(sub_0016AEFA, 0x00169E89, {request});
    vavodo_ret(8);
}

// ecx PadHandle: starts the close chain once.
void sub_0016A26D() {
    const uint32_t record = g_ecx;
    if ((rd8(record + 162) & kCloseStarted) == 0) {
        wr8(record + 162, rd8(record + 162) | kCloseStarted);
        close_step(record, 0x0016A26E);
    }
    vavodo_ret();
}
