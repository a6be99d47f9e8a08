// The row and block drivers' shared steps: the time-stamp statistics voting,
// after every row pair, whether aligning the destination or the chroma
// phase converts faster.
#include "guest/film/conversion_state.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

// Time-stamp statistics: only while the phase word at 0x8D8F6C measures.
void sub_00141A00() {
    using namespace phase;
    const uint32_t at = rd32(blit::kPhaseWordAt), word = rd32(at);
    if (word & kMeasuring) {
        const uint32_t t = static_cast<uint32_t>(vavodo_rdtsc()) - rd32(blit::kPairTime);
        wr32(blit::kPairTime, t);
        if ((word & kPhaseFirstOrReference) == 0) {
            wr32(at, (word & 0xFF) | (t << kTimeShift) | kPhaseFirstOrReference);
        } else {
            const uint32_t f = (word >> kCounterShift) & kCounterMask;
            if (t < (word >> kTimeShift))
                wr32(at, f > 0 ? f * 8 - 8 : kDecided | kPhaseFirstOrReference);
            else
                wr32(at, f == kCounterMask ? kDecided : (f * 8 + 8) & 0xFF);
        }
    }
    vavodo_ret();
}

namespace {

// Copies n bytes from `from` to `to` as a string move of words.
void move_words(uint32_t from, uint32_t to, uint32_t n) {
    const uint32_t esi = g_esi, edi = g_edi, ecx = g_ecx;
    g_esi = from;
    g_edi = to;
    g_ecx = n / 4;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    g_ecx = ecx;
}

// The red/blue exchange: each chroma slot gets its partner's values, or the
// kept copy goes back.
void exchange_red_blue(uint32_t flags) {
    const uint32_t swapped = rd32(kFilmChromaSwapped);
    if (flags & conv_flag::kSwapRedBlue) {
        if (swapped == 1) return;
        wr32(kFilmChromaSwapped, 1);
        const struct {
            uint32_t to, from;
        } moves[] = {{kCrRedAt, kCbBlueAt}, {kCrGreenAt, kCbGreenAt}, {kCbGreenAt, kCrGreenAt}, {kCbBlueAt, kCrRedAt}};
        for (const uint32_t form : {0u, kChromaPairOffset})
            for (const auto& m : moves)
                move_words(kChromaBackup + form + m.from, kChromaTables + form + m.to, kChromaTableBytes);
    } else if (swapped != 0) {
        wr32(kFilmChromaSwapped, 0);
        move_words(kChromaBackup, kChromaTables, kChromaBytes);
    }
}

// One row of the mode table: set offsets of the converters, the shift(s)
// and the timing words; 0 where a kind has none.
struct ModeRow {
    uint32_t even, odd, single, edge, shift_a, shift_b, phase, doubling;
};

ModeRow mode_row(uint32_t mode, bool grey) {
    const bool wide = mode == 3 || mode == 4 || mode == 5;
    const bool doubled = mode == 1 || mode == 4;
    ModeRow r{};
    if (grey) {
        r.even = r.odd = wide ? 0x30 : 0x18;
        r.shift_a = r.shift_b = wide ? 0x2C : 0x14;
        r.phase = wide ? 0x70 : 0x60;
        r.single = doubled ? (wide ? 0xAC : 0x9C) : (wide ? 0x8C : 0x7C);
        r.doubling = doubled ? (wide ? 0x50 : 0x40) : 0;
    } else {
        r.even = wide ? 0x20 : 0x08;
        r.odd = wide ? 0x28 : 0x10;
        r.shift_a = wide ? 0x1C : 0x04;
        r.shift_b = wide ? 0x24 : 0x0C;
        r.phase = wide ? 0x68 : 0x58;
        r.single = doubled ? (wide ? 0xA4 : 0x94) : (wide ? 0x84 : 0x74);
        r.doubling = doubled ? (wide ? 0x48 : 0x38) : 0;
    }
    r.edge = r.single + 4;
    return r;
}

}  // namespace

// Converter set-up: eax = set, ebx = source y, esi = luma rows, edi = stride;
// (flags, &pitch, width, height, &row skip) left to the caller.
void sub_00141610() {
    const uint32_t set = g_eax, flags = vavodo_arg(0), pitch_at = vavodo_arg(1), width = vavodo_arg(2),
                   height = vavodo_arg(3), skip_at = vavodo_arg(4);
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    const uint32_t pitch = rd32(pitch_at);
    wr32(conv_rows::kDestPitch, pitch);
    wr32(blit::kMeasuring, 0);
    exchange_red_blue(flags);
    vavodo_call_cdecl(sub_00012160, 0x00141611, {flags});
    if (rd32(kFilmUseMmx) == 0) {
        // The slots are filled all the same: the translated converters run
        // everywhere, and unfilled slots would convert for another format.
        VAVODO_LOG_ONCE("[FILM] converters chosen without the MMX answer\n");
    }
    const uint32_t mode = (flags >> conv_flag::kModeShift) & conv_flag::kModeMask;
    const ModeRow r = mode_row(mode, (flags & conv_flag::kGrey) != 0);
    const bool wide = mode == 3 || mode == 4 || mode == 5;
    const uint32_t row_bytes = rd8(set) * width * (wide ? 2 : 1);
    const uint32_t a = rd32(set + r.shift_a), b = rd32(set + r.shift_b);
    wr32(blit::kChosenShift, a > b ? a : b);
    wr32(blit::kEdge, rd32(set + r.edge));
    wr32(blit::kSingle, rd32(set + r.single));
    wr32(blit::kPhaseWordAt, set + r.phase);
    uint32_t skip = pitch - row_bytes;
    if (r.doubling) {
        g_eax = row_bytes;
        vavodo_call(sub_00141060, 0x00141612);
        wr32(blit::kInnerEven, rd32(set + r.even));
        wr32(blit::kInnerOdd, rd32(set + r.odd));
        select_doubling(set + r.doubling, height);
        wr32(pitch_at, 2 * pitch);
        skip = 2 * pitch - row_bytes;
    } else {
        wr32(blit::kMainEven, rd32(set + r.even));
        wr32(blit::kMainOdd, rd32(set + r.odd));
    }
    wr32(skip_at, skip);
    const uint32_t shift = rd32(blit::kChosenShift);
    wr32(blit::kBlockSize, 1u << (shift & 31));
    wr32(blit::kBlockMask, (1u << (shift & 31)) - 1);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    vavodo_ret();
}
