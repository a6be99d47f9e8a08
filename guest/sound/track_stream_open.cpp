// Opening a streamed track: its PCM format, the two-packet stream context,
// the compressed-audio decoder for compressed waves, the first fills; and
// the checks the pump asks (ready to feed, a free packet, data left).
#include "guest/sound/track_stream.h"

using namespace audio_runtime;
using namespace track_stream;
namespace sc = stream_context;

namespace {

void clear_flag(uint32_t t, uint16_t bit) { wr16(t + track::kFlags, rd16(t + track::kFlags) & ~bit); }

}  // namespace

// ecx playing sound; (track): eax HRESULT; pops 4.
void sub_00139498() {
    const uint32_t sound = g_ecx, t = vavodo_arg(0);
    // A track that already has a context is open, so a repeated call succeeds without creating a
    // second context or decoder; resetting the track zeroes the field and allows a new opening.
    if (rd32(t + track::kContext) != 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    // The three blocks live on the guest stack, so each exit from here on must release them back
    // to mark before vavodo_ret.
    const uint32_t mark = g_esp, params = vavodo_locals(16, 4), pkt = vavodo_locals(packet::kBytes, 4),
                   format = vavodo_locals(20, 4);
    for (uint32_t i = 0; i < 16; i += 4) wr32(params + i, 0);
    for (uint32_t i = 0; i < packet::kBytes; i += 4) wr32(pkt + i, 0);
    for (uint32_t i = 0; i < 20; i += 4) wr32(format + i, 0);
    uint32_t packet_size = 0, kind = 0, handle = 0, offset = 0;
    const uint32_t source = rd32(t + track::kSource);
    // A playlist track has no wave entry, so its format is fixed at 44100 Hz stereo 16-bit and its
    // entry index is 0xFFFF. It takes the decoder path below through kind.
    if ((rd8(sound + playing_sound::kPlaylistByte) & 1) != 0) {
        vavodo_call_args(sub_00128CF3, 0x00139499, {2, 44100, 16, format});
        wr16(t + track::kEntryIndex, 0xFFFF);
        handle = rd32(rd32(sound + playing_sound::kPlaylist) + playing_sound::kPlaylistFile);
        // This is a provisional count of 16,384,000 bytes, or 1000 packets of 0x4000. It keeps the
        // track from looking finished until sub_001391CE replaces it with the decoder's own
        // length.
        wr32(t + track::kToFetch, kPlaylistBytes);
        packet_size = kPlaylistPacket;
        kind = wave_entry::kKindDecoded;
    } else {
        const uint32_t index = rd16(t + track::kEntryIndex);
        g_ecx = source;
        vavodo_call_args(sub_0013740F, 0x0013949A, {index, format});
        const uint32_t entry = g_eax;
        g_ecx = source;
        vavodo_call_args(sub_0013752B, 0x0013949B, {index, 0});
        packet_size = g_eax;
        kind = rd32(entry + wave_entry::kFormat) & 3;
        handle = rd32(source + wave_source::kFile);
        const uint32_t area = rd32(rd32(source + wave_source::kHeader) + header::kDataOffset);
        // The decoder gets this offset with the source's base offset included, while kFilePos
        // below is stored without it.
        offset = rd32(source + wave_source::kBaseOffset) + area + rd32(entry + wave_entry::kDataOffset);
        if (rd32(entry + wave_entry::kLoopLength) == 0)
            wr32(entry + wave_entry::kLoopLength, rd32(entry + wave_entry::kDataLength));
        // Without loop passes the loop is widened to the whole wave, so the sum stored in kToFetch
        // below covers all the data.
        if (rd32(t + track::kLoopPasses) == 0) {
            wr32(entry + wave_entry::kLoopStart, 0);
            wr32(entry + wave_entry::kLoopLength, rd32(entry + wave_entry::kDataLength));
        }
        wr32(t + track::kFilePos, area + rd32(entry + wave_entry::kDataOffset));
        // The first pass runs from the start of the data to the end of the loop, and anything
        // after the loop waits for the last pass. With 10000 bytes of data, a loop start of 3000
        // and a loop length of 4000, it fetches 7000 bytes.
        wr32(t + track::kToFetch, rd32(entry + wave_entry::kLoopStart) + rd32(entry + wave_entry::kLoopLength));
    }
    wr16(t + track::kFlags, rd16(t + track::kFlags) | track::kActive);
    g_ecx = rd32(kInstance);
    vavodo_call_args(sub_00135299, 0x0013949C, {format, packet_size, t + track::kContext});
    uint32_t result = g_eax;
    if (static_cast<int32_t>(result) >= 0) {
        // Decoded waves read through a decoder that is given the file handle and offset; other
        // waves are read by the track's own fills and may have a prefetch node, whose absence is a
        // zero kPrefetch.
        if (kind == wave_entry::kKindDecoded) {
            wr32(params + 4, handle);
            wr32(params + 8, offset);
            wr32(params + 12, packet_size * 8);
            vavodo_call_args(sub_0014FF1E, 0x0013949D, {params, t + track::kDecoder});
            result = g_eax;
            if (static_cast<int32_t>(result) >= 0) {
                const uint32_t decoder = rd32(t + track::kDecoder);
                vavodo_vcall_args(decoder, decoder_slot::kPump, 0x0013949E, {decoder});
            }
        } else {
            g_ecx = source;
            vavodo_call_args(sub_001372AF, 0x0013949F, {static_cast<uint32_t>(rd16(t + track::kEntryIndex))});
            wr32(t + track::kPrefetch, g_eax);
        }
    }
    // The flag must be set before the check below, because sub_001391CE answers 1 straight away
    // for a track whose start is not pending.
    wr16(t + track::kFlags, rd16(t + track::kFlags) | track::kStartPending);
    if (static_cast<int32_t>(result) < 0) {
        vavodo_locals_release(mark);
        g_eax = result;
        vavodo_ret(4);
        return;
    }
    g_ecx = sound;
    // Service flag 0 lets a wave without preloaded data start its reads while its start stays
    // pending; the ready notification then comes from a later service pass. For a preloaded wave
    // this call also submits the head and moves the file position past it, so it has to come
    // before the fills.
    vavodo_call_args(sub_001391CE, 0x001394A0, {t, 0});
    const bool ready = g_eax != 0;
    const uint32_t context = rd32(t + track::kContext);
    for (uint32_t index = 0; index < 2; index++) {
        const uint32_t s = slot_at(context, index);
        wr32(s + sc::kMarker, slot::kMarkerIdle);
        wr32(s + slot::kSize, packet_size);
        // A track that is not ready still gets both slots set up as idle, so the service pass can
        // fill them later.
        if (!ready) continue;
        // The two packets share one buffer, the second starting packet_size bytes in.
        wr32(pkt + packet::kBuffer, rd32(context + sc::kBuffer) + index * packet_size);
        wr32(pkt + packet::kMaxBytes, rd32(s + slot::kSize));
        // The packet carries the address of the slot's status word, the same word sub_00138B0F
        // polls to find a usable packet.
        wr32(pkt + packet::kStatus, s + sc::kStatus);
        g_ecx = sound;
        vavodo_call_args(sub_00138B58, 0x001394A1 + index, {t, index, pkt});
        result = g_eax;
    }
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(4);
}

// ecx playing sound; (track, service flag): eax 1 when the stream may be fed; pops 8.
void sub_001391CE() {
    const uint32_t sound = g_ecx, t = vavodo_arg(0), service = vavodo_arg(1);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    // Answering comes last because the notification call overwrites g_eax. The answer also
    // performs the guest return, so the caller must leave right after it.
    auto now_ready = [&](uint32_t ra) {
        clear_flag(t, track::kStartPending);
        g_ecx = sound;
        vavodo_call_args(sub_00138F14, ra, {0, kNotifyReady});
        answer(1);
    };
    const uint16_t flags = rd16(t + track::kFlags);
    if ((flags & track::kStartPending) == 0) {
        // Nothing here clears the notify flag, so the notification is posted on each check while
        // the sound's started byte is 0.
        if (rd8(sound + playing_sound::kStartedByte) == 0 && (flags & track::kStartNotify) != 0) {
            g_ecx = sound;
            vavodo_call_args(sub_00138F14, 0x001391CF, {0, kNotifyStarted});
        }
        answer(1);
        return;
    }
    const uint32_t source = rd32(t + track::kSource);
    if (source != 0) {
        g_ecx = source;
        vavodo_call_args(sub_0013740F, 0x001391D0, {static_cast<uint32_t>(rd16(t + track::kEntryIndex)), 0});
        const uint32_t entry = g_eax;
        if ((rd32(entry + wave_entry::kFormat) & 3) != wave_entry::kKindDecoded) {
            // The head can come from memory when the entry is flagged for it, or when a prefetch
            // node exists and the loop starts at 0. A prefetch with a later loop start is kept for
            // the loop instead.
            const bool preloaded = (rd8(entry + wave_entry::kFlags) & 1) != 0 ||
                                   (rd32(t + track::kPrefetch) != 0 && rd32(entry + wave_entry::kLoopStart) == 0);
            if (preloaded) {
                vavodo_call_args(sub_00138D51, 0x001391D1, {t, 1});
                // Zero means the preloaded data is still being read, so the start stays pending
                // and a later check tries again.
                if (g_eax == 0) return answer(0);
            } else {
                vavodo_call_args(sub_00138B0F, 0x001391D2, {t});
                if ((g_eax & 0xFF) == 0xFF) return answer(0);
                // Opening stops here with the start still pending. A service pass goes on, since a
                // free packet then lets it announce the track as ready.
                if (service == 0) return answer(1);
            }
            now_ready(0x001391D3);
            return;
        }
    }
    const uint32_t decoder = rd32(t + track::kDecoder);
    if (decoder == 0) {
        VAVODO_LOG_ONCE("[SOUND] compressed track %08X without a decoder: not fed\n", t);
        answer(0);
        return;
    }
    // Pumping first lets the status read below reflect the newest decoder work.
    vavodo_vcall_args(decoder, decoder_slot::kPump, 0x001391D4, {decoder});
    const uint32_t mark = g_esp, status = vavodo_locals(4, 4);
    wr32(status, 0);
    vavodo_vcall_args(decoder, decoder_slot::kStatus, 0x001391D5, {decoder, status});
    const bool output = (rd32(status) & 2) != 0;
    vavodo_locals_release(mark);
    if (!output) return answer(0);
    // The decoder writes its length straight into kToFetch, replacing the provisional or
    // wave-based count.
    vavodo_vcall_args(decoder, decoder_slot::kLength, 0x001391D6, {decoder, t + track::kToFetch});
    now_ready(0x001391D7);
}

// (track): al the index of a packet that can be filled or submitted, 0xFF when both are busy; pops 4.
void sub_00138B0F() {
    const uint32_t t = vavodo_arg(0), context = rd32(t + track::kContext);
    for (uint32_t index = 0; index < 2; index++) {
        const uint32_t s = slot_at(context, index);
        if (rd32(s + sc::kStatus) != sc::kReadPendingStatus) {
            vavodo_set_al(static_cast<uint8_t>(index));
            vavodo_ret(4);
            return;
        }
        // A file read reports its end in the overlapped status, not in the slot status, so a
        // finished read is recognised here and its slot status cleared. With a decoder only the
        // slot status counts.
        if (rd32(s + sc::kMarker) == sc::kMarkerRead && rd32(t + track::kDecoder) == 0 &&
            rd32(s + sc::kOverlappedStatus) != sc::kOverlappedPending) {
            wr32(s + sc::kStatus, 0);
            vavodo_set_al(static_cast<uint8_t>(index));
            vavodo_ret(4);
            return;
        }
    }
    vavodo_set_al(0xFF);
    vavodo_ret(4);
}

// (track): eax 1 while the active stream has data or loop passes left; pops 4.
void sub_00138AF0() {
    const uint32_t t = vavodo_arg(0);
    // Loop passes count as data left, because kToFetch can be 0 while a pass is still to be set
    // up.
    const bool left = rd32(t + track::kToFetch) != 0 || rd32(t + track::kLoopPasses) != 0;
    g_eax = left && (rd16(t + track::kFlags) & track::kActive) != 0 ? 1 : 0;
    vavodo_ret(4);
}
