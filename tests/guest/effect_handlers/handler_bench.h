// The effect handlers' bench: an emitter with its parameters, a handler
// record, a particle store served by fakes of the allocation routines, a
// recording fake of the matrix-vector routine, the game's seed planted and a
// reference generator for the draws the handlers make, and a driver that
// runs an emitter's slots as the emitter step does. For the transformers:
// a recording fake of the vector-matrix routine, the scene vector planted and
// copied by a fake of its getter, particles and chains built by hand.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/effect_handlers/handler_contract.h"
#include "guest/effect_handlers/transform_helpers.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace handler_test {

using effect_handlers::Emitter;
using effect_handlers::EmitterParams;
using effect_handlers::HandlerRecord;
using effect_handlers::Particle;
using vavodo_test::FakeCall;
using vavodo_test::FakeFn;

constexpr uint32_t kSeed = 0x001D80A0;
constexpr uint32_t kAllocate = 0x0003B330, kAllocatePlain = 0x0003B140, kAllocateFramed = 0x0003B410,
                   kTakeFree = 0x00036CE0, kTurn = 0x0002F710, kRandom = 0x000F8980, kWorld = 0x000FF200,
                   kSceneGetter = 0x0004DDC0;
constexpr uint32_t kSceneVector = 0x0040F9C8;
// The handler factory and its case-label tables: ids 1000.. and 2001.. name
// case blocks six bytes apart from the first block of each group.
constexpr uint32_t kFactory = 0x00036130, kSpawnerTable = 0x0003621C, kMoverTable = 0x00036248,
                   kSpawnerBlocks = 0x00036152, kMoverBlocks = 0x000361B4, kSpawnerIds = 11, kMoverIds = 12;
constexpr uint32_t kMeshMargin = 0x001709B4;  // M2
// Planted in every case: K0 (image 0.0), the scene-push scale and M2.
constexpr float kPlantedZero = 0.0625f, kPlantedSceneScale = 0.375f, kPlantedMargin = 0.3125f;
// An odd random scale (the image holds 2^-31): draws fall in [0, 0.75).
constexpr float kScale = 0.75f / 2147483648.0f;
constexpr uint32_t kStartSeed = 0x2468ACE1;
constexpr float kOddOne = 1.25f;  // K1 where a case plants it odd

// The game's generator, written out again, for the draws expected.
struct ReferenceRandom {
    uint32_t seed;
    float scale;
    double next() {
        seed = seed * 435898247u + 938284287u;
        return static_cast<double>(seed & 0x7FFFFFFFu) * static_cast<double>(scale);
    }
};

// One call of the matrix-vector fake: what it was handed.
struct Turn {
    uint32_t matrix_at, out, in, ra;
    std::array<float, 16> matrix;
    std::array<float, 3> input;
};

using Vec4 = std::array<float, 4>;

// The turbulent movers' velocity change as their description gives it:
// drag by dt k, three draws (z, y, then x) in the push box, w += 2 dt, the
// push (scale S[i] s) dt along the scene vector S. Not rounded where the
// routines round; compare with a float tolerance.
inline Vec4 turbulent_reference(Vec4 v, double dt, const Vec4& low, const Vec4& high, float k, float s,
                                const Vec4& scene, float scale, ReferenceRandom& r) {
    for (int i = 0; i < 4; i++) v[i] = static_cast<float>(v[i] + v[i] * (dt * k));
    const double rz = r.next() * (high[2] - low[2]), ry = r.next() * (high[1] - low[1]);
    const double rx = r.next() * (high[0] - low[0]);
    v[0] = static_cast<float>(v[0] + dt * (low[0] + rx));
    v[1] = static_cast<float>(v[1] + dt * (ry + low[1]));
    v[2] = static_cast<float>(v[2] + dt * (low[2] + rz));
    v[3] = static_cast<float>(v[3] + 2 * dt);
    for (int i = 0; i < 4; i++) v[i] = static_cast<float>(v[i] + static_cast<double>(scale) * scene[i] * s * dt);
    return v;
}

// Values where adding a product unrounded and adding it rounded to f32
// first differ: 1 + 2^-23 plus (1 + 2^-13) x (1 - 2^-13) 2^-24, which lies
// just below the halfway point unrounded and on it (rounding to even, up)
// once the product is rounded.
constexpr float kProbeBase = 1.0f + 0x1p-23f, kProbeRate = 1.0f + 0x1p-13f,
                kProbeStep = (1.0f - 0x1p-13f) * 0x1p-24f;
inline float add_unrounded(float base, float rate, float dt) {
    return static_cast<float>(base + static_cast<double>(rate) * dt);
}
inline float add_rounded(float base, float rate, float dt) {
    return static_cast<float>(base + static_cast<double>(static_cast<float>(static_cast<double>(rate) * dt)));
}

// One call of the vector-matrix fake: (out, vector, matrix) and what it read.
struct WorldCall {
    uint32_t out, vector, matrix_at, ra;
    Vec4 input;
    std::array<float, 16> matrix;
};

class HandlerBench : public vavodo_test::GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // A table case may run TearDown and SetUp again: everything afresh.
        turns.clear();
        freed.clear();
        fail_from = free_fail_from = 0;
        lifespan = 1000.0f;
        base_size = base_alpha = 0;
        plant_natural_one();
        vavodo_test::ImagePlanter().f32(effect_handlers::kRandomScale, kScale).u32(kSeed, kStartSeed);
        emitter_ = heap(Emitter::kBytes);
        params_ = heap(0x40);
        record_ = heap(0x100);  // the largest record layout reads up to +0x84
        wr32(emitter_ + Emitter::kParams, params_);
        set_matrix(kIdentity);
        make_store(16);
        allocate_ = std::make_unique<FakeFn>(kAllocate, 4);
        allocate_->body([this](const FakeCall& c) { allocate(c, false); });
        allocate_plain_ = std::make_unique<FakeFn>(kAllocatePlain, 4);
        allocate_plain_->body([this](const FakeCall& c) { allocate(c, false); });
        allocate_framed_ = std::make_unique<FakeFn>(kAllocateFramed, 4);
        allocate_framed_->body([this](const FakeCall& c) { allocate(c, true); });
        take_free_ = std::make_unique<FakeFn>(kTakeFree, 0);
        take_free_->body([this](const FakeCall&) {
            g_eax = free_fail_from != 0 && take_free_->count() >= free_fail_from ? 0 : next_record();
        });
        turn_ = std::make_unique<FakeFn>(kTurn, 8);
        turn_->body([this](const FakeCall& c) { turn(c); });
        world_calls.clear();
        world_ = std::make_unique<FakeFn>(kWorld, 12);
        world_->body([this](const FakeCall& c) { world(c); });
        scene_ = std::make_unique<FakeFn>(kSceneGetter, 0);
        scene_->args(1);
        scene_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wr32(c.arg(0) + 4 * i, rd32(kSceneVector + 4 * i));
            g_eax = c.arg(0);
            g_ecx = rd32(kSceneVector + 12);
            g_edx = rd32(kSceneVector + 8);
        });
        vavodo_test::ImagePlanter()
            .f32(effect_handlers::kZero, kPlantedZero)
            .f32(effect_handlers::kSceneScale, kPlantedSceneScale)
            .f32(kMeshMargin, kPlantedMargin);
    }
    void TearDown() override {
        allocate_.reset();
        allocate_plain_.reset();
        allocate_framed_.reset();
        take_free_.reset();
        turn_.reset();
        world_.reset();
        scene_.reset();
        GuestCodeTest::TearDown();
    }

    // A table case starts afresh: the guest machine, the bench and its fakes.
    void afresh() {
        TearDown();
        SetUp();
    }
    void set_accumulator(float v) { wrf(emitter_ + Emitter::kSpawnAccumulator, v); }

    // K1 at the image's value: the cases check the worked numbers
    // (the interval 1/rate, the path step d/count, V.w = 2); the formula
    // cases plant it odd with plant_odd_one().
    static void plant_natural_one() { vavodo_test::ImagePlanter::natural().f32(effect_handlers::kOne, 1.0f); }
    static void plant_odd_one() { vavodo_test::ImagePlanter().f32(effect_handlers::kOne, kOddOne); }
    static float one() { return rdf(effect_handlers::kOne); }

    // The store of `n` particle records the allocation fakes hand out in
    // order; each allocation fake answers 0 from call `fail_from` on (1 = the
    // first call; 0 = never).
    void make_store(uint32_t n) {
        store_ = heap(Particle::kBytes * n);
        store_count_ = n;
        handed_out = 0;
    }
    uint32_t particle(uint32_t k) const { return store_ + Particle::kBytes * k; }
    uint32_t fail_from = 0;
    uint32_t free_fail_from = 0;  // the same for the free-list take
    uint32_t handed_out = 0;  // records taken from the store
    float lifespan = 1000.0f;  // what the allocation fakes give each particle
    float base_size = 0, base_alpha = 0;  // and as size and alpha, with their base values

    // Emitter, parameters and record set-up.
    void set_rate(uint16_t rate, uint16_t cap) {
        wr16(params_ + EmitterParams::kRate, rate);
        wr16(params_ + EmitterParams::kCap, cap);
    }
    void set_flags(uint32_t flags) { wr32(params_ + EmitterParams::kFlags, flags); }
    void set_matrix(const std::array<float, 16>& m) {
        for (int i = 0; i < 16; i++) wrf(emitter_ + Emitter::kMatrix + 4 * i, m[i]);
    }
    void set_vec(uint32_t at, const Vec4& v) {
        for (int i = 0; i < 4; i++) wrf(at + 4 * i, v[i]);
    }
    Vec4 vec(uint32_t at) const {
        return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)};
    }
    void set_record_floats(uint32_t offset, std::initializer_list<float> v) {
        uint32_t at = record_ + offset;
        for (float f : v) {
            wrf(at, f);
            at += 4;
        }
    }
    float accumulator() const { return rdf(emitter_ + Emitter::kSpawnAccumulator); }
    uint16_t live() const { return rd16(emitter_ + Emitter::kParticleCount); }
    // The emitter's particles from the list head, newest first.
    std::vector<uint32_t> listed() const {
        std::vector<uint32_t> out;
        for (uint32_t p = rd32(emitter_ + Emitter::kFirstParticle); p != 0 && out.size() <= store_count_;
             p = rd32(p + Particle::kLink))
            out.push_back(p);
        return out;
    }

    // One handler call as the emitter step makes it: (emitter, record, third).
    void call_handler(uint32_t routine, uint32_t third, uint32_t record = 0) {
        vavodo_icall_args(routine, 0x0003ACD1, {emitter_, record ? record : record_, third});
    }
    // The emitter step's slot sequence for one frame: the spawn slot and
    // the update slots that are set with dt, then for each particle age +=
    // dt and the particle slot, unlinking the particle on a nonzero low byte.
    void step_emitter(float dt) {
        for (uint32_t slot : {Emitter::kSpawnRecord, Emitter::kUpdate1Record, Emitter::kUpdate2Record}) {
            const uint32_t record = rd32(emitter_ + slot);
            if (record != 0) call_handler(rd32(record + HandlerRecord::kRoutine), vavodo_bits(dt), record);
        }
        const uint32_t test = rd32(emitter_ + Emitter::kParticleRecord);
        uint32_t link_at = emitter_ + Emitter::kFirstParticle;
        for (uint32_t p = rd32(link_at); p != 0; p = rd32(link_at)) {
            wrf(p + Particle::kAge, vavodo_f32(static_cast<double>(rdf(p + Particle::kAge)) + dt));
            call_handler(rd32(test + HandlerRecord::kRoutine), p, test);
            if ((g_eax & 0xFF) != 0) {
                wr32(link_at, rd32(p + Particle::kLink));
                wr16(emitter_ + Emitter::kParticleCount, static_cast<uint16_t>(live() - 1));
                freed.push_back(p);
            } else {
                link_at = p + Particle::kLink;
            }
        }
    }

    // A particle of the emitter's list, appended at its end (the list then
    // runs in the order the test made them).
    uint32_t live_particle(const Vec4& position, const Vec4& velocity, float size = 0) {
        const uint32_t p = next_record();
        EXPECT_NE(p, 0u) << "the store is spent";
        set_vec(p + Particle::kPosition, position);
        set_vec(p + Particle::kVelocity, velocity);
        wrf(p + Particle::kSize, size);
        uint32_t link_at = emitter_ + Emitter::kFirstParticle;
        while (rd32(link_at) != 0) link_at = rd32(link_at) + Particle::kLink;
        wr32(link_at, p);
        wr16(emitter_ + Emitter::kParticleCount, static_cast<uint16_t>(live() + 1));
        return p;
    }
    // Segments of `head`'s chain at the positions given, linked as the
    // chained spawners link them: first +0x4C, last +0x50, count +0x54;
    // each segment's previous +0x48 and next +0x4C.
    std::vector<uint32_t> chain(uint32_t head, std::initializer_list<Vec4> positions) {
        std::vector<uint32_t> segments;
        for (const Vec4& at : positions) {
            const uint32_t s = next_record();
            EXPECT_NE(s, 0u) << "the store is spent";
            set_vec(s + Particle::kPosition, at);
            wr32(s + Particle::kChain0, segments.empty() ? 0 : segments.back());
            if (!segments.empty()) wr32(segments.back() + Particle::kChain1, s);
            segments.push_back(s);
        }
        wr32(head + Particle::kChain1, segments.empty() ? 0 : segments.front());
        wr32(head + Particle::kChain2, segments.empty() ? 0 : segments.back());
        wr32(head + Particle::kChainCount, static_cast<uint32_t>(segments.size()));
        return segments;
    }
    // The chain of `head` from its first segment along the next words.
    std::vector<uint32_t> chain_order(uint32_t head) const {
        std::vector<uint32_t> out;
        for (uint32_t s = rd32(head + Particle::kChainNext); s != 0 && out.size() <= store_count_;
             s = rd32(s + Particle::kChainNext))
            out.push_back(s);
        return out;
    }
    void set_scene_vector(const Vec4& v) { set_vec(kSceneVector, v); }
    void set_bounds(const Vec4& low, const Vec4& high) {
        set_vec(emitter_ + Emitter::kBoundsMin, low);
        set_vec(emitter_ + Emitter::kBoundsMax, high);
    }
    // min x, y, z, max x, y, z.
    std::array<float, 6> bounds() const {
        std::array<float, 6> b{};
        for (uint32_t c = 0; c < 3; c++) {
            b[c] = rdf(emitter_ + Emitter::kBoundsMin + 4 * c);
            b[3 + c] = rdf(emitter_ + Emitter::kBoundsMax + 4 * c);
        }
        return b;
    }
    // A particle moved from (position, velocity) over dt, the mover's
    // velocity change applied by `change`: the particle's words as expected
    // (to a float's tolerance), the box grown by its world position +- `r`.
    template <class Change>
    void expect_moved(uint32_t p, const Vec4& position, const Vec4& velocity, double dt, Change change, float r,
                      std::array<float, 6>& box) {
        Vec4 x = position;
        for (int i = 0; i < 4; i++) x[i] = static_cast<float>(position[i] + velocity[i] * dt);
        const Vec4 v = change(velocity);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(rdf(p + Particle::kPosition + 4 * i), x[i]) << i;
            EXPECT_FLOAT_EQ(rdf(p + Particle::kVelocity + 4 * i), v[i]) << i;
        }
        for (int c = 0; c < 3; c++) {
            box[c] = std::min(box[c], x[c] - r);
            box[3 + c] = std::max(box[3 + c], x[c] + r);
        }
    }

    // A transformer's call through the checked call: pops 0, no result.
    void transform(uint32_t routine, float dt) {
        vavodo_test::GuestCall(routine)
            .args({emitter_, record_, vavodo_bits(dt)})
            .pops(0)
            .result(vavodo_test::Result::None)
            .run();
    }

    // The handler factory's two case-label tables planted rotated (the
    // spawners' by 4, the movers' by 7): no type id names its own case
    // block, so a factory that ignored its tables would answer another
    // routine than the one the test expects.
    static void plant_factory_tables() {
        vavodo_test::ImagePlanter tables;
        for (uint32_t i = 0; i < kSpawnerIds; i++)
            tables.u32(kSpawnerTable + 4 * i, kSpawnerBlocks + 6 * ((i + 4) % kSpawnerIds));
        for (uint32_t i = 0; i < kMoverIds; i++)
            tables.u32(kMoverTable + 4 * i, kMoverBlocks + 6 * ((i + 7) % kMoverIds));
    }
    // The type id whose planted table word names the case block `block`.
    static uint16_t type_id_of_block(uint32_t block) {
        for (uint32_t i = 0; i < kSpawnerIds; i++)
            if (rd32(kSpawnerTable + 4 * i) == block) return static_cast<uint16_t>(1000 + i);
        for (uint32_t i = 0; i < kMoverIds; i++)
            if (rd32(kMoverTable + 4 * i) == block) return static_cast<uint16_t>(2001 + i);
        ADD_FAILURE() << "no table word names the case block " << block;
        return 0;
    }
    // The record's routine word as the bank loader fills it: the factory
    // called with the record's type id and variant; returns the word.
    static uint32_t resolve_routine(uint32_t record) {
        const uint32_t type = rd16(record + HandlerRecord::kTypeId), variant = rd16(record + HandlerRecord::kVariant);
        const uint32_t routine = vavodo_test::GuestCall(kFactory)
                                     .args({type, variant})
                                     .pops(0)
                                     .result(vavodo_test::Result::Eax)
                                     .run()
                                     .eax;
        wr32(record + HandlerRecord::kRoutine, routine);
        return routine;
    }

    ReferenceRandom reference() const { return {kStartSeed, kScale}; }
    uint32_t seed() const { return rd32(kSeed); }

    static constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    uint32_t emitter_ = 0, params_ = 0, record_ = 0, store_ = 0, store_count_ = 0;
    std::unique_ptr<FakeFn> allocate_, allocate_plain_, allocate_framed_, take_free_, turn_, world_, scene_;
    std::vector<Turn> turns;
    std::vector<WorldCall> world_calls;
    std::vector<uint32_t> freed;  // particles step_emitter gave back

private:
    // ecx = the emitter, (age): the next record linked at the head, counted,
    // its age and lifespan set; 0 from call fail_from on.
    void allocate(const FakeCall& call, bool framed) {
        g_eax = 0;
        const size_t calls = allocate_->count() + allocate_plain_->count() + allocate_framed_->count();
        if (fail_from != 0 && calls >= fail_from) return;
        const uint32_t p = next_record();
        if (p == 0) return;
        const uint32_t e = call.ecx;
        wr32(p + Particle::kLink, rd32(e + Emitter::kFirstParticle));
        wr32(e + Emitter::kFirstParticle, p);
        wr16(e + Emitter::kParticleCount, static_cast<uint16_t>(rd16(e + Emitter::kParticleCount) + 1));
        wr32(p + Particle::kAge, call.arg(0));
        wrf(p + Particle::kLifespan, lifespan);
        wrf(p + Particle::kSize, base_size);
        wrf(p + Particle::kBaseSize, base_size);
        wrf(p + Particle::kAlpha, base_alpha);
        wrf(p + Particle::kBaseAlpha, base_alpha);
        if (framed) wr32(p + Particle::kChain0, rd32(rd32(e + Emitter::kParams) + EmitterParams::kFrameWord));
        g_eax = p;
    }
    uint32_t next_record() {
        if (handed_out == store_count_) return 0;
        return particle(handed_out++);
    }
    // ecx = M, (out, in): out = (in.x, in.y, in.z, 1) x M, row vectors, in
    // double and stored as f32; eax = out.
    void turn(const FakeCall& call) {
        Turn t{call.ecx, call.arg(0), call.arg(1), call.ra, {}, {}};
        for (int i = 0; i < 16; i++) t.matrix[i] = rdf(t.matrix_at + 4 * i);
        for (int i = 0; i < 3; i++) t.input[i] = rdf(t.in + 4 * i);
        const double v[4] = {t.input[0], t.input[1], t.input[2], 1.0};
        for (int c = 0; c < 4; c++) {
            double sum = 0;
            for (int r = 0; r < 4; r++) sum += v[r] * t.matrix[4 * r + c];
            wrf(t.out + 4 * c, static_cast<float>(sum));
        }
        turns.push_back(t);
        g_eax = t.out;
    }
    // (out, vector, matrix): out = vector x matrix, row vectors, in double
    // and stored as f32; the vector read whole first; eax = out.
    void world(const FakeCall& call) {
        WorldCall w{call.arg(0), call.arg(1), call.arg(2), call.ra, {}, {}};
        for (int i = 0; i < 4; i++) w.input[i] = rdf(w.vector + 4 * i);
        for (int i = 0; i < 16; i++) w.matrix[i] = rdf(w.matrix_at + 4 * i);
        for (int c = 0; c < 4; c++) {
            double sum = 0;
            for (int r = 0; r < 4; r++) sum += static_cast<double>(w.input[r]) * w.matrix[4 * r + c];
            wrf(w.out + 4 * c, static_cast<float>(sum));
        }
        world_calls.push_back(w);
        g_eax = w.out;
    }
};

}  // namespace handler_test
