// The film's sound blocks: per channel two float-coded spectrum values, the
// band scales and run-coded coefficients, one inverse transform in place,
// then all channels converted to interleaved signed 16-bit samples.
#include "guest/film/film_bits.h"
#include "guest/film/film_layout.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kExponentScales = 0x008E4BC8, kRunLengths = 0x008E4B50, kFirstQuantiser = 0x0018AC58,
                   kBandBase = 0x0018AC70, kBandFactor = 0x0018ACA0;
constexpr uint32_t kPlaneValues = 4096, kBandScales = 26, kMaxBands = kBandScales - 1;

// 29 bits: exponent 0..4, mantissa 5..27, sign 28.
float float_code(FilmBits& in) {
    const uint32_t low = in.bits(15);
    const uint32_t v = low | in.bits(14) << 15;
    const float x = vavodo_f32(static_cast<double>((v >> 5) & 0x7FFFFF) * rdd(kExponentScales + 8 * (v & 31)));
    return (v >> 28) & 1 ? -x : x;
}

// The sample under the control word's rounding: the 64-bit integer's low
// half clamped to 16 bits (outside 64 bits the indefinite value's low half, 0).
uint16_t sample(float value, float scale) {
    const int32_t low =
        static_cast<int32_t>(static_cast<uint32_t>(vavodo_fist64(static_cast<double>(value) * scale)));
    return static_cast<uint16_t>(low > 32767 ? 32767 : low < -32768 ? -32768 : low);
}

}  // namespace

// edx reader; (a[0] address, N, band scales, band edges): a[2] .. a[N - 1]
// from the coefficient runs; the caller pops.
void sub_00147240() {
    const uint32_t plane = vavodo_arg(0), n = vavodo_arg(1), scales = vavodo_arg(2), edges = vavodo_arg(3);
    FilmBits in(g_edx);
    float q = rdf(kFirstQuantiser);
    uint32_t k = 0;
    auto edge2 = [&](uint32_t index) { return rd32(edges + 4 * index) * 2; };
    while (edge2(k) == 0) q = rdf(scales + 4 * k++);
    uint32_t i = 2;
    while (i < n) {
        uint32_t j = i + 8;
        if (in.bit()) j = i + 8 * rd8(kRunLengths + in.bits(4));
        if (j > n) j = n;
        const uint32_t width = in.bits(4);
        if (width == 0) {
            for (; i < j; i++) wrf(plane + 4 * i, 0.0f);
            while (edge2(k) < i) q = rdf(scales + 4 * k++);
            continue;
        }
        for (; i < j; i++) {
            if (edge2(k) == i) q = rdf(scales + 4 * k++);
            const uint32_t magnitude = in.bits(width);
            float a = 0.0f;
            if (magnitude != 0) {
                a = vavodo_f32(static_cast<double>(magnitude) * q);
                if (in.bit()) a = -a;
            }
            wrf(plane + 4 * i, a);
        }
    }
    in.store();
    vavodo_ret();
}

// eax count, ecx output, edx plane; (pcm scale): one channel's samples; the
// caller pops.
void sub_00147170() {
    const float scale = vavodo_argf(0);
    for (uint32_t s = 0; s < g_eax; s++) wr16(g_ecx + 2 * s, sample(rdf(g_edx + 4 * s), scale));
    vavodo_ret();
}

// ecx output, edx plane 0, esi samples per channel (plane 1 follows after
// them); (pcm scale): interleaved pairs; the caller pops.
void sub_001471C0() {
    const float scale = vavodo_argf(0);
    const uint32_t second = g_edx + 4 * g_esi;
    for (uint32_t s = 0; s < g_esi; s++) {
        wr16(g_ecx + 4 * s, sample(rdf(g_edx + 4 * s), scale));
        wr16(g_ecx + 4 * s + 2, sample(rdf(second + 4 * s), scale));
    }
    vavodo_ret();
}

// (N, pcm scale, channels, flags, ip, w, output, input, band count, band
// edges): eax the input bytes used; the caller pops 40.
void sub_00147530() {
    const uint32_t n = vavodo_arg(0), scale = vavodo_arg(1), channels = vavodo_arg(2), flags = vavodo_arg(3),
                   ip = vavodo_arg(4), w = vavodo_arg(5), output = vavodo_arg(6), input = vavodo_arg(7),
                   bands = vavodo_arg(8), edges = vavodo_arg(9);
    // The planes and the scales are fixed arrays on the stack: sizes from a
    // damaged track table would run them over the return address.
    if (static_cast<uint64_t>(channels) * n > kPlaneValues || n < 2 || bands > kMaxBands) {
        VAVODO_LOG_ONCE("[FILM] sound block of %u channels of %u values and %u bands refused\n", channels, n,
                        bands);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi, saved_ebp = g_ebp;
    const uint32_t mark = g_esp;
    const uint32_t reader = vavodo_locals(bit_reader::kBytes + 4 * kBandScales + 4 * kPlaneValues, 16);
    const uint32_t band_scales = reader + bit_reader::kBytes, planes = band_scales + 4 * kBandScales;
    wr32(reader + bit_reader::kNext, input);
    wr32(reader + bit_reader::kStart, input);
    wr32(reader + bit_reader::kCache, 0);
    wr32(reader + bit_reader::kCount, 0);
    const bool cosine = (flags & 1) != 0;
    if (cosine) {  // two bits once per block, not read
        FilmBits in(reader);
        in.bits(2);
        in.store();
    }
    for (uint32_t c = 0; c < channels; c++) {
        const uint32_t p = planes + 4 * n * c;
        {
            FilmBits in(reader);
            wrf(p, float_code(in));
            wrf(p + 4, float_code(in));
            for (uint32_t k = 0; k < bands; k++) {
                const double exponent = static_cast<double>(rdf(kBandFactor)) * in.bits(8);
                wrf(band_scales + 4 * k, vavodo_f32(rc_pow(rdd(kBandBase), exponent)));
            }
            in.store();
        }
        g_edx = reader;
        vavodo_call_cdecl(sub_00147240, 0x00147531, {p, n, band_scales, edges});
        if (cosine) {
            vavodo_call_args(sub_00012310, 0x00147532, {n, 1, p, ip, w});
        } else {
            g_eax = w;
            vavodo_call_args(sub_000121D0, 0x00147533, {n, 0xFFFFFFFFu, p, ip});
        }
    }
    g_ecx = output;
    g_edx = planes;
    if (channels == 1) {
        g_eax = n;
        vavodo_call_cdecl(sub_00147170, 0x00147534, {scale});
    } else {
        g_esi = n;
        vavodo_call_cdecl(sub_001471C0, 0x00147535, {scale});
    }
    const uint32_t end = rd32(reader + bit_reader::kNext);
    vavodo_locals_release(mark);
    g_ebx = saved_ebx;
    g_esi = saved_esi;
    g_edi = saved_edi;
    g_ebp = saved_ebp;
    g_eax = (end - input) & 0x1FFFFFFFu;
    vavodo_ret();
}
