// The particle slot's three expiry tests: each verdict as one table, NaN
// keeping the particle, the emitter never read, ecx on return and nothing
// written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "handler_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kAgeTest = 0x00034C70, kAlphaTest = 0x00034CA0, kSizeTest = 0x00034CC0;
constexpr float kNaN = NAN;
// An emitter argument that would fault if read: page zero has no access.
constexpr uint32_t kPoisonedEmitter = 0x00000010;

class ExpiryTests : public HandlerBench {
protected:
    // The verdict in eax, with the snapshot showing nothing written and ecx
    // as the routine leaves it.
    uint32_t verdict(uint32_t routine, uint32_t p, uint32_t expected_ecx) {
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
        const GuestSnapshot before;
        const GuestCallResult r =
            GuestCall(routine).args({kPoisonedEmitter, record_, p}).pops(0).result(Result::Eax).run();
        // Below esp: the three arguments and the return address.
        EXPECT_EQ(before.changes({{g_esp - 16, g_esp}}, false), "") << "an expiry test writes nothing";
        EXPECT_EQ(r.ecx, expected_ecx);
        return r.eax;
    }
    void threshold(float v) { wrf(record_ + HandlerRecord::kParams, v); }
};

TEST_F(ExpiryTests, AgeAgainstMaximumThenLifespan) {
    struct Case {
        const char* name;
        float age, maximum, lifespan;
        uint32_t expired;
    } cases[] = {
        {"younger than both", 1.0f, 2.0f, 3.0f, 0},
        {"equal to both: kept", 2.0f, 2.0f, 2.0f, 0},
        {"just above the maximum", std::nextafter(2.0f, 3.0f), 2.0f, 9.0f, 1},
        {"above the lifespan only", 3.5f, 4.0f, 3.0f, 1},
        {"equal to the lifespan, below the maximum", 3.0f, 4.0f, 3.0f, 0},
        {"NaN maximum: the lifespan decides (above)", 3.5f, kNaN, 3.0f, 1},
        {"NaN maximum: the lifespan decides (below)", 2.5f, kNaN, 3.0f, 0},
        {"NaN lifespan, below the maximum", 1.0f, 2.0f, kNaN, 0},
        {"NaN age", kNaN, 0.0f, 0.0f, 0},
        {"negative age", -1.0f, -2.0f, 3.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t p = particle(0);
        wrf(p + Particle::kAge, c.age);
        wrf(p + Particle::kLifespan, c.lifespan);
        threshold(c.maximum);
        EXPECT_EQ(verdict(kAgeTest, p, p), c.expired) << "a whole word";
    }
}

TEST_F(ExpiryTests, AlphaAndSizeBelowTheThreshold) {
    struct Case {
        const char* name;
        float value, threshold;
        uint32_t expired;
    } cases[] = {
        {"below", 0.25f, 0.5f, 1},
        {"just below", std::nextafter(0.5f, 0.0f), 0.5f, 1},
        {"equal: kept", 0.5f, 0.5f, 0},
        {"above", 0.75f, 0.5f, 0},
        {"NaN value: kept", kNaN, 0.5f, 0},
        {"NaN threshold: kept", 0.25f, kNaN, 0},
        {"-0.0 against 0.0: equal", -0.0f, 0.0f, 0},
    };
    struct Field {
        uint32_t routine, offset;
    } fields[] = {{kAlphaTest, Particle::kAlpha}, {kSizeTest, Particle::kSize}};
    for (const Field& f : fields) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const uint32_t p = particle(1);
            // The other field is on the far side, so a test of the wrong one fails.
            wrf(p + Particle::kAlpha, c.threshold + 10.0f);
            wrf(p + Particle::kSize, c.threshold + 10.0f);
            wrf(p + f.offset, c.value);
            threshold(c.threshold);
            EXPECT_EQ(verdict(f.routine, p, record_), c.expired) << std::hex << f.routine;
        }
    }
}

}  // namespace
}  // namespace handler_test
