// The copy of the current decoded picture into a caller's buffer: the
// rectangle mapped to file units and clipped (to the picture and to the
// destination's rows), the lateness drop, the reader's chance to refill, and
// the format's case from the game's full or partial jump table, which hands
// over to a row or block driver through the dispatchers here.
#include "guest/film/blit_entries.h"
#include "guest/film/film_layout.h"
#include "guest/film/film_reader.h"
#include "runtime/guest_calls.h"
#include "runtime/guest_divide.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kFullTable = 0x00140138, kPartialTable = 0x00140164, kFormats = 11, kFirstFormat = 3;
constexpr uint32_t kSetPlain = 0x008F0260, kSetAlpha = 0x008F0320, kSetPlainB = 0x008F03E0,
                   kSetPairs = 0x008F0620;
constexpr uint32_t kMergedFilmFlags = 0x70030000, kNeverDrop = 0x80000, kWholePicture = 0x80000000u;
constexpr uint32_t kLateStreakCopied = 4;

// Film offsets this routine alone uses.
constexpr uint32_t kFramesDropped = 0x30C, kLateStreak = 0x334;

// The driver arguments a copy's case needs.
struct CopyArgs {
    uint32_t film, dest, x, y, pitch, planes, alpha, sx, sy, sw, sh, flags;
};

uint32_t map(uint32_t v, uint32_t to, uint32_t from, uint32_t site) {
    return vavodo_div64u(static_cast<uint64_t>(v) * to, from, site).quotient;
}

// Rows of destination a source row fills in the scale mode.
uint32_t vertical_factor(uint32_t flags) {
    const uint32_t mode = (flags >> 28) & 7;
    return (mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6) ? 2 : 1;
}

void row_driver(const CopyArgs& a, uint32_t alpha, uint32_t set, uint32_t ra) {
    g_eax = rd32(a.film + film_obj::kLumaStride);
    g_ecx = a.sy;
    vavodo_call_cdecl(sub_00141A90, ra,
                      {a.dest, a.x, a.y, a.pitch, a.planes, a.sx, a.sw, a.sh,
                       rd32(a.film + film_obj::kLumaRows), a.flags, alpha, set});
}

void row_dispatch(vavodo_fn d, const CopyArgs& a, uint32_t ra) {
    vavodo_call_args(d, ra,
                     {a.dest, a.x, a.y, a.pitch, a.planes, a.sx, a.sy, a.sw, a.sh,
                      rd32(a.film + film_obj::kLumaStride), rd32(a.film + film_obj::kLumaRows), a.alpha, a.flags});
}

void block_dispatch(vavodo_fn d, const CopyArgs& a, bool with_alpha, uint32_t ra) {
    const uint32_t f = a.film;
    if (with_alpha)
        vavodo_call_args(d, ra,
                         {a.dest, a.x, a.y, a.pitch, rd32(f + film_obj::kBlockMap), rd32(f + film_obj::kBlocksAcross),
                          a.planes, a.sx, a.sy, a.sw, a.sh, rd32(f + film_obj::kLumaStride),
                          rd32(f + film_obj::kLumaRows), a.alpha, a.flags});
    else
        vavodo_call_args(d, ra,
                         {a.dest, a.x, a.y, a.pitch, rd32(f + film_obj::kBlockMap), rd32(f + film_obj::kBlocksAcross),
                          a.planes, a.sx, a.sy, a.sw, a.sh, rd32(f + film_obj::kLumaStride),
                          rd32(f + film_obj::kLumaRows), a.flags});
}

void pair_dispatch(const CopyArgs& a, uint32_t ra) {
    g_eax = a.dest;
    g_ecx = a.sw;
    g_edx = a.sx;
    vavodo_call_args(sub_0013E140, ra,
                     {a.x, a.y, a.pitch, a.planes, a.sy, a.sh, rd32(a.film + film_obj::kLumaStride),
                      rd32(a.film + film_obj::kLumaRows), a.flags});
}

// Runs the case the table word names; false when the word is no case of
// the copy (the caller then jumps there).
bool run_case(uint32_t label, const CopyArgs& a, uint32_t ra) {
    const bool alpha = rd32(a.film + film_obj::kAlphaBuffers) != 0;
    switch (label) {
    case 0x0013FCC0:
        if (alpha) row_dispatch(sub_0013BBB0, a, ra);
        else row_driver(a, 0, kSetPlain, ra + 1);
        return true;
    case 0x0013FD21: row_driver(a, 0, kSetPlain, ra + 1); return true;
    case 0x0013FD2B:
        if (alpha) row_dispatch(sub_0014DAD0, a, ra + 2);
        else row_driver(a, 0, kSetPlainB, ra + 4);
        return true;
    case 0x0013FD90:
        if (alpha) row_dispatch(sub_0014F080, a, ra + 3);
        else row_driver(a, 0, kSetPlainB, ra + 4);
        return true;
    case 0x0013FDF1: row_driver(a, 0, kSetPlainB, ra + 4); return true;
    case 0x0013FE4A: pair_dispatch(a, ra + 5); return true;
    case 0x0013FEAE:
        if (alpha) block_dispatch(sub_0013BC00, a, true, ra + 6);
        else block_dispatch(sub_0014C560, a, false, ra + 7);
        return true;
    case 0x0013FF20: block_dispatch(sub_0014C560, a, false, ra + 7); return true;
    case 0x0013FF80:
        if (alpha) block_dispatch(sub_0014DB20, a, true, ra + 8);
        else block_dispatch(sub_0013CF70, a, false, ra + 10);
        return true;
    case 0x0013FFF6:
        if (alpha) block_dispatch(sub_0014F0D0, a, true, ra + 9);
        else block_dispatch(sub_0013CF70, a, false, ra + 10);
        return true;
    case 0x00140068: block_dispatch(sub_0013CF70, a, false, ra + 10); return true;
    case 0x001400C8: block_dispatch(sub_0013E1B0, a, false, ra + 11); return true;
    case 0x00140112: return true;
    default: return false;
    }
}

// Step 8: 0 on time, 1 late but copied, 2 dropped.
uint32_t lateness(uint32_t f, uint32_t flags) {
    if (rd32(f + film_obj::kOpenTracks) == 0 || rd32(f + film_obj::kRateNum) == 0 || rd32(f + film_obj::kPaused) != 0)
        return 0;
    vavodo_call(sub_0013E6F0, 0x0013F992);
    vavodo_call(sub_001482B0, 0x0013F993);
    const uint32_t now = g_eax;
    const uint32_t frames = (rd32(f + film_obj::kFramesDecoded) - rd32(f + film_obj::kClockStartFrames)) * 1000;
    const uint32_t expected = static_cast<uint32_t>(static_cast<uint64_t>(frames) * rd32(f + film_obj::kRateDen) /
                                                    rd32(f + film_obj::kRateNum));
    const uint32_t factor = rd32(rd32(f + film_obj::kTracks) + track::kRateFactor);
    const uint32_t scaled = static_cast<uint32_t>((static_cast<uint64_t>(expected) * factor) >> 16);
    const uint32_t elapsed = now - rd32(f + film_obj::kClockStart) - rd32(f + film_obj::kClockAdjust);
    if (elapsed < scaled) {
        wr32(f + film_obj::kFrameSkipped, 0);
        return 0;
    }
    if (elapsed - scaled <= rd32(f + film_obj::kLateLimit)) {
        wr32(f + kLateStreak, 0);
        wr32(f + film_obj::kFrameSkipped, 0);
        return 0;
    }
    const uint32_t streak = rd32(f + kLateStreak) + 1;
    wr32(f + kLateStreak, streak);
    if (streak == kLateStreakCopied) {
        wr32(f + kLateStreak, 0);
        return 0;
    }
    if ((flags | rd32(f + film_obj::kFlags)) & kNeverDrop) return 1;
    wr32(f + film_obj::kFrameSkipped, 1);
    wr32(f + kFramesDropped, rd32(f + kFramesDropped) + 1);
    return 2;
}

uint32_t leading_map_bytes(uint32_t f) {
    const uint32_t m = rd32(f + film_obj::kBlockMap), size = rd32(f + film_obj::kBlockMapSize);
    uint32_t n = 0;
    while (n < size && rd8(m + n) != 0) n++;
    return n;
}

}  // namespace

// Copy picture: (film, destination, pitch, height, x, y, flags), the whole picture.
void sub_0013F950() {
    const uint32_t f = vavodo_arg(0);
    g_eax = f;
    vavodo_call_args(sub_0013F990, 0x0013F951,
                     {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5), 0, 0,
                      rd32(f + film_obj::kWidth), rd32(f + film_obj::kHeight), vavodo_arg(6)});
    vavodo_ret(28);
}

// Copy rectangle: eax = film; (destination, pitch, height, x, y, source x,
// source y, source width, source height, flags), source in display units.
void sub_0013F990() {
    const uint32_t f = g_eax, ebx = g_ebx, esi = g_esi, edi = g_edi;
    CopyArgs a{};
    a.film = f;
    a.dest = vavodo_arg(0);
    a.pitch = vavodo_arg(1);
    const uint32_t dest_rows = vavodo_arg(2);
    a.x = vavodo_arg(3);
    a.y = vavodo_arg(4);
    a.flags = vavodo_arg(9);
    if (f == 0 || a.dest == 0) {
        g_eax = 0;
        vavodo_ret(40);
        return;
    }
    // A display size of 0 maps to 0 (logged by the division) and so copies nothing.
    const uint32_t fw = rd32(f + film_obj::kFileWidth), fh = rd32(f + film_obj::kFileHeight);
    const uint32_t w = rd32(f + film_obj::kWidth), h = rd32(f + film_obj::kHeight);
    a.sx = map(vavodo_arg(5), fw, w, 0x0013F9B0);
    a.sw = map(vavodo_arg(7), fw, w, 0x0013F9B1);
    a.sy = map(vavodo_arg(6), fh, h, 0x0013F9B2);
    a.sh = map(vavodo_arg(8), fh, h, 0x0013F9B3);
    if (a.sx > fw) a.sx = fw;
    if (a.sy > fh) a.sy = fh;
    if (a.sx + a.sw > fw) a.sw = fw - a.sx;
    if (a.sy + a.sh > fh) a.sh = fh - a.sy;
    // The destination's rows bound the rows written: sh source rows fill
    // sh x the mode's factor rows from y.
    const uint32_t factor = vertical_factor(a.flags | (rd32(f + film_obj::kFlags) & kMergedFilmFlags));
    const uint32_t room = a.y < dest_rows ? (dest_rows - a.y) / factor : 0;
    if (a.sh > room) {
        VAVODO_LOG_ONCE("[FILM] copy cut to %u of %u rows by the destination\n", room, a.sh);
        a.sh = room;
    }
    const uint32_t blocked = rd32(f + film_obj::kCopyBlocked);
    if (a.sw == 0 || a.sh == 0 || blocked != 0) {
        g_eax = blocked;
        vavodo_ret(40);
        return;
    }
    a.flags |= rd32(f + film_obj::kFlags) & kMergedFilmFlags;
    atomic_store32(f + film_obj::kBusy, 1);
    g_esi = f;
    vavodo_call_args(sub_001427B0, 0x0013F991, {a.flags & 0xF});
    if (static_cast<int32_t>(a.pitch) < 0) {
        a.dest -= (dest_rows - a.y - 1) * a.pitch;
        a.y = 0;
    }
    g_esi = f;
    const uint32_t late = lateness(f, a.flags);
    if (late == 2) {
        atomic_store32(f + film_obj::kBusy, 0);
        g_eax = 1;
    } else {
        read_ahead(f, rd32(kFilmReadService), 0x0013F994);
        wr32(f + film_obj::kCopyFlags, a.flags);
        const uint32_t table = ((a.flags & kWholePicture) == 0 && leading_map_bytes(f) < rd32(f + film_obj::kBlockMapSize))
                                   ? kPartialTable
                                   : kFullTable;
        const uint32_t index = (a.flags & 0xF) - kFirstFormat;
        const uint32_t buffer = rd32(f + film_obj::kBufferIndex);
        a.planes = rd32(f + film_obj::kFrameBuffers + 4 * buffer);
        a.alpha = rd32(f + film_obj::kAlphaBuffers + 4 * buffer);
        if (index < kFormats) {
            const uint32_t label = rd32(table + 4 * index);
            g_esi = f;
            if (!run_case(label, a, 0x0013F998)) {
                // No case of this copy: the jump's miss ends it with eax 0, busy left set.
                g_ebx = ebx;
                g_esi = esi;
                g_edi = edi;
                g_eax = 0;
                vavodo_ijump(label);
                return;
            }
        }
        atomic_store32(f + film_obj::kBusy, 0);
        g_eax = late;
    }
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    vavodo_ret(40);
}

// Row dispatch with alpha, set 0x8F0320: (destination, x, y, pitch, planes,
// sx, sy, sw, sh, stride, rows, alpha, flags).
void sub_0013BBB0() { forward_whole_picture(kSetAlpha, 0x0013BBB1); }

// Block dispatch with alpha, set 0x8F0320: the block driver's first thirteen,
// then alpha and flags, exchanged on the way.
void sub_0013BC00() { forward_changed_areas(kSetAlpha, 0x0013BC01); }

// Block dispatch without alpha: fourteen arguments, flags last.
void sub_0013CF70() { forward_changed_areas_plain(kSetPlainB, 0x0013CF71); }
void sub_0013E1B0() { forward_changed_areas_plain(kSetPairs, 0x0013E1B1); }

// Pixel-pair row dispatch, set 0x8F0620: eax = destination, ecx = sw, edx =
// sx; (x, y, pitch, planes, sy, sh, stride, rows, flags). Pairs start on an
// even pixel of a word-aligned destination and have an even width.
void sub_0013E140() {
    uint32_t dest = g_eax, sw = g_ecx, sx = g_edx, x = vavodo_arg(0);
    if ((dest & 3) == 2) {
        dest &= ~3u;
        x += 1;
    }
    if (x & 1) {
        x += 1;
        sx += sx & 1;
        sw -= 1;
    } else if (sx & 1) {
        sx += 1;
        sw -= 1;
    }
    sw &= ~1u;
    g_eax = vavodo_arg(6);
    g_ecx = vavodo_arg(4);
    vavodo_call_cdecl(sub_00141A90, 0x0013E141,
                      {dest, x, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), sx, sw, vavodo_arg(5), vavodo_arg(7),
                       vavodo_arg(8), 0, kSetPairs});
    vavodo_ret(36);
}
