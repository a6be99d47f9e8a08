// GPU start-up: hooks the interrupt and the shutdown notification, reads
// the GPU's identity and clocks, lays out instance memory, programs the
// timer, the CRTC, the overlay, the FIFO and the graphics engine, and
// enables the interrupts. The sequence is the console's, register by
// register, since the emulation reads some of these words back.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

// An index and data pair: the byte written at the first address selects which register the second
// one reaches. The vertical-blank routine saves the index on entry and puts it back on exit, so a
// blank that falls between the two accesses does not redirect the data byte.
constexpr uint32_t kCrtcIndex = 0x6013D4, kCrtcData = 0x6013D5;

// Fills the record's stored copy only; nothing is loaded into the display here. The slot must be 0
// or 1: slot 1 covers 0x4DC to 0x7DB of the record, and kGammaPending follows at 0x7DC, so a third
// ramp would overwrite the pending flags.
void identity_ramp(uint32_t g, uint32_t slot) {
    const uint32_t ramp = g + kGammaRamps + 0x300 * slot;
    for (uint32_t i = 0; i < 256; i++) {
        wr8(ramp + i, static_cast<uint8_t>(i));
        wr8(ramp + 256 + i, static_cast<uint8_t>(i));
        wr8(ramp + 512 + i, static_cast<uint8_t>(i));
    }
}

void set_register_base(uint32_t g) {
    wr32(g + kNvBase, 0xFD000000);
    const uint32_t nv = 0xFD000000;
    // The old bits are kept and only bit 2 is added. The two writes after it mask the display and
    // timer interrupts, which stay off until vblank_interrupt_on and the alarm routines turn them
    // on.
    wr32(nv + 0x1804, rd32(nv + 0x1804) | 4);
    wr32(nv + 0x600140, 0);
    wr32(nv + 0x9140, 0);
}

void read_identity(uint32_t g) {
    const uint32_t nv = rd32(g + kNvBase);
    // The id is the upper half with its two lowest bits dropped, so an upper half of 0x02A3 is
    // stored as 0x02A0.
    wr32(g + kGpuDeviceId, (rd32(nv + 0x1800) >> 16) & ~3u);
    wr32(g + kGpuRevision, rd8(nv + 0x1808));
    wr32(g + kFramebufferSize, rd32(nv + 0x10020C));
    // The crystal rate is a constant, not a register read. read_pll multiplies by it, so this must
    // run before the clocks are read.
    wr32(g + kCrystalHz, 16666666);
}

void overlay_defaults(uint32_t nv) {
    for (uint32_t i = 0; i < 2; i++) {
        wr32(nv + 0x8910 + 4 * i, 0x1000);
        wr32(nv + 0x8918 + 4 * i, 0x1000);
        wr32(nv + 0x8938 + 4 * i, 0x100000);
        wr32(nv + 0x8940 + 4 * i, 0x100000);
        wr32(nv + 0x8930 + 4 * i, 0);
        wr32(nv + 0x8928 + 4 * i, 0xFFFFFFFF);
    }
}

// Units are 16 bytes long. The unit number comes from sub_00121187, which must have run first.
// Only the first two words are cleared here; the rest of the table was zeroed with the whole
// claim.
void context_table(uint32_t g) {
    const uint32_t nv = rd32(g + kNvBase), unit = rd32(g + kContextTableUnit);
    wr32(nv + 0x400780, unit & 0xFFFF);
    wr32(instance_unit(nv, unit), 0);
    wr32(instance_unit(nv, unit) + 4, 0);
}

void fifo_defaults(uint32_t g) {
    const uint32_t nv = rd32(g + kNvBase);
    // These two kinds of write differ: the record words are kept for later, when sub_001223EF
    // loads the delay and sub_0011E4F9 the interrupt mask, while the registers below change at
    // once.
    wr32(g + kFifoDelay, 255);
    wr32(g + kFifoWord124, 0x800000);
    wr32(g + kFifoInterruptEnable, 0x1111111);
    for (uint32_t r : {0x3210u, 0x3270u, 0x3240u, 0x3244u, 0x3058u, 0x3258u}) wr32(nv + r, 0);
    wr32(nv + 0x2504, rd32(g + kChannelDmaMask));
    for (uint32_t r : {0x2508u, 0x250Cu, 0x3228u, 0x2410u, 0x2420u}) wr32(nv + r, 0);
}

void vblank_interrupt_on(uint32_t nv) {
    // The acknowledge goes before the enable, so that on the console a blank left over from before
    // does not raise an interrupt at once.
    wr32(nv + 0x600100, 1);
    wr32(nv + 0x600140, 1);
}

// A PLL register into its four words (M, N, 1, P) and its frequency.
void read_pll(uint32_t g, uint32_t reg, uint32_t words, uint32_t hz) {
    const uint32_t v = rd32(rd32(g + kNvBase) + reg);
    const uint32_t m = v & 0xFF, n = (v >> 8) & 0xFF, p = (v >> 16) & 7;
    wr32(g + words, m);
    wr32(g + words + 4, n);
    wr32(g + words + 8, 1);
    wr32(g + words + 12, p);
    // An M of 0 gives a clock of 0 instead of a division by zero. N is at most 255, and 255 *
    // 16666666 = 4249999830 still fits in 32 bits. Example: the register value 0x00011C01 gives M
    // 1, N 28, P 1, so 466666648 >> 1 = 233333324 Hz.
    wr32(g + hz, m == 0 ? 0 : ((n * rd32(g + kCrystalHz)) >> p) / m);
}

}  // namespace

// Starts the GPU (ecx = the record): eax 1, or 0 when the interrupt cannot
// be connected or the hardware set-up fails.
void sub_0011E8FD() {
    const uint32_t g = g_ecx;
    // The kernel takes guest addresses, so the DPC routine sub_0011E240 is named by number here,
    // as sub_0011D890 is further down. The record is passed as the context, which both routines
    // read as their second argument.
    vavodo_kernel_call(kSlotInitializeDpc, 0x0011E8FE, {g + kDpc, 0x0011E240, g});
    // Builds two kernel event objects by hand: type 0 (stays signalled until reset), size 4 words,
    // signal state 1, and an empty wait list whose two links point at the list head itself. As the
    // kernel does not reset such an event after a wait, sub_00117410 clears the state before it
    // waits.
    for (uint32_t e : {g + kIdleEventOfGpu, g + kVblankEvent}) {
        wr8(e, 0);
        wr8(e + 2, 4);
        wr32(e + 4, 1);
        wr32(e + 8, e + 8);
        wr32(e + 12, e + 8);
    }
    // The base must be stored first, since read_identity and the later steps fetch it from the
    // record.
    set_register_base(g);
    read_identity(g);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(4, 4);
    wr32(local, 0);
    const uint32_t vector = vavodo_kernel_call(kSlotInterruptVector, 0x0011E8FF, {3, local});
    const uint32_t irql = rd8(local);
    vavodo_kernel_call(kSlotInitializeInterrupt, 0x0011E900, {g + kInterruptObject, 0x0011D890, g, vector, irql, 0, 1});
    // The result is a byte-sized boolean, so the upper bits of eax are ignored. Once connected,
    // the service routine may be called, but it declines for as long as kInterruptEnabled is 0.
    if ((vavodo_kernel_call(kSlotConnectInterrupt, 0x0011E901, {g + kInterruptObject}) & 0xFF) == 0) {
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    wr32(g + kShutdownRegistration, 0x0011DF60);
    wr32(g + kShutdownRegistration + 4, 0);
    vavodo_kernel_call(kSlotShutdownNotification, 0x0011E902, {g + kShutdownRegistration, 1});
    call_gpu(sub_0011E476, g, 0x0011E903);
    // eax already holds the 0 to return; only the stack local has to be released.
    if (g_eax == 0) {
        vavodo_locals_release(mark);
        vavodo_ret();
        return;
    }
    // Both swap parities get a ramp, because sub_001171A0 compares a new ramp with the slot last
    // set and stores it in the slot of the current parity.
    identity_ramp(g, 0);
    identity_ramp(g, 1);
    // The console's video status port takes a 1 here; this system has none.
    VAVODO_LOG_ONCE("[D3D] video status port 0x80C0 write at 0x0011EA29: no such port here, ignored\n");
    wr32(local, 0);
    // A read-modify-write of one PCI configuration word: the last argument is 0 to read and 1 to
    // write. The read fills the local, so bits other than 24 to 28 go back unchanged.
    vavodo_kernel_call(kSlotPciSpace, 0x0011E904, {1, 0, 0x4C, local, 4, 0});
    wr32(local, rd32(local) | 0x1F000000);
    vavodo_kernel_call(kSlotPciSpace, 0x0011E905, {1, 0, 0x4C, local, 4, 1});
    vavodo_locals_release(mark);
    // Set before sub_0011E4F9 opens the interrupts. In the other order the service routine would
    // decline an early interrupt and queue no DPC for it. The eax of 1 that sub_0011E4F9 leaves is
    // also this routine's result.
    wr32(g + kInterruptEnabled, 1);
    call_gpu(sub_0011E4F9, g, 0x0011E906);
    vavodo_ret();
}

// Sets the register base and masks the display and timer interrupts; eax 1.
void sub_0011E40A() {
    set_register_base(g_ecx);
    g_eax = 1;
    vavodo_ret();
}

// Reads the GPU's identity; eax 1.
void sub_0011E435() {
    read_identity(g_ecx);
    g_eax = 1;
    vavodo_ret();
}

// Hardware set-up (ecx = the record): clocks, timer, instance memory, CRTC,
// overlay, context pointer table and FIFO defaults; eax 1.
void sub_0011E476() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    wr32(nv + 0x1830, 0);
    wr32(nv + 0x180C, 0xF800);
    call_gpu(sub_00121020, g, 0x0011E477);
    // Only recorded here. sub_0011E4F9 writes it to the master enable, and the DPC writes it again
    // after each run, because the service routine clears that register.
    wr32(g + kInterruptEnableMask, 1);
    wr32(nv + 0x9200, 0xDE86);
    wr32(nv + 0x9210, 0x1DCD);
    // Parks the alarm at the highest low word; sub_0011E7E8 writes the real due time here.
    wr32(nv + 0x9420, 0xFFFFFFFF);
    // Instance memory has to be laid out before context_table, which needs the unit number chosen
    // there.
    call_gpu(sub_00121187, g, 0x0011E478);
    call_gpu(sub_00121285, g, 0x0011E479);
    identity_ramp(g, 0);
    overlay_defaults(nv);
    wr32(g + kCurrentContextChannel, 2);
    context_table(g);
    fifo_defaults(g);
    g_eax = 1;
    vavodo_ret();
}

// Reads the clocks and enables every unit; eax = the core clock.
void sub_00121020() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t units = rd32(nv + 0x200);
    // The old enable word is saved before all units are switched on below, otherwise it would be
    // lost.
    wr32(g + kSavedUnitEnable, units);
    if (units == 0) wr32(nv + 0x200, 0);
    wr32(g + kSavedInterruptEnable, rd32(nv + 0x140));
    wr32(nv + 0x200, 0xFFFFFFFF);
    read_pll(g, 0x680504, kMemoryPll, kMemoryClockHz);
    read_pll(g, 0x680508, kVideoPll, kVideoClockHz);
    read_pll(g, 0x680500, kCorePll, kCoreClockHz);
    g_eax = rd32(g + kCoreClockHz);
    vavodo_ret();
}

// Claims instance memory and lays out the hash table, the FIFO context
// table, the run-out area and the context pointer table.
void sub_00121187() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    wr32(g + kSavedFbConfig0, rd32(nv + 0x100200));
    wr32(g + kSavedFbConfig1, rd32(nv + 0x100204));
    wr32(g + kRamTypeCode, (rd32(nv + 0x1218) & 0x100) ? 2 : 3);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(4, 4);
    wr32(local, 0);
    // The kernel returns an address from which the claim's size is subtracted to get the base, and
    // stores through the local the offset o, which places everything below within the aperture.
    const uint32_t claimed = vavodo_kernel_call(kSlotClaimInstanceMemory, 0x00121188, {0x5000, local});
    const uint32_t o = rd32(local);
    vavodo_locals_release(mark);
    wr32(g + kInstanceBase, claimed - 0x5000);
    wr32(g + kRamhtAddress, o + 0x700000);
    // Layout from o: hash table at 0, FIFO contexts at 0x1000, run-out area at 0x1080, free units
    // from 0x10A0. With o = 0x10000 this register gets 0x3000100, the one at 0x2214 gets 0x890110,
    // and the first free unit is 0x110A.
    wr32(nv + 0x2210, ((o >> 8) & 0x1F0) | 0x3000000);
    const uint32_t ramfc = o + 0x701000, ramro = o + 0x701080;
    wr32(g + kRamfcAddress, ramfc);
    wr32(g + kRamroAddress, ramro);
    wr32(nv + 0x2214, ((ramfc >> 8) & 0x1FC) + ((ramro << 7) & 0xFE0000) + 0x10000);
    wr32(g + kNextInstanceUnit, (o + 0x10A0) >> 4);
    wr32(nv + 0x100214, rd32(nv + 0x100214) & ~1u);
    vavodo_fill(nv + kInstanceAperture + o, 0, 0x5000);
    const uint32_t unit = rd32(g + kNextInstanceUnit);
    wr32(g + kContextTableUnit, unit);
    // Reserves 8 units, 128 bytes, for the context pointer table. With o = 0x10000 the table is
    // unit 0x110A and sub_0011E320 hands out units from 0x1112.
    wr32(g + kNextInstanceUnit, unit + 8);
    vavodo_ret();
}

// CRTC and overlay set-up through the VGA index and data bytes.
void sub_00121285() {
    const uint32_t nv = rd32(g_ecx + kNvBase);
    wr8(nv + kCrtcIndex, 0x1F);
    // The lock state is read before 0x57 unlocks the extended registers, so that the end of the
    // routine can lock them again only if they were locked on entry.
    const uint8_t lock = rd8(nv + kCrtcData);
    wr8(nv + kCrtcIndex, 0x1F);
    wr8(nv + kCrtcData, 0x57);
    wr8(nv + kCrtcIndex, 0x52);
    wr8(nv + kCrtcData, static_cast<uint8_t>(rd8(nv + kCrtcData) + 4));
    for (uint32_t r : {0x8088u, 0x808Cu}) {
        // Each register holds two fields that are replaced in separate read-modify-writes, the
        // second keeping the first's result. For 0x8088 the fields start at bits 6 and 22 and
        // become 16; for 0x808C they start at bits 4 and 20 and become 64.
        const uint32_t low_mask = r == 0x8088 ? 0xFFFFF03Fu : 0xFFFFF00Fu;
        const uint32_t high_mask = r == 0x8088 ? 0xF03FFFFFu : 0xF00FFFFFu;
        wr32(nv + r, (rd32(nv + r) & low_mask) | 0x400);
        wr32(nv + r, (rd32(nv + r) & high_mask) | 0x4000000);
    }
    wr8(nv + kCrtcIndex, 0x20);
    wr8(nv + kCrtcData, 0x29);
    wr8(nv + kCrtcIndex, 0x1B);
    wr8(nv + kCrtcData, 5);
    wr32(nv + 0x600804, (rd32(nv + 0x600804) & ~7u) | 2);
    if (lock == 0) {
        wr8(nv + kCrtcIndex, 0x1F);
        wr8(nv + kCrtcData, 0x99);
    }
    vavodo_ret();
}

// This and the next three routines expose single steps to callers with ecx = the record. Start-up
// uses the same helpers directly, so a change to a helper affects both paths.
void sub_00121354() {
    overlay_defaults(rd32(g_ecx + kNvBase));
    vavodo_ret();
}

void sub_0012138A() {
    context_table(g_ecx);
    vavodo_ret();
}

void sub_001213BA() {
    fifo_defaults(g_ecx);
    vavodo_ret();
}

void sub_001216A0() {
    vblank_interrupt_on(rd32(g_ecx + kNvBase));
    vavodo_ret();
}

// (ramp slot): the identity ramp; pops 4.
void sub_0011E333() {
    identity_ramp(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// (unit count): eax = the first of that many new instance units; pops 4.
void sub_0011E320() {
    const uint32_t g = g_ecx;
    // Units are handed out in rising order and never taken back, with no limit checked: callers
    // must stay inside the 0x5000-byte claim, which leaves 1006 units after the context pointer
    // table.
    g_eax = rd32(g + kNextInstanceUnit);
    wr32(g + kNextInstanceUnit, g_eax + vavodo_arg(0));
    vavodo_ret(4);
}

// Enables the engines and interrupts (ecx = the record); eax 1.
void sub_0011E4F9() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t pulse = rd32(nv + 0x184C);
    // Drops bits 8 and 9 and then restores the word as read, so they pulse low only if they were
    // set.
    wr32(nv + 0x184C, pulse & ~0x300u);
    wr32(nv + 0x184C, pulse);
    wr32(nv + 0x200, 0xFFFFFFFF);
    wr32(nv + 0x140, rd32(g + kInterruptEnableMask));
    vblank_interrupt_on(nv);
    wr32(nv + 0x9400, 0);
    wr32(nv + 0x9410, 0);
    wr32(nv + 0x400720, 0);
    call_gpu(sub_00122470, g, 0x0011E4FA);
    // All pending graphics interrupts are acknowledged before all are enabled; the FIFO gets the
    // same treatment below.
    wr32(nv + 0x400100, 0xFFFFFFFF);
    wr32(nv + 0x400140, 0xFFFFFFFF);
    call_gpu(sub_001223EF, g, 0x0011E4FB);
    wr32(nv + 0x2100, 0xFFFFFFFF);
    wr32(nv + 0x2140, rd32(g + kFifoInterruptEnable));
    // 0xFFFFFFFF means no slot: the alarm routine then just disables the alarm. With this start
    // value sub_0011E7E8 puts an absolute alarm in slot 0 and a relative one in slot 1. The zero
    // period leaves blank counting to the display interrupt.
    wr32(g + kAlarmArmed, 0xFFFFFFFF);
    wr32(g + kCallbackSlot, 0xFFFFFFFF);
    wr32(g + kVblankPeriod, 0);
    wr32(g + kVblankPeriod + 4, 0);
    g_eax = 1;
    vavodo_ret();
}

// Resets and loads the graphics engine: debug words, the tile and
// compression mirrors, then the current context.
void sub_00122470() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    // Switching bit 12 off and on resets the graphics engine, so every register load below must
    // come after it, including the context table unit that context_table had already written.
    wr32(nv + 0x200, rd32(nv + 0x200) & ~0x1000u);
    wr32(nv + 0x200, rd32(nv + 0x200) | 0x1000);
    static const uint32_t kDebug[11] = {0,          0x118700, 0x28C3FF, 0xF3DE0479, 0, 4,
                                        0x45EAD10E, 0,        120,      64,         0};
    for (uint32_t k = 0; k < 11; k++) wr32(g + kGraphicsDebug + 4 * k, kDebug[k]);
    wr32(nv + 0x400080, 0);
    static const uint32_t kDebugRegisters[10] = {0x400084, 0x400880, 0x40008C, 0x400090, 0x400094,
                                                 0x400B80, 0x400B84, 0x400098, 0x40009C, 0x400B88};
    // Word 0 of the table has no entry here, as its register was cleared above. The registers are
    // not in address order: word 1 goes to 0x400084, word 2 to 0x400880.
    for (uint32_t k = 0; k < 10; k++) wr32(nv + kDebugRegisters[k], rd32(g + kGraphicsDebug + 4 + 4 * k));
    wr32(nv + 0x400780, rd32(g + kContextTableUnit) & 0xFFFF);
    call_gpu(sub_0012142B, g, 0x00122471);
    for (uint32_t k = 0; k < 8; k++) {
        static const uint32_t kOrder[3][2] = {{0x4, 0x30}, {0x8, 0x50}, {0x0, 0x10}};
        for (const auto& w : kOrder) {
            // Each value goes both to a graphics register and through the RDI port. For k = 2 and
            // the first pair, 0x100264 is copied to 0x400924 and to index 0xEA0038. The fourth
            // word of each 16-byte entry is not copied.
            const uint32_t v = rd32(nv + 0x100240 + w[0] + 16 * k);
            wr32(nv + 0x400900 + w[0] + 16 * k, v);
            rdi_write(nv, 0xEA0000 + w[1] + 4 * k, v);
        }
    }
    for (uint32_t j = 0; j < 8; j++) {
        const uint32_t v = rd32(nv + 0x100300 + 4 * j);
        wr32(nv + 0x400980 + 4 * j, v);
        rdi_write(nv, 0xEA0090 + 4 * j, v);
    }
    static const uint32_t kConfig[3][3] = {{0x4009A0, 0x100324, 0xEA000C},
                                           {0x4009A4, 0x100200, 0xEA0000},
                                           {0x4009A8, 0x100204, 0xEA0004}};
    for (const auto& c : kConfig) {
        const uint32_t v = rd32(nv + c[1]);
        wr32(nv + c[0], v);
        rdi_write(nv, c[2], v);
    }
    for (uint32_t r : {0x40014Cu, 0x400150u, 0x400154u, 0x400158u}) wr32(nv + r, 0);
    wr32(nv + 0x400144, 0x10000000);
    wr32(nv + 0x400764, 0x8000000);
    // During start-up this is channel 2, as set by sub_0011E476.
    call_gpu_args(sub_001222CC, g, 0x00122472, {rd32(g + kCurrentContextChannel)});
    vavodo_ret();
}

// Resets the FIFO and parks it on channel 1.
void sub_001223EF() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    wr32(nv + 0x3224, 0xF0078);
    wr32(nv + 0x2044, 0x101FFFF);
    wr32(nv + 0x2040, rd32(g + kFifoDelay) & 0x3FF);
    // 0x3200, 0x3250 and 0x2500 are held at 0 while the channel is changed and are written again
    // only afterwards.
    for (uint32_t r : {0x2500u, 0x3000u, 0x3050u, 0x3200u, 0x3250u, 0x3220u}) wr32(nv + r, 0);
    call_gpu_args(sub_001214A3, g, 0x001223F0, {1});
    wr32(nv + 0x3210, 0);
    wr32(nv + 0x3270, 0);
    wr32(nv + 0x3250, 1);
    wr32(nv + 0x3200, 1);
    // Raised and lowered at once, so it ends at 0 while 0x3250 and 0x3200 stay at 1.
    wr32(nv + 0x2500, 1);
    wr32(nv + 0x2500, 0);
    vavodo_ret();
}
