// Ten frames of one emitter through its handler records as the emitter step
// runs them: the box spawner in the spawn slot, the age test (then the size
// test) in the particle slot, all reached through the dispatch by the
// records' routine words, which the handler factory gives for the records'
// type ids over its planted tables, as the bank loader asks it.
// Particles appear where the draws put them, age, and go exactly when their
// age passes the record's maximum; the random sequence after the run is the
// reference generator's. Then with the type-2000 mover and the size-and-alpha
// fade in the update slots: the particles move with drag and pushes, fade in
// and out, and stay inside the bounds. Then the chained spawners with their
// movers: a trail that follows its head, a beam laid out again on its timer.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <vector>

#include "handler_bench.h"

namespace handler_test {
namespace VAVODO_TEST_FILE {

// The case blocks of the handlers run here (the routine each returns).
constexpr uint32_t kBoxSpawnerBlock = 0x00036152, kTrailSpawnerBlock = 0x00036170, kBeamSpawnerBlock = 0x0003617C,
                   kFadeBlock = 0x000361CC, kTrailMoverBlock = 0x000361D2, kBeamRebuildBlock = 0x000361DE;

class HandlerEndToEnd : public HandlerBench {
protected:
    void SetUp() override {
        HandlerBench::SetUp();
        plant_factory_tables();
    }
    // A handler record of the bank: type id, variant, parameters; its
    // routine word from the factory, which must be `routine`.
    uint32_t bank_record(uint16_t type, uint16_t variant, uint32_t routine, std::initializer_list<float> params) {
        const uint32_t r = heap(0x100);
        wr16(r + HandlerRecord::kTypeId, type);
        wr16(r + HandlerRecord::kVariant, variant);
        uint32_t at = r + HandlerRecord::kParams;
        for (float f : params) {
            wrf(at, f);
            at += 4;
        }
        EXPECT_EQ(resolve_routine(r), routine) << "type " << type;
        return r;
    }
};

TEST_F(HandlerEndToEnd, TenFramesOfSpawnAgeAndExpiry) {
    plant_odd_one();  // K1 1.25: the interval 1.25 / rate, the path step 1.25 d
    // The box spawner: velocity box (-1, 0, 2)..(1, 0.5, 2), start box
    // (-0.5, -0.5, 0)..(0.5, 0.5, 0.25).
    const uint32_t spawn = bank_record(type_id_of_block(kBoxSpawnerBlock), 0, 0x00030670,
                                       {-1, 0, 2, 1, 0.5f, 2, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.25f});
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

// The box spawner, the type-2000 mover in the first update slot, the
// size-and-alpha fade in the second, the age test in the particle slot; K1
// at the image's 1.0 (the fade-out falls to K1 - f), the scene-push scale
// odd. A host model of every particle, fed by the reference generator,
// follows the slots' order: the spawn's six draws, the mover's three per
// listed particle (newest first), the fade, the age.
TEST_F(HandlerEndToEnd, TenFramesMovedFadedAndBounded) {
    const Vec4 vmin = {-1, 0, 2, 0}, vmax = {1, 0.5f, 2, 0}, pmin = {-0.5f, -0.5f, 0, 0}, pmax = {0.5f, 0.5f, 0.25f, 0};
    const uint32_t spawn = bank_record(type_id_of_block(kBoxSpawnerBlock), 0, 0x00030670,
                                       {vmin[0], vmin[1], vmin[2], vmax[0], vmax[1], vmax[2], pmin[0], pmin[1],
                                        pmin[2], pmax[0], pmax[1], pmax[2]});
    // Push (-1, -1, 0)..(1, 1, 0.5), drag -0.5, scene-vector scale 0.25.
    const Vec4 push_min = {-1, -1, 0, 0}, push_max = {1, 1, 0.5f, 0};
    const uint32_t mover = bank_record(2000, 0, 0x00032780, {-1, -1, 0, 1, 1, 0.5f, -0.5f, 0.25f});
    const uint32_t fade = bank_record(type_id_of_block(kFadeBlock), 0, 0x000330F0, {0.25f, 0.5f, 0.5f, 0.75f});
    const uint32_t age_test = bank_record(3000, 0, 0x00034C70, {0.45f});
    wr32(emitter_ + Emitter::kSpawnRecord, spawn);
    wr32(emitter_ + Emitter::kUpdate1Record, mover);
    wr32(emitter_ + Emitter::kUpdate2Record, fade);
    wr32(emitter_ + Emitter::kParticleRecord, age_test);
    set_rate(8, 50);  // one particle a frame of 1/8 s
    set_vec(emitter_ + Emitter::kPosition, {1, 2, 3, 1});
    set_vec(emitter_ + Emitter::kPrevPosition, {1, 2, 3, 1});
    set_scene_vector({0.5f, -1, 2, 1});
    lifespan = 0.5f;
    base_size = 0.5f;
    base_alpha = 0.8f;
    make_store(16);

    struct Model {
        Vec4 position, velocity;
        float age;
    };
    std::map<uint32_t, Model> model;
    std::vector<uint32_t> list;  // newest first, as the emitter's
    const float dt = 0.125f;
    ReferenceRandom r = reference();
    for (int frame = 1; frame <= 10; frame++) {
        SCOPED_TRACE(frame);
        set_bounds({1e30f, 1e30f, 1e30f, 0}, {-1e30f, -1e30f, -1e30f, 0});  // as the step resets them
        step_emitter(dt);

        // The spawn: start point z, y, x, then velocity z, y, x.
        const uint32_t born = particle(frame - 1);
        Model m{{0, 0, 0, 2}, {0, 0, 0, 1}, 0};
        for (int i = 2; i >= 0; i--) m.position[i] = static_cast<float>(pmin[i] + r.next() * (pmax[i] - pmin[i]));
        for (int i = 2; i >= 0; i--) m.velocity[i] = static_cast<float>(vmin[i] + r.next() * (vmax[i] - vmin[i]));
        for (int i = 0; i < 3; i++) m.position[i] += std::array<float, 3>{1, 2, 3}[i];
        model[born] = m;
        list.insert(list.begin(), born);
        // The mover over the whole list, then the fade and the age.
        std::vector<uint32_t> alive;
        for (uint32_t p : list) {
            Model& q = model[p];
            for (int i = 0; i < 4; i++) q.position[i] = static_cast<float>(q.position[i] + q.velocity[i] * dt);
            q.velocity = turbulent_reference(q.velocity, dt, push_min, push_max, -0.5f, 0.25f, {0.5f, -1, 2, 1},
                                             kPlantedSceneScale, r);
            for (int i = 0; i < 4; i++) {
                EXPECT_NEAR(rdf(p + Particle::kPosition + 4 * i), q.position[i], 1e-5) << i;
                EXPECT_NEAR(rdf(p + Particle::kVelocity + 4 * i), q.velocity[i], 1e-5) << i;
            }
            // Alpha over (0.25, 0.5), size over (0.5, 0.75), t = age / 0.5:
            // ages 0, 1/8, 1/4, 3/8 at the fade.
            const int step = static_cast<int>(q.age / dt + 0.5f);
            const float alpha_factor[4] = {0, 1, 1, 0.5f}, size_factor[4] = {0, 0.5f, 1, 1};
            EXPECT_FLOAT_EQ(rdf(p + Particle::kAlpha), 0.8f * alpha_factor[step]) << "age step " << step;
            EXPECT_FLOAT_EQ(rdf(p + Particle::kSize), 0.5f * size_factor[step]) << "age step " << step;
            q.age += dt;
            if (q.age <= 0.45f) alive.push_back(p);
        }
        list = alive;
        EXPECT_EQ(listed(), list) << "each goes after its fourth frame, when its age passes 0.45";
        EXPECT_EQ(seed(), r.seed) << "six draws a particle made, three a particle moved";
        // The bounds hold every particle the mover placed this frame.
        const std::array<float, 6> b = bounds();
        for (uint32_t p : list)
            for (int c = 0; c < 3; c++) {
                EXPECT_LE(b[c], rdf(p + Particle::kPosition + 4 * c)) << c;
                EXPECT_GE(b[3 + c], rdf(p + Particle::kPosition + 4 * c)) << c;
            }
    }
    EXPECT_EQ(freed.size(), 7u) << "born in frames 1 to 7";
}

// The trail spawner (three segments) with the trail mover: over five frames
// the chain takes the head's past positions, the newest first, the oldest at
// the tail.
TEST_F(HandlerEndToEnd, TrailFollowsItsHead) {
    const uint32_t spawn =
        bank_record(type_id_of_block(kTrailSpawnerBlock), 0, 0x00031910, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    wr32(spawn + 0x38, 3);
    const uint32_t mover = bank_record(type_id_of_block(kTrailMoverBlock), 0, 0x00033220, {0, 0, 0});
    const uint32_t age_test = bank_record(3000, 0, 0x00034C70, {100});
    wr32(emitter_ + Emitter::kSpawnRecord, spawn);
    wr32(emitter_ + Emitter::kUpdate1Record, mover);
    wr32(emitter_ + Emitter::kParticleRecord, age_test);
    set_rate(4, 1);  // one head in the first frame of 1/4 s
    set_vec(emitter_ + Emitter::kPrevPosition, {-1, 2, 0, 1});
    set_vec(emitter_ + Emitter::kPosition, {0, 2, 0, 1});
    const float dt = 0.25f;
    std::vector<float> past;  // the head's x at each frame's turn-over
    for (int frame = 1; frame <= 5; frame++) {
        SCOPED_TRACE(frame);
        const std::vector<uint32_t> heads = listed();
        past.insert(past.begin(), heads.empty() ? 0.0f : rdf(heads[0]));
        step_emitter(dt);
        set_vec(emitter_ + Emitter::kPrevPosition, vec(emitter_ + Emitter::kPosition));
        set_vec(emitter_ + Emitter::kPosition, {static_cast<float>(frame), 2, 0, 1});
    }
    ASSERT_EQ(listed().size(), 1u);
    const uint32_t head = listed()[0];
    EXPECT_FLOAT_EQ(rdf(head), 5 * dt) << "the head moved at 1 a second";
    const std::vector<uint32_t> chain = chain_order(head);
    ASSERT_EQ(chain.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(rdf(chain[k]), past[k]) << k;
        EXPECT_EQ(rdf(chain[k] + 4), 2.0f) << k;
    }
    EXPECT_EQ(rd32(head + Particle::kChainLast), chain[2]);
    ReferenceRandom r = reference();
    for (int i = 0; i < 6; i++) r.next();
    EXPECT_EQ(seed(), r.seed) << "the head's six draws only";
}

// The beam spawner with the beam rebuild on a draw-kind-3 emitter: after the
// interval the segments are laid out again between head and end with fresh
// offsets, the last one unmoved.
TEST_F(HandlerEndToEnd, BeamLaidOutAgain) {
    const uint32_t spawn = bank_record(type_id_of_block(kBeamSpawnerBlock), 0, 0x00031D90,
                                       {0, 0, 0, 1, 1, 1, 8, 0, 0, 9, 1, 1, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f});
    wr32(spawn + 0x50, 4);
    const uint32_t rebuild = bank_record(type_id_of_block(kBeamRebuildBlock), 0, 0x000338C0,
                                         {-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f, 0.5f});
    const uint32_t age_test = bank_record(3000, 0, 0x00034C70, {100});
    wr32(emitter_ + Emitter::kSpawnRecord, spawn);
    wr32(emitter_ + Emitter::kUpdate1Record, rebuild);
    wr32(emitter_ + Emitter::kParticleRecord, age_test);
    set_flags(3);
    set_rate(4, 1);
    vavodo_test::ImagePlanter().f32(0x0018AC9C, 0.5f);  // KW
    const float dt = 0.25f;
    step_emitter(dt);  // the beam, no rebuild yet (timer 0.25)
    ASSERT_EQ(listed().size(), 1u);
    const uint32_t head = listed()[0];
    const std::vector<uint32_t> chain = chain_order(head);
    ASSERT_EQ(chain.size(), 3u);
    const Vec4 end = vec(chain[2] + Particle::kPosition), middle = vec(chain[0] + Particle::kPosition);
    ReferenceRandom r = reference();
    for (int i = 0; i < 12; i++) r.next();  // six for the points, three for each segment but the last
    EXPECT_EQ(seed(), r.seed);
    step_emitter(dt);  // timer 0.5: rebuilt
    EXPECT_EQ(rdf(head + Particle::kRebuildTimer), 0.0f);
    EXPECT_EQ(vec(chain[2] + Particle::kPosition), end) << "the last segment sits on the end";
    EXPECT_NE(vec(chain[0] + Particle::kPosition), middle) << "a fresh offset";
    const Vec4 h = vec(head + Particle::kPosition);
    for (int k = 1; k <= 2; k++) {
        const Vec4 at = vec(chain[k - 1] + Particle::kPosition);
        for (int i = 0; i < 3; i++) {
            const double line = h[i] + (end[i] - h[i]) * (k / 3.0);
            EXPECT_GE(at[i], line - 0.25 - 1e-5) << k << "," << i;
            EXPECT_LE(at[i], line + 0.25 + 1e-5) << k << "," << i;
        }
    }
    for (int i = 0; i < 6; i++) r.next();
    EXPECT_EQ(seed(), r.seed) << "three draws for each segment but the last";
}

}  // namespace
}  // namespace handler_test
