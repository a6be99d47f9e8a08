// The per-frame update of one dynamic light, run by its actor: flickering
// kinds (3 and 6) blend colour and range from the previous random target to
// the next one and pick a new target once their period has passed; every
// kind then sets its actor's box from the actor's position and the current
// range (kinds 5 and 6 stretched in z).
#include "guest/render/render_records.h"
#include "runtime/vavodo.h"

using render::LightActor;
using render::LightInfo;
using render::RenderRecord;
using render::RenderRecordSet;

namespace {

// Image constants.
constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58, kChannelOffset = 0x0018AC68;
constexpr uint32_t kTimeScale = 0x001702F8, kFrameTime = 0x004B8B98;
constexpr uint32_t kSpread = 0x001706A4, kRangeSpread = 0x001706C4;

// The flicker's fields, from the record (the actor's words at +0x30).
constexpr uint32_t kBase = RenderRecord::kActor + LightActor::kBaseColour;        // r, g, b, range
constexpr uint32_t kBaseRange = RenderRecord::kActor + LightActor::kBaseRange;
constexpr uint32_t kPeriod = RenderRecord::kActor + LightActor::kPeriod;
constexpr uint32_t kTarget = RenderRecord::kActor + LightActor::kTargetColour;    // r, g, b, w
constexpr uint32_t kStart = RenderRecord::kActor + LightActor::kStartColour;      // r, g, b, w
constexpr uint32_t kStartRange = RenderRecord::kActor + LightActor::kStartRange;
constexpr uint32_t kTargetRange = RenderRecord::kActor + LightActor::kTargetRange;
constexpr uint32_t kTime = RenderRecord::kActor + LightActor::kFlickerTime;

constexpr uint32_t kOneBits = 0x3F800000;  // immediates of the guest code
constexpr float kOneF = 1.0f;

double next_random(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

void retarget(uint32_t rec) {
    wr32(rec + kTime, 0);
    for (uint32_t w = 0; w < 4; w++) wr32(rec + kStart + 4 * w, rd32(rec + kTarget + 4 * w));
    wr32(rec + kStartRange, rd32(rec + kTargetRange));

    const double u1 = next_random(0x00022EB1);
    const double range = rdf(rec + kBaseRange) * (rdf(kOne) + (rdf(kRangeSpread) * u1 - rdf(kSpread)));
    wrf(rec + kTargetRange, vavodo_f32(range));
    if (range <= rdf(kZero)) wrf(rec + kTargetRange, 0.0f);

    const double u2 = next_random(0x00022EB2);
    const float q2 = vavodo_f32(rdf(kSpread) * u2);
    const double u3 = next_random(0x00022EB3);
    const float q3 = vavodo_f32(rdf(kSpread) * u3);
    const double u4 = next_random(0x00022EB4);
    const double f_red = rdf(kSpread) * u4 - rdf(kChannelOffset);
    const float f_green = q3 - rdf(kChannelOffset), f_blue = q2 - rdf(kChannelOffset);

    wr32(rec + kTarget + 12, kOneBits);
    const double factors[3] = {f_red, f_green, f_blue};
    for (uint32_t c = 0; c < 3; c++)
        wrf(rec + kTarget + 4 * c, vavodo_f32(rdf(rec + kBase + 4 * c) * (rdf(kOne) + factors[c])));
    for (uint32_t c = 0; c < 3; c++) {
        const double v = rdf(rec + kTarget + 4 * c);
        if (v > rdf(kOne))
            wrf(rec + kTarget + 4 * c, kOneF);
        else if (v < rdf(kZero) || (c == 2 && v == rdf(kZero)))
            wrf(rec + kTarget + 4 * c, 0.0f);
    }
}

// Returns t, the blend factor.
float blend(uint32_t rec) {
    const float t = rdf(rec + kTime) / rdf(rec + kPeriod);
    for (uint32_t c = 0; c < 3; c++) {
        const float start = rdf(rec + kStart + 4 * c), target = rdf(rec + kTarget + 4 * c);
        wrf(rec + LightInfo::kRed + 4 * c, start + t * (target - start));
    }
    wrf(rec + LightInfo::kRange, kOneF);
    wrf(rec + LightInfo::kRange, vavodo_f32(rdf(rec + kStartRange) * (rdf(kOne) - t) + rdf(rec + kTargetRange) * t));
    return t;
}

}  // namespace

// cdecl (actor). The argument slot holds t afterwards when the light
// flickers; eax is what the box routine left.
void sub_00022EB0() {
    const uint32_t a = vavodo_arg(0);
    const uint32_t rec = RenderRecordSet::record(rd32(a + LightActor::kIndex));
    const uint32_t kind = rd32(rec + LightInfo::kKind);
    if (kind == 3 || kind == 6) {
        const float s = vavodo_f32(rdf(rec + kTime) + rdf(kTimeScale) * rdf(kFrameTime));
        wrf(rec + kTime, s);
        if (s > rdf(rec + kPeriod)) retarget(rec);
        vavodo_set_arg(0, vavodo_bits(blend(rec)));
    }

    render::hand_light_box(a, kind, a + game_object::kPosition, rec + LightInfo::kRange, 0x00022EB5, 0x00022EB6);
    vavodo_ret();
}
