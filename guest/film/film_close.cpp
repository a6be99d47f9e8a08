// The entries outside the per-frame routines: close, pause, the volume of a
// track found by its id, and the code sections loaded or freed by name.
// Also the longest-frame record the pause books, as a routine of its own.
#include "guest/film/film_heap.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// The timing record of the last decode: its time, if longer than the
// longest or second longest, takes that place.
void record_longest_frame(uint32_t f, uint32_t now) {
    const uint32_t start = rd32(f + film_obj::kTimingStart);
    if (start == 0) return;
    const uint32_t t = now - start;
    wr32(f + film_obj::kTimingStart, 0);
    const uint32_t frame = rd32(f + film_obj::kCurrentFrame);
    if (t > rd32(f + film_obj::kLongestTime)) {
        wr32(f + film_obj::kSecondTime, rd32(f + film_obj::kLongestTime));
        wr32(f + film_obj::kSecondFrame, rd32(f + film_obj::kLongestFrame));
        wr32(f + film_obj::kLongestTime, t);
        wr32(f + film_obj::kLongestFrame, frame);
    } else if (t > rd32(f + film_obj::kSecondTime)) {
        wr32(f + film_obj::kSecondTime, t);
        wr32(f + film_obj::kSecondFrame, frame);
    }
}

uint32_t track_at(uint32_t f, uint32_t n) {
    return rd32(f + film_obj::kTracks) + track::kBytes * n;
}

// The opened track whose file track has the id, or -1.
uint32_t find_track(uint32_t f, uint32_t id) {
    const int32_t open = static_cast<int32_t>(rd32(f + film_obj::kOpenTracks));
    const uint32_t files = rd32(f + film_obj::kOpenTrackFiles), ids = rd32(f + film_obj::kTrackIds);
    for (int32_t n = 0; n < open; n++)
        if (rd32(ids + 4 * rd32(files + 4 * static_cast<uint32_t>(n))) == id) return static_cast<uint32_t>(n);
    return 0xFFFFFFFFu;
}

// Appends `count` bytes of image data at `at`, within a buffer ending at `end`.
uint32_t append(uint32_t at, uint32_t end, uint32_t from, uint32_t count) {
    for (uint32_t k = 0; k < count && at < end; k++) wr8(at++, rd8(from + k));
    return at;
}

void load_or_free(uint32_t name, uint32_t load, uint32_t ra) {
    vavodo_call_args(load ? sub_000F9CE1 : sub_000F9CFC, ra, {name});
}

constexpr uint32_t kNameBytes = 128;
constexpr uint32_t kSuffixRoom = 5;  // both suffixes after the name

}  // namespace

// eax film, ecx now: books the last decode's time; pops 0.
void sub_00140B80() {
    record_longest_frame(g_eax, g_ecx);
    vavodo_ret();
}

// esi film; (pause): eax the new paused word, 0 for film 0; pops 4.
void sub_00140BE0() {
    const uint32_t f = g_esi, pause = vavodo_arg(0);
    if (f == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    vavodo_call(sub_001482B0, 0x00140BE1);
    const uint32_t now = g_eax;
    if (const uint32_t end = rd32(f + film_obj::kDecodeEndTime)) {
        wr32(f + film_obj::kOutsideTime, rd32(f + film_obj::kOutsideTime) + now - end);
        wr32(f + film_obj::kDecodeEndTime, 0);
    }
    record_longest_frame(f, now);
    if (pause == 0 && rd32(f + film_obj::kPaused) != 0) {  // a resume restarts the clock
        wr32(f + film_obj::kClockStart, 0);
        wr32(f + film_obj::kClockAdjust, 0);
    }
    wr32(f + film_obj::kPaused, pause);
    const uint32_t open = rd32(f + film_obj::kOpenTracks);
    for (uint32_t n = 0; n < open; n++) {
        const uint32_t t = track_at(f, n);
        vavodo_icall_args(rd32(t + track::kSetPaused), 0x00140BE2, {t, pause});
    }
    if (rd32(f + film_obj::kFramesDecoded) != 0 && open != 0)
        vavodo_call_args(sub_0013E450, 0x00140BE3, {f});
    g_esi = f;
    g_eax = rd32(f + film_obj::kPaused);
    vavodo_ret(4);
}

// (film): pauses, detaches from the services, closes the tracks and gives
// every block of the film back; pops 4.
void sub_00140990() {
    const uint32_t f = vavodo_arg(0);
    if (f == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t saved_esi = g_esi;
    g_esi = f;
    vavodo_call_args(sub_00140BE0, 0x00140991, {1});
    g_esi = saved_esi;

    const uint32_t flags = rd32(f + film_obj::kFlags);
    const uint32_t read_service = (flags & open_flag::kNoReadService) || rd32(f + film_obj::kMemoryFrames)
                                      ? 0
                                      : rd32(kFilmReadService);
    const uint32_t open = rd32(f + film_obj::kOpenTracks);
    const uint32_t sound_service = open ? rd32(kFilmSoundService) : 0;
    g_eax = read_service;
    vavodo_call_args(sub_001434F0, 0x00140992,
                     {f + film_obj::kReadClient, sound_service, f + film_obj::kSoundClient, 1});
    const uint32_t destroyed = g_eax;
    if (destroyed == 1 || destroyed == 3) wr32(kFilmReadService, 0);
    if (destroyed == 2 || destroyed == 3) wr32(kFilmSoundService, 0);

    for (uint32_t n = 0; n < open; n++) {
        const uint32_t t = track_at(f, n);
        vavodo_icall_args(rd32(t + track::kClose), 0x00140993, {t});
        heap_release(rd32(t + track::kDecoder), 0x00140994);
        heap_release(rd32(t + track::kRingStart), 0x00140996);
    }
    if (const uint32_t scratch = rd32(kFilmRowScratch)) {
        heap_release(scratch, 0x00140998);
        wr32(kFilmRowScratch, 0);
        wr32(kFilmRowScratchSize, 0);
    }
    if (const uint32_t image = rd32(f + film_obj::kMemoryFrames)) {
        if ((flags & open_flag::kInMemory) == 0) heap_release(image, 0x0014099A);
    } else {
        vavodo_icall_args(rd32(f + film_obj::kReader + reader::kClose), 0x0014099C, {f + film_obj::kReader});
        heap_release(rd32(f + film_obj::kReadBuffer), 0x0014099D);
    }
    heap_release(rd32(f + film_obj::kFrameBuffers), 0x0014099F);
    for (uint32_t k = 0; k < film_obj::kBytes; k += 4) wr32(f + k, 0);
    heap_release(f, 0x001409A1);
    vavodo_ret(4);
}

// ecx film, edi id: eax the opened track's index or -1, edx open_tracks; pops 0.
void sub_00140C90() {
    const uint32_t f = g_ecx;
    g_eax = find_track(f, g_edi);
    g_edx = rd32(f + film_obj::kOpenTracks);
    vavodo_ret();
}

// (film, id, value): eax the back end's answer, -1 without the track, 0
// without tracks, the track without a volume operation; pops 12.
void sub_00140CD0() {
    const uint32_t f = vavodo_arg(0), id = vavodo_arg(1), value = vavodo_arg(2);
    if (f == 0) {  // eax as it came
        vavodo_ret(12);
        return;
    }
    if (rd32(f + film_obj::kOpenTracks) == 0) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    const uint32_t n = find_track(f, id);
    if (n == 0xFFFFFFFFu) {
        g_eax = n;
        vavodo_ret(12);
        return;
    }
    const uint32_t t = track_at(f, n);
    g_eax = t;
    if (const uint32_t set_volume = rd32(t + track::kSetVolume)) vavodo_icall_args(set_volume, 0x00140CD1, {t, value});
    vavodo_ret(12);
}

// (option bits, load): loads or frees the named sections; pops 8.
void sub_00140E60() {
    const uint32_t bits = vavodo_arg(0), load = vavodo_arg(1);
    if (bits & 0xF) {
        const uint32_t mark = g_esp;
        const uint32_t name = vavodo_locals(kNameBytes, 4), copy = vavodo_locals(kNameBytes, 4);
        const uint32_t end = name + kNameBytes - kSuffixRoom - 1;
        uint32_t at = append(name, end, kFilmSectionPrefix, 4);
        const uint32_t text = rd32(kFilmSectionNames + 4 * (bits & 0xF));
        const uint32_t length = vavodo_guest_strlen(text, kNameBytes);
        if (at + length > end) VAVODO_LOG_ONCE("[FILM] section name of %u characters cut\n", length);
        at = append(at, end, text, length);
        wr8(at, 0);
        load_or_free(name, load, 0x00140E61);
        if (bits & 0x100) {
            uint32_t copy_end = copy;
            for (uint32_t k = name; k < at; k++) wr8(copy_end++, rd8(k));
            copy_end = append(copy_end, copy + kNameBytes - 1, kFilmSectionSuffixA, 3);
            wr8(copy_end, 0);
            load_or_free(copy, load, 0x00140E62);
        }
        if (bits & 0x40) {
            at = append(at, name + kNameBytes - 1, kFilmSectionSuffixB, 2);
            wr8(at, 0);
            load_or_free(name, load, 0x00140E63);
        }
        if (bits & 0x100) {
            at = append(at, name + kNameBytes - 1, kFilmSectionSuffixA, 3);
            wr8(at, 0);
            load_or_free(name, load, 0x00140E64);
        }
        vavodo_locals_release(mark);
    }
    if (bits & 0x20)
        for (uint32_t h = 0; h < 16; h++)
            vavodo_call_args(sub_00140E60, 0x00140E65, {(bits & ~0x2Fu) | h, load});
    vavodo_ret(8);
}
