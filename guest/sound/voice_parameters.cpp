// A track voice's pitch, volume and filter: the track player's offsets with
// the sound record's base values, combined, clamped and handed to the voice's
// buffer or stream; the filter's two curves over constants of the image.
#include "guest/sound/levels.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;
namespace tp = track_player;
namespace sr = sound_record;

namespace {

const int32_t kLowestPitch = -32767, kHighestPitch = 8191;
const int32_t kSilent = -10000;
const uint32_t kNoCategory = 255, kAttenuationMask = 0x1FF, kAttenuationStep = 16;
// The filter record: source, mode, two pairs.
const uint32_t kFilterBytes = 24, kFromRamp = 1, kFromRecord = 2;
const uint32_t kFilterModeByte = 18, kCurveInputShift = 19, kSecondValueMask = 0xFFFF;
// The curves' constants.
const uint32_t kLowerBound = 0x00171080, kUpperBound = 0x0018526C, kScale1 = 0x0017D3D0, kScale2 = 0x00185268,
               kFirstOutput = 0x00185260;
const uint32_t kSecondLimit = 0x00185280, kSecondBase = 0x0018AC70, kExponentScale = 0x00185278,
               kSecondOutput = 0x00185270;
const double kAboveLimit = 22.5;

uint32_t voice_of(uint32_t t) { return rd32(t + tp::kVoice); }

int32_t category_level(uint32_t category, uint32_t at, uint32_t return_address) {
    g_ecx = rd32(kInstance);
    vavodo_call_args(sub_001355C3, return_address, {category, at});
    return static_cast<int32_t>(rd32(at));
}

uint32_t first_curve(float x, uint32_t return_address) {
    vavodo_call_args(sub_00139E98, return_address, {vavodo_bits(x)});
    return g_eax;
}

uint32_t second_curve(uint32_t n, uint32_t return_address) {
    vavodo_call_args(sub_00139EF2, return_address, {n});
    return g_eax;
}

}  // namespace

// Apply the pitch: ecx the sound, stack (track); eax the library's answer, 0
// without a voice.
void sub_0013886D() {
    const uint32_t self = g_ecx, t = vavodo_arg(0), voice = voice_of(t);
    if (voice == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    int32_t p = static_cast<int16_t>(rd16(t + tp::kPitch)) +
                static_cast<int16_t>(rd16(rd32(self + ps::kRecord) + sr::kBasePitch));
    if (p < kLowestPitch) p = kLowestPitch;
    if (p > kHighestPitch) p = kHighestPitch;
    to_voice(voice, sub_00129EED, 0x0013886E, sub_0012A106, 0x0013886F, static_cast<uint32_t>(p));
    vavodo_ret(4);
}

// Apply the volume: ecx the sound, stack (track). The category's level (and
// that of category 255 for any other), the track's offset and the record's
// attenuation, limited to [-10000, 0]; eax as the voice leaves it.
void sub_001387CE() {
    const uint32_t self = g_ecx, t = vavodo_arg(0), voice = voice_of(t);
    if (voice != 0) {
        const uint32_t record = rd32(self + ps::kRecord), category = rd8(record + sr::kCategory);
        const uint32_t mark = g_esp, level = vavodo_locals(4, 4);
        int32_t v = category_level(category, level, 0x001387CF) + static_cast<int16_t>(rd16(t + tp::kVolume)) -
                    static_cast<int32_t>(kAttenuationStep * (rd16(record + sr::kLevels) & kAttenuationMask));
        if (category != kNoCategory) v += category_level(kNoCategory, level, 0x001387D0);
        vavodo_locals_release(mark);
        if (v > 0) v = 0;
        if (v < kSilent) v = kSilent;
        g_ecx = voice;
        vavodo_call_args(sub_00136EF4, 0x001387D1, {static_cast<uint32_t>(v)});
    }
    vavodo_ret(4);
}

// Apply the filter: ecx the sound, stack (track, second value, source). From
// the sound record (source not 0) or from a ramp; each curve is evaluated for
// both pairs, as the record is filled.
void sub_001388B9() {
    const uint32_t self = g_ecx, t = vavodo_arg(0), second = vavodo_arg(1), source = vavodo_arg(2);
    const uint32_t mark = g_esp, filter = vavodo_locals(kFilterBytes, 4);
    for (uint32_t i = 0; i < kFilterBytes; i += 4) wr32(filter + i, 0);
    if (source != 0) {
        const uint32_t record = rd32(self + ps::kRecord), word = rd32(record + sr::kFilter);
        wr32(filter, kFromRecord);
        wr32(filter + 4, rd8(record + kFilterModeByte) & 7);
        const float input = static_cast<float>(word >> kCurveInputShift);
        wr32(filter + 8, first_curve(input, 0x001388BA));
        wr32(filter + 12, word & kSecondValueMask);
        wr32(filter + 16, first_curve(input, 0x001388BB));
        wr32(filter + 20, word & kSecondValueMask);
    } else {
        const float input = static_cast<float>(static_cast<int16_t>(rd16(t + tp::kFilter)));
        wr32(filter, kFromRamp);
        wr32(filter + 8, first_curve(input, 0x001388BC));
        wr32(filter + 12, second_curve(second, 0x001388BD));
        wr32(filter + 16, first_curve(input, 0x001388BE));
        wr32(filter + 20, second_curve(second, 0x001388BF));
    }
    // A track without a voice has nowhere to send it.
    const uint32_t voice = voice_of(t);
    if (voice != 0) to_voice(voice, sub_00129F41, 0x001388C0, sub_0012A115, 0x001388C1, filter);
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// First curve: stack (float x); eax 0x8000 below the range, 0 above it, else
// the low 16 bits of out × ln(2 sin(s1 (s2 x))) truncated.
void sub_00139E98() {
    const float x = vavodo_argf(0);
    uint32_t result = 0;
    if (x < rdf(kLowerBound)) {
        result = 0x8000;
    } else if (!(x > rdf(kUpperBound))) {
        const double y = static_cast<double>(rdf(kScale1)) * (static_cast<double>(rdf(kScale2)) * x);
        const double r = rdd(kFirstOutput) * sound::natural_log(2.0 * rc_sin(y));
        result = static_cast<uint32_t>(sound::truncated(r, 0x00139E99)) & 0xFFFF;
    }
    g_eax = result;
    vavodo_ret(4);
}

// Second curve: stack (n); eax out × base^(x × scale) truncated, at most
// 0xFFFF (unsigned), with x = n, or 22.5 above the limit.
void sub_00139EF2() {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0));
    double x = static_cast<double>(n);
    if (x > static_cast<double>(rdf(kSecondLimit))) x = kAboveLimit;
    vavodo_fpush(rdd(kSecondBase));
    vavodo_fpush(x * rdd(kExponentScale));
    vavodo_call(sub_001002D4, 0x00139EF3);
    const double r = rdd(kSecondOutput) * vavodo_fpop();
    const uint32_t v = static_cast<uint32_t>(sound::truncated(r, 0x00139EF4));
    g_eax = v < 0xFFFF ? v : 0xFFFF;
    vavodo_ret(4);
}
