// The game's deferred, typed message queue (one instance at 0x43C628): 1536
// message slots of 128 bytes, one list per type (0 to 65), a pending list
// for posts made while a delivery runs and a list for the next frame. Every
// routine preserves ebx, esi, edi and ebp.
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors::queue;
using namespace actors::message;

uint32_t slot_address(uint32_t queue, int32_t s) {
    return queue + kSlots + kSlotBytes * static_cast<uint32_t>(s);
}

// Appends `m` to the list whose head and tail words are at `head`, `tail`;
// answers the old tail.
uint32_t append(uint32_t head, uint32_t tail, uint32_t m) {
    const uint32_t old = rd32(tail);
    if (old == 0)
        wr32(head, m);
    else
        wr32(old + kNext, m);
    wr32(tail, m);
    return old;
}

// The enqueue's list choice: the pending list while delivering, else the
// list of the record's type. Answers edx as the enqueue leaves it.
uint32_t enqueue(uint32_t queue, uint32_t m) {
    wr32(m + kNext, 0);
    if (rd8(queue + kDelivering)) return append(queue + kPendingHead, queue + kPendingTail, m);
    const uint32_t t = rd8(m + kType);
    append(queue + kHeads + 4 * t, queue + kTails + 4 * t, m);
    return t;
}

// Moves every record of the list at `head` into the lists the enqueue
// chooses; answers the last record moved, or 0.
uint32_t move_all(uint32_t queue, uint32_t head) {
    uint32_t last = 0;
    while (uint32_t r = rd32(head)) {
        wr32(head, rd32(r + kNext));
        wr32(r + kNext, 0);
        enqueue(queue, r);
        last = r;
    }
    return last;
}


// The next-frame posts: allocate, fill, append to the next-frame list.
void post_next_frame(uint32_t sender, uint32_t parameter, uint32_t return_address) {
    const uint32_t queue = g_ecx, type = vavodo_arg(0), recipient = vavodo_arg(1);
    vavodo_call(sub_000C6F10, return_address);
    const uint32_t m = g_eax;
    if (m) {
        wr8(m + kType, static_cast<uint8_t>(type));
        wr32(m + kRecipient, recipient);
        wr32(m + kSender, sender);
        wr32(m + kParameter, parameter);
        wr32(m + kNext, 0);
        append(queue + kNextHead, queue + kNextTail, m);
    }
    g_eax = m;
    vavodo_ret(16);
}

}  // namespace

// Constructor. ecx queue: eax = this, ecx = 0, edx = this.
void sub_000C7770() {
    const uint32_t queue = g_ecx;
    for (int32_t s = 0; s < kSlotCount; s++) {
        const uint32_t m = slot_address(queue, s);
        wr16(m + kType, 0);
        wr32(m + kRecipient, 0);
        wr32(m + kNext, 0);
    }
    wr32(queue + kHint, 0);
    vavodo_fill(queue + kHeads, 0, 4 * kTypes);
    wr32(queue + kPendingHead, 0);
    wr32(queue + kPendingTail, 0);
    wr32(queue + kNextHead, 0);
    wr32(queue + kNextTail, 0);
    g_eax = g_edx = queue;
    g_ecx = 0;
    vavodo_ret();
}

// Reset: every queued message is dropped without delivery.
void sub_000C6EB0() {
    const uint32_t queue = g_ecx;
    wr32(queue + kHint, 0);
    for (uint32_t t = 0; t < kTypes; t++) {
        wr32(queue + kHeads + 4 * t, 0);
        wr32(queue + kTails + 4 * t, 0);
    }
    for (int32_t s = 0; s < kSlotCount; s++) {
        const uint32_t m = slot_address(queue, s);
        wr16(m + kType, 0);
        wr32(m + kSender, 0);
        wr32(m + kRecipient, 0);
        wr32(m + kParameter, 0);
        wr32(m + kNext, 0);
    }
    wr32(queue + kPendingHead, 0);
    wr32(queue + kPendingTail, 0);
    wr32(queue + kNextHead, 0);
    wr32(queue + kNextTail, 0);
    vavodo_ret();
}

// Allocation from the rotating hint. eax the record or 0, edx slot × 128,
// ecx unchanged. The record is neither cleared nor typed.
void sub_000C6F10_gen() {
    const uint32_t queue = g_ecx;
    const int32_t hint = static_cast<int32_t>(rd32(queue + kHint));
    int32_t s = 0;
    for (int32_t i = 0; i < kSlotCount; i++) {
        s = static_cast<int32_t>(static_cast<uint32_t>(hint) + static_cast<uint32_t>(i)) % kSlotCount;
        const uint32_t m = slot_address(queue, s);
        const uint8_t flags = rd8(m + kFlags);
        if (!(flags & kBusy)) {
            wr32(queue + kHint, static_cast<uint32_t>(s + 1));
            wr8(m + kFlags, flags | kBusy);
            g_eax = m;
            g_edx = kSlotBytes * static_cast<uint32_t>(s);
            vavodo_ret();
            return;
        }
    }
    g_eax = 0;
    g_edx = static_cast<uint32_t>(s);
    vavodo_ret();
}

// Enqueue (message): eax the message; edx the old pending tail or the type.
void sub_000C6F60_gen() {
    const uint32_t m = vavodo_arg(0);
    g_edx = enqueue(g_ecx, m);
    g_eax = m;
    vavodo_ret(4);
}

// Post (type, recipient, sender, parameter); eax the enqueue's.
void sub_000C7030_gen() {
    const uint32_t type = vavodo_arg(0), recipient = vavodo_arg(1), sender = vavodo_arg(2),
                   parameter = vavodo_arg(3);
    vavodo_call(sub_000C6F10, 0x000C7031);
    const uint32_t m = g_eax;
    if (m) {
        wr8(m + kType, static_cast<uint8_t>(type));
        wr32(m + kRecipient, recipient);
        wr32(m + kSender, sender);
        wr32(m + kParameter, parameter);
        // The allocation left the queue in ecx.
        vavodo_call_args(sub_000C6F60, 0x000C7032, {m});
    }
    vavodo_ret(16);
}

// Post for the next frame (type, recipient, sender, parameter): eax the message.
void sub_000C7060() {
    post_next_frame(vavodo_arg(2), vavodo_arg(3), 0x000C7061);
}

// Post for the next frame (type, recipient, parameter, sender): eax the message.
void sub_000C70B0() {
    post_next_frame(vavodo_arg(3), vavodo_arg(2), 0x000C70B1);
}

// The next-frame list into the type lists (enqueued inline, not through the
// enqueue's override): eax the last record moved, or 0.
void sub_000C7350() {
    const uint32_t queue = g_ecx;
    g_eax = move_all(queue, queue + kNextHead);
    wr32(queue + kNextTail, 0);
    vavodo_ret();
}

// The pending list into the type lists; the pending tail stays as it is.
void sub_000C72D0() {
    const uint32_t queue = g_ecx;
    g_eax = move_all(queue, queue + kPendingHead);
    vavodo_ret();
}

// Delivery: passes over the 66 type lists in ascending order until the
// pending list runs empty (eax 0) or 16 requeues were made (eax 16); ecx the
// passes counted.
void sub_000C73E0() {
    const uint32_t queue = g_ecx;
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    uint32_t passes = 0;
    for (;;) {
        wr8(queue + kDelivering, 1);
        for (uint32_t t = 0; t < kTypes; t++) {
            const uint32_t head = queue + kHeads + 4 * t;
            while (uint32_t m = rd32(head)) {
                if (mk_msg_to_ok(m, rd32(m + kRecipient))) {
                    g_esi = m;
                    g_edi = head;
                    g_ebx = kTypes - t;
                    g_ecx = queue;
                    vavodo_vcall(actors::push_handler_arguments(m), 0x54, 0x000C741B);
                }
                actors::free_message(m);
                wr32(head, rd32(rd32(head) + kNext));
            }
        }
        wr8(queue + kDelivering, 0);
        vavodo_fill(queue + kTails, 0, 4 * kTypes);
        if (rd32(queue + kPendingHead) == 0) {
            wr32(queue + kPendingTail, 0);
            g_eax = 0;
            break;
        }
        g_ecx = queue;
        vavodo_call(sub_000C72D0, 0x000C7459);
        wr32(queue + kPendingTail, 0);
        if (++passes >= 16) {
            g_eax = 16;
            break;
        }
    }
    g_ecx = passes;
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    vavodo_ret();
}

// Deliver one record (message), no check: eax the handler's.
void sub_000C6FD0() {
    const uint32_t m = vavodo_arg(0);
    vavodo_vcall(actors::push_handler_arguments(m), 0x54, 0x000C6FE9);
    actors::free_message(m);
    vavodo_ret(4);
}

// Send at once (type, recipient, sender): the record enters no list and no
// check is made; eax the handler's, or 0 without a record.
void sub_000C7000() {
    const uint32_t type = vavodo_arg(0), recipient = vavodo_arg(1), sender = vavodo_arg(2);
    vavodo_call(sub_000C6F10, 0x000C7001);
    const uint32_t m = g_eax;
    if (m) {
        wr8(m + kType, static_cast<uint8_t>(type));
        wr32(m + kRecipient, recipient);
        wr32(m + kSender, sender);
        vavodo_vcall(actors::push_handler_arguments(m), 0x54, 0x000C7023);
        actors::free_message(m);
    }
    vavodo_ret(12);
}
