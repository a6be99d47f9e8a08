// The two film services' scheduling pass, their clients' queries and
// services, the client and reader locks, the detach, and the sound tracks'
// feeding, silence fill and start/stop.
#include "guest/film/film_layout.h"
#include "guest/film/film_reader.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kMaxWaitHandles = 16;
constexpr uint32_t kPassServiceLimit = 1024;
constexpr uint32_t kFillReadBytes = 8192;

uint32_t wait_one(uint32_t handle, uint32_t ms, uint32_t ra) {
    vavodo_call_args(sub_000F8F05, ra, {handle, ms});
    return g_eax;
}
uint32_t release_mutex(uint32_t handle, uint32_t ra) {
    vavodo_call_args(sub_000F8DCF, ra, {handle});
    return g_eax;
}
// A mutex handle of 0 counts as taken at once.
uint32_t try_lock(uint32_t mutex, uint32_t ra) {
    return mutex == 0 || wait_one(mutex, 0, ra) == 0 ? 1 : 0;
}
uint32_t unlock(uint32_t mutex, uint32_t ra) {
    return mutex == 0 ? 0 : release_mutex(mutex, ra);
}

// Client offsets into the film.
constexpr uint32_t kReadToFilm = film_obj::kReadClient, kSoundToFilm = film_obj::kSoundClient;

void resume_service(uint32_t s, uint32_t ra) {
    const uint32_t old = atomic_load32(s + service::kState);
    atomic_store32(s + service::kState, service::kRunning);
    if (old != service::kCreated)
        release_mutex(rd32(s + service::kLock), ra);
    else
        vavodo_call_args(sub_000F9DAB, ra + 1, {rd32(s + service::kThread)});
}

// The client list changes on the game thread while the service's thread
// walks it under the service's lock, which the change does not take: its
// words are shared words.
bool unlink_client(uint32_t s, uint32_t c) {
    uint32_t previous = 0;
    for (uint32_t p = atomic_load32(s + service::kClients); p != 0;
         previous = p, p = atomic_load32(p + client::kNext)) {
        if (p != c) continue;
        atomic_store32(previous ? previous + client::kNext : s + service::kClients, atomic_load32(c + client::kNext));
        return true;
    }
    return false;
}

// One client alone leaves its service through the detach-one routine.
uint32_t detach_one(uint32_t s, uint32_t c, uint32_t flags, uint32_t ra) {
    g_eax = s;
    g_edi = c;
    vavodo_call_cdecl(sub_001433F0, ra, {flags});
    return g_eax;
}

// The last client of `gone` went, `kept` keeps clients: stop the first,
// wait until its thread ended and the second's lock is free, resume the second.
void drop_service(uint32_t gone, uint32_t kept, uint32_t ra) {
    g_esi = gone;
    vavodo_call(sub_00143460, ra);
    atomic_store32(kept + service::kState, service::kDetaching);
    g_esi = rd32(kept + service::kLock);
    g_edi = rd32(gone + service::kThread);
    vavodo_call(sub_00143110, ra + 1);
    g_eax = gone;
    vavodo_call(sub_001434A0, ra + 2);
    atomic_store32(kept + service::kState, service::kHeld);
    resume_service(kept, ra + 3);
}

uint32_t track_at(uint32_t f, uint32_t n) {
    return rd32(f + film_obj::kTracks) + track::kBytes * n;
}

bool before_frame_mark(uint32_t f, uint32_t t) {
    return static_cast<int32_t>(atomic_load32(f + film_obj::kCurrentFrame)) <=
           static_cast<int32_t>(rd32(t + track::kFrameMark));
}

// Moves k ring bytes from read_pos to dest (as 8-bit samples: one byte of
// each 16-bit sample's high byte, biased), wrapping at ring_end.
void move_from_ring(uint32_t t, uint32_t dest, uint32_t k, bool eight_bit) {
    const uint32_t read = rd32(t + track::kReadPos), start = rd32(t + track::kRingStart),
                   end = rd32(t + track::kRingEnd);
    const uint32_t first = k < end - read ? k : end - read;
    auto at = [&](uint32_t i) { return i < first ? read + i : start + (i - first); };
    if (eight_bit)
        for (uint32_t i = 0; 2 * i + 1 < k; i++) wr8(dest + i, static_cast<uint8_t>(rd8(at(2 * i + 1)) + 0x80));
    else
        for (uint32_t i = 0; i < k; i++) wr8(dest + i, rd8(at(i)));
    wr32(t + track::kReadPos, k > first ? start + (k - first) : read + first);
}

}  // namespace

// (service): one scheduling pass over the clients; pops 0.
void sub_00143150() {
    const uint32_t s = vavodo_arg(0);
    const uint32_t n = rd32(s + service::kPasses) + 1;
    wr32(s + service::kPasses, n);
    const uint32_t mark = g_esp;
    const uint32_t handles = vavodo_locals(4 * kMaxWaitHandles, 4);
    uint32_t served = 0;
    g_eax = 0;
    for (;;) {
        if (atomic_load32(s + service::kClients) == 0) {
            g_eax = 0;
            break;
        }
        if (atomic_load32(s + service::kState) != service::kRunning) break;
        uint32_t head = 0;
        bool stopped = false;
        for (uint32_t c = atomic_load32(s + service::kClients); c != 0; c = atomic_load32(c + client::kNext)) {
            if (atomic_load32(s + service::kState) != service::kRunning) {
                stopped = true;
                break;
            }
            vavodo_icall_args(rd32(c + client::kQuery), 0x00143151, {c, n});
            const uint32_t v = g_eax;
            wr32(c + client::kPriority, v);
            if (v == 0) continue;
            // Before the first entry of no higher priority: the later of equals first.
            uint32_t previous = 0, at = head;
            while (at != 0 && rd32(at + client::kPriority) > v) {
                previous = at;
                at = rd32(at + client::kSortNext);
            }
            wr32(c + client::kSortNext, at);
            if (previous) wr32(previous + client::kSortNext, c);
            else head = c;
        }
        if (stopped) break;
        if (head == 0) {
            g_eax = 0;
            break;
        }
        uint32_t count = 0;
        for (uint32_t c = head; c != 0 && count < kMaxWaitHandles; c = rd32(c + client::kSortNext))
            wr32(handles + 4 * count++, rd32(c + client::kMutex));
        vavodo_call_args(sub_000F8F17, 0x00143152, {count, handles, 0, 0});
        const uint32_t r = g_eax;
        if (r >= count) continue;  // every listed mutex held elsewhere: sweep again
        uint32_t c = head;
        for (uint32_t k = 0; k < r; k++) c = rd32(c + client::kSortNext);
        vavodo_icall_args(rd32(c + client::kService), 0x00143153, {c, n});
        release_mutex(rd32(c + client::kMutex), 0x00143154);
        if (++served == kPassServiceLimit) {
            VAVODO_LOG_ONCE("[FILM] service pass ended after 1024 services\n");
            break;
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (client, pass): eax the reader's priority; pops 8.
void sub_0013E890() {
    const uint32_t c = vavodo_arg(0), n = vavodo_arg(1);
    const uint32_t f = c - kReadToFilm;
    // A reader in error, or with less than one fill read of the film left
    // beyond its file position, can make no progress: no service.
    const uint32_t size = rd32(f + reader::kFilmBytes), position = rd32(f + reader::kFilePosition);
    if (rd32(f + reader::kHalt) != 0 || position >= size || size - position < kFillReadBytes) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    const uint32_t fill = reader_fill_percent(f, 0x0013E890);
    const uint32_t last = rd32(f + film_obj::kReadLastPass);
    g_eax = fill < 50 ? ~fill : last == n ? 0 : 0x80000000u - last;
    vavodo_ret(8);
}

// (client, pass): one read-ahead step; pops 8.
void sub_0013E8E0() {
    const uint32_t c = vavodo_arg(0), n = vavodo_arg(1);
    const uint32_t f = c - kReadToFilm;
    vavodo_icall_args(rd32(f + film_obj::kReader + reader::kService), 0x0013E8E1, {f + film_obj::kReader});
    wr32(f + film_obj::kReadLastPass, n);
    vavodo_ret(8);
}

// (client, pass): eax the sound client's priority; pops 8.
void sub_0013E980() {
    const uint32_t c = vavodo_arg(0), n = vavodo_arg(1);
    const uint32_t last = rd32(c - kSoundToFilm + film_obj::kSoundLastPass);
    g_eax = last == n ? 0 : ~last;
    vavodo_ret(8);
}

// (client, pass): feeds the film's tracks; pops 8.
void sub_0013E9A0() {
    const uint32_t c = vavodo_arg(0), n = vavodo_arg(1);
    const uint32_t f = c - kSoundToFilm;
    if (rd32(f + film_obj::kOpenTracks) != 0) vavodo_call_args(sub_0013E450, 0x0013E9A1, {f});
    wr32(f + film_obj::kSoundLastPass, n);
    vavodo_ret(8);
}

// The reader's lock callbacks on the read client's mutex (reader + 256).
// (reader): eax the wait's result, 0 without a mutex; pops 4.
void sub_0013E900() {
    const uint32_t mutex = rd32(vavodo_arg(0) + 0x100);
    g_eax = mutex ? wait_one(mutex, kInfinite, 0x0013E901) : 0;
    vavodo_ret(4);
}

// (reader): eax 1 taken or no mutex, 0 held elsewhere; pops 4.
void sub_0013E920() {
    g_eax = try_lock(rd32(vavodo_arg(0) + 0x100), 0x0013E921);
    vavodo_ret(4);
}

// (reader): eax the release's result, 0 without a mutex; pops 4.
void sub_0013E950() {
    g_eax = unlock(rd32(vavodo_arg(0) + 0x100), 0x0013E951);
    vavodo_ret(4);
}

// (reader): gives up the time slice; pops 4.
void sub_0013E970() {
    vavodo_call_args(sub_000F8F31, 0x0013E971, {0});
    vavodo_ret(4);
}

// eax client; (service, unused): eax 1 taken, or no client or mutex; pops 4.
void sub_00143830() {
    const uint32_t c = g_eax;
    g_eax = try_lock(c ? rd32(c + client::kMutex) : 0, 0x00143831);
    vavodo_ret(4);
}

// eax client; (service, unused): eax the release's result, 0 without one; pops 4.
void sub_00143860() {
    const uint32_t c = g_eax;
    g_eax = unlock(c ? rd32(c + client::kMutex) : 0, 0x00143861);
    vavodo_ret(4);
}

// esi handle A, edi handle B: takes both, whichever comes free first; pops 0.
void sub_00143110() {
    const uint32_t a = g_esi, b = g_edi;
    const uint32_t mark = g_esp;
    const uint32_t pair = vavodo_locals(8, 4);
    wr32(pair, b);
    wr32(pair + 4, a);
    vavodo_call_args(sub_000F8F17, 0x00143111, {2, pair, 0, kInfinite});
    vavodo_locals_release(mark);
    const uint32_t first = g_eax;
    if (first == 0)
        g_eax = wait_one(a, kInfinite, 0x00143112);
    else if (first == 1)
        g_eax = wait_one(b, kInfinite, 0x00143113);
    else
        g_eax = first - 1;
    vavodo_ret();
}

// eax read service; (read client, sound service, sound client, flags):
// eax bit 0 the read service destroyed, bit 1 the sound service; pops 16.
void sub_001434F0() {
    const uint32_t sa = g_eax, ca = vavodo_arg(0), sb = vavodo_arg(1), cb = vavodo_arg(2),
                   flags = vavodo_arg(3);
    const uint32_t saved_esi = g_esi, saved_edi = g_edi;
    uint32_t found = 0;
    if (sa && unlink_client(sa, ca)) found |= 1;
    if (sb && unlink_client(sb, cb)) found |= 2;
    uint32_t result = 0;
    if (found == 1) {
        result = detach_one(sa, ca, flags, 0x001434F1);
    } else if (found == 2) {
        result = 2 * detach_one(sb, cb, flags, 0x001434F2);
    } else if (found == 3) {
        wr32(sa + service::kClientCount, rd32(sa + service::kClientCount) - 1);
        wr32(sb + service::kClientCount, rd32(sb + service::kClientCount) - 1);
        const bool a_left = rd32(sa + service::kClients) != 0, b_left = rd32(sb + service::kClients) != 0;
        if ((a_left && b_left) || (flags & 1) == 0) {
            g_esi = sb;
            g_edi = sa;
            vavodo_call(sub_001436D0, 0x001434F3);
            resume_service(sa, 0x001434F4);
            resume_service(sb, 0x001434F6);
            result = 0;
        } else if (!a_left && b_left) {
            drop_service(sa, sb, 0x001434F8);
            result = 1;
        } else if (a_left && !b_left) {
            drop_service(sb, sa, 0x001434FD);
            result = 2;
        } else {
            g_esi = sa;
            g_edi = sb;
            vavodo_call(sub_00143880, 0x00143502);
            result = 3;
        }
        vavodo_call_args(sub_000F9C1D, 0x00143503, {rd32(ca + client::kMutex)});
        wr32(ca + client::kMutex, 0);
        vavodo_call_args(sub_000F9C1D, 0x00143504, {rd32(cb + client::kMutex)});
        wr32(cb + client::kMutex, 0);
    }
    g_esi = saved_esi;
    g_edi = saved_edi;
    g_eax = result;
    vavodo_ret(16);
}

// (film): hands the queued sound of every track to its back end; pops 4.
void sub_0013E450() {
    const uint32_t f = vavodo_arg(0);
    const uint32_t open = rd32(f + film_obj::kOpenTracks);
    if (rd32(track_at(f, open - 1) + track::kReady) == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t sound_client = f + film_obj::kSoundClient;
    const uint32_t mutex = sound_client ? rd32(sound_client + client::kMutex) : 0;
    if (mutex && wait_one(mutex, 0, 0x0013E451) != 0) {  // the sound lock is busy: later
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t grant = vavodo_locals(8, 4);  // destination pointer, length
    for (uint32_t n = 0; n < open; n++) {
        const uint32_t t = track_at(f, n);
        vavodo_icall_args(rd32(t + track::kReady), 0x0013E452, {t});
        while (g_eax != 0) {
            const uint32_t queued = rd32(t + track::kQueued);
            if (queued <= rd32(t + track::kReserveBytes) && (before_frame_mark(f, t) || queued == 0)) break;
            vavodo_icall_args(rd32(t + track::kLock), 0x0013E453, {t, grant, grant + 4});
            if (g_eax == 0) break;
            const uint32_t eight_bit = rd32(t + track::kEightBitOutput);
            uint32_t k = rd32(grant + 4);
            if (eight_bit) k *= 2;
            if (k > queued) k = queued;
            if (before_frame_mark(f, t)) k &= rd32(t + track::kBlockMask) << (eight_bit & 31);
            wr32(t + track::kQueued, queued - k);
            move_from_ring(t, rd32(grant), k, eight_bit != 0);
            vavodo_icall_args(rd32(t + track::kUnlock), 0x0013E454, {t, eight_bit ? k / 2 : k});
            if (k == 0) {  // a grant below one block moves nothing: asking again would never end
                VAVODO_LOG_ONCE("[FILM] sound track %u took no bytes; feeding it later\n", n);
                break;
            }
            vavodo_icall_args(rd32(t + track::kReady), 0x0013E455, {t});
        }
    }
    vavodo_locals_release(mark);
    if (mutex) release_mutex(mutex, 0x0013E456);
    vavodo_ret(4);
}

// esi track: silence before the queued sound, up to prefill_bytes; pops 0.
void sub_0013E3C0() {
    const uint32_t t = g_esi;
    const uint32_t queued = rd32(t + track::kQueued), prefill = rd32(t + track::kPrefillBytes);
    if (queued >= prefill) {
        vavodo_ret();
        return;
    }
    const uint32_t gap = prefill - queued;
    const uint32_t read = rd32(t + track::kReadPos), start = rd32(t + track::kRingStart);
    if (read - start < gap) {  // wraps below the ring's start
        const uint32_t moved = read - gap + rd32(t + track::kRingSize);
        for (uint32_t p = start; p < read; p++) wr8(p, 0);
        for (uint32_t p = moved, end = rd32(t + track::kRingEnd); p < end; p++) wr8(p, 0);
        wr32(t + track::kReadPos, moved);
    } else {
        for (uint32_t k = 0; k < gap; k++) wr8(read - gap + k, 0);
        wr32(t + track::kReadPos, read - gap);
    }
    wr32(t + track::kQueued, queued + gap);
    vavodo_ret();
}

// edi film; (on): eax 1 when a track plays afterwards; pops 4.
void sub_00140D20() {
    const uint32_t f = g_edi, on = vavodo_arg(0) ? 1 : 0;
    const uint32_t open = f ? rd32(f + film_obj::kOpenTracks) : 0;
    uint32_t result = 0, mutex = 0;
    bool locked = false;
    const uint32_t saved_esi = g_esi;
    for (uint32_t n = 0; n < open; n++) {
        const uint32_t t = track_at(f, n);
        const uint32_t set_playing = rd32(t + track::kSetPlaying);
        if (set_playing == 0) continue;
        if (!locked) {
            locked = true;
            const uint32_t sound_client = f + film_obj::kSoundClient;
            mutex = sound_client ? rd32(sound_client + client::kMutex) : 0;
            if (mutex) wait_one(mutex, kInfinite, 0x00140D21);
        }
        vavodo_icall_args(set_playing, 0x00140D22, {t, on});
        if (g_eax != 0) {
            result = 1;
            if (rd32(f + film_obj::kSoundOn) == 0) {  // the film clock restarts with the sound
                wr32(f + film_obj::kSoundOn, 1);
                wr32(f + film_obj::kClockStart, 0);
                wr32(f + film_obj::kClockAdjust, 0);
            }
        } else if (rd32(f + film_obj::kSoundOn) != 0) {
            const uint32_t start = rd32(t + track::kRingStart);
            wr32(t + track::kWritePos, start);
            wr32(t + track::kReadPos, start);
            wr32(t + track::kQueued, 0);
            // Frame 1 positioned but not decoded yet gets no silence.
            if (!(atomic_load32(f + film_obj::kCurrentFrame) == 1 && rd32(f + film_obj::kLastDecoded) != 1)) {
                g_esi = t;
                vavodo_call(sub_0013E3C0, 0x00140D23);
            }
            wr32(f + film_obj::kSoundOn, 0);
        }
    }
    if (mutex) release_mutex(mutex, 0x00140D24);
    g_esi = saved_esi;
    g_eax = result;
    vavodo_ret(4);
}
