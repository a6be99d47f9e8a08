// Software methods (the no-operation method's data word that traps to the
// CPU: swap requests, push-buffer fix-ups, counters, the idle event,
// callbacks, register writes), the graphics and FIFO error interrupts, and
// the two polling loops the hardware routines wait in.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

constexpr uint32_t kVblankBit = 1u << 24;
constexpr uint32_t kIllegalMethodFormat = 0x00123FD8, kPusherErrorFormat = 0x00124050;

// The library's debug print (C convention: the format, then its values).
void debug_print(uint32_t return_address, std::initializer_list<uint32_t> args) {
    vavodo_call_cdecl(sub_00120FE0, return_address, args);
}

// While polling: the graphics interrupt when its status is set, then the
// vertical blank when it is pending.
void service_pending(uint32_t g, uint32_t nv, uint32_t ra_graphics, uint32_t ra_vblank) {
    if (reg_poll(nv, 0x400100) != 0) call_gpu(sub_0011DFD0, g, ra_graphics);
    if (reg_poll(nv, 0x100) & kVblankBit) call_gpu(sub_0011DA80, g, ra_vblank);
}

bool fifo_drained(uint32_t nv) {
    return (reg_poll(nv, 0x3214) & 0x10) && (reg_poll(nv, 0x2400) & 0x10) && !(reg_poll(nv, 0x3220) & 0x10);
}

// The swap request: queues the swap for its target blank, shows it at once
// when due, and reports to the game's swap callback. eax its result, or 0.
uint32_t swap_request(uint32_t g, uint32_t w, uint32_t p) {
    const uint32_t interval = p & 7, address = p & ~0xFu, count = rd32(g + kVblankCount);
    uint32_t t = rd32(g + kLastSwapTarget) + interval;
    int32_t ahead = static_cast<int32_t>(t - count);
    uint32_t missed = 0, delay = 0;
    if (ahead < 1) {
        if (interval != 0) missed = static_cast<uint32_t>(1 - ahead);
        ahead = (w & 0x100) ? 0 : 1;
        t = count + static_cast<uint32_t>(ahead);
    }
    wr32(g + kSwapDueVblank, t + interval);
    wr32(g + kLastSwapTarget, t);
    const uint32_t per_vblank = rd32(g + kTscPerVblank);
    if (per_vblank != 0) {
        vavodo_call(sub_0011D880, 0x0011DD41);
        const uint32_t d = static_cast<uint32_t>(ahead) * per_vblank + rd32(g + kLastVblankTsc) - g_eax;
        delay = static_cast<int32_t>(d) < 0 ? 0 : d;
    }
    const uint32_t requested = rd32(g + kSwapsRequested);
    const uint32_t slot = g + kSwapQueue + kSwapSlotSize * (requested & 1);
    wr32(slot + kSwapPending, 1);
    wr32(slot + kSwapTarget, t);
    wr32(slot + kSwapAddress, address);
    wr32(g + kSwapsRequested, requested + 1);
    call_gpu(sub_0011D9B0, g, 0x0011DD42);
    const uint32_t callback = rd32(g + kSwapCallback);
    if (callback == 0) return 0;
    const uint32_t mark = g_esp;
    const uint32_t data = vavodo_locals(20, 4);
    const uint32_t words[5] = {requested + 1, t, missed, delay, interval * per_vblank};
    for (uint32_t k = 0; k < 5; k++) wr32(data + 4 * k, words[k]);
    vavodo_push32(data);
    const uint32_t after = g_esp + 4;  // the callback removes its argument
    vavodo_icall(callback, 0x0011DD43);
    g_esp = after;
    const uint32_t result = g_eax;
    vavodo_locals_release(mark);
    return result;
}

}  // namespace

// Graphics interrupt (ecx = the record): a context switch, then a software
// method or an illegal method's report; eax = the graphics status left.
void sub_0011DFD0() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    wr32(nv + 0x400720, 0);
    uint32_t intr = reg_poll(nv, 0x400100);
    const uint32_t method = rd32(nv + 0x400704) & 0x1FFC, source = rd32(nv + 0x400108);
    bool handle = true;
    if (intr & 0x1000) {
        wr32(nv + 0x400100, 0x1000);
        while (reg_poll(nv, 0x400700) != 0) {
        }
        call_gpu_args(sub_001222CC, g, 0x0011DFD1, {0});
        intr = reg_poll(nv, 0x400100);
        handle = intr != 0;
    }
    if (handle) {
        wr32(nv + 0x400100, intr);
        if (source != 0 && (intr & 0x100001) && !(source & 0x40)) {
            if (method == 0x100) {
                call_gpu_args(sub_0011DD40, g, 0x0011DFD2, {rd32(nv + 0x400708)});
            } else {
                debug_print(0x0011DFD3, {kIllegalMethodFormat, source, (method >> 20) & 0x1F, rd8(nv + 0x40014C),
                                         method, rd32(nv + 0x400708), reg_poll(nv, 0x3244) | 0x80000000});
            }
        }
    }
    wr32(nv + 0x400720, 1);
    g_eax = reg_poll(nv, 0x400100);
    vavodo_ret();
}

// Software method (ecx = the record; word): operation = bits 0-4 through the
// image's operation table, parameter = the rest; pops 4.
void sub_0011DD40() {
    const uint32_t g = g_ecx, w = vavodo_arg(0);
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t op = w & 0x1F, p = w >> 5;
    if (op - 1 > 10) {
        g_eax = p;
        vavodo_ret(4);
        return;
    }
    const uint32_t target = rd32(kSoftwareMethodTable + 4 * (op - 1));
    switch (target) {
    case 0x0011DD69:
        g_eax = swap_request(g, w, p);
        break;
    case 0x0011DE7F:
        call_gpu_args(sub_0011DCC0, g, 0x0011DD44, {p | 0x80000000, op == 3 ? 1u : 0u});
        vavodo_call(sub_0011A710, 0x0011DD45);
        break;
    case 0x0011DEA3: {
        wr32(g + kCallBytesDoneOfGpu, rd32(g + kCallBytesDoneOfGpu) + p);
        const uint32_t v = rd32(nv + 0x401A88);
        wr32(nv + 0x324C, v);
        g_eax = v;
        break;
    }
    case 0x0011DEBE:
        vavodo_kernel_call(kSlotSetEvent, 0x0011DD46, {g + kIdleEventOfGpu, 1, 0});
        break;
    case 0x0011DED8: {
        vavodo_icall_args(rd32(nv + 0x401A88), 0x0011DD47, {rd32(nv + 0x40186C)});
        break;
    }
    case 0x0011DEF3:
        rdi_write(nv, 0xE00050, p);
        rdi_write(nv, 0xDF0008, p);
        g_eax = p;
        break;
    case 0x0011DF1C: {
        const uint32_t offset = rd32(nv + 0x401A88);
        wr32(nv + offset, rd32(nv + 0x40186C));
        g_eax = offset;
        break;
    }
    case 0x0011DF2B:
        g_eax = p;
        break;
    default:
        g_eax = p;
        g_ecx = nv;
        g_edx = op;
        jump_unlisted(target, 4);
        return;
    }
    vavodo_ret(4);
}

// Push-buffer fix-ups (ecx = the record; run record, flag): copies the
// list's entries into the segment, writes the jump back and, with the flag,
// the call-return register; eax = the jump-back address; pops 8.
void sub_0011DCC0() {
    const uint32_t g = g_ecx, run = vavodo_arg(0), flag = vavodo_arg(1);
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t list = rd32(run), base = rd32(run + 4), jump_offset = rd32(run + 8);
    const uint32_t ret = rd32(run + 12) & 0x0FFFFFFF;
    if (list != 0) {
        for (uint32_t e = list;;) {
            const uint32_t n = rd32(e);
            if (n == 0xFFFFFFFF) break;
            const uint32_t to = base + rd32(e + 4), from = e + 8;
            for (uint32_t k = 0; k < n / 4; k++) wr32(to + 4 * k, rd32(from + 4 * k));
            for (uint32_t k = n & ~3u; k < n; k++) wr8(to + k, rd8(from + k));
            e = from + n;
        }
    }
    wr32(base + jump_offset, ret + 1);
    if (flag != 0) {
        wr32(nv + 0x324C, ret);
        wr32(g + kCallBytesDoneOfGpu, rd32(g + kCallBytesDoneOfGpu) + jump_offset);
    }
    g_eax = ret;
    vavodo_ret(8);
}

// FIFO interrupt (ecx = the record): repairs a cache error, reports and
// skips a DMA pusher error, resumes a suspended pusher; eax = the status left
// with bit 0 of 0x2080.
void sub_0011E0C0() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    uint32_t intr = reg_poll(nv, 0x2100);
    if (intr & 0x100000) wr32(nv + 0x2100, 0x100000);
    if (intr & 0x1000000) wr32(nv + 0x2100, 0x1000000);
    intr = reg_poll(nv, 0x2100);
    if (intr & 1) {
        uint32_t pull = reg_poll(nv, 0x3250);
        wr32(nv + 0x2500, 0);
        wr32(nv + 0x3250, 0);
        wr32(nv + 0x2100, 1);
        for (uint32_t reads = 0; (pull & 0x1000) && reads < 65535; reads++) pull = reg_poll(nv, 0x3250);
        wr32(nv + 0x3258, 0);
        wr32(nv + 0x3250, 1);
        wr32(nv + 0x2500, 1);
    }
    if (intr & 0x1000) {
        debug_print(0x0011E0C1,
                    {kPusherErrorFormat, reg_poll(nv, 0x3244) | 0x80000000, rd32(nv + 0x32A4), rd32(nv + 0x32A8)});
        wr32(nv + 0x2100, 0x1000);
        wr32(nv + 0x3228, 0);
        const uint32_t get = reg_poll(nv, 0x3244);
        if (reg_poll(nv, 0x3240) != get) wr32(nv + 0x3244, get + 4);
    }
    if (rd32(nv + 0x3220) & 0x1000) {
        while (!(reg_poll(nv, 0x3214) & 0x10)) {
            if (reg_poll(nv, 0x2100) != 0) break;
            service_pending(g, nv, 0x0011E0C2, 0x0011E0C3);
        }
        if (reg_poll(nv, 0x3214) & 0x10) {
            while (reg_poll(nv, 0x2500) & 0x10) {
            }
            wr32(nv + 0x3220, rd32(nv + 0x3220) & ~0x1000u);
        }
    }
    if (reg_poll(nv, 0x2100) == 0) {
        wr32(nv + 0x3250, 1);
        wr32(nv + 0x2500, 1);
    }
    g_eax = reg_poll(nv, 0x2100) | (rd32(nv + 0x2080) & 1);
    vavodo_ret();
}

// Waits for the graphics engine to go idle, serving its interrupt and the
// vertical blank meanwhile (ecx = the record); eax 0 when it was idle.
void sub_0012142B() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    uint32_t result = reg_poll(nv, 0x400700);
    while (reg_poll(nv, 0x400700) != 0) {
        const uint32_t status = reg_poll(nv, 0x100);
        if (status & 0x1000) {
            call_gpu(sub_0011DFD0, g, 0x0012142C);
            result = g_eax;
        }
        if (status & kVblankBit) {
            call_gpu(sub_0011DA80, g, 0x0012142D);
            result = g_eax;
        }
    }
    g_eax = result;
    vavodo_ret();
}

// Drains the FIFO and stops the DMA pusher (ecx = the record; address that
// receives the old pusher control word); pops 4.
void sub_0011E74A() {
    const uint32_t g = g_ecx, out = vavodo_arg(0);
    const uint32_t nv = rd32(g + kNvBase);
    while (!fifo_drained(nv)) {
        call_gpu(sub_0011E0C0, g, 0x0011E74B);
        service_pending(g, nv, 0x0011E74C, 0x0011E74D);
    }
    wr32(out, rd32(nv + 0x3220));
    wr32(nv + 0x3220, 0);
    while (load_shared(nv + 0x3220) & 0x10) {
    }
    vavodo_ret(4);
}
