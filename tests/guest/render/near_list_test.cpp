// The near-list insert as one table: appends while count and max allow,
// then the search for the smallest stored distance below the start value
// and its replacement by a nearer candidate; NaN distances, a NaN start,
// candidates that differ only in w, and a max above the three pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "guest/render/render_records.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::LightActor;
using render::NearList;
using render::RenderRecordSet;

namespace VAVODO_TEST_FILE {

// Calls the insert at 0x00022CB0 on a list built in test memory and compares the list's words
// afterwards. A list keeps a count, two global words and three pairs of a record address and a
// distance; the insert takes the list in ecx, then a point, an actor and a maximum. A count below
// the maximum leads to an append, otherwise to a search of the stored pairs that begins from the
// planted start value. The words next to the pairs are preset and read back, so a store at a wrong
// index shows up.
constexpr uint32_t kSearchStart = 0x00170618;
constexpr float kStart = 50.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kP[4] = {1.0f, 2.0f, 3.0f, 1.0f};

// The actor is shifted along x alone, so its distance from the point is exactly the number given
// here. The default w equals the point's own w.
struct Candidate {
    float distance;  // along x from p
    uint32_t slot;
    float w = 1.0f;
};
struct Case {
    const char* name;
    int32_t count;
    float dists[3];
    int32_t max;
    std::vector<Candidate> candidates;
    int32_t count_after;
    uint32_t slots_after[3];  // stored records as slots; 20 + k where pair k was not written
    float dists_after[3];
    // A stored distance must lie below this value to be chosen at all, so a full list of 60 and 70
    // under a start of 50 stays unchanged however near the candidate is.
    float start = kStart;
};

class NearListInsert : public GuestCodeTest {};

TEST_F(NearListInsert, AppendsThenReplacesTheSmallestBelowTheStart) {
    // Take [5, 10] with 3.0: 5 is below 50 and becomes the smallest, 10 is not below 5, and 3 is
    // below 5, so pair 0 is replaced. With 5.0 or 7.0 the last comparison fails and nothing is
    // written. The comparisons are strict, which is why the first of two equal minima wins, and
    // any comparison with a NaN is false, which gives the three NaN rows their results.
    const Case cases[] = {
        {"empty list, max 2: two appends, the third searched", 0, {0, 0, 0}, 2,
         {{3.0f, 5}, {4.0f, 6}, {1.0f, 7}}, 2, {7, 6, 22}, {1.0f, 4.0f, 0}},
        {"[5, 10] with 3.0 replaces the smallest", 2, {5, 10, 0}, 2, {{3.0f, 9}}, 2, {9, 21, 22}, {3.0f, 10, 0}},
        {"[5, 10] with 7.0", 2, {5, 10, 0}, 2, {{7.0f, 9}}, 2, {20, 21, 22}, {5, 10, 0}},
        {"[5, 10] with exactly 5.0", 2, {5, 10, 0}, 2, {{5.0f, 9}}, 2, {20, 21, 22}, {5, 10, 0}},
        {"[4, 4, 9] with 1.0: the lower of equal minima", 3, {4, 4, 9}, 3, {{1.0f, 9}}, 3, {9, 21, 22}, {1, 4, 9}},
        {"every distance above the start", 2, {60, 70, 0}, 2, {{1.0f, 9}}, 2, {20, 21, 22}, {60, 70, 0}},
        {"a distance equal to the start", 2, {kStart, 70, 0}, 2, {{1.0f, 9}}, 2, {20, 21, 22}, {kStart, 70, 0}},
        {"candidates differing only in w", 0, {0, 0, 0}, 3, {{3.0f, 5, 1.0f}, {3.0f, 6, 1e30f}}, 2, {5, 6, 22},
         {3.0f, 3.0f, 0}},
        {"count 1, max 2 appends (last room)", 1, {8, 0, 0}, 2, {{2.0f, 9}}, 2, {20, 9, 22}, {8, 2, 0}},
        {"count 1, max 1 is full", 1, {8, 0, 0}, 1, {{2.0f, 9}}, 1, {9, 21, 22}, {2, 0, 0}},
        {"count 2, max 3 appends", 2, {8, 7, 0}, 3, {{2.0f, 9}}, 3, {20, 21, 9}, {8, 7, 2}},
        {"three pairs, max 2 searches two", 3, {8, 7, 6}, 2, {{1.0f, 9}}, 3, {20, 9, 22}, {8, 1, 6}},
        {"three pairs, max 3 searches three", 3, {8, 7, 6}, 3, {{1.0f, 9}}, 3, {20, 21, 9}, {8, 7, 1}},
        {"max 0 chooses nothing", 0, {0, 0, 0}, 0, {{1.0f, 9}}, 0, {20, 21, 22}, {0, 0, 0}},
        {"a NaN distance is never chosen", 2, {kNaN, 5, 0}, 2, {{1.0f, 9}}, 2, {20, 9, 22}, {kNaN, 1, 0}},
        {"a NaN candidate never replaces", 2, {5, 10, 0}, 2, {{kNaN, 9}}, 2, {20, 21, 22}, {5, 10, 0}},
        {"a NaN start chooses nothing", 2, {5, 10, 0}, 2, {{1.0f, 9}}, 2, {20, 21, 22}, {5, 10, 0}, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted again for each row, because a row may bring its own start value.
        ImagePlanter().f32(kSearchStart, c.start);
        const uint32_t list = heap(NearList::kBytes + 4);
        wr32(list + NearList::kCount, static_cast<uint32_t>(c.count));
        wr32(list + NearList::kGlobal1, 0x1111);
        wr32(list + NearList::kGlobal2, 0x2222);
        for (uint32_t k = 0; k < 3; k++) {
            // Records 20 to 22 mark the pairs as unwritten; no candidate uses these slots, so a
            // replaced record can be told from one left alone.
            wr32(list + NearList::kRecords + 4 * k, RenderRecordSet::record(20 + k));
            wrf(list + NearList::kDistances + 4 * k, c.dists[k]);
        }
        wr32(list + NearList::kBytes, 0xEEEEEEEE);
        for (const Candidate& cand : c.candidates) {
            const uint32_t a = heap(0x300);
            // The w term works out to cand.w itself, since the point's w is 1. In the row with
            // 1e30 the stored distance must still be 3.0, so w takes no part in it.
            const float pos[4] = {kP[0] + cand.distance, kP[1], kP[2], kP[3] + cand.w - 1.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(a + game_object::kPosition + 4 * k, pos[k]);
            wr32(a + LightActor::kIndex, cand.slot);
            // Six four-byte arguments, which the callee removes itself: 24 bytes.
            GuestCall(0x00022CB0)
                .ecx(list)
                .args({vavodo_bits(kP[0]), vavodo_bits(kP[1]), vavodo_bits(kP[2]), vavodo_bits(kP[3]), a,
                       static_cast<uint32_t>(c.max)})
                .pops(24)
                .result(Result::None)
                .run();
        }
        EXPECT_EQ(rd32(list + NearList::kCount), static_cast<uint32_t>(c.count_after));
        EXPECT_EQ(rd32(list + NearList::kGlobal1), 0x1111u);
        EXPECT_EQ(rd32(list + NearList::kGlobal2), 0x2222u);
        for (uint32_t k = 0; k < 3; k++) {
            // The address is spelled out as base plus 848 bytes per slot instead of going through
            // record(), so the helper that planted the records is checked as well.
            EXPECT_EQ(rd32(list + NearList::kRecords + 4 * k), 0x001E7820u + 848 * c.slots_after[k]) << k;
            const float d = rdf(list + NearList::kDistances + 4 * k);
            // A NaN is unequal to itself, so EXPECT_EQ would fail even where the NaN was rightly
            // kept.
            if (std::isnan(c.dists_after[k]))
                EXPECT_TRUE(std::isnan(d)) << k;
            else
                EXPECT_EQ(d, c.dists_after[k]) << k;
        }
        EXPECT_EQ(rd32(list + NearList::kBytes), 0xEEEEEEEEu);
    }
}

// The products, sums and root round to single precision at each step.
TEST_F(NearListInsert, DistanceRoundsEachStep) {
    ImagePlanter().f32(kSearchStart, kStart);
    const uint32_t list = heap(NearList::kBytes), a = heap(0x300);
    // The squares are 2805625, 27050401 and 252004. Above 2^24 floats are two apart, so 27050401
    // becomes 27050400; adding 2805625 gives 29856025, which becomes 29856024, and adding 252004
    // gives 30108028. The two roots are neighbouring floats, so the comparison below has to be
    // exact.
    const float pos[3] = {-1675.0f, -5201.0f, -502.0f};
    for (uint32_t k = 0; k < 3; k++) wrf(a + game_object::kPosition + 4 * k, pos[k]);
    wr32(a + LightActor::kIndex, 0xFFFFFFFF);
    GuestCall(0x00022CB0).ecx(list).args({0, 0, 0, 0, a, 3}).pops(24).result(Result::None).run();
    // The squares sum to 30108030 exactly but to 30108028 in single
    // precision, whose root rounds to 5487.078125 (the exact sum's root
    // rounds to 5487.0786).
    EXPECT_EQ(rdf(list + NearList::kDistances), 5487.078125f);
    EXPECT_EQ(rd32(list + NearList::kRecords), 0x001E7820u - 848) << "index -1, 32-bit wrap";
}

// Callers pass 2 or 3; a larger max reads only the three pairs (logged).
TEST_F(NearListInsert, MaxAboveThreeReadsOnlyThePairs) {
    ImagePlanter().f32(kSearchStart, kStart);
    const uint32_t list = heap(NearList::kBytes + 4), a = heap(0x300);
    // Count 3 is below max 4, yet no append may follow: a fourth distance would land on the word
    // at kBytes. The search takes 6, the smallest of the three, and replaces it with 1.0. Had 0.5
    // been read too, 1.0 would not be below it and nothing would change.
    wr32(list + NearList::kCount, 3);
    const float dists[3] = {8, 7, 6};
    for (uint32_t k = 0; k < 3; k++) wrf(list + NearList::kDistances + 4 * k, dists[k]);
    wrf(list + NearList::kBytes, 0.5f);  // would win if it were read as a fourth distance
    wrf(a + game_object::kPosition, 1.0f);
    wr32(a + LightActor::kIndex, 4);
    testing::internal::CaptureStderr();
    GuestCall(0x00022CB0).ecx(list).args({0, 0, 0, 0, a, 4}).pops(24).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LIGHT] near list searched with max 4"), std::string::npos) << log;
    EXPECT_EQ(rdf(list + NearList::kDistances + 8), 1.0f);
    EXPECT_EQ(rd32(list + NearList::kRecords + 8), RenderRecordSet::record(4));
    EXPECT_EQ(rdf(list + NearList::kBytes), 0.5f);
}

// A negative count would append before the pairs: refused, logged.
TEST_F(NearListInsert, NegativeCountIsRefused) {
    ImagePlanter().f32(kSearchStart, kStart);
    // The list starts four bytes into its block, so the word before it can be preset and checked.
    // The word at kDistances - 4 is where index -1 would put the distance.
    const uint32_t list = heap(NearList::kBytes + 8) + 4, a = heap(0x300);
    wr32(list + NearList::kCount, 0xFFFFFFFF);
    wr32(list - 4, 0x5A5A5A5A);
    wr32(list + NearList::kDistances - 4, 0x5A5A5A5A);
    testing::internal::CaptureStderr();
    GuestCall(0x00022CB0).ecx(list).args({0, 0, 0, 0, a, 3}).pops(24).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LIGHT] near list"), std::string::npos) << log;
    EXPECT_EQ(rd32(list + NearList::kCount), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(list - 4), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(list + NearList::kDistances - 4), 0x5A5A5A5Au);
}

}  // namespace
