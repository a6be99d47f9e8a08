// The film open: header and tables (from a reader or a film in memory), the
// film object and its buffers from the request registry, the frame buffers,
// the read-ahead or the preloaded file, the sound tracks and the services.
// Also the routines only it calls: the frame index analysis, the work-buffer
// sizes and the services' creation, start and client registration.
#include <bit>

#include "guest/film/film_heap.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kTextOpenFailed = 0x0018AC20, kTextBadTag = 0x0018AC0C, kTextBadHeader = 0x0018ABD8,
                   kTextNoMemory = 0x0018ABC8;
constexpr uint32_t kDefaultOpen = 0x001481F0, kDefaultSoundOpener = 0x00148F30, kServiceThread = 0x00143250;
// Counts the closing zero, so a text keeps at most 255 characters.
constexpr uint32_t kErrorTextBytes = 256;

// Copies byte by byte until the source's zero or 255 characters, then always writes a zero, so a
// longer text is cut short but still terminated.
void set_error(uint32_t text) {
    uint32_t k = 0;
    for (; k + 1 < kErrorTextBytes; k++) {
        const uint8_t c = rd8(text + k);
        if (c == 0) break;
        wr8(kFilmErrorText + k, c);
    }
    wr8(kFilmErrorText + k, 0);
}

// Only queues the size. The address reaches `target` at the next successful commit, so the word at
// `target` must stay valid until then.
void register_request(uint32_t target, uint32_t size, uint32_t ra) {
    vavodo_call_args(sub_00012000, ra, {target, size});
}

// The callee takes the lead size in eax and the film in ecx. It adds lead plus the registry's
// total to the film's byte count before the commit clears that total. The result is the start of
// the lead area; the queued pieces follow it and reach their own targets.
uint32_t film_commit(uint32_t f, uint32_t lead, uint32_t ra) {
    g_eax = lead;
    g_ecx = f;
    vavodo_call(sub_0013E3A0, ra);
    return g_eax;
}

// Calls the operation held at r + slot, with r pushed last so that it is the first argument.
// Restoring g_esp from `after` leaves the stack balanced whether or not the callee removes its
// arguments.
uint32_t reader_call(uint32_t r, uint32_t slot, uint32_t ra, std::initializer_list<uint32_t> rest) {
    const uint32_t after = g_esp;
    vavodo_push_words(rest);
    vavodo_push32(r);
    vavodo_icall(rd32(r + slot), ra);
    g_esp = after;
    return g_eax;
}

// The nine decoder work buffers' sizes for a luma stride.
void work_buffer_sizes(uint32_t sizes, uint32_t p) {
    // Adding 515 and clearing two bits gives p / 8 rounded up to 4, plus 512. For a stride of 640
    // the nine sizes are 592, 552, 5632, 1152, 592, 592, 1184, 1184 and 4352.
    const uint32_t small = ((p >> 3) + 515) & ~3u;
    const uint32_t wide = ((((p >> 2) & 0x1FFFFFFEu) + 1026) & ~3u);
    const uint32_t values[9] = {small,
                                ((p >> 4) + 515) & ~3u,
                                (p & 0x3FFFFF8u) * 8 + 512,
                                (p & 0x1FFFFFF8u) + 512,
                                small,
                                small,
                                wide,
                                wide,
                                (((p & 0x0FFFFFF8u) * 48) >> 3) + 512};
    for (uint32_t k = 0; k < 9; k++) wr32(sizes + 4 * k, values[k]);
}

// A new mutex, not owned, without a name.
uint32_t new_mutex(uint32_t ra) {
    vavodo_call_args(sub_000F8D77, ra, {0, 0, 0});
    return g_eax;
}

// The callee takes all four values in registers. esi and edi are put back afterwards because
// callers may hold their own values there; eax and ecx are not.
void register_client(uint32_t c, uint32_t s, uint32_t query, uint32_t service, uint32_t ra) {
    const uint32_t saved_esi = g_esi, saved_edi = g_edi;
    g_esi = c;
    g_edi = s;
    g_eax = query;
    g_ecx = service;
    vavodo_call(sub_001433C0, ra);
    g_esi = saved_esi;
    g_edi = saved_edi;
}

// The service of `global`, created with `rate` runs a second and started
// when there is none yet; 0 when it cannot be had.
uint32_t shared_service(uint32_t global, uint32_t rate, uint32_t ra) {
    // One service serves all films that share the global word. The word is written only after the
    // start call, so a failed creation leaves it 0 and a later open tries again.
    if (const uint32_t s = rd32(global)) return s;
    vavodo_call_args(sub_001432C0, ra, {rate});
    const uint32_t s = g_eax;
    if (s == 0) return 0;
    g_eax = s;
    vavodo_call(sub_00143780, ra + 1);
    wr32(global, s);
    return s;
}

// Opens track record t for file track k; false leaves it unopened (ring 0).
bool open_track(uint32_t f, uint32_t t, uint32_t k) {
    // Cleared first, so each early return below leaves the record marked as unopened.
    wr32(t + track::kRingStart, 0);
    const uint32_t format = rd32(rd32(f + film_obj::kTrackFormats) + 4 * k);
    if ((format & 0x90000000u) == 0) return false;
    // The sound opener is called only while no track opener is known; its non-zero answer is kept
    // for later tracks. A sound opener other than the default blocks the call while tracks are
    // open. With no open tracks it is replaced by the default.
    if (rd32(kFilmTrackOpener) == 0) {
        const uint32_t opener = rd32(kFilmSoundOpener);
        bool call = true;
        if (opener == 0) wr32(kFilmSoundOpener, kDefaultSoundOpener);
        else if (opener != kDefaultSoundOpener && rd32(kFilmOpenTracks) != 0) call = false;
        else wr32(kFilmSoundOpener, kDefaultSoundOpener);
        if (call) {
            vavodo_icall_args(rd32(kFilmSoundOpener), 0x0013E9E1, {0});
            if (g_eax != 0) wr32(kFilmTrackOpener, g_eax);
        }
    }
    if (rd32(kFilmTrackOpener) == 0) return false;
    uint32_t rate = format & 0xFFFF;
    // Scales the sample rate by playing rate over file rate, so sound keeps step with an
    // overridden frame rate: 22050 Hz in a 30/1 film played at 15/1 becomes 11025. A zero in
    // either word leaves the rate alone and avoids the division.
    const uint32_t num = rd32(f + film_obj::kRateNum), den = rd32(f + film_obj::kRateDen);
    if (num != 0 && den != 0) {
        const double scaled = static_cast<double>(rd32(f + film_obj::kFileRateDen)) * rate * num /
                              (static_cast<double>(rd32(f + film_obj::kFileRateNum)) * den);
        rate = static_cast<uint32_t>(vavodo_fist32(scaled));
    }
    // The format word holds the sample rate in its low 16 bits, stereo in bit 29 and 16-bit output
    // in bit 30.
    const uint32_t channels = (format & 0x20000000u) ? 2 : 1, bits = (format & 0x40000000u) ? 16 : 8;
    // A successful opener must have filled the record's close slot, because the failure paths
    // below call through it. The latency, block mask and rate factor are also read from the record
    // afterwards.
    vavodo_icall_args(rd32(kFilmTrackOpener), 0x0013E9E2, {t, rate, bits, channels, rd32(f + film_obj::kFlags), f});
    if (g_eax == 0) return false;
    // A mask of 0 would clear every position it is applied to; all ones changes nothing.
    if (rd32(t + track::kBlockMask) == 0) wr32(t + track::kBlockMask, 0xFFFFFFFFu);
    // Rounds the file's size for this track up to 256 bytes: 1000 becomes 1024.
    const uint32_t ring_size = (rd32(rd32(f + film_obj::kTrackSizes) + 4 * k) + 255) & ~255u;
    wr32(t + track::kRingSize, ring_size);
    // Nothing is queued here, so the commit yields a block holding just the ring, which can be
    // released by its own address.
    const uint32_t ring = film_commit(f, ring_size, 0x0013E9E3);
    wr32(t + track::kRingStart, ring);
    if (ring == 0) {
        vavodo_icall_args(rd32(t + track::kClose), 0x0013E9E4, {t});
        return false;
    }
    wr32(t + track::kEightBitOutput, bits == 8 ? 1 : 0);
    wr32(t + track::kRingEnd, ring + ring_size);
    // Equal read and write positions: the ring starts empty.
    wr32(t + track::kWritePos, ring);
    wr32(t + track::kReadPos, ring);
    // Bytes for 750 ms less the back end's latency, counted at two bytes a sample whatever the
    // output width, cut to a multiple of 4 and capped at the ring. At 22050 Hz, stereo and no
    // latency: 88200 * 750 / 1000 = 66150, stored as 66148.
    const uint64_t per_second = static_cast<uint64_t>(rate * channels * 2);
    uint32_t prefill = static_cast<uint32_t>(per_second * (750 - rd32(t + track::kLatencyMs)) / 1000) & ~3u;
    if (prefill > ring_size) prefill = ring_size;
    wr32(t + track::kPrefillBytes, prefill);
    g_ecx = rate;
    // The last argument is 1 only when bit 28 of the format is set and bit 31 is clear; ecx
    // carries the scaled rate, not the file's.
    vavodo_call_args(sub_001477F0, 0x0013E9E5, {channels, (format & 0x90000000u) == 0x10000000u ? 1u : 0u});
    const uint32_t decoder = g_eax;
    if (decoder == 0) {  // no record for the sound-block decoder: close and drop the track
        VAVODO_LOG_ONCE("[FILM] sound track %u without a decoder record dropped\n", k);
        vavodo_icall_args(rd32(t + track::kClose), 0x0013E9E6, {t});
        heap_release(ring, 0x0013E9E7);
        wr32(t + track::kRingStart, 0);
        return false;
    }
    // Counted only once nothing can fail any more, so the failure paths above have no count to
    // undo.
    wr32(kFilmOpenTracks, rd32(kFilmOpenTracks) + 1);
    wr32(t + track::kDecoder, decoder);
    const uint32_t fnum = rd32(f + film_obj::kFileRateNum), fden = rd32(f + film_obj::kFileRateDen);
    // The frame three quarters of a second before the end, at the file's own rate: 300 frames at
    // 30/1 give 300 - 90 / 4 = 278.
    wr32(t + track::kFrameMark, rd32(f + film_obj::kFrameCount) - vavodo_div32u(3 * fnum, 4 * fden, 0x0013E9E0));
    wr32(t + track::kQueued, 0);
    if (rd32(t + track::kRateFactor) == 0) wr32(t + track::kRateFactor, 0x10000);
    return true;
}

}  // namespace

// ebx frame index; (n, k, first frame out, all-key out): eax the largest
// byte count of k consecutive frames; pops 0 (caller removes).
void sub_0013E800() {
    // Slides a window of k frames over the index and keeps the largest difference between its end
    // offsets. It reads index[n], so the index needs n + 1 entries. The open passes the frames per
    // second as k, which makes the result the film's busiest second and a starting size for the
    // read buffer.
    const uint32_t index = g_ebx, n = vavodo_arg(0), k = vavodo_arg(1), first_out = vavodo_arg(2),
                   all_key_out = vavodo_arg(3);
    // The average load: all bytes of the n frames scaled to k frames, multiplied in 64 bits. 5000
    // bytes in 10 frames with k = 30 give 15000. It stands in when the film is no longer than the
    // window or no window holds any bytes.
    auto spread = [&]() -> uint32_t {
        if (n == 0) return 0;
        return static_cast<uint32_t>(uint64_t{rd32(index + 4 * n) - rd32(index)} * k / n);
    };
    uint32_t first = 0, largest = 0;
    if (static_cast<int32_t>(n - k) < 1) {
        largest = spread();
    } else {
        for (uint32_t j = 0; j < n - k; j++) {
            const uint32_t w = rd32(index + 4 * (j + k)) - rd32(index + 4 * j);
            // Strictly larger, so the earliest of equal windows is reported. Offsets 0, 100, 400,
            // 500 with n = 3 and k = 1 give 300, first frame 1.
            if (w > largest) {
                largest = w;
                first = j;
            }
        }
        if (largest == 0) largest = spread();
    }
    // One frame without bit 0 is enough to clear the answer; the open then needs a second picture
    // buffer.
    uint32_t all_key = 1;
    for (uint32_t j = 0; j < n; j++)
        if ((rd32(index + 4 * j) & 1) == 0) all_key = 0;
    wr32(first_out, first);
    wr32(all_key_out, all_key);
    g_eax = largest;
    vavodo_ret();
}

// eax the nine size words, ecx luma stride; pops 0.
void sub_00144FB0() {
    work_buffer_sizes(g_eax, g_ecx);
    vavodo_ret();
}

// (runs a second): eax the new service or 0; pops 4.
void sub_001432C0() {
    // Builds the service record and its thread; sub_00143780 must follow to set the thread going.
    // The rate is a divisor: 20 runs a second give a period of 50 ms, 5 give 200 ms.
    const uint32_t rate = vavodo_arg(0);
    const uint32_t s = heap_allocate(kServiceBytes, 0x001432C1);
    if (s == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    // The created state tells sub_00143780 to resume the thread rather than release the lock. The
    // record is filled before the thread is made because the thread receives its address.
    atomic_store32(s + service::kState, service::kCreated);
    wr32(s + service::kClients, 0);
    wr32(s + service::kPasses, 1);
    wr32(s + service::kClientCount, 0);
    wr32(s + service::kPeriodMs, vavodo_div32u(1000, rate, 0x001432C0));
    // The arguments follow CreateThread: 0x3000 bytes of stack, the entry, s as its parameter, 4
    // for a suspended start and the place for the thread id. The suspended start matters because
    // the lock and the wake event are only made below.
    vavodo_call_args(sub_000F9F56, 0x001432C3, {0, 0x3000, kServiceThread, s, 4, s + service::kThreadId});
    wr32(s + service::kThread, g_eax);
    if (g_eax == 0) {
        // Neither the lock nor the event exists yet, so the record is all there is to give back.
        heap_release(s, 0x001432C4);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(s + service::kLock, new_mutex(0x001432C6));
    vavodo_call_args(sub_000F8CD8, 0x001432C7, {0, 0, 0, 0});
    wr32(s + service::kWakeEvent, g_eax);
    g_eax = s;
    vavodo_ret(4);
}

// eax service: resumes its thread or releases its lock; pops 0.
void sub_00143780() {
    // A first start resumes the suspended thread. In any other state the service is held through
    // its mutex, so letting it run means releasing that mutex.
    const uint32_t s = g_eax;
    if (atomic_load32(s + service::kState) == service::kCreated)
        vavodo_call_args(sub_000F9DAB, 0x00143781, {rd32(s + service::kThread)});
    else
        vavodo_call_args(sub_000F8DCF, 0x00143782, {rd32(s + service::kLock)});
    atomic_store32(s + service::kState, service::kRunning);
    vavodo_ret();
}

// esi client, edi service, eax query, ecx service routine: eax the new
// client count; pops 0.
void sub_001433C0() {
    // Puts the client at the head of the service's list. Its routines, mutex and next link are
    // written before the head is stored, since a service already running may walk the list from
    // its own thread and must not meet a half-filled client.
    const uint32_t c = g_esi, s = g_edi, query = g_eax, serve = g_ecx;
    wr32(c + client::kQuery, query);
    wr32(c + client::kService, serve);
    wr32(c + client::kMutex, new_mutex(0x001433C1));
    atomic_store32(c + client::kNext, atomic_load32(s + service::kClients));
    atomic_store32(s + service::kClients, c);
    const uint32_t count = rd32(s + service::kClientCount) + 1;
    wr32(s + service::kClientCount, count);
    g_eax = count;
    vavodo_ret();
}

// (name or film image, flags): eax the film or 0; pops 8.
void sub_0013E9E0() {
    // Opens in stages: header checks on a stack record, one block for film and tables, picture
    // buffers, then the frame source (memory, preloaded file or read ring), and last the sound
    // tracks and services. Failures up to the frame source end the open; a track or service that
    // cannot be had is left out and the film still opens.
    const uint32_t name = vavodo_arg(0);
    uint32_t open_flags = vavodo_arg(1);
    const bool in_memory = (open_flags & open_flag::kInMemory) != 0;
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi;
    const uint32_t mark = g_esp;
    // The record is built on the stack, then copied to its block.
    const uint32_t local = vavodo_locals(film_obj::kBytes, 4);
    const uint32_t header = vavodo_locals(file::kHeaderBytes, 4);
    const uint32_t all_key_slot = vavodo_locals(4, 4);
    // `fail` reaches the reader through f, so f must move to the block as soon as the record has
    // been copied there.
    uint32_t f = local;  // where the record (and its reader) lives
    // Dropping the stack back to `mark` releases the local record, header and key slot together.
    // ebx and esi are used below to pass arguments, so the caller's values are restored here.
    auto finish = [&](uint32_t result) {
        vavodo_locals_release(mark);
        g_ebx = saved_ebx;
        g_esi = saved_esi;
        g_edi = saved_edi;
        g_eax = result;
        vavodo_ret(8);
    };
    // The reader is closed first because its state lies inside the film's block. For the same
    // reason f comes last in the lists of blocks; releasing it also gives back the tables and work
    // buffers carved from it.
    auto fail = [&](uint32_t text, std::initializer_list<uint32_t> blocks) {
        if (text) set_error(text);
        if (!in_memory) reader_call(f + film_obj::kReader, reader::kClose, 0x0013E9E8, {});
        for (uint32_t block : blocks) heap_release(block, 0x0013E9E9);
        finish(0);
    };

    // Without the keep flag a request left by the caller is dropped in favour of the single track
    // id 0.
    if ((open_flags & open_flag::kKeepTrackRequest) == 0) {
        wr32(kFilmTrackRequestCount, 1);
        wr32(kFilmTrackRequestIds, 0);
    }
    // Words not set below start at 0, and later code relies on it: zero frames in memory means
    // streaming, and a zero frame buffer means its allocation failed.
    for (uint32_t k = 0; k < film_obj::kBytes; k += 4) wr32(local + k, 0);
    vavodo_call(sub_001482B0, 0x0013E9EB);
    // Holds the starting time for now; near the end it is replaced by the elapsed milliseconds.
    wr32(local + film_obj::kOpenTime, g_eax);
    // Emptied so that a failed open can tell whether the open routine left its own message or the
    // general one is needed.
    wr8(kFilmErrorText, 0);
    const uint32_t r = local + film_obj::kReader;
    if (in_memory) {
        for (uint32_t k = 0; k < file::kHeaderBytes; k++) wr8(header + k, rd8(name + k));
    } else {
        uint32_t routine = kDefaultOpen;
        if ((open_flags & open_flag::kOpenOverride) && rd32(kFilmOpenOverride) != 0) routine = rd32(kFilmOpenOverride);
        // Cleared before the call and whether or not it was used, so an override lasts for one
        // open at most.
        wr32(kFilmOpenOverride, 0);
        vavodo_icall_args(routine, 0x0013E9EC, {r, name, open_flags});
        if (g_eax == 0) {
            if (rd8(kFilmErrorText) == 0) set_error(kTextOpenFailed);
            // Uses `finish` rather than `fail`: the open routine did not succeed, so there is no
            // reader to close.
            finish(0);
            return;
        }
        reader_call(r, reader::kRead, 0x0013E9ED, {0, header, file::kHeaderBytes});
    }
    const uint32_t tag = rd32(header + file::kTag);
    // The lower three bytes must equal 0x4B4942 and the top byte lie between 'f' and 'i'. A tag
    // ending in 'h' leaves 0x02000000, which rotates to 2 and passes; a difference in the lower
    // bytes lands above bit 7 and is refused.
    if (std::rotl(tag - 0x664B4942u, 8) > 3) {
        fail(kTextBadTag, {});
        return;
    }
    const uint32_t frame_count = rd32(header + file::kFrameCount), index_frames = rd32(header + file::kIndexFrames),
                   tracks = rd32(header + file::kTrackCount), file_size = rd32(header + file::kFileSize);
    const uint32_t file_num = rd32(header + file::kRateNum), file_den = rd32(header + file::kRateDen);
    // The header is outside input: a rate of 0, more frames than the index
    // holds or tables beyond the file are refused as a film without frames.
    const uint64_t tables_end = uint64_t{file::kHeaderBytes} + 12 * uint64_t{tracks} + 4 * (uint64_t{index_frames} + 1);
    if (frame_count == 0 || file_num == 0 || file_den == 0 || frame_count > index_frames ||
        tables_end > uint64_t{file_size} + 8) {
        fail(kTextBadHeader, {});
        return;
    }
    const uint32_t file_width = rd32(header + file::kWidth), file_height = rd32(header + file::kHeight);
    const uint32_t header_flags = rd32(header + file::kHeaderFlags);
    // Half the width is rounded up to 8 and doubled, so the luma stride is a multiple of 16 and
    // the chroma stride a multiple of 8: 650 gives 325, 328, then 656. Rows work the same way.
    const uint32_t stride = 2 * ((((file_width + 1) >> 1) + 7) & ~7u);
    const uint32_t rows = 2 * ((((file_height + 1) >> 1) + 7) & ~7u);
    // One map byte for each 16 x 16 block: 656 x 480 gives 41 across and 41 * 30 = 1230 bytes.
    const uint32_t blocks_across = stride / 16, map_size = (blocks_across * rows) >> 4;
    uint32_t width = file_width, height = file_height;
    // The caller's scale bits are taken out and settled separately below. Alpha survives only when
    // both the caller and the file ask for it.
    uint32_t flags = (open_flags & 0x8FFFFFFFu) | (header_flags & 0x20000);
    if ((header_flags & open_flag::kAlpha) == 0) flags &= ~open_flag::kAlpha;
    uint32_t scale = open_flags & open_flag::kScaleMask;
    // All three scale bits set mean no scaling, even if the file asks for it; none set means the
    // file's choice. Only the film's outward size doubles, so 640 x 240 with 0x10000000 becomes
    // 640 x 480 while stride and rows stay at the file's size.
    if (scale != open_flag::kScaleMask) {
        if (scale == 0) scale = header_flags & open_flag::kScaleMask;
        flags |= scale;
        if (scale == 0x10000000 || scale == 0x20000000 || scale == 0x40000000 || scale == 0x50000000) height *= 2;
        if (scale == 0x30000000 || scale == 0x40000000 || scale == 0x50000000) width *= 2;
    }
    const uint32_t version = tag >> 24;
    if (version == 'f' || version == 'g') flags |= 0x18000;
    else if (version == 'h') flags |= 0x8000;
    uint32_t num = file_num, den = file_den;
    // The override serves one open and is then marked unused with 0xFFFFFFFF. The file's own rate
    // is kept beside it, as the sound rate is scaled by the two.
    if ((open_flags & open_flag::kRateOverride) && rd32(kFilmRateOverride) != 0xFFFFFFFFu) {
        num = rd32(kFilmRateOverride);
        den = rd32(kFilmRateOverrideDen);
        wr32(kFilmRateOverride, 0xFFFFFFFFu);
    }
    // The file's rate rounded to whole frames, 30000/1001 giving 30. It is at least 1 because it
    // sizes the history arrays and the one-second window.
    uint32_t fps = (file_num + file_den / 2) / file_den;
    if (fps == 0) fps = 1;

    wr32(local + film_obj::kWidth, width);
    wr32(local + film_obj::kHeight, height);
    wr32(local + film_obj::kFrameCount, frame_count);
    wr32(local + film_obj::kRateNum, num);
    wr32(local + film_obj::kRateDen, den);
    wr32(local + film_obj::kFlags, flags);
    wr32(local + film_obj::kHeaderFlags, header_flags);
    wr32(local + film_obj::kFileSize, file_size);
    wr32(local + film_obj::kLumaStride, stride);
    wr32(local + film_obj::kLumaRows, rows);
    wr32(local + film_obj::kChromaStride, stride / 2);
    wr32(local + film_obj::kChromaRows, rows / 2);
    wr32(local + film_obj::kBlocksAcross, blocks_across);
    wr32(local + film_obj::kBlockMapSize, map_size);
    wr32(local + film_obj::kLargestFrame, rd32(header + file::kLargestFrame));
    wr32(local + film_obj::kIndexFrames, index_frames);
    wr32(local + film_obj::kTrackCount, tracks);
    wr32(local + film_obj::kFileWidth, file_width);
    wr32(local + film_obj::kFileHeight, file_height);
    wr32(local + film_obj::kFileRateNum, file_num);
    wr32(local + film_obj::kFileRateDen, file_den);
    wr32(local + film_obj::kFramesPerSecond, fps);
    // The offset of the last entry in a history array: 30 frames take 120 bytes, the last one at
    // 116.
    wr32(local + film_obj::kHistoryBytes, fps * 4 - 4);

    // The first batch; every size in 64 bits, one past 32 bits fails as a
    // block not obtained.
    const uint32_t requested = rd32(kFilmTrackRequestCount);
    // The sizes go into the very words that will hold the buffers' addresses. The batch reads them
    // from there, and the commit overwrites them.
    work_buffer_sizes(local + film_obj::kWorkBuffers, stride);
    struct Request {
        uint32_t target;
        uint64_t size;
    };
    // At most 23 entries are used: 10 for the map, histories and track arrays, 9 work buffers and
    // 4 file tables. More history arrays or work buffers need a larger batch.
    Request batch[24];
    uint32_t count = 0;
    batch[count++] = {local + film_obj::kBlockMap, uint64_t{map_size} + 16};
    for (uint32_t k = 0; k < film_obj::kHistoryArrays; k++)
        batch[count++] = {local + film_obj::kHistory + 4 * k, uint64_t{fps} * 4};
    // At least one record, because the rate factor of record 0 is written below even when no track
    // was requested.
    batch[count++] = {local + film_obj::kTracks, uint64_t{requested ? requested : 1} * track::kBytes};
    batch[count++] = {local + film_obj::kOpenTrackFiles, uint64_t{requested} * 4};
    for (uint32_t k = 0; k < film_obj::kWorkBufferCount; k++)
        batch[count++] = {local + film_obj::kWorkBuffers + 4 * k, rd32(local + film_obj::kWorkBuffers + 4 * k)};
    if (!in_memory) {
        batch[count++] = {local + film_obj::kFrameIndex, (uint64_t{index_frames} + 1) * 4};
        batch[count++] = {local + film_obj::kTrackSizes, uint64_t{tracks} * 4};
        batch[count++] = {local + film_obj::kTrackFormats, uint64_t{tracks} * 4};
        batch[count++] = {local + film_obj::kTrackIds, uint64_t{tracks} * 4};
    }
    // A luma plane and two chroma planes of a quarter its size: 656 x 480 gives 314880 + 2 * 78720
    // = 472320 bytes.
    const uint64_t frame_size = uint64_t{stride} * rows + 2 * (uint64_t{stride / 2} * (rows / 2));
    // A width or height within 16 of 2^32 wraps its rounded stride or rows
    // to a few bytes, while the planes are decoded at the file's own size.
    bool too_large = frame_size > 0xFFFFFFFFu || stride < file_width || rows < file_height;
    for (uint32_t k = 0; k < count; k++) too_large = too_large || batch[k].size > 0xFFFFFFFFu;
    if (too_large) {
        VAVODO_LOG_ONCE("[FILM] film of %u x %u too large\n", file_width, file_height);
        fail(kTextNoMemory, {});
        return;
    }
    // Queued only after every size has passed. Entries left behind by a refused open would point
    // into this stack record and be written by a later commit.
    for (uint32_t k = 0; k < count; k++)
        register_request(batch[k].target, static_cast<uint32_t>(batch[k].size), 0x0013E9EE);
    // Must come before the commit, which sets the registry's total back to 0.
    wr32(local + film_obj::kBytesAllocated,
         rd32(local + film_obj::kBytesAllocated) + rd32(kFilmRequestTotal) + film_obj::kBytes);
    // The 908-byte lead, rounded to 928, becomes the film itself. The pieces' addresses are
    // written into the stack record, so it is copied only after the commit.
    const uint32_t block = commit_requests(film_obj::kBytes, 0x0013E9EF);
    if (block == 0) {
        fail(kTextNoMemory, {});
        return;
    }
    for (uint32_t k = 0; k < film_obj::kBytes; k += 4) wr32(block + k, rd32(local + k));
    f = block;
    const uint32_t fr = f + film_obj::kReader;
    wr32(fr + reader::kOwner, f);
    for (uint32_t k = 1; k < film_obj::kHistoryArrays; k++) wr32(rd32(f + film_obj::kHistory + 4 * k), 0);
    if (in_memory) {
        // The tables of a film in memory are used in place, so the caller's image must outlive the
        // film.
        wr32(f + film_obj::kTrackSizes, name + 44);
        wr32(f + film_obj::kTrackFormats, name + 44 + 4 * tracks);
        wr32(f + film_obj::kTrackIds, name + 44 + 8 * tracks);
        wr32(f + film_obj::kFrameIndex, name + 44 + 12 * tracks);
    } else {
        // These reads pass 0xFFFFFFFF where the header read passed position 0, and they go in the
        // tables' order in the file: sizes, formats, ids, index. Keep that order.
        reader_call(fr, reader::kRead, 0x0013E9F0, {0xFFFFFFFFu, rd32(f + film_obj::kTrackSizes), 4 * tracks});
        reader_call(fr, reader::kRead, 0x0013E9F1, {0xFFFFFFFFu, rd32(f + film_obj::kTrackFormats), 4 * tracks});
        reader_call(fr, reader::kRead, 0x0013E9F2, {0xFFFFFFFFu, rd32(f + film_obj::kTrackIds), 4 * tracks});
        reader_call(fr, reader::kRead, 0x0013E9F3,
                    {0xFFFFFFFFu, rd32(f + film_obj::kFrameIndex), 4 * (index_frames + 1)});
    }
    const uint32_t index = rd32(f + film_obj::kFrameIndex);
    // A film in memory is its whole file: a first frame past the file's end
    // puts every frame outside it, and can wrap their address to 0, which
    // reads as no frames in memory.
    if (in_memory && (rd32(index) & ~1u) > uint64_t{file_size} + 8) {
        VAVODO_LOG_ONCE("[FILM] first frame at byte %u, past the file's end\n", rd32(index) & ~1u);
        fail(kTextBadHeader, {f});
        return;
    }
    g_ebx = index;
    vavodo_call_cdecl(sub_0013E800, 0x0013E9F4, {frame_count, fps, f + film_obj::kPeakWindowFrame, all_key_slot});
    wr32(f + film_obj::kPeakWindowBytes, g_eax);
    const bool all_key = rd32(all_key_slot) != 0;

    const uint32_t plane = stride * rows;
    // The second picture and alpha buffers are queued only if some frame is not a key frame. They
    // end up behind the first picture, which is the lead of the commit below, so releasing
    // `pictures` releases them all.
    if (flags & open_flag::kAlpha) {
        register_request(f + film_obj::kAlphaBuffers, plane, 0x0013E9F5);
        if (!all_key) register_request(f + film_obj::kAlphaBuffers + 4, plane, 0x0013E9F5);
    }
    if (!all_key) register_request(f + film_obj::kFrameBuffers + 4, static_cast<uint32_t>(frame_size), 0x0013E9F5);
    const uint32_t pictures = film_commit(f, static_cast<uint32_t>(frame_size), 0x0013E9F6);
    if (pictures == 0) {
        fail(kTextNoMemory, {f});
        return;
    }
    wr32(f + film_obj::kFrameBuffers, pictures);
    // With key frames only, no earlier picture is needed, so both slots share one buffer. Without
    // alpha the copied address is simply 0.
    if (all_key) {
        wr32(f + film_obj::kFrameBuffers + 4, pictures);
        wr32(f + film_obj::kAlphaBuffers + 4, rd32(f + film_obj::kAlphaBuffers));
    }
    uint32_t buffer_size = rd32(f + film_obj::kPeakWindowBytes);
    if ((open_flags & open_flag::kBufferOverride) && rd32(kFilmBufferOverride) != 0xFFFFFFFFu) {
        buffer_size = rd32(kFilmBufferOverride);
        wr32(kFilmBufferOverride, 0xFFFFFFFFu);
    }
    wr32(f + film_obj::kReadBufferSize, buffer_size);
    uint32_t reader_argument = 0;
    if ((open_flags & open_flag::kReaderArgument) && rd32(kFilmReaderArgument) != 0xFFFFFFFFu) {
        reader_argument = rd32(kFilmReaderArgument);
        wr32(kFilmReaderArgument, 0xFFFFFFFFu);
    }
    if (in_memory) {
        wr32(f + film_obj::kMemoryFrames, name + (rd32(index) & ~1u));
    } else {
        const uint32_t granted = reader_call(fr, reader::kSetBuffer, 0x0013E9F7, {buffer_size});
        wr32(f + film_obj::kReadBufferSize, granted);
        // When the reader grants at least nine tenths of the film's size, the film is preloaded as
        // if the caller had asked: a size of 1000000 needs a grant of 900000.
        if (granted >= file_size * 9 / 10) {
            open_flags |= open_flag::kPreload;
            wr32(f + film_obj::kFlags, rd32(f + film_obj::kFlags) | open_flag::kPreload);
        }
        if (open_flags & open_flag::kPreload) {
            const uint32_t v = rd32(index) & ~1u;
            // From the first frame, its key bit removed, to the file's end: size 10000 and first
            // frame 460 give 9548 bytes.
            const uint32_t whole = film_commit(f, file_size - v + 8, 0x0013E9F8);
            if (whole == 0) {
                fail(kTextNoMemory, {pictures, f});
                return;
            }
            wr32(f + film_obj::kMemoryFrames, whole);
            reader_call(fr, reader::kStart, 0x0013E9F9, {0, 0, file_size + 8, reader_argument});
            reader_call(fr, reader::kReadFrame, 0x0013E9FA, {0, v, whole, file_size - v + 8});
            // The whole film is in memory now, so the reader is finished with. The non-zero frame
            // address set above keeps the read service and the final fill loop away from it.
            reader_call(fr, reader::kClose, 0x0013E9FB, {});
            wr32(f + reader::kStatFirst, 0);
        } else {
            // The frame buffer shares the ring's block. If the commit fails its target stays 0,
            // which is what the test below detects.
            register_request(f + film_obj::kFrameData, rd32(f + film_obj::kLargestFrame), 0x0013E9FC);
            const uint32_t ring = film_commit(f, rd32(f + film_obj::kReadBufferSize), 0x0013E9FD);
            wr32(f + film_obj::kReadBuffer, ring);
            if (ring == 0) wr32(f + film_obj::kReadBufferSize, 0);
            if (rd32(f + film_obj::kFrameData) == 0) {  // no frame buffer to read into
                fail(kTextNoMemory, {pictures, f});
                return;
            }
            reader_call(fr, reader::kStart, 0x0013E9FE,
                        {ring, rd32(f + film_obj::kReadBufferSize), file_size + 8, reader_argument});
        }
    }
    // Writes just past the map's last block; the 16 extra bytes requested for the map make room
    // for it.
    wr8(rd32(f + film_obj::kBlockMap) + map_size, 0);
    atomic_store32(f + film_obj::kCurrentFrame, 0xFFFFFFFFu);
    // Two frame times in milliseconds: 66 at 30/1. A zero rate would divide by 0 and gets 2000
    // instead.
    wr32(f + film_obj::kLateLimit,
         num ? static_cast<uint32_t>(uint64_t{den} * 2000 / num) : 2000);
    wr32(f + film_obj::kVideoOn, 1);
    g_eax = 1;
    g_esi = f;
    vavodo_call(sub_0013E720, 0x0013E9FF);
    vavodo_call(sub_001482B0, 0x0013EA00);
    wr32(f + film_obj::kOpenTime, g_eax - rd32(f + film_obj::kOpenTime));

    const uint32_t records = rd32(f + film_obj::kTracks), files = rd32(f + film_obj::kOpenTrackFiles);
    wr32(records + track::kRateFactor, 0x10000);
    uint32_t open = 0;
    if (tracks != 0 && requested != 0) {
        const uint32_t ids = rd32(f + film_obj::kTrackIds);
        // Each requested id takes the first file track carrying it, and ids the file lacks are
        // skipped. Ids 5 and 9 against file ids 9 and 7 leave one entry, file track 0. `open`
        // never exceeds `requested`, which sized both arrays.
        for (uint32_t q = 0; q < requested; q++) {
            const uint32_t id = rd32(kFilmTrackRequestIds + 4 * q);
            for (uint32_t k = 0; k < tracks; k++) {
                if (rd32(ids + 4 * k) != id) continue;
                wr32(files + 4 * open++, k);
                break;
            }
        }
    }
    // The request served this open only; the next one starts again from the single id 0.
    wr32(kFilmTrackRequestIds, 0);
    wr32(kFilmTrackRequestCount, 1);
    for (uint32_t i = 0; i < open;) {
        const uint32_t t = records + track::kBytes * i;
        // A file track that fails is removed from the list and the same record is tried with the
        // next one, keeping the records gapless: with files 0, 1, 2 and 1 failing, record 1 gets
        // file 2.
        if (open_track(f, t, rd32(files + 4 * i))) {
            i++;
            continue;
        }
        for (uint32_t j = i; j + 1 < open; j++) wr32(files + 4 * j, rd32(files + 4 * (j + 1)));
        open--;
    }
    wr32(f + film_obj::kOpenTracks, open);
    if (open != 0) {
        wr32(f + film_obj::kSoundOn, 1);
        if (const uint32_t s = shared_service(kFilmSoundService, 20, 0x0013EA01))
            register_client(f + film_obj::kSoundClient, s, 0x0013E980, 0x0013E9A0, 0x0013EA03);
    }
    const bool streaming = rd32(f + film_obj::kMemoryFrames) == 0;
    if (streaming && (rd32(f + film_obj::kFlags) & open_flag::kNoReadService) == 0) {
        if (const uint32_t s = shared_service(kFilmReadService, 5, 0x0013EA04))
            register_client(f + film_obj::kReadClient, s, 0x0013E890, 0x0013E8E0, 0x0013EA06);
    }
    wr32(f + reader::kLockRoutines + 0x0, 0x0013E900);
    wr32(f + reader::kLockRoutines + 0x4, 0x0013E920);
    wr32(f + reader::kLockRoutines + 0x8, 0x0013E950);
    wr32(f + reader::kLockRoutines + 0xC, 0x0013E970);
    // Repeats the reader's fill step until it reports 0, so the film is returned with its
    // read-ahead done. This does not depend on the read service, but the no-fill flag skips it.
    if (streaming && (open_flags & open_flag::kNoFill) == 0)
        while (reader_call(fr, reader::kService, 0x0013EA07, {}) != 0) {
        }
    finish(f);
}
