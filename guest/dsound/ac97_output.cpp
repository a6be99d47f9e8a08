// The AC97 output: the controller object (embedded in the audio-hardware
// object), its two bus-master channels streaming descriptor lists, the codec
// start-up, the interrupt and DPC handling of completed buffers, shutdown.
// The controller's registers are plain guest memory at 0xFEC00000 (the
// runtime emulates them); a channel's register block lies at 0xFEC00100 +
// its offset: +0 list base, +4 current index, +5 last valid index, +6
// status, +8 samples left, +0xB control.
//
// Ac97Device: +0 / +4 channels, +8 mode flags (bit 0: service completions in
// the interrupt routine), +12 shutdown record, +28 DPC, +56 + 2i pending and
// +57 + 2i claimed completions of channel i.
// Ac97Channel: +0 index, +4 samples played, +8 controller, +12 flags (bit 0
// queue mode, bit 1 drop one), +16 callback, +20 context, +24 / +28 list
// (virtual, physical), +32 8 KB buffer, +36 count, +37 first, +40 digital
// control word, +44 position word.
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kCodec = 0xFEC00000, kBusMaster = 0xFEC00100;
const uint32_t kGlobalControl = 0xFEC0012C, kGlobalStatus = 0xFEC00130, kSemaphore = 0xFEC00134;
const uint32_t kDigitalControl = 0xFEC0017C;
const uint32_t kBlockOffsets = 0x001340A0, kInterruptBits = 0x001340AC, kInterruptObject = 0x00134710;
const uint32_t kAc97Global = 0x00134708;
const uint32_t kStatusCodecNotReady = 0x88780078;
const uint32_t kTries = 1000, kStallUs = 20;

// Controller and channel fields.
const uint32_t kFlags = 8, kShutdownRecord = 12, kDpc = 28, kPending = 56;
const uint32_t kIndex = 0, kPlayed = 4, kOwner = 8, kChannelFlags = 12, kCallback = 16, kContext = 20;
const uint32_t kList = 24, kListPhysical = 28, kBuffer = 32, kCount = 36, kFirst = 37, kDigital = 40, kPosition = 44;

uint32_t block(uint32_t channel) { return kBusMaster + rd32(kBlockOffsets + 4 * rd32(channel + kIndex)); }
bool queue_mode(uint32_t channel) { return (rd32(channel + kChannelFlags) & 1) != 0; }

// The control byte is cleared by the runtime's write handler on another
// path: read it so that the compiler keeps every read.
uint8_t control_now(uint32_t at) { return __atomic_load_n(gptr<uint8_t>(at), __ATOMIC_RELAXED); }

void stall(uint32_t return_address) { vavodo_kernel_call(kSlotStall, return_address, {kStallUs}); }

}  // namespace

// Codec semaphore: eax = 1 once free, 0 after 1000 tries 20 us apart.
void sub_00132825() {
    uint32_t tries = 0;
    while ((rd32(kSemaphore) & 1) != 0 && tries < kTries) {
        stall(0x00132826);
        tries++;
    }
    g_eax = (rd32(kSemaphore) & 1) == 0 ? 1 : 0;
    vavodo_ret();
}

// Link start and codec-ready wait: eax = 1 ready, 0 not after 1000 tries.
void sub_00132852() {
    uint32_t control = rd32(kGlobalControl);
    if ((control & 2) == 0) wr32(kGlobalControl, control |= 2);
    if (control & 8) wr32(kGlobalControl, control & ~0xCu);
    for (uint32_t tries = 0; (rd32(kGlobalStatus) & 0x100) == 0 && tries < kTries; tries++) stall(0x00132853);
    g_eax = (rd32(kGlobalStatus) & 0x100) != 0 ? 1 : 0;
    vavodo_ret();
}

// Codec register write (index, value): eax = 1, or 0 when the semaphore
// never came free.
void sub_001328B6() {
    const uint32_t index = vavodo_arg(0), value = vavodo_arg(1);
    vavodo_call(sub_00132825, 0x001328B7);
    if (g_eax != 0) wr16(kCodec + 2 * index, static_cast<uint16_t>(value));
    vavodo_ret(8);
}

// Power the codec up: register 19 := 0. eax = 0 or 0x80004005.
void sub_001328D3() {
    vavodo_call_args(sub_001328B6, 0x001328D4, {19, 0});
    g_eax = g_eax != 0 ? 0u : static_cast<uint32_t>(kStatusFail);
    vavodo_ret();
}

// Stop a channel; ecx = the channel.
void sub_001328EB() {
    wr8(block(g_ecx) + 0x0B, 0);
    vavodo_ret();
}

// First index and count (first, count, write current, write last valid);
// ecx = the channel. Queue mode wraps at 32, ring mode at the count.
void sub_0013291A() {
    const uint32_t channel = g_ecx;
    uint32_t first = vavodo_arg(0);
    const uint32_t count = vavodo_arg(1), write_ci = vavodo_arg(2), write_lvi = vavodo_arg(3);
    const IrqlGuard g = raise_irql(0x0013291B);
    uint32_t last = 0;
    if (count == 0) {
        first = 0;
    } else {
        last = first + count - 1;
        if (queue_mode(channel)) {
            first &= 31;
            last &= 31;
        } else {
            first %= count;
            last %= count;
        }
    }
    if (write_ci) wr8(block(channel) + 4, static_cast<uint8_t>(first));
    if (write_lvi) wr8(block(channel) + 5, static_cast<uint8_t>(last));
    wr8(channel + kFirst, static_cast<uint8_t>(first));
    wr8(channel + kCount, static_cast<uint8_t>(count));
    lower_irql(g, 0x0013291C);
    vavodo_ret(16);
}

// Digital control word (value), channel 1 only; ecx = the channel.
void sub_001329AA() {
    const uint32_t channel = g_ecx, value = vavodo_arg(0);
    if (rd32(channel + kIndex) == 1) {
        wr32(channel + kDigital, value);
        wr32(kDigitalControl, value);
    }
    vavodo_ret(4);
}

// Position (byte position): samples left of the first queued descriptor;
// ecx = the channel.
void sub_001329DB() {
    const uint32_t channel = g_ecx, position = vavodo_arg(0);
    const uint32_t descriptor = rd32(channel + kList) + 8 * rd8(channel + kFirst);
    wr16(block(channel) + 8, static_cast<uint16_t>(rd16(descriptor + 4) - position / 2));
    wr32(channel + kPosition, 0);
    vavodo_ret(4);
}

// Claim the pending completions (controller), synchronised with the
// interrupt. al = 1.
void sub_00132A09() {
    g_ecx = vavodo_arg(0);
    vavodo_call(sub_001328A2, 0x00132A0A);
    g_eax = 1;
    vavodo_ret(4);
}

// The same on ecx: pending counts move to the claimed counts.
void sub_001328A2() {
    const uint32_t controller = g_ecx;
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t pending = controller + kPending + 2 * i;
        wr8(pending + 1, static_cast<uint8_t>(rd8(pending + 1) + rd8(pending)));
        wr8(pending, 0);
    }
    vavodo_ret();
}

// Create channel (index, out or 0); ecx = the controller. eax = 0 or
// 0x8007000E.
void sub_00132A17() {
    const uint32_t controller = g_ecx, index = vavodo_arg(0), out = vavodo_arg(1);
    const IrqlGuard g = raise_irql(0x00132A18);
    vavodo_call_args(sub_0012BB42, 0x00132A19, {kTagObject, 48, 1});
    const uint32_t channel = g_eax;
    uint32_t status = 0;
    if (channel != 0) {
        wr32(channel + kIndex, index);
        wr32(channel + kDigital, 0x02000000);
        wr32(channel + kOwner, controller);
        if (out != 0) wr32(out, channel);
    } else {
        status = kStatusNoMemory;
    }
    wr32(controller + 4 * index, channel);
    lower_irql(g, 0x00132A1A);
    g_eax = status;
    vavodo_ret(8);
}

// Queue one buffer (physical address, bytes); ecx = the channel.
void sub_00132A7F() {
    const uint32_t channel = g_ecx, address = vavodo_arg(0), bytes = vavodo_arg(1);
    const IrqlGuard g = raise_irql(0x00132A80);
    if (rd32(channel + kChannelFlags) & 2) {
        wr8(channel + kCount, static_cast<uint8_t>(rd8(channel + kCount) - 1));
        wr32(channel + kChannelFlags, rd32(channel + kChannelFlags) & ~2u);
    }
    const uint32_t first = rd8(channel + kFirst), count = rd8(channel + kCount);
    const uint32_t descriptor = rd32(channel + kList) + (((first + count) * 8) & 0xFF);
    wr32(descriptor, address);
    wr16(descriptor + 4, static_cast<uint16_t>(bytes / 2));
    wr16(descriptor + 6, static_cast<uint16_t>((rd16(descriptor + 6) & 0xC000) | 0xC000));
    g_ecx = channel;
    vavodo_call_args(sub_0013291A, 0x00132A81, {first, count + 1, 0, 1});
    lower_irql(g, 0x00132A82);
    vavodo_ret(8);
}

// Reset and reprogram the channel's registers; ecx = the channel. The reset
// bit is cleared by the runtime's write handler; without it (the trap could
// not be armed) the wait ends after 1000 tries 20 us apart.
void sub_00132B10() {
    const uint32_t channel = g_ecx;
    const IrqlGuard g = raise_irql(0x00132B11);
    const uint32_t control = block(channel) + 0x0B;
    wr8(control, 2);
    uint32_t tries = 0;
    while ((control_now(control) & 2) != 0 && tries < kTries) {
        stall(0x00132B12);
        tries++;
    }
    if ((control_now(control) & 2) != 0) report_channel_reset_stuck(rd32(channel + kIndex));
    wr32(block(channel), rd32(channel + kListPhysical));
    if (rd32(channel + kIndex) == 1) wr32(kDigitalControl, rd32(channel + kDigital));
    g_ecx = channel;
    vavodo_call_args(sub_0013291A, 0x00132B13, {rd8(channel + kFirst), rd8(channel + kCount), 1, 1});
    lower_irql(g, 0x00132B14);
    vavodo_ret();
}

// Stop, reset and empty the queue (reset the played count); ecx = the channel.
void sub_00132B82() {
    const uint32_t channel = g_ecx, reset_count = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x00132B83);
    g_ecx = channel;
    vavodo_call(sub_001328EB, 0x00132B84);
    g_ecx = channel;
    vavodo_call(sub_00132B10, 0x00132B85);
    g_ecx = channel;
    vavodo_call_args(sub_0013291A, 0x00132B86, {0, 0, 1, 1});
    wr32(channel + kChannelFlags, rd32(channel + kChannelFlags) & ~2u);
    if (reset_count != 0) {
        wr32(channel + kPlayed, 0);
        wr32(channel + kPosition, 0);
    }
    lower_irql(g, 0x00132B87);
    vavodo_ret(4);
}

// Start (byte position, -1 keeps it); ecx = the channel.
void sub_00132BD0() {
    const uint32_t channel = g_ecx, position = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x00132BD1);
    if (rd16(block(channel) + 6) & 1) {
        g_ecx = channel;
        vavodo_call(sub_00132B10, 0x00132BD2);
    }
    if (position != 0xFFFFFFFF) {
        g_ecx = channel;
        vavodo_call_args(sub_001329DB, 0x00132BD3, {position});
    }
    wr8(block(channel) + 0x0B, 0x1D);
    lower_irql(g, 0x00132BD4);
    vavodo_ret(4);
}

// Open (flags, callback, context); ecx = the channel. eax = HRESULT.
void sub_00132C2A() {
    const uint32_t channel = g_ecx;
    const uint32_t flags = vavodo_arg(0), callback = vavodo_arg(1), context = vavodo_arg(2);
    const IrqlGuard g = raise_irql(0x00132C2B);
    wr32(channel + kChannelFlags, flags);
    wr32(channel + kCallback, callback);
    wr32(channel + kContext, context);
    uint32_t status = 0;
    vavodo_call_args(sub_0012BADB, 0x00132C2C, {256, 4096, 4, 1});
    wr32(channel + kList, g_eax);
    if (g_eax == 0) {
        status = kStatusNoMemory;
    } else {
        wr32(channel + kListPhysical, vavodo_kernel_call(kSlotPhysicalAddress, 0x00132C2D, {rd32(channel + kList)}));
        if (flags & 1) {
            vavodo_call_args(sub_0012BADB, 0x00132C2E, {8192, 4096, 4, 1});
            wr32(channel + kBuffer, g_eax);
            if (g_eax == 0) status = kStatusNoMemory;
        }
    }
    if (status == 0) {
        g_ecx = channel;
        vavodo_call(sub_00132B10, 0x00132C2F);
    }
    lower_irql(g, 0x00132C30);
    g_eax = status;
    vavodo_ret(12);
}

// Close: stop and empty, free the list and the buffer; ecx = the channel.
void sub_00132CCC() {
    const uint32_t channel = g_ecx;
    vavodo_call_args(sub_00132B82, 0x00132CCD, {1});
    for (uint32_t field : {kList, kBuffer})
        if (const uint32_t memory = rd32(channel + field)) vavodo_call_args(sub_0012BB2A, 0x00132CCE, {memory});
    wr32(channel + kList, 0);
    wr32(channel + kListPhysical, 0);
    wr32(channel + kBuffer, 0);
    vavodo_ret();
}

// One descriptor finished; ecx = the channel.
void sub_00132D1A() {
    const uint32_t channel = g_ecx;
    const uint32_t count = rd8(channel + kCount), first = rd8(channel + kFirst);
    if (count != 0) {
        const uint32_t descriptor = rd32(channel + kList) + 8 * first;
        wr32(channel + kPlayed, rd32(channel + kPlayed) + rd16(descriptor + 4));
        if (queue_mode(channel) && count < 3) {
            g_ecx = channel;
            vavodo_call_args(sub_00132B82, 0x00132D1B, {0});
        } else {
            g_ecx = channel;
            vavodo_call_args(sub_0013291A, 0x00132D1C, {first + 1, queue_mode(channel) ? count - 1 : count, 0, 0});
        }
        if (const uint32_t callback = rd32(channel + kCallback)) {
            vavodo_push32(rd32(channel + kContext));
            vavodo_icall(callback, 0x00132D1D);
        }
    }
    vavodo_ret();
}

// Interrupt body; ecx = the controller. eax = the completed-channel mask.
void sub_00132D71() {
    const uint32_t controller = g_ecx;
    const uint32_t s = rd32(kGlobalStatus) & 0x51;
    uint32_t mask = 0;
    if (s != 0) {
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t channel = rd32(controller + 4 * i);
            if ((s & rd32(kInterruptBits + 4 * i)) == 0 || channel == 0) continue;
            const uint32_t status_at = block(channel) + 6;
            const uint16_t status = rd16(status_at);
            if (status & 8) {
                mask |= 1u << i;
                if (rd32(controller + kFlags) & 1) {
                    g_ecx = channel;
                    vavodo_call(sub_00132D1A, 0x00132D72);
                } else {
                    wr8(controller + kPending + 2 * i, static_cast<uint8_t>(rd8(controller + kPending + 2 * i) + 1));
                }
            }
            wr16(status_at, status);
        }
        if ((rd32(controller + kFlags) & 1) == 0 && (mask & 3) != 0)
            vavodo_kernel_call(kSlotInsertDpc, 0x00132D73, {controller + kDpc, 0, 0});
        wr32(kGlobalStatus, s & ~1u);
    }
    g_eax = mask;
    vavodo_ret();
}

// DPC body: claim the pending completions and service them until none are
// left; ecx = the controller.
void sub_00132E45() {
    const uint32_t controller = g_ecx;
    bool any;
    do {
        vavodo_kernel_call(kSlotSynchronize, 0x00132E46, {kInterruptObject, 0x00132A09, controller});
        any = false;
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t claimed = controller + kPending + 2 * i + 1;
            if (rd8(claimed) == 0) continue;
            any = true;
            const uint32_t channel = rd32(controller + 4 * i);
            while (rd8(claimed) != 0) {
                if (channel != 0) {
                    g_ecx = channel;
                    vavodo_call(sub_00132D1A, 0x00132E47);
                }
                wr8(claimed, static_cast<uint8_t>(rd8(claimed) - 1));
            }
        }
    } while (any);
    vavodo_ret();
}

// Interrupt service routine (interrupt object, controller): al = handled.
void sub_00132E9E() {
    g_ecx = vavodo_arg(1);
    vavodo_call(sub_00132D71, 0x00132E9F);
    g_eax = g_eax != 0 ? 1 : 0;
    vavodo_ret(8);
}

// DPC routine (DPC, controller, two arguments).
void sub_00132EAF() {
    g_ecx = vavodo_arg(1);
    vavodo_call(sub_00132E45, 0x00132EB0);
    vavodo_ret(16);
}

// Destroy channel (index); ecx = the controller.
void sub_00132EBB() {
    const uint32_t controller = g_ecx, index = vavodo_arg(0);
    if (const uint32_t channel = rd32(controller + 4 * index)) {
        g_ecx = channel;
        vavodo_call(sub_00132CCC, 0x00132EBC);
        vavodo_call_args(sub_0012BBAA, 0x00132EBD, {channel});
        wr32(controller + 4 * index, 0);
    }
    vavodo_ret(4);
}

// Controller shutdown; ecx = the controller.
void sub_00132EFA() {
    const uint32_t controller = g_ecx;
    const IrqlGuard g = raise_irql(0x00132EFB);
    if (rd32(kInterruptObject) != 0) {
        vavodo_kernel_call(kSlotDisconnectInterrupt, 0x00132EFC, {kInterruptObject});
        wr32(kInterruptObject, 0);
    }
    if (rd16(controller + kDpc) == 19) {
        vavodo_kernel_call(kSlotRemoveDpc, 0x00132EFD, {controller + kDpc});
        wr16(controller + kDpc, static_cast<uint16_t>(~19u));
    }
    if (rd32(controller + kShutdownRecord) != 0) {
        vavodo_kernel_call(kSlotShutdownNotification, 0x00132EFE, {controller + kShutdownRecord, 0});
        wr32(controller + kShutdownRecord, 0);
    }
    for (uint32_t i = 0; i < 2; i++) {
        g_ecx = controller;
        vavodo_call_args(sub_00132EBB, 0x00132EFF, {i});
    }
    lower_irql(g, 0x00132F00);
    vavodo_ret();
}

// Shutdown notification (record): the controller's shutdown.
void sub_00132F69() {
    g_ecx = vavodo_arg(0) - kShutdownRecord;
    vavodo_call(sub_00132EFA, 0x00132F6A);
    vavodo_ret(4);
}

// Shutdown, then forget the controller; ecx = the controller.
void sub_00132F78() {
    vavodo_call(sub_00132EFA, 0x00132F79);
    wr32(kAc97Global, 0);
    vavodo_ret();
}

// Controller start (mode flags); ecx = the controller. eax = HRESULT.
void sub_00132F85() {
    const uint32_t controller = g_ecx, flags = vavodo_arg(0);
    auto finish = [](uint32_t status) {
        g_eax = status;
        vavodo_ret(4);
    };
    wr32(controller + kFlags, flags);
    vavodo_call(sub_00132852, 0x00132F86);
    if (g_eax == 0) return finish(kStatusCodecNotReady);
    vavodo_call(sub_001328D3, 0x00132F87);
    if (g_eax != 0) return finish(kStatusFail);
    for (uint32_t i = 0; i < 2; i++) wr8(kBusMaster + rd32(kBlockOffsets + 4 * i) + 0x0B, 2);
    if ((flags & 1) == 0) vavodo_kernel_call(kSlotInitDpc, 0x00132F88, {controller + kDpc, 0x00132EAF, controller});
    const uint32_t mark = g_esp;
    const uint32_t irql = vavodo_locals(4, 4);
    const uint32_t vector = vavodo_kernel_call(kSlotInterruptVector, 0x00132F89, {6, irql});
    vavodo_kernel_call(kSlotInitInterrupt, 0x00132F8A,
                       {kInterruptObject, 0x00132E9E, controller, vector, rd8(irql), 0, 1});
    vavodo_locals_release(mark);
    if ((vavodo_kernel_call(kSlotConnectInterrupt, 0x00132F8B, {kInterruptObject}) & 0xFF) == 0)
        return finish(kStatusFail);
    vavodo_call_args(sub_001328B6, 0x00132F8C, {1, 0x0000});
    if (g_eax == 0) return finish(kStatusFail);
    vavodo_call_args(sub_001328B6, 0x00132F8D, {12, 0x0808});
    if (g_eax == 0) return finish(kStatusFail);
    wr32(controller + kShutdownRecord, 0x00132F69);
    vavodo_kernel_call(kSlotShutdownNotification, 0x00132F8E, {controller + kShutdownRecord, 1});
    finish(0);
}

// The AC97 step of the processor start-up; ecx = the audio-hardware object.
// eax = the first failure, or 0.
void sub_00131FCA() {
    const uint32_t device = g_ecx, controller = device + 20;
    const uint32_t buffers = rd32(kMemoryBlocks + 16 * 1 + 4);
    auto finish = [](uint32_t status) {
        g_eax = status;
        vavodo_ret();
    };
    auto failed = [] { return static_cast<int32_t>(g_eax) < 0; };
    g_ecx = controller;
    vavodo_call_args(sub_00132F85, 0x00131FCB, {1});
    if (failed()) return finish(g_eax);
    for (uint32_t i = 0; i < 2; i++) {
        g_ecx = controller;
        vavodo_call_args(sub_00132A17, 0x00131FCC, {i, 0});
        if (failed()) return finish(g_eax);
        g_ecx = rd32(controller + 4 * i);
        vavodo_call_args(sub_00132C2A, 0x00131FCD, {0, 0, 0});
        if (failed()) return finish(g_eax);
        if (i == 0) {
            g_ecx = rd32(controller);
            vavodo_call_args(sub_00132A7F, 0x00131FCE, {buffers, 0x2000});
        }
    }
    const bool digital = (rd8(rd32(device + 4) + 10) & 1) != 0;
    const uint32_t channel1 = rd32(controller + 4);
    g_ecx = channel1;
    vavodo_call_args(sub_00132A7F, 0x00131FCF, {digital ? buffers + 0x2000 : buffers, digital ? 0x4000u : 0x2000u});
    g_ecx = channel1;
    vavodo_call_args(sub_001329AA, 0x00131FD0, {digital ? 0x02000002u : 0x02000000u});
    finish(0);
}
