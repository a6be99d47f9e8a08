// The particle pool: the takes with their draws (scripted, and once through
// the game's generator with the seed compared), the spawn forms' frame and
// mirror fields, the bare take and the give-back with chains.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "effect_builder.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using P = fx::EffectParticle;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// Guest address of the float each colour byte is multiplied by; SetUp plants 0.5, so a byte of 110
// counts as 55.
constexpr uint32_t kColourFactor = 0x170A60;
// The generator's state word and the factor that turns its low 31 bits into a fraction; only the
// test that runs the real generator plants them.
constexpr uint32_t kSeed = 0x1D80A0, kRandomScale = 0x184BAC;

// Lays out one emitter with its parameter block over a freshly built free pool. A test adjusts the
// parameters, scripts the random fractions the takes will consume, calls a take routine through
// take(), then reads back the particle, the emitter, the free list and the statistics words. The
// number of draws is checked as well as the values, because an extra or missing draw would shift
// each fraction after it.
class ParticlePool : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        build_free_pool();
        emitter = heap(EffectEmitter::kBytes);
        params = heap(0x80);
        wr32(emitter + EffectEmitter::kParams, params);
        // A recognisable old head and a nonzero count, so a take must show that it links the new
        // record in front and adds one (7 to 8) rather than overwriting either.
        wr32(emitter + EffectEmitter::kFirstParticle, 0x0BADF00D);
        wr16(emitter + EffectEmitter::kParticleCount, 7);
        ImagePlanter().roles().f32(kColourFactor, 0.5f);  // the mirror threshold at 0.625
        const uint8_t a[4] = {10, 20, 30, 40}, b[4] = {110, 120, 130, 140};
        // B exceeds A by 100 in all four channels, so one shared draw shows up as the same rise in
        // each.
        for (uint32_t c = 0; c < 4; c++) {
            wr8(params + EmitterParams::kColourA + c, a[c]);
            wr8(params + EmitterParams::kColourB + c, b[c]);
        }
        wrf(params + EmitterParams::kSizeMin, 1.5f);
        wrf(params + EmitterParams::kSizeMax, 3.5f);
        wrf(params + EmitterParams::kLifeMin, 2.0f);
        wrf(params + EmitterParams::kLifeMax, 6.0f);
        // The low byte of word k is 0x11 x k, so a particle's frame texture byte tells which frame
        // it was taken from: 0x22 means frame 2.
        for (uint32_t k = 0; k < 8; k++) wr32(EmitterParams::frame(params, k), 0xA0B0C000 + 0x11 * k);
    }

    // Scripted random fractions, one x87 push per call.
    void script(std::vector<double> values) {
        draws_ = std::move(values);
        // A new fake starts with an empty call list, so both the script index and draws() count
        // from the latest script() call.
        random_.emplace(0x000F8980, 0);
        random_->body([this](const FakeCall&) {
            const size_t i = random_->calls.size() - 1;
            // A draw past the end of the script gives 0.0 and is still counted, so the draws()
            // check reveals it.
            vavodo_fpush(i < draws_.size() ? draws_[i] : 0.0);
            // The fraction travels on the x87 stack; the two registers get a filler value that is
            // no part of the result.
            g_eax = g_ecx = 0x1234;
        });
    }
    size_t draws() const { return random_ ? random_->calls.size() : 0; }

    // The emitter goes in ecx and the age as raw float bits in the one stack argument, which the
    // routine pops itself. Returns the record's address, or 0 when the pool is empty.
    uint32_t take(uint32_t routine, float age = 0.375f) {
        return GuestCall(routine).ecx(emitter).args({vavodo_bits(age)}).pops(4).result(Result::Eax).run().eax;
    }

    uint32_t emitter = 0, params = 0;

private:
    std::vector<double> draws_;
    std::optional<FakeFn> random_;
};

// Size is 1.5 + 2 x 0.25 = 2, and the lifespan is 2 + 4 x 0.75 = 5 from the third draw. All four
// colour channels share the second draw.
TEST_F(ParticlePool, TakeDrawsSizeColourAndLifespanInOrder) {
    script({0.25, 0.25, 0.75});
    const uint32_t q = take(0x0003B140, 0.375f);
    ASSERT_EQ(q, particle(0));
    EXPECT_EQ(draws(), 3u);
    EXPECT_EQ(rd32(q + P::kLink), 0x0BADF00Du);  // the emitter's old head
    EXPECT_EQ(rd32(emitter + EffectEmitter::kFirstParticle), q);
    EXPECT_EQ(rd16(emitter + EffectEmitter::kParticleCount), 8);
    EXPECT_EQ(rdf(q + P::kSize), 2.0f);
    EXPECT_EQ(rdf(q + P::kBaseSize), 2.0f);
    // Each byte x 0.5, then A + (B - A) x 0.25.
    EXPECT_EQ(rdf(q + P::kColour + 0), 17.5f);
    EXPECT_EQ(rdf(q + P::kColour + 4), 22.5f);
    EXPECT_EQ(rdf(q + P::kColour + 8), 27.5f);
    EXPECT_EQ(rdf(q + P::kColour + 12), 32.5f);
    EXPECT_EQ(rdf(q + P::kBaseAlpha), 32.5f);
    EXPECT_EQ(rdf(q + P::kAge), 0.375f);
    EXPECT_EQ(rdf(q + P::kLifespan), 5.0f);
    EXPECT_EQ(rd32(g_fx_free_particles), particle(1));
    EXPECT_EQ(rd32(stat_word(stats::kTaken)), 1u);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 1u);
}

// With both bounds at 2.5 the range is zero, so even a draw of 0.9375 adds nothing.
TEST_F(ParticlePool, EqualSizesGiveThatSizeWhateverTheDraw) {
    wrf(params + EmitterParams::kSizeMin, 2.5f);
    wrf(params + EmitterParams::kSizeMax, 2.5f);
    script({0.9375, 0.5, 0.5});
    const uint32_t q = take(0x0003B140);
    EXPECT_EQ(rdf(q + P::kSize), 2.5f);
    EXPECT_EQ(rdf(q + P::kBaseSize), 2.5f);
}

TEST_F(ParticlePool, TheLastFreeRecordThenNothing) {
    // The last record's link is 0, so starting the list there leaves exactly one record to take.
    wr32(g_fx_free_particles, particle(4095));
    script({0.5, 0.5, 0.5});
    EXPECT_EQ(take(0x0003B140), particle(4095));
    EXPECT_EQ(rd32(g_fx_free_particles), 0u);
    EXPECT_EQ(take(0x0003B140), 0u);
    EXPECT_EQ(take(0x0003B330), 0u);
    EXPECT_EQ(take(0x0003B410), 0u);
    // Still the three draws of the one successful take: a failed take uses no randomness and
    // leaves the statistics and the emitter's count alone.
    EXPECT_EQ(draws(), 3u);
    EXPECT_EQ(rd32(stat_word(stats::kTaken)), 1u);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 1u);
    EXPECT_EQ(rd16(emitter + EffectEmitter::kParticleCount), 8);
    const GuestCallResult bare = GuestCall(0x00036CE0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(bare.eax, 0u);
}

TEST_F(ParticlePool, BareTakeKeepsTheLink) {
    const uint32_t q = GuestCall(0x00036CE0).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(q, particle(0));
    // The link still names the next free record, unlike the emitter takes, which replace it with
    // the emitter's old head.
    EXPECT_EQ(rd32(q + P::kLink), particle(1));
    EXPECT_EQ(rd32(g_fx_free_particles), particle(1));
    EXPECT_EQ(rd32(stat_word(stats::kTaken)), 1u);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 1u);
}

// The low byte of the flags is the frame count and the higher bits choose the behaviour. With
// 0x404 and a draw of 0.6, trunc(0.6 x 4) = 2, hence texture byte 0x22. A count of 1 needs no
// draw, while a count of 0 with random start still uses one.
TEST_F(ParticlePool, SpawnTakeDrawsTheStartFrameAsTheFrameFlagsAsk) {
    const struct {
        const char* name;
        uint32_t frame_flags;
        double frame_draw;  // < 0: no draw for the frame
        uint8_t texture, start;
    } cases[] = {
        {"count 0", 0x000, -1, 0x00, 0},
        {"count 0, random start", 0x400, 0.5, 0x00, 0},  // trunc(0.5 x 0) = 0
        {"count 1, random start", 0x401, -1, 0x00, 0},
        {"count 4, no bits", 0x004, -1, 0x00, 0},
        {"count 4, random start", 0x404, 0.6, 0x22, 2},
        {"count 4, no animation", 0x104, 0.99, 0x33, 3},
        {"count 4, stop at last", 0x204, -1, 0x00, 0},
        {"count 4, cross-fade", 0x804, -1, 0x00, 0},
        {"count 255, random start", 0x4FF, 0.0, 0x00, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> draws_planned = {0.5, 0.5, 0.5};
        // The frame's draw comes fourth, after size, colour and lifespan.
        if (c.frame_draw >= 0) draws_planned.push_back(c.frame_draw);
        script(draws_planned);
        wr32(params + EmitterParams::kFrameFlags, c.frame_flags);
        const uint32_t q = take(0x0003B330);
        ASSERT_NE(q, 0u);
        EXPECT_EQ(draws(), draws_planned.size());
        EXPECT_EQ(rd8(q + P::kFrameTexture), c.texture);
        EXPECT_EQ(rd8(q + P::kStartFrame), c.start);
        EXPECT_EQ(rd8(q + P::kMirrorX), 0);  // no mirror bits
        EXPECT_EQ(rd8(q + P::kMirrorY), 1);
    }
}

// X becomes 1 when its draw is above 0.625, while Y works the other way round and drops from 1 to
// 0. With both bits set X draws first: {0.1, 0.7} leaves X at 0 and clears Y. The neighbouring
// bits 0x08000 and 0x40000 cause no draw.
TEST_F(ParticlePool, MirrorsCompareTheirDrawWithTheThreshold) {
    const struct {
        uint32_t flags;
        std::vector<double> mirror_draws;
        uint8_t x, y;
    } cases[] = {
        {0x10000, {0.7}, 1, 1},      {0x10000, {0.625}, 0, 1},  // at the threshold: not above
        {0x20000, {0.7}, 0, 0},      {0x20000, {0.625}, 0, 1},
        {0x30000, {0.7, 0.1}, 1, 1}, {0x30000, {0.1, 0.7}, 0, 0},
        {0x08000, {}, 0, 1},         {0x40000, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.mirror_draws.size());
        std::vector<double> planned = {0.5, 0.5, 0.5};
        planned.insert(planned.end(), c.mirror_draws.begin(), c.mirror_draws.end());
        script(planned);
        wr32(params + EmitterParams::kFlags, c.flags);
        const uint32_t q = take(0x0003B330);
        ASSERT_NE(q, 0u);
        EXPECT_EQ(draws(), planned.size());
        EXPECT_EQ(rd8(q + P::kMirrorX), c.x);
        EXPECT_EQ(rd8(q + P::kMirrorY), c.y);
    }
}

TEST_F(ParticlePool, TheGeneratorAdvancesOncePerDraw) {
    // The real generator: five draws (size, colour, life, frame, one mirror).
    ImagePlanter().f32(kRandomScale, 0.5f / 2147483648.0f).u32(kSeed, 0x13572468);
    // Eight frames with the random start bit; together with the single mirror bit set next, this
    // brings the draws to five.
    wr32(params + EmitterParams::kFrameFlags, 0x408);
    wr32(params + EmitterParams::kFlags, 0x10000);
    uint32_t seed = 0x13572468;
    double r[5];
    for (double& v : r) {
        // Unsigned arithmetic wraps at 32 bits, and the whole word is carried on as the seed
        // although only its low 31 bits make the fraction.
        seed = seed * 435898247u + 938284287u;
        v = static_cast<double>(seed & 0x7FFFFFFF) * (0.5 / 2147483648.0);
    }
    const uint32_t q = take(0x0003B330);
    // The seeds agree only if the routine advanced the generator as often as this loop did.
    EXPECT_EQ(rd32(kSeed), seed);
    EXPECT_EQ(rdf(q + P::kSize), static_cast<float>(1.5 + 2.0 * r[0]));
    EXPECT_EQ(rdf(q + P::kLifespan), static_cast<float>(2.0 + 4.0 * r[2]));
    const uint32_t frame = static_cast<uint32_t>(r[3] * 8);
    EXPECT_EQ(rd8(q + P::kStartFrame), frame);
    EXPECT_EQ(rd8(q + P::kMirrorX), r[4] > 0.625 ? 1 : 0);
}

TEST_F(ParticlePool, FrameWordTakeCopiesTheFirstFrameWord) {
    wr32(EmitterParams::frame(params, 0), 0x44332211);
    script({0.5, 0.5, 0.5});
    const uint32_t q = take(0x0003B410);
    ASSERT_EQ(q, particle(0));
    EXPECT_EQ(draws(), 3u);
    // The word is stored little-endian, so its lowest byte 0x11 comes first; no frame is drawn,
    // hence three draws in all.
    EXPECT_EQ(rd8(q + 0x48), 0x11);
    EXPECT_EQ(rd8(q + 0x49), 0x22);
    EXPECT_EQ(rd8(q + 0x4A), 0x33);
    EXPECT_EQ(rd8(q + 0x4B), 0x44);
}

// Takes n bare records and makes the first a chain head over the others.
std::vector<uint32_t> chain(uint32_t members, int32_t count) {
    std::vector<uint32_t> r;
    // One more than members, since the head is taken too.
    for (uint32_t i = 0; i <= members; i++) {
        vavodo_call(sub_00036CE0, 0x00012345);
        r.push_back(g_eax);
    }
    for (uint32_t i = 0; i <= members; i++) wr32(r[i] + P::kChainNext, i < members ? r[i + 1] : 0);
    // The count is set apart from the real length so that a test can make the two disagree.
    wr32(r[0] + P::kChainCount, static_cast<uint32_t>(count));
    return r;
}

// Kinds 1 and 3 give back the head and then up to count members, ending early at a 0 link; the
// other kinds give back the head alone. Three members with a count of 2 return 3 records, and a
// count of 0 or -1 returns just the head.
TEST_F(ParticlePool, GiveBackReturnsChainsOfKindsOneAndThree) {
    const struct {
        uint32_t kind;
        uint32_t members;
        int32_t count;
        uint32_t back;  // records on the free list afterwards, from the head
    } cases[] = {
        {1, 3, 3, 4}, {3, 3, 3, 4}, {0, 3, 3, 1}, {2, 3, 3, 1}, {4, 3, 3, 1},
        {1, 2, 5, 3},  // the count beyond the chain: stops at the 0 link
        {1, 3, 2, 3},  {1, 3, 0, 1}, {1, 3, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " count " << c.count);
        // Rebuilt for each case, because the previous one cut the free list off and the statistics
        // are expected to start from zero.
        build_free_pool();
        const std::vector<uint32_t> r = chain(c.members, c.count);
        wr32(g_fx_free_particles, 0);  // only what comes back is on the list
        GuestCall(0x00036D00).args({r[0], c.kind}).pops(0).run();
        const std::vector<uint32_t> list = free_list();
        ASSERT_EQ(list.size(), c.back);
        // Members are pushed after the head: the last member given back is the head of the list.
        for (uint32_t i = 0; i < c.back; i++) EXPECT_EQ(list[i], r[c.back - 1 - i]);
        // Records not given back stay in use: with 4 taken and 3 returned, 1 remains. The taken
        // total does not go down.
        EXPECT_EQ(rd32(stat_word(stats::kInUse)), c.members + 1 - c.back);
        EXPECT_EQ(rd32(stat_word(stats::kTaken)), c.members + 1);
    }
}

TEST_F(ParticlePool, RecordsComeBackLastInFirstOut) {
    script({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    const uint32_t a = take(0x0003B140), b = take(0x0003B140);
    // Kind 0, so each call returns a single record whatever its chain fields hold.
    GuestCall(0x00036D00).args({a, 0}).pops(0).run();
    GuestCall(0x00036D00).args({b, 0}).pops(0).run();
    EXPECT_EQ(GuestCall(0x00036CE0).pops(0).result(Result::Eax).run().eax, b);
    EXPECT_EQ(GuestCall(0x00036CE0).pops(0).result(Result::Eax).run().eax, a);
}

}  // namespace
