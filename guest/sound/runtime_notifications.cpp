// The notification queue: a pool of slots, posting (also from the timer DPC,
// so the queue changes run at DISPATCH_LEVEL), matching, taking and discarding.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"
#include "runtime/guest_strings.h"

using namespace audio_runtime;
namespace nt = notification;

namespace {

// Ten dwords as the guest's string move copies them (direction flag honoured).
void copy_notification(uint32_t to, uint32_t from) {
    const uint32_t esi = g_esi, edi = g_edi, ecx = g_ecx;
    g_esi = from;
    g_edi = to;
    g_ecx = nt::kBytes / 4;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    g_ecx = ecx;
}

uint32_t take_first(uint32_t head) {
    if (list_empty(head)) return 0;
    const uint32_t l = rd32(head + link::kNext);
    list_unlink(l);
    return l - nt::kSlotLink;
}

bool matches(uint32_t key, uint32_t slot, uint32_t self, uint32_t site) {
    g_ecx = self;
    vavodo_call_args(sub_00135568, site, {key, slot});
    return g_eax != 0;
}

}  // namespace

// Take a free slot: ecx the runtime; eax the slot or 0.
void sub_001354B2() {
    g_eax = take_first(g_ecx + runtime::kFreeNotificationSlots);
    vavodo_ret();
}

// Give a slot back: ecx the runtime, stack (slot); eax the slot's link.
void sub_001354D5() {
    const uint32_t l = vavodo_arg(0) + nt::kSlotLink;
    list_append(g_ecx + runtime::kFreeNotificationSlots, l);
    g_eax = l;
    vavodo_ret(4);
}

// Match: stack (key or 0, notification); eax 1 when it matches. The key's
// flags byte (low 2 bits) is compared with the whole 15-bit flags value.
void sub_00135568() {
    const uint32_t key = vavodo_arg(0), n = vavodo_arg(1);
    bool hit = true;
    if (key != 0) {
        const uint16_t kind = rd16(key + nt::kKind);
        const uint32_t index = rd32(key + nt::kIndex);
        hit = (kind == 0xFFFF || kind == rd16(n + nt::kKind)) &&
              static_cast<uint32_t>(rd8(key + nt::kFlags) & 3) == (rd16(n + nt::kFlags) & 0x7FFFu) &&
              rd32(key + nt::kTarget) == rd32(n + nt::kTarget) &&
              (index == 0xFFFFFFFFu || index == rd32(n + nt::kIndex));
    }
    g_eax = hit ? 1 : 0;
    vavodo_ret(8);
}

// Post: ecx the runtime, stack (notification, kind mask). A full pool drops
// the post; its event is signalled all the same.
void sub_001354F1() {
    const uint32_t self = g_ecx, n = vavodo_arg(0), mask = vavodo_arg(1);
    if (((mask >> (rd8(n + nt::kKind) & 31)) & 1) == 0) {
        vavodo_ret(8);
        return;
    }
    const uint32_t slot = take_first(self + runtime::kFreeNotificationSlots);
    if (slot != 0) {
        IrqlGuard guard(0x001354F2);
        list_append(self + runtime::kQueuedNotifications, slot + nt::kSlotLink);
        copy_notification(slot, n);
        vavodo_kernel_call(kSlotQuerySystemTime, 0x001354F3, {slot + nt::kStamp});
        guard.lower(0x001354F4);
    }
    const uint32_t event = rd32(n + nt::kEvent);
    if (event != 0) vavodo_call_args(sub_000F8D39, 0x001354F5, {event});
    vavodo_ret(8);
}

// Take the oldest matching notification: stack (runtime, key or 0, out);
// eax 0, or 0x80004005 when none matches (out untouched).
void sub_001359AE() {
    const uint32_t self = vavodo_arg(0), key = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t head = self + runtime::kQueuedNotifications;
    uint32_t result = kFail;
    IrqlGuard guard(0x001359AF);
    for (uint32_t l = rd32(head + link::kNext); l != head; l = rd32(l + link::kNext)) {
        const uint32_t slot = l - nt::kSlotLink;
        if (!matches(key, slot, self, 0x001359B0)) continue;
        list_unlink(l);
        copy_notification(out, slot);
        if ((rd16(slot + nt::kFlags) & nt::kStaysRegistered) == 0)
            vavodo_call_args(sub_0013597D, 0x001359B1, {self, slot});
        list_append(self + runtime::kFreeNotificationSlots, l);
        result = 0;
        break;
    }
    guard.lower(0x001359B2);
    g_eax = result;
    vavodo_ret(12);
}

// Discard every matching notification: stack (runtime, key or 0); eax 0.
void sub_00135A46() {
    const uint32_t self = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t head = self + runtime::kQueuedNotifications;
    IrqlGuard guard(0x00135A47);
    for (uint32_t l = rd32(head + link::kNext); l != head;) {
        const uint32_t next = rd32(l + link::kNext);
        if (matches(key, l - nt::kSlotLink, self, 0x00135A48)) {
            list_unlink(l);
            list_append(self + runtime::kFreeNotificationSlots, l);
        }
        l = next;
    }
    guard.lower(0x00135A49);
    g_eax = 0;
    vavodo_ret(8);
}
