// Control, bulk and interrupt transfers: the submission, the queues and
// their pumps, and the chain builder that turns one request into one
// transfer descriptor per packet appended at the endpoint's empty tail.
// Everything runs at DISPATCH_LEVEL. The controller walks an endpoint only
// up to TailP, which moves past a new chain only once the chain is complete.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kTooManyDescriptors = 0x80000500;
const uint32_t kMaxInterruptInFlight = 3;

// TransferDescriptorRecord fields beyond the OHCI part.
const uint32_t kTdCurrentBuffer = 4, kTdBufferEnd = 12;
const uint32_t kTdLast = 28, kTdBytes = 29, kTdStage = 30, kTdEndpoint = 20, kTdRequest = 24;

// OHCI general TD Control: ConditionCode 0xE (not accessed) and the fields.
uint32_t td_control(uint32_t toggle, uint32_t delay, uint32_t direction) {
    return 0xE0000000u | (toggle & 3) << 24 | (delay & 7) << 21 | (direction & 3) << 19;
}

void append(uint32_t queue, uint32_t request) {
    wr32(request + kRqLink, 0);
    const uint32_t tail = rd32(queue + 4);
    wr32(tail ? tail + kRqLink : queue, request);
    wr32(queue + 4, request);
}

uint32_t take_head(uint32_t queue) {
    const uint32_t head = rd32(queue);
    wr32(queue, rd32(head + kRqLink));
    if (rd32(queue) == 0) wr32(queue + 4, 0);
    return head;
}

void build_chain(uint32_t record, uint32_t endpoint, uint32_t request, uint32_t return_address) {
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call_args(sub_0016FA3A, return_address, {request});
}

// The control or bulk pump: requests leave the queue while the pool's
// available count covers them.
void pump(uint32_t record, uint32_t queue, uint32_t available, uint32_t return_address) {
    while (rd32(queue) != 0) {
        const uint16_t needed = rd16(rd32(queue) + 32);
        if (rd16(available) < needed) break;
        wr16(available, static_cast<uint16_t>(rd16(available) - needed));
        const uint32_t request = take_head(queue);
        build_chain(record, rd32(request + kRqEndpoint), request, return_address);
    }
}

// A queue entry: the quota check, the queue and its pump.
uint32_t queue_and_pump(uint32_t record, uint32_t request, uint32_t quota, uint32_t queue, vavodo_fn pump_fn,
                        uint32_t return_address) {
    if (rd16(request + 32) > rd16(quota)) return kTooManyDescriptors;
    append(queue, request);
    g_ecx = record;
    vavodo_call(pump_fn, return_address);
    return kStatusPending;
}

// Takes a descriptor with the owner tag; 0 when the pool has none left.
uint32_t take_descriptor(uint8_t tag, uint32_t return_address) {
    vavodo_call_args(sub_0016F96F, return_address, {tag});
    return g_eax;
}

}  // namespace

// ecx HostControllerRecord, edx UsbRequest: eax 0x40000000 queued,
// 0x80000500 more descriptors than the type can ever have in flight,
// 0x80000600 not a control, bulk or interrupt endpoint.
void sub_0016FED0() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    g_ecx = request;
    g_edx = endpoint;
    vavodo_call(sub_0016F9CD, 0x0016FED1);
    // A zero-length bulk or interrupt transfer is carried by one empty data
    // descriptor, so it is counted as one.
    const uint16_t count = static_cast<uint16_t>(g_eax == 0 ? 1 : g_eax);
    wr16(request + 32, count);
    const uint8_t irql = raise_irql(0x0016FED2);
    wr8(endpoint + kEpSubmitted, static_cast<uint8_t>(rd8(endpoint + kEpSubmitted) + 1));
    wr32(request + kRqLink, 0);
    wr16(request + kRqQueueState, 2);
    uint32_t status;
    g_ecx = record;
    g_edx = request;
    switch (rd8(endpoint + kEpType)) {
    case 0: vavodo_call(sub_0016FE94, 0x0016FED3); status = g_eax; break;
    case 2: vavodo_call(sub_0016FE58, 0x0016FED4); status = g_eax; break;
    case 3:
        g_edx = endpoint;
        vavodo_call_args(sub_0016FE25, 0x0016FED5, {request});
        status = g_eax;
        break;
    default: status = kStatusNotSupported; break;
    }
    if (status & 0x80000000) {
        wr16(request + kRqQueueState, 0);
        wr8(endpoint + kEpSubmitted, static_cast<uint8_t>(rd8(endpoint + kEpSubmitted) - 1));
    }
    lower_irql(irql, 0x0016FED6);
    g_eax = status;
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest: queued on the control queue.
void sub_0016FE94() {
    const uint32_t record = g_ecx;
    g_eax = queue_and_pump(record, g_edx, kControlQuota, record + kHcrControlQueue, sub_0016FDD8, 0x0016FE95);
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest: queued on the bulk queue.
void sub_0016FE58() {
    const uint32_t record = g_ecx;
    g_eax = queue_and_pump(record, g_edx, kBulkQuota, record + kHcrBulkQueue, sub_0016FD8B, 0x0016FE59);
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord, (UsbRequest): queued on the
// endpoint's interrupt queue; at most three descriptors per request.
void sub_0016FE25() {
    const uint32_t record = g_ecx, endpoint = g_edx, request = vavodo_arg(0);
    uint32_t status = kTooManyDescriptors;
    if (rd16(request + 32) <= kMaxInterruptInFlight) {
        append(endpoint + kEpInterruptQueue, request);
        g_ecx = record;
        g_edx = endpoint;
        vavodo_call(sub_0016FD38, 0x0016FE26);
        status = kStatusPending;
    }
    g_eax = status;
    vavodo_ret(4);
}

// ecx HostControllerRecord: the control pump.
void sub_0016FDD8() {
    pump(g_ecx, g_ecx + kHcrControlQueue, kControlAvailable, 0x0016FDD9);
    vavodo_ret();
}

// ecx HostControllerRecord: the bulk pump.
void sub_0016FD8B() {
    pump(g_ecx, g_ecx + kHcrBulkQueue, kBulkAvailable, 0x0016FD8C);
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord: the endpoint's interrupt
// requests go on while at most three descriptors are in flight.
void sub_0016FD38() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const uint32_t queue = endpoint + kEpInterruptQueue;
    while (rd32(queue) != 0) {
        const uint16_t needed = rd16(rd32(queue) + 32);
        if (rd16(endpoint + 36) + needed > kMaxInterruptInFlight) break;
        const uint32_t request = take_head(queue);
        wr16(endpoint + 36, static_cast<uint16_t>(rd16(endpoint + 36) + needed));
        build_chain(record, endpoint, request, 0x0016FD39);
    }
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord: one descriptor given back
// to the endpoint's type, and its pump run.
void sub_0016ED72() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    switch (rd8(endpoint + kEpType)) {
    case 0:
        wr16(kControlAvailable, static_cast<uint16_t>(rd16(kControlAvailable) + 1));
        vavodo_call(sub_0016FDD8, 0x0016ED73);
        break;
    case 2:
        wr16(kBulkAvailable, static_cast<uint16_t>(rd16(kBulkAvailable) + 1));
        vavodo_call(sub_0016FD8B, 0x0016ED74);
        break;
    case 3:
        wr16(endpoint + 36, static_cast<uint16_t>(rd16(endpoint + 36) - 1));
        g_ecx = record;
        g_edx = endpoint;
        vavodo_call(sub_0016FD38, 0x0016ED75);
        break;
    default: break;
    }
    vavodo_ret();
}

// ecx address of the current virtual address, edx address of the bytes
// left, (address of the piece length): eax the piece's physical address;
// the piece runs to the end of its page or of the buffer.
void sub_0016FA00() {
    const uint32_t va_at = g_ecx, left_at = g_edx, piece_at = vavodo_arg(0);
    const uint32_t va = rd32(va_at), left = rd32(left_at);
    const uint32_t physical = vavodo_kernel_call(kSlotMmGetPhysicalAddress, 0x0016FA01, {va});
    const uint32_t to_page_end = 0x1000 - (va & 0xFFF);
    const uint32_t piece = left < to_page_end ? left : to_page_end;
    wr32(piece_at, piece);
    wr32(va_at, va + piece);
    wr32(left_at, left - piece);
    g_eax = physical;
    vavodo_ret(4);
}

// ecx HostControllerRecord, edx EndpointRecord, (UsbRequest): the request's
// descriptor chain built at the endpoint's tail and handed to the controller.
void sub_0016FA3A() {
    const uint32_t record = g_ecx, endpoint = g_edx, request = vavodo_arg(0);
    const uint32_t offset = rd32(kPoolVirtualMinusPhysical);
    const uint32_t packet = rd16(endpoint + 2) & 0x7FF;
    const uint8_t tag = static_cast<uint8_t>(rd32(record + kHcrIndex));
    const bool control = rd8(endpoint + kEpType) == 0;

    wr8(endpoint + kEpSubmitted, static_cast<uint8_t>(rd8(endpoint + kEpSubmitted) - 1));
    wr8(endpoint + kEpOnHardware, static_cast<uint8_t>(rd8(endpoint + kEpOnHardware) + 1));
    wr16(request + kRqQueueState, static_cast<uint16_t>((rd16(request + kRqQueueState) & ~6u) + 4));

    auto fail = [&]() {
        // The chain is not yet behind TailP: the controller never sees it.
        VAVODO_LOG_ONCE("[USB] the descriptor pool ran dry while building a transfer; it is not started\n");
        vavodo_ret(4);
    };
    uint32_t d;
    if (const uint32_t tail = rd32(endpoint + 4) & ~0xFu) {
        d = tail + offset;
    } else {
        d = take_descriptor(tag, 0x0016FA3B);
        if (d == 0) return fail();
        wr32(endpoint + kEdHeadP, rd32(d + kTdPhysical) | (rd32(endpoint + kEdHeadP) & 0xF));
    }
    // Moves on to a fresh descriptor linked behind the current one.
    auto next = [&]() -> bool {
        const uint32_t n = take_descriptor(tag, 0x0016FA3C);
        if (n == 0) return false;
        wr32(d + kTdNextTd, rd32(n + kTdPhysical));
        d = n;
        return true;
    };
    auto own = [&](uint8_t last, uint8_t bytes, uint8_t stage) {
        wr8(d + kTdLast, last);
        wr8(d + kTdBytes, bytes);
        wr8(d + kTdStage, stage);
        wr32(d + kTdEndpoint, endpoint);
        wr32(d + kTdRequest, request);
    };

    uint32_t toggle = 0;
    if (control) {
        const uint32_t setup = take_descriptor(static_cast<uint8_t>(0xFE - tag), 0x0016FA3D);
        if (setup == 0) return fail();
        for (uint32_t i = 0; i < 8; i++) wr8(setup + i, rd8(request + 40 + i));
        wr32(d, (rd32(d) & 0x3FFFF) | 0xE2E00000);  // DATA0 from the descriptor, SETUP
        const uint32_t bytes = rd32(setup + kTdPhysical);
        wr32(d + kTdCurrentBuffer, bytes);
        wr32(d + kTdBufferEnd, bytes + 7);
        own(0, 0, 1);
        toggle = 2;
        if (!next()) return fail();
    }

    const uint32_t length = rd32(request + 20);
    const uint8_t direction = rd8(request + 28) & 3;
    uint32_t last_data = 0;
    auto emit = [&](uint32_t start, uint32_t end, uint32_t bytes, uint8_t dir) -> bool {
        toggle ^= 1;
        wr32(d, td_control(toggle, 7, dir));
        wr32(d + kTdCurrentBuffer, start);
        wr32(d + kTdBufferEnd, end);
        own(0, static_cast<uint8_t>(bytes), 0);
        last_data = d;
        return next();
    };
    if (length != 0 && packet == 0)
        VAVODO_LOG_ONCE("[USB] endpoint 0x%08X has a maximum packet of 0; its data is not moved\n", endpoint);
    if (length == 0 || packet == 0) {
        wr8(request + 28, 1);
        // No data stage on a control endpoint; elsewhere one empty descriptor.
        if (!control && !emit(0, 0, 0, direction)) return fail();
    } else {
        const uint32_t buffer = rd32(request + 24);
        vavodo_kernel_call(kSlotMmLockUnlockBufferPages, 0x0016FA3E, {buffer, length, 0});
        const uint32_t mark = g_esp;
        const uint32_t locals = vavodo_locals(12, 4);  // virtual address, bytes left, piece
        wr32(locals, buffer);
        wr32(locals + 4, length);
        uint32_t carry_start = 0, carry = 0;
        bool ok = true;
        while (ok) {
            g_ecx = locals;
            g_edx = locals + 4;
            vavodo_call_args(sub_0016FA00, 0x0016FA3F, {locals + 8});
            uint32_t at = g_eax, piece = rd32(locals + 8);
            const uint32_t left = rd32(locals + 4);
            while (ok && piece > 0) {
                if (carry > 0) {
                    const uint32_t take = piece < packet - carry ? piece : packet - carry;
                    if (carry + take < packet && left > 0) {  // still short of a packet: more to map
                        carry += take;
                        at += take;
                        piece -= take;
                        continue;
                    }
                    ok = emit(carry_start, at + take - 1, carry + take, direction);
                    at += take;
                    piece -= take;
                    carry = 0;
                } else if (piece < packet && left > 0) {
                    carry_start = at;
                    carry = piece;
                    piece = 0;
                } else {
                    const uint32_t n = piece < packet ? piece : packet;
                    ok = emit(at, at + n - 1, n, direction);
                    at += n;
                    piece -= n;
                }
            }
            if (left == 0) break;
        }
        vavodo_locals_release(mark);
        if (!ok) return fail();
        if (last_data != 0 && rd8(request + 29) != 0) wr32(last_data, rd32(last_data) | (1u << 18));
    }

    const uint8_t delay = rd8(request + 30);
    if (control) {
        const uint32_t status_direction = rd8(request + 28) == 2 ? 1 : 2;  // opposite of the data stage
        wr32(d, td_control(3, delay, status_direction));
        wr32(d + kTdCurrentBuffer, 0);
        wr32(d + kTdBufferEnd, 0);
        own(2, 0, 2);
        if (!next()) return fail();
    } else if (last_data != 0) {
        wr8(last_data + kTdLast, 2);
        wr32(last_data, (rd32(last_data) & ~(7u << 21)) | (delay & 7u) << 21);
    }
    wr8(d + kTdStage, 3);
    wr32(endpoint + 4, rd32(d + kTdPhysical));
    wr16(request + 32, static_cast<uint16_t>(rd32(request + 20)));
    wr32(request + 20, 0);
    if (rd8(endpoint + kEpPauseCount) == 0) wr32(endpoint, rd32(endpoint) & ~(1u << 14));
    const uint32_t regs = rd32(record + kHcrRegisters);
    const uint8_t type = rd8(endpoint + kEpType);
    if (type == 0) wr32(regs + kHcCommandStatus, 2);       // ControlListFilled
    else if (type == 2) wr32(regs + kHcCommandStatus, 4);  // BulkListFilled
    vavodo_ret(4);
}
