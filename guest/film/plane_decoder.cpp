// One picture plane: the nine bundles and their code trees, then block rows
// of 8 × 8 blocks, each drawn by its kind (copy, run, intra, residue,
// inter, fill, pattern, motion, raw, or a 16 × 16 scaled kind) from the
// row's bundles, the bit reader and the previous frame's plane, marking
// the changed-area map.
//
// Beyond the guest code, outside input is held in bounds: a row ends when
// its remaining width is 0 or below; a bundle value at or past the
// bundle's capacity reads 0; a moved reference is clamped inside the
// reference plane; a run ends after position 63; a scaled block in the
// last column writes only the columns inside the width; a bundle count
// beyond the values its buffer was sized for is held to that number.
#include <bit>

#include "guest/film/film_bits.h"
#include "guest/film/picture_decoder.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// Guest frame of the decoder: the bundles, colour trees, bit reader,
// prediction block, coefficient block and a 16 × 16 scratch area.
constexpr uint32_t kBundles = 0, kColourTrees = kBundles + bundle::kCount * bundle::kBytes,
                   kReader = kColourTrees + colour_trees::kBytes + 12, kPrediction = kReader + bit_reader::kBytes,
                   kCoefficients = kPrediction + 64, kScratch = kCoefficients + 128, kFrameBytes = kScratch + 256;

// Significant bits of n, at most 15.
uint32_t significant_bits(uint32_t n) {
    const uint32_t b = static_cast<uint32_t>(std::bit_width(n));
    return b > 15 ? 15 : b;
}

// The bundles of the plane in decoding and their buffers' value counts,
// set for the length of one decode (planes decode on several threads).
struct BundleLimits {
    uint32_t bundles = 0;
    uint32_t values[bundle::kCount] = {};
};
thread_local BundleLimits t_limits;

class BundleLimitScope {
public:
    BundleLimitScope(uint32_t bundles, const uint32_t (&values)[bundle::kCount]) : saved_(t_limits) {
        t_limits.bundles = bundles;
        for (uint32_t n = 0; n < bundle::kCount; n++) t_limits.values[n] = values[n];
    }
    ~BundleLimitScope() { t_limits = saved_; }
    BundleLimitScope(const BundleLimitScope&) = delete;
    BundleLimitScope& operator=(const BundleLimitScope&) = delete;

private:
    BundleLimits saved_;
};

constexpr uint32_t kKindHandlers[10] = {0x00145786, 0x0014581D, 0x00145A08, 0x00145AAF, 0x00145BF0,
                                        0x00145D63, 0x00145DEC, 0x00146104, 0x001461CE, 0x00146267};

class Plane {
public:
    uint32_t frame, reader, bundles, prediction, coefficients;
    uint32_t dest, ref, width, height, pitch, map, scale;
    uint32_t row_dest = 0, row_ref = 0, y = 0, column = 0;  // column: the block's pixel column
    uint32_t map_column = 0;

    uint32_t bits(uint32_t n) const {
        FilmBits in(reader);
        const uint32_t v = in.bits(n);
        in.store();
        return v;
    }
    uint32_t bundle_at(uint32_t n) const { return bundles + n * bundle::kBytes; }

    // The next value of bundle n; 0 (and no advance) at or past its
    // buffer's capacity of 2^count_bits - 1 values.
    uint32_t take(uint32_t n) const {
        const uint32_t b = bundle_at(n);
        const uint32_t unit = n == bundle::kIntraDc || n == bundle::kInterDc ? 2 : 1;
        const uint32_t at = rd32(b + bundle::kRead), buffer = rd32(b + bundle::kBuffer);
        const uint32_t capacity = ((1u << rd32(b + bundle::kCountBits)) - 1) * unit;
        if (at < buffer || at - buffer >= capacity) {
            VAVODO_LOG_ONCE("[FILM] picture bundle %u read past its buffer\n", n);
            return 0;
        }
        wr32(b + bundle::kRead, at + unit);
        return unit == 2 ? rd16(at) : rd8(at);
    }
    void mark(uint32_t counter) const { wr8(map + counter / 2, 1); }

    // The reference block moved by the next offsets, held inside the plane.
    uint32_t moved() const {
        const int32_t h = static_cast<int8_t>(take(bundle::kOffsetsX));
        const int32_t v = static_cast<int8_t>(take(bundle::kOffsetsY));
        int32_t x = static_cast<int32_t>(column) + h, row = static_cast<int32_t>(y) + v;
        const int32_t last_x = static_cast<int32_t>(width) - 8,
                      last_row = static_cast<int32_t>((height + 7) & ~7u) - 8;
        const int32_t cx = x < 0 ? 0 : x > last_x ? last_x : x, crow = row < 0 ? 0 : row > last_row ? last_row : row;
        if (cx != x || crow != row) VAVODO_LOG_ONCE("[FILM] motion offset outside the reference plane: held at its edge\n");
        x = cx;
        row = crow;
        return ref + static_cast<uint32_t>(row) * pitch + static_cast<uint32_t>(x);
    }
    static void copy_block(uint32_t from, uint32_t from_pitch, uint32_t to, uint32_t to_pitch) {
        for (uint32_t r = 0; r < 8; r++) {
            wr32(to + r * to_pitch, rd32(from + r * from_pitch));
            wr32(to + r * to_pitch + 4, rd32(from + r * from_pitch + 4));
        }
    }

    // A run block assembled in the prediction block.
    void run_block() const {
        const uint32_t order = kFilmScanOrders + 64 * bits(4);
        uint32_t i = 0;
        while (i < 63) {
            const bool one_colour = bits(1) != 0;
            const uint32_t colour = one_colour ? take(bundle::kColours) : 0;
            const uint32_t n = take(bundle::kRuns) + 1;
            for (uint32_t k = 0; k < n && i < 64; k++, i++)
                wr8(prediction + rd8(order + i), one_colour ? colour : take(bundle::kColours));
        }
        if (i == 63) wr8(prediction + rd8(order + 63), take(bundle::kColours));
    }
    void intra_coefficients(uint32_t dc_bundle, uint32_t ra) const {
        wr16(coefficients, take(dc_bundle));
        vavodo_call_args(sub_0014A780, ra, {coefficients, reader});
    }

    // One 8 × 8 block by its handler; false when the table word is none of
    // them (the decoder then leaves through the dispatch).
    bool block(uint32_t target, uint32_t d) {
        const uint32_t r = row_ref + column;
        if (target != kKindHandlers[0]) mark(map_column);
        switch (target) {
        case 0x00145786:  // copy
            copy_block(r, pitch, d, pitch);
            return true;
        case 0x0014581D:  // run
            run_block();
            copy_block(prediction, 8, d, pitch);
            return true;
        case 0x00145A08: {  // intra
            intra_coefficients(bundle::kIntraDc, 0x00145051);
            const uint32_t q = bits(4);
            g_eax = coefficients;
            g_edx = kFilmIntraQuant + 256 * q;
            vavodo_call_cdecl(sub_00149010, 0x00145052, {d, pitch});
            return true;
        }
        case 0x00145AAF:  // residue
            copy_block(moved(), pitch, prediction, 8);
            g_eax = bits(7);
            g_ecx = reader;
            g_edx = pitch;
            g_esi = prediction;
            g_edi = d;
            vavodo_call(sub_0014B5A0, 0x00145053);
            return true;
        case 0x00145BF0: {  // inter
            copy_block(moved(), pitch, prediction, 8);
            intra_coefficients(bundle::kInterDc, 0x00145054);
            const uint32_t q = bits(4);
            g_eax = coefficients;
            g_edx = q;
            vavodo_call_args(sub_0014A010, 0x00145055, {d, pitch, prediction});
            return true;
        }
        case 0x00145D63: {  // fill
            const uint32_t c = take(bundle::kColours) * 0x01010101u;
            for (uint32_t k = 0; k < 8; k++) {
                wr32(d + k * pitch, c);
                wr32(d + k * pitch + 4, c);
            }
            return true;
        }
        case 0x00145DEC: {  // pattern
            const uint32_t c0 = take(bundle::kColours) * 0x01010101u, c1 = take(bundle::kColours) * 0x01010101u;
            for (uint32_t k = 0; k < 8; k++) {
                const uint32_t p = take(bundle::kPatterns);
                wr32(d + k * pitch, (c1 & rd32(kFilmPatternMask1 + 4 * (p & 15))) |
                                        (c0 & rd32(kFilmPatternMask2 + 4 * (p & 15))));
                wr32(d + k * pitch + 4,
                     (c1 & rd32(kFilmPatternMask1 + 4 * (p >> 4))) | (c0 & rd32(kFilmPatternMask2 + 4 * (p >> 4))));
            }
            return true;
        }
        case 0x00146104:  // motion
            copy_block(moved(), pitch, d, pitch);
            return true;
        case 0x001461CE:  // raw
            for (uint32_t k = 0; k < 64; k++) wr8(d + (k / 8) * pitch + k % 8, take(bundle::kColours));
            return true;
        default:
            return false;
        }
    }

    // A 16 × 16 block: its pixels built in the scratch area (pitch 16), then
    // the columns inside the width copied out. Answers 0, or the sub-kind
    // table word that is none of the handlers.
    uint32_t scaled(uint32_t d, uint32_t columns_inside) {
        const uint32_t scratch = frame + kScratch;
        if ((y & 8) == 0) {
            const uint32_t k = take(bundle::kSubKinds);
            const uint32_t target = k >= 3 && k <= 9 ? rd32(kFilmScaledJumps + 4 * (k - 3)) : 0x00146EE6;
            bool drawn = true;
            switch (target) {
            case 0x00146299: {  // scaled fill
                const uint32_t c = take(bundle::kColours);
                for (uint32_t i = 0; i < 256; i++) wr8(scratch + i, c);
                break;
            }
            case 0x001463BA: {  // scaled pattern
                const uint32_t c0 = take(bundle::kColours) * 0x01010101u,
                               c1 = take(bundle::kColours) * 0x01010101u;
                for (uint32_t r = 0; r < 8; r++) {
                    const uint32_t p = take(bundle::kPatterns);
                    for (uint32_t j = 0; j < 4; j++) {
                        const uint32_t t = (p >> (2 * j)) & 3;
                        const uint32_t word =
                            (c1 & rd32(kFilmScaledMask1 + 4 * t)) | (c0 & rd32(kFilmScaledMask2 + 4 * t));
                        wr32(scratch + 32 * r + 4 * j, word);
                        wr32(scratch + 32 * r + 16 + 4 * j, word);
                    }
                }
                break;
            }
            case 0x00146783:  // scaled run
                run_block();
                double_block(prediction, scratch);
                break;
            case 0x00146BA8: {  // scaled intra
                intra_coefficients(bundle::kIntraDc, 0x00145056);
                const uint32_t q = bits(4);
                g_eax = coefficients;
                g_ecx = columns_inside >= 16 ? pitch : 16;
                g_edx = kFilmIntraQuant + 256 * q;
                vavodo_call_cdecl(sub_001496C0, 0x00145057, {columns_inside >= 16 ? d : scratch});
                if (columns_inside >= 16) drawn = false;  // written in place
                break;
            }
            case 0x00146C44:  // scaled raw
                for (uint32_t i = 0; i < 64; i++) wr8(prediction + i, take(bundle::kColours));
                double_block(prediction, scratch);
                break;
            case 0x00146EE6:
                drawn = false;
                break;
            default:
                return target;
            }
            if (drawn)
                for (uint32_t r = 0; r < 16; r++)
                    for (uint32_t c = 0; c < columns_inside && c < 16; c++) wr8(d + r * pitch + c, rd8(scratch + 16 * r + c));
        }
        // The ending: both columns marked (the second only inside the width).
        mark(map_column);
        if (columns_inside > 8) mark(map_column + scale);
        return 0;
    }
    static void double_block(uint32_t from, uint32_t to) {
        for (uint32_t r = 0; r < 16; r++)
            for (uint32_t c = 0; c < 16; c++) wr8(to + 16 * r + c, rd8(from + 8 * (r / 2) + c / 2));
    }
};

}  // namespace

uint32_t film::bundle_value_limit(uint32_t b) {
    const uint32_t offset = b - t_limits.bundles;
    if (t_limits.bundles == 0 || offset >= bundle::kCount * bundle::kBytes || offset % bundle::kBytes != 0)
        return 0xFFFFFFFFu;
    return t_limits.values[offset / bundle::kBytes];
}

// ecx data; (destination, reference, width, height, pitch, -, map, scale,
// bundle buffers, flags): eax the first word not taken; caller pops.
void sub_00145050() {
    const uint32_t data = g_ecx, saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi;
    const uint32_t entry_esp = g_esp;
    Plane pl{};
    pl.dest = vavodo_arg(0);
    pl.ref = vavodo_arg(1);
    pl.width = vavodo_arg(2);
    pl.height = vavodo_arg(3);
    pl.pitch = vavodo_arg(4);
    pl.map = vavodo_arg(6);
    pl.scale = vavodo_arg(7);
    const uint32_t buffers = vavodo_arg(8), flags = vavodo_arg(9);
    pl.frame = vavodo_locals(kFrameBytes, 16);
    pl.reader = pl.frame + kReader;
    pl.bundles = pl.frame + kBundles;
    pl.prediction = pl.frame + kPrediction;
    pl.coefficients = pl.frame + kCoefficients;
    const uint32_t trees = pl.frame + kColourTrees;
    wr32(pl.reader + bit_reader::kNext, data);
    wr32(pl.reader + bit_reader::kStart, data);
    wr32(pl.reader + bit_reader::kCache, 0);
    wr32(pl.reader + bit_reader::kCount, 0);
    const uint32_t bw = pl.width >> 3;
    const uint32_t map_step = vavodo_div32u(pl.pitch, vavodo_div32u(16, pl.scale, 0x00145050), 0x00145051);
    const uint32_t colour_reader = (flags & 0x8000) ? 0x00144090 : 0x00144370;

    const uint32_t counts[9] = {bw + 511,      (pl.width >> 4) + 511, bw * 64 + 511, bw * 8 + 511, bw + 511,
                                bw + 511,      bw + 511,              bw + 511,      bw * 48 + 511};
    const uint32_t value_bits[9] = {4, 4, 8, 8, 5, 5, 11, 11, 4}, signs[9] = {0, 0, 0, 0, 16, 16, 0, 1024, 0};
    const BundleLimitScope limits(pl.bundles, counts);
    for (uint32_t n = 0; n < bundle::kCount; n++) {
        const uint32_t b = pl.bundle_at(n);
        for (uint32_t k = 0; k < bundle::kBytes; k += 4) wr32(b + k, 0);
        wr32(b + bundle::kValueBits, value_bits[n]);
        wr32(b + bundle::kSign, signs[n]);
        wr32(b + bundle::kCountBits, significant_bits(counts[n]));
        wr32(b + bundle::kBuffer, rd32(buffers + 4 * n));
    }
    auto read_tree = [&](uint32_t n) {
        const uint32_t b = pl.bundle_at(n);
        vavodo_call_cdecl(sub_00143A00, 0x00145058,
                          {pl.reader, b + bundle::kTreeTable, b + bundle::kTreeWidth, b + bundle::kTree});
    };
    read_tree(bundle::kKinds);
    read_tree(bundle::kSubKinds);
    vavodo_call_cdecl(sub_00143DC0, 0x00145059, {pl.bundle_at(bundle::kColours), pl.reader, trees});
    for (uint32_t n : {bundle::kPatterns, bundle::kOffsetsX, bundle::kOffsetsY, bundle::kRuns}) read_tree(n);

    // Planes narrower than a block decode no rows.
    const uint32_t rows = pl.width >= 8 ? pl.height : 0;
    for (pl.y = 0; pl.y < rows; pl.y += 8) {
        vavodo_call_cdecl(sub_00143E30, 0x0014505A, {pl.bundle_at(bundle::kKinds), pl.reader});
        vavodo_call_cdecl(sub_00143E30, 0x0014505B, {pl.bundle_at(bundle::kSubKinds), pl.reader});
        vavodo_push32(trees);
        vavodo_push32(pl.reader);
        vavodo_push32(pl.bundle_at(bundle::kColours));
        vavodo_icall(colour_reader, 0x0014505C);
        g_esp += 12;
        g_edi = pl.bundle_at(bundle::kPatterns);
        vavodo_call_cdecl(sub_00144810, 0x0014505D, {pl.reader});
        for (uint32_t n : {bundle::kOffsetsX, bundle::kOffsetsY})
            vavodo_call_cdecl(sub_00144A10, 0x0014505E, {pl.bundle_at(n), pl.reader});
        for (uint32_t n : {bundle::kIntraDc, bundle::kInterDc})
            vavodo_call_cdecl(sub_00144C80, 0x0014505F, {pl.bundle_at(n), pl.reader});
        vavodo_call_cdecl(sub_00144620, 0x00145060, {pl.bundle_at(bundle::kRuns), pl.reader});

        pl.row_dest = pl.dest + pl.y * pl.pitch;
        pl.row_ref = pl.ref + pl.y * pl.pitch;
        pl.map_column = 0;
        for (pl.column = 0; static_cast<int32_t>(pl.width - pl.column) > 0; pl.column += 8, pl.map_column += pl.scale) {
            const uint32_t kind = pl.take(bundle::kKinds);
            if (kind > 9) continue;
            const uint32_t target = rd32(kFilmKindJumps + 4 * kind);
            const uint32_t d = pl.row_dest + pl.column;
            uint32_t unknown = 0;
            if (target == kKindHandlers[9]) {
                unknown = pl.scaled(d, pl.width - pl.column);
                pl.column += 8;
                pl.map_column += pl.scale;
            } else if (!pl.block(target, d)) {
                unknown = target;
            }
            if (unknown != 0) {
                g_esp = entry_esp;
                g_ebx = saved_ebx;
                g_esi = saved_esi;
                g_edi = saved_edi;
                vavodo_ijump(unknown);
                return;
            }
        }
        if (pl.scale != 1 || (pl.y & 8)) pl.map += map_step;
    }
    g_eax = rd32(pl.reader + bit_reader::kNext);
    g_esp = entry_esp;
    g_ebx = saved_ebx;
    g_esi = saved_esi;
    g_edi = saved_edi;
    vavodo_ret();
}
