// The two line checks over a scripted world query: the look from a sender
// to an object (its query record, the retry from the other side after a
// miss, bit 30 when the last query hits) and the probe along an object's
// size record (no record, no hit, an unmarked element, the angle limit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "combat_bench.h"
#include "runtime/guest_math.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Both are exact binary fractions, so a sum such as 102 + 0.75 = 102.75 is exact in a float and
// the tests can compare with EXPECT_EQ.
constexpr float kLift = 0.75f, kDrop = 0.3125f;
constexpr double kLimit = -0.3125;  // the normaliser scales to the planted 1.25: -0.25 x 1.25

class LineChecks : public combat_test::CombatBench {
protected:
    void SetUp() override {
        // The base bench must be up before the constants are planted and the fakes are installed.
        CombatBench::SetUp();
        ImagePlanter().f32(0x00170444, kLift).f32(0x0018AC9C, kDrop).f64(0x0017AFF0, kLimit);
        query = std::make_unique<FakeFn>(0x000699C0, 0);
        // Each call logs the first four floats of the record it was given, then answers into that
        // same record: the hit byte at +0x6C, the element at +0x64 and two result floats at +0x4C
        // and +0x50.
        query->args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            std::vector<float> start;
            for (uint32_t k = 0; k < 4; k++) start.push_back(rdf(q + 4 * k));
            starts.push_back(start);
            // Taken after the push, so the first query reads answers[0]. A query past the end of
            // the script counts as a miss, not as an out-of-range read.
            const size_t n = starts.size() - 1;
            const bool h = n < answers.size() && answers[n];
            wr8(q + 0x6C, h ? 1 : 0);
            // A miss writes element 0 whatever the test has planted.
            wr32(q + 0x64, h ? element : 0);
            wrf(q + 0x4C, result[0]);
            wrf(q + 0x50, result[1]);
        });
        profile = std::make_unique<FakeFn>(0x000E6080, 0);
    }
    std::unique_ptr<FakeFn> query, profile;
    // Grows by one entry per query and its size picks the next answer, so a test that scripts
    // several cases has to clear it between them.
    std::vector<std::vector<float>> starts;
    std::vector<bool> answers;
    uint32_t element = 0;
    float result[2] = {0, 0};
};

TEST_F(LineChecks, LookFromTheSenderToTheObject) {
    const struct {
        const char* name;
        std::vector<bool> answers;
        size_t queries;
        bool blocked;
    } cases[] = {
        {"clear line, clear retry", {false, false}, 2, false},
        {"hit on the first", {true}, 1, true},
        {"miss, then a hit on the retry", {false, true}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would go on reading answers at index 2 and see nothing but
        // misses.
        starts.clear();
        answers = c.answers;
        const uint32_t s = sender(), target = sender(), brain = heap(0x100);
        wr32(s + 0x494, brain);
        // At 0.5 the cosine (about 0.878) and the sine (about 0.479) differ and neither is zero,
        // so a swapped axis or sign shows up in the start.
        wrf(s + game_object::kHeading, 0.5f);
        wrf(target + game_object::kPosition, 130.0f);
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | 3u << 9 | 27u);
        wr32(m + message::kSender, s);
        wr32(m + 0x14, target);
        // Built inside the loop so that its count starts from zero in each case.
        FakeFn mark(0x00055C70, 4);
        GuestCall(0x000BC340).ecx(handler(27)).args({m}).pops(4).run();
        EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u) << "the one-shot record tested";
        ASSERT_EQ(query->count(), c.queries);
        ASSERT_EQ(mark.count(), c.blocked ? 1u : 0u);
        if (c.blocked) {
            EXPECT_EQ(mark.calls[0].ecx, brain + 0x20);
            // The argument is the bit's number, 30, not a mask.
            EXPECT_EQ(mark.calls[0].arg(0), 30u);
        }
        // The fake outlives the case, and the count above is compared per case.
        query->calls.clear();
        // The first start: raised, then moved by (-cos h, sin h).
        const double h = 0.5f;
        // The sender stands at (100, 101, 102, 103). With heading 0.5 the start is near (99.122,
        // 101.479); the sum is made in double and rounded once, which the exact comparison depends
        // on.
        EXPECT_EQ(starts[0][0], static_cast<float>(100.0f - rc_cos(h)));
        EXPECT_EQ(starts[0][1], static_cast<float>(101.0f + rc_sin(h)));
        EXPECT_EQ(starts[0][2], 102.0f + kLift);
        // The fourth component is raised by kOne from the sender's own 103, not set to kOne.
        EXPECT_EQ(starts[0][3], 103.0f + kOne);
        if (c.queries == 2) {
            // The retry adds twice the cosine to the already rounded first start, so x goes from
            // 100 - cos h to about 100 + cos h, the other side of the sender. The fourth component
            // also loses kDrop.
            EXPECT_EQ(starts[1][0], static_cast<float>(starts[0][0] + 2.0 * rc_cos(h)));
            EXPECT_EQ(starts[1][3], 103.0f + kOne - kDrop);
        }
    }
}

TEST_F(LineChecks, QueryRecordOfTheLook) {
    const uint32_t s = sender(), target = sender(), brain = heap(0x100);
    wr32(s + 0x494, brain);
    wrf(target + game_object::kPosition, 130.0f);
    const uint32_t m = heap(0xA0);
    wr32(m + message::kSender, s);
    wr32(m + 0x14, target);
    FakeFn mark(0x00055C70, 4);
    std::vector<uint32_t> words;
    // Replaces the scripted body, so starts and answers play no part here. It copies the record
    // before writing the hit, and that hit keeps the retry from running.
    query->body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 0x4C; k += 4) words.push_back(rd32(c.arg(0) + k));
        wr8(c.arg(0) + 0x6C, 1);
    });
    GuestCall(0x000BC340).ecx(handler(27)).args({m}).pops(4).run();
    // 0x4C bytes are 19 words, so this also proves there was exactly one query; a second would
    // have made 38.
    ASSERT_EQ(words.size(), 19u);
    // End minus start from the raised positions, before the start moved.
    EXPECT_EQ(words[8], vavodo_bits(30.0f));
    // Only the target's x was changed, to 130, so the difference is 130 - 100 = 30 in x and 0 in
    // y.
    EXPECT_EQ(words[9], vavodo_bits(0.0f));
    EXPECT_EQ(words[0x38 / 4], s);
    EXPECT_EQ(words[0x3C / 4], target);
    EXPECT_EQ(words[0x40 / 4], 0x0080008Bu);
    EXPECT_EQ(words[0x44 / 4], 4u);
    EXPECT_EQ(words[0x48 / 4], 4u);
    // The end point sits at +0x10 and keeps the target's own x; only the start is shifted by the
    // heading.
    EXPECT_EQ(words[4], vavodo_bits(130.0f));
}

TEST_F(LineChecks, ProbeAlongTheSizeRecord) {
    const uint32_t marked = heap(0x100), unmarked = heap(0x100);
    wr8(marked + 0x4C, 2);
    // 0xFD is every bit except bit 1, and the marked element has bit 1 alone, so the pair shows
    // that this single bit decides.
    wr8(unmarked + 0x4C, 0xFD);
    const struct {
        const char* name;
        bool size, hit;
        uint32_t element;
        float r0, r1;
        uint8_t answer;
    } cases[] = {
        {"no size record", false, true, marked, -1, 0, 0},
        {"no hit", true, false, marked, -1, 0, 0},
        {"no element", true, true, 0, -1, 0, 0},
        {"unmarked element", true, true, unmarked, -1, 0, 0},
        {"below the limit", true, true, marked, -0.5f, 0, 1},
        {"at the limit", true, true, marked, -0.25f, 0, 0},
        {"above the limit", true, true, marked, 0.5f, 0, 0},
    };
    // The first four rows use -1, which would pass the limit, so each fails for its one missing
    // condition. In the last three only the result changes: -0.5 x 1.25 = -0.625 is below -0.3125
    // and answers 1, while -0.25 x 1.25 equals the limit and answers 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        query->calls.clear();
        answers = {c.hit};
        starts.clear();
        element = c.element;
        result[0] = c.r0;
        result[1] = c.r1;
        const uint32_t o = heap(0x300), size = heap(0x40);
        if (c.size) wr32(o + 0x160, size);
        wrf(size + 0x0C, 2.0f);
        wrf(size + 0x14, 2.0f);  // offset (4, 0, 0, 0): unit (1, 0) exactly
        wrf(o + 0x140, 1.0f);
        wrf(o + 0x148, 2.0f);
        // Added to the height: the start's third component is 2.0 + 0.5 = 2.5.
        wrf(o + 0x2AC, 0.5f);
        const GuestCallResult r = GuestCall(0x000BC540).args({o}).pops(0).result(Result::Al).run();
        // The answer comes back in al, so the upper bits of eax are masked off.
        EXPECT_EQ(r.eax & 0xFF, c.answer);
        ASSERT_EQ(query->count(), c.size ? 1u : 0u);
        // With no size record the query is not made at all, so starts is empty and must not be
        // indexed.
        if (!c.size) continue;
        EXPECT_EQ(starts[0][0], 1.0f);
        EXPECT_EQ(starts[0][2], 2.5f);
        EXPECT_EQ(starts[0][3], kOne);
    }
}

}  // namespace
