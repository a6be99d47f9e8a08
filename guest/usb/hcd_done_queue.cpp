// The controller's interrupt routine and DPC: the done queue drained in
// completion order, descriptors retired and requests completed, the
// frame-boundary lists and the root hub served, the interrupt re-enabled.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kTdCurrentBuffer = 4, kTdBufferEnd = 12, kTdLast = 28, kTdBytes = 29, kTdStage = 30;
const uint32_t kTdEndpoint = 20, kTdRequest = 24;

uint32_t regs_of(uint32_t record) { return rd32(record + kHcrRegisters); }

// The bytes a descriptor moved: all of it when CurrentBufferPointer is 0,
// else what lies before CurrentBufferPointer, across one page boundary.
uint32_t bytes_moved(uint32_t td) {
    const uint32_t current = rd32(td + kTdCurrentBuffer);
    const uint32_t bytes = rd8(td + kTdBytes);
    if (current == 0) return bytes;
    const uint32_t c = current & 0xFFF, e = rd32(td + kTdBufferEnd) & 0xFFF;
    uint32_t moved = bytes + c - e - 1;
    if (e < c) moved -= 4096;
    return moved;
}

// Frees the descriptor and gives it back to its endpoint's type, pumping.
void free_and_give_back(uint32_t record, uint32_t endpoint, uint32_t td, uint32_t return_address) {
    vavodo_call_args(sub_0016E6A3, return_address, {td});
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016ED72, return_address);
}

void complete_transfer(uint32_t record, uint32_t endpoint, uint32_t request, uint32_t return_address) {
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call_args(sub_0016ECF6, return_address, {request});
}

}  // namespace

// (interrupt object, HostControllerRecord): al 1 when the interrupt was the
// controller's. Overrun and frame-number overflow are handled here; the rest
// goes to the DPC with the master enable left off until it ends.
void sub_0016EB2F() {
    const uint32_t record = vavodo_arg(1);
    const uint32_t regs = regs_of(record);
    wr32(kInterruptCount, rd32(kInterruptCount) + 1);
    const uint32_t enable = read_register(regs + kHcInterruptEnable);
    uint32_t status = read_register(regs + kHcInterruptStatus) & enable;
    if ((enable & 0x80000000) == 0 || status == 0) {
        vavodo_set_al(0);
        vavodo_ret(8);
        return;
    }
    wr32(regs + kHcInterruptDisable, 0x80000000);
    if (status & 0x01) {  // SchedulingOverrun
        wr32(regs + kHcInterruptStatus, 0x01);
        status &= ~0x01u;
    }
    if (status & 0x20) {  // FrameNumberOverflow
        const uint32_t high = rd32(record + kHcrFrameHigh);
        const uint32_t frame = __atomic_load_n(gptr<uint16_t>(rd32(record + kHcrHcca) + 0x80), __ATOMIC_RELAXED);
        wr32(record + kHcrFrameHigh, high + 0x10000 - ((high ^ frame) & 0x8000));
        wr32(regs + kHcInterruptStatus, 0x20);
        status &= ~0x20u;
    }
    if (status == 0) {
        wr32(regs + kHcInterruptEnable, 0x80000000);
    } else {
        wr32(record + kHcrPendingStatus, status);
        vavodo_kernel_call(kSlotKeInsertQueueDpc, 0x0016EB30, {record + 0x440, 0, 0});
    }
    vavodo_set_al(1);
    vavodo_ret(8);
}

// (DPC, HostControllerRecord, two system arguments): the interrupt's work.
void sub_0016F1FD() {
    const uint32_t record = vavodo_arg(1);
    const uint32_t regs = regs_of(record);
    uint32_t status = rd32(record + kHcrPendingStatus);
    wr32(record + kHcrPendingStatus, 0);
    g_ecx = record;
    vavodo_call(sub_0016EBE9, 0x0016F1FE);  // frame clock

    if (status & 0x02) {  // WritebackDoneHead
        const uint32_t hcca = rd32(record + kHcrHcca);
        const uint32_t done = rd32(hcca + 0x84);
        wr32(hcca + 0x84, 0);
        if (done > 15) {
            // The controller lists them newest first: reverse into
            // completion order, turning physical links into virtual ones.
            const uint32_t offset = rd32(kPoolVirtualMinusPhysical);
            uint32_t previous = 0;
            for (uint32_t p = done & ~0xFu; p != 0;) {
                const uint32_t td = p + offset;
                p = rd32(td + 8) & ~0xFu;
                wr32(td + 8, previous);
                previous = td;
            }
            for (uint32_t td = previous; td != 0;) {
                const uint32_t next = rd32(td + 8);
                g_ecx = record;
                g_edx = td;
                if (rd32(td) & 0x10000)
                    vavodo_call(sub_0016F87F, 0x0016F1FF);  // isochronous
                else
                    vavodo_call(sub_0016EE98, 0x0016F200);
                td = next;
            }
        }
        wr32(regs + kHcInterruptStatus, 0x02);
        wr32(regs + kHcCommandStatus, 0x06);
    }
    if (status & 0x04) {  // StartOfFrame
        wr32(regs + kHcInterruptStatus, 0x04);
        wr32(regs + kHcInterruptDisable, 0x04);
    }
    g_ecx = record;
    vavodo_call(sub_0016EBC5, 0x0016F201);
    const uint32_t frame = g_eax;
    bool left = false;
    const vavodo_fn lists[3] = {sub_0016EF44, sub_0016F09C, sub_0016F123};
    for (int i = 0; i < 3; i++) {
        g_ecx = record;
        g_edx = frame;
        vavodo_call(lists[i], 0x0016F202 + i);
        if (g_eax & 0xFF) left = true;
    }
    if (left) {  // back at the next start of frame
        wr32(regs + kHcInterruptStatus, 0x04);
        wr32(regs + kHcInterruptEnable, 0x04);
    }
    if (status & 0x40) {  // RootHubStatusChange
        g_ecx = record;
        vavodo_call(sub_0016E5E4, 0x0016F205);
        wr32(regs + kHcInterruptStatus, 0x40);
    }
    if (const uint32_t other = status & ~0x46u) wr32(regs + kHcInterruptStatus, other);
    wr32(regs + kHcInterruptEnable, 0x80000000);
    vavodo_ret(16);
}

// ecx HostControllerRecord, edx TransferDescriptorRecord: one completed
// general descriptor retired; its request completed after its last one.
void sub_0016EE98() {
    const uint32_t record = g_ecx, td = g_edx;
    if (rd8(td + kTdStage) == 1) {  // the setup stage: its setup-bytes record goes too
        const uint32_t setup = rd32(td + kTdBufferEnd) + rd32(kPoolVirtualMinusPhysical) - 7;
        vavodo_call_args(sub_0016E6A3, 0x0016EE99, {setup});
        wr16(kControlAvailable, static_cast<uint16_t>(rd16(kControlAvailable) + 1));
    }
    if (rd32(td) >> 28 != 0) {
        g_ecx = record;
        g_edx = td;
        vavodo_call(sub_0016EDA4, 0x0016EE9A);
        vavodo_ret();
        return;
    }
    const uint32_t request = rd32(td + kTdRequest), endpoint = rd32(td + kTdEndpoint);
    wr32(request + 20, rd32(request + 20) + bytes_moved(td));
    const bool last = rd8(td + kTdLast) == 2;
    free_and_give_back(record, endpoint, td, 0x0016EE9B);
    if (last) {
        wr32(request + kRqStatus, 0);
        complete_transfer(record, endpoint, request, 0x0016EE9C);
    }
    vavodo_ret();
}

// ecx HostControllerRecord, edx TransferDescriptorRecord with a non-zero
// condition code: the request ends (or, for an accepted short packet, its
// data stage does) and the descriptors after this one are freed.
void sub_0016EDA4() {
    const uint32_t record = g_ecx;
    uint32_t td = g_edx;
    const uint32_t request = rd32(td + kTdRequest), endpoint = rd32(td + kTdEndpoint);
    const uint32_t code = rd32(td) >> 28;
    bool error = true;
    if (code == 9) {  // DataUnderrun: a short packet
        if (rd8(request + 29) != 0) {
            wr32(request + 20, rd32(request + 20) + bytes_moved(td));
            wr32(request + kRqStatus, 0);
            error = false;
        } else {
            wr32(request + kRqStatus, 0xC0000009);
        }
    } else {
        wr32(request + kRqStatus, 0xC0000000 + code);
    }
    const uint32_t offset = rd32(kPoolVirtualMinusPhysical);
    const uint32_t tail = rd32(endpoint + kEdTailP) & ~0xFu;
    uint32_t next = rd32(endpoint + kEdHeadP) & ~0xFu;  // already past td
    bool last;
    for (;;) {
        last = rd8(td + kTdLast) == 2;
        free_and_give_back(record, endpoint, td, 0x0016EDA5);
        if (last || next == 0 || next == tail) {
            td = next + offset;  // the endpoint's empty tail belongs to no request
            break;
        }
        td = next + offset;
        if (!error && rd8(td + kTdStage) == 2) break;
        next = rd32(td + 8) & ~0xFu;
    }
    const uint32_t head = rd32(endpoint + kEdHeadP);
    uint32_t new_head = (next != 0 ? rd32(td + kTdPhysical) : 0) | (head & 0xF);
    if (rd8(endpoint + kEpType) == 0 || !error) new_head &= ~1u;  // Halted cleared
    wr32(endpoint + kEdHeadP, new_head);
    if (last) complete_transfer(record, endpoint, request, 0x0016EDA6);
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord, (UsbRequest): the request
// off the hardware, its buffer unlocked, a pending cancel withdrawn, and
// its completion run.
void sub_0016ECF6() {
    const uint32_t record = g_ecx, endpoint = g_edx, request = vavodo_arg(0);
    wr8(endpoint + kEpOnHardware, static_cast<uint8_t>(rd8(endpoint + kEpOnHardware) - 1));
    if (const uint32_t buffer = rd32(request + 24))
        vavodo_kernel_call(kSlotMmLockUnlockBufferPages, 0x0016ECF7, {buffer, rd16(request + 32), 1});
    if (rd16(request + kRqQueueState) & 1) {
        uint32_t previous = 0, q = rd32(record + kHcrCancelList);
        while (q != 0 && q != request) {
            previous = q;
            q = rd32(q + kRqLink);
        }
        if (q != 0) {
            wr32(previous ? previous + kRqLink : record + kHcrCancelList, rd32(request + kRqLink));
            wr32(request + kRqLink, 0);
            const uint8_t pauses = static_cast<uint8_t>(rd8(endpoint + kEpPauseCount) - 1);
            wr8(endpoint + kEpPauseCount, pauses);
            if (pauses == 0) {
                wr8(endpoint + kEpFlags, static_cast<uint8_t>(rd8(endpoint + kEpFlags) & ~0x20));
                wr32(endpoint, rd32(endpoint) & ~(1u << 14));
            }
        }
    }
    wr16(request + kRqQueueState, static_cast<uint16_t>(rd16(request + kRqQueueState) | 8));
    vavodo_call_args(sub_0016B11E, 0x0016ECF8, {request});
    vavodo_ret(4);
}
