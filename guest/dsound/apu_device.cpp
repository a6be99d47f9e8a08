// The audio-hardware object and the audio processor's start-up: reset to
// the stopped state, the sixteen contiguous memory blocks, the global
// front-end and setup-engine registers, the voice-processor bases, the
// front-end synchronisation and the control-register setters.
//
// ApuDevice: +0 vtable, +4 settings (referenced), +8 the shared heap
// (referenced), +12 global-processor program object, +16 encode-processor
// image object, +20 the embedded Ac97Device.
#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kVtApuDevice = 0x00185244, kAc97Global = 0x00134708;
const uint32_t kSettings = 4, kHeap = 8, kProgram = 12, kEncodeImage = 16, kAc97 = 20;
const uint32_t kAc97Size0 = 0x00134078, kAc97Size1 = 0x0013407C, kMixBinTable = 0x001338E8;
const uint32_t kTimingValue = 0x00134080, kTimingGuard = 0x00134930;

const uint32_t kInterruptEnable = 0xFE801004, kFrontEnd = 0xFE801100, kSetupEngine = 0xFE802000;
const uint32_t kRegister1510 = 0xFE801510;

uint32_t block(uint32_t k) { return kMemoryBlocks + 16 * k; }
uint32_t method(uint32_t m) { return 0xFE820000 + m; }

void stall(uint32_t microseconds, uint32_t return_address) {
    vavodo_kernel_call(kSlotStall, return_address, {microseconds});
}

// A read-modify-write of a control register inside the IRQL guard.
template <typename Change>
void change_register(uint32_t reg, Change change, uint32_t return_address) {
    const IrqlGuard g = raise_irql(return_address);
    apu_write(reg, change(apu_read(reg)));
    lower_irql(g, return_address + 1);
}

void call_setter(vavodo_fn setter, uint32_t value, uint32_t return_address) {
    vavodo_call_args(setter, return_address, {value});
}

// Release through virtual slot 2, the object as the stack argument.
void release(uint32_t object, uint32_t return_address) {
    vavodo_icall_args(rd32(rd32(object) + 8), return_address, {object});
}

}  // namespace

// Add a reference (object or 0): virtual slot 1 of a non-null object.
// eax = the object.
void sub_0012E2E5() {
    const uint32_t object = vavodo_arg(0);
    if (object != 0) {
        vavodo_icall_args(rd32(rd32(object) + 4), 0x0012E2E6, {object});
    }
    g_eax = object;
    vavodo_ret(4);
}

// Interrupt enable, bit 0 (on).
void sub_00132083() {
    const uint32_t on = vavodo_arg(0) != 0;
    change_register(kInterruptEnable, [on](uint32_t v) { return (v & ~1u) | on; }, 0x00132084);
    vavodo_ret(4);
}

// Register 0x1510, bit 0 (on).
void sub_001320BA() {
    const uint32_t on = vavodo_arg(0) != 0;
    change_register(kRegister1510, [on](uint32_t v) { return (v & ~1u) | on; }, 0x001320BB);
    vavodo_ret(4);
}

// Front-end control (mode): 0 halted, 1 free-running, 2 / 3 set / clear
// 0x1007; other modes write the value back unchanged.
void sub_001320F1() {
    const uint32_t mode = vavodo_arg(0);
    change_register(kFrontEnd, [mode](uint32_t v) {
        switch (mode) {
        case 0: return (v & ~0xE0u) | 0x80;
        case 1: return v & ~0xE0u;
        case 2: return v | 0x1007;
        case 3: return v & ~0x1007u;
        default: return v;
        }
    }, 0x001320F2);
    vavodo_ret(4);
}

// Setup-engine control (mode): 0-3 the counting bits 3-4, 4 / 5 set / clear
// bits 0-2; other modes write the value back unchanged.
void sub_0013214C() {
    const uint32_t mode = vavodo_arg(0);
    change_register(kSetupEngine, [mode](uint32_t v) {
        const uint32_t counting[] = {0, 0x08, 0x10, 0x18};
        if (mode < 4) return (v & ~0x18u) | counting[mode];
        if (mode == 4) return v | 7;
        if (mode == 5) return v & ~7u;
        return v;
    }, 0x0013214D);
    vavodo_ret(4);
}

// Setup-engine timing, from the lazily set static N = 2048.
void sub_001322A1() {
    if ((rd32(kTimingGuard) & 1) == 0) {
        wr32(kTimingGuard, rd32(kTimingGuard) | 1);
        wr32(kTimingValue, 2048);
    }
    const uint32_t n = rd32(kTimingValue);
    const uint32_t writes[][2] = {
        {0xFE802008, n},     {0xFE80200C, 0},     {0xFE802010, n},     {0xFE802014, n / 2},
        {0xFE802018, n - 1}, {0xFE80201C, 0},     {0xFE802020, 0x600}, {0xFE802024, 0x100},
        {0xFE802028, 0x100}, {0xFE80402C, 0x600}, {0xFE80403C, 0x3800},
    };
    for (const auto& w : writes) apu_write(w[0], w[1]);
    vavodo_ret();
}

// Global front-end and setup-engine registers; ecx = the device.
void sub_001323FF() {
    const uint32_t first[][2] = {
        {0xFE801004, 0xD8}, {0xFE801100, 0x88},     {0xFE802000, 0}, {0xFE801500, 0},
        {0xFE801504, 0x8000}, {0xFE801508, 0x800040}, {0xFE80150C, 0},
    };
    for (const auto& w : first) apu_write(w[0], w[1]);
    vavodo_call(sub_001322A1, 0x00132400);
    const uint32_t then[][2] = {
        {0xFE801104, 0xFF}, {0xFE801108, 0x3F},      {0xFE80111C, 0x7F}, {0xFE801124, 0x1FFF},
        {0xFE801138, 0x7FF}, {0xFE801158, 0x20},     {0xFE80112C, 0},    {0xFE801130, 0x8000000},
        {0xFE801140, 0},     {0xFE801144, 0x8000000}, {0xFE801150, 0},    {0xFE801154, 0x8000000},
    };
    for (const auto& w : then) apu_write(w[0], w[1]);
    call_setter(sub_001320BA, 0, 0x00132401);
    call_setter(sub_001320F1, 1, 0x00132402);
    call_setter(sub_001320F1, 2, 0x00132403);
    call_setter(sub_0013214C, 4, 0x00132404);
    vavodo_ret();
}

// Voice-processor bases and front-end defaults; ecx = the device.
void sub_00131C4D() {
    wait_free_space(32, false);
    const uint32_t descriptors = rd32(block(3));
    for (uint32_t k = 0; k < 256; k++) wr32(descriptors + 128 * k + 124, k);
    const uint32_t bases[][2] = {{0xFE80202C, 3}, {0xFE802038, 7}, {0xFE80203C, 8},
                                 {0xFE802030, 5}, {0xFE802034, 6}, {0xFE80115C, 4}};
    for (const auto& b : bases) apu_write(b[0], rd32(block(b[1]) + 4));
    for (uint32_t m : {0x2A4u, 0x2B0u, 0x2A0u, 0x2A8u, 0x2ACu}) apu_write(method(m), 0xFFF);
    apu_write(method(0x804), 0x7FF);
    apu_write(method(0x808), rd32(block(11) + 4));
    const uint32_t bins = rd32(kMixBinTable);
    apu_write(method(0x2C0), (rd32(bins + 24) & 31) << 24 | (rd32(bins + 16) & 31) << 16 |
                                 (rd32(bins + 8) & 31) << 8 | (rd32(bins) & 31));
    vavodo_ret();
}

// Front-end synchronisation (request); inside the IRQL guard. 0: the free
// space (bits 0-1 clear) after method 0x10C := 1. Otherwise the front-end
// control masked when it is not free-running, 0 when the setup engine is
// not counting, else a notifier-armed wait of up to 667 polls: 0 when the
// notifier completed, -1 when not.
void sub_0013264A() {
    const uint32_t request = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0013264B);
    uint32_t result = 0;
    if (request == 0) {
        const uint32_t space = wait_free_space(4, false);
        apu_write(method(0x10C), 1);
        result = space & ~3u;
    } else if (const uint32_t front = apu_read(kFrontEnd); (front & 0xE0) != 0) {
        result = front & 0xFFFF00E0;
    } else if ((apu_read(kSetupEngine) & 0x18) == 0) {
        result = 0;
    } else {
        wait_free_space(4, false);
        apu_write(method(0x10C), 0);
        if (rd32(block(4)) == 0) {
            stall(667, 0x0013264C);
        } else {
            // The notifier range {block 4, one entry} on the guest stack.
            const uint32_t mark = g_esp;
            const uint32_t range = vavodo_locals(8, 4);
            wr32(range, rd32(block(4)));
            wr32(range + 4, 1);
            g_ecx = range;
            vavodo_call(sub_0012D17C, 0x0013264D);
            apu_write(method(0x104), 2);
            bool done = false;
            for (int poll = 0; poll < 667 && !done; poll++) {
                g_ecx = range;
                vavodo_call_args(sub_0012ECAF, 0x0013264E, {0});
                done = g_eax != 0;
                if (!done) stall(1, 0x0013264F);
            }
            g_ecx = range;
            vavodo_call(sub_0012D17C, 0x00132650);
            vavodo_locals_release(mark);
            result = done ? 0 : 0xFFFFFFFF;
        }
    }
    lower_irql(g, 0x00132651);
    g_eax = result;
    vavodo_ret(4);
}

// Reset to the stopped state; ecx = the device.
void sub_00132746() {
    const uint32_t device = g_ecx;
    vavodo_call_args(sub_0013264A, 0x00132747, {1});
    call_setter(sub_00132083, 0, 0x00132748);
    call_setter(sub_001320BA, 0, 0x00132749);
    call_setter(sub_001320F1, 0, 0x0013274A);
    call_setter(sub_0013214C, 0, 0x0013274B);
    for (uint32_t reg : {0xFE802054u, 0xFE802060u, 0xFE80206Cu, 0xFE802058u, 0xFE802064u, 0xFE802070u, 0xFE80205Cu,
                         0xFE802068u, 0xFE802074u})
        apu_write(reg, 0xFFFF);
    apu_write(0xFE83FFFC, 0);
    apu_write(0xFE85FFFC, 1);
    g_ecx = device + kAc97;
    vavodo_call(sub_00132EFA, 0x0013274C);
    vavodo_ret();
}

// One memory block (record, alignment, protection): contiguous, zeroed.
// eax = 0, or 0x8007000E.
void sub_00132262() {
    const uint32_t record = vavodo_arg(0), alignment = vavodo_arg(1), protection = vavodo_arg(2);
    vavodo_call_args(sub_0012BADB, 0x00132263, {rd32(record + 8), alignment, protection, 1});
    const uint32_t va = g_eax;
    wr32(record, va);
    if (va != 0) {
        wr32(record + 4, vavodo_kernel_call(kSlotPhysicalAddress, 0x00132264, {va}));
        g_eax = 0;
    } else {
        g_eax = kStatusNoMemory;
    }
    vavodo_ret(12);
}

// The base size of the encode processor's image memory.
void sub_00133064() {
    g_eax = 0xF458;
    vavodo_ret();
}

// The sixteen memory blocks, each block's spare page tail lent to the shared
// heap (created here when there is none); ecx = the device. eax = HRESULT.
void sub_001324CA() {
    const uint32_t device = g_ecx;
    uint32_t heap = rd32(kSoundHeap);
    if (heap == 0) {
        vavodo_call_args(sub_0012BB42, 0x001324CB, {kTagObject, 28, 0});
        heap = g_eax;
        if (heap == 0) {
            g_eax = kStatusNoMemory;
            vavodo_ret();
            return;
        }
        wr32(heap, kVtHeap);
        wr32(heap + 4, 1);
        for (uint32_t list : {8u, 0x10u}) {
            wr32(heap + list, heap + list);
            wr32(heap + list + 4, heap + list);
        }
        wr32(heap + 0x18, 0);
        wr32(kSoundHeap, heap);
    } else {
        vavodo_call_args(sub_0012E2E5, 0x001324CC, {heap});
        heap = g_eax;
    }
    wr32(device + kHeap, heap);
    vavodo_call(sub_00133064, 0x001324CD);
    const uint32_t encode_span = 4 * 0x1000 + g_eax;
    const uint32_t ac97_bytes = rd32(kAc97Size0) + rd32(kAc97Size1);
    const uint32_t sizes[16] = {0x2000, ac97_bytes, 4, 0x8000, 0x4020, 0x4000, 0x10000, 0x2000,
                                0x2000, 16, (ac97_bytes >> 9) & ~7u, 0x1000, 0xC000, 0x1060,
                                encode_span & ~0xFFFu, (encode_span >> 9) & ~7u};
    const uint32_t alignments[16] = {0x1000, 0x1000, 0x1000, 0x8000, 0x4000, 0x4000, 0x4000, 0x4000,
                                     0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000};
    uint32_t status = 0;
    for (uint32_t k = 0; k < 16 && static_cast<int32_t>(status) >= 0; k++) {
        const uint32_t record = block(k);
        wr32(record + 8, sizes[k]);
        vavodo_call_args(sub_00132262, 0x001324CE, {record, alignments[k], 4});
        status = g_eax;
        if (static_cast<int32_t>(status) < 0) break;
        const uint32_t size = rd32(record + 8);
        g_ecx = heap;
        vavodo_call_args(sub_00130A7B, 0x001324CF, {rd32(record), (size + 0xFFF) & ~0xFFFu, size});
        wr32(record + 12, g_eax == 0 ? 1 : 0);
    }
    g_eax = status;
    vavodo_ret();
}

// Store ecx as the AC97 device's address. eax = ecx.
void sub_0013281D() {
    wr32(kAc97Global, g_ecx);
    g_eax = g_ecx;
    vavodo_ret();
}

// Constructor (settings); ecx = the object. eax = the object.
void sub_00132337() {
    const uint32_t device = g_ecx, settings = vavodo_arg(0);
    wr32(device, kVtApuDevice);
    wr32(kAc97Global, device + kAc97);
    vavodo_call_args(sub_0012E2E5, 0x00132338, {settings});
    wr32(device + kSettings, g_eax);
    g_eax = device;
    vavodo_ret(4);
}

// Destructor body; ecx = the object. Owned blocks are freed; blocks whose
// tails went to the heap are only forgotten.
void sub_0013235A() {
    const uint32_t device = g_ecx;
    wr32(device, kVtApuDevice);
    if (const uint32_t program = rd32(device + kProgram)) {
        g_ecx = program;
        vavodo_call(sub_0012C1C6, 0x0013235B);
        vavodo_call_args(sub_0012BBAA, 0x0013235C, {program});
        wr32(device + kProgram, 0);
    }
    if (const uint32_t image = rd32(device + kEncodeImage)) {
        g_ecx = image;
        vavodo_call(sub_001331FD, 0x0013235D);
        vavodo_call_args(sub_0012BBAA, 0x0013235E, {image});
        wr32(device + kEncodeImage, 0);
    }
    for (uint32_t k = 0; k < 16; k++) {
        const uint32_t record = block(k);
        if (rd32(record + 12) != 0 && rd32(record) != 0) vavodo_call_args(sub_0012BB2A, 0x0013235F, {rd32(record)});
        wr32(record, 0);
        wr32(record + 4, 0);
        wr32(record + 8, 0);
    }
    for (uint32_t field : {kSettings, kHeap}) {
        if (const uint32_t object = rd32(device + field)) release(object, 0x00132360);
        wr32(device + field, 0);
    }
    g_ecx = device + kAc97;
    vavodo_call(sub_00132F78, 0x00132361);
    vavodo_ret();
}

// Deleting destructor (flags: bit 0 frees the object); ecx = the object.
void sub_0013272B() {
    const uint32_t device = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_0013235A, 0x0013272C);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, 0x0013272D, {device});
    g_eax = device;
    vavodo_ret(4);
}

// The two signal processors' set-up, then 10 ms for them to settle; ecx =
// the device.
void sub_0013231B() {
    const uint32_t device = g_ecx;
    vavodo_call(sub_00131D1E, 0x0013231C);
    g_ecx = device;
    vavodo_call(sub_00131E47, 0x0013231D);
    stall(10000, 0x0013231E);
    vavodo_ret();
}

// Start-up, in its fixed order; ecx = the device. eax = HRESULT (the AC97
// start's result when it fails).
void sub_001327C3() {
    const uint32_t device = g_ecx;
    vavodo_call(sub_00132746, 0x001327C4);
    g_ecx = device;
    vavodo_call(sub_001324CA, 0x001327C5);
    if (static_cast<int32_t>(g_eax) < 0) return vavodo_ret();
    g_ecx = device;
    vavodo_call(sub_001323FF, 0x001327C6);
    g_ecx = device;
    vavodo_call(sub_00131C4D, 0x001327C7);
    g_ecx = device;
    vavodo_call(sub_00131FCA, 0x001327C8);
    const uint32_t status = g_eax;
    if (static_cast<int32_t>(status) < 0) return vavodo_ret();
    g_ecx = device;
    vavodo_call(sub_0013231B, 0x001327C9);
    call_setter(sub_0013214C, 1, 0x001327CA);
    for (uint32_t channel : {4u, 0u}) {
        g_ecx = rd32(device + kAc97 + channel);
        vavodo_call_args(sub_00132BD0, 0x001327CB, {0xFFFFFFFF});
    }
    g_eax = status;
    vavodo_ret();
}
