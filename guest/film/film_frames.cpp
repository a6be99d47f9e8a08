// The per-frame routines: decode the current frame (its sound packets into
// the track rings, then its picture), advance to the next frame with the
// underrun recovery, position the film, and the sound block with its
// cross-fade.
#include "guest/film/film_bits.h"
#include "guest/film/film_layout.h"
#include "guest/film/film_reader.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kRefillServiceLimit = 1024;

uint32_t timer(uint32_t ra) {
    vavodo_call(sub_001482B0, ra);
    return g_eax;
}

void feed_tracks(uint32_t f, uint32_t ra) {
    if (rd32(f + film_obj::kOpenTracks) != 0) vavodo_call_args(sub_0013E450, ra, {f});
}

void start_stop(uint32_t f, uint32_t on, uint32_t ra) {
    const uint32_t saved = g_edi;
    g_edi = f;
    vavodo_call_args(sub_00140D20, ra, {on});
    g_edi = saved;
}

uint32_t client_mutex(uint32_t client) {
    return client ? rd32(client + client::kMutex) : 0;
}

// Bytes of frame i by the index: 0 for a frame larger than largest_frame or
// one whose entries go backwards, and for one that ends past the file (its
// size word and the 8 bytes before it): a film in memory is no longer than
// its file (each logged once).
uint32_t frame_bytes(uint32_t f, uint32_t i) {
    const uint32_t index = rd32(f + film_obj::kFrameIndex);
    const uint32_t from = rd32(index + 4 * i) & ~1u, to = rd32(index + 4 * i + 4) & ~1u;
    const uint32_t largest = rd32(f + film_obj::kLargestFrame);
    if (to < from || to - from > largest) {
        VAVODO_LOG_ONCE("[FILM] frame %u of %u bytes, largest %u\n", i + 1, to - from, largest);
        return 0;
    }
    const uint64_t file_end = uint64_t{rd32(f + film_obj::kFileSize)} + 8;
    if (to > file_end) {
        VAVODO_LOG_ONCE("[FILM] frame %u ends at byte %u, past the file's end\n", i + 1, to);
        return 0;
    }
    return to - from;
}

uint32_t find_open_track(uint32_t f, uint32_t file_track) {
    const int32_t open = static_cast<int32_t>(rd32(f + film_obj::kOpenTracks));
    const uint32_t files = rd32(f + film_obj::kOpenTrackFiles);
    for (int32_t n = 0; n < open; n++)
        if (rd32(files + 4 * static_cast<uint32_t>(n)) == file_track) return static_cast<uint32_t>(n);
    return 0xFFFFFFFFu;
}

// Puts c decoded bytes from s into the track's ring; the oldest queued bytes
// make room, and a block larger than the ring keeps its newest bytes.
void queue_block(uint32_t t, uint32_t s, uint32_t c) {
    const uint32_t size = rd32(t + track::kRingSize), start = rd32(t + track::kRingStart),
                   end = rd32(t + track::kRingEnd);
    if (c > size) {
        s += c - size;
        c = size;
    }
    const uint32_t free = size - rd32(t + track::kQueued);
    if (c > free) {
        uint32_t read = rd32(t + track::kReadPos) + (c - free);
        wr32(t + track::kQueued, rd32(t + track::kQueued) - (c - free));
        if (read > end) read -= size;
        wr32(t + track::kReadPos, read);
    }
    wr32(t + track::kQueued, rd32(t + track::kQueued) + c);
    const uint32_t write = rd32(t + track::kWritePos), first = end - write;
    if (c <= first) {
        for (uint32_t k = 0; k < c; k++) wr8(write + k, rd8(s + k));
        wr32(t + track::kWritePos, write + c);
    } else {
        for (uint32_t k = 0; k < first; k++) wr8(write + k, rd8(s + k));
        for (uint32_t k = first; k < c; k++) wr8(start + (k - first), rd8(s + k));
        wr32(t + track::kWritePos, start + (c - first));
    }
}

// The sound packets of the frame into the rings. Returns the picture's
// start, or 0 when a packet runs past the frame's end.
uint32_t decode_sound(uint32_t f, uint32_t p, uint32_t frame_end) {
    const int32_t tracks = static_cast<int32_t>(rd32(f + film_obj::kTrackCount));
    const uint32_t mutex = client_mutex(f + film_obj::kSoundClient);
    bool locked = false;
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(12, 4);  // samples, count, data
    uint32_t picture = p;
    for (int32_t k = 0; k < tracks; k++) {
        if (p + 4 < p || p + 4 > frame_end || rd32(p) > frame_end - (p + 4)) {
            VAVODO_LOG_ONCE("[FILM] sound packet of track %d runs past its frame\n", k);
            picture = 0;
            break;
        }
        const uint32_t length = rd32(p), next = p + 4 + length;
        const uint32_t n = find_open_track(f, static_cast<uint32_t>(k));
        if (n != 0xFFFFFFFFu && length != 0) {
            uint32_t remaining = length >= 4 ? rd32(p + 4) : 0;
            if (!locked) {
                locked = true;
                if (mutex) vavodo_call_args(sub_000F8F05, 0x00140191, {mutex, kInfinite});
            }
            const uint32_t t = rd32(f + film_obj::kTracks) + track::kBytes * n;
            wr32(out + 8, p + 8);
            while (remaining != 0 && rd32(out + 8) < next) {
                // The block's reads end at the packet; a block that used no
                // bytes (a refused one) ends the packet.
                const uint32_t block = rd32(out + 8);
                g_ebx = rd32(t + track::kDecoder);
                set_sound_data_bound(p + 8, next);
                vavodo_call_args(sub_00147AD0, 0x00140192, {out, out + 4, block, out + 8});
                set_sound_data_bound(0, 0);
                if (rd32(out + 8) == block) break;
                uint32_t c = rd32(out + 4);
                if (c > remaining) c = remaining;
                remaining -= c;
                queue_block(t, rd32(out), c);
            }
        }
        p = next;
        picture = p;
    }
    vavodo_locals_release(mark);
    if (locked && mutex) vavodo_call_args(sub_000F8DCF, 0x00140193, {mutex});
    return picture;
}

// Whether the picture's length words lie inside the frame: the alpha plane's
// length (a film with alpha) and the luma length after that plane (unless the
// version keeps none). The planes' routine reads them without the frame's end.
bool picture_inside(uint32_t f, uint32_t picture, uint32_t frame_end) {
    const uint32_t flags = rd32(f + film_obj::kFlags), header_flags = rd32(f + film_obj::kHeaderFlags);
    uint64_t at = picture;
    if (header_flags & 0x100000) {
        if (at + 4 > frame_end) return false;
        at += rd32(static_cast<uint32_t>(at));
    }
    return (flags & 0x8000) != 0 || at + 4 <= frame_end;
}

void start_clock(uint32_t f, uint32_t ra) {
    if (rd32(f + film_obj::kClockStart) != 0) return;
    wr32(f + film_obj::kClockStart, timer(ra));
    wr32(f + film_obj::kClockStartFrames, rd32(f + film_obj::kFramesDecoded) - 1);
}

}  // namespace

// (film): eax 0 decoded or nothing to do, 1 halted; pops 4.
void sub_00140190() {
    const uint32_t f = vavodo_arg(0);
    if (f == 0 || rd32(f + film_obj::kLastDecoded) == rd32(f + film_obj::kCurrentFrame)) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi;
    if (rd32(f + film_obj::kResyncRequest) != 0) {
        wr32(f + film_obj::kResyncRequest, 0);
        if (rd32(f + film_obj::kSoundOn) != 0) {
            start_stop(f, 0, 0x00140199);
            start_stop(f, 1, 0x0014019A);
        }
        wr32(f + film_obj::kClockStart, 0);
        wr32(f + film_obj::kClockAdjust, 0);
    }
    atomic_store32(f + film_obj::kBusy, 1);
    wr32(f + film_obj::kCopyBlocked, 0);
    const uint32_t started = timer(0x0014019B);
    wr32(f + film_obj::kFrameStartTime, started);

    const uint32_t entries[7] = {started,
                                 rd32(f + film_obj::kSoundTime),
                                 rd32(f + film_obj::kVideoTime),
                                 rd32(f + film_obj::kOutsideTime),
                                 rd32(f + reader::kStatFirst),
                                 rd32(f + reader::kStatSecond),
                                 rd32(f + reader::kStatThird)};
    for (uint32_t k = 0; k < film_obj::kHistoryArrays; k++) {
        const uint32_t history = rd32(f + film_obj::kHistory + 4 * k);
        vavodo_call_cdecl(sub_00100F50, 0x0014019C, {history + 4, history, rd32(f + film_obj::kHistoryBytes)});
        wr32(history, entries[k]);
    }
    if (rd32(f + film_obj::kClockOrigin) == 0) {
        const uint32_t num = rd32(f + film_obj::kFileRateNum);
        if (num != 0) {  // one frame's duration before the first frame
            const uint64_t duration = uint64_t{rd32(f + film_obj::kFileRateDen)} * 1000 / num;
            wr32(rd32(f + film_obj::kHistory) + 4, started - static_cast<uint32_t>(duration));
        }
        wr32(f + reader::kStatSecond, 0);
        wr32(f + reader::kStatThird, 0);
        wr32(f + film_obj::kClockOrigin, started);
    } else {
        feed_tracks(f, 0x0014019D);
    }
    wr32(f + film_obj::kTimingStart, started);
    if (rd32(f + reader::kHalt) != 0) wr32(f + film_obj::kStopFlag, 1);
    if (rd32(f + film_obj::kStopFlag) != 0) {
        g_ebx = saved_ebx;
        g_esi = saved_esi;
        g_edi = saved_edi;
        g_eax = 1;
        vavodo_ret(4);
        return;
    }

    const uint32_t data = rd32(f + film_obj::kFrameData);
    const uint32_t frame_end = data + frame_bytes(f, rd32(f + film_obj::kCurrentFrame) - 1);
    const uint32_t picture = decode_sound(f, data, frame_end);
    const uint32_t t2 = timer(0x0014019E);
    // A frame whose packets ran past its end, or left no picture data, or
    // whose picture's length words lie past it, keeps the previous picture.
    bool show = rd32(f + film_obj::kVideoOn) != 0 && picture != 0 && picture < frame_end;
    if (show && !picture_inside(f, picture, frame_end)) {
        VAVODO_LOG_ONCE("[FILM] frame %u: the picture's length words run past the frame\n",
                        rd32(f + film_obj::kCurrentFrame));
        show = false;
    }
    if (show) {
        if (rd32(f + film_obj::kFrameSkipped) == 0) {
            const uint32_t bytes = (rd32(f + film_obj::kLumaRows) / 16) * (rd32(f + film_obj::kLumaStride) / 16);
            const uint32_t map = rd32(f + film_obj::kBlockMap);
            for (uint32_t k = 0; k < bytes; k++) wr8(map + k, 0);
        }
        read_ahead(f, 0, 0x00140195);
        const uint32_t current = rd32(f + film_obj::kBufferIndex);
        const uint32_t index = rd32(f + film_obj::kFrameIndex);
        g_eax = rd32(f + film_obj::kLumaStride);
        g_ecx = rd32(f + film_obj::kFileHeight);
        g_edx = rd32(f + film_obj::kFileWidth);
        g_ebx = t2;
        g_esi = picture;
        g_edi = index;
        // The picture's bit readers read nothing past the frame's data.
        set_picture_data_bound(picture, frame_end);
        vavodo_call_args(sub_00146FF0, 0x0014019F,
                         {rd32(f + film_obj::kFrameBuffers + 4 * (current ^ 1)),
                          rd32(f + film_obj::kFrameBuffers + 4 * current),
                          rd32(f + film_obj::kAlphaBuffers + 4 * (current ^ 1)),
                          rd32(f + film_obj::kAlphaBuffers + 4 * current), rd32(f + film_obj::kBlockMap),
                          rd32(f + film_obj::kLumaRows), picture,
                          rd32(index + 4 * (rd32(f + film_obj::kCurrentFrame) - 1)) & 1,
                          f + film_obj::kWorkBuffers, rd32(f + film_obj::kFlags),
                          rd32(f + film_obj::kHeaderFlags)});
        set_picture_data_bound(0, 0);
        wr32(f + film_obj::kBufferIndex, current ^ 1);
    }
    feed_tracks(f, 0x001401A0);
    wr32(f + film_obj::kDecodeMark, 0xFFFFFFFFu);
    wr32(f + film_obj::kFramesDecoded, rd32(f + film_obj::kFramesDecoded) + 1);
    start_clock(f, 0x001401A1);
    const uint32_t t3 = timer(0x001401A2);
    wr32(f + film_obj::kDecodeEndTime, t3);
    wr32(f + film_obj::kSoundTime, rd32(f + film_obj::kSoundTime) + t2 - started);
    wr32(f + film_obj::kVideoTime, rd32(f + film_obj::kVideoTime) + t3 - t2);
    const uint32_t frame = rd32(f + film_obj::kCurrentFrame);
    wr32(f + film_obj::kLastDecoded, frame);
    wr32(f + film_obj::kPreviousFrame, frame);
    atomic_store32(f + film_obj::kBusy, 0);
    g_ebx = saved_ebx;
    g_esi = saved_esi;
    g_edi = saved_edi;
    g_eax = 0;
    vavodo_ret(4);
}

// The picture's planes, eleven arguments (new and previous luma, new and
// previous alpha, block map, luma rows, data, key bit, work buffers, flags,
// header flags), eax luma stride, ecx file height, edx file width; pops 44.
void sub_00146FF0() {
    const uint32_t stride = g_eax, height = g_ecx, width = g_edx;
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi;
    const uint32_t luma = vavodo_arg(0), previous = vavodo_arg(1), alpha = vavodo_arg(2),
                   previous_alpha = vavodo_arg(3), map = vavodo_arg(4), rows = vavodo_arg(5),
                   key = vavodo_arg(7), work = vavodo_arg(8), flags = vavodo_arg(9), header_flags = vavodo_arg(10);
    uint32_t data = vavodo_arg(6);
    const uint32_t rw = (width + 7) & ~7u, rh = (height + 7) & ~7u;
    const uint32_t hw = ((width + 1) / 2 + 7) & ~7u, hh = ((height + 1) / 2 + 7) & ~7u;
    auto plane = [&](uint32_t dest, uint32_t prev, uint32_t w, uint32_t h, uint32_t pitch, uint32_t scale,
                     uint32_t from, uint32_t ra) {
        g_ecx = from;
        vavodo_call_cdecl(sub_00145050, ra, {dest, prev, w, h, pitch, key, map, scale, work, flags});
        return g_eax;
    };
    if (header_flags & 0x100000) {
        if (flags & 0x100000) {
            g_eax = previous_alpha;
            g_edx = alpha;
            g_ebx = stride;
            g_esi = width;
            g_edi = height;
            plane(alpha, previous_alpha, rw, rh, stride, 1, data + 4, 0x00146FF1);
        }
        data += rd32(data);
    }
    const uint32_t luma_length_at = data;
    if ((flags & 0x8000) == 0) data += 4;
    g_eax = luma;
    g_edx = previous;
    g_ebx = stride;
    g_esi = width;
    g_edi = height;
    const uint32_t after_luma = plane(luma, previous, rw, rh, stride, 1, data, 0x00146FF2);
    const uint32_t chroma = (flags & 0x8000) ? after_luma : luma_length_at + rd32(luma_length_at);
    if ((flags & 0x20000) == 0) {
        const uint32_t first = stride * rows, second = first + (stride / 2) * (rows / 2);
        g_eax = chroma;
        g_edx = luma + first;
        g_ebx = stride / 2;
        g_esi = hw;
        g_edi = hh;
        const uint32_t next = plane(luma + first, previous + first, hw, hh, stride / 2, 2, chroma, 0x00146FF3);
        g_eax = next;
        g_edx = luma + second;
        plane(luma + second, previous + second, hw, hh, stride / 2, 2, next, 0x00146FF4);
    }
    g_ebx = saved_ebx;
    g_esi = saved_esi;
    g_edi = saved_edi;
    vavodo_ret(44);
}

// ebx decoder; (samples out, count out, data, next out): one block, faded
// into the previous one's tail; pops 16.
void sub_00147AD0() {
    const uint32_t d = g_ebx;
    const uint32_t samples_out = vavodo_arg(0), count_out = vavodo_arg(1), data = vavodo_arg(2),
                   next_out = vavodo_arg(3);
    g_eax = rd32(d + 0x00);
    g_ecx = rd32(d + 0x10);
    g_edx = rd32(d + 0x04);
    vavodo_call_cdecl(sub_00147530, 0x00147AD1,
                      {rd32(d + 0x00), rd32(d + 0x04), rd32(d + 0x10), rd32(d + 0x30), rd32(d + 0x24),
                       rd32(d + 0x28), rd32(d + audio_decoder::kOutput), data, rd32(d + 0x1C), rd32(d + 0x20)});
    const uint32_t consumed = g_eax;
    g_ebx = d;
    const uint32_t output = rd32(d + audio_decoder::kOutput), tail = rd32(d + audio_decoder::kTail);
    const uint32_t block = rd32(d + audio_decoder::kBlockBytes), overlap = rd32(d + audio_decoder::kOverlapBytes);
    if (rd32(d + audio_decoder::kFirstBlock) != 0) {
        wr32(d + audio_decoder::kFirstBlock, 0);
    } else {
        const uint32_t n = overlap / 2;
        for (uint32_t i = 0; i < n; i++) {
            const int32_t old_sample = static_cast<int16_t>(rd16(tail + 2 * i));
            const int32_t new_sample = static_cast<int16_t>(rd16(output + 2 * i));
            const uint32_t sum = static_cast<uint32_t>(old_sample) * (n - i) + static_cast<uint32_t>(new_sample) * i;
            wr16(output + 2 * i, static_cast<uint16_t>(vavodo_div32u(sum, n, 0x00147AD0)));
        }
    }
    for (uint32_t k = 0; k < overlap; k++) wr8(tail + k, rd8(output + block - overlap + k));
    if (count_out) wr32(count_out, block - overlap);
    if (samples_out) wr32(samples_out, output);
    if (next_out) wr32(next_out, data + consumed);
    vavodo_ret(16);
}

// eax frame number (0 counts as 1), esi film: reads the frame; pops 0.
void sub_0013E720() {
    const uint32_t f = g_esi;
    const uint32_t i = g_eax ? g_eax - 1 : 0;
    wr32(f + film_obj::kCopyBlocked, 0);
    feed_tracks(f, 0x0013E721);
    wr32(f + film_obj::kPreviousFrame, rd32(f + film_obj::kCurrentFrame));
    if (i == 0) {  // the loop mark: over five minutes since the last asks for a resync
        const uint32_t now = timer(0x0013E722);
        const uint32_t mark = rd32(f + film_obj::kLoopMarkTime);
        if (mark == 0) {
            wr32(f + film_obj::kLoopMarkTime, now);
        } else if (now - mark > 300000) {
            wr32(f + film_obj::kLoopMarkTime, now);
            wr32(f + film_obj::kResyncRequest, 1);
        }
    }
    const uint32_t index = rd32(f + film_obj::kFrameIndex);
    const uint32_t offset = rd32(index + 4 * i) & ~1u;
    if (const uint32_t memory = rd32(f + film_obj::kMemoryFrames)) {
        wr32(f + film_obj::kFrameData, memory + offset - (rd32(index) & ~1u));
    } else {
        vavodo_icall_args(rd32(f + film_obj::kReader + reader::kReadFrame), 0x0013E723,
                          {f + film_obj::kReader, i, offset, rd32(f + film_obj::kFrameData), frame_bytes(f, i)});
    }
    feed_tracks(f, 0x0013E724);
    // The services read the current frame on their own threads.
    atomic_store32(f + film_obj::kCurrentFrame, i + 1);
    g_esi = f;
    vavodo_ret();
}

// esi film: starts the film clock when it was reset; pops 0.
void sub_0013E6F0() {
    start_clock(g_esi, 0x0013E6F1);
    vavodo_ret();
}

// (film): to the next frame, after frame_count to frame 1; pops 4.
void sub_001407D0() {
    const uint32_t f = vavodo_arg(0);
    if (f == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t saved_esi = g_esi, saved_edi = g_edi;
    atomic_store32(f + film_obj::kBusy, 0);
    const uint32_t open = rd32(f + film_obj::kOpenTracks);
    bool underrun = false;
    for (uint32_t n = 0; n < open; n++) {
        const uint32_t t = rd32(f + film_obj::kTracks) + track::kBytes * n;
        if (rd32(t + track::kUnderrun) == 0) continue;
        wr32(t + track::kUnderrun, 0);
        const uint32_t frame = rd32(f + film_obj::kCurrentFrame);
        if (frame >= 2 && static_cast<int32_t>(frame) <= static_cast<int32_t>(rd32(t + track::kFrameMark)))
            underrun = true;
    }
    if (underrun) {
        wr32(f + film_obj::kRebufferCount, rd32(f + film_obj::kRebufferCount) + 1);
        const uint32_t sound_mutex = client_mutex(f + film_obj::kSoundClient);
        const uint32_t read_mutex = client_mutex(f + film_obj::kReadClient);
        g_esi = sound_mutex;
        g_edi = read_mutex;
        vavodo_call(sub_00143110, 0x001407D1);
        start_stop(f, 0, 0x001407D2);
        uint32_t services = 0;
        while (reader_fill_percent(f, 0x001407D0) <= 89) {
            if (services++ == kRefillServiceLimit) {
                VAVODO_LOG_ONCE("[FILM] underrun refill ended after 1024 reader services\n");
                break;
            }
            vavodo_icall_args(rd32(f + film_obj::kReader + reader::kService), 0x001407D3, {f + film_obj::kReader});
            if (g_eax == 0) break;
        }
        wr32(f + film_obj::kClockStart, 0);
        wr32(f + film_obj::kClockAdjust, 0);
        start_stop(f, 1, 0x001407D4);
        if (sound_mutex) vavodo_call_args(sub_000F8DCF, 0x001407D5, {sound_mutex});
        if (read_mutex) vavodo_call_args(sub_000F8DCF, 0x001407D6, {read_mutex});
    }
    atomic_store32(f + film_obj::kBusy, 1);
    feed_tracks(f, 0x001407D7);
    const uint32_t now = timer(0x001407D8);
    if (const uint32_t end = rd32(f + film_obj::kDecodeEndTime)) {
        wr32(f + film_obj::kOutsideTime, rd32(f + film_obj::kOutsideTime) + now - end);
        wr32(f + film_obj::kDecodeEndTime, 0);
    }
    const uint32_t frame = rd32(f + film_obj::kCurrentFrame);
    g_eax = frame < rd32(f + film_obj::kFrameCount) ? frame + 1 : 1;
    g_esi = f;
    vavodo_call(sub_0013E720, 0x001407D9);
    atomic_store32(f + film_obj::kBusy, 0);
    g_esi = saved_esi;
    g_edi = saved_edi;
    vavodo_ret(4);
}

// Tops up the reader when it is at most 74 % full and its lock is free; the
// lock word is passed on to the try-lock, the four calls return to ra .. ra + 3.
void film::read_ahead(uint32_t f, uint32_t lock_word, uint32_t ra) {
    if (rd32(f + film_obj::kMemoryFrames) != 0 || rd32(f + reader::kExhausted) != 0 ||
        reader_fill_percent(f, ra - 1) > 74)
        return;
    g_eax = f + film_obj::kReadClient;
    vavodo_call_args(sub_00143830, ra, {lock_word});
    if (g_eax != 0) {
        vavodo_icall_args(rd32(f + film_obj::kReader + reader::kService), ra + 1, {f + film_obj::kReader});
        g_eax = f + film_obj::kReadClient;
        vavodo_call_args(sub_00143860, ra + 2, {lock_word});
    } else if ((rd32(f + film_obj::kFlags) & open_flag::kNoReadService) == 0) {
        vavodo_call_args(sub_000F8F31, ra + 3, {0});
    }
}
