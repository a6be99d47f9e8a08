// The size and alpha fades as one table of fade cases over the three
// routines, the combined fade's two spans kept apart, the fields each leaves
// alone and the two argument words the routines leave behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fade_cases.h"
#include "handler_bench.h"

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kSizeFade = 0x00032F90, kAlphaFade = 0x00033040, kBothFade = 0x000330F0;
constexpr float kBaseSizeValue = 3.0f, kBaseAlphaValue = 0.8f, kUntouched = -77.0f;

struct Fade {
    const char* name;
    uint32_t address;
    bool size, alpha;
};
const Fade kFades[] = {{"size", kSizeFade, true, false},
                       {"alpha", kAlphaFade, false, true},
                       {"size and alpha", kBothFade, true, true}};

class Fades : public HandlerBench {
protected:
    uint32_t faded(float age, float lifespan) {
        const uint32_t p = live_particle({1, 2, 3, 4}, {5, 6, 7, 8}, kUntouched);
        wrf(p + Particle::kAge, age);
        wrf(p + Particle::kLifespan, lifespan);
        wrf(p + Particle::kBaseSize, kBaseSizeValue);
        wrf(p + Particle::kBaseAlpha, kBaseAlphaValue);
        wrf(p + Particle::kAlpha, kUntouched);
        return p;
    }
    // The first two argument words after the call: [esp+4] and [esp+8].
    uint32_t scratch(uint32_t k) const { return rd32(g_esp - 12 + 4 * k); }
};

TEST_F(Fades, FadeCases) {
    for (const Fade& f : kFades) {
        for (const FadeCase& c : kFadeCases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            afresh();
            if (c.odd_one) plant_odd_one();
            set_record_floats(0x08, {c.a, c.b, c.a, c.b});
            const uint32_t p = faded(c.age, c.lifespan);
            transform(f.address, 0.5f);
            if (f.size)
                EXPECT_FLOAT_EQ(rdf(p + Particle::kSize), kBaseSizeValue * c.factor);
            else
                EXPECT_EQ(rdf(p + Particle::kSize), kUntouched);
            if (f.alpha)
                EXPECT_FLOAT_EQ(rdf(p + Particle::kAlpha), kBaseAlphaValue * c.factor);
            else
                EXPECT_EQ(rdf(p + Particle::kAlpha), kUntouched);
            EXPECT_EQ(vec(p + Particle::kPosition), (Vec4{1, 2, 3, 4})) << "nothing moves";
            EXPECT_EQ(scratch(1), vavodo_bits(c.a)) << "[esp+8] = A";
        }
    }
}

// The combined fade: alpha over +0x08/+0x0C, size over +0x10/+0x14, one t.
TEST_F(Fades, CombinedSpansApart) {
    set_record_floats(0x08, {0.25f, 0.75f, 0.5f, 0.625f});
    const uint32_t young = faded(0.375f, 1), old = faded(0.6875f, 1);
    transform(kBothFade, 0.5f);
    EXPECT_FLOAT_EQ(rdf(young + Particle::kAlpha), kBaseAlphaValue);
    EXPECT_FLOAT_EQ(rdf(young + Particle::kSize), kBaseSizeValue * 0.75f);
    EXPECT_FLOAT_EQ(rdf(old + Particle::kAlpha), kBaseAlphaValue);
    EXPECT_FLOAT_EQ(rdf(old + Particle::kSize), kBaseSizeValue * (5.0f / 6.0f));
}

// [esp+4] is the last particle's t, still the emitter without particles;
// [esp+8] is A either way.
TEST_F(Fades, ArgumentWordsLeftBehind) {
    for (const Fade& f : kFades) {
        SCOPED_TRACE(f.name);
        afresh();
        set_record_floats(0x08, {0.375f, 0.75f, 0.5f, 0.625f});
        transform(f.address, 0.5f);
        EXPECT_EQ(scratch(0), emitter_);
        EXPECT_EQ(scratch(1), vavodo_bits(0.375f));
        faded(0.25f, 1);
        faded(0.5f, 4);
        transform(f.address, 0.5f);
        EXPECT_EQ(scratch(0), vavodo_bits(0.125f)) << "the last particle's t";
        EXPECT_EQ(scratch(1), vavodo_bits(0.375f));
    }
}

}  // namespace
}  // namespace handler_test
