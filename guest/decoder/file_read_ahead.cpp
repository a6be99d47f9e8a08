// The decoder's file read-ahead: the pump the streamed-audio objects call on
// every service pass and the read issue that keeps the ring half a ring ahead
// of the consumer.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace ad = audio_decoder;

// (object): eax 0 or 0x80004005; pops 4. A read still pending changes nothing.
void sub_0014FB72() {
    const uint32_t object = vavodo_arg(0);
    DecoderLock lock(object, 0x0014FB73);
    if ((rd32(object + ad::kFlags) & decoder_flags::kReadInFlight) != 0 && !collect_read(object, 0x0014FB74)) {
        lock.leave(0x0014FB76);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(object + ad::kFlags, rd32(object + ad::kFlags) | decoder_flags::kReady);
    if ((rd32(object + ad::kFlags) & decoder_flags::kHeaderPending) != 0) {
        wr32(object + ad::kFlags, rd32(object + ad::kFlags) & ~decoder_flags::kHeaderPending);
        g_ecx = object;
        vavodo_call(sub_0014F951, 0x0014FB77);
    }
    g_ecx = object;
    vavodo_call(sub_0014FAC8, 0x0014FB78);
    const uint32_t result = g_eax;
    lock.leave(0x0014FB79);
    g_eax = result;
    vavodo_ret(4);
}

// ecx object (its lock held): eax 0 or 0x80004005. Reads half a ring at the
// next ring slot unless the consumer is half a ring behind; the read that
// reaches the end of the data is rounded up to 2048 bytes and is the last.
void sub_0014FAC8() {
    const uint32_t object = g_ecx;
    const uint32_t ring_size = rd32(object + ad::kRingSize);
    const uint32_t read = rd32(object + ad::kReadOffset) - rd32(object + ad::kStartOffset);
    const uint32_t slot_pos = vavodo_rem32u(read, ring_size, 0x0014FAD4);
    const uint32_t half = ring_size / 2;
    uint32_t flags = rd32(object + ad::kFlags);
    if ((flags & decoder_flags::kLastReadIssued) != 0 || read - rd32(object + ad::kConsumedPos) >= half) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    uint32_t size = half;
    const uint32_t last_packet = rd32(object + format_info::kLastPacketPos);
    if (last_packet != 0) {
        const uint32_t end = last_packet + rd32(object + format_info::kPacketSize);
        if (end < read + half) {
            flags |= decoder_flags::kLastReadIssued;
            size = (end - read + 2047) & ~2047u;
        }
    }
    wr32(object + ad::kFlags, flags);
    const uint32_t mark = g_esp, moved = vavodo_locals(4, 4);
    vavodo_call_args(sub_000F95E9, 0x0014FAC9,
                     {rd32(object + ad::kFileHandle), rd32(object + ad::kReadRing) + slot_pos, size, moved,
                      object + ad::kReadOverlapped});
    uint32_t result = kOk;
    if (g_eax != 0) {
        flags |= decoder_flags::kReadInFlight;
    } else {
        vavodo_call(sub_000F9FD1, 0x0014FACA);
        if (g_eax == 997) {
            flags |= decoder_flags::kReadInFlight;
        } else {
            flags |= decoder_flags::kLastReadIssued;
            result = kFailed;
        }
    }
    vavodo_locals_release(mark);
    wr32(object + ad::kFlags, flags);
    g_eax = result;
    vavodo_ret();
}
