// FIFO channel and graphics context switching, and the GPU's shutdown: the
// per-channel FIFO registers go to and come from the FIFO context table in
// instance memory; the graphics context through the engine's context
// pointer and trigger registers.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

constexpr uint32_t kVblankBit = 1u << 24;

// The FIFO context table entry's words, in order.
constexpr uint32_t kFifoContextRegisters[13] = {0x3240, 0x3244, 0x3248, 0x322C, 0x3228, 0x3224, 0x3280,
                                                0x3254, 0x3268, 0x3264, 0x3260, 0x326C, 0x324C};

uint32_t fifo_entry(uint32_t g, uint32_t channel) {
    return rd32(g + kNvBase) + rd32(g + kRamfcAddress) + 64 * channel;
}

struct FifoHold {
    uint32_t reassign, push, pull;
};

// Saves the cache reassignment, push and pull registers and stops them.
FifoHold hold_fifo(uint32_t nv) {
    const FifoHold h{rd32(nv + 0x2500), rd32(nv + 0x3200), rd32(nv + 0x3250)};
    wr32(nv + 0x2500, 0);
    wr32(nv + 0x3200, 0);
    wr32(nv + 0x3250, 0);
    return h;
}

void release_fifo(uint32_t nv, const FifoHold& h) {
    wr32(nv + 0x3250, h.pull);
    wr32(nv + 0x3200, h.push);
    wr32(nv + 0x2500, h.reassign);
}

}  // namespace

// ecx = the record; (channel): saves the current channel's FIFO registers and
// loads the given one's; pops 4.
void sub_001214A3() {
    const uint32_t g = g_ecx, c = vavodo_arg(0);
    const uint32_t nv = rd32(g + kNvBase);
    const FifoHold held = hold_fifo(nv);
    const uint32_t cur = rd32(nv + 0x3204) & 0x1F;
    const uint32_t from = fifo_entry(g, cur);
    for (uint32_t k = 0; k < 13; k++) wr32(from + 4 * k, rd32(nv + kFifoContextRegisters[k]));
    if (rd32(nv + 0x3204) & 0x100) {
        wr32(nv + 0x2508, rd32(nv + 0x2508) & ~(1u << cur));
        if (load_shared(nv + 0x3240) != load_shared(nv + 0x3244)) wr32(nv + 0x2508, rd32(nv + 0x2508) | (1u << cur));
    }
    const bool dma_mode = c != 1 && c < 32 && ((rd32(g + kChannelDmaMask) >> c) & 1);
    wr32(nv + 0x3204, c & 0x1F);
    if (dma_mode) wr32(nv + 0x3204, rd32(nv + 0x3204) | 0x100);
    const uint32_t to = fifo_entry(g, c);
    for (uint32_t k = 0; k < 13; k++) wr32(nv + kFifoContextRegisters[k], rd32(to + 4 * k));
    if (dma_mode) wr32(nv + 0x3220, 1);
    wr32(nv + 0x204C, 0x1FFFFF);
    release_fifo(nv, held);
    vavodo_ret(4);
}

// ecx = the record; (channel, 2 = none): switches the graphics context,
// saving the current one first; pops 4.
void sub_001222CC() {
    const uint32_t g = g_ecx, c = vavodo_arg(0);
    const uint32_t nv = rd32(g + kNvBase);
    if (load_shared(nv + 0x400100) != 0) call_gpu(sub_0011DFD0, g, 0x001222CD);
    const uint32_t fifo = rd32(nv + 0x400720);
    wr32(nv + 0x400720, 0);
    call_gpu(sub_0012142B, g, 0x001222CE);
    const uint32_t current = rd32(g + kCurrentContextChannel);
    if (c != current) call_gpu_args(sub_0012146A, g, 0x001222CF, {current});
    wr32(g + kCurrentContextChannel, c);
    if (c == 2) {
        wr32(nv + 0x400144, 0x10000100);
        wr32(nv + 0x400764, 0x8000000);
        wr32(nv + 0x400720, fifo | 1);
        vavodo_ret(4);
        return;
    }
    if (rd32(g + kContextNeedsInit + 4 * c) != 0) {
        wr32(nv + 0x400080, 0x70000);
        wr32(nv + 0x400080, 0);
        for (int k = 0; k < 15; k++) rdi_write(nv, 0x3D0000, 0);
    }
    const uint32_t channel_bits = (c & 0x1F) << 24;
    wr32(nv + 0x400084, rd32(nv + 0x400084) | 0x1000000);
    wr32(nv + 0x400148, channel_bits);
    wr32(nv + 0x400784, rd32(g + kChannelContext + 4 * c) & 0xFFFF);
    wr32(nv + 0x400788, 1);
    call_gpu(sub_0012142B, g, 0x001222D0);
    wr32(nv + 0x400148, (rd32(nv + 0x400148) & 0xE0FFFFFF) | channel_bits);
    wr32(nv + 0x400144, 0x10010100);
    wr32(nv + 0x400764, rd32(nv + 0x400764) & ~0x30000000u);
    vavodo_ret(4);
}

// ecx = the record; (channel): stores the engine's context to the channel's
// block (nothing for 2); eax = the record; pops 4.
void sub_0012146A() {
    const uint32_t g = g_ecx, c = vavodo_arg(0);
    const uint32_t nv = rd32(g + kNvBase);
    if (c != 2) {
        wr32(nv + 0x400784, rd32(g + kChannelContext + 4 * c) & 0xFFFF);
        wr32(nv + 0x400788, 2);
        call_gpu(sub_0012142B, g, 0x0012146B);
        wr32(nv + 0x400144, 0x10000000);
    }
    g_eax = g;
    vavodo_ret(4);
}

// Shuts the GPU down (ecx = the record): blanks the encoder, clears the
// tiles, drains and parks the FIFO, unloads the context, restores the
// registers saved at start-up and unhooks from the kernel.
void sub_0011ED0F() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    if (rd32(g + kAlarmEnabled) != 0) {
        wr32(nv + 0x9140, 0);
        wr32(g + kAlarmEnabled, 0);
    }
    if (vavodo_kernel_call(kSlotShutdownQuery, 0x0011ED10, {}) == 0)
        vavodo_kernel_call(kSlotEncoderOption, 0x0011ED11, {nv, 9, 1, 0});
    for (uint32_t i = 0; i < 8; i++) call_gpu_args(sub_0011EC4D, g, 0x0011ED12, {i, 1});
    wr32(nv + 0x2044, 0);
    while (!((load_shared(nv + 0x3214) & 0x10) && (load_shared(nv + 0x2400) & 0x10) &&
             !(load_shared(nv + 0x3220) & 0x10))) {
        call_gpu(sub_0011E0C0, g, 0x0011ED13);
        if (load_shared(nv + 0x400100) != 0) call_gpu(sub_0011DFD0, g, 0x0011ED14);
        if (load_shared(nv + 0x100) & kVblankBit) call_gpu(sub_0011DA80, g, 0x0011ED15);
    }
    wr32(nv + 0x3220, 0);
    while (load_shared(nv + 0x3220) & 0x10) {
    }
    for (uint32_t r : {0x2500u, 0x3000u, 0x3050u, 0x3200u, 0x3250u}) wr32(nv + r, 0);
    call_gpu_args(sub_001214A3, g, 0x0011ED16, {1});
    wr32(nv + 0x3210, 0);
    wr32(nv + 0x3270, 0);
    const FifoHold held = hold_fifo(nv);
    if (rd32(g + kChannelsInUse) != 0) {
        for (uint32_t ch = 0; ch < 2; ch++) {
            const uint32_t e = fifo_entry(g, ch);
            wr32(e + 4, rd32(e));
            wr32(e + 16, 0);
        }
    }
    release_fifo(nv, held);
    wr32(nv + 0x2508, 0);
    wr32(nv + 0x2140, 0);
    call_gpu_args(sub_001222CC, g, 0x0011ED17, {2});
    wr32(nv + 0x100200, rd32(g + kSavedFbConfig0));
    wr32(nv + 0x100204, rd32(g + kSavedFbConfig1));
    wr32(nv + 0x200, rd32(g + kSavedUnitEnable));
    wr32(nv + 0x140, rd32(g + kSavedInterruptEnable));
    vavodo_kernel_call(kSlotShutdownNotification, 0x0011ED18, {g + kShutdownRegistration, 0});
    vavodo_kernel_call(kSlotDisconnectInterrupt, 0x0011ED19, {g + kInterruptObject});
    vavodo_ret();
}

// The kernel's shutdown notification (the registration record): blanks the
// output, masks the interrupt and shuts the GPU down; pops 4.
void sub_0011DF60() {
    const uint32_t g = vavodo_arg(0) - kShutdownRegistration;
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t output = rd32(kVideoOutputWord);
    if (output != 0) {
        const uint32_t connector = output & 0xFF;
        wr32(nv + 0x68084C, connector == 3 || connector == 5 ? 0 : 0x800080);
    }
    wr32(nv + 0x140, 0);
    call_gpu(sub_0011ED0F, g, 0x0011DF61);
    vavodo_ret(4);
}
