// The sky set-up: the layer set taken (at most three layers), the slots'
// scales and zeroed offsets, the dome grid's vertices and indices with the
// image constants planted odd, the face textures, the sky box's view.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/sky.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using text::CloudLayer;
using text::CloudLayerSet;
using text::Sky;
using text::SkyConstants;

namespace VAVODO_TEST_FILE {

// Drives the sky set-up routines and reads back the globals and buffers they leave in guest
// memory. SetUp puts fakes where the code creates its two buffers, locks them and prepares
// textures, so the vertices and indices land in the test heap where the tests can find them. set()
// builds a layer set, setup() passes it on with a radius, and the tests then check the Sky words,
// the recorded fake calls and the grid of 17 by 17 vertices. The fakes have to be in place before
// a routine is called.
class SkySetupTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        vb_ = std::make_unique<FakeFn>(0x000DFEC0, 0);
        vb_->args(3).body([this](const FakeCall& c) { make_buffer(c); });
        ib_ = std::make_unique<FakeFn>(0x000DFF20, 0);
        ib_->args(3).body([this](const FakeCall& c) { make_buffer(c); });
        lock_ = std::make_unique<FakeFn>(0x001191B0, 8);
        // Answers with the data pointer that make_buffer stored at header + 4, so the code writes
        // to the same memory the tests read through the header.
        lock_->body([](const FakeCall& c) { g_eax = rd32(c.arg(0) + 4); });
        prepare_ = std::make_unique<FakeFn>(0x000E2140, 0);
        prepare_->args(2).returns_eax(1);
    }
    // Argument 0 is the size in bytes, argument 1 the address that receives the new header.
    void make_buffer(const FakeCall& c) {
        const uint32_t header = heap(20), data = heap(c.arg(0));
        wr32(header + 4, data);
        wr32(c.arg(1), header);
    }
    // count is the word the code reads, layers the number of records really written, so a count of
    // -1 can still have records behind it. The scales and images differ by layer, so a slot filled
    // from the wrong entry shows.
    uint32_t set(int32_t count, uint32_t layers) {
        const uint32_t s = heap(4 + 32 * layers);
        wr32(s, static_cast<uint32_t>(count));
        for (uint32_t k = 0; k < layers; k++) {
            const uint32_t l = CloudLayerSet::layer(s, k);
            wrf(l + CloudLayer::kUScale, 1.5f + k);
            wrf(l + CloudLayer::kVScale, 2.5f + k);
            wr32(l + CloudLayer::kImage, 0x00E00000 + 0x1000 * k);
        }
        return s;
    }
    void setup(uint32_t s, float radius) {
        GuestCall(0x0003C400).args({s, std::bit_cast<uint32_t>(radius)}).run();
    }
    // Two reads lead to the data: the global holds the header, whose +4 word holds the vertices. A
    // row is 17 vertices of 28 bytes, so vertex(1, 0) lies 476 bytes in.
    uint32_t vertex(uint32_t r, uint32_t c) const { return rd32(rd32(Sky::kGridVertices) + 4) + 28 * (17 * r + c); }
    std::unique_ptr<FakeFn> vb_, ib_, lock_, prepare_;
};

TEST_F(SkySetupTest, NoSetStoresZeroAndNothingElse) {
    // Planted non-zero so that the zero read back must come from the call; the scale and scroll
    // are planted to show that they keep their values.
    wr32(Sky::kLayerSet, 0x1234);
    wrf(Sky::kUScale, 9.0f);
    wrf(Sky::kUScroll, 0.25f);
    setup(0, 8.0f);
    EXPECT_EQ(rd32(Sky::kLayerSet), 0u);
    EXPECT_EQ(vb_->calls.size() + ib_->calls.size() + prepare_->calls.size(), 0u);
    EXPECT_EQ(rdf(Sky::kUScale), 9.0f);
    EXPECT_EQ(rdf(Sky::kUScroll), 0.25f);
}

TEST_F(SkySetupTest, SlotsAndLayerTextures) {
    // prepared is the count held between 0 and 3: -1 prepares nothing, 4 prepares three and logs
    // the surplus.
    struct Case {
        int32_t count;
        uint32_t prepared;
        bool logged;
    } cases[] = {{-1, 0, false}, {0, 0, false}, {1, 1, false}, {3, 3, false}, {4, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        prepare_->calls.clear();
        // Dirties the v scrolls again, since the pass before has left them at zero.
        for (uint32_t k = 0; k < 3; k++) wrf(Sky::kVScroll + 4 * k, 0.5f);
        const uint32_t s = set(c.count, 4);
        testing::internal::CaptureStderr();
        setup(s, 8.0f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(Sky::kLayerSet), s);
        for (uint32_t k = 0; k < 3; k++) {
            // Whatever the count, the three slots take entries 0 to 2.
            EXPECT_EQ(rdf(Sky::kUScale + 4 * k), 1.5f + k);
            EXPECT_EQ(rdf(Sky::kVScale + 4 * k), 2.5f + k);
            // Compared as bits, so a negative zero would fail too.
            EXPECT_EQ(rd32(Sky::kUScroll + 4 * k), 0u);
            EXPECT_EQ(rd32(Sky::kVScroll + 4 * k), 0u);
        }
        ASSERT_EQ(prepare_->calls.size(), c.prepared);
        for (uint32_t k = 0; k < c.prepared; k++)
            EXPECT_EQ(prepare_->calls[k].args, (std::vector<uint32_t>{0x00E00000 + 0x1000 * k, 0x00E00000 + 0x1000 * k}));
        EXPECT_EQ(log.find("[SKY] 4 cloud layers: first 3 used") != std::string::npos, c.logged) << log;
        ASSERT_FALSE(vb_->calls.empty());
        // 17 * 17 vertices of 28 bytes make 8092; 574 indices of 2 bytes make 1148.
        EXPECT_EQ(vb_->calls.back().args, (std::vector<uint32_t>{8092, Sky::kGridVertices, 0}));
        EXPECT_EQ(ib_->calls.back().args, (std::vector<uint32_t>{1148, Sky::kGridIndices, 0}));
    }
}

// One strip covers the grid: 16 rows of 34 indices, plus 15 joins of 2 between them, make 574.
TEST_F(SkySetupTest, IndexStrip) {
    setup(set(1, 1), 8.0f);
    const uint32_t at = rd32(rd32(Sky::kGridIndices) + 4);
    std::vector<uint16_t> idx(574);
    for (uint32_t k = 0; k < 574; k++) idx[k] = rd16(at + 2 * k);
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 4), (std::vector<uint16_t>{0, 17, 1, 18}));
    EXPECT_EQ(idx[32], 16);
    EXPECT_EQ(idx[33], 33);
    // The join repeats the last index of row 0 (33) and the first of row 1 (17). The triangles
    // across it have no area, and an even number of extra indices keeps the winding of the next
    // row.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 34, idx.begin() + 40), (std::vector<uint16_t>{33, 17, 17, 34, 18, 35}));
    // The last pair ends rows 15 and 16: 15 * 17 + 16 = 271 and 16 * 17 + 16 = 288.
    EXPECT_EQ(idx[572], 271);
    EXPECT_EQ(idx[573], 288);
    EXPECT_EQ(rd16(at + 2 * 574), 0);  // nothing past the list
}

struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

void expect_vertex(uint32_t p, const V& w) {
    EXPECT_EQ(rdf(p), w.x);
    EXPECT_EQ(rdf(p + 4), w.y);
    // z alone gets a tolerance, as its expected value may come from a square root; the others are
    // binary fractions that a float holds exactly.
    EXPECT_FLOAT_EQ(rdf(p + 8), w.z);
    EXPECT_EQ(rd32(p + 12), w.colour);
    EXPECT_EQ(rdf(p + 16), w.u);
    EXPECT_EQ(rdf(p + 20), w.v);
    EXPECT_EQ(rdf(p + 24), 1.0f);
}

TEST_F(SkySetupTest, DomeWithTheImageValues) {
    ImagePlanter::natural().roles();  // A = 1, B = 0: the grid is the square from (-S, S) to (S, -S)
    ImagePlanter().f32(SkyConstants::kC, 16.0f).f32(SkyConstants::kD, 16.0f);
    setup(set(1, 1), 8.0f);
    // Height is the radius less the distance from the axis: a corner is 8 * sqrt(2) away, so z is
    // about -3.31.
    const float rim = 8.0f - 8.0f * std::sqrt(2.0f);
    SCOPED_TRACE("centre, corners");
    expect_vertex(vertex(8, 8), {0, 0, 8, 0xFFFFFFFF, 0.5f, 0.5f});
    expect_vertex(vertex(0, 0), {-8, 8, rim, 0x00FFFFFF, 0, 0});
    expect_vertex(vertex(0, 16), {8, 8, rim, 0x00FFFFFF, 1, 0});
    expect_vertex(vertex(16, 16), {8, -8, rim, 0x00FFFFFF, 1, 1});
    // At distance S from the axis: z = 0 = B, not above it.
    expect_vertex(vertex(8, 0), {-8, 0, 0, 0x00FFFFFF, 0, 0.5f});
    // One column in, the distance is 7, so z = 1 lies above B and the top colour byte becomes FF.
    expect_vertex(vertex(8, 1), {-7, 0, 1, 0xFFFFFFFF, 0.0625f, 0.5f});
}

TEST_F(SkySetupTest, DomeWithOddConstants) {
    ImagePlanter().roles();  // A = 1.25, B = 0.125
    // Unequal C and D tell the two directions apart: a = 1.25 / 10 is the step along a row, d =
    // 1.25 / 20 the step from row to row.
    ImagePlanter().f32(SkyConstants::kC, 10.0f).f32(SkyConstants::kD, 20.0f);  // a = 0.125, d = 0.0625
    setup(set(1, 1), 8.0f);
    expect_vertex(vertex(0, 0), {-8, 8, static_cast<float>(8 - std::sqrt(128.0)), 0x00FFFFFF, 0, 0});
    // x = -8 + 16 * 0.125 = -6. B enters as 0.125 * 0.125 = 0.015625, which is v here and also
    // what y gains over 8; with B = 0 both vanish.
    expect_vertex(vertex(0, 1), {-6, 8.015625f, static_cast<float>(8 - std::sqrt(36 + 8.015625 * 8.015625)), 0x00FFFFFF,
                                 0.125f, 0.015625f});
    expect_vertex(vertex(1, 0), {-8, 7, static_cast<float>(8 - std::sqrt(113.0)), 0x00FFFFFF, 0.0078125f, 0.0625f});
    expect_vertex(vertex(1, 1), {-5.4990234375f, 7.01953125f,
                                 static_cast<float>(8 - std::sqrt(5.4990234375 * 5.4990234375 + 7.01953125 * 7.01953125)),
                                 0x00FFFFFF, 0.1640625f, 0.08203125f});
}

TEST_F(SkySetupTest, FaceTexturesAndTheView) {
    const uint32_t table = heap(24);
    // Zero entries between the images check that empty faces are skipped without ending the walk:
    // the second prepare call has to be face 2.
    const uint32_t faces[6] = {0x00E10000, 0, 0x00E20000, 0, 0, 0x00E30000};
    for (uint32_t i = 0; i < 6; i++) wr32(table + 4 * i, faces[i]);
    GuestCall(0x0003CFD0).args({table}).run();
    ASSERT_EQ(prepare_->calls.size(), 3u);
    EXPECT_EQ(prepare_->calls[1].args, (std::vector<uint32_t>{0x00E20000, 0x00E20000}));
    EXPECT_EQ(rd32(Sky::kFaceTable), table);
    GuestCall(0x0003D000).args({0x00ABC000, std::bit_cast<uint32_t>(512.5f)}).run();
    EXPECT_EQ(rd32(Sky::kView), 0x00ABC000u);
    EXPECT_EQ(rdf(Sky::kDistance), 512.5f);
}

TEST_F(SkySetupTest, InnerEntriesAreUnreached) { expect_unreached({0x0003C576, 0x0003CE70, 0x0003CEC4}); }

}  // namespace
