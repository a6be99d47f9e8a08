// Synthesised shot sounds (see shot_sounds.h).
#include "mods/heroes/shot_sounds.h"

#include <cstdlib>
#include <memory>

#include "runtime/guest_math.h"

namespace {

// Each sound is computed in floats from one kind's generator, then scaled and cut to 16-bit
// samples. synth_shot picks the sample count and noise seed by kind, lets rising_tone,
// falling_tone or swish fill a work buffer, finds the peak and writes the scaled copy. The
// generators take time from the sample index, while phases and filter states carry over from
// sample to sample, so samples must be made in order from 0. Noise is one shared stream per sound,
// so adding or reordering a draw changes what follows.
constexpr float kRate = 16000.0f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
constexpr double kE = 2.71828182845904523536;
constexpr double kTwoPiD = 6.28318530717958647692;
constexpr double kPeak = 26000.0;
// At 16000 Hz the fade covers the last 25 ms.
constexpr uint64_t kFadeTail = 400;

// Durations, their sample counts, and kind 0's formant oscillators.
constexpr float kDur[4] = {0.8f, 0.95f, 0.32f, 0.5f};
// Each count is its kDur entry times kRate, for example 0.95 s gives 15200. Change both together:
// the generators divide by kDur, and p stays below 1 only while they agree.
constexpr uint64_t kCount[4] = {12800, 15200, 5120, 8000};
constexpr float kFormant[4] = {1210.0f, 1790.0f, 2630.0f, 3410.0f};

// The double-precision pieces through the program's own helpers, so both
// hosts give the same bits.
float dexp(double x) { return static_cast<float>(rc_pow(kE, x)); }
float dpow(double base, double x) { return static_cast<float>(rc_pow(base, x)); }
// Computed as (e^2x - 1) / (e^2x + 1). Beyond 20 the result rounds to 1 in double anyway, and the
// early return keeps the power from overflowing into infinity over infinity.
double dtanh(double x) {
    if (x > 20.0) return 1.0;
    if (x < -20.0) return -1.0;
    const double e = rc_pow(kE, 2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

// A linear congruential generator that relies on unsigned wraparound at 2^32. Reading the state as
// signed and scaling it gives values from -1 to 1.
struct Noise {
    uint32_t s;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(s)) * 4.656612873077392578125e-10f;  // 2^-31
    }
};

// A second-order section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2; its state
// persists when the coefficients change.
struct Biquad {
    float b0, b1, b2, a1, a2;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float run(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// b2 equals b0, and the state members start at zero by their defaults. The coefficients passed in
// this file give a gain of about 1 at zero frequency: 4 * 0.00922 = 0.0369 against 1 - 1.7381 +
// 0.7750 = 0.0369.
Biquad low_pass(float b0, float b1, float a1, float a2) { return Biquad{b0, b1, b0, a1, a2}; }

// The band-pass of centre fc and damping D, recalculated in place.
void band_pass(Biquad& f, float fc, float D) {
    const float w = kTwoPi * fc / kRate;
    // A larger D gives a smaller alpha and so a narrower band; the gain at fc stays 1 whatever D
    // is.
    const float alpha = rc_sinf(w) / D;
    const float norm = 1.0f + alpha;
    f.b0 = alpha / norm;
    f.b1 = 0.0f;
    f.b2 = -alpha / norm;
    f.a1 = -2.0f * rc_cosf(w) / norm;
    f.a2 = (1.0f - alpha) / norm;
}

// Climbs from 0 at t = 0 to about 0.63 at t = tau and on towards 1, so a layer starts without a
// click.
float attack(float t, double tau) { return 1.0f - dexp(-static_cast<double>(t) / tau); }

void rising_tone(float* out, uint64_t n, Noise& noise) {
    const float dur = kDur[0];
    float phase = 0.0f, formant[4] = {};
    Biquad band{};
    for (uint64_t i = 0; i < n; i++) {
        const float t = static_cast<float>(i) / kRate, p = t / dur;
        const float f = 260.0f * dpow(3.4, p);
        // Phase is summed in cycles because the pitch slides from 260 to 884 Hz; multiplying the
        // current pitch by t would give the wrong frequency.
        phase += f / kRate;
        double harmonics = 0.0;
        for (int j = 1; j <= 4; j++) harmonics += rc_sin(kTwoPiD * j * phase) / j;
        const float tone = dexp(-3.2 * p) * attack(t, 0.012) * 0.55f * static_cast<float>(harmonics);
        double chord = 0.0;
        for (int k = 0; k < 4; k++) {
            formant[k] += kFormant[k] * (1.0f + 0.35f * p) / kRate;
            chord += rc_sin(kTwoPiD * formant[k]);
        }
        // Swings between 0.032 and 0.16 about 17 times a second.
        const float tremolo = (0.4f * rc_sinf(106.814156f * t) + 0.6f) * 0.16f;
        // The test holds at i = 0, which gives the zeroed filter its first coefficients before it
        // runs. After that the centre moves every 4 ms, from 900 towards 3500 Hz.
        if (i % 64 == 0) band_pass(band, 900.0f + 2600.0f * p, 1.8f);
        const float y = band.run(noise.next());
        const float noise_band = 0.55f * y * dexp(-3.0 * p) * attack(t, 0.03);
        out[i] = tone + noise_band + static_cast<float>(chord) * dexp(-2.6 * p) * tremolo * attack(t, 0.04);
    }
}

void falling_tone(float* out, uint64_t n, Noise& noise) {
    const float dur = kDur[1];
    float phase1 = 0.0f, phase2 = 0.0f, phase3 = 0.0f;
    Biquad rumble_filter = low_pass(0.009220019f, 0.018440038f, -1.7381492f, 0.7750292f);
    for (uint64_t i = 0; i < n; i++) {
        const float t = static_cast<float>(i) / kRate, p = t / dur;
        const float f = 170.0f * dpow(0.42, p);
        phase1 += f / kRate;
        phase2 += 1.507f * f / kRate;
        double harmonics = 0.0;
        for (int j = 1; j <= 6; j++) harmonics += rc_sin(kTwoPiD * j * phase1) / j;
        // Driven well above 1 on purpose: dtanh then flattens the peaks and adds overtones. The
        // second oscillator at 1.507 times the pitch is not a harmonic of the first.
        const float drive = 2.2f * (static_cast<float>(harmonics) + 0.5f * rc_sinf(kTwoPi * phase2));
        const float tone = 0.45f * static_cast<float>(dtanh(drive)) * dexp(-2.4 * p) * attack(t, 0.015);
        const float rumble = 1.4f * rumble_filter.run(noise.next()) * dexp(-2.0 * p) * attack(t, 0.02);
        // A fixed step of 0.00325 cycles a sample is 52 Hz.
        phase3 += 0.00325f;
        const float throb = 0.5f * rc_sinf(kTwoPi * phase3) * dexp(-static_cast<double>(t) / 0.18);
        out[i] = throb + rumble + tone;
    }
}

void swish(int kind, float* out, uint64_t n, Noise& noise) {
    const float dur = kDur[kind];
    const float c = kind == 2 ? 700.0f : 260.0f, r = kind == 2 ? 1600.0f : 640.0f, D = kind == 2 ? 3.2f : 2.2f;
    const float g = kind == 2 ? 1.6f : 2.0f;
    Biquad band{};
    Biquad lp2600 = low_pass(0.1483819f, 0.2967638f, -0.64945823f, 0.24298586f);
    Biquad lp1800 = low_pass(0.08183463f, 0.16366926f, -1.038883f, 0.36622146f);
    Biquad lp300 = low_pass(0.0031973382f, 0.0063946764f, -1.8323052f, 0.84509456f);
    float crackle = 0.0f;
    for (uint64_t i = 0; i < n; i++) {
        const float t = static_cast<float>(i) / kRate, p = t / dur;
        // A half sine, 0 at the start, 1 in the middle and near 0 at the end. It shapes both
        // loudness and pitch: kind 2 sweeps 700 to 2300 Hz and back, kind 3 260 to 900 Hz and
        // back.
        const float sigma = rc_sinf(kPi * p);
        if (i % 32 == 0) band_pass(band, c + r * sigma, D);
        const float s = sigma * sigma * band.run(noise.next()) * g;
        if (kind == 2) {
            out[i] = lp2600.run(s);
            continue;
        }
        // Kind 3 takes four draws per sample in this fixed order, kind 2 only the one above.
        const float trigger = noise.next(), crackle_noise = noise.next(), rumble_noise = noise.next();
        // About one draw in 800 passes the threshold, some ten clicks in 8000 samples. Each click
        // then decays by 7 percent a sample, to about half after ten.
        crackle = trigger > 0.9975f ? 1.0f : crackle * 0.93f;
        out[i] = s + 0.9f * lp1800.run(crackle_noise * crackle) + 1.2f * sigma * lp300.run(rumble_noise);
    }
}

// The work buffer comes from malloc, so the smart pointer must release it with free, not delete.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

int16_t* synth_shot(int kind, uint64_t* count) {
    if (count) *count = 0;
    if (kind < 0 || kind > 3 || !count) return nullptr;
    const uint64_t n = kCount[kind];
    std::unique_ptr<float, FreeBlock> work(static_cast<float*>(std::malloc(n * sizeof(float))));
    if (!work) return nullptr;
    Noise noise{static_cast<uint32_t>(kind) * 7919u + 0x9E3779B9u};
    float* x = work.get();
    if (kind == 0) rising_tone(x, n, noise);
    else if (kind == 1) falling_tone(x, n, noise);
    else swish(kind, x, n, noise);

    float peak = 0.0f;
    for (uint64_t i = 0; i < n; i++) {
        const float m = x[i] < 0 ? -x[i] : x[i];
        if (m > peak) peak = m;
    }
    // Zero-filled, so a silent buffer, whose peak of 0 cannot be divided by, yields silence.
    int16_t* out = static_cast<int16_t*>(std::calloc(n, sizeof(int16_t)));
    if (!out) return nullptr;
    // The scale in double: the peak sample comes out at exactly 26000.
    if (peak > 0.0f) {
        for (uint64_t i = 0; i < n; i++) {
            double v = static_cast<double>(x[i]) * kPeak / peak;
            // The fade runs from 399/400 at i = n - 399 down to 1/400 on the last sample.
            if (i + kFadeTail > n) v *= static_cast<double>(n - i) / static_cast<double>(kFadeTail);
            v = v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v;
            out[i] = static_cast<int16_t>(v);
        }
    }
    *count = n;
    return out;
}
