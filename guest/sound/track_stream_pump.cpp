// The packet cycle of a streamed track: the service pass, the fill (a
// decode request or a file read), the submission to the track's stream and
// the preloaded head of the data sent from memory.
#include "guest/sound/track_stream.h"

using namespace audio_runtime;
using namespace track_stream;
namespace sc = stream_context;

namespace {

uint32_t stream_of(uint32_t t) { return rd32(rd32(t + track::kVoice) + kVoiceStream); }
uint32_t block_align(uint32_t source) { return rd32(rd32(source + wave_source::kFormat) + format_block::kBlockSize); }
// This overwrites g_ecx and g_eax, so a caller must set ecx again before its next method call.
uint32_t entry_of(uint32_t t, uint32_t return_address) {
    g_ecx = rd32(t + track::kSource);
    vavodo_call_args(sub_0013740F, return_address, {static_cast<uint32_t>(rd16(t + track::kEntryIndex)), 0});
    return g_eax;
}
// The last argument 1 asks for the preload size; opening passes 0 to the same function to get the
// packet size.
uint32_t preload_size(uint32_t t, uint32_t return_address) {
    g_ecx = rd32(t + track::kSource);
    vavodo_call_args(sub_0013752B, return_address, {static_cast<uint32_t>(rd16(t + track::kEntryIndex)), 1});
    return g_eax;
}
// The stream's HRESULT is left in g_eax for the caller to read. The track must have a voice by
// now, since the stream is reached through it.
void submit(uint32_t t, uint32_t pkt, uint32_t return_address) {
    const uint32_t stream = stream_of(t);
    vavodo_vcall_args(stream, stream_slot::kSubmit, return_address, {stream, pkt, 0});
}

// Passes of one service over its two packets before it gives the rest to
// the next sound update (a stream that never takes a packet would hold it).
const uint32_t kServicePasses = 64;

}  // namespace

// ecx playing sound; (track): eax the last fill's or submission's HRESULT; pops 4.
void sub_00139643() {
    const uint32_t sound = g_ecx, t = vavodo_arg(0);
    if ((rd16(t + track::kFlags) & track::kActive) == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    g_ecx = sound;
    // Service flag 1 allows the check to end the pending start once a packet is free.
    vavodo_call_args(sub_001391CE, 0x00139644, {t, 1});
    // Pause is tested after the check, so a paused track can still become ready, post its
    // notification and submit its preloaded head, but its packets are not cycled.
    if (g_eax == 0 || (rd16(t + track::kFlags) & track::kPaused) != 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp, pkt = vavodo_locals(packet::kBytes, 4);
    for (uint32_t i = 0; i < packet::kBytes; i += 4) wr32(pkt + i, 0);
    const uint32_t decoder = rd32(t + track::kDecoder);
    // Once the start is over sub_001391CE no longer pumps the decoder, so this call keeps it
    // working.
    if (decoder != 0) vavodo_vcall_args(decoder, decoder_slot::kPump, 0x00139645, {decoder});
    uint32_t result = 0, passes = 0;
    // Each slot alternates between two steps: a fill marks it as read and pending, and when the
    // data has arrived a submission marks it idle and hands it to the stream. When the stream is
    // done with it, it is filled again. The loop ends when both slots are busy.
    for (;;) {
        vavodo_call_args(sub_00138B0F, 0x00139646, {t});
        const uint32_t index = g_eax & 0xFF;
        if (index == 0xFF) break;
        if (++passes > kServicePasses) {
            VAVODO_LOG_ONCE("[SOUND] track %08X: packets not taken after %u passes\n", t, kServicePasses);
            break;
        }
        const uint32_t context = rd32(t + track::kContext), s = slot_at(context, index);
        wr32(pkt + packet::kBuffer, rd32(context + sc::kBuffer) + index * rd32(context + sc::kPacketBytes));
        // The slot size can be smaller than a packet for the last piece of a pass, so the
        // submission sends just the bytes that belong to the wave.
        wr32(pkt + packet::kMaxBytes, rd32(s + slot::kSize));
        wr32(pkt + packet::kStatus, s + sc::kStatus);
        g_ecx = sound;
        if (rd32(s + sc::kMarker) == sc::kMarkerRead)
            vavodo_call_args(sub_001392AA, 0x00139647, {t, index, pkt});
        else
            vavodo_call_args(sub_00138B58, 0x00139648, {t, index, pkt});
        result = g_eax;
        // A fill that restarts the decoder sets the start pending again, and no more packets may
        // be requested until sub_001391CE sees new output.
        if ((rd16(t + track::kFlags) & track::kStartPending) != 0 || static_cast<int32_t>(result) < 0) break;
    }
    // A failure ends the stream: later service passes find the track inactive and return 0 at
    // once.
    if (static_cast<int32_t>(result) < 0) wr16(t + track::kFlags, rd16(t + track::kFlags) & ~track::kActive);
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(4);
}

// ecx playing sound; (track, packet index, packet): eax HRESULT; pops 12.
void sub_00138B58() {
    const uint32_t t = vavodo_arg(0), index = vavodo_arg(1), pkt = vavodo_arg(2);
    const uint32_t context = rd32(t + track::kContext), s = slot_at(context, index);
    const uint32_t full = rd32(s + slot::kSize), source = rd32(t + track::kSource);
    const uint32_t entry = source != 0 ? entry_of(t, 0x00138B59) : 0;
    // Status and marker are set before the request, so that a completion written during the call
    // is not overwritten afterwards.
    wr32(s + sc::kStatus, sc::kReadPendingStatus);
    wr32(s + sc::kMarker, sc::kMarkerRead);
    uint32_t result = 0;
    if (rd32(t + track::kToFetch) == 0) {
        // The slot keeps its pending status but loses the read marker, so sub_00138B0F does not
        // offer it again and the service loop can end.
        wr32(s + sc::kMarker, sc::kMarkerNoData);
        vavodo_call(sub_0012A146, 0x00138B5A);
        vavodo_call_args(sub_0013524D, 0x00138B5B, {context});
        if (g_eax == 0) wr16(t + track::kFlags, rd16(t + track::kFlags) & ~track::kActive);
        const uint32_t stream = stream_of(t);
        vavodo_vcall_args(stream, stream_slot::kEnd, 0x00138B5C, {stream});
        g_eax = result;
        vavodo_ret(12);
        return;
    }
    const uint32_t decoder = rd32(t + track::kDecoder);
    if (decoder != 0) {
        // The decoder receives the address of the slot size and reports the decoded byte count
        // there, which is why the old size is kept in full.
        wr32(pkt + packet::kCompletedSize, s + slot::kSize);
        vavodo_vcall_args(decoder, decoder_slot::kDecodeRequest, 0x00138B5D, {decoder, 0, pkt});
        result = g_eax;
        if (static_cast<int32_t>(result) < 0) {
            wr32(s + slot::kSize, full);
        } else {
            const uint32_t mark = g_esp, word = vavodo_locals(4, 4);
            wr32(word, 0);
            vavodo_vcall_args(decoder, decoder_slot::kLength, 0x00138B5E, {decoder, word});
            const uint32_t length = rd32(word);
            wr32(word, 0);
            vavodo_vcall_args(decoder, decoder_slot::kPosition, 0x00138B5F, {decoder, 0, 1, word});
            // What is left is the decoder's length minus its position: a length of 100000 at
            // position 32768 leaves 67232.
            wr32(t + track::kToFetch, length - rd32(word));
            vavodo_locals_release(mark);
            // A packet that comes back short is taken as the end of the data. The idle marker
            // makes the next pass refill the slot instead of submitting it, and the full size is
            // restored for that refill.
            if (rd32(s + slot::kSize) < full) {
                wr32(t + track::kToFetch, 0);
                wr32(s + sc::kMarker, slot::kMarkerIdle);
                wr32(s + slot::kSize, full);
            }
        }
    } else {
        wr32(s + slot::kOverlappedOffset, rd32(t + track::kFilePos));
        const uint32_t left = rd32(t + track::kToFetch);
        // The slot keeps the exact remainder while the read is rounded up to whole blocks. With
        // 5000 bytes left and blocks of 2048, 904 bytes spill into the third block, so 6144 are
        // read but 5000 are submitted.
        if (left < rd32(pkt + packet::kMaxBytes)) {
            wr32(s + slot::kSize, left);
            const uint32_t align = block_align(source);
            const uint32_t over = vavodo_rem32u(left, align, 0x00138B60);
            wr32(pkt + packet::kMaxBytes, over == 0 ? left : left + (align - over));
        }
        g_ecx = source;
        vavodo_call_args(sub_001372E4, 0x00138B61,
                         {rd32(pkt + packet::kBuffer), rd32(pkt + packet::kMaxBytes), 0, s + slot::kOverlapped});
        result = g_eax;
        if (static_cast<int32_t>(result) >= 0) {
            // Counting by the slot size, not the rounded read size, brings kToFetch to exactly 0
            // on the last piece.
            wr32(t + track::kToFetch, rd32(t + track::kToFetch) - rd32(s + slot::kSize));
            wr32(t + track::kFilePos, rd32(t + track::kFilePos) + rd32(s + slot::kSize));
        }
    }
    // The next loop pass is set up in the same fill that requested the last piece, so the
    // following packet continues without a gap in the requests.
    if (rd32(t + track::kToFetch) == 0 && rd32(t + track::kLoopPasses) != 0 &&
        (rd16(t + track::kFlags) & track::kActive) != 0) {
        const uint32_t passes = rd32(t + track::kLoopPasses) - 1;
        wr32(t + track::kLoopPasses, passes);
        if (entry != 0) {
            const uint32_t align = block_align(source), loop_start = rd32(entry + wave_entry::kLoopStart);
            // Passes before the last cover just the loop, while the last runs on to the end of the
            // data. With 10000 bytes, a loop start of 3000 and a loop length of 4000, the spans
            // are 4000 and 7000.
            const uint32_t span =
                passes != 0 ? rd32(entry + wave_entry::kLoopLength) : rd32(entry + wave_entry::kDataLength) - loop_start;
            // The file position below is moved back to a block boundary, so the bytes before the
            // loop start are added here: 3000 with blocks of 2048 adds 952. The two adjustments
            // agree when the wave's data itself begins on a block boundary.
            wr32(t + track::kToFetch, span + vavodo_rem32u(loop_start, align, 0x00138B62));
        }
        if (decoder != 0) {
            // The restarted decoder has no output yet, so the start becomes pending again and
            // sub_001391CE reads the length anew when output appears.
            vavodo_vcall_args(decoder, decoder_slot::kRestart, 0x00138B63, {decoder});
            wr16(t + track::kFlags, rd16(t + track::kFlags) | track::kStartPending);
        } else {
            const uint32_t align = block_align(source);
            const uint32_t area = rd32(rd32(source + wave_source::kHeader) + header::kDataOffset);
            const uint32_t start = area + rd32(entry + wave_entry::kDataOffset) + rd32(entry + wave_entry::kLoopStart);
            wr32(t + track::kFilePos, start - vavodo_rem32u(start, align, 0x00138B64));
            // The first n bytes of the loop come from memory, so the file reads skip them. The
            // index of the packet just filled is recorded so that sub_001392AA sends the memory
            // piece directly after it.
            if (rd32(t + track::kPrefetch) != 0) {
                const uint32_t n = preload_size(t, 0x00138B65);
                wr32(t + track::kFilePos, rd32(t + track::kFilePos) + n);
                const uint32_t left = rd32(t + track::kToFetch);
                wr32(t + track::kToFetch, left > n ? left - n : 0);
                wr16(t + track::kPreloadAfter, static_cast<uint16_t>(index));
            }
        }
    }
    g_eax = result;
    vavodo_ret(12);
}

// ecx playing sound; (track, packet index, packet): eax the stream's HRESULT; pops 12.
void sub_001392AA() {
    const uint32_t t = vavodo_arg(0), index = vavodo_arg(1), pkt = vavodo_arg(2);
    const uint32_t context = rd32(t + track::kContext), s = slot_at(context, index);
    wr32(s + sc::kMarker, slot::kMarkerIdle);
    submit(t, pkt, 0x001392AB);
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0 && index == rd16(t + track::kPreloadAfter)) {
        // Start flag 0 leaves the file position and the remaining count alone, as the fill has
        // already moved both past the preloaded piece.
        if (rd32(t + track::kPrefetch) != 0) vavodo_call_args(sub_00138D51, 0x001392AC, {t, 0});
        wr16(t + track::kPreloadAfter, track::kNoPacket);
    }
    const int32_t packet_bytes = static_cast<int32_t>(rd32(context + sc::kPacketBytes));
    const int32_t max_bytes = static_cast<int32_t>(rd32(pkt + packet::kMaxBytes));
    // This undoes the shortened size of a last piece, so the next fill sees a full packet: 5000
    // against a packet of 16384 gives 16384.
    wr32(s + slot::kSize, static_cast<uint32_t>(packet_bytes > max_bytes ? packet_bytes : max_bytes));
    g_eax = result;
    vavodo_ret(12);
}

// (track, start flag): eax 1 when handled, 0 while the preloaded data is
// still being read (start flag 1); pops 8.
void sub_00138D51() {
    const uint32_t t = vavodo_arg(0), start = vavodo_arg(1);
    const uint32_t entry = entry_of(t, 0x00138D52), chunk = preload_size(t, 0x00138D53);
    const uint32_t node = rd32(t + track::kPrefetch);
    // Answering 1 without a node keeps the start check from waiting for data that would not
    // arrive.
    if (node == 0) {
        VAVODO_LOG_ONCE("[SOUND] track %08X: preloaded data without a prefetch node\n", t);
        g_eax = 1;
        vavodo_ret(8);
        return;
    }
    if (start == 1 && rd32(node + 16) == sc::kOverlappedPending) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    const uint32_t left = rd32(t + track::kToFetch);
    uint32_t n = left < chunk ? left : chunk;
    if (n == 0) {
        g_eax = 1;
        vavodo_ret(8);
        return;
    }
    const uint32_t data = rd32(node + 8), loop_start = rd32(entry + wave_entry::kLoopStart);
    uint32_t buffer = data;
    // At the start of a wave with a later loop start, the head is taken from n bytes into the
    // node's data; the front of that data serves the loop.
    if (loop_start != 0 && start == 1) {
        buffer = data + n;
    } else if (loop_start != 0) {
        // The loop piece begins on a block boundary, so the bytes before the real loop start are
        // skipped: with a start of 3000 and blocks of 2048, 952 bytes go and a 4096-byte piece
        // shrinks to 3144. The cap then keeps a short loop from running past its end.
        const uint32_t skip = vavodo_rem32u(loop_start, block_align(rd32(t + track::kSource)), 0x00138D54);
        buffer = data + skip;
        n -= skip;
        const uint32_t loop_length = rd32(entry + wave_entry::kLoopLength);
        if (n > loop_length) n = loop_length;
    }
    const uint32_t mark = g_esp, pkt = vavodo_locals(packet::kBytes, 4);
    // The status address stays 0, which ties this packet to neither slot.
    for (uint32_t i = 0; i < packet::kBytes; i += 4) wr32(pkt + i, 0);
    wr32(pkt + packet::kBuffer, buffer);
    wr32(pkt + packet::kMaxBytes, n);
    submit(t, pkt, 0x00138D55);
    vavodo_locals_release(mark);
    // Only the start moves the counters here, so that the first file reads continue where the
    // memory piece ended.
    if (start == 1) {
        wr32(t + track::kToFetch, rd32(t + track::kToFetch) - n);
        wr32(t + track::kFilePos, rd32(t + track::kFilePos) + n);
        wr16(t + track::kFlags, rd16(t + track::kFlags) & ~track::kStartPending);
    }
    g_eax = 1;
    vavodo_ret(8);
}
