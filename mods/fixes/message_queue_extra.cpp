// The game drops a message when its queue's 1536 slots are all busy; here
// the allocation falls back on 2048 slots of a block of our own (the same
// slot layout, freed by the game's delivery as its own are). The delivery
// check keeps the queue from calling through a stale recipient's table.
#include "mods/fixes/message_queue_extra.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "guest/actors/message_queue.h"
#include "mods/coop/coop_state.h"
#include "mods/mods_calls.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kExtraSlots = 2048, kExtraBytes = kExtraSlots * queue::kSlotBytes;
constexpr uint32_t kListLinks = 4000, kDumps = 10, kQueueLines = 40, kRefusedLines = 30;

struct Extra {
    uint32_t block = 0;     // msgq_extra: 0 until allocated (or when that failed)
    bool tried = false;
    uint32_t next = 0;      // msgq_extra_next
    uint32_t level = 0;     // msgq_extra_lv: the level generation last cleared for
    uint32_t uses = 0, dumps = 0, queue_lines = 0, refused_lines = 0;
    int no_check = -1;      // MK_MSG_NOCHECK, -1 unread
};
Extra s_extra;

bool in(uint32_t v, uint32_t low, uint32_t high) { return v >= low && v <= high; }
bool object_address(uint32_t a) { return in(a, 0x10000, 0x87FFFFFF); }

uint32_t list_length(uint32_t head) {
    uint32_t n = 0;
    for (uint32_t m = head; m >= 0x10000 && n < kListLinks; m = rd32(m + message::kNext)) n++;
    return n;
}

void dump_full_queue(uint32_t q) {
    std::string text;
    char one[24];
    uint32_t total = 0;
    for (uint32_t type = 0; type < queue::kTypes; type++) {
        const uint32_t head = rd32(q + queue::kHeads + 4 * type);
        if (head < 0x10000) continue;
        const uint32_t n = list_length(head);
        total += n;
        std::snprintf(one, sizeof one, " %X:%u", type, n);
        text += one;
    }
    const uint32_t pending = rd32(q + queue::kPendingHead);
    mk_dbg("[MSGQ] full: delivering %u, pending %08X, lists:%s | pending %u, total %u\n", rd8(q + queue::kDelivering),
           pending, text.c_str(), list_length(pending), total);
}

uint32_t extra_slot(uint32_t k) { return s_extra.block + queue::kSlotBytes * k; }

// A new level: the free slots cleared and the search from the first. A slot
// still busy holds a message queued before the load and still linked in the
// queue's lists; it stays until the delivery frees it.
void new_generation() {
    for (uint32_t k = 0; k < kExtraSlots; k++)
        if ((rd8(extra_slot(k) + message::kFlags) & message::kBusy) == 0) vavodo_fill(extra_slot(k), 0, queue::kSlotBytes);
    s_extra.next = 0;
    s_extra.level = coop_level_n;
}

uint32_t take_extra_slot() {
    for (uint32_t n = 0; n < kExtraSlots; n++) {
        const uint32_t k = (s_extra.next + n) % kExtraSlots, m = extra_slot(k);
        if (rd8(m + message::kFlags) & message::kBusy) continue;
        wr8(m + message::kFlags, rd8(m + message::kFlags) | message::kBusy);
        s_extra.next = (k + 1) % kExtraSlots;
        return m;
    }
    return 0;
}

int checked_delivery(uint32_t m, uint32_t recipient) {
    if (s_extra.no_check < 0) s_extra.no_check = mk_getenv("MK_MSG_NOCHECK") ? 1 : 0;
    const uint32_t type = rd8(m + message::kType);
    const uint32_t table = object_address(recipient) ? rd32(recipient) : 0;
    if (mk_getenv("MK_QLOG") && (type == 0x30 || type == 0x31) && s_extra.queue_lines < kQueueLines) {
        s_extra.queue_lines++;
        mk_dbg("[QLOG] delivering type %X to %08X (vt %08X)\n", type, recipient, table);
    }
    if (s_extra.no_check == 1) return 1;
    if (object_address(recipient) && in(table, 0x00012000, 0x001FFFFF) &&
        in(rd32(table + message::kHandlerSlot), 0x00012000, 0x0016FFFF))
        return 1;
    if (s_extra.refused_lines < kRefusedLines) {
        s_extra.refused_lines++;
        mk_dbg("[MSG] type %u to %08X (class %08X) from %08X: not delivered (no object there)\n", type, recipient,
               table, rd32(m + message::kSender));
    }
    return 0;
}

}  // namespace

msg_to_ok_record g_msg_to_ok_record{0, 0, 0, mk_msg_check};

int mk_msg_check(uint32_t message, uint32_t recipient) { return checked_delivery(message, recipient); }

int mk_msg_to_ok(uint32_t message, uint32_t recipient) {
    g_msg_to_ok_record.calls++;
    g_msg_to_ok_record.message = message;
    g_msg_to_ok_record.recipient = recipient;
    return g_msg_to_ok_record.answer ? g_msg_to_ok_record.answer(message, recipient) : 1;
}

void message_queue_extra_reset() {
    if (s_extra.block) xbox_ContiguousFree(s_extra.block);
    s_extra = {};
    g_msg_to_ok_record = {0, 0, 0, mk_msg_check};
}

// The queue's slot allocation (ecx the queue): eax a free slot, now busy, or 0.
void sub_000C6F10() {
    const uint32_t q = g_ecx;
    sub_000C6F10_gen();
    if (g_eax == 0 && mk_getenv("MK_MSGQLOG") && s_extra.dumps < kDumps) {
        s_extra.dumps++;
        dump_full_queue(q);
    }
    if (g_eax != 0 || q < 0x10000 || mk_getenv("MK_MSGQ_NOEXTRA")) return;
    if (!s_extra.block && !s_extra.tried) {
        s_extra.tried = true;
        s_extra.block = xbox_ContiguousAlloc(kExtraBytes, 4096);
        if (s_extra.block) vavodo_fill(s_extra.block, 0, kExtraBytes);
        mk_dbg("[MSGQ] the message queue full: 2048 more slots at %08X\n", s_extra.block);
    }
    if (!s_extra.block) return;
    if (coop_level_n != s_extra.level) new_generation();
    g_eax = take_extra_slot();
    s_extra.uses++;
    if (s_extra.uses % 1000 == 1)
        mk_dbg("[MSGQ] the message queue full: a slot of ours (%u so far)%s\n", s_extra.uses,
               g_eax ? "" : " -- none free either");
}
