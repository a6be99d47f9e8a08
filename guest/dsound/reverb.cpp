// Environmental reverb and source levels: the reverberator's parameter block
// from the listener's reverb properties (line lengths, taps, gains, decay
// and damping pairs, diffusion words, all in the processor's integer
// formats), a voice's direct and room levels with their high-frequency
// low-pass coefficients, and the coefficient routine both use. Products are
// taken in double as the guest's x87 code does; every constant is read at
// its guest address where it is used.
#include <cmath>

#include "runtime/vavodo.h"

namespace {

// Constants of the image.
const uint32_t kDiffusionScale = 0x001702FC, kDecayScale = 0x00170448, kDensityBase = 0x0018AC9C;
const uint32_t kZero = 0x0018AC38, kDecayLimit = 0x001707A4, kDelayScale = 0x00185230, kRate = 0x00185238;
const uint32_t kDecayGain = 0x0018523C, kDecayTime = 0x00185240, kWordScale = 0x00133FB0;
const uint32_t kFilterAngle = 0x00134070, kCoefficientScale = 0x00171320, kFilterC0 = 0x0018AC48;
const uint32_t kDistanceScale = 0x001851A0, kDistanceLimit = 0x0017AFE4;
const uint32_t kVoiceStateDefaults = 0x0013405C, kVoiceStateDefaultBytes = 20;

// Listener reverb record.
const uint32_t kRoom = 0, kRoomHf = 4, kDecay = 12, kDecayHfRatio = 16, kReflections = 20,
               kReflectionsDelay = 24, kReverb = 28, kReverbDelay = 32, kDiffusion = 36, kDensity = 40,
               kHfReference = 44, kRoomRolloff = 8;
// Reverb block.
const uint32_t kLines = 176, kLineCount = 14, kReflectionsTap = 284, kReverbTap = 304, kLateTaps = 308,
               kLimitedTaps = 340, kMainTap = 356, kDiffusionWords = 360, kRoomPair = 432;
const int32_t kMaxCoefficient = 0x7FFFFF;
// Source record and voice state.
const uint32_t kDirect = 0, kDirectHf = 4, kSourceRoom = 8, kSourceRolloff = 16, kObstruction = 20,
               kObstructionRatio = 24, kOcclusion = 28, kOcclusionRatio = 32;
const uint32_t kDirty = 0, kDirectLevel = 4, kRoomLevel = 8, kDirectHfCoefficient = 12, kRoomHfCoefficient = 16,
               kListenerHolder = 20, kSource = 24;
const int32_t kSilent = -10000;

// Toward zero, as the guest's chop-mode store: 0x80000000 out of range.
uint32_t truncate(double x) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;
    const int32_t v = vavodo_fist32(x);
    g_fp_control_word = saved;
    return static_cast<uint32_t>(v);
}

int32_t level(uint32_t at) { return static_cast<int32_t>(rd32(at)); }
uint32_t line(uint32_t block, uint32_t i) { return block + kLines + 8 * i; }
uint32_t round4(uint32_t v) { return (v + 1) & ~3u; }
int32_t clamp_level(int32_t v) { return v < kSilent ? kSilent : v > 0 ? 0 : v; }

// Calls one of the block's word setters with a float argument.
void setter(void (*fn)(), uint32_t block, double x, uint32_t return_address) {
    g_ecx = block;
    vavodo_call_args(fn, return_address, {vavodo_bits(vavodo_f32(x))});
}

// The gain of a level (the level conversion's x87 result).
double gain_of(int32_t level_value, uint32_t return_address) {
    vavodo_call_args(sub_001311E1, return_address, {static_cast<uint32_t>(level_value)});
    return vavodo_fpop();
}

// The low-pass routine's coefficient and gain for (a, b, frequency, rate),
// through two floats on the guest stack.
void low_pass(uint32_t a, uint32_t b, uint32_t frequency_bits, uint32_t rate_bits, double* coefficient,
              double* gain, uint32_t return_address) {
    const uint32_t mark = g_esp, out = vavodo_locals(8, 4);
    vavodo_call_args(sub_00131481, return_address, {a, b, frequency_bits, rate_bits, out, out + 4});
    *coefficient = rdf(out);
    *gain = rdf(out + 4);
    vavodo_locals_release(mark);
}

// The low-pass coefficient of sub_00131563 through a guest call.
uint32_t coefficient_of(int32_t hf_level, uint32_t frequency_bits, uint32_t return_address) {
    vavodo_call_args(sub_00131563, return_address,
                     {0, static_cast<uint32_t>(hf_level), frequency_bits, rd32(kRate)});
    return g_eax;
}

}  // namespace

// One-pole low-pass coefficient (base level, HF level, frequency, sample
// rate): 0..0xFFFF; 0 for a base below -9999 or an HF level of 0, without
// evaluating anything.
void sub_00131563() {
    const int32_t base = static_cast<int32_t>(vavodo_arg(0)), hf = static_cast<int32_t>(vavodo_arg(1));
    const double f = vavodo_argf(2), fs = vavodo_argf(3);
    uint32_t result = 0;
    if (base >= -9999 && hf != 0) {
        const double c = rc_cos(2.0 * f * rdf(kFilterAngle) / fs);
        const double u = gain_of(static_cast<int32_t>(2u * static_cast<uint32_t>(hf)), 0x00131564);
        const double d = rdd(kFilterC0);
        const double w = 2.0 * (1.0 - c) * u - (d - c * c) * u * u;
        const double v = (d - c * u - std::sqrt(w)) / (1.0 - u);
        result = v >= rdf(kZero) ? 0xFFFF : truncate(v * rdf(kCoefficientScale));
    }
    g_eax = result;
    vavodo_ret(16);
}

// VoiceI3DL2State constructor; ecx = 28 bytes, (listener holder, source
// record). eax = the object.
void sub_00131540() {
    const uint32_t state = g_ecx;
    for (uint32_t k = 0; k < kVoiceStateDefaultBytes; k += 4) wr32(state + k, rd32(kVoiceStateDefaults + k));
    wr32(state + kListenerHolder, vavodo_arg(0));
    wr32(state + kSource, vavodo_arg(1));
    g_eax = state;
    vavodo_ret(8);
}

// Room low-pass pair; ecx = the block, (RoomHF level, HF reference).
void sub_001315F1() {
    const uint32_t block = g_ecx;
    double coefficient, gain;
    low_pass(0, vavodo_arg(0), vavodo_arg(1), rd32(kRate), &coefficient, &gain, 0x001315F2);
    wr32(block + kRoomPair, truncate(rdf(kWordScale) * coefficient));
    wr32(block + kRoomPair + 4, truncate(rdf(kWordScale) * gain));
    vavodo_ret(8);
}

// One line's decay pair (out record, line length, decay time, HF ratio,
// HF reference): out +4 and +8.
void sub_0013164E() {
    const uint32_t out = vavodo_arg(0), length = vavodo_arg(1), frequency_bits = vavodo_arg(4);
    const double t = vavodo_argf(2), ratio = vavodo_argf(3);
    const double a = rdf(kDecayGain) * (rdf(kDecayTime) * static_cast<double>(length) / t);
    const double h = ratio < rdf(kZero) ? a / ratio : a;
    const uint32_t ta = truncate(a);
    double coefficient, gain;
    low_pass(ta, truncate(h) - ta, frequency_bits, rd32(kDelayScale), &coefficient, &gain, 0x0013164F);
    wr32(out + 4, truncate(rdf(kWordScale) * coefficient));
    wr32(out + 8, truncate(rdf(kWordScale) * gain));
    vavodo_ret(20);
}

// Decay and damping coefficients; ecx = the block, (decay time, HF ratio,
// HF reference).
void sub_0013185F() {
    const uint32_t block = g_ecx, t = vavodo_arg(0), ratio = vavodo_arg(1), frequency = vavodo_arg(2);
    const uint32_t mark = g_esp, pair = vavodo_locals(12, 4);
    vavodo_call_args(sub_0013164E, 0x00131860, {pair, rd32(block + kMainTap) >> 2, t, ratio, frequency});
    for (uint32_t at : {444u, 456u, 468u}) {
        wr32(block + at, rd32(pair + 4));
        wr32(block + at + 4, rd32(pair + 8));
    }
    vavodo_call_args(sub_0013164E, 0x00131861, {pair, rd32(block + kMainTap), t, ratio, frequency});
    for (uint32_t at : {528u, 540u}) {
        wr32(block + at, rd32(pair + 4));
        wr32(block + at + 4, rd32(pair + 8));
    }
    vavodo_locals_release(mark);
    for (uint32_t k = 0; k < 4; k++)
        vavodo_call_args(sub_0013164E, 0x00131862, {block + 476 + 12 * k, rd32(line(block, 8 + k)), t, ratio, frequency});
    vavodo_ret(12);
}

// The reverb block from the listener's reverb record; ecx = the block.
void sub_00131936() {
    const uint32_t block = g_ecx, p = rd32(block);
    const double zero = rdf(kZero);
    const double diffusion = static_cast<double>(rdf(p + kDiffusion)) * rdf(kDiffusionScale);
    double decay = rdf(kDecayScale) * (rdf(p + kDecay) - zero) *
                   (rdf(kDensityBase) - static_cast<double>(rdf(kDiffusionScale)) * rdf(p + kDensity));
    if (decay < zero)
        decay = 1.0;
    else if (decay > rdf(kDecayLimit))
        decay = 60.0;

    // Byte counts to dword counts, rounded up; the fixed word and the table.
    for (uint32_t i = 0; i < kLineCount; i++) wr32(line(block, i), ((rd32(line(block, i)) - 1) >> 2) + 1);
    wr32(block + 424, 4);
    for (uint32_t n = 0; n < 10; n++) wr32(block + 428 + 12 * n, 0);

    g_ecx = block;
    vavodo_call_args(sub_001315F1, 0x00131937, {rd32(p + kRoomHf), rd32(p + kHfReference)});
    setter(sub_001312BF, block, gain_of(level(p + kRoom) + level(p + kReflections), 0x00131938), 0x00131939);
    setter(sub_001312F2, block, rdf(p + kReflectionsDelay), 0x0013193A);
    setter(sub_0013130E, block, gain_of(level(p + kRoom) + level(p + kReverb), 0x0013193B), 0x0013193C);
    setter(sub_00131343, block, rdf(p + kReverbDelay), 0x0013193D);
    setter(sub_0013123A, block, decay, 0x0013193E);
    g_ecx = block;
    vavodo_call_args(sub_0013185F, 0x0013193F, {rd32(p + kDecay), rd32(p + kDecayHfRatio), rd32(p + kHfReference)});
    setter(sub_001313D3, block, diffusion, 0x00131940);

    // Multiples of 4, in the guest's order.
    auto round_at = [&](uint32_t at) { wr32(block + at, round4(rd32(block + at))); };
    for (uint32_t i = 0; i < kLineCount; i++) round_at(kLines + 8 * i);
    for (uint32_t at = kReflectionsTap; at <= 300; at += 4) round_at(at);
    for (uint32_t at = kLateTaps; at <= 336; at += 4) round_at(at);
    round_at(kReverbTap);
    for (uint32_t at = kLimitedTaps; at <= 352; at += 4) round_at(at);
    round_at(kMainTap);
    for (uint32_t i = 0; i < kLineCount; i++) wr32(line(block, i), rd32(line(block, i)) - 1);
    const uint32_t reflections = rd32(block + kReflectionsTap);
    for (uint32_t at = 288; at <= kReverbTap; at += 4) wr32(block + at, rd32(block + at) + reflections);

    // Late-reverb pairs placed one after the other, each scaled to fit its
    // line; the next pair starts from the unscaled second tap.
    uint32_t base = 0;
    for (uint32_t j = 0; j < 4; j++) {
        const uint32_t first = block + kLateTaps + 8 * j, second = first + 4;
        const uint32_t a = rd32(first), b = rd32(second), length = rd32(line(block, j));
        const uint32_t m = (a > b ? a : b) - base;
        if (m <= length) {
            wr32(first, a - base);
            wr32(second, b - base);
        } else {
            const double f = static_cast<double>(length) / static_cast<double>(m);
            wr32(first, round4(truncate(f * static_cast<double>(a - base))));
            wr32(second, round4(truncate(f * static_cast<double>(b - base))));
        }
        base = b;
    }

    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t at = block + kLimitedTaps + 4 * k, limit = rd32(line(block, 4 + k));
        if (rd32(at) > limit) wr32(at, limit);
    }
    if (rd32(block + kMainTap) > rd32(line(block, 12))) wr32(block + kMainTap, rd32(line(block, 12)));
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t at = block + kDiffusionWords + 4 * k;
        const int32_t v = static_cast<int32_t>(rd32(at));
        if (v > kMaxCoefficient) wr32(at, kMaxCoefficient);
        if (v < -kMaxCoefficient) wr32(at, static_cast<uint32_t>(-kMaxCoefficient));
    }
    for (uint32_t at = kReflectionsTap; at <= kMainTap; at += 4) wr32(block + at, rd32(block + at) << 2);
    vavodo_ret();
}

// A voice's source levels (distance factor); ecx = its VoiceI3DL2State.
// Dirty bits: 1 direct, 2 room, 4 direct HF, 8 room HF.
void sub_001316F9() {
    const uint32_t state = g_ecx, q = rd32(state + kSource), l = rd32(rd32(state + kListenerHolder));
    const double d = vavodo_argf(0);
    uint32_t dirty = 0;
    wr32(state + kDirty, 0);
    const double rolloff = rdf(q + kSourceRolloff) * (rdf(l + kRoomRolloff) * d);
    const double occlusion = level(q + kOcclusion), obstruction = level(q + kObstruction);
    const double occlusion_ratio = rdf(q + kOcclusionRatio), obstruction_ratio = rdf(q + kObstructionRatio);
    auto update = [&](uint32_t field, uint32_t value, uint32_t bit) {
        if (rd32(state + field) == value) return;
        wr32(state + field, value);
        dirty |= bit;
    };

    update(kDirectLevel,
           truncate(occlusion * occlusion_ratio + obstruction * obstruction_ratio) + rd32(q + kDirect), 1);
    const int32_t hf = clamp_level(static_cast<int32_t>(
        truncate(occlusion * (1.0 - occlusion_ratio) + obstruction * (1.0 - obstruction_ratio)) + rd32(q + kDirectHf)));
    double distance = 0;
    if (rolloff > rdf(kZero))
        distance = rolloff < rdf(kDistanceLimit) ? static_cast<int32_t>(truncate(rdf(kDistanceScale) * rc_log10(rolloff)))
                                                 : kSilent;
    update(kRoomLevel, truncate(occlusion * occlusion_ratio + distance) + rd32(q + kSourceRoom), 2);
    wr32(state + kDirty, dirty);
    const uint32_t direct_hf = coefficient_of(hf, rd32(l + kHfReference), 0x001316FA);
    update(kDirectHfCoefficient, direct_hf, 4);
    const int32_t room_hf =
        clamp_level(static_cast<int32_t>(rd32(q + kSourceRoom) + truncate(occlusion * (1.0 - occlusion_ratio))));
    const uint32_t room_hf_coefficient = coefficient_of(room_hf, rd32(l + kHfReference), 0x001316FB);
    update(kRoomHfCoefficient, room_hf_coefficient, 8);
    wr32(state + kDirty, dirty);
    vavodo_ret(4);
}
