// The push buffer: the ring of NV2A commands every writer of the library
// appends to, the reservation of room in it (make-space) and the small
// writers built on that, the allocation of the ring and its fence ring.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

uint32_t unwrapped(uint32_t position, uint32_t put, uint32_t wrap_size) {
    return position < put ? position + wrap_size : position;
}

}  // namespace

// Make-space (minimum, wanted): pops 8; eax = the new Put. While recording
// only the overflow grows and Put rewinds; otherwise wrap when the end is
// near, wait once for the GPU to leave the region, fence and kick.
void sub_0011AA20_gen() {
    const uint32_t minimum = vavodo_arg(0), wanted = vavodo_arg(1);
    const uint32_t d = device();
    if (rd32(d + kStateFlags) & kRecording) {
        const uint32_t data = rd32(rd32(d + kRecordingBuffer) + 4);
        wr32(d + kRecordOverflow, rd32(d + kRecordOverflow) + rd32(d + kPut) - data);
        wr32(d + kPut, data);
        g_eax = data;
        vavodo_ret(8);
        return;
    }
    const uint32_t done = load_shared(rd32(d + kDoneTimeAddress));
    const uint32_t start = rd32(d + kPushStart), end_of_ring = rd32(d + kPushEnd);
    uint32_t get = load_shared(rd32(d + kChannelRegisters) + kDmaGet) | 0x80000000u;
    if (get < start || get >= end_of_ring)
        get = (load_shared(rd32(d + kGpuRegisters) + kCallReturn) & 0x7FFFFFFEu) | 0x80000000u;

    uint32_t put = rd32(d + kPut);
    uint32_t end = put + wanted;
    if (put + wanted + 0x4000 >= end_of_ring) {
        if (put + minimum > end_of_ring) {
            wr32(d + kWrapSize, put - start);
            wr32(put, (start & 0x0FFFFFFFu) + 1);
            if (get > put) get = start + 4;
            if (get == start) get = start + 4;
            end = start + wanted;
            put = start;
            wr32(d + kPut, put);
        } else {
            end = end_of_ring;
        }
    }

    if (put < get && get <= end) {
        // The newest make-space fence at or below half a ring ahead of Put.
        const uint32_t horizon = put + (rd32(kPushBufferSize) >> 1);
        const uint32_t newest = rd32(d + kRingIndex), mask = rd32(d + kRingMask), ring = rd32(d + kRing);
        const uint32_t wrap_size = rd32(d + kWrapSize);
        uint32_t i = newest, candidate;
        for (;;) {
            candidate = rd32(ring + kFenceRecordSize * i + kFenceTime);
            i = (i - 1) & mask;
            const uint32_t pos = unwrapped(rd32(ring + kFenceRecordSize * i + kFencePosition), put, wrap_size);
            if (pos <= horizon || i == newest || rd32(ring + kFenceRecordSize * i + kFenceTime) <= done) break;
        }
        vavodo_call_args(sub_0011A8E0, 0x0011AA21, {candidate, 8});
    }

    wr32(d + kLimit, end - 516);
    const uint32_t flags = rd32(d + kStateFlags);
    if (flags & kNoFence)
        wr32(d + kStateFlags, flags | kFenceSkipped);
    else
        vavodo_call_args(sub_0011A830, 0x0011AA22, {1});
    g_ecx = d;
    vavodo_call(sub_0011A740, 0x0011AA23);
    g_eax = rd32(d + kPut);
    vavodo_ret(8);
}

// Make-space with the default sizes; pops nothing.
void sub_0011ABA0() {
    const uint32_t kick_off = rd32(kKickOffSize);
    vavodo_call_args(sub_0011AA20, 0x0011ABA1, {kick_off >> 1, kick_off});
    vavodo_ret();
}

// ecx device; (n words): room for n words plus the slack; eax = Put; pops 4.
void sub_0011ABB0() {
    const uint32_t d = g_ecx, bytes = 4 * vavodo_arg(0);
    if (rd32(d + kPut) + bytes >= rd32(d + kLimit) + 0x200) {
        const uint32_t kick_off = rd32(kKickOffSize), need = bytes + 0x204;
        const uint32_t minimum = (kick_off >> 1) > need ? kick_off >> 1 : need;
        const uint32_t wanted = kick_off > need ? kick_off : need;
        vavodo_call_args(sub_0011AA20, 0x0011ABB1, {minimum, wanted});
    }
    g_eax = rd32(d + kPut);
    vavodo_ret(4);
}

// ecx header, edx value: appends the pair; eax = the new Put, ecx and edx
// unchanged. The hottest writer: the fast path is one compare and two stores.
void sub_00114AF0() {
    const uint32_t header = g_ecx, value = g_edx;
    uint32_t put = rd32(kDevice + kPut);
    while (put + 8 >= rd32(kDevice + kLimit)) {
        vavodo_call(sub_0011ABA0, 0x00114AF1);
        put = rd32(kDevice + kPut);
    }
    wr32(put, header);
    wr32(put + 4, value);
    put += 8;
    wr32(kDevice + kPut, put);
    g_eax = put;
    g_ecx = header;
    g_edx = value;
    vavodo_ret();
}

// ecx device: allocates the ring (contiguous) and its fence ring (process
// heap); eax = 0 or out of memory; pops nothing.
void sub_0011A4B0() {
    const uint32_t d = g_ecx;
    const uint32_t size = rd32(kPushBufferSize), kick_off = rd32(kKickOffSize);
    const uint32_t start = vavodo_kernel_call(kSlotContiguousAlloc, 0x0011A4B1, {size, 0, 0x07FFFFFF, 0, 0x404});
    wr32(d + kPushStart, start);
    if (start == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret();
        return;
    }
    wr32(d + kPushEnd, start + (size & ~3u));
    wr32(d + kPut, start);
    wr32(d + kLimit, start + (kick_off & ~3u) - 516);
    wr32(d + kNextTime, 5);
    wr32(rd32(d + kDoneTimeAddress), 3);
    wr32(d + kRunTime, 3);
    uint32_t m = vavodo_div32u(size - 1, kick_off, 0x0011A4F0);
    uint32_t bits = 0;
    do {
        bits++;
        m >>= 1;
    } while (m != 0);
    // Shift counts are taken modulo 32, as the processor does.
    wr32(d + kRingMask, (1u << (bits & 31)) - 1);
    vavodo_call_args(sub_000FDDE6, 0x0011A4B2, {0x40, 12u << (bits & 31)});
    wr32(d + kRing, g_eax);
    g_eax = g_eax ? 0 : kOutOfMemory;
    vavodo_ret();
}

// ecx device: frees the ring and the fence ring; the fields stay.
void sub_0011A560() {
    const uint32_t d = g_ecx;
    if (rd32(d + kPushStart) != 0) vavodo_kernel_call(kSlotContiguousFree, 0x0011A561, {rd32(d + kPushStart)});
    if (rd32(d + kRing) != 0) vavodo_call_args(sub_000FDE03, 0x0011A562, {rd32(d + kRing)});
    vavodo_ret();
}

// (push-buffer size, kick-off size) for the next creation: eax = size,
// ecx = kick-off; pops 8.
void sub_00119730() {
    const uint32_t size = vavodo_arg(0), kick_off = vavodo_arg(1);
    wr32(kPushBufferSize, size);
    wr32(kKickOffSize, kick_off);
    g_eax = size;
    g_ecx = kick_off;
    vavodo_ret(8);
}

// Render state 136 (value): the shader-stage program, for the deferred
// flush; writes no command. eax = value, ecx = device; pops 4.
void sub_00114AC0() {
    const uint32_t value = vavodo_arg(0), d = device();
    wr32(d + kShaderStageProgram, value);
    wr32(0x001245B0, value);
    wr32(0x0012418C, rd32(0x0012418C) | 0x4000);
    g_eax = value;
    g_ecx = d;
    vavodo_ret(4);
}
