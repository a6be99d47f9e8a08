// Ten frames of one emitter through its handler records as the emitter step
// runs them: the box spawner in the spawn slot, the age test (then the size
// test) in the particle slot, all reached through the dispatch by the
// records' routine words.
// Particles appear where the draws put them, age, and go exactly when their
// age passes the record's maximum; the random sequence after the run is the
// reference generator's.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "handler_bench.h"

namespace handler_test {
namespace {

class HandlerEndToEnd : public HandlerBench {
protected:
    // A handler record of the bank: type id, variant, the routine word the
    // bank loader stores, parameters.
    uint32_t bank_record(uint16_t type, uint16_t variant, uint32_t routine, std::initializer_list<float> params) {
        const uint32_t r = heap(0x40);
        wr16(r + HandlerRecord::kTypeId, type);
        wr16(r + HandlerRecord::kVariant, variant);
        wr32(r + HandlerRecord::kRoutine, routine);
        uint32_t at = r + HandlerRecord::kParams;
        for (float f : params) {
            wrf(at, f);
            at += 4;
        }
        return r;
    }
};

TEST_F(HandlerEndToEnd, TenFramesOfSpawnAgeAndExpiry) {
    plant_odd_one();  // K1 1.25: the interval 1.25 / rate, the path step 1.25 d
    // The box spawner: velocity box (-1, 0, 2)..(1, 0.5, 2), start box
    // (-0.5, -0.5, 0)..(0.5, 0.5, 0.25).
    const uint32_t spawn = bank_record(1000, 0, 0x00030670, {-1, 0, 2, 1, 0.5f, 2, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.25f});
    const uint32_t age_test = bank_record(3000, 12, 0x00034C70, {0.35f});
    const uint32_t size_test = bank_record(3002, 0, 0x00034CC0, {0.5f});
    wr32(emitter_ + Emitter::kSpawnRecord, spawn);
    wr32(emitter_ + Emitter::kParticleRecord, age_test);
    set_rate(8, 50);  // one particle every 1.25 / 8 = 0.15625 s
    make_store(16);

    const float dt = 0.15625f;
    std::map<uint32_t, int> born;  // particle -> frame
    std::map<uint32_t, std::array<float, 3>> placed;
    ReferenceRandom r = reference();
    for (int frame = 1; frame <= 10; frame++) {
        SCOPED_TRACE(frame);
        set_vec(emitter_ + Emitter::kPrevPosition, {static_cast<float>(frame - 1), 0, 0, 1});
        set_vec(emitter_ + Emitter::kPosition, {static_cast<float>(frame), 0, 0, 1});
        const uint32_t before = handed_out;
        step_emitter(dt);
        ASSERT_EQ(handed_out, before + 1u) << "one particle a frame";
        const uint32_t p = particle(before);
        born[p] = frame;
        // Start point z, y, x, then velocity z, y, x: six draws.
        std::array<float, 3> point{};
        const float pmin[3] = {-0.5f, -0.5f, 0}, pmax[3] = {0.5f, 0.5f, 0.25f};
        for (int i = 2; i >= 0; i--) point[i] = static_cast<float>(pmin[i] + r.next() * (pmax[i] - pmin[i]));
        for (int i = 0; i < 3; i++) r.next();
        placed[p] = point;
        EXPECT_FLOAT_EQ(rdf(p + Particle::kPosition), point[0] + frame) << "at the emitter's position";
        EXPECT_FLOAT_EQ(rdf(p + Particle::kPosition + 4), point[1]);
        EXPECT_FLOAT_EQ(rdf(p + Particle::kPosition + 8), point[2]);

        // Alive: aged 1, 2 frames (0.15625, 0.3125); the third step's age
        // 0.46875 passes 0.35 and removes it.
        std::vector<uint32_t> expected;
        for (uint32_t k = handed_out; k-- > 0;) {
            const int age_frames = frame - born[particle(k)] + 1;
            if (age_frames <= 2) expected.push_back(particle(k));
        }
        EXPECT_EQ(listed(), expected);
        EXPECT_EQ(live(), expected.size());
        for (uint32_t q : expected)
            EXPECT_FLOAT_EQ(rdf(q + Particle::kAge), dt * (frame - born[q] + 1));
    }
    // Removed in the order they were made, each in its third frame.
    ASSERT_EQ(freed.size(), 8u);
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(freed[k], particle(k));
    EXPECT_EQ(seed(), r.seed) << "the game's sequence: six draws a particle";

    // The size test in the particle slot, spawning stopped: of the two left,
    // the one below the threshold goes.
    wr32(emitter_ + Emitter::kParticleRecord, size_test);
    wr8(emitter_ + Emitter::kSpawningOff, 1);
    const std::vector<uint32_t> left = listed();
    ASSERT_EQ(left.size(), 2u);
    wrf(left[0] + Particle::kSize, 0.75f);
    wrf(left[1] + Particle::kSize, 0.25f);
    step_emitter(dt);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{left[0]}));
    EXPECT_EQ(freed.back(), left[1]);
    EXPECT_EQ(seed(), r.seed) << "no spawn, no draw";
}

}  // namespace
}  // namespace handler_test
