// Work for later: items on the manager's timer list (ordered by due time,
// served by its kernel timer and timer DPC) and on its deferred list
// (served when the game asks the library to do its pending work).
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Item fields and flags.
const uint32_t kItemFlags = 8, kTarget = 12, kFirstArg = 16, kSecondArg = 20, kDue = 24;
const uint32_t kDeferred = 0x1, kQueued = 0x2, kRepeat = 0x4;
// Manager fields.
const uint32_t kTimerList = 0x748, kDeferredList = 0x750, kTimer = 0x788, kTimerDpc = 0x7B0;
const uint32_t kSlotSystemTime = 0x0016FFC4, kSlotSetTimer = 0x001700D8, kSlotCancelTimer = 0x001700DC;
const uint32_t kSlotWork = 0x20;

int64_t due(uint32_t item) { return static_cast<int64_t>(rd32(item + kDue) | uint64_t{rd32(item + kDue + 4)} << 32); }
void set_due(uint32_t item, int64_t t) {
    wr32(item + kDue, static_cast<uint32_t>(t));
    wr32(item + kDue + 4, static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32));
}

int64_t system_time(uint32_t return_address) {
    const uint32_t mark = g_esp, now = vavodo_locals(8, 4);
    vavodo_kernel_call(kSlotSystemTime, return_address, {now});
    const int64_t t = static_cast<int64_t>(rd32(now) | uint64_t{rd32(now + 4)} << 32);
    vavodo_locals_release(mark);
    return t;
}

void append(uint32_t head, uint32_t entry) {
    const uint32_t tail = rd32(head + 4);
    wr32(entry, head);
    wr32(entry + 4, tail);
    wr32(tail, entry);
    wr32(head + 4, entry);
}

void unlink(uint32_t entry, uint32_t return_address) { vavodo_call_args(sub_00128B60, return_address, {entry}); }

// The kernel timer set to the first timer item's due time (absolute).
void arm_timer(uint32_t manager, uint32_t item, uint32_t return_address) {
    const uint64_t t = static_cast<uint64_t>(due(item));
    vavodo_kernel_call(
        kSlotSetTimer, return_address,
        {manager + kTimer, static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), manager + kTimerDpc});
}

// The target's work routine with the item's two arguments.
void run_work(uint32_t item, uint32_t return_address) {
    vavodo_push32(rd32(item + kSecondArg));
    vavodo_push32(rd32(item + kFirstArg));
    vavodo_vcall(rd32(item + kTarget), kSlotWork, return_address);
}

}  // namespace

// Queue an item; ecx manager, (item). eax = 1 queued, 0 due already.
void sub_0012CDFE() {
    const uint32_t manager = g_ecx, item = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012CDFF);
    uint32_t result;
    const uint32_t flags = rd32(item + kItemFlags);
    if (flags & kDeferred) {
        if (!(flags & kQueued)) append(manager + kDeferredList, item);
        wr32(item + kItemFlags, flags | kQueued);
        result = 1;
    } else {
        g_ecx = manager;
        vavodo_call_args(sub_0012CCD3, 0x0012CE00, {item});
        result = g_eax;
        if (result == 1) wr32(item + kItemFlags, rd32(item + kItemFlags) | kQueued);
    }
    lower_irql(g, 0x0012CE01);
    g_eax = result;
    vavodo_ret(4);
}

// Queue on the timer list in due-time order; ecx manager, (item). eax = 1
// queued, 0 when due at once. A due time of 0 or below counts from now.
void sub_0012CCD3() {
    const uint32_t manager = g_ecx, item = vavodo_arg(0);
    if (due(item) == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const int64_t now = system_time(0x0012CCD4);
    if (due(item) < 0) set_due(item, static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(due(item))));
    if (due(item) <= now) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    if (rd32(item + kItemFlags) & kQueued) {
        g_ecx = manager;
        vavodo_call_args(sub_0012C8B8, 0x0012CCD5, {item});
    }
    const uint32_t head = manager + kTimerList;
    uint32_t at = rd32(head);
    while (at != head && due(at) <= due(item)) at = rd32(at);
    append(at, item);  // before `at`: at the tail of the list that ends there
    if (rd32(head) == item) arm_timer(manager, item, 0x0012CCD6);
    g_eax = 1;
    vavodo_ret(4);
}

// Take an item off the timer list; ecx manager, (item). An empty list stops
// the timer; a new first item re-arms it.
void sub_0012C8B8() {
    const uint32_t manager = g_ecx, item = vavodo_arg(0), head = manager + kTimerList;
    const bool was_first = rd32(head) == item;
    unlink(item, 0x0012C8B9);
    if (rd32(head) == head) {
        vavodo_kernel_call(kSlotCancelTimer, 0x0012C8BA, {manager + kTimer});
        vavodo_kernel_call(kSlotRemoveDpc, 0x0012C8BB, {manager + kTimerDpc});
    } else if (was_first) {
        arm_timer(manager, rd32(head), 0x0012C8BC);
    }
    vavodo_ret(4);
}

// Append to the deferred list unless queued; ecx manager, (item). eax = 1.
void sub_0012C893() {
    const uint32_t manager = g_ecx, item = vavodo_arg(0);
    if (!(rd32(item + kItemFlags) & kQueued)) append(manager + kDeferredList, item);
    g_eax = 1;
    vavodo_ret(4);
}

// Cancel; ecx manager, (item).
void sub_0012CC21() {
    const uint32_t manager = g_ecx, item = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012CC22);
    const uint32_t flags = rd32(item + kItemFlags);
    if (flags & kQueued) {
        if (flags & kDeferred) {
            unlink(item, 0x0012CC23);
        } else {
            g_ecx = manager;
            vavodo_call_args(sub_0012C8B8, 0x0012CC24, {item});
        }
    }
    wr32(item + kItemFlags, rd32(item + kItemFlags) & ~kQueued);
    lower_irql(g, 0x0012CC25);
    vavodo_ret(4);
}

// Timer DPC; (DPC, context = manager, two system arguments).
void sub_0012CAE5() {
    g_ecx = vavodo_arg(1);
    vavodo_call(sub_0012C91A, 0x0012CAE6);
    vavodo_ret(16);
}

// Run the due timer items; ecx manager. Work runs with the guard held.
void sub_0012C91A() {
    const uint32_t manager = g_ecx, head = manager + kTimerList;
    const IrqlGuard g = raise_irql(0x0012C91B);
    while (rd32(head) != head) {
        const int64_t now = system_time(0x0012C91C);
        const uint32_t item = rd32(head);
        if (due(item) > now) {
            arm_timer(manager, item, 0x0012C91D);
            break;
        }
        wr32(item + kItemFlags, rd32(item + kItemFlags) & ~kQueued);
        unlink(item, 0x0012C91E);
        run_work(item, 0x0012C91F);
    }
    lower_irql(g, 0x0012C920);
    vavodo_ret();
}

// Run the deferred items; ecx manager. Each work routine runs with the guard
// released; work queued meanwhile waits for the next call.
void sub_0012C99C() {
    const uint32_t manager = g_ecx, head = manager + kDeferredList;
    const IrqlGuard g = raise_irql(0x0012C99D);
    const uint32_t mark = g_esp, local = vavodo_locals(8, 4);
    wr32(local, local);
    wr32(local + 4, local);
    while (rd32(head) != head) {
        const uint32_t item = rd32(head);
        unlink(item, 0x0012C99E);
        append(local, item);
    }
    while (rd32(local) != local) {
        const uint32_t item = rd32(local);
        unlink(item, 0x0012C99F);
        const uint32_t flags = rd32(item + kItemFlags);
        if (flags & kRepeat) append(head, item);
        else wr32(item + kItemFlags, flags & ~(kQueued | kRepeat));
        // The guard's record and the local list stay in this frame.
        g_ecx = g.record;
        vavodo_call(sub_0012C3E0, 0x0012C9A0);
        run_work(item, 0x0012C9A1);
        g_ecx = g.record;
        vavodo_call(sub_0012C3AD, 0x0012C9A2);
    }
    vavodo_locals_release(mark);
    lower_irql(g, 0x0012C9A3);
    vavodo_ret();
}
