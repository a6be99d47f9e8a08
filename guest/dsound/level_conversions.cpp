// Level, filter and effect-word arithmetic: levels in 1/100 dB to gains, a
// one-pole low-pass from two levels, and the setters that scale a float by
// constants of the image into truncated integer words of a parameter
// record. Products in double, rounded to float, then truncated, in that
// order; every constant read at its guest address when used.
#include <bit>
#include <cmath>

#include "runtime/vavodo.h"

namespace {

const uint32_t kGainScale = 0x0017411C, kFilterAngle = 0x00134070, kFilterC0 = 0x0018AC48;
const uint32_t kWordScale = 0x00185230, kLowSlope = 0x00185234, kLowOffset = 0x001706A8;
const uint32_t kThreshold = 0x001743BC, kRatioWord = 0x001706A4, kUnsignedBias = 0x00170628;
const uint32_t kCommon = 0x00133FB4, kTimeScale = 0x00133FB8, kRatioScale = 0x00133FB0;
const uint32_t kTableA = 0x00133FBC, kTableB = 0x00134008, kTableC = 0x00134038;
// log2(10) in single precision: an operand of the code, not image data.
const uint32_t kLog2Of10Bits = 0x40549A78;

// Toward zero, as the guest's chop-mode store: 0x80000000 out of range.
uint32_t truncate(double x) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;
    const int32_t v = vavodo_fist32(x);
    g_fp_control_word = saved;
    return static_cast<uint32_t>(v);
}

// A product rounded to float, then truncated.
uint32_t word(double product) { return truncate(vavodo_f32(product)); }

float table_a(uint32_t k, uint32_t field) { return rdf(kTableA + 20 * k + field); }

// Calls the gain conversion and takes its x87 result.
double gain(int32_t level, uint32_t return_address) {
    vavodo_call_args(sub_001311E1, return_address, {static_cast<uint32_t>(level)});
    return vavodo_fpop();
}

}  // namespace

// Level to gain (level): 10^(level x scale) as 2^k x 2^(v - k), v = y log2 10,
// k by the current rounding mode; the float result on the x87 stack.
void sub_001311E1() {
    const int32_t level = static_cast<int32_t>(vavodo_arg(0));
    const double y = vavodo_f32(static_cast<double>(level) * rdf(kGainScale));
    const double v = y * static_cast<double>(std::bit_cast<float>(kLog2Of10Bits));
    double r;
    if (std::isnan(v)) {
        r = v;
    } else if (std::isinf(v)) {
        r = v > 0 ? v : 0.0;
    } else {
        const double k = vavodo_frndint(v);
        // 2^k beyond +-2000 is infinity or zero in any precision used here.
        const double clamped = std::fmax(-2000.0, std::fmin(2000.0, k));
        r = std::ldexp(rc_exp2(v - k), static_cast<int>(clamped));
    }
    vavodo_fpush(vavodo_f32(r));
    vavodo_ret(4);
}

// One-pole low-pass (level a, high-frequency level b, frequency, rate,
// coefficient out, gain out).
void sub_00131481() {
    const int32_t a = static_cast<int32_t>(vavodo_arg(0)), b = static_cast<int32_t>(vavodo_arg(1));
    const double frequency = vavodo_argf(2), rate = vavodo_argf(3);
    const uint32_t coefficient_out = vavodo_arg(4), gain_out = vavodo_arg(5);
    const double w = frequency * (rdf(kFilterAngle) / rate) * 2.0;
    double coefficient = 0, level_gain = 0;
    if (a < -9999) {
        level_gain = 0;
    } else if (a == 0 && b == 0) {
        level_gain = 1;
    } else if (b == 0) {
        level_gain = gain(a, 0x00131482);
    } else {
        const double g = gain(a, 0x00131483);
        const double h = gain(static_cast<int32_t>(2u * static_cast<uint32_t>(b)), 0x00131484);
        const double c = rc_cos(w), c0 = rdd(kFilterC0);
        const double d = 2.0 * (1.0 - c) * h - (c0 - c * c) * h * h;
        const double a1 = (c0 - c * h - std::sqrt(d)) / (1.0 - h);
        coefficient = a1;
        level_gain = (1.0 - a1) * g;
    }
    wrf(coefficient_out, vavodo_f32(coefficient));
    wrf(gain_out, vavodo_f32(level_gain));
    vavodo_ret(24);
}

// Truncate (float); eax = the value toward zero.
void sub_001311D8() {
    g_eax = truncate(vavodo_argf(0));
    vavodo_ret(4);
}

// ecx record, (value): the record's first dword.
void sub_0013122F() {
    wr32(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// ecx record, (level x): the level factor s (1 at and above the threshold,
// and for NaN) scales the words of table C.
void sub_0013123A() {
    const uint32_t record = g_ecx;
    const double x = vavodo_argf(0);
    double s = 1.0;
    if (x < rdf(kThreshold)) s = vavodo_f32(rdf(kLowSlope) * (x - rdf(kLowOffset)));
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t r = 0; r < 2; r++)
            wr32(record + 0x134 + 4 * (2 * c + r), word(rdf(kWordScale) * (rdf(kTableC + 16 * r + 4 * c) * s)));
    wr32(record + 0x164, word(s * rdf(kWordScale)));
    vavodo_ret(4);
}

// ecx record, (time x): words from table A's second scales.
void sub_001312BF() {
    const uint32_t record = g_ecx;
    const double x = vavodo_argf(0);
    wr32(record + 0x190, word(x * (static_cast<double>(rdf(kTimeScale)) * rdf(kCommon))));
    for (uint32_t k = 0; k < 3; k++)
        wr32(record + 0x194 + 4 * k, word(x * (static_cast<double>(table_a(k, 16)) * rdf(kCommon))));
    vavodo_ret(4);
}

// ecx record, (x): one scaled word.
void sub_001312F2() {
    wr32(g_ecx + 0x11C, word(static_cast<double>(vavodo_argf(0)) * rdf(kWordScale)));
    vavodo_ret(4);
}

// ecx record, (x): two equal scaled words.
void sub_0013130E() {
    const uint32_t v = word(static_cast<double>(rdf(kCommon)) * vavodo_argf(0));
    wr32(g_ecx + 0x1A0, v);
    wr32(g_ecx + 0x1A4, v);
    vavodo_ret(4);
}

// ecx record, (time x): a scaled word read back as unsigned, then table A.
void sub_00131343() {
    const uint32_t record = g_ecx;
    const double x = vavodo_argf(0);
    const uint32_t scaled = word(x * rdf(kWordScale));
    wr32(record + 0x130, scaled);
    double u = static_cast<int32_t>(scaled);
    if (static_cast<int32_t>(scaled) < 0) u += rdf(kUnsignedBias);
    for (uint32_t k = 0; k < 4; k++) wr32(record + 0x120 + 4 * k, word(table_a(k, 4) * u));
    for (uint32_t k = 0; k < 4; k++)
        wr32(record + 0x154 + 4 * k,
             word(rdf(kWordScale) * (table_a(k, 8) + static_cast<double>(table_a(k, 12)) * x)));
    vavodo_ret(4);
}

// ecx record, (ratio x): words from table B.
void sub_001313D3() {
    const uint32_t record = g_ecx;
    const double x = vavodo_argf(0);
    for (uint32_t j = 0; j < 8; j++)
        wr32(record + 0x168 + 4 * j, word(x * (static_cast<double>(rdf(kTableB + 4 * j)) * rdf(kRatioScale))));
    wr32(record + 0x18C, word(rdf(kRatioWord) * (x * rdf(kRatioScale))));
    wr32(record + 0x188, word(rdf(kRatioScale) * (1.0 - x)));
    vavodo_ret(4);
}

// ecx record: byte counts to dword counts (v = ((v - 1) >> 2) + 1, unsigned),
// then a fixed 4 and a cleared table.
void sub_0013144A() {
    const uint32_t record = g_ecx;
    for (uint32_t k = 0; k < 14; k++) {
        const uint32_t at = record + 0xB0 + 8 * k;
        wr32(at, ((rd32(at) - 1) >> 2) + 1);
    }
    wr32(record + 0x1A8, 4);
    for (uint32_t k = 0; k < 10; k++) wr32(record + 0x1AC + 12 * k, 0);
    vavodo_ret();
}
