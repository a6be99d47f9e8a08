// The byte window every container reader asks for bytes: a guest pointer
// into the decoder's read-ahead ring (or a kind-1 source's buffer) with the
// count available there, and the chunked copy built on it.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace ad = audio_decoder;

namespace {

// The kind-1 source: a stretch of the stream in a buffer, or a fetch routine.
namespace kind1 {
const uint32_t kKind = 4, kBuffer = 52, kBufferPos = 60, kLastPos = 64, kFetch = 68, kFetchArg = 72, kLock = 108,
               kValid = 148;
}

// The window never hands out more than this many bytes to the chunked copy.
const uint32_t kCopyChunk = 128;

}  // namespace

// ecx file source; (position, count, pointer word): eax bytes available; pops 12.
// The count is clipped at the ring's end; after the last read, bytes beyond
// those read are not there.
void sub_0014FA76() {
    const uint32_t object = g_ecx, pos = vavodo_arg(0), count = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t ring_size = rd32(object + ad::kRingSize);
    const uint32_t slot_pos = vavodo_rem32u(pos, ring_size, 0x0014FA80);
    uint32_t available = count;
    if (slot_pos + count > ring_size) available = ring_size - slot_pos;
    const uint32_t read = rd32(object + ad::kReadOffset) - rd32(object + ad::kStartOffset);
    if ((rd32(object + ad::kFlags) & decoder_flags::kLastReadIssued) != 0 && pos + count > read) {
        available = 0;
    } else {
        wr32(out, rd32(object + ad::kReadRing) + slot_pos);
        wr32(object + ad::kConsumedPos, pos);
    }
    g_eax = available;
    vavodo_ret(12);
}

// ecx kind-1 source; (position, count, pointer word): eax bytes available; pops 12.
void sub_0014F838() {
    const uint32_t source = g_ecx, pos = vavodo_arg(0), count = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t fetch = rd32(source + kind1::kFetch);
    if (fetch != 0) {
        vavodo_icall_args(fetch, 0x0014F839, {rd32(source + kind1::kFetchArg), pos, count, out});
        vavodo_ret(12);
        return;
    }
    vavodo_kernel_call(kSlotEnterCs, 0x0014F83A, {source + kind1::kLock});
    const uint32_t start = rd32(source + kind1::kBufferPos);
    const uint32_t end = start + rd32(source + kind1::kValid);
    uint32_t available = 0;
    if (pos < end && end - pos >= count) {
        wr32(out, rd32(source + kind1::kBuffer) + (pos - start));
        wr32(source + kind1::kLastPos, pos);
        available = count;
    }
    vavodo_kernel_call(kSlotLeaveCs, 0x0014F83B, {source + kind1::kLock});
    g_eax = available;
    vavodo_ret(12);
}

// (first word, source, position, count, pointer word): eax bytes available; pops 20.
void sub_0014FCC5() {
    const uint32_t source = vavodo_arg(1), pos = vavodo_arg(2), count = vavodo_arg(3), out = vavodo_arg(4);
    g_ecx = source;
    if (rd32(source + kind1::kKind) == 1) {
        vavodo_call_args(sub_0014F838, 0x0014FCC6, {pos, count, out});
    } else {
        vavodo_call_args(sub_0014FA76, 0x0014FCC7, {pos, count, out});
    }
    vavodo_ret(20);
}

// (parser, position, count, destination): eax the count, or 0 when any chunk
// comes back short; pops 16.
void sub_00150C1E() {
    const uint32_t parser = vavodo_arg(0), total = vavodo_arg(2);
    uint32_t pos = vavodo_arg(1), left = total, dest = vavodo_arg(3);
    if (dest == 0) {
        g_eax = 0;
        vavodo_ret(16);
        return;
    }
    const uint32_t mark = g_esp, pointer = vavodo_locals(4, 4);
    uint32_t result = total;
    while (left != 0) {
        const uint32_t chunk = left < kCopyChunk ? left : kCopyChunk;
        vavodo_call_args(sub_0014FCC5, 0x00150C1F,
                         {parser, rd32(parser + container_parser::kByteSource), pos, chunk, pointer});
        if (g_eax != chunk) {
            result = 0;
            break;
        }
        const uint32_t from = rd32(pointer);
        for (uint32_t i = 0; i < chunk; i++) wr8(dest + i, rd8(from + i));
        dest += chunk;
        pos += chunk;
        left -= chunk;
    }
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(16);
}
