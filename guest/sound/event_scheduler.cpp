// The event scheduler: pending scheduled events in a min-heap by due time,
// the runtime's one kernel timer armed for the earliest, the schedule entry
// (slot 0), the batch of due events (slot 2), the flush and a track's cancel.
// Every heap operation runs at DISPATCH_LEVEL.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace heap = event_heap;

namespace {

const uint32_t kSlotSetTimer = 0x001700D8;
const uint32_t kRunDueSlot = 8, kExecuteSlot = 12;

uint32_t count_of(uint32_t h) { return rd32(h + heap::kCount); }
uint32_t at(uint32_t h, uint32_t slot) { return rd32(heap_slot(h, slot)); }
void swap_slots(uint32_t h, uint32_t a, uint32_t b) {
    const uint32_t x = at(h, a), y = at(h, b);
    heap_place(h, a, y);
    heap_place(h, b, x);
}
uint32_t heap_of(uint32_t runtime_object) { return rd32(runtime_object + runtime::kEventHeap); }

uint32_t pop_earliest(uint32_t h, uint32_t return_address) {
    g_ecx = h;
    vavodo_call(sub_00137E40, return_address);
    return g_eax;
}
void finish(uint32_t runtime_object, uint32_t event, uint32_t return_address) {
    g_ecx = runtime_object;
    vavodo_call_args(sub_00137C2C, return_address, {event});
}
void rearm(uint32_t runtime_object, uint32_t return_address) {
    g_ecx = runtime_object;
    vavodo_call(sub_001380B9, return_address);
}

}  // namespace

// Push: ecx the heap, stack (event); eax 0, or 0x8007000E when full. Equal
// due times do not move up.
void sub_00137EC8() {
    const uint32_t self = g_ecx, event = vavodo_arg(0), n = count_of(self);
    if (n >= rd32(self + heap::kCapacity)) {
        g_eax = kOutOfMemory;
        vavodo_ret(4);
        return;
    }
    wr32(self + heap::kCount, n + 1);
    heap_place(self, n + 1, event);
    for (uint32_t k = n + 1; k >= 2 && compare_events(event, at(self, k / 2)) < 0; k /= 2) swap_slots(self, k, k / 2);
    g_eax = 0;
    vavodo_ret(4);
}

// Pop the earliest: ecx the heap; eax it, or 0 when empty. Ties below take
// the right child.
void sub_00137E40() {
    const uint32_t self = g_ecx, n = count_of(self);
    if (n == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t top = at(self, 1);
    if (n > 1) {
        heap_place(self, 1, at(self, n));
        wr32(heap_slot(self, n), 0);
    }
    if (n > 2) {
        for (uint32_t b = 1; 2 * b < n;) {
            uint32_t c = 2 * b;
            if (c + 1 < n && compare_events(at(self, c + 1), at(self, c)) <= 0) c = c + 1;
            if (compare_events(at(self, c), at(self, b)) >= 0) break;
            swap_slots(self, b, c);
            b = c;
        }
    }
    wr32(self + heap::kCount, n - 1);
    wr16(top + scheduled::kSlot, 0);
    g_eax = top;
    vavodo_ret();
}

// Remove a queued event: ecx the heap, stack (event); brought to the top
// without comparing and popped. eax the event.
void sub_00138139() {
    const uint32_t self = g_ecx, event = vavodo_arg(0);
    for (uint32_t k = rd16(event + scheduled::kSlot); k >= 2; k /= 2) swap_slots(self, k, k / 2);
    pop_earliest(self, 0x0013813A);
    vavodo_ret(4);
}

// Pop if due: ecx the heap, stack (address of an i64 limit); eax the
// earliest event when it is due by then (removed), else 0.
void sub_0013816C() {
    const uint32_t self = g_ecx, limit = vavodo_arg(0);
    uint32_t event = 0;
    if (count_of(self) != 0) {
        const uint32_t first = at(self, 1);
        if (compare_due(rd32(first + scheduled::kDue), rd32(first + scheduled::kDue + 4), rd32(limit),
                        rd32(limit + 4)) <= 0)
            event = pop_earliest(self, 0x0013816D);
    }
    g_eax = event;
    vavodo_ret(4);
}

// Initialise: ecx the runtime, stack (capacity); eax an HRESULT. Once only;
// the clock offset refreshed after.
void sub_00137F26() {
    const uint32_t self = g_ecx, capacity = vavodo_arg(0);
    if (rd32(self + runtime::kSchedulerReady) != 0) {
        g_eax = kFail;
        vavodo_ret(4);
        return;
    }
    const uint32_t h = alloc_by_class(alloc_class::kSmall, heap::kBytes, 0x00137F27);
    wr32(self + runtime::kSchedulerReady, 1);
    uint32_t result = kOutOfMemory;
    wr32(self + runtime::kEventHeap, h);
    if (h != 0) {
        for (uint32_t i = 0; i < heap::kBytes; i += 4) wr32(h + i, 0);
        g_ecx = h;
        vavodo_call_args(sub_00137A39, 0x00137F28, {capacity});
        result = g_eax;
    }
    g_ecx = self;
    vavodo_call(sub_00137C85, 0x00137F29);
    g_eax = result;
    vavodo_ret(4);
}

// Re-arm: ecx the runtime. The timer is set for the earliest due time when it
// is not armed or is armed later; a later earliest time never moves it.
void sub_001380B9() {
    const uint32_t self = g_ecx, h = heap_of(self);
    IrqlGuard guard(0x001380BA);
    if (h != 0 && count_of(h) != 0) {
        const uint32_t first = at(h, 1);
        const uint32_t lo = rd32(first + scheduled::kDue), hi = rd32(first + scheduled::kDue + 4);
        if (rd32(self + runtime::kTimerArmedFlag) == 0 ||
            compare_due(lo, hi, rd32(self + runtime::kArmedDue), rd32(self + runtime::kArmedDue + 4)) < 0) {
            wr32(self + runtime::kArmedDue, lo);
            wr32(self + runtime::kArmedDue + 4, hi);
            wr32(self + runtime::kTimerArmedFlag, 1);
            vavodo_kernel_call(kSlotSetTimer, 0x001380BB,
                               {self + runtime::kTimerObject, lo, hi, self + runtime::kDpcObject});
        }
    }
    guard.lower(0x001380BC);
    vavodo_ret();
}

// Schedule (slot 0): stack (runtime, event); eax an HRESULT. A future event is
// queued and the timer re-armed; a due one runs now, after those due before.
void sub_0013825F() {
    const uint32_t self = vavodo_arg(0), event = vavodo_arg(1);
    const uint32_t mark = g_esp, now = vavodo_locals(8, 4);
    vavodo_kernel_call(kSlotQuerySystemTime, 0x00138260, {now});
    const uint32_t due = event + scheduled::kDue;
    uint32_t result = 0;
    IrqlGuard guard(0x00138261);
    if (compare_due(rd32(now), rd32(now + 4), rd32(due), rd32(due + 4)) < 0) {
        if (rd32(self + runtime::kSchedulerReady) == 0) {
            result = kFail;
        } else {
            wr16(event + scheduled::kSlot, 0);
            g_ecx = heap_of(self);
            vavodo_call_args(sub_00137EC8, 0x00138262, {event});
            result = g_eax;
            if (result == 0) rearm(self, 0x00138263);
        }
    } else {
        vavodo_vcall_args(self, kRunDueSlot, 0x00138264, {self, due, now});
        vavodo_vcall_args(self, kExecuteSlot, 0x00138265, {self, event});
        result = g_eax;
    }
    guard.lower(0x00138266);
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(8);
}

// Run the due events (slot 2): stack (runtime, ignored, address of the i64
// limit); eax the last event's result, 0 when none ran. The timer re-armed.
void sub_00138303() {
    const uint32_t self = vavodo_arg(0), limit = vavodo_arg(2);
    uint32_t result = 0;
    for (;;) {
        g_ecx = heap_of(self);
        vavodo_call_args(sub_0013816C, 0x00138304, {limit});
        const uint32_t event = g_eax;
        if (event == 0) break;
        vavodo_vcall_args(self, kExecuteSlot, 0x00138305, {self, event});
        result = g_eax;
    }
    rearm(self, 0x00138306);
    g_eax = result;
    vavodo_ret(12);
}

// Flush: ecx the runtime; every queued event popped and finished.
void sub_00138198() {
    const uint32_t self = g_ecx, h = heap_of(self);
    IrqlGuard guard(0x00138199);
    if (h != 0 && rd32(h + heap::kArray) != 0) {
        while (count_of(h) != 0) finish(self, pop_earliest(h, 0x0013819A), 0x0013819B);
    }
    guard.lower(0x0013819C);
    vavodo_ret();
}

// Cancel a track's events: ecx the runtime, stack (track, i64 delay). Every
// event on the track's list leaves the heap when queued and is finished.
void sub_001381DB() {
    const uint32_t self = g_ecx, t = vavodo_arg(0);
    IrqlGuard guard(0x001381DC);
    const uint32_t mark = g_esp, now = vavodo_locals(8, 4);
    g_ecx = self;
    vavodo_call_args(sub_00137B19, 0x001381DD, {now});
    each_on(t + track_player::kEvents, scheduled::kLink, [&](uint32_t event) {
        if (rd16(event + scheduled::kSlot) != 0) {
            g_ecx = heap_of(self);
            vavodo_call_args(sub_00138139, 0x001381DE, {event});
        }
        finish(self, event, 0x001381DF);
    });
    vavodo_locals_release(mark);
    guard.lower(0x001381E0);
    vavodo_ret(12);
}
