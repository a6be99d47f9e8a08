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
    // The word's address comes from the last converter set-up, so each kind of converter in a set
    // keeps its own vote, and the vote carries over from one conversion to the next.
    const uint32_t at = rd32(blit::kPhaseWordAt), word = rd32(at);
    if (word & kMeasuring) {
        // PairTime held the counter at the start of the pair; it is now overwritten with the
        // elapsed ticks. The subtraction is in 32 bits, so a wrap of the low half between the two
        // readings does no harm.
        const uint32_t t = static_cast<uint32_t>(vavodo_rdtsc()) - rd32(blit::kPairTime);
        wr32(blit::kPairTime, t);
        // Votes take two measured pairs. The first ran with the destination aligned; its time is
        // kept above the low byte as the reference, and the flag set here makes the row driver run
        // the next pair by chroma phase.
        if ((word & kPhaseFirstOrReference) == 0) {
            wr32(at, (word & 0xFF) | (t << kTimeShift) | kPhaseFirstOrReference);
        } else {
            const uint32_t f = (word >> kCounterShift) & kCounterMask;
            // The second pair is compared with the reference. A faster chroma phase lowers the
            // counter and anything else, a tie included, raises it: 5 becomes 4 (word 32) or 6
            // (word 48). Only a vote beyond either end of the counter decides. Storing the bare
            // counter drops the reference, so the next measured pair starts a new comparison.
            if (t < (word >> kTimeShift))
                wr32(at, f > 0 ? f * 8 - 8 : kDecided | kPhaseFirstOrReference);
            else
                wr32(at, f == kCounterMask ? kDecided : (f * 8 + 8) & 0xFF);
        }
    }
    vavodo_ret();
}

namespace {

// The red/blue exchange: each chroma slot gets its partner's values, or the
// kept copy goes back.
void exchange_red_blue(uint32_t flags) {
    // Remembers which order the tables are in, so that they are copied only when the wanted order
    // changes and not at each set-up.
    const uint32_t swapped = rd32(kFilmChromaSwapped);
    if (flags & conv_flag::kSwapRedBlue) {
        if (swapped == 1) return;
        wr32(kFilmChromaSwapped, 1);
        // The sources are read from the backup and not from the live tables, so a slot already
        // overwritten can still be given to its partner.
        const struct {
            uint32_t to, from;
        } moves[] = {{kCrRedAt, kCbBlueAt}, {kCrGreenAt, kCbGreenAt}, {kCbGreenAt, kCrGreenAt}, {kCbBlueAt, kCrRedAt}};
        // The tables exist in two forms, kChromaPairOffset apart; both must be exchanged, or
        // converters using different forms would disagree about the colours.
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
    // All of these are byte offsets from the start of the set. The even and odd converters are
    // picked by the parity of the source x; a doubling of 0 tells the set-up that rows are not
    // doubled.
    uint32_t even, odd, single, edge, shift_a, shift_b, phase, doubling;
};

// Modes 3, 4 and 5 take the double-width converters, and modes 1 and 4 the row-doubling ones. Mode
// 4 in colour, for example, gives even 0x20, odd 0x28, single 0xA4, edge 0xA8 and doubling 0x48.
ModeRow mode_row(uint32_t mode, bool grey) {
    const bool wide = mode == 3 || mode == 4 || mode == 5;
    const bool doubled = mode == 1 || mode == 4;
    ModeRow r{};
    if (grey) {
        // Grey has one converter for both parities of the source x, so even and odd share an
        // offset, and the two shifts do too.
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
    // In the set, the edge converter's word directly follows the single-row one in every mode,
    // grey or not.
    r.edge = r.single + 4;
    return r;
}

}  // namespace

// Converter set-up: eax = set, ebx = source y, esi = luma rows, edi = stride;
// (flags, &pitch, width, height, &row skip) left to the caller.
void sub_00141610() {
    // The register arguments are read before any call, since the calls below may change them; ebx,
    // esi and edi are put back at the end.
    const uint32_t set = g_eax, flags = vavodo_arg(0), pitch_at = vavodo_arg(1), width = vavodo_arg(2),
                   height = vavodo_arg(3), skip_at = vavodo_arg(4);
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    // The pitch goes in and out through the caller's word: a row-doubling mode writes back twice
    // the value, and the caller must read it again before placing DestRow1.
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
    // The set's first byte is the bytes per pixel. At 2 bytes, 320 source pixels fill 640 bytes,
    // or 1280 in a double-width mode.
    const uint32_t row_bytes = rd8(set) * width * (wide ? 2 : 1);
    const uint32_t a = rd32(set + r.shift_a), b = rd32(set + r.shift_b);
    // The even and odd converters may need different block sizes; the larger shift gives a block
    // that suits both, as sizes are powers of two.
    wr32(blit::kChosenShift, a > b ? a : b);
    wr32(blit::kEdge, rd32(set + r.edge));
    wr32(blit::kSingle, rd32(set + r.single));
    wr32(blit::kPhaseWordAt, set + r.phase);
    // What takes a destination pointer from the end of one converted row to the start of the next.
    // A negative pitch works too, through unsigned wrap.
    uint32_t skip = pitch - row_bytes;
    // With row doubling the set's converters go into the inner slots instead of the main ones.
    // With a pitch of 640 and 640 bytes per row, the caller gets a pitch of 1280 and a skip of
    // 640, which leaves a free row below each converted one.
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
    // A shift of 3 gives blocks of 8 pixels and the mask 7; the row driver uses the mask to split
    // a row into whole blocks and a tail.
    wr32(blit::kBlockSize, 1u << (shift & 31));
    wr32(blit::kBlockMask, (1u << (shift & 31)) - 1);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    vavodo_ret();
}

namespace {

// Converts the first row alone: (source x, count), the caller removes them.
void single_row(uint32_t source_x, uint32_t count, uint32_t ra) {
    vavodo_icall_args(rd32(blit::kSingle), ra, {source_x, count});
}

// Converts count pixels of both rows: (count, source x); eax = source x + count.
uint32_t edge(uint32_t count, uint32_t source_x, uint32_t ra) {
    // The count comes first here, while the single-row converter takes the source x first.
    vavodo_icall_args(rd32(blit::kEdge), ra, {count, source_x});
    return g_eax;
}

// A row never runs past |pitch|: the width cut to what the row holds from x.
uint32_t held_to_pitch(uint32_t x, uint32_t width, uint32_t pitch, uint32_t flags, uint32_t bpp) {
    // The subtraction is unsigned: modes 0 to 2 wrap to huge values and fail the test, so only 3,
    // 4 and 5 give a factor of 2.
    const uint32_t factor = ((flags >> conv_flag::kModeShift) & conv_flag::kModeMask) - 3 <= 2 ? 2 : 1;
    const int32_t signed_pitch = static_cast<int32_t>(pitch);
    // A bottom-up destination has a negative pitch, so its magnitude is what counts. The negation
    // is done in 64 bits, where even 0x80000000 fits.
    const uint64_t room = signed_pitch < 0 ? 0ull - static_cast<int64_t>(signed_pitch) : uint64_t{pitch};
    // x counts destination pixels, width source pixels. With pitch 1280, 2 bytes per pixel, x 600,
    // width 100 and factor 2, the row would end at byte 1600; 640 pixels fit, 40 remain after x,
    // and the width becomes 20. An x at or past the end gives 0. Zero bytes per pixel returns
    // early, before the division.
    if (bpp == 0 || (uint64_t{x} + uint64_t{width} * factor) * bpp <= room) return width;
    const uint64_t pixels = room / bpp;
    const uint32_t cut = pixels > x ? static_cast<uint32_t>((pixels - x) / factor) : 0;
    VAVODO_LOG_ONCE("[FILM] conversion width %u cut to %u by the destination pitch\n", width, cut);
    return cut;
}

// Puts the row pointers at the rectangle's top-left: DestRow1 one pitch
// below DestRow0, luma and alpha rows, and the chroma rows of the pair (Cr
// plane first, Cb after it; the other way round when red and blue swap).
void position_rows(uint32_t planes, uint32_t alpha, uint32_t sx, uint32_t sy, uint32_t stride,
                   uint32_t luma_rows, uint32_t flags, uint32_t pitch) {
    using namespace conv_rows;
    // Needs the pitch as the converter set-up left it, so the set-up has to come first.
    wr32(kDestRow1, rd32(kDestRow0) + pitch);
    const uint32_t offset = sy * stride + sx;
    wr32(kLumaRow0, planes + offset);
    wr32(kLumaRow1, planes + offset + stride);
    wr32(kAlphaRow0, alpha + offset);
    wr32(kAlphaRow1, alpha + offset + stride);
    // The chroma planes follow the luma plane, each with half its stride and half its rows: with
    // stride 320 and 240 rows they begin at 76800 and 96000.
    const uint32_t first = planes + luma_rows * stride, second = first + (stride / 2) * (luma_rows / 2);
    // Both halvings round down, so an odd source row uses the same chroma row as the even row
    // above it.
    const uint32_t coff = (stride / 2) * (sy / 2) + sx / 2;
    const bool swapped = (flags & conv_flag::kSwapRedBlue) != 0;
    wr32(kCbRow, (swapped ? first : second) + coff);
    wr32(kCrRow, (swapped ? second : first) + coff);
}

}  // namespace

// Row driver: (destination, x, y, pitch, planes, source x, source width,
// source height, luma rows, flags, alpha, set) left to the caller; eax =
// stride, ecx = source y. eax = FilmUseMmx.
void sub_00141A90() {
    constexpr uint32_t kStart = 0x00141A90;
    uint32_t dest = vavodo_arg(0), x = vavodo_arg(1);
    const uint32_t y = vavodo_arg(2);
    uint32_t pitch = vavodo_arg(3);
    const uint32_t planes = vavodo_arg(4), sx = vavodo_arg(5);
    uint32_t width = vavodo_arg(6), height = vavodo_arg(7), luma_rows = vavodo_arg(8);
    const uint32_t flags = vavodo_arg(9), alpha = vavodo_arg(10), set = vavodo_arg(11);
    uint32_t stride = g_eax, sy = g_ecx;
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    const uint32_t mode = flags & 0x70000000u, bpp = rd8(set);

    // Done with the caller's own x and pitch, before the field and alignment steps change them.
    width = held_to_pitch(x, width, pitch, flags, bpp);
    // Half the rows at twice the stride steps over every other row. The product of stride and luma
    // rows stays the same (320 * 240 = 640 * 120), so the chroma planes are still found at the
    // right place.
    if (mode == 0x60000000u) {  // one field
        height /= 2;
        sy /= 2;
        luma_rows /= 2;
        pitch *= 2;
        stride *= 2;
    }
    wr32(conv_rows::kDestBase, dest);
    // Moves the base down to a multiple of 4 and raises x to match, leaving the pixel address
    // unchanged: with dest & 3 equal to 1, x grows by 3 and dest drops by 9. The low bits of x
    // then tell the pixel's alignment, which the lead below depends on.
    if (bpp == 3 && (dest & 3) != 0) {
        const uint32_t back = dest & 3;  // 1, 2, 3: x += 3, 2, 1
        x += 4 - back;
        dest -= 3 * (4 - back);
    } else if (bpp == 2 && (dest & 3) == 2) {
        x += 1;
        dest -= 2;
    }
    wr32(conv_rows::kDestRow0, dest + pitch * y + bpp * x);
    // Doubled only after DestRow0 is placed, so that y still counts rows of the undoubled pitch.
    if (mode == 0x50000000u || mode == 0x20000000u) pitch *= 2;

    const uint32_t mark = g_esp;
    const uint32_t pitch_at = vavodo_locals(8, 4), skip_at = pitch_at + 4;
    wr32(pitch_at, pitch);
    g_eax = set;
    g_ebx = sy;
    g_esi = luma_rows;
    g_edi = stride;
    vavodo_call_cdecl(sub_00141610, kStart + 1, {flags, pitch_at, width, height, skip_at});
    // Read back because the set-up may have doubled it; both words must be fetched before the
    // locals are released.
    pitch = rd32(pitch_at);
    const uint32_t row_skip = rd32(skip_at);
    vavodo_locals_release(mark);

    using namespace conv_rows;
    position_rows(planes, alpha, sx, sy, stride, luma_rows, flags, pitch);
    const uint32_t luma_skip = stride - width;
    // The chroma pointers move on by one more when both source x and width are odd: pixels 1 to 3
    // start at chroma 0 and end at chroma 2, while pixels 0 to 2 end at chroma 1.
    const uint32_t chroma_skip = stride / 2 - width / 2 - ((width & sx & 1) ? 1 : 0);

    // The converters leave the shared pointers at the end of what they converted. After a pair the
    // next row follows on from row 1, after a single row from row 0; the chroma moves down one row
    // in both cases.
    auto advance = [&](bool pair) {
        const uint32_t luma = (pair ? rd32(kLumaRow1) : rd32(kLumaRow0)) + luma_skip;
        wr32(kLumaRow0, luma);
        wr32(kLumaRow1, luma + stride);
        const uint32_t a = (pair ? rd32(kAlphaRow1) : rd32(kAlphaRow0)) + luma_skip;
        wr32(kAlphaRow0, a);
        wr32(kAlphaRow1, a + stride);
        wr32(kCbRow, rd32(kCbRow) + chroma_skip);
        wr32(kCrRow, rd32(kCrRow) + chroma_skip);
        const uint32_t d = (pair ? rd32(kDestRow1) : rd32(kDestRow0)) + row_skip;
        wr32(kDestRow0, d);
        wr32(kDestRow1, d + pitch);
    };

    // Signed, so that a height of 0 at source row 0 gives -1 and the pair loop does not run.
    const int32_t last = static_cast<int32_t>(sy + height - 1);
    int32_t next = static_cast<int32_t>(sy);
    // An odd first row is the second half of a chroma pair. Converting it alone makes the pairs
    // below start on even rows, where both rows share one chroma row.
    if (sy & 1) {
        single_row(sx, width, kStart + 2);
        advance(false);
        next++;
    }
    // The two candidates for the pixels converted ahead of the main blocks: lead brings the
    // destination x to a multiple of 4 (x = 5 gives 3), phase_bit brings the source x to an even
    // value.
    const uint32_t align = (0u - x) & 3, lead = align < width ? align : width;
    const uint32_t phase_bit = width ? sx & 1 : 0;
    const uint32_t word_at = rd32(blit::kPhaseWordAt);
    uint32_t w = rd32(word_at);
    // A decision ages by 4 for each row and is dropped once the word passes 0x2000, so the vote is
    // taken again now and then. At 240 rows each call adds 960, which takes about nine calls. A
    // fresh vote starts from 0x80.
    if (w & phase::kDecided) w = w > 0x2000 ? 0x80 : w + 4 * height;
    if (w == 0) w = 0x80;
    wr32(word_at, w);

    for (; next < last; next += 2) {
        bool chosen = false;
        uint32_t n = 0;
        // Timing makes sense only when the two candidates differ and the time-stamp counter may be
        // used; without the counter the destination is aligned.
        if (rd32(blit::kMeasuring) == 0 && lead != phase_bit) {
            if (rd32(kFilmTscState) != 1) {
                n = lead;
                chosen = true;
            } else if ((rd32(word_at) & phase::kDecided) == 0) {
                wr32(word_at, rd32(word_at) | phase::kMeasuring);
                // The start stamp is taken just before the conversion; sub_00141A00 turns it into
                // a duration after the pair.
                wr32(blit::kPairTime, static_cast<uint32_t>(vavodo_rdtsc()));
            }
        }
        if (!chosen) n = (rd32(word_at) & phase::kPhaseFirstOrReference) ? phase_bit : lead;
        uint32_t cur = sx, remaining = width;
        if (n > 0) {
            cur = edge(n, cur, kStart + 3);
            remaining = width - n;
        }
        // The main converters count in units of 4 pixels but take whole blocks only. Width 103
        // with n = 3 and mask 7 leaves 100 pixels: 96 go as 24 units and 4 are the tail.
        const uint32_t units = (remaining & ~rd32(blit::kBlockMask)) / 4, tail = remaining - 4 * units;
        // Edge, main and tail must run in this order, since each goes on from where the one before
        // left the shared row pointers.
        if (units > 0) vavodo_icall_args(rd32((cur & 1) ? blit::kMainOdd : blit::kMainEven), kStart + 4, {units});
        if (tail > 0) edge(tail, cur + 4 * units, kStart + 5);
        vavodo_call(sub_00141A00, kStart + 6);
        advance(true);
    }
    // With an odd number of rows left, the last has no partner and is converted alone.
    if (next <= last) single_row(sx, width, kStart + 7);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    g_eax = rd32(kFilmUseMmx);
    vavodo_ret();
}

namespace {

// A copy of the eight consecutive words from DestRow0 on, which hold all the row pointers. It
// relies on their being adjacent in guest memory.
struct RowPointers {
    uint32_t words[8];
    static RowPointers save() {
        RowPointers p{};
        for (uint32_t k = 0; k < 8; k++) p.words[k] = rd32(conv_rows::kDestRow0 + 4 * k);
        return p;
    }
    void restore() const {
        for (uint32_t k = 0; k < 8; k++) wr32(conv_rows::kDestRow0 + 4 * k, words[k]);
    }
};

// Moves every row pointer `pixels` source pixels right.
void move_right(uint32_t pixels, uint32_t dest_bytes) {
    using namespace conv_rows;
    for (const uint32_t at : {kLumaRow0, kLumaRow1, kAlphaRow0, kAlphaRow1}) wr32(at, rd32(at) + pixels);
    for (const uint32_t at : {kCbRow, kCrRow}) wr32(at, rd32(at) + pixels / 2);
    for (const uint32_t at : {kDestRow0, kDestRow1}) wr32(at, rd32(at) + dest_bytes);
}

}  // namespace

// Block driver: (destination, x, y, pitch, block map, blocks across, planes,
// source x, source y, source width, source height, stride, luma rows, flags,
// alpha, set) left to the caller. Converts the marked 16 x 16 blocks and
// leaves the right and bottom strips to the row driver. eax = FilmUseMmx.
void sub_00141EC0() {
    constexpr uint32_t kStart = 0x00141EC0;
    using namespace conv_rows;
    const uint32_t dest = vavodo_arg(0), x = vavodo_arg(1), y = vavodo_arg(2), caller_pitch = vavodo_arg(3);
    const uint32_t map = vavodo_arg(4), caller_across = vavodo_arg(5), planes = vavodo_arg(6), sx = vavodo_arg(7);
    const uint32_t caller_sy = vavodo_arg(8), caller_height = vavodo_arg(10), caller_stride = vavodo_arg(11);
    const uint32_t caller_rows = vavodo_arg(12), flags = vavodo_arg(13), alpha = vavodo_arg(14), set = vavodo_arg(15);
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    const uint32_t mode = flags & 0x70000000u, bpp = rd8(set);
    const uint32_t scale = (flags >> conv_flag::kModeShift) & conv_flag::kModeMask;
    const uint32_t hf = scale - 3 <= 2 ? 2 : 1;
    const uint32_t vf = (scale == 1 || scale == 2 || scale == 4 || scale == 5 || scale == 6) ? 2 : 1;
    const uint32_t width = held_to_pitch(x, vavodo_arg(9), caller_pitch, flags, bpp);
    const bool field = mode == 0x60000000u;
    const uint32_t height = field ? caller_height / 2 : caller_height, sy = field ? caller_sy / 2 : caller_sy;
    const uint32_t luma_rows = field ? caller_rows / 2 : caller_rows, stride = field ? caller_stride * 2 : caller_stride;
    // One row of field blocks covers two rows of the caller's map, so the step from band to band
    // is doubled.
    const uint32_t across = field ? caller_across * 2 : caller_across;
    uint32_t pitch = caller_pitch;

    wr32(kDestBase, dest);
    wr32(kDestRow0, dest + pitch * y + bpp * x);
    if (mode == 0x50000000u || mode == 0x20000000u) pitch *= 2;

    const uint32_t mark = g_esp;
    const uint32_t locals = vavodo_locals(16, 4), pitch16_at = locals, skip16_at = locals + 4,
                   pitch32_at = locals + 8, skip32_at = locals + 12;
    wr32(pitch16_at, pitch);
    wr32(pitch32_at, pitch);
    // One set-up for each run width, as the row skip depends on it. Each has its own pitch word
    // because the set-up doubles the value it finds: a shared word would go from 640 to 1280 and
    // then to 2560.
    const uint32_t setups[2][3] = {{16, pitch16_at, skip16_at}, {32, pitch32_at, skip32_at}};
    for (uint32_t k = 0; k < 2; k++) {
        g_eax = set;
        g_ebx = sy;
        g_esi = luma_rows;
        g_edi = stride;
        vavodo_call_cdecl(sub_00141610, kStart + 1 + k, {flags, setups[k][1], setups[k][0], height, setups[k][2]});
    }
    pitch = rd32(pitch32_at);
    const uint32_t skip16 = rd32(skip16_at), skip32 = rd32(skip32_at);
    vavodo_locals_release(mark);

    position_rows(planes, alpha, sx, sy, stride, luma_rows, flags, pitch);

    // Converts a block of 16 rows as eight pairs, 16 or 32 pixels wide, and then puts the pointers
    // back to the block's top-left, so the caller moves on the same way whether or not a block was
    // converted.
    auto run = [&](uint32_t pixels) {
        const RowPointers kept = RowPointers::save();
        const uint32_t skip = pixels == 32 ? skip32 : skip16;
        for (uint32_t r = 0; r < 8; r++) {
            vavodo_icall_args(rd32(blit::kMainEven), kStart + 3, {pixels / 4});
            // Row 1 already stands `pixels` further right, so only the rest of the stride is added
            // to reach the next pair.
            const uint32_t luma = rd32(kLumaRow1) + stride - pixels, a = rd32(kAlphaRow1) + stride - pixels;
            wr32(kLumaRow0, luma);
            wr32(kLumaRow1, luma + stride);
            wr32(kAlphaRow0, a);
            wr32(kAlphaRow1, a + stride);
            for (const uint32_t at : {kCbRow, kCrRow}) wr32(at, rd32(at) + stride / 2 - pixels / 2);
            const uint32_t d = rd32(kDestRow1) + skip;
            wr32(kDestRow0, d);
            wr32(kDestRow1, d + pitch);
        }
        kept.restore();
    };
    auto marked = [&](uint32_t band, uint32_t cell) {
        // In a field, with 20 blocks across and source y 0, band 1 begins at map entry 40; the
        // entry 20 further on is the other row it covers, and a mark in either converts the block.
        const uint32_t at = map + (sy / 16 + band) * across + sx / 16 + cell;
        return (rd8(at) | (field ? rd8(at + caller_across) : 0)) != 0;
    };
    const uint32_t cells = width / 16, cell_bytes = 16 * bpp * hf;
    for (uint32_t band = 0; band < height / 16; band++) {
        const RowPointers start = RowPointers::save();
        uint32_t cell = 0;
        // Writing cell + 1 < cells instead of subtracting from cells keeps a width below 16, with
        // no cells at all, out of the loop.
        for (; cell + 1 < cells; cell += 2) {
            const bool a = marked(band, cell), b = marked(band, cell + 1);
            // Two marked neighbours go as one 32-pixel run, which saves converter calls.
            if (a && b) {
                run(32);
            } else if (a) {
                run(16);
            } else if (b) {
                move_right(16, cell_bytes);
                run(16);
                move_right(0u - 16, 0u - cell_bytes);
            }
            move_right(32, 2 * cell_bytes);
        }
        if (cell < cells && marked(band, cell)) run(16);
        // Each band starts again from its own left edge, then goes down 16 luma rows, 8 chroma
        // rows of half the stride, and 16 destination rows of the possibly doubled pitch.
        start.restore();
        for (const uint32_t at : {kLumaRow0, kLumaRow1, kAlphaRow0, kAlphaRow1}) wr32(at, rd32(at) + 16 * stride);
        for (const uint32_t at : {kCbRow, kCrRow}) wr32(at, rd32(at) + 8 * (stride / 2));
        for (const uint32_t at : {kDestRow0, kDestRow1}) wr32(at, rd32(at) + 16 * pitch);
    }

    // Passes the caller's own values and not the field-adjusted ones, because the row driver
    // halves and doubles them itself. It also sets up the converters and row pointers anew, so
    // strips may run only after all blocks are done.
    auto strip = [&](uint32_t sx_, uint32_t sy_, uint32_t w, uint32_t h, uint32_t x_, uint32_t y_, uint32_t ra) {
        g_eax = caller_stride;
        g_ecx = sy_;
        vavodo_call_cdecl(sub_00141A90, ra,
                          {dest, x_, y_, caller_pitch, planes, sx_, w, h, caller_rows, flags, alpha, set});
    };
    // Covers the full height whatever the map says. A width of 100 leaves 4 pixels from source x +
    // 96; the destination x moves by 96, or by 192 in a double-width mode.
    if (width & 15) strip(sx + (width & ~15u), caller_sy, width & 15, caller_height, x + (width & ~15u) * hf, y, kStart + 4);
    // The bottom strip in the caller's rows (a field covers two of them).
    const uint32_t done = (height & ~15u) * (field ? 2 : 1);
    // Runs over the whole width, also without asking the map. In mode 1 with 100 rows, 96 are
    // done, 4 are left, and the destination starts 192 rows below y.
    if (height & 15) strip(sx, caller_sy + done, width, caller_height - done, x, y + (height & ~15u) * vf, kStart + 5);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    g_eax = rd32(kFilmUseMmx);
    vavodo_ret();
}
