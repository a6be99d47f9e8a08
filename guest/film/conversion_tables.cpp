// The colour conversion tables: luma, chroma and clamp tables built once,
// the grey and pixel-packing tables of a 16-bit layout built again when the
// destination format changes, and the time-stamp counter's first probe.
#include "guest/film/conversion_state.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// Fills guest memory with lookup tables, so that converting a pixel takes loads and adds in place
// of multiplies and range tests. sub_001427B0 is the entry: it probes the counter while the
// probe's state is 0, builds the format-independent tables once behind a flag, then rebuilds the
// layout's tables when the format differs from the last one stored. Those flags and the tables
// live at fixed guest addresses, which the converters read directly.
constexpr uint32_t kTscState = 0x008F0240, kTablesBuilt = 0x008F0258, kTablesFormat = 0x008F0248;
constexpr uint32_t kLuma = 0x008E4CE0, kLuma4 = 0x008E50F0, kLumaClampPointers = 0x008E5500;
constexpr uint32_t kClamp = 0x008E5910, kClampMiddle = 0x008E5D10;
constexpr uint32_t kCbBlue = 0x008EE210, kCrGreen = 0x008EE610, kCbGreen = 0x008EEA10, kCrRed = 0x008EEE10;
constexpr uint32_t kPairOffset = 0x1000, kChromaBackup = 0x008D6F48, kChromaBytes = 8192;
constexpr uint32_t kPixelShifts = 0x008F0210, kGrey32 = 0x008EDDC0, kGrey16 = 0x008ED5C0,
                   kGrey16Pair = 0x008ED9C0, kAlpha4 = 0x008E6520;
constexpr uint32_t kPackBlue = 0x008E6D30, kTripleStride = 0xC10, kTableBytes = 0x400;
constexpr uint32_t kFormatBits = 0x001D8660, kLumaGain16 = 0x001D8668, kClamp16 = 0x001D8670;
constexpr uint32_t kLayoutTable = 0x001430F0;

// Division rather than a shift: for d = 1 the term -26639 gives 0 here, where an arithmetic shift
// by 15 would give -1.
int32_t chroma(int32_t scaled) { return scaled / 32768; }  // toward zero

void build_fixed_tables() {
    for (uint32_t i = 0; i < 256; i++) {
        // 15 fraction bits: i = 126 gives 110 * 38154 >> 15 = 128. The ramp reaches 253 at 234,
        // then steps to 254.
        const uint32_t luma = i <= 16 ? 0 : i >= 235 ? 254 : ((i - 16) * 38154) >> 15;
        wr32(kLuma + 4 * i, luma);
        wr32(kLuma4 + 4 * i, luma * 4);
        const int32_t d = static_cast<int32_t>(i) - 128;
        const int32_t terms[4] = {chroma(d * 66101), chroma(-d * 26639), chroma(-d * 12837), chroma(d * 52299)};
        const uint32_t tables[4] = {kCbBlue, kCrGreen, kCbGreen, kCrRed};
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t v = static_cast<uint32_t>(terms[k]);
            wr32(tables[k] + 4 * i, v);
            // The term's low 16 bits in both halves, for lane arithmetic: -258 becomes 0xFEFEFEFE.
            // Masking first keeps a negative term's sign bits out of the upper half.
            wr32(tables[k] + kPairOffset + 4 * i, (v & 0xFFFF) | (v << 16));
        }
        // Three adjoining runs of 256 words (zeros, identity, 255) clamp a sum by position. The
        // largest, luma 254 plus blue 256, is index 510, still inside the last run.
        wr32(kClamp + 4 * i, 0);
        wr32(kClampMiddle + 4 * i, i);
        wr32(kClampMiddle + kTableBytes + 4 * i, 255);
        // A guest address, not a value: adding 4 * term to it lands on the clamped result.
        wr32(kLumaClampPointers + 4 * i, kClampMiddle + 4 * luma);
    }
    // Follows the loop because it copies the finished plain and paired tables together.
    move_words(kCbBlue, kChromaBackup, kChromaBytes);  // the chroma tables' copy
    wr32(kTablesBuilt, 1);
}

// Field widths in bits, then red's position; blue sits at bit 0 and green directly above it.
struct Layout {
    uint32_t blue, green, red, red_at;
};

void build_format_tables(const Layout& l) {
    // Left shifts for blue, green and red come first, then their right shifts in the same order;
    // pack16_lane indexes them so.
    wr64(kPixelShifts + 0, 0);
    wr64(kPixelShifts + 8, l.blue);
    wr64(kPixelShifts + 16, l.red_at);
    wr64(kPixelShifts + 24, 8 - l.blue);
    wr64(kPixelShifts + 32, 8 - l.green);
    wr64(kPixelShifts + 40, 8 - l.red);
    // The fields of a value, their full masks; a width of 0 packs nothing.
    auto blue = [&](uint32_t v) { return l.blue ? v >> (8 - l.blue) : 0; };
    auto green = [&](uint32_t v) { return l.green ? (v >> (8 - l.green)) << l.blue : 0; };
    auto red = [&](uint32_t v) { return l.red ? (v >> (8 - l.red)) << l.red_at : 0; };
    // d is (i - 16) * 255, so d / 219 stretches 16..235 to 0..255: i = 126 gives 28050 / 219 =
    // 128, which packs to 0x8410 in a 5-6-5 layout.
    int32_t d = -4080;
    for (uint32_t i = 0; i < 256; i++, d += 255) {
        const uint32_t p = d <= 0 ? 0 : d >= 55845 ? 255 : static_cast<uint32_t>(d / 219);
        wr32(kGrey32 + 4 * i, p == 255 ? 0x00FFFFFFu : p * 0x010101u);
        const uint32_t grey16 = p ? red(p) | green(p) | blue(p) : 0;
        wr32(kGrey16 + 4 * i, grey16);
        wr32(kGrey16Pair + 4 * i, grey16 | (grey16 << 16));
        const uint32_t fields[3] = {blue(i), green(i), red(i)}, full[3] = {blue(255), green(255), red(255)};
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t forms[3] = {fields[k], fields[k] << 16, fields[k] + (fields[k] << 16)};
            const uint32_t masks[3] = {full[k], full[k] << 16, full[k] + (full[k] << 16)};
            for (uint32_t form = 0; form < 3; form++) {
                // Nine clamp-shaped tables: blue, green, red for the low half, then the high half,
                // then both. Each holds zeros, fields and full masks, so an out-of-range sum packs
                // as 0 or the full field.
                const uint32_t middle = kPackBlue + kTripleStride * (3 * form + k);
                wr32(middle - kTableBytes + 4 * i, 0);
                wr32(middle + 4 * i, forms[form]);
                wr32(middle + kTableBytes + 4 * i, masks[form]);
            }
        }
        wr32(kAlpha4 + 4 * i, (i & 0xF0) << 8);
    }
}

void write_mmx_constants(uint32_t bits, bool narrow) {
    const uint32_t gain = narrow ? 0x12A112A1u : 0x25422542u, clamp = narrow ? 0x7FF07FF0u : 0x7FE07FE0u;
    // The multiplication repeats the 32-bit pattern in both halves of the quadword.
    wr64(kFormatBits, uint64_t{bits} * 0x100000001ull);
    wr64(kLumaGain16, uint64_t{gain} * 0x100000001ull);
    wr64(kClamp16, uint64_t{clamp} * 0x100000001ull);
}

}  // namespace

void film::move_words(uint32_t from, uint32_t to, uint32_t n) {
    // The string move takes its operands from these guest registers and changes them, hence the
    // save and restore.
    const uint32_t esi = g_esi, edi = g_edi, ecx = g_ecx;
    g_esi = from;
    g_edi = to;
    g_ecx = n / 4;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    g_ecx = ecx;
}

// The time-stamp probe: the counter read inside a guarded region (the C
// runtime's frame handler and the probe's scope table). The read cannot
// fault in the translation, so the state always ends 1. eax:edx = the counter.
void sub_00142730() {
    constexpr uint32_t kFrameHandler = 0x00105108, kScopeTable = 0x0018AC80;
    vavodo_push32(g_ebp);
    g_ebp = g_seh_ebp = g_esp;
    vavodo_push32(0xFFFFFFFFu);  // the try level
    const uint32_t record = vavodo_seh_link(kFrameHandler, kScopeTable);
    // Try level 0 marks the guarded region as entered; -1 below marks it left.
    wr32(record + 12, 0);
    wr32(kTscState, 0xFFFFFFFFu);
    const uint64_t counter = vavodo_rdtsc();
    wr32(kTscState, 1);
    wr32(record + 12, 0xFFFFFFFFu);
    // Unlinked before esp is reset, while the record is still on the live stack.
    vavodo_seh_unlink(record);
    g_esp = g_ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
    g_eax = static_cast<uint32_t>(counter);
    g_edx = static_cast<uint32_t>(counter >> 32);
    vavodo_ret();
}

// (format or -1): builds what the format needs; pops 4.
void sub_001427B0() {
    const uint32_t format = vavodo_arg(0);
    if (rd32(kTscState) == 0) vavodo_call(sub_00142730, 0x001427B1);
    if (rd32(kTablesBuilt) == 0) build_fixed_tables();
    if (format != rd32(kTablesFormat) && format != 0xFFFFFFFFu) {
        wr32(kTablesFormat, format);
        Layout layout{0, 0, 0, 0};
        // Unsigned, so formats below 7 wrap and fail too. Formats outside 7 to 12 keep zero
        // widths, giving all-zero 16-bit tables, and leave the MMX constants as they were.
        if (format - 7 <= 5) {
            const uint32_t label = rd32(kLayoutTable + 4 * (format - 7));
            switch (label) {
            case 0x00142C96: layout = {5, 6, 5, 11}; write_mmx_constants(0x08410841, false); break;
            case 0x00142CDB: layout = {5, 5, 5, 10}; write_mmx_constants(0x04210421, false); break;
            case 0x00142D1D: layout = {4, 4, 4, 8}; write_mmx_constants(0x01110111, true); break;
            case 0x00142D5F: layout = {6, 6, 4, 12}; write_mmx_constants(0x11041104, true); break;
            case 0x00142DA1: layout = {6, 5, 5, 11}; write_mmx_constants(0x08420842, false); break;
            default:
                // An unlisted label continues at that guest address with the index in eax; the
                // layout's tables are not built here, and the return is left to that code.
                g_eax = format - 7;
                vavodo_ijump(label);
                return;
            }
        }
        build_format_tables(layout);
    }
    vavodo_ret(4);
}
