// The decoder object: creation, construction, the open of its file and ring,
// the restart of a pass, reference counting and the destructor.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace ad = audio_decoder;

namespace decoder {

bool collect_read(uint32_t object, uint32_t return_address) {
    const uint32_t mark = g_esp, done = vavodo_locals(4, 4);
    wr32(done, 0);
    vavodo_call_args(sub_000FA03E, return_address,
                     {rd32(object + ad::kFileHandle), object + ad::kReadOverlapped, done, 0});
    bool finished = true;
    uint32_t bytes = rd32(done);
    if (g_eax == 0) {
        vavodo_call(sub_000F9FD1, return_address + 1);
        if (g_eax == 996) {
            finished = false;
        } else {
            VAVODO_LOG_ONCE("[DECODER] read failed with error %u: reading ends\n", g_eax);
            bytes = 0;
            wr32(object + ad::kFlags, rd32(object + ad::kFlags) | decoder_flags::kLastReadIssued);
        }
    }
    vavodo_locals_release(mark);
    if (!finished) return false;
    wr32(object + ad::kReadOffset, rd32(object + ad::kReadOffset) + bytes);
    wr32(object + ad::kFlags, rd32(object + ad::kFlags) & ~decoder_flags::kReadInFlight);
    return true;
}

}  // namespace decoder

// (params, out): eax HRESULT; pops 8.
void sub_0014FF1E() {
    const uint32_t params = vavodo_arg(0), out = vavodo_arg(1);
    uint32_t object = guest_alloc(ad::kBytes, 0x0014FF1F);
    if (object == 0) {
        wr32(out, 0);
        g_eax = kNoMemory;
        vavodo_ret(8);
        return;
    }
    g_ecx = object;
    vavodo_call(sub_0014FE8C, 0x0014FF20);
    object = g_eax;
    g_ecx = object;
    vavodo_call_args(sub_0014F89C, 0x0014FF21, {params});
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0) {
        wr32(out, object);
    } else {
        wr32(out, 0);
        vavodo_vcall_args(object, slot::kRelease, 0x0014FF22, {object});
    }
    g_eax = result;
    vavodo_ret(8);
}

// ecx the 136 bytes: eax the object.
void sub_0014FE8C() {
    const uint32_t object = g_ecx;
    wr32(object + ad::kVtable, kDecoderVtable);
    wr32(object + ad::kSourceKind, ad::kFileSourceKind);
    vavodo_kernel_call(kSlotInitCs, 0x0014FE8D, {object + ad::kLock});
    wr32(object + ad::kParser, 0);
    for (uint32_t i = 0; i < format_info::kBytes; i += 4) wr32(object + ad::kFormatInfo + i, 0);
    wr32(object + ad::kReadRing, 0);
    wr32(object + ad::kFlags, 0);
    wr8(object + ad::kHandleBorrowed, 0);
    wr32(object + ad::kConsumedPos, 0);
    wr32(object + ad::kRefCount, 1);
    wr32(object + ad::kFileName, 0);
    for (uint32_t at = ad::kFileHandle; at < ad::kLock; at += 4) wr32(object + at, 0);
    g_eax = object;
    vavodo_ret();
}

// ecx object; (params): eax HRESULT; pops 4.
void sub_0014F89C() {
    const uint32_t object = g_ecx, params = vavodo_arg(0);
    DecoderLock lock(object, 0x0014F89D);
    wr32(object + ad::kFileName, rd32(params + open_params::kFileName));
    wr32(object + ad::kFileHandle, rd32(params + open_params::kFileHandle));
    wr32(object + ad::kStartOffset, rd32(params + open_params::kStartOffset));
    wr32(object + ad::kRingSize, rd32(params + open_params::kRingSize));
    const uint32_t name = rd32(object + ad::kFileName);
    if (name != 0) {
        vavodo_call_args(sub_000F9A92, 0x0014F89E, {name, 0x80000000u, 1, 0, 3, 0x60000000u, 0});
        wr8(object + ad::kHandleBorrowed, 0);
        wr32(object + ad::kFileHandle, g_eax);
    } else {
        wr8(object + ad::kHandleBorrowed, 1);
    }
    uint32_t result = kOk;
    if (rd32(object + ad::kFileHandle) == 0xFFFFFFFFu) {
        vavodo_call(sub_000F9FD1, 0x0014F89F);
        const uint32_t error = g_eax;
        result = static_cast<int32_t>(error) <= 0 ? error : (kWin32Facility | (error & 0xFFFF));
    }
    if (static_cast<int32_t>(result) >= 0) {
        const uint32_t ring = guest_alloc(rd32(object + ad::kRingSize), 0x0014F8A0);
        wr32(object + ad::kReadRing, ring);
        if (ring == 0) result = kNoMemory;
        if (static_cast<int32_t>(result) >= 0) {
            vavodo_vcall_args(object, slot::kRestart, 0x0014F8A1, {object});
            result = g_eax;
        }
    }
    lock.leave(0x0014F8A2);
    g_eax = result;
    vavodo_ret(4);
}

// (object): eax HRESULT; pops 4. A read still in flight is collected first:
// the new pass reuses its overlapped record.
void sub_0014FDF1() {
    const uint32_t object = vavodo_arg(0);
    DecoderLock lock(object, 0x0014FDF2);
    uint32_t polls = 0;
    while ((rd32(object + ad::kFlags) & decoder_flags::kReadInFlight) != 0 && polls < kReadWaitPolls) {
        collect_read(object, 0x0014FDF3);
        polls++;
    }
    if (polls == kReadWaitPolls) VAVODO_LOG_ONCE("[DECODER] restart: a read still in flight after %u polls\n", polls);
    wr32(object + ad::kReadOffset, rd32(object + ad::kStartOffset));
    wr32(object + ad::kConsumedPos, 0);
    wr32(object + ad::kFlags, 0);
    g_ecx = object;
    vavodo_call(sub_0014FAC8, 0x0014FDF5);
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0)
        wr32(object + ad::kFlags, rd32(object + ad::kFlags) | decoder_flags::kHeaderPending);
    lock.leave(0x0014FDF6);
    g_eax = result;
    vavodo_ret(4);
}

// ecx object: nothing. Waits for the read in flight, cancels and closes the
// file, frees the parser and the ring; the critical section stays.
void sub_0014FCEA() {
    const uint32_t object = g_ecx;
    wr32(object + ad::kVtable, kDecoderVtable);
    DecoderLock lock(object, 0x0014FCEB);
    uint32_t polls = 0;
    while ((rd32(object + ad::kFlags) & decoder_flags::kReadInFlight) != 0 && polls < kReadWaitPolls) {
        vavodo_call_args(sub_0014FB72, 0x0014FCEC, {object});
        polls++;
    }
    if (polls == kReadWaitPolls) VAVODO_LOG_ONCE("[DECODER] destructor: a read still in flight after %u polls\n", polls);
    const uint32_t handle = rd32(object + ad::kFileHandle);
    if (handle != 0) vavodo_call_args(sub_00107747, 0x0014FCED, {handle});
    if (rd8(object + ad::kHandleBorrowed) == 0) vavodo_call_args(sub_000F9C1D, 0x0014FCEE, {handle});
    if (rd32(object + ad::kParser) != 0) vavodo_call_args(sub_0015012F, 0x0014FCEF, {object + ad::kParser});
    const uint32_t ring = rd32(object + ad::kReadRing);
    if (ring != 0) guest_free(ring, 0x0014FCF0);
    lock.leave(0x0014FCF1);
    vavodo_ret();
}

// ecx holder word; (lock): eax the holder; pops 4.
void sub_0014F820() {
    const uint32_t holder = g_ecx, section = vavodo_arg(0);
    vavodo_kernel_call(kSlotEnterCs, 0x0014F821, {section});
    wr32(holder, section);
    g_eax = holder;
    vavodo_ret(4);
}

// (object): eax the new count; pops 4.
void sub_0014FD54() {
    g_eax = atomic_add32(vavodo_arg(0) + ad::kRefCount, 1) + 1;
    vavodo_ret(4);
}

// (object): eax the new count, 0 once destroyed; pops 4.
void sub_0014FEE1() {
    const uint32_t object = vavodo_arg(0);
    const uint32_t count = atomic_add32(object + ad::kRefCount, 0xFFFFFFFFu) - 1;
    if (count == 0) {
        g_ecx = object;
        vavodo_call(sub_0014FCEA, 0x0014FEE2);
        guest_free(object, 0x0014FEE3);
    }
    g_eax = count;
    vavodo_ret(4);
}
