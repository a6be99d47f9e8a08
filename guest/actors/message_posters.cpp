// The typed message posters: each takes a queue slot, writes the type and
// the words of its type from its stack arguments and enqueues the record,
// or hands it to the recipient's handler at once. Without a slot a poster
// writes nothing and answers 0. Words a poster does not list keep what the
// slot held.
#include "guest/actors/actor_layout.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The game clock in milliseconds.
constexpr uint32_t kGameClock = 0x004B8B94;

// The allocation through its override; the queue stays in ecx for the
// enqueue.
uint32_t take_slot(uint32_t return_address) {
    vavodo_call(sub_000C6F10, return_address);
    return g_eax;
}

void enqueue(uint32_t m, uint32_t return_address) {
    vavodo_call_args(sub_000C6F60, return_address, {m});
}

// Stores stack arguments first .. last (0-based) at `at` onwards.
void copy_args(uint32_t m, uint32_t at, uint32_t first, uint32_t last) {
    for (uint32_t k = first; k <= last; k++, at += 4) wr32(m + at, vavodo_arg(k));
}

// The queued pattern: a slot, the fill, the enqueue; eax the enqueue's.
template <class Fill>
void post(uint32_t type, uint32_t pops, uint32_t start, Fill fill) {
    if (const uint32_t m = take_slot(start + 1)) {
        wr8(m + message::kType, static_cast<uint8_t>(type));
        fill(m);
        enqueue(m, start + 2);
    }
    vavodo_ret(pops);
}

// The immediate pattern: a slot, the fill, the handler, the slot freed;
// eax the handler's.
template <class Fill>
void send_at_once(uint32_t type, uint32_t pops, uint32_t start, Fill fill) {
    if (const uint32_t m = take_slot(start + 1)) {
        wr8(m + message::kType, static_cast<uint8_t>(type));
        fill(m);
        vavodo_vcall(push_handler_arguments(m), message::kHandlerSlot, start + 2);
        free_message(m);
    }
    vavodo_ret(pops);
}

}  // namespace

// (recipient, value): type 0, or 30 for a negative value.
void sub_000C7100() {
    const uint32_t value = vavodo_arg(1);
    post(static_cast<uint32_t>(static_cast<int32_t>(value) >> 31) & 0x1E, 8, 0x000C7100, [&](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        wr32(m + message::kParameter, value);
    });
}

// (recipient, sender): type 40.
void sub_000C7130() {
    post(40, 8, 0x000C7130, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        wr32(m + message::kSender, vavodo_arg(1));
        wr32(m + 0x38, 0);
    });
}

// (object, a, b, c): type 19 from the object to itself.
void sub_000C7160() {
    post(19, 16, 0x000C7160, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        wr32(m + message::kSender, vavodo_arg(0));
        copy_args(m, 0x14, 1, 3);
    });
}

// (recipient, sender, state, other, p3, p4, p6, p7, phase, type): the state
// machines' messages; the other state only for phases 0 and 1.
void sub_000C7190() {
    post(vavodo_arg(9) & 0xFF, 40, 0x000C7190, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        wr32(m + message::kSender, vavodo_arg(1));
        wr32(m + 0x18, vavodo_arg(2));
        wr32(m + 0x1C, vavodo_arg(8));
        if (vavodo_arg(8) <= 1) wr32(m + 0x20, vavodo_arg(3));
        wr32(m + 0x24, vavodo_arg(6));
        wr32(m + 0x28, vavodo_arg(4));
        wr32(m + 0x2C, vavodo_arg(5));
        wr32(m + 0x30, vavodo_arg(7));
    });
}

namespace {
// (sender, recipient, parameter) posts of the script commands.
void post_sender_first(uint32_t type, uint32_t start) {
    post(type, 12, start, [](uint32_t m) {
        wr32(m + message::kSender, vavodo_arg(0));
        wr32(m + message::kRecipient, vavodo_arg(1));
        wr32(m + message::kParameter, vavodo_arg(2));
    });
}
}  // namespace

void sub_000C71F0_gen() {
    post_sender_first(48, 0x000C71F0);
}

void sub_000C7220_gen() {
    post_sender_first(49, 0x000C7220);
}

// (sender, recipient, a, b, f): type 52, f truncated by the runtime's
// conversion.
void sub_000C7250() {
    post(52, 20, 0x000C7250, [](uint32_t m) {
        wr32(m + message::kSender, vavodo_arg(0));
        wr32(m + message::kRecipient, vavodo_arg(1));
        copy_args(m, 0x14, 2, 3);
        const uint32_t queue = g_ecx;
        vavodo_fpush(vavodo_argf(4));
        vavodo_call(sub_000FF7BC, 0x000C7253);
        g_ecx = queue;
        wr32(m + 0x1C, g_eax);
    });
}

// (sender, recipient, a, b): type 54.
void sub_000C72A0() {
    post(54, 16, 0x000C72A0, [](uint32_t m) {
        wr32(m + message::kSender, vavodo_arg(0));
        wr32(m + message::kRecipient, vavodo_arg(1));
        copy_args(m, 0x14, 2, 3);
    });
}

// (recipient, nine words, sender, word): type 11, or 43 without a sender;
// delivered at once to a recipient of kind code 6.
void sub_000C7480() {
    const uint32_t recipient = vavodo_arg(0), sender = vavodo_arg(10);
    if (const uint32_t m = take_slot(0x000C7481)) {
        wr8(m + message::kType, sender ? 11 : 43);
        wr32(m + message::kRecipient, recipient);
        copy_args(m, 0x18, 1, 9);
        wr32(m + message::kSender, sender);
        wr32(m + 0x14, vavodo_arg(11));
        if (rd32(recipient + game_object::kKindCode) == 6) {
            vavodo_vcall(push_handler_arguments(m), message::kHandlerSlot, 0x000C7482);
            free_message(m);
        } else {
            enqueue(m, 0x000C7483);
        }
    }
    vavodo_ret(48);
}

// (recipient, eight words, sender): type 12.
void sub_000C7520() {
    post(12, 40, 0x000C7520, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        copy_args(m, 0x18, 1, 8);
        wr32(m + message::kSender, vavodo_arg(9));
        wr32(m + 0x14, 0);
        wr32(m + 0x38, 0);
    });
}

// (recipient, eight words): type 41, delivered at once without a sender.
void sub_000C7590() {
    send_at_once(41, 36, 0x000C7590, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        copy_args(m, 0x18, 1, 8);
        wr32(m + message::kSender, 0);
        wr32(m + 0x38, 0);
    });
}

// (recipient, sender, a, eight words, b, c, d, e): type 3.
void sub_000C7610_gen() {
    post(3, 60, 0x000C7610, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        wr32(m + message::kSender, vavodo_arg(1));
        wr32(m + 0x1C, vavodo_arg(2));
        copy_args(m, 0x20, 3, 10);
        wr32(m + 0x14, vavodo_arg(11));
        wr32(m + 0x18, vavodo_arg(12));
        wr32(m + 0x40, vavodo_arg(13));
        wr8(m + 0x44, static_cast<uint8_t>(vavodo_arg(14)));
    });
}

// (recipient, a, b, six words, c, d, e): type 45 with the game clock in
// whole milliseconds, converted under chop and the caller's rounding kept.
void sub_000C7690() {
    post(45, 48, 0x000C7690, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        wr32(m + 0x30, vavodo_arg(1));
        wr32(m + 0x38, vavodo_arg(2));
        copy_args(m, 0x14, 3, 8);
        wr32(m + 0x2C, vavodo_arg(9));
        wr32(m + 0x3C, vavodo_arg(10));
        wr32(m + 0x40, vavodo_arg(11));
        const uint32_t saved = g_fp_control_word;
        g_fp_control_word = saved | 0xC00;
        wr32(m + 0x34, static_cast<uint32_t>(vavodo_fist32(rdf(kGameClock))));
        g_fp_control_word = saved;
    });
}

// (recipient, matrix): type 46 with the 64 bytes at the pointer, delivered
// at once.
void sub_000C7730() {
    send_at_once(46, 8, 0x000C7730, [](uint32_t m) {
        wr32(m + message::kRecipient, vavodo_arg(0));
        const uint32_t esi = g_esi, edi = g_edi, ecx = g_ecx;
        g_esi = vavodo_arg(1);
        g_edi = m + 0x20;
        g_ecx = 16;
        vavodo_rep_movs(4);
        g_esi = esi;
        g_edi = edi;
        g_ecx = ecx;
    });
}
