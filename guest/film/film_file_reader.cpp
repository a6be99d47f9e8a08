// The film file reader: the open and its six operations (direct reads at a
// position, reads through the ring, the ring's size and set-up, the fill step
// the background worker runs, the close) and the data-rate limit.
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;
using namespace film::reader;

namespace {

constexpr uint32_t kFillBytes = 8192;
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr uint32_t kHandleFlag = 0x00800000;
constexpr uint32_t kSlots[6] = {0x00147BA0, 0x00147CC0, 0x00147FA0, 0x00147FC0, 0x00148060, 0x00148020};

uint32_t now_ms(uint32_t ra) {
    vavodo_call(sub_001482B0, ra);
    return g_eax;
}

// One of the player's routines at +236 … +248, called with the reader; a
// field of 0 is skipped and answers 0.
uint32_t player_call(uint32_t r, uint32_t field, uint32_t ra) {
    const uint32_t target = rd32(r + field);
    if (target == 0) return 0;
    vavodo_icall_args(target, ra, {r});
    return g_eax;
}

// The film's bytes from `position` to its end; 0 at or past the end (a
// position from a damaged index must not wrap).
uint32_t remaining(uint32_t r, uint32_t position) {
    const uint32_t size = rd32(r + kFilmSize);
    return position < size ? size - position : 0;
}

uint32_t hint_limit(uint32_t r) {
    const uint32_t left = remaining(r, rd32(r + kReadPos)), ring = rd32(r + kRingSize);
    return left < ring ? left : ring;
}

// Moves the file to base + position; false (nothing moved) when the sum
// passes 4 GB, which the 32-bit move cannot address.
bool move_file(uint32_t r, uint32_t position, uint32_t ra) {
    const uint64_t at = static_cast<uint64_t>(rd32(r + kBase)) + position;
    if (at > 0xFFFFFFFFu) {
        VAVODO_LOG_ONCE("[FILM] reader: file position %08X past 4 GB, read refused\n", position);
        return false;
    }
    vavodo_call_args(sub_000F9830, ra, {rd32(r + kHandle), static_cast<uint32_t>(at), 0, 0});
    return true;
}

// The bytes the file read delivered.
uint32_t read_file(uint32_t r, uint32_t destination, uint32_t n, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t got = vavodo_locals(4, 4);
    wr32(got, 0);
    vavodo_call_args(sub_000F95E9, ra, {rd32(r + kHandle), destination, n, got, 0});
    const uint32_t count = rd32(got);
    vavodo_locals_release(mark);
    return count;
}

void add32(uint32_t a, uint32_t v) { wr32(a, rd32(a) + v); }

// The bytes held and the free bytes change on both threads: a ring read
// copies out before it takes the lock while a fill step adds under it. On a
// processor with more than one core a plain update of either loses the
// other's, and with it film data, so these two are interlocked. They, the
// hint and the player's busy word (the time flag) are also read without the
// lock on the other thread: shared words.
void held_add(uint32_t r, uint32_t n) {
    atomic_add32(r + kHeld, n);
    atomic_add32(r + kFree, 0u - n);
}

void rate_limit(uint32_t r, uint32_t bytes, uint32_t t0, uint32_t ra) {
    const uint32_t saved_esi = g_esi;
    g_esi = r;
    vavodo_call_cdecl(sub_00147C30, ra, {bytes, t0});
    g_esi = saved_esi;
}

// Copies up to `n` held bytes from the ring to `destination`, in two pieces
// where the data wraps the ring's end; answers the count.
uint32_t copy_from_ring(uint32_t r, uint32_t destination, uint32_t n) {
    const uint32_t held = atomic_load32(r + kHeld);
    const uint32_t m = held < n ? held : n;
    const uint32_t start = rd32(r + kRingStart), end = rd32(r + kRingEnd);
    uint32_t from = rd32(r + kRingRead), done = 0;
    while (done < m) {
        if (from >= end) from = start;
        const uint32_t piece = end - from < m - done ? end - from : m - done;
        vavodo_copy_in(destination + done, vavodo_host(from), piece);
        from += piece;
        done += piece;
    }
    if (from >= end) from = start;
    wr32(r + kRingRead, from);
    held_add(r, 0u - m);
    add32(r + kReadPos, m);
    return m;
}

}  // namespace

// (reader, file name or handle, flags): eax 1 opened, 0 not; pops 12.
void sub_001481F0() {
    const uint32_t r = vavodo_arg(0), source = vavodo_arg(1), flags = vavodo_arg(2);
    vavodo_fill(r, 0, kBytes);
    if (flags & kHandleFlag) {
        wr32(r + kHandle, source);
        wr32(r + kHandleSupplied, 1);
        vavodo_call_args(sub_000F9830, 0x001481F1, {source, 0, 0, 1});
        wr32(r + kBase, g_eax);
    } else {
        uint32_t handle = 0xFFFFFFFFu;
        for (const uint32_t share : {1u, 3u}) {
            vavodo_call_args(sub_000F9A92, share == 1 ? 0x001481F2 : 0x001481F3,
                             {source, 0x80000000u, share, 0, 3, 0x08000080u, 0});
            handle = g_eax;
            if (handle != 0xFFFFFFFFu) break;
        }
        if (handle == 0xFFFFFFFFu) {
            g_eax = 0;
            vavodo_ret(12);
            return;
        }
        wr32(r + kHandle, handle);
    }
    for (uint32_t k = 0; k < 6; k++) wr32(r + 4 * k, kSlots[k]);
    g_eax = 1;
    vavodo_ret(12);
}

// Slot 0 (reader, position or -1, destination, bytes): eax the bytes read;
// pops 16. Straight from the file, under the lock.
void sub_00147BA0() {
    const uint32_t r = vavodo_arg(0), position = vavodo_arg(1), destination = vavodo_arg(2), n = vavodo_arg(3);
    player_call(r, kLock, 0x00147BA1);
    uint32_t got = 0;
    bool moved = true;
    if (position != kNoPosition && position != rd32(r + kFilePos)) {
        moved = move_file(r, position, 0x00147BA2);
        if (moved) wr32(r + kFilePos, position);
    }
    if (moved) got = read_file(r, destination, n, 0x00147BA3);
    add32(r + kFilePos, got);
    wr32(r + kReadPos, rd32(r + kFilePos));
    atomic_store32(r + kHint, hint_limit(r));
    player_call(r, kUnlock, 0x00147BA4);
    g_eax = got;
    vavodo_ret(16);
}

// esi reader; (bytes just read, clock before the read): holds reads to the
// data rate; the caller pops.
void sub_00147C30() {
    const uint32_t r = g_esi, bytes = vavodo_arg(0), t0 = vavodo_arg(1);
    const uint32_t expected =
        vavodo_div64u(static_cast<uint64_t>(bytes) * 1000u, rd32(r + kRate), 0x00147C30).quotient;
    uint32_t last = now_ms(0x00147C31);
    int32_t debt = static_cast<int32_t>(rd32(r + kDebt) + expected - (last - t0));
    while (debt > 0) {
        uint32_t now;
        do {
            now = now_ms(0x00147C32);
        } while (now - last < static_cast<uint32_t>(debt));
        debt -= static_cast<int32_t>(now - last);
        last = now;
    }
    wr32(r + kDebt, static_cast<uint32_t>(debt));
    vavodo_ret();
}

// Slot 1 (reader, unused, position or -1, destination, bytes): eax the bytes
// delivered; pops 20.
void sub_00147CC0() {
    const uint32_t r = vavodo_arg(0), position = vavodo_arg(2), destination = vavodo_arg(3), n = vavodo_arg(4);
    if (rd32(r + kError) != 0) {
        g_eax = 0;
        vavodo_ret(20);
        return;
    }
    const uint32_t start = now_ms(0x00147CC1);
    bool locked = false, refused = false;
    uint32_t delivered = 0;
    if (position != kNoPosition && position != rd32(r + kReadPos)) {
        player_call(r, kLock, 0x00147CC2);
        locked = true;
        const uint32_t read_pos = rd32(r + kReadPos);
        if (read_pos < position && position <= rd32(r + kFilePos)) {
            const uint32_t skip = position - read_pos;
            uint32_t at = rd32(r + kRingRead) + skip;
            if (at >= rd32(r + kRingEnd)) at -= rd32(r + kRingSize);
            wr32(r + kRingRead, at);
            held_add(r, 0u - skip);
            wr32(r + kReadPos, position);
        } else if (move_file(r, position, 0x00147CC3)) {
            wr32(r + kFilePos, position);
            wr32(r + kReadPos, position);
            atomic_store32(r + kFree, rd32(r + kRingSize));
            atomic_store32(r + kHeld, 0);
            wr32(r + kRingRead, rd32(r + kRingStart));
            wr32(r + kRingWrite, rd32(r + kRingStart));
        } else {
            wr32(r + kError, 1);  // as a short read
            refused = true;
        }
    }
    while (!refused) {
        delivered += copy_from_ring(r, destination + delivered, n - delivered);
        if (delivered == n) break;
        if (!locked) {
            player_call(r, kLock, 0x00147CC4);
            locked = true;
            continue;
        }
        const uint32_t t0 = now_ms(0x00147CC5);
        const uint32_t want = n - delivered;
        const uint32_t got = read_file(r, destination + delivered, want, 0x00147CC6);
        if (got < want) wr32(r + kError, 1);
        add32(r + kFilePos, got);
        add32(r + kReadPos, got);
        add32(r + kBytesRead, got);
        delivered += got;
        if (rd32(r + kRate) != 0) rate_limit(r, got, t0, 0x00147CC7);
        add32(r + kFileMs, now_ms(0x00147CC8) - t0);
        break;
    }
    add32(r + kOperationMs, now_ms(0x00147CC9) - start);
    const uint32_t h = hint_limit(r), held = atomic_load32(r + kHeld);
    atomic_store32(r + kHint, h < held + kFillBytes ? held : h);
    if (locked) player_call(r, kUnlock, 0x00147CCA);
    g_eax = delivered;
    vavodo_ret(20);
}

// Slot 2 (reader, bytes): eax the ring size for the request; pops 8.
void sub_00147FA0() {
    g_eax = (vavodo_arg(1) + (kFillBytes - 1)) & ~(kFillBytes - 1);
    vavodo_ret(8);
}

// Slot 3 (reader, ring address, ring size, film size, data rate): eax the
// unlock's result; pops 20.
void sub_00147FC0() {
    const uint32_t r = vavodo_arg(0), ring = vavodo_arg(1), size = vavodo_arg(2) & ~(kFillBytes - 1);
    player_call(r, kLock, 0x00147FC1);
    wr32(r + kRingStart, ring);
    wr32(r + kRingRead, ring);
    wr32(r + kRingWrite, ring);
    wr32(r + kRingSize, size);
    atomic_store32(r + kFree, size);
    wr32(r + kRingEnd, ring + size);
    atomic_store32(r + kHeld, 0);
    wr32(r + kFilmSize, vavodo_arg(3));
    wr32(r + kRate, vavodo_arg(4));
    g_eax = player_call(r, kUnlock, 0x00147FC2);
    vavodo_ret(20);
}

// Slot 5 (reader): eax the unlock's result; pops 4.
void sub_00148020() {
    const uint32_t r = vavodo_arg(0);
    player_call(r, kLock, 0x00148021);
    if (rd32(r + kHandleSupplied) == 0) vavodo_call_args(sub_000F9C1D, 0x00148022, {rd32(r + kHandle)});
    g_eax = player_call(r, kUnlock, 0x00148023);
    vavodo_ret(4);
}

// Slot 4 (reader): eax the bytes this step read, 0 when none, -1 when the
// lock was held elsewhere; pops 4.
void sub_00148060() {
    const uint32_t r = vavodo_arg(0);
    if (rd32(r + kError) != 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    if (rd32(r + kTryLock) == 0 || player_call(r, kTryLock, 0x00148061) == 0) {
        player_call(r, kLockMissed, 0x00148062);
        g_eax = 0xFFFFFFFFu;
        vavodo_ret(4);
        return;
    }
    const uint32_t flag_at_start = atomic_load32(r + kTimeFlag);
    uint32_t got = 0;
    if (atomic_load32(r + kFree) < kFillBytes || remaining(r, rd32(r + kFilePos)) < kFillBytes) {
        atomic_store32(r + kHint, atomic_load32(r + kHeld));
    } else {
        const uint32_t t0 = now_ms(0x00148063);
        wr32(r + kFillReading, 1);
        got = read_file(r, rd32(r + kRingWrite), kFillBytes, 0x00148064);
        wr32(r + kFillReading, 0);
        if (got < kFillBytes) wr32(r + kError, 1);
        add32(r + kBytesRead, got);
        add32(r + kFilePos, got);
        uint32_t write = rd32(r + kRingWrite) + got;
        if (write >= rd32(r + kRingEnd)) write = rd32(r + kRingStart);
        wr32(r + kRingWrite, write);
        held_add(r, got);
        const uint32_t held = atomic_load32(r + kHeld);
        if (held > rd32(r + kMostHeld)) wr32(r + kMostHeld, held);
        if (rd32(r + kRate) != 0) rate_limit(r, got, t0, 0x00148065);
        const uint32_t elapsed = now_ms(0x00148066) - t0;
        add32(r + kFileMs, elapsed);
        add32(r + (flag_at_start != 0 || atomic_load32(r + kTimeFlag) != 0 ? kFillMsSet : kFillMsClear), elapsed);
    }
    player_call(r, kUnlock, 0x00148067);
    g_eax = got;
    vavodo_ret(4);
}
