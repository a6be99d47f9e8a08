// The rotated sprites' rotation with three angles at once, so that the
// sines and cosines stored as floats, and s = sin B x sin C rounded before
// it is used, show in the matrix the quad loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw_fixture.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// The stored sines and cosines, by bit: sin A, cos A, sin B, cos B, sin C, cos C.
constexpr uint32_t kAllTrig = 0x3F, kCosB = 0x08;

// R as the routine's description gives it; `rounded_trig` says which stored
// sines and cosines are rounded to float, `round_s` whether s is.
std::vector<uint32_t> rotation(float a, float b, float c, uint32_t rounded_trig, bool round_s) {
    uint32_t bit = 1;
    auto trig = [&](double v) {
        const bool round = (rounded_trig & bit) != 0;
        bit <<= 1;
        return round ? double(float(v)) : v;
    };
    const double sa = trig(rc_sin(a)), ca = trig(rc_cos(a)), sb = trig(rc_sin(b)), cb = trig(rc_cos(b));
    const double sc = trig(rc_sin(c)), cc = trig(rc_cos(c));
    const double sb_cc = sb * cc, sb_sc = sb * sc, s = round_s ? double(float(sb_sc)) : sb_sc;
    const float fsa = float(sa), fca = float(ca), fsb = float(sb), fcb = float(cb), fsc = float(sc), fcc = float(cc);
    const float m[16] = {fcc * fcb, float(sa * sb_cc - ca * sc), float(ca * sb_cc + sa * sc), 0,
                         fsc * fcb, float(sa * sb_sc + ca * cc), float(ca * s - sa * cc),    0,
                         -fsb,      fcb * fsa,                   fcb * fca,                  0,
                         0,         0,                           0,                          1.0f};
    std::vector<uint32_t> w;
    for (float v : m) w.push_back(vavodo_bits(v));
    return w;
}

class SpriteRotationRounding : public EffectDrawTest {};

TEST_F(SpriteRotationRounding, TheStoredSinesAndTheProductS) {
    const float scale = 0.5f;  // the angle scale planted in place of the image's
    ImagePlanter().f32(0x00170A60, 1.0f / 256.0f).f32(0x001709C0, 0.75f).f32(g_fx_angle_scale, scale);
    const uint32_t emitter = heap(EffectEmitter::kBytes), params = heap(0x40), spawn = heap(0x80);
    wr32(emitter + EffectEmitter::kParams, params);
    wr32(emitter + EffectEmitter::kSpawnRecord, spawn);
    wrf(spawn + 0x68, 2.0f);
    wrf(spawn + 0x6C, 3.0f);
    const uint32_t p = heap(EffectParticle::kBytes);
    wr32(emitter + EffectEmitter::kFirstParticle, p);
    wr16(emitter + EffectEmitter::kParticleCount, 1);
    wrf(p + EffectParticle::kSize, 1.0f);
    wr8(p + EffectParticle::kFrameTexture, 1);
    const float angles[3] = {0.1f, 0.2f, 2.2f};
    for (uint32_t i = 0; i < 3; i++) wrf(p + 0x50 + 4 * i, angles[i]);
    const float a = angles[0] * scale, b = angles[1] * scale, c = angles[2] * scale;
    const std::vector<uint32_t> want = rotation(a, b, c, kAllTrig, true);
    // cos B enters single-precision products only, so its store cannot show.
    for (uint32_t one = 1; one < kAllTrig; one <<= 1) {
        if (one == kCosB) continue;
        ASSERT_NE(want, rotation(a, b, c, kAllTrig & ~one, true)) << "the inputs no longer show stored value " << one;
    }
    ASSERT_NE(want, rotation(a, b, c, kAllTrig, false)) << "the inputs no longer show the rounding of s";

    const uint32_t from = put();
    GuestCall(0x00037860).args({emitter, 0xBAD0BAD0, 0}).pops(0).result(Result::None).run();
    const auto loads = loads_of(decode_pushbuffer(from, put()), 108);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads[0], want);
}

}  // namespace
