// Model instance queries: part count, part transform, corner points, the
// float +0x114, the shadow part test, the light list copy and the two draw
// submissions (reached through their forwarders too).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/text/model_image.h"
#include "model_builder.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using text::ModelImage;
using text::ModelInstance;

namespace VAVODO_TEST_FILE {
using namespace text_test;

// Each test puts an image behind the instance and calls one query directly. Planting 1.25 where
// the guest keeps its 1.0 shows whether a comparison really reads that constant.
class ModelQueriesTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();  // 1.0 at 0x18AC38 is 1.25
        instance_ = heap(24);
    }
    // A loaded-looking image: part entries already addresses.
    uint32_t image(uint32_t count, uint32_t records, const PartSpec& part = PartSpec{}) {
        // Count and records are separate: the image can claim 33 parts and hold no record, or hold
        // two and claim one. That is enough for queries that look at the count or at a fixed table
        // entry.
        const uint32_t at = heap(model_image_bytes(records));
        build_model_image(at, std::vector<PartSpec>(records, part), count);
        // Turns the offsets left by the builder into addresses, as the queries follow the entries
        // directly.
        for (uint32_t j = 0; j < records; j++) wr32(at + ModelImage::part(j), rd32(at + ModelImage::part(j)) + at);
        wr32(instance_, at);
        return at;
    }
    uint32_t instance_ = 0;
};

// Entry 31 names a shadow part when it is not zero, except when the count is exactly 32: then it
// is the last ordinary part. 33 parts with the entry set answer yes again, so the exception is an
// equality and not a limit.
TEST_F(ModelQueriesTest, CountsAndShadowPartTest) {
    struct Case {
        uint32_t count, shadow;
        uint32_t al;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {1, 0x2000, 1}, {31, 0, 0}, {31, 1, 1}, {32, 0x2000, 0}, {33, 0x2000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " parts, entry 31 " << c.shadow);
        const uint32_t img = image(c.count, 0);
        wr32(img + ModelImage::kShadowPart, c.shadow);
        EXPECT_EQ(GuestCall(0x0003D9B0).ecx(instance_).result(Result::Eax).run().eax, c.count);
        const uint32_t eax = GuestCall(0x0003D990).ecx(instance_).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, c.al);
        // Only AL carries the answer. The upper bytes are left over from the image address, so a
        // caller must not test the whole register.
        EXPECT_EQ(eax & 0xFFFFFF00u, img & 0xFFFFFF00u);
    }
}

// A stored transform has four rows of three floats. The query widens it to 4 x 4 by adding the
// column 0, 0, 0, 1, which moves the translation 5, 6, 7 from floats 9 to 11 to floats 12 to 14.
TEST_F(ModelQueriesTest, PartTransform) {
    PartSpec part;
    const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    std::copy(t, t + 12, part.transform);
    const uint32_t out = heap(64);
    struct Case {
        uint32_t count;
        int32_t i;
        bool written;
    } cases[] = {{1, 0, true}, {1, 1, false}, {2, 1, true}, {2, 2, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.i << " of " << c.count);
        image(c.count, 2, part);
        // A different marker in each word, to prove that a refused index leaves the whole output
        // alone. The caller has to prepare the output itself for that case.
        for (uint32_t k = 0; k < 16; k++) wr32(out + 4 * k, 0xDEAD0000 + k);
        GuestCall(0x0003D9C0).ecx(instance_).args({static_cast<uint32_t>(c.i), out}).pops(8).run();
        const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        for (uint32_t k = 0; k < 16; k++) {
            if (c.written)
                EXPECT_EQ(rdf(out + 4 * k), want[k]) << k;
            else
                EXPECT_EQ(rd32(out + 4 * k), 0xDEAD0000 + k) << k;
        }
    }
}

TEST_F(ModelQueriesTest, CornerPointsFollowTheIndexTable) {
    const uint32_t img = image(1, 1);
    // Corner j holds 10j + w, so a value names both its corner and its component: 72 is the z of
    // corner 7.
    for (uint32_t j = 0; j < 8; j++)
        for (uint32_t w = 0; w < 4; w++) wrf(img + ModelImage::kCorners + 16 * j + 4 * w, 10.0f * j + w);
    const uint32_t order[8] = {7, 2, 5, 0, 3, 6, 1, 4};
    // A shuffled table, so that neither corners copied in storage order nor a built-in order would
    // pass.
    ImagePlanter().words(text::kCornerIndexTable, {7, 2, 5, 0, 3, 6, 1, 4});
    const uint32_t out = heap(128);
    GuestCall(0x0003DA30).ecx(instance_).args({out}).pops(4).run();
    for (uint32_t k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rdf(out + 16 * k), 10.0f * order[k]);
        EXPECT_EQ(rdf(out + 16 * k + 4), 10.0f * order[k] + 1);
        EXPECT_EQ(rdf(out + 16 * k + 8), 10.0f * order[k] + 2);
        // The fourth component is set to 1.0 and not copied: corner 7 stores 73 there.
        EXPECT_EQ(rdf(out + 16 * k + 12), 1.0f);
    }
}

// Both addresses give the same answer, the second by way of a forwarder. 37.25 is exact as a
// float, so the x87 value can be compared with ==.
TEST_F(ModelQueriesTest, RadiusOnTheX87Stack) {
    const uint32_t img = image(1, 0);
    wrf(img + ModelImage::kRadius, 37.25f);
    for (uint32_t at : {0x0003D980u, 0x0003D979u}) {
        const GuestCallResult r = GuestCall(at).ecx(instance_).result(Result::X87).run();
        EXPECT_EQ(r.st0, 37.25);
        EXPECT_EQ(r.eax, img);
    }
}

// The count is stored as given, even -1, while the copy loop treats it as signed and moves nothing
// for zero or less. The 0x55 words show where the copy stopped.
TEST_F(ModelQueriesTest, LightListCopy) {
    const uint32_t source = heap(16);
    for (uint32_t k = 0; k < 4; k++) wr32(source + 4 * k, 0xA0 + k);
    struct Case {
        int32_t n;
        uint32_t copied;
    } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        for (uint32_t k = 0; k < 4; k++) wr32(instance_ + ModelInstance::kLights + 4 * k, 0x55);
        GuestCall(0x0003D950).ecx(instance_).args({static_cast<uint32_t>(c.n), source}).pops(8).run();
        EXPECT_EQ(static_cast<int32_t>(rd32(instance_ + ModelInstance::kLightCount)), c.n);
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_EQ(rd32(instance_ + ModelInstance::kLights + 4 * k), k < c.copied ? 0xA0 + k : 0x55u) << k;
    }
}

// The fourth argument is compared with the planted 1.25. Below it the flags become just 8 and the
// caller's 0x31 is dropped; from 1.25 up they are 0x31 with bit 4 added, 0x35. A NaN is not below
// anything and so takes the second way.
TEST_F(ModelQueriesTest, SceneListSubmission) {
    FakeFn scene_object(0x00042AC0, 0);
    scene_object.args(3).returns_eax(0x003C3474);
    FakeFn builder(0x000503D0, 0);
    builder.args(14);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a4;
        uint32_t flags;
    } cases[] = {{1.0f, 8}, {1.2499999f, 8}, {1.25f, 0x31 | 4}, {2.0f, 0x31 | 4}, {nan, 0x31 | 4}};
    for (uint32_t at : {0x0003D8A0u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.a4);
            scene_object.calls.clear();
            builder.calls.clear();
            // The submission uses up the light list: the count must be zero afterwards, so lights
            // have to be set again before each submission.
            wr32(instance_ + ModelInstance::kLightCount, 5);
            std::vector<uint32_t> a(15);
            // Distinct words, so a swapped or repeated argument shows. Two are then replaced: the
            // float that is compared and the incoming flags.
            for (uint32_t k = 0; k < 15; k++) a[k] = 0x100 + k;
            a[3] = std::bit_cast<uint32_t>(c.a4);
            a[8] = 0x31;
            GuestCall call(at);
            call.ecx(instance_).pops(60);
            call.args({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14]});
            call.run();
            EXPECT_EQ(rd32(instance_ + ModelInstance::kLightCount), 0u);
            ASSERT_EQ(scene_object.calls.size(), 1u);
            EXPECT_EQ(scene_object.calls[0].args, (std::vector<uint32_t>{c.flags, a[13], a[14]}));
            ASSERT_EQ(builder.calls.size(), 1u);
            const FakeCall& b = builder.calls[0];
            // Arguments 4 to 8 reach the builder as the address of five words in a row. The last
            // of them is still the caller's 0x31, while the altered flags travel as an argument of
            // their own.
            const uint32_t block = b.arg(5);
            for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(rd32(block + 4 * k), a[4 + k]);
            // The eleventh argument is what the scene object call returned, so that call has to
            // come first.
            EXPECT_EQ(b.args, (std::vector<uint32_t>{instance_, a[0], a[1], a[2], a[3], block, a[9], a[10], a[11],
                                                     a[12], 0x003C3474, c.flags, a[13], a[14]}));
        }
    }
}

// The shorter form: arguments 4 to 7 are passed on as the address of four words, the others
// directly, and the light count is cleared here too.
TEST_F(ModelQueriesTest, SecondListSubmission) {
    FakeFn second(0x000505F0, 0);
    second.args(6);
    wr32(instance_ + ModelInstance::kLightCount, 2);
    GuestCall(0x0003D920).ecx(instance_).args({1, 2, 3, 4, 5, 6, 7, 8}).pops(32).run();
    EXPECT_EQ(rd32(instance_ + ModelInstance::kLightCount), 0u);
    ASSERT_EQ(second.calls.size(), 1u);
    const uint32_t block = second.calls[0].arg(4);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(block + 4 * k), 4 + k);
    EXPECT_EQ(second.calls[0].args, (std::vector<uint32_t>{instance_, 1, 2, 3, block, 8}));
}

TEST_F(ModelQueriesTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0003D9CB, 0x0003D9FA});
}

}  // namespace
