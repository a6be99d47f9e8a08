// Hero voices and confirm sounds (see hero_voice_make.h).
#include "mods/heroes/hero_voice_make.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mods/heroes/hero_voices.h"
#include "mods/heroes/sound_banks.h"
#include "mods/heroes/voice_banks.h"

namespace {

constexpr double kVoiceFade = 0.15, kPcmFade = 0.12;
// Bounds of the playback rate that voice_make writes into the format word. playback_rate clamps to
// them, so an odd speed factor still yields a usable rate.
constexpr uint32_t kMinRate = 4000, kMaxRate = 96000;
constexpr uint32_t kConfirmRate = 22050;
constexpr uint32_t kAdpcmCodec = 3;
constexpr double kFirstGain = 0.8;
constexpr double kClip = 30000.0, kClipSlope = 0.2;
// Longer than any sound the banks hold (about 20 minutes at 96 kHz): a
// damaged length, lead or factor is refused instead of allocated.
constexpr uint64_t kMaxOut = uint64_t{1} << 27;

// The sample blocks come from malloc, calloc or the bank reader and must go back through free, not
// the delete that unique_ptr would use by default.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
using Samples = std::unique_ptr<int16_t, FreeBlock>;
using Floats = std::unique_ptr<float, FreeBlock>;

// ⌊seconds × rate⌋ samples, 0 for a length that is not positive.
uint64_t samples_of(float seconds, uint32_t rate) {
    const float v = seconds * static_cast<float>(rate);
    // Written as a negated comparison so that NaN, zero and negative lengths all give 0. The cap
    // below is tested before the cast, so the float always fits the integer. 1.5 s at 22050 Hz
    // gives 33075.
    if (!(v >= 1.0f)) return 0;
    if (v >= static_cast<float>(kMaxOut)) return kMaxOut;
    return static_cast<uint64_t>(v);
}

// The F samples ending at K, the k-th multiplied by (F - k) / F and
// truncated toward zero.
void fade_out(int16_t* x, uint64_t K, uint64_t F) {
    // With F = 4 the factors are 4/4, 3/4, 2/4 and 1/4, so the last sample is quiet but not forced
    // to zero. F must not exceed K; an F of 0 runs no step and divides by nothing. The signed
    // casts keep negative samples from turning into huge unsigned values.
    for (uint64_t k = 0; k < F; k++) {
        int16_t& s = x[K - F + k];
        s = static_cast<int16_t>(static_cast<int64_t>(s) * static_cast<int64_t>(F - k) / static_cast<int64_t>(F));
    }
}

// Limited to K so that fade_out never starts before the first sample: a line shorter than the fade
// is faded over its whole length. 0.15 s at 22050 Hz is 3307 samples.
uint64_t fade_span(uint64_t K, double seconds, uint32_t rate) {
    return std::min<uint64_t>(K, static_cast<uint64_t>(std::floor(seconds * rate)));
}

// Pitch is changed by the declared rate alone and the samples stay as they are: 22050 Hz at a
// factor of 0.9 becomes 19845 Hz. NaN, zero or negative products end at the minimum.
uint32_t playback_rate(uint32_t rate, float speed) {
    const double v = std::round(static_cast<double>(rate) * speed);
    if (!(v > kMinRate)) return kMinRate;
    return v > kMaxRate ? kMaxRate : static_cast<uint32_t>(v);
}

}  // namespace

uint8_t* voice_make(const VoiceEntry* entry, const char* fallback, float lead_seconds, uint64_t max_samples,
                    uint32_t* format, uint64_t* bytes) {
    if (!entry || !format || !bytes) return nullptr;
    uint64_t len = 0;
    uint32_t R = 0;
    Samples line(bank_wave(entry->bank, fallback, entry->cue, entry->sound_name, &len, &R));
    // The retry needs an entry bank: without one, the first call had nothing but the fallback to
    // read from.
    if (!line && fallback && entry->bank)
        line.reset(bank_wave(fallback, nullptr, entry->cue, entry->sound_name, &len, &R));
    if (!line || !len || !R) return nullptr;

    const uint64_t L1 = samples_of(entry->longest, R);
    // A limit of 0 means none, so the smaller limit counts only when both are set. Both are
    // counted at the source rate R, before the speed factor: 1.5 s kept and played at 0.9 lasts
    // about 1.67 s.
    const uint64_t K = (L1 && max_samples) ? std::min(L1, max_samples) : (L1 ? L1 : max_samples);
    // Only a line that is really cut gets the fade; a shorter one keeps its natural ending.
    if (K && K < len) {
        fade_out(line.get(), K, fade_span(K, kVoiceFade, R));
        len = K;
    }
    const uint64_t S = samples_of(lead_seconds, R);
    if (S + len > kMaxOut) return nullptr;
    // calloc's zeroes are the leading silence; the line is copied in behind the first S samples.
    Samples all(static_cast<int16_t*>(std::calloc(static_cast<size_t>(S + len), sizeof(int16_t))));
    if (!all) return nullptr;
    std::memcpy(all.get() + S, line.get(), static_cast<size_t>(len) * sizeof(int16_t));
    uint64_t size = 0;
    uint8_t* out = adpcm_enc(all.get(), S + len, &size);
    if (!out) return nullptr;
    *format = playback_rate(R, entry->rate) * 32 + kAdpcmCodec;
    *bytes = size;
    return out;
}

float* voice_pcm22(const VoiceEntry* entry, uint64_t* len) {
    if (!entry || !len) return nullptr;
    *len = 0;
    uint64_t K = 0;
    uint32_t R = 0;
    Samples x(bank_wave(entry->bank, nullptr, entry->cue, entry->sound_name, &K, &R));
    const float s = entry->rate;
    // The factor ends up as a divisor below, hence the test that refuses zero, negative values and
    // NaN.
    if (!x || !R || !(s > 0.0f)) return nullptr;
    if (entry->longest > 0.0f) {
        const uint64_t M = samples_of(entry->longest, R);
        if (M < K) {
            fade_out(x.get(), M, fade_span(M, kPcmFade, R));
            K = M;
        }
    }
    // Source samples consumed per output sample. Unlike voice_make, the pitch goes into the
    // samples here, because both confirm lines must share one rate. At R = 22050 and a factor of
    // 0.93, 1000 source samples become 1075.
    const double step = static_cast<double>(s) * R / kConfirmRate;
    const double count = std::floor(static_cast<double>(K) / step);
    // Tested while still a double: a tiny factor could give a count too large to cast or allocate.
    if (!(count < static_cast<double>(kMaxOut))) return nullptr;
    const uint64_t N = static_cast<uint64_t>(count);
    Floats out(static_cast<float*>(std::malloc(static_cast<size_t>(N + 1) * sizeof(float))));
    if (!out) return nullptr;
    for (uint64_t i = 0; i < N; i++) {
        // Computed from i each time, so rounding errors do not add up. With a step of 0.93, output
        // 3 sits at 2.79 and mixes 0.21 of sample 2 with 0.79 of sample 3. The last source sample
        // has no right neighbour and is taken as it is.
        const double p = static_cast<double>(i) * step;
        const uint64_t j = static_cast<uint64_t>(p);
        const double f = p - static_cast<double>(j);
        double v = 0.0;
        if (j + 1 < K) v = x.get()[j + 1] * f + x.get()[j] * (1.0 - f);
        else if (j < K) v = x.get()[j];
        out.get()[i] = static_cast<float>(v);
    }
    out.get()[N] = 0.0f;
    *len = N;
    return out.release();
}

uint8_t* confirm_make(const ConfirmRow* row, uint32_t* format, uint64_t* bytes) {
    if (!row || !format || !bytes) return nullptr;
    uint64_t La = 0, Lb = 0;
    const Floats A(voice_pcm22(&row->first, &La));
    const Floats B(voice_pcm22(&row->second, &Lb));
    // One missing line is tolerated: its length stays 0, so the mixing loop never touches its null
    // pointer.
    if (!A && !B) return nullptr;
    const double delay = std::floor(static_cast<double>(row->delay) * kConfirmRate);
    // A negative or NaN delay counts as 0, and a huge one is capped before the cast; the length
    // test below then refuses it if it pushes N past the limit.
    const uint64_t D = delay > 0.0 ? static_cast<uint64_t>(std::min(delay, static_cast<double>(kMaxOut))) : 0;
    const uint64_t N = std::max<uint64_t>(1, std::max(La, D + Lb));
    if (N > kMaxOut) return nullptr;
    Samples mix(static_cast<int16_t*>(std::malloc(static_cast<size_t>(N) * sizeof(int16_t))));
    if (!mix) return nullptr;
    for (uint64_t i = 0; i < N; i++) {
        double v = 0.0;
        if (i < La) v += kFirstGain * A.get()[i];
        if (i >= D && i < D + Lb) v += B.get()[i - D];
        // Beyond the knee only a fifth of the excess is kept: 40000 becomes 32000. Two loud lines
        // can still pass the 16-bit range after that, so the hard clamp must come before the cast.
        if (v > kClip) v = kClip + (v - kClip) * kClipSlope;
        else if (v < -kClip) v = -kClip + (v + kClip) * kClipSlope;
        v = std::min(32767.0, std::max(-32768.0, v));
        mix.get()[i] = static_cast<int16_t>(v);
    }
    uint64_t size = 0;
    uint8_t* out = adpcm_enc(mix.get(), N, &size);
    if (!out) return nullptr;
    *format = kConfirmRate * 32 + kAdpcmCodec;
    *bytes = size;
    return out;
}
