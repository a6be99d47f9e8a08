// The swept-line spawner as one table: the phase per particle along the
// segment and the phase stored, its wrap at K1 (several times for a large
// step), negative steps, an empty pool, count 0, local space, and phases
// that cannot wrap (a huge or infinite step), which restart at the start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "handler_bench.h"

namespace handler_test {
namespace VAVODO_TEST_FILE {

// Each table row runs the spawner once on a bench set up afresh, then checks the particle
// positions, the phase left in the emitter, the log and the random seed. The phase is read from
// the emitter, places a particle, then gains the record's step and is wrapped for the next one, so
// the stored value is where a following call would begin. The second test checks the velocity
// draws alone, with start, end and step all zero.
constexpr uint32_t kSweptLine = 0x00032380, kPhase = Emitter::kHandlerState;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
const Vec4 kStart = {1, 2, 3, 0}, kEnd = {5, 2, -1, 0};

class SweptLine : public HandlerBench {};

TEST_F(SweptLine, PhaseAlongTheSegment) {
    struct Case {
        const char* name;
        float step, phase;
        float dt;            // 0.35: three particles
        // Counted from 1: 2 lets one particle through, and 0 means no allocation fails.
        uint32_t fail_from;  // the pool runs dry from this allocation
        uint32_t flags;
        bool odd_one;
        // Wrapping takes K1 off while the phase is above it, not when equal. With K1 = 1.25 and
        // step 3.125, 0 becomes 3.125, 1.875, 0.625; then 3.75, 2.5, 1.25, which stays; then 4.375
        // comes down to 0.625, the value stored.
        std::vector<float> phases;  // of the particles made
        float stored;
        // Set where subtracting K1 leaves the phase as large as before, as with 1e30 in a float.
        bool logs;
    } cases[] = {
        {"step 0: all at the start", 0, 0, 0.35f, 0, 0, false, {0, 0, 0}, 0, false},
        {"step 0.25", 0.25f, 0, 0.35f, 0, 0, false, {0, 0.25f, 0.5f}, 0.75f, false},
        {"step K1: stays at K1", 1, 0, 0.35f, 0, 0, false, {0, 1, 1}, 1, false},
        {"a phase between 0 and K1 comes back", 1, 0.25f, 0.35f, 0, 0, false, {0.25f, 0.25f, 0.25f}, 0.25f, false},
        {"step 2.5 K1 (K1 odd): two wraps", 3.125f, 0, 0.35f, 0, 0, true, {0, 0.625f, 1.25f}, 0.625f, false},
        {"negative step: never wrapped", -0.25f, 0, 0.35f, 0, 0, false, {0, -0.25f, -0.5f}, -0.75f, false},
        {"an empty pool: no step for the missed", 0.25f, 0, 0.35f, 2, 0, false, {0}, 0.25f, false},
        {"count 0: written back unchanged", 0.25f, 0.5f, 0.05f, 0, 0, false, {}, 0.5f, false},
        {"local space", 0.25f, 0, 0.35f, 0, EmitterParams::kLocalSpace, false, {0, 0.25f, 0.5f}, 0.75f, false},
        {"step 1e30: cannot wrap, restarts", 1e30f, 0, 0.35f, 0, 0, false, {0, 0, 0}, 0, true},
        {"step infinite: cannot wrap, restarts", kInfinity, 0, 0.35f, 0, 0, false, {0, 0, 0}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh();
        if (c.odd_one) plant_odd_one();
        set_rate(10, 50);
        set_flags(c.flags);
        set_vec(emitter_ + Emitter::kPosition, {10, 20, 30, 1});
        // Same as the current position, so one base holds for all particles of the call.
        set_vec(emitter_ + Emitter::kPrevPosition, {10, 20, 30, 1});
        // Start, end, three velocity lows, three highs, then the step.
        set_record_floats(0x08, {kStart[0], kStart[1], kStart[2], kEnd[0], kEnd[1], kEnd[2], -1, 0, 1, 1, 0.5f, 3,
                                 c.step});
        wrf(emitter_ + kPhase, c.phase);
        fail_from = c.fail_from;
        testing::internal::CaptureStderr();
        transform(kSweptLine, c.dt);
        const std::string log = testing::internal::GetCapturedStderr();
        // Stops here on a wrong count, since the loop below indexes phases by particle.
        ASSERT_EQ(handed_out, c.phases.size());
        const bool local = c.flags != 0;
        for (uint32_t k = 0; k < handed_out; k++) {
            const Vec4 at = vec(particle(k) + Particle::kPosition);
            for (int i = 0; i < 3; i++) {
                const float on_line = static_cast<float>(kStart[i] + c.phases[k] * (kEnd[i] - kStart[i]));
                const float base = local ? 0.0f : std::array<float, 3>{10, 20, 30}[i];
                EXPECT_FLOAT_EQ(at[i], on_line + base) << k << "," << i;
            }
        }
        EXPECT_EQ(rdf(emitter_ + kPhase), c.stored);
        const std::string line = "[FX] swept-line phase";
        EXPECT_EQ(log.find(line) != std::string::npos, c.logs) << log;
        if (c.logs) {
            // All three particles restart, yet the message may appear only once.
            EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line";
        }
        ReferenceRandom r = reference();
        // A failed allocation must draw nothing: the empty-pool row expects three draws, not nine.
        for (uint32_t i = 0; i < 3 * handed_out; i++) r.next();
        EXPECT_EQ(seed(), r.seed) << "three draws a particle";
    }
}

// The velocity drawn z, y, x with w = 1 + K1 (odd), untransformed with the
// raw-velocity flag.
TEST_F(SweptLine, Velocity) {
    plant_odd_one();
    set_rate(10, 50);
    set_flags(EmitterParams::kRawVelocity);
    set_record_floats(0x08, {0, 0, 0, 0, 0, 0, -1, 0, 1, 1, 0.5f, 3, 0});
    transform(kSweptLine, 0.15f);
    ASSERT_EQ(handed_out, 1u);
    ReferenceRandom r = reference();
    Vec4 v{0, 0, 0, static_cast<float>(1.0 + kOddOne)};
    const float low[3] = {-1, 0, 1}, high[3] = {1, 0.5f, 3};
    // Draw order matters because each component takes the next number of one sequence; z comes
    // first, as 1 + r * 2.
    for (int i = 2; i >= 0; i--) v[i] = static_cast<float>(low[i] + r.next() * (high[i] - low[i]));
    EXPECT_EQ(vec(particle(0) + Particle::kVelocity), v);
}

}  // namespace
}  // namespace handler_test
