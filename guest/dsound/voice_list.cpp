// A voice leaving the audio processor's voice list it plays in: the
// processor's links between hardware voices and its top, current and next
// registers are mended around it, and a voice that ran to its end is handed
// to the completion processing.
#include "guest/dsound/apu_access.h"
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Voice fields.
const uint32_t kManager = 0x08, kHandles = 0x0C, kFlags = 0x12, kOrder = 0x4C, kCompletion = 0x54, kCount = 0x64,
               kListIndex = 0x65, kPlayback = 0x68;
// Manager fields.
const uint32_t kListHeads = 0x728, kCompletionList = 0x740, kPending = 0x758, kVoiceDpc = 0x768;
// Each list has a row of three 32-bit offsets, so list 2's row starts 24 bytes in.
const uint32_t kListRegisters = 0x00133F5C;  // per list: top, current, next register offsets
const uint32_t kRegisterWindow = 0xFE800000;
const uint32_t kDescriptors = 0x00134860, kDescriptorBytes = 128, kNextLink = 124;
const uint32_t kNone = 0xFFFF, kEndReached = 63, kPendingVoices = 0x40;
const uint16_t kStopping = 0x8000;

uint32_t link_of(uint32_t handle) { return rd32(kDescriptors) + kDescriptorBytes * handle + kNextLink; }

// The low half of a descriptor's link word; the high half stays.
void set_link(uint32_t handle, uint32_t next) {
    const uint32_t at = link_of(handle);
    wr32(at, (rd32(at) & 0xFFFF0000u) | (next & 0xFFFF));
}

uint32_t handle(uint32_t voice, uint32_t i) { return rd16(voice + kHandles + 2 * i); }

}  // namespace

// Leave the voice list; ecx voice, (notify).
void sub_0012D830() {
    const uint32_t voice = g_ecx, notify = vavodo_arg(0);
    const uint32_t manager = rd32(voice + kManager), list = rd8(voice + kListIndex);
    const uint32_t registers = kListRegisters + 12 * list;
    const uint32_t top_register = kRegisterWindow + rd32(registers);
    const uint32_t current_register = kRegisterWindow + rd32(registers + 4);
    const uint32_t next_register = kRegisterWindow + rd32(registers + 8);
    // The registers are read before any link changes, so the comparisons below use the processor's
    // position from before the removal. Only `top` may be replaced later.
    uint32_t top = apu_read(top_register);
    const uint32_t current = apu_read(current_register), next = apu_read(next_register);

    const uint32_t head = manager + kListHeads + 8 * list;
    // The order links point at the kOrder field inside a neighbouring voice, hence the
    // subtraction. A link equal to the list head means there is no neighbour on that side.
    const uint32_t forward = rd32(voice + kOrder), backward = rd32(voice + kOrder + 4);
    const uint32_t previous_voice = backward == head ? 0 : backward - kOrder;
    const uint32_t next_voice = forward == head ? 0 : forward - kOrder;
    const uint32_t next_first = next_voice ? handle(next_voice, 0) : kNone;

    if (previous_voice) {
        // A voice's hardware voices sit next to each other in the chain, so the previous voice's
        // last one must skip them all. With handles 70, then 71 and 72 leaving, then 73, the link
        // of 70 becomes 73.
        set_link(handle(previous_voice, rd8(previous_voice + kCount) - 1), next_first);
    } else {
        // The new top is kept because the next register may wrap to it below; it is 0xFFFF when
        // the list becomes empty.
        top = next_first;
        apu_write(top_register, top);
    }
    bool was_current = false, was_next = false;
    for (uint32_t i = 0; i < rd8(voice + kCount); i++) {
        const uint32_t h = handle(voice, i);
        was_current |= h == current;
        was_next |= h == next;
        // A link to itself is also the state sub_0012D3CC leaves in a freed descriptor.
        set_link(h, h);
    }
    if (was_current) {
        // Continuing the example, if 71 was current, 73 becomes current; its link is 0xFFFF, so
        // next wraps to top, 70.
        uint32_t new_current = kNone, new_next = top;
        if (next_voice) {
            new_current = next_first;
            const uint32_t after = rd32(link_of(next_first)) & 0xFFFF;
            new_next = after == kNone ? top : after;
        }
        apu_write(current_register, new_current);
        apu_write(next_register, new_next);
    } else if (was_next) {
        apu_write(next_register, next_voice ? next_first : top);
    }

    vavodo_call_args(sub_00128B60, 0x0012D831, {voice + kOrder});
    wr8(voice + kListIndex, 0xFF);

    const uint16_t flags = rd16(voice + kFlags);
    // A stopping voice uses up its flag here and leaves with neither the end mark nor a
    // completion.
    if (flags & kStopping) {
        wr16(voice + kFlags, static_cast<uint16_t>(flags & ~kStopping));
        vavodo_ret(4);
        return;
    }
    wr8(rd32(voice + kPlayback) + kEndReached, 1);
    if (notify) {
        // Append at the tail; the entry's own links are written before its neighbours point to it.
        const uint32_t list_head = manager + kCompletionList, entry = voice + kCompletion;
        const uint32_t tail = rd32(list_head + 4);
        wr32(entry, list_head);
        wr32(entry + 4, tail);
        wr32(tail, entry);
        wr32(list_head + 4, entry);
        // The entry and its pending bit are in place before the DPC is queued.
        wr32(manager + kPending, rd32(manager + kPending) | kPendingVoices);
        vavodo_kernel_call(kSlotInsertDpc, 0x0012D832, {manager + kVoiceDpc, 0, 0});
    }
    vavodo_ret(4);
}
