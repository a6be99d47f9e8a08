// The blade sweep over planted weapon records and part lists: the sample
// positions along the blade, the two pose transforms with their listed
// return addresses, the hits a scripted box test reports, which are stored
// and which is reported, the no-hit cases, and more than ten hits kept to
// the ten the tables hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat_bench.h"
#include "runtime/log_once.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr float kNoHit = combat_test::CombatBench::kMinusOne;
constexpr uint32_t kMinLength = 0x001702FC;

class BladeSweep : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        fk = std::make_unique<Fakes>();
        ImagePlanter().f32(kMinLength, 0.5f);
        weapon = heap(0x100);
        wr32(weapon + 0x2F4, 77);
        // The pose now at the origin, the pose before one unit back along x.
        for (uint32_t r = 0; r < 4; r++)
            for (uint32_t c = 0; c < 4; c++) {
                wrf(weapon + 0x60 + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
                wrf(weapon + 0xA0 + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
            }
        wrf(weapon + 0xA0 + 48, -1.0f);
        box = heap(0xA0);
        wr32(box + attack_box::kWeapon, weapon);
        record = heap(0xB0);
        victim = heap(0x400);
        body = heap(0x100);
        wr32(victim + 0x3D0, body);
        parts = heap(0xA8 * 4);
        for (uint32_t i = 0; i < 4; i++) wr32(parts + 0xA8 * i + 0x60, 0x600 + i);
        identity = heap(64);
        for (uint32_t k = 0; k < 4; k++) wrf(identity + 20 * k, 1.0f);
        point = heap(16);
        direction = heap(16);
        fraction = heap(4);
        for (uint32_t k = 0; k < 16; k += 4) wr32(point + k, 0xAAAAAAAA), wr32(direction + k, 0xBBBBBBBB);

        fk->lookup.args(1).body([this](const FakeCall&) { g_eax = record_found ? record : 0; });
        fk->anim_set.returns_eax(0x7000);
        fk->list.body([this](const FakeCall& c) {
            wr16(c.arg(0), static_cast<uint16_t>(part_count));
            g_eax = part_count ? parts : 0;
        });
        fk->part_matrix.returns_eax(identity);
        fk->place.returns_eax(identity);
        // The point transform as documented: (x, y, z) times the matrix, w left.
        fk->transform.body([this](const FakeCall& c) {
            const uint32_t d = c.arg(0), s = c.arg(1), m = c.arg(2);
            sample_ys.push_back(rdf(s + 4));
            for (uint32_t j = 0; j < 3; j++) {
                const float v = rdf(s) * rdf(m + 4 * j) + rdf(s + 4) * rdf(m + 16 + 4 * j) +
                                rdf(s + 8) * rdf(m + 32 + 4 * j) + rdf(m + 48 + 4 * j);
                wrf(d + 4 * j, v);
            }
        });
        fk->segment.args(6).body([this](const FakeCall& c) {
            const uint32_t i = static_cast<uint32_t>(fk->segment.calls.size() - 1) % part_count;
            const auto it = hits.find({samples_seen(), i});
            if (it == hits.end()) {
                g_eax = 0;
                return;
            }
            wrf(c.arg(5), it->second);
            g_eax = 1;
        });
    }
    // The sample the box test is asked about (one per pair of transforms).
    uint32_t samples_seen() const { return static_cast<uint32_t>(fk->transform.calls.size() / 2 - 1); }
    void blade(float start, float end, int32_t n) {
        wrf(record + 0x44, start);
        wrf(record + 0x48, end);
        wr32(record + 0x4C, static_cast<uint32_t>(n));
    }
    double sweep(float best = 1.0f) {
        wrf(fraction, best);
        return GuestCall(0x000BA110)
            .args({box, victim, point, direction, fraction})
            .pops(20)
            .result(Result::X87)
            .run()
            .st0;
    }

    uint32_t weapon = 0, box = 0, record = 0, victim = 0, body = 0, parts = 0, identity = 0;
    uint32_t point = 0, direction = 0, fraction = 0;
    std::vector<float> sample_ys;  // the blade point of each transform
    bool record_found = true;
    uint32_t part_count = 2;
    std::map<std::pair<uint32_t, uint32_t>, float> hits;  // (sample, part) -> fraction
    // Built after the fixture's reset of the test overrides.
    struct Fakes {
        FakeFn lookup{0x0006DD70, 0}, anim_set{0x00026640, 0}, list{0x00025540, 4}, part_matrix{0x00026660, 4};
        FakeFn clear_box{0x0006AEE0, 0}, place{0x0006BA00, 8}, transform{0x000FF13D, 12}, segment{0x000DE380, 0};
        FakeFn profile_open{0x000E6080, 0};
    };
    std::unique_ptr<Fakes> fk;
};

TEST_F(BladeSweep, SamplesAlongTheBladeAndThePoseTransforms) {
    blade(2.0f, 10.0f, 3);
    EXPECT_EQ(sweep(), kNoHit);
    EXPECT_EQ(fk->lookup.calls[0].arg(0), 77u);
    EXPECT_EQ(fk->anim_set.calls[0].ecx, body);
    EXPECT_EQ(fk->list.calls[0].ecx, 0x7000u);
    // With the planted 1 of 1.25: the end first, the start last.
    const float ys[3] = {12.5f, 8.5f, 4.5f};
    ASSERT_EQ(fk->transform.count(), 6u);
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const FakeCall &now = fk->transform.calls[2 * k], &before = fk->transform.calls[2 * k + 1];
        EXPECT_EQ(now.ra, 0x000BA2AEu);
        EXPECT_EQ(now.arg(2), weapon + 0x60);
        EXPECT_EQ(before.ra, 0x000BA314u);
        EXPECT_EQ(before.arg(2), weapon + 0xA0);
        EXPECT_EQ(sample_ys[2 * k], ys[k]);
        EXPECT_EQ(sample_ys[2 * k + 1], ys[k]);
    }
    // Each part's box set up from its list entry and the entry's word +0x60.
    ASSERT_EQ(fk->place.count(), 6u);
    EXPECT_EQ(fk->place.calls[1].arg(0), parts + 0xA8);
    EXPECT_EQ(fk->place.calls[1].arg(1), 0x601u);
    EXPECT_EQ(fk->part_matrix.calls[1].arg(0), 1u);
    EXPECT_EQ(fk->segment.count(), 6u);
    EXPECT_EQ(fk->segment.calls[0].arg(2), 0u);
}

TEST_F(BladeSweep, StoredHitsAndTheOneReported) {
    const struct {
        const char* name;
        std::map<std::pair<uint32_t, uint32_t>, float> hits;
        float best_in;
        double part;           // reported, or kNoHit
        uint32_t sample;       // of the reported entry
        float fraction, best;  // its fraction; the best left
    } cases[] = {
        {"one", {{{1, 1}, 0.5f}}, 1.0f, 1, 1, 0.5f, 0.5f},
        {"two: the second", {{{0, 0}, 0.6f}, {{2, 1}, 0.4f}}, 1.0f, 1, 2, 0.4f, 0.4f},
        {"three: the second", {{{0, 1}, 0.9f}, {{1, 0}, 0.8f}, {{2, 1}, 0.7f}}, 1.0f, 0, 1, 0.8f, 0.7f},
        {"a better hit of the same sample", {{{0, 0}, 0.9f}, {{0, 1}, 0.5f}}, 1.0f, 1, 0, 0.5f, 0.5f},
        {"an equal one not stored", {{{0, 0}, 0.6f}, {{1, 0}, 0.6f}}, 1.0f, 0, 0, 0.6f, 0.6f},
        {"fraction 0 passed in", {{{0, 0}, 0.0f}, {{1, 1}, 0.5f}}, 0.0f, kNoHit, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->transform.calls.clear();
        fk->segment.calls.clear();
        hits = c.hits;
        blade(2.0f, 10.0f, 3);
        for (uint32_t k = 0; k < 16; k += 4) wr32(point + k, 0xAAAAAAAA), wr32(direction + k, 0xBBBBBBBB);
        EXPECT_EQ(sweep(c.best_in), c.part);
        EXPECT_EQ(rdf(fraction), c.best);
        if (c.part == kNoHit) {
            EXPECT_EQ(rd32(point), 0xAAAAAAAAu);
            continue;
        }
        // A = (-1, s, 0, 1) and the delta (1, 0, 0, 0): the point A + f delta.
        const float s = c.sample == 0 ? 12.5f : c.sample == 1 ? 8.5f : 4.5f;
        EXPECT_EQ(rdf(point), -1.0f + c.fraction);
        EXPECT_EQ(rdf(point + 4), s);
        EXPECT_EQ(rdf(point + 8), 0.0f);
        EXPECT_EQ(rdf(point + 12), 1.0f);
        EXPECT_EQ(rdf(direction), 1.0f) << "normalised";
        EXPECT_EQ(rdf(direction + 4), 0.0f);
    }
}

TEST_F(BladeSweep, NothingToTest) {
    const struct {
        const char* name;
        bool weapon, record;
        uint32_t parts;
        int32_t n;
        float min_length;
        std::string log;
        size_t boxes;
    } cases[] = {
        {"no weapon", false, true, 2, 3, 0.5f, "", 0},
        {"weapon id without a record", true, false, 2, 3, 0.5f, "[COMBAT] blade sweep: weapon id 77 has no record\n", 0},
        {"no parts", true, true, 0, 3, 0.5f, "", 0},
        {"no samples", true, true, 2, 0, 0.5f, "", 0},
        {"one sample: NaN", true, true, 2, 1, 0.5f, "", 0},
        {"segments too short", true, true, 2, 3, 1.0000001f, "", 0},
        {"segments just long enough", true, true, 2, 3, 1.0f, "", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vavodo_log_once_reset_for_tests();
        fk->segment.calls.clear();
        fk->transform.calls.clear();
        wr32(box + attack_box::kWeapon, c.weapon ? weapon : 0);
        record_found = c.record;
        part_count = c.parts;
        ImagePlanter().f32(kMinLength, c.min_length);
        blade(2.0f, 10.0f, c.n);
        hits = {{{0, 0}, 0.5f}, {{0, 1}, 0.5f}};
        testing::internal::CaptureStderr();
        const double r = sweep(c.boxes ? 0.25f : 1.0f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(r, kNoHit);
        EXPECT_EQ(fk->segment.count(), c.boxes);
        EXPECT_EQ(rd32(point), 0xAAAAAAAAu);
        EXPECT_EQ(rd32(direction), 0xBBBBBBBBu);
        EXPECT_EQ(rdf(fraction), c.boxes ? 0.25f : 1.0f);
    }
}

// Twelve samples each hitting nearer: ten stored, the best fraction the
// tenth's, the sixth entry reported, one log line.
TEST_F(BladeSweep, MoreThanTenHitsKeepTen) {
    part_count = 1;
    blade(0.0f, 11.0f, 12);
    for (uint32_t k = 0; k < 12; k++) hits[{k, 0}] = 0.9f - 0.05f * static_cast<float>(k);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sweep(), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[COMBAT] blade sweep: more than 10 hits, kept 10\n");
    EXPECT_EQ(rdf(fraction), 0.9f - 0.05f * 9.0f);
    // Sample 5 at s = 11 x (1.25 - 5/11) in single steps.
    const float t = 5.0f / 11.0f;
    EXPECT_EQ(rdf(point), -1.0f + (0.9f - 0.05f * 5.0f));
    EXPECT_EQ(rdf(point + 4), static_cast<float>(11.0 * (1.25 - static_cast<double>(t))));
}

}  // namespace
