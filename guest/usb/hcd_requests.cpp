// The host controller driver's request entry and the services around it:
// endpoint halt and toggle state, cancelling one request, flushing an
// endpoint's waiting requests, pausing an endpoint until the controller has
// left it, the request queue unlinks and the controller's shutdown.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

void complete(uint32_t request, uint32_t return_address) {
    vavodo_call_args(sub_0016B11E, return_address, {request});
}

// Unlinks `request` from a queue (link +36) with its head at `head` and tail
// at `head + 4`.
void unlink(uint32_t head, uint32_t request) {
    uint32_t previous = 0, q = rd32(head);
    while (q != 0 && q != request) {
        previous = q;
        q = rd32(q + kRqLink);
    }
    if (q == 0) {
        VAVODO_LOG_ONCE("[USB] request 0x%08X is not in its queue; nothing unlinked\n", request);
        return;
    }
    const uint32_t next = rd32(request + kRqLink);
    wr32(previous ? previous + kRqLink : head, next);
    if (rd32(head + 4) == request) wr32(head + 4, previous);
}

// The queue an endpoint's waiting requests are in, by its transfer type
// (0 for an isochronous endpoint, which has none).
uint32_t queue_of(uint32_t record, uint32_t endpoint) {
    switch (rd8(endpoint + kEpType)) {
    case 0: return record + kHcrControlQueue;
    case 2: return record + kHcrBulkQueue;
    case 3: return endpoint + kEpInterruptQueue;
    default: return 0;
    }
}

void call_handler(vavodo_fn handler, uint32_t record, uint32_t request, uint32_t return_address) {
    g_ecx = record;
    g_edx = request;
    vavodo_call(handler, return_address);
}

}  // namespace

// (HostControllerRecord, UsbRequest): eax the status. A request whose status
// is not pending is complete when this returns: status stored, completion run.
void sub_0016D6C5() {
    const uint32_t record = vavodo_arg(0), request = vavodo_arg(1);
    uint32_t status;
    switch (rd8(request + kRqFunction)) {
    case 2: call_handler(sub_0016D202, record, request, 0x0016D6C6); status = g_eax; break;
    case 4: call_handler(sub_0016D376, record, request, 0x0016D6C7); status = g_eax; break;
    case 5: call_handler(sub_0016D397, record, request, 0x0016D6C8); status = g_eax; break;
    case 7:
        call_handler(sub_0016EBC5, record, request, 0x0016D6C9);
        wr32(request + 20, g_eax);
        status = 0;
        break;
    case 9: call_handler(sub_0016F325, record, request, 0x0016D6CA); status = g_eax; break;
    case 11: call_handler(sub_0016F59F, record, request, 0x0016D6CB); status = g_eax; break;
    case 12: call_handler(sub_0016F706, record, request, 0x0016D6CC); status = g_eax; break;
    case 13: call_handler(sub_0016F825, record, request, 0x0016D6CD); status = g_eax; break;
    case 0x40:
    case 0x41: call_handler(sub_0016FED0, record, request, 0x0016D6CE); status = g_eax; break;
    case 0x43: call_handler(sub_0016D60B, record, request, 0x0016D6CF); status = g_eax; break;
    case 0x46: call_handler(sub_0016D672, record, request, 0x0016D6D0); status = g_eax; break;
    case 0x4A: call_handler(sub_0016F4D2, record, request, 0x0016D6D1); status = g_eax; break;
    default: status = kStatusUnknownFunction; break;
    }
    if (!is_pending(status)) {
        wr32(request + kRqStatus, status);
        complete(request, 0x0016D6D2);
    }
    g_eax = status;
    vavodo_ret(8);
}

// ecx HostControllerRecord, edx UsbRequest: +20 := Halted | 2 when the
// endpoint has requests outstanding; eax 0.
void sub_0016D376() {
    const uint32_t request = g_edx;
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    uint32_t state = rd32(endpoint + kEdHeadP) & 1;
    if (rd8(endpoint + kEpSubmitted) != 0 || rd8(endpoint + kEpOnHardware) != 0) state |= 2;
    wr32(request + 20, state);
    g_eax = 0;
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest: the state word at +20 applied:
// 4 clears toggleCarry, 8 sets it, and the halt is cleared unless bit 0; eax 0.
void sub_0016D397() {
    const uint32_t request = g_edx;
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    const uint32_t word = rd32(request + 20);
    uint32_t head = rd32(endpoint + kEdHeadP);
    if (word & 4) head &= ~2u;
    if (word & 8) head |= 2;
    if ((word & 1) == 0) head &= ~1u;
    wr32(endpoint + kEdHeadP, head);
    g_eax = 0;
    vavodo_ret();
}

// (HostControllerRecord, UsbRequest): eax 0 (completed as cancelled),
// 0x40020000 (cancellation under way) or 0x80000600.
void sub_0016D554() {
    const uint32_t record = vavodo_arg(0), request = vavodo_arg(1);
    if (rd16(request + kRqQueueState) & 1) {
        g_eax = kStatusCancelPending;
        vavodo_ret(8);
        return;
    }
    const uint8_t irql = raise_irql(0x0016D555);
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    uint32_t result;
    if (rd8(endpoint + kEpFlags) & 0x10) {
        result = kStatusCancelPending;  // the close finishes it
    } else if (rd16(request + kRqQueueState) & 2) {
        const uint8_t type = rd8(endpoint + kEpType);
        if (type == 1) {
            result = kStatusNotSupported;
        } else {
            if (type == 0) call_handler(sub_0016D3C5, record, request, 0x0016D556);
            else if (type == 2) call_handler(sub_0016D3FE, record, request, 0x0016D557);
            else call_handler(sub_0016D437, endpoint, request, 0x0016D558);
            wr8(endpoint + kEpSubmitted, static_cast<uint8_t>(rd8(endpoint + kEpSubmitted) - 1));
            wr16(request + kRqQueueState, static_cast<uint16_t>(rd16(request + kRqQueueState) | 1));
            wr32(request + kRqStatus, kStatusCancelled);
            complete(request, 0x0016D559);
            result = 0;
        }
    } else {
        wr16(request + kRqQueueState, static_cast<uint16_t>(rd16(request + kRqQueueState) | 1));
        wr32(request + kRqLink, rd32(record + kHcrCancelList));
        wr32(record + kHcrCancelList, request);
        call_handler(sub_0016D4DC, record, endpoint, 0x0016D55A);
        result = kStatusCancelPending;
    }
    lower_irql(irql, 0x0016D55B);
    g_eax = result;
    vavodo_ret(8);
}

// ecx HostControllerRecord, edx EndpointRecord: every request of the
// endpoint still waiting in its software queue completed as cancelled;
// the others keep their order. Each is unlinked (tail included) before its
// completion runs, so a completion may submit again.
void sub_0016D466() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const uint32_t queue = queue_of(record, endpoint);
    if (rd8(endpoint + kEpSubmitted) == 0 || queue == 0) {
        vavodo_ret();
        return;
    }
    uint32_t kept = 0, q = rd32(queue);
    while (q != 0) {
        const uint32_t tail = rd32(queue + 4), next = rd32(q + kRqLink);
        if (rd32(q + kRqEndpoint) == endpoint) {
            wr32(kept ? kept + kRqLink : queue, next);
            if (q == tail) wr32(queue + 4, kept);
            wr32(q + kRqStatus, kStatusCancelled);
            wr8(endpoint + kEpSubmitted, static_cast<uint8_t>(rd8(endpoint + kEpSubmitted) - 1));
            complete(q, 0x0016D467);
        } else {
            kept = q;
        }
        if (q == tail) break;
        q = next;
    }
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord: sKip set and the release
// frame recorded once; the next start of frame interrupts.
void sub_0016D4DC() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    wr8(endpoint + kEpPauseCount, static_cast<uint8_t>(rd8(endpoint + kEpPauseCount) + 1));
    uint8_t flags = rd8(endpoint + kEpFlags);
    if ((flags & 0x20) == 0) {
        wr32(endpoint, rd32(endpoint) | (1u << 14));
        vavodo_call(sub_0016EBC5, 0x0016D4DD);  // ecx is the record
        wr32(endpoint + kEpReleaseFrame, g_eax + 1);
        if (rd32(record + kHcrPendingStatus) != 0) flags |= 0x40;
        const uint32_t regs = rd32(record + kHcrRegisters);
        wr32(regs + kHcInterruptStatus, 4);  // a stale StartOfFrame cleared
        wr32(regs + kHcInterruptEnable, 4);
        wr8(endpoint + kEpFlags, static_cast<uint8_t>(flags | 0x20));
    }
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest: out of the control request queue.
void sub_0016D3C5() {
    unlink(g_ecx + kHcrControlQueue, g_edx);
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest: out of the bulk request queue.
void sub_0016D3FE() {
    unlink(g_ecx + kHcrBulkQueue, g_edx);
    vavodo_ret();
}

// ecx EndpointRecord, edx UsbRequest: out of the endpoint's interrupt queue.
void sub_0016D437() {
    unlink(g_ecx + kEpInterruptQueue, g_edx);
    vavodo_ret();
}

// (shutdown registration, HostControllerRecord +0x4C0): interrupts off and
// the controller reset, at the controller interrupt's level.
void sub_0016D519() {
    const uint32_t record = vavodo_arg(0) - 0x4C0;
    const uint32_t regs = rd32(record + kHcrRegisters);
    g_ecx = rd8(kInterruptObjects + 112 * rd32(record + kHcrIndex) + 12);
    const uint8_t irql = static_cast<uint8_t>(vavodo_kernel_call(kSlotKfRaiseIrql, 0x0016D51A, {}));
    wr32(regs + kHcInterruptDisable, 0x80000033);
    wr32(regs + kHcControl, 2);
    lower_irql(irql, 0x0016D51B);
    vavodo_ret(4);
}
