// The GPU interrupt: the service routine the kernel calls on every vertical
// blank, its DPC, the vertical-blank routine that counts the blank and
// completes queued swaps, and the GPU timer alarm with its one-shot callback.
#include "guest/d3d/gpu_hardware.h"
#include "kernel/time_services.h"

using namespace d3d;

namespace {

constexpr uint32_t kVblankBit = 1u << 24;

uint64_t rd64_pair(uint32_t a) { return rd32(a) | (uint64_t{rd32(a + 4)} << 32); }
void wr64_pair(uint32_t a, uint64_t v) {
    wr32(a, static_cast<uint32_t>(v));
    wr32(a + 4, static_cast<uint32_t>(v >> 32));
}

// The PTIMER time: high word, low word, high word again (the second is used).
uint64_t ptimer_now(uint32_t nv) {
    (void)load_shared(nv + 0x9410);
    const uint32_t low = load_shared(nv + 0x9400);
    const uint32_t high = load_shared(nv + 0x9410);
    return low | (uint64_t{high} << 32);
}

void disable_alarm(uint32_t g) {
    wr32(rd32(g + kNvBase) + 0x9140, 0);
    wr32(g + kAlarmEnabled, 0);
}

}  // namespace

// Interrupt service routine (interrupt object, context = the record): al 1
// claimed (the DPC is queued), 0 declined; pops 8.
void sub_0011D890() {
    const uint32_t g = vavodo_arg(1);
    const uint32_t nv = rd32(g + kNvBase);
    if (rd32(g + kInterruptEnabled) == 0 || load_shared(nv + 0x140) == 0) {
        vavodo_set_al(0);
        vavodo_ret(8);
        return;
    }
    const uint32_t mode = rd32(g + kDisplayMode), flags = rd32(g + kModeFlags);
    const bool field_case = static_cast<int32_t>(mode) <= -0x40000001 && (flags & (1u << 21)) != 0;
    if (rd32(g + kVblankTakenInIsr) == 0 && (field_case || (flags & kVblankBit)) &&
        (load_shared(nv + 0x100) & kVblankBit)) {
        VAVODO_LOG_ONCE("[D3D] video status port 0x80C0 read at 0x0011D90C: no such port here, al kept\n");
        wr32(g + kFieldParity, field_parity(field_case ? 1 : 0, mode));
        wr32(g + kVblankTakenInIsr, 1);
        const uint32_t slot = g + kSwapQueue + kSwapSlotSize * (rd32(g + kSwapsDone) & 1);
        if (rd32(slot + kSwapPending) != 0 && rd32(slot + kSwapTarget) == rd32(g + kVblankCount) + 1)
            wr32(kFieldDisplayAddress, rd32(slot + kSwapAddress));
        call_gpu_args(sub_0011C4A0, g, 0x0011D891, {rd32(kFieldDisplayAddress)});
    }
    wr32(nv + 0x140, 0);
    vavodo_kernel_call(kSlotInsertQueueDpc, 0x0011D892, {g + kDpc, 0, 0});
    vavodo_set_al(1);
    vavodo_ret(8);
}

// DPC routine (DPC, context = the record, two system arguments): services
// the GPU's interrupt sources until none asks for another pass; pops 16.
void sub_0011E240() {
    const uint32_t g = vavodo_arg(1);
    const uint32_t nv = rd32(g + kNvBase);
    uint32_t work;
    do {
        uint32_t status = load_shared(nv + 0x100);
        work = 0;
        if (status & 0x1000) {
            call_gpu(sub_0011DFD0, g, 0x0011E241);
            work = g_eax;
        }
        if ((status & ~0x1000u) == 0) continue;  // another pass only if the graphics handler asks
        if (status & 0x100000) {
            call_gpu(sub_0011DB90, g, 0x0011E242);
            work |= g_eax;
        }
        if (status & kVblankBit) {
            if (rd32(g + kVblankPeriod) != 0 || rd32(g + kVblankPeriod + 4) != 0) {
                // Only the timer alarm counts blanks now. The pending bits are
                // plain memory here: the acknowledge clears them as the
                // vertical-blank override does, or this loop would never end.
                do {
                    wr32(nv + 0x600100, 1);
                    atomic_and32(nv + 0x600100, ~1u);
                    atomic_and32(nv + 0x100, ~kVblankBit);
                    status = load_shared(nv + 0x100);
                } while (status & kVblankBit);
            } else {
                call_gpu(sub_0011DA80, g, 0x0011E243);
                work |= g_eax;
            }
        }
        if (status & 0x100) {
            call_gpu(sub_0011E0C0, g, 0x0011E244);
            work |= g_eax;
        }
        if ((status & 0x10000) && (rd32(nv + 0x8100) & 1)) wr32(nv + 0x8100, 1);
    } while (work != 0);
    wr32(g + kVblankTakenInIsr, 0);
    wr32(nv + 0x140, rd32(g + kInterruptEnableMask));
    vavodo_ret(16);
}

// The vertical-blank routine's body (ecx = the record): counts the blank,
// completes due swaps, acknowledges, signals the event and calls the game's
// callback; eax 0. Every caller reaches the runtime's override around it.
void sub_0011DA80_gen() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    const uint8_t crtc_index = rd8(nv + 0x6013D4);
    vavodo_call(sub_0011D880, 0x0011DA81);
    const uint32_t tsc = g_eax;
    if (rd32(g + kLastVblankTsc) != 0) wr32(g + kTscPerVblank, tsc - rd32(g + kLastVblankTsc));
    wr32(g + kLastVblankTsc, tsc);
    wr32(g + kVblankCount, rd32(g + kVblankCount) + 1);
    call_gpu(sub_0011D9B0, g, 0x0011DA82);
    const uint32_t done = g_eax;
    uint32_t flags = 0, al = done;
    if (done > 0) {
        flags = 1;
    } else {
        if (rd32(g + kSwapDueVblank) == rd32(g + kVblankCount)) {
            wr32(g + kSwapDueVblank, rd32(g + kSwapDueVblank) + 1);
            flags = 2;
        }
        al = rd32(g + kSwapDueVblank);
    }
    if (!(rd32(g + kModeFlags) & kVblankBit)) {
        VAVODO_LOG_ONCE("[D3D] video status port 0x80C0 read at 0x0011DAFD: no such port here, al kept\n");
        wr32(g + kFieldParity, field_parity(al & 0xFF, rd32(g + kDisplayMode)));
    }
    do {
        wr32(nv + 0x600100, 1);
    } while (load_shared(nv + 0x100) & kVblankBit);
    vavodo_kernel_call(kSlotSetEvent, 0x0011DA83, {g + kVblankEvent, 1, 0});
    const uint32_t callback = rd32(g + kVblankCallback);
    if (callback != 0) {
        const uint32_t mark = g_esp;
        const uint32_t data = vavodo_locals(12, 4);
        wr32(data, rd32(g + kVblankCount));
        wr32(data + 4, rd32(g + kSwapsDone));
        wr32(data + 8, flags);
        vavodo_push32(data);
        vavodo_icall(callback, 0x0011DA84);
        vavodo_locals_release(mark);  // the caller removes the argument
    }
    wr8(nv + 0x6013D4, crtc_index);
    g_eax = 0;
    vavodo_ret();
}

// Completes the queued swaps due at this blank, in queue order (ecx = the
// record); eax = how many.
void sub_0011D9B0() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    uint32_t n = 0;
    for (;;) {
        const uint32_t s = rd32(g + kSwapsDone) & 1;
        const uint32_t slot = g + kSwapQueue + kSwapSlotSize * s;
        if (rd32(slot + kSwapPending) == 0 || rd32(slot + kSwapTarget) != rd32(g + kVblankCount)) break;
        wr32(slot + kSwapPending, 0);
        call_gpu_args(sub_0011C4A0, g, 0x0011D9B1, {rd32(slot + kSwapAddress)});
        if (rd32(g + kGammaPending + 4 * s) == 1) {
            call_gpu_args(sub_0011C522, g, 0x0011D9B2, {g + kGammaRamps + 0x300 * s});
            wr32(g + kGammaPending + 4 * s, 0);
        }
        atomic_or32(nv + 0x40071C, 2);
        wr32(g + kSwapsDone, rd32(g + kSwapsDone) + 1);
        n++;
    }
    g_eax = n;
    vavodo_ret();
}

// ecx = the record: eax the pending word of the next swap to complete.
void sub_0011D860() {
    const uint32_t g = g_ecx;
    g_eax = rd32(g + kSwapQueue + kSwapSlotSize * (rd32(g + kSwapsDone) & 1) + kSwapPending);
    vavodo_ret();
}

// The time-stamp counter in edx:eax.
void sub_0011D880() {
    vavodo_set_eax_edx(xbox_ReadTimeStampCounter());
    vavodo_ret();
}

// The PTIMER time in edx:eax (ecx the high word too).
void sub_0011E7B5() {
    const uint64_t t = ptimer_now(rd32(g_ecx + kNvBase));
    vavodo_set_eax_edx(t);
    g_ecx = g_edx;
    vavodo_ret();
}

// ecx = the record; (enable): the alarm interrupt on or off; eax = enable.
void sub_0011E7CA() {
    const uint32_t g = g_ecx, enable = vavodo_arg(0);
    wr32(rd32(g + kNvBase) + 0x9140, enable != 0 ? 1 : 0);
    wr32(g + kAlarmEnabled, enable);
    g_eax = enable;
    vavodo_ret(4);
}

// ecx = the record; (time low, time high, absolute): an absolute alarm (the
// emulated blank) or the relative one-shot callback alarm into a slot, and
// the earlier of the two slots armed; pops 12.
void sub_0011E7E8() {
    const uint32_t g = g_ecx, low = vavodo_arg(0), high = vavodo_arg(1), absolute = vavodo_arg(2);
    const uint32_t nv = rd32(g + kNvBase);
    const uint64_t when = low | (uint64_t{high} << 32);
    uint32_t slot;
    uint64_t time;
    if (absolute != 0) {
        slot = rd32(g + kCallbackSlot) == 0 ? 1 : 0;
        time = when;
    } else {
        slot = rd32(g + kCallbackSlot) != 0 ? 1 : 0;
        wr32(g + kCallbackSlot, slot);
        time = ptimer_now(nv) + when;
    }
    wr64_pair(g + kAlarmTime + 8 * slot, time);
    const uint64_t a0 = rd64_pair(g + kAlarmTime), a1 = rd64_pair(g + kAlarmTime + 8);
    const uint32_t armed = a0 != 0 && (a1 == 0 || a0 < a1) ? 0 : 1;
    wr32(g + kAlarmArmed, armed);
    const uint64_t due = rd64_pair(g + kAlarmTime + 8 * armed);
    if (due != 0) {
        wr32(nv + 0x9420, static_cast<uint32_t>(due));
        if (rd32(g + kAlarmEnabled) == 0) {
            wr32(nv + 0x9140, 1);
            wr32(g + kAlarmEnabled, 1);
        }
    }
    vavodo_ret(12);
}

// The timer alarm (ecx = the record): serves the armed slot and, when its
// successor is already due, that one too; eax 0.
void sub_0011DB90() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    wr32(nv + 0x9100, 1);
    uint32_t i = rd32(g + kAlarmArmed);
    if (i > 1 || rd64_pair(g + kAlarmTime + 8 * i) == 0) {
        disable_alarm(g);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    for (bool first = true;; first = false) {
        wr32(g + kAlarmArmed, (i + 1) % 2);
        wr64_pair(g + kAlarmTime + 8 * i, 0);
        if (i == rd32(g + kCallbackSlot)) {
            wr32(g + kCallbackSlot, 0xFFFFFFFF);
            const uint32_t callback = rd32(g + kAlarmCallback);
            if (callback != 0) {
                wr32(g + kAlarmCallback, 0);
                const uint32_t after = g_esp;
                vavodo_push32(rd32(g + kAlarmCallbackArg));
                vavodo_icall(callback, 0x0011DB91);
                g_esp = after;  // the caller removes the argument
            }
        } else if (rd64_pair(g + kVblankPeriod) != 0) {
            const uint64_t next = rd64_pair(g + kNextEmulatedVblank) + rd64_pair(g + kVblankPeriod);
            wr64_pair(g + kNextEmulatedVblank, next);
            call_gpu_args(sub_0011E7E8, g, 0x0011DB92,
                          {static_cast<uint32_t>(next), static_cast<uint32_t>(next >> 32), 1});
            call_gpu(sub_0011DA80, g, 0x0011DB93);
        }
        i = rd32(g + kAlarmArmed);
        const uint64_t due = rd64_pair(g + kAlarmTime + 8 * i);
        if (due == 0 || ptimer_now(nv) < due || !first) break;
    }
    g_eax = 0;
    vavodo_ret();
}
