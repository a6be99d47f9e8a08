// A flock end to end: the level loader's group placement makes a kind 1
// flock of three characters through the real creation and add, and the
// real per-frame step with the real steering handlers runs it for many
// frames on a fixed pseudo-random sequence: the flock keeps apart and
// together, particles rest and wake by the planted chance, and every
// character follows its particle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "flock_bench.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace particle_system;

class FlockEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); }, false);
        FlockBench::plant_steering();
        // Frames of 400 time units: dt = 400 * 0.0025 = 1; a rest of
        // 1000..3000 units lasts 3 to 8 frames.
        // Cohesion and the steering limit 8, separation and the speed limit
        // 2, a gentle wander of -0.25..0.25 per axis.
        ImagePlanter().f32(0x001702F8, 0.0025f).f32(0x001712F8, 8.0f).f32(0x001705A4, 2.0f).f32(0x00170444, 0.5f).f32(
            0x0018AC9C, 0.25f);
        bench_->seeded(0x2468ACE1);
        spawn_.emplace(0x000F5310, 12);
        spawn_->body([this](const FakeCall&) {
            const uint32_t c = bench_->character();
            characters_.push_back(c);
            g_eax = c;
        });
    }
    // The group placement record: kind 40 (no database list), spawn words,
    // the box 0..40 on x and y, 0..20 on z, selector 0 and the count.
    uint32_t placement(uint32_t count) {
        const uint32_t rec = heap(0x80);
        wr32(rec, 40);
        wr32(rec + 4, 4);
        const uint32_t body = rec + 12;
        const float box[6] = {0, 0, 0, 40, 40, 20};
        for (uint32_t i = 0; i < 6; i++) wrf(body + 0x18 + 4 * i, box[i]);
        wr32(body + 0x30, 0);
        wr32(body + 0x34, count);
        return rec;
    }
    static double distance(uint32_t p, uint32_t q) {
        double s = 0;
        for (uint32_t i = 0; i < 12; i += 4) {
            const double d = static_cast<double>(rdf(p + particle::kPosition + i)) - rdf(q + particle::kPosition + i);
            s += d * d;
        }
        return std::sqrt(s);
    }

    std::optional<FlockBench> bench_;
    std::optional<FakeFn> spawn_;
    std::vector<uint32_t> characters_;
};

TEST_F(FlockEndToEnd, ThreeCharactersFlockRestAndFollow) {
    GuestCall(0x00089BF0).pops(0).run();
    GuestCall(0x000F5A70).ecx(heap(0x3000)).args({placement(3), 5}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(characters_.size(), 3u);
    const uint32_t s = system_at(0);
    ASSERT_EQ(rd8(s + kKind), 1u);
    const std::vector<uint32_t> flock = FlockBench::particles(s + kList);
    ASSERT_EQ(flock.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(flock[k] + particle::kCharacter), characters_[k]);

    bool rested[3] = {}, woke[3] = {};
    double nearest = 1e9, farthest = 0;
    for (int frame = 0; frame < 200; frame++) {
        GuestCall(0x0008C340).args({400}).pops(0).run();
        for (uint32_t k = 0; k < 3; k++) {
            const int16_t countdown = static_cast<int16_t>(rd16(flock[k] + particle::kCountdown));
            if (countdown > 0) rested[k] = true;
            if (rested[k] && countdown <= 0) woke[k] = true;
            for (uint32_t i = 0; i < 3; i++) {
                const float at = rdf(flock[k] + particle::kPosition + 4 * i);
                EXPECT_TRUE(std::isfinite(at)) << frame;
            }
            const uint32_t q = flock[(k + 1) % 3];
            if (frame >= 20) {
                nearest = std::min(nearest, distance(flock[k], q));
                farthest = std::max(farthest, distance(flock[k], q));
            }
        }
    }
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_TRUE(rested[k]) << k;
        EXPECT_TRUE(woke[k]) << k;
    }
    // After the first frames separation keeps them apart and cohesion
    // within its radius of each other.
    // (Without the separation force the nearest pair comes within 0.07.)
    EXPECT_GT(nearest, 0.15) << nearest;
    EXPECT_LT(farthest, 8.0) << farthest;
    // Each character was last placed where its particle is.
    const std::vector<FakeCall> placed = bench_->set_position().recorded();
    for (uint32_t k = 0; k < 3; k++) {
        const FakeCall* last = nullptr;
        for (const FakeCall& c : placed) {
            if (c.ecx == characters_[k]) last = &c;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->args, (std::vector<uint32_t>{rd32(flock[k] + 12), rd32(flock[k] + 16), rd32(flock[k] + 20)}));
    }
}

}  // namespace
