// The runtime's pools: scheduled event blocks (shared with the timer DPC, so
// their list changes run at DISPATCH_LEVEL), event copies and stream contexts
// released at the next pump, and the keyed waiting list.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"
#include "runtime/guest_strings.h"

using namespace audio_runtime;

namespace {

// The zero fill as the guest's string store: it honours the direction flag.
void zero_fill(uint32_t block, uint32_t words) {
    const uint32_t edi = g_edi, ecx = g_ecx, eax = g_eax;
    g_edi = block;
    g_ecx = words;
    g_eax = 0;
    vavodo_rep_stos(4);
    g_edi = edi;
    g_ecx = ecx;
    g_eax = eax;
}

}  // namespace

// Get a scheduled event block: ecx the runtime; eax a zeroed, self-linked block or 0.
void sub_001353DC() {
    const uint32_t self = g_ecx, head = self + runtime::kFreeEventBlocks;
    IrqlGuard guard(0x001353DD);
    uint32_t block = 0;
    if (!list_empty(head)) {
        block = rd32(head + link::kNext);
        list_unlink(block);
    }
    guard.lower(0x001353DE);
    if (block == 0) block = alloc_by_class(alloc_class::kEventBlock, kEventBlockBytes, 0x001353DF);
    if (block != 0) {
        zero_fill(block, kEventBlockBytes / 4);
        list_init(block);
    }
    g_eax = block;
    vavodo_ret();
}

// Give a block back: ecx the runtime, stack (block).
void sub_00135444() {
    const uint32_t self = g_ecx, block = vavodo_arg(0);
    IrqlGuard guard(0x00135445);
    list_append(self + runtime::kFreeEventBlocks, block);
    guard.lower(0x00135446);
    vavodo_ret(4);
}

// Allocate an event copy: eax its copy area (block + 8) or 0.
void sub_0013547A() {
    const uint32_t block = alloc_by_class(alloc_class::kEventCopy, kEventCopyBytes, 0x0013547B);
    if (block != 0) list_init(block);
    g_eax = block != 0 ? block + kEventCopyArea : 0;
    vavodo_ret();
}

// Retire an event copy: ecx the runtime, stack (copy area).
void sub_00135496() {
    list_append(g_ecx + runtime::kRetiredEventCopies, vavodo_arg(0) - kEventCopyArea);
    vavodo_ret(4);
}

// Retire a stream context: ecx the runtime, stack (context).
void sub_0013532A() {
    list_append(g_ecx + runtime::kRetiredContexts, vavodo_arg(0));
    vavodo_ret(4);
}

// Park an object: ecx the runtime, stack (object), hung by its +8 link.
void sub_001351F5() {
    list_append(g_ecx + runtime::kParked, vavodo_arg(0) + parked::kLink);
    vavodo_ret(4);
}

// Take the oldest parked object whose record carries the key's low byte; eax it or 0.
void sub_00135211() {
    const uint32_t head = g_ecx + runtime::kParked;
    const uint8_t key = static_cast<uint8_t>(vavodo_arg(0));
    g_eax = 0;
    for (uint32_t l = rd32(head + link::kNext); l != head; l = rd32(l + link::kNext)) {
        const uint32_t object = l - parked::kLink;
        if (rd8(rd32(object + parked::kRecord) + parked::kRecordKey) == key) {
            list_unlink(l);
            g_eax = object;
            break;
        }
    }
    vavodo_ret(4);
}

// Create a stream context: stack (wave format, packet size, out); eax 0 or 0x8007000E.
void sub_00135299() {
    namespace sc = stream_context;
    const uint32_t format = vavodo_arg(0), packet = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t context = alloc_by_class(alloc_class::kStreamContext, sc::kBytes, 0x0013529A);
    if (context == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(12);
        return;
    }
    const uint16_t tag = rd16(format);
    const bool physical = tag == 105 || rd16(format + 2) > 2;
    wr16(context + sc::kPhysical, physical ? 1 : 0);
    const uint32_t buffer = alloc_by_class(physical ? alloc_class::kPacketsPhysical : alloc_class::kPacketsHeap,
                                           2 * packet, 0x0013529B);
    wr32(context + sc::kBuffer, buffer);
    if (buffer == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(12);
        return;
    }
    wr32(context + sc::kPacketBytes, packet);
    wr16(context + sc::kFormatTag, tag);
    list_init(context);
    wr32(out, context);
    g_eax = 0;
    vavodo_ret(12);
}

namespace {

bool slot_pending(uint32_t slot) {
    namespace sc = stream_context;
    const uint32_t marker = rd32(slot + sc::kMarker);
    if (marker == sc::kMarkerRead)
        wr32(slot + sc::kStatus, rd32(slot + sc::kOverlappedStatus) == sc::kOverlappedPending ? sc::kReadPendingStatus : 0);
    else if (marker == sc::kMarkerNoData)
        return false;
    return rd32(slot + sc::kStatus) == sc::kReadPendingStatus;
}

}  // namespace

// Pending test: stack (context); eax 1 while a packet read is pending.
void sub_0013524D() {
    namespace sc = stream_context;
    const uint32_t context = vavodo_arg(0);
    g_eax = slot_pending(context + sc::kSlots) || slot_pending(context + sc::kSlots + sc::kSlotBytes) ? 1 : 0;
    vavodo_ret(4);
}
