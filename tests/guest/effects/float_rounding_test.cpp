// The emitter step's frame value with inputs where its single-precision
// store shows: f = age / period x n lies just below an integer in double and
// rounds up to it as a float, so the frame index and the blend byte taken
// from the stored f differ from those of the double.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "effect_builder.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

class EmitterFrameRounding : public GuestCodeTest {};

TEST_F(EmitterFrameRounding, TheFrameComesFromTheStoredValue) {
    build_free_pool();
    FakeFactory factory(heap(16));
    const float scale = 200.0f;  // the blend scale planted in place of the image's
    ImagePlanter().roles().f32(0x170458, scale);
    const uint32_t e = heap(EffectEmitter::kBytes), params = heap(0x40);
    for (uint32_t k = 0; k < 8; k++) wr32(EmitterParams::frame(params, k), 0x50 + k);
    const uint32_t n = 4;  // animating, wrapping, no random start
    const float period = 1.3f, age = 1.62499988f;
    wr32(params + EmitterParams::kFrameFlags, n);
    wrf(params + EmitterParams::kPeriod, period);
    wr32(e + EffectEmitter::kParams, params);
    auto record = [&](uint16_t id) {
        const uint32_t r = heap(16);
        wr16(r, id);
        wr32(r + EffectHandlerRecord::kRoutine, factory.code(id));
        return r;
    };
    wr32(e + EffectEmitter::kSpawnRecord, record(2001));
    wr32(e + EffectEmitter::kParticleRecord, record(3000));
    wr8(e + EffectEmitter::kState, 1);
    const uint32_t q = hand_particles(e, 1)[0];
    wrf(q + EffectParticle::kAge, age - 0.25f);  // exact: the step's dt brings it to age
    wrf(q + EffectParticle::kAlpha, 1.0f);
    GuestCall(0x0003ACD0).ecx(e).args({vavodo_bits(0.25f)}).pops(4).run();
    ASSERT_EQ(rdf(q + EffectParticle::kAge), age);

    const double exact = double(age) / double(period) * n;
    const float stored = float(exact);
    const uint32_t i = static_cast<uint32_t>(stored), i_exact = static_cast<uint32_t>(exact);
    ASSERT_NE(i, i_exact) << "the inputs no longer show the rounding of f";
    EXPECT_EQ(rd8(q + EffectParticle::kFrameTexture), 0x50 + i % n);
    EXPECT_EQ(rd8(q + EffectParticle::kNextFrameTexture), 0x50 + (i + 1) % n);
    EXPECT_EQ(rd8(q + EffectParticle::kFrameBlend), static_cast<uint32_t>((double(stored) - i) * scale));
}

}  // namespace
