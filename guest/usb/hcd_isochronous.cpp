// Isochronous endpoints: a ring of descriptor slots ahead of the endpoint
// record, filled by the client one buffer (up to eight packets) at a time,
// started at a chosen frame, stopped, closed at a frame boundary, and each
// completed slot handed back to its client routine (in circular mode put
// straight back on the hardware with its first layout).
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kSlotMmLockUnlockPhysicalPage = 0x0017012C;
const uint32_t kSlotSize = 64;

// Slot fields past the controller's 32 bytes.
const uint32_t kSlotNextTd = 8, kSlotBufferPage0 = 4, kSlotBufferEnd = 12, kSlotOffsets = 16;
const uint32_t kSlotEndpoint = 32, kSlotRoutine = 36, kSlotContext = 40, kSlotIndex = 44, kSlotPrevious = 45;
const uint32_t kSlotSavedOffsets = 48;

// Endpoint record fields of an isochronous endpoint.
const uint32_t kIsoRingLength = 36, kIsoInUse = 37, kIsoNextSlot = 38, kIsoNextFrame = 40, kIsoRingBase = 44;
const uint8_t kCircular = 0x01, kRunning = 0x02, kStopPending = 0x04;
const uint32_t kSkip = 1u << 14;

const uint32_t kBadStartFrame = 0xC0000B00, kRingFull = 0xC0000D00, kAlreadyRunning = 0xC0000E00;
const uint32_t kNotRunning = 0xC0000F00, kRingNotFull = 0xC0001000, kBadPacketCount = 0x80000300;
const uint32_t kMostPackets = 8, kLatestStart = 1024;

uint32_t physical_of(uint32_t address) { return address - rd32(kPoolVirtualMinusPhysical); }

uint32_t slot_at(uint32_t endpoint, uint32_t index) { return rd32(endpoint + kIsoRingBase) + kSlotSize * index; }

uint32_t frame_number(uint32_t record, uint32_t return_address) {
    g_ecx = record;
    vavodo_call(sub_0016EBC5, return_address);
    return g_eax;
}

uint32_t frame_count(uint32_t slot) { return (rd32(slot) >> 24) & 7; }

void give_back(uint32_t block) {
    wr32(block, rd32(kFreeIsochronousBlocks));
    wr32(kFreeIsochronousBlocks, block);
}

// BufferPage0's page, and BufferEnd's when the buffer crosses into it.
void unlock_pages(uint32_t slot, uint32_t return_address) {
    const uint32_t first = rd32(slot + kSlotBufferPage0), last = rd32(slot + kSlotBufferEnd);
    vavodo_kernel_call(kSlotMmLockUnlockPhysicalPage, return_address, {first, 1});
    if ((first ^ last) > 4095) vavodo_kernel_call(kSlotMmLockUnlockPhysicalPage, return_address + 1, {last, 1});
}

uint32_t oldest_slot(uint32_t endpoint) {
    const uint32_t n = rd8(endpoint + kIsoRingLength);
    return (rd8(endpoint + kIsoNextSlot) + n - rd8(endpoint + kIsoInUse)) % n;
}

void finish(uint8_t irql, uint32_t status, uint32_t return_address) {
    lower_irql(irql, return_address);
    g_eax = status;
    vavodo_ret();
}

}  // namespace

// ecx HostControllerRecord, edx UsbRequest (function 9): an isochronous
// block with its ring linked and its endpoint placed on tree node 0,
// skipped until started; request +16 the endpoint record.
void sub_0016F325() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint8_t irql = raise_irql(0x0016F326);
    vavodo_call(sub_0016F313, 0x0016F327);
    const uint32_t block = g_eax;
    uint32_t status = 0;
    if (block == 0) {
        status = kStatusNoResources;
        wr32(request + kRqEndpoint, 0);
    } else {
        const uint32_t n = rd32(kIsochronousRingLength);
        const uint32_t endpoint = block + kSlotSize * n;
        vavodo_fill(block, 0, kSlotSize * n + kEndpointRecordSize);
        wr32(endpoint + kIsoRingBase, block);
        wr8(endpoint + kEpType, 1);
        wr32(endpoint + kEpPhysical, physical_of(endpoint));
        wr8(endpoint + kEpInterval, 1);
        wr8(endpoint + kEpFlags, rd8(request + 24) & kCircular);
        wr8(endpoint + kIsoRingLength, static_cast<uint8_t>(n));
        const uint32_t packet = rd16(request + 22);
        wr16(endpoint + kEpBusTime, static_cast<uint16_t>((9 + packet) * 56 / 6));
        const uint8_t address = rd8(request + 21);
        const uint32_t direction = (address & 0x80) ? 2 : 1;
        wr32(endpoint, (rd8(request + 20) & 0x7Fu) | ((address & 0x0Fu) << 7) | (direction << 11) | kSkip |
                           (1u << 15) | ((packet & 0x7FF) << 16));
        wr32(endpoint + kEdHeadP, physical_of(block));
        wr32(endpoint + kEdTailP, physical_of(block));
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t slot = block + kSlotSize * i;
            wr8(slot + kSlotIndex, static_cast<uint8_t>(i));
            wr8(slot + kSlotPrevious, static_cast<uint8_t>(i == 0 ? n - 1 : i - 1));
            wr32(slot + kSlotEndpoint, endpoint);
            wr32(slot, rd32(slot) | 0x10000);
            wr32(slot + kSlotNextTd, i + 1 < n ? physical_of(slot + kSlotSize) : 0);
        }
        g_ecx = record;
        g_edx = endpoint;
        vavodo_call(sub_0016E7DA, 0x0016F328);
        status = g_eax;
        if (status & 0x80000000) {
            wr32(request + kRqEndpoint, 0);
            give_back(block);
        } else {
            wr32(request + kRqEndpoint, endpoint);
        }
    }
    wr32(request + kRqStatus, status);
    finish(irql, status, 0x0016F329);
}

// ecx HostControllerRecord, edx UsbRequest (function 11): the client's
// buffer into the next free slot, its packets laid out and its pages
// locked; visible to the controller unless the ring is now full.
void sub_0016F59F() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint8_t irql = raise_irql(0x0016F5A0);
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    const uint32_t n = rd8(endpoint + kIsoRingLength);
    const uint32_t buffer_record = rd32(request + 24);
    const uint32_t packets = rd32(buffer_record + 0);
    if (rd8(endpoint + kIsoInUse) == n) {
        finish(irql, kRingFull, 0x0016F5A1);
        return;
    }
    if (packets == 0 || packets > kMostPackets) {
        // The slot holds eight packet words: more would write over its links.
        VAVODO_LOG_ONCE("[USB] an isochronous buffer with %u packets is refused (1 to 8)\n", packets);
        finish(irql, kBadPacketCount, 0x0016F5A1);
        return;
    }
    const uint32_t index = rd8(endpoint + kIsoNextSlot);
    wr8(endpoint + kIsoNextSlot, static_cast<uint8_t>((index + 1) % n));
    const uint32_t slot = slot_at(endpoint, index);
    wr32(slot + kSlotRoutine, rd32(buffer_record + 24));
    wr32(slot + kSlotContext, rd32(buffer_record + 28));
    wr32(slot + kSlotEndpoint, endpoint);
    const uint32_t control = rd32(slot) & ~((7u << 21) | (7u << 24));
    wr32(slot, control | ((rd8(request + 20) & 7u) << 21) | ((packets - 1) << 24));

    const uint32_t data = rd32(buffer_record + 4);
    const uint32_t first = data & 0xFFF;
    uint32_t offset = first;
    for (uint32_t j = 0; j < packets; j++) {
        wr16(slot + kSlotOffsets + 2 * j, static_cast<uint16_t>(offset | 0xE000));
        offset += rd16(buffer_record + 8 + 2 * j);
    }
    const uint32_t total = offset - first;
    vavodo_kernel_call(kSlotMmLockUnlockBufferPages, 0x0016F5A2, {data, total, 0});
    wr32(slot + kSlotBufferPage0, vavodo_kernel_call(kSlotMmGetPhysicalAddress, 0x0016F5A3, {data}));
    wr32(slot + kSlotBufferEnd, vavodo_kernel_call(kSlotMmGetPhysicalAddress, 0x0016F5A4, {data + total - 1}));
    if (rd8(endpoint + kEpFlags) & kCircular)
        for (uint32_t k = 0; k < 16; k += 4) wr32(slot + kSlotSavedOffsets + k, rd32(slot + kSlotOffsets + k));
    if (rd8(endpoint + kEpFlags) & kRunning) {
        const uint32_t next = frame_number(record, 0x0016F5A5) + 1;
        const uint32_t start = rd32(endpoint + kIsoNextFrame) > next ? rd32(endpoint + kIsoNextFrame) : next;
        wr16(slot, static_cast<uint16_t>(start));
        wr32(endpoint + kIsoNextFrame, start + packets);
    }
    const uint8_t in_use = static_cast<uint8_t>(rd8(endpoint + kIsoInUse) + 1);
    wr8(endpoint + kIsoInUse, in_use);
    if (in_use != n) wr32(endpoint + kEdTailP, rd32(slot + kSlotNextTd));
    finish(irql, 0, 0x0016F5A6);
}

// ecx HostControllerRecord, edx UsbRequest (function 12): the slots in use
// get consecutive start frames from the next frame or the one asked for;
// the endpoint is no longer skipped.
void sub_0016F706() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint8_t irql = raise_irql(0x0016F707);
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    uint8_t flags = rd8(endpoint + kEpFlags);
    if (flags & kRunning) {
        finish(irql, kAlreadyRunning, 0x0016F708);
        return;
    }
    uint32_t frame = frame_number(record, 0x0016F709);
    if (flags & kStopPending) {
        flags &= ~kStopPending;
        wr8(endpoint + kEpFlags, flags);
        if (frame == rd32(endpoint + kEpReleaseFrame)) {
            // The controller may still stand on the endpoint in this frame.
            lower_irql(irql, 0x0016F70A);
            const uint32_t interval = g_esp - 8;
            g_esp = interval;
            wr32(interval, 0xFFFFD8F0);  // -10000: 1 ms, relative
            wr32(interval + 4, 0xFFFFFFFF);
            vavodo_kernel_call(kSlotKeDelayExecutionThread, 0x0016F70B, {0, 0, interval});
            g_esp = interval + 8;
            raise_irql(0x0016F70C);
            frame = frame_number(record, 0x0016F70D);
        }
    }
    const uint32_t n = rd8(endpoint + kIsoRingLength), in_use = rd8(endpoint + kIsoInUse);
    if ((flags & kCircular) && in_use != n) {
        finish(irql, kRingNotFull, 0x0016F70E);
        return;
    }
    uint32_t start = frame + 1;
    if ((rd8(request + 24) & 1) == 0) {
        start = rd32(request + 20);
        if (start - (frame + 1) > kLatestStart) {
            finish(irql, kBadStartFrame, 0x0016F70E);
            return;
        }
    }
    if (in_use != 0) {
        for (uint32_t k = 0, index = oldest_slot(endpoint); k < in_use; k++, index = (index + 1) % n) {
            const uint32_t slot = slot_at(endpoint, index);
            wr16(slot, static_cast<uint16_t>(start));
            start += frame_count(slot) + 1;
        }
    }
    wr32(endpoint, rd32(endpoint) & ~kSkip);
    wr8(endpoint + kEpFlags, flags | kRunning);
    wr32(endpoint + kIsoNextFrame, start);
    finish(irql, 0, 0x0016F70F);
}

// ecx HostControllerRecord, edx UsbRequest (function 13): skipped again,
// the controller released two frames on.
void sub_0016F825() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint8_t irql = raise_irql(0x0016F826);
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    const uint8_t flags = rd8(endpoint + kEpFlags);
    if ((flags & kRunning) == 0) {
        finish(irql, kNotRunning, 0x0016F827);
        return;
    }
    wr32(endpoint, rd32(endpoint) | kSkip);
    wr32(endpoint + kEpReleaseFrame, frame_number(record, 0x0016F828) + 2);
    wr8(endpoint + kEpFlags, static_cast<uint8_t>((flags & ~(kRunning | kStopPending)) | kStopPending));
    finish(irql, 0, 0x0016F829);
}

// ecx HostControllerRecord, edx UsbRequest (function 74): out of the tree,
// paused, and finished by the close list at a frame boundary.
void sub_0016F4D2() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint8_t irql = raise_irql(0x0016F4D3);
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016E9B6, 0x0016F4D4);
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016D4DC, 0x0016F4D5);
    wr32(request + 20, rd32(record + kHcrCloseList));
    wr32(record + kHcrCloseList, request);
    finish(irql, kStatusPending, 0x0016F4D6);
}

// ecx HostControllerRecord, edx UsbRequest: the close finished once the
// controller left the endpoint: the filled slots' pages unlocked, the block
// free again, the request completed.
void sub_0016F516() {
    const uint32_t request = g_edx;
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    const uint32_t n = rd8(endpoint + kIsoRingLength);
    if (rd8(endpoint + kIsoInUse) != 0) {
        uint32_t index = oldest_slot(endpoint);
        while (rd8(endpoint + kIsoInUse) != 0) {
            wr8(endpoint + kIsoInUse, static_cast<uint8_t>(rd8(endpoint + kIsoInUse) - 1));
            unlock_pages(slot_at(endpoint, index), 0x0016F517);
            index = (index + 1) % n;
        }
    }
    give_back(rd32(endpoint + kIsoRingBase));
    wr32(request + kRqStatus, 0);
    vavodo_call_args(sub_0016B11E, 0x0016F519, {request});
    vavodo_ret();
}

// ecx HostControllerRecord, edx the completed slot (from the done queue):
// the slot becomes the chain's new end; in circular mode it goes straight
// back to the hardware, else its pages are unlocked and it is free. Then its
// client routine gets the packet results.
void sub_0016F87F() {
    const uint32_t record = g_ecx, slot = g_edx;
    const uint32_t endpoint = rd32(slot + kSlotEndpoint);
    const uint32_t n = rd8(endpoint + kIsoRingLength);
    const uint32_t control = rd32(slot);
    wr32(slot + kSlotNextTd, 0);
    wr32(slot_at(endpoint, rd8(slot + kSlotPrevious)) + kSlotNextTd, physical_of(slot));

    const uint32_t completion = g_esp - 24;
    g_esp = completion;
    const uint32_t packets = ((control >> 24) & 7) + 1;
    wr32(completion + 0, control >> 28);
    wr32(completion + 4, packets);
    for (uint32_t k = 0; k < 16; k += 4) wr32(completion + 8 + k, rd32(slot + kSlotOffsets + k));

    if (rd8(endpoint + kEpFlags) & kCircular) {
        const uint32_t frame = frame_number(record, 0x0016F880);
        const uint32_t next = rd32(endpoint + kIsoNextFrame);
        const uint32_t start = next > frame ? next : frame + 1;
        wr16(slot, static_cast<uint16_t>(start));
        wr32(endpoint + kIsoNextFrame, start + packets);
        for (uint32_t k = 0; k < 16; k += 4) wr32(slot + kSlotOffsets + k, rd32(slot + kSlotSavedOffsets + k));
        wr8(endpoint + kIsoNextSlot, static_cast<uint8_t>((rd8(endpoint + kIsoNextSlot) + 1) % n));
        wr32(endpoint + kEdTailP, physical_of(slot));
    } else {
        unlock_pages(slot, 0x0016F881);
        const bool was_full = rd8(endpoint + kIsoInUse) == n;
        wr8(endpoint + kIsoInUse, static_cast<uint8_t>(rd8(endpoint + kIsoInUse) - 1));
        if (was_full) wr32(endpoint + kEdTailP, physical_of(slot));
    }
    // A slot filled without a routine has no one to tell.
    if (const uint32_t routine = rd32(slot + kSlotRoutine))
        vavodo_icall_args(routine, 0x0016F883, {completion, rd32(slot + kSlotContext)});
    g_esp = completion + 24;
    vavodo_ret();
}
