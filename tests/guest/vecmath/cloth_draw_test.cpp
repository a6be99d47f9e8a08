// The cloth draw: the state set once per frame (shader by fog, culling, the
// alpha test and its shadows, the transposed transform, the fog vector), the
// filters and texture of every patch, the view test, the vertices and the
// strip indices handed to the indexed draw, and the patches it skips.
#include <vector>

#include "cloth_fixture.h"
#include "guest/core/call_order.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace cloth_test {
namespace VAVODO_TEST_FILE {

// Runs the guest draw routine at 0x1F440 against fakes of the routines it calls, and compares what
// they received with values worked out in the tests. SetUp registers the fakes, which record their
// arguments or check them on the spot and answer from the fixture's members. A test then builds a
// module, fills its patches with patch_with, sets the fog switch or kDirty where they matter, and
// calls draw(). The module has to come first because it supplies the patch addresses; a new one
// replaces the old array, so one test can loop over several cases.
const uint32_t kFogSwitch = 0x4B817C, kDirty = 0x12418C;

struct StateWrite {
    uint32_t header, value;
};

// Holds copies of the index and vertex data, not only their addresses: the draw uses the same two
// buffers for every patch, so the contents have to be taken during the call.
struct Draw {
    uint32_t type, count, indices, vertices, stride;
    std::vector<uint16_t> index;
    std::vector<uint32_t> vertex;  // 6 words per vertex
};

class ClothDraw : public ClothTest {
protected:
    void SetUp() override {
        ClothTest::SetUp();
        order_ = std::make_unique<CallOrder>();
        order_->fake(0x000E1DE0, 0);
        order_->fake(0x000E1C10, 0, 0, [this](const FakeCall&) { g_eax = fog_mode_; });
        order_->fake(0x000E2000, 0, 0, [this](const FakeCall& c) { shader_ = c.arg(0); }).args(1);
        order_->fake(0x00114F20, 4).args(1);
        order_->fake(0x00114AF0, 0, 0, [this](const FakeCall& c) { states_.push_back({c.ecx, c.edx}); });
        order_->fake(0x0004EB20, 0, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, view_);
            g_eax = matrix_;
        });
        // The transpose is asked for in place (both pointers equal) on a 16-byte aligned copy of
        // the matrix. The fake leaves the words as they are, so the later load at 0x00116AA0 is
        // checked by address alone.
        order_->fake(0x000FF344, 8, 0, [this](const FakeCall& c) {
            transposed_ = c.arg(0);
            EXPECT_EQ(c.arg(1), c.arg(0));
            EXPECT_EQ(c.arg(0) % 16, 0u);
            for (uint32_t w = 0; w < 64; w += 4) EXPECT_EQ(rd32(c.arg(0) + w), rd32(matrix_ + w)) << w;
        }).args(2);
        order_->fake(0x00116AA0, 0, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 96u);
            EXPECT_EQ(c.edx, transposed_);
        });
        order_->fake(0x000E1C20, 0, 0, [this](const FakeCall&) { g_eax = fog_vector_; }).args(1);
        order_->fake(0x00116A40, 0, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 100u);
            // The fog vector has to arrive as a copy with the same four words, not as the pointer
            // that 0x000E1C20 answered.
            EXPECT_NE(c.edx, fog_vector_);
            for (uint32_t w = 0; w < 16; w += 4) EXPECT_EQ(rd32(c.edx + w), rd32(fog_vector_ + w));
            fog_loads_++;
        });
        // Reads the filter words and kDirty while the texture is being set, which proves that they
        // were written before this call and not merely by the end of the draw.
        order_->fake(0x00117AD0, 8, 0, [this](const FakeCall& c) {
            textures_.push_back(c.arg(1));
            filters_.push_back({rd32(0x12419C), rd32(0x1241A0), rd32(0x1241A4), rd32(kDirty)});
        }).args(2);
        order_->fake(0x000F79C0, 12, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, view_ + 0x18);
            // The two box corners lie 16 bytes apart, the layout in which the step writes them at
            // the start of a patch.
            EXPECT_EQ(c.arg(1), c.arg(0) + 16);
            g_eax = in_view_;
        }).args(3);
        order_->fake(0x00118300, 20, 0, [this](const FakeCall& c) {
            Draw d = {c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), {}, {}};
            for (uint32_t i = 0; i < c.arg(1); i++) d.index.push_back(rd16(c.arg(2) + 2 * i));
            // Always copies 100 vertices, whatever the patch holds; 100 x 24 bytes is the whole
            // span from 0x1E5E00 up to the index buffer at 0x1E6760.
            for (uint32_t w = 0; w < 6 * 100; w++) d.vertex.push_back(rd32(c.arg(3) + 4 * w));
            draws_.push_back(d);
        }).args(5);
        view_ = heap(256);
        matrix_ = heap(64);
        for (uint32_t w = 0; w < 16; w++) wrf(matrix_ + 4 * w, 1.5f * w);
        fog_vector_ = heap(16);
        put4(fog_vector_, {0.5f, 0.25f, 100.0f, 2.0f});
        ImagePlanter().f32(0x18AC38, 1.125f);  // K1, odd
    }

    uint32_t patch_with(uint32_t patch, int32_t c, int32_t r, int32_t mode = 1) {
        grid(patch, c, r);
        const uint32_t t = heap(128);
        wr32(t + 0x14, static_cast<uint32_t>(mode));
        wr32(patch + cloth::kTexture, t);
        // Neither 0 nor 1, so a test can tell that the draw wrote the flag in both outcomes of the
        // view test.
        wr32(patch + cloth::kVisible, 7);
        return t;
    }

    void draw() {
        GuestCall(0x1F440).args({view_}).pops(0).result(Result::None).run();
    }

    std::unique_ptr<CallOrder> order_;
    uint32_t fog_mode_ = 0, shader_ = 0, view_ = 0, matrix_ = 0, fog_vector_ = 0, transposed_ = 0;
    uint32_t in_view_ = 1, fog_loads_ = 0;
    std::vector<StateWrite> states_;
    std::vector<uint32_t> textures_;
    std::vector<std::vector<uint32_t>> filters_;
    std::vector<Draw> draws_;
};

TEST_F(ClothDraw, NoPatchCallsNothing) {
    module(0);
    wr32(kDirty, 0);
    draw();
    EXPECT_TRUE(order_->addresses().empty());
    EXPECT_EQ(rd32(kDirty), 0u);
}

TEST_F(ClothDraw, FrameStateInOrder) {
    const uint32_t array = module(1);
    patch_with(array, 2, 2);
    // With the switch at 0 the expected list has neither the fog mode query (0x000E1C10) nor the
    // fog vector calls (0x000E1C20, 0x00116A40).
    wr8(kFogSwitch, 0);
    draw();
    const std::vector<uint32_t> want = {0x000E1DE0, 0x000E2000, 0x00114F20, 0x00114AF0, 0x00114AF0, 0x00114AF0,
                                        0x0004EB20, 0x000FF344, 0x00116AA0, 0x00117AD0, 0x000F79C0, 0x00118300};
    EXPECT_EQ(order_->addresses(), want);
    ASSERT_EQ(states_.size(), 3u);
    EXPECT_EQ(states_[0].header, 0x00040300u);
    EXPECT_EQ(states_[0].value, 1u);
    EXPECT_EQ(states_[1].header, 0x0004033Cu);
    EXPECT_EQ(states_[1].value, 0x204u);
    EXPECT_EQ(states_[2].header, 0x00040340u);
    EXPECT_EQ(states_[2].value, 0u);
    // The three values sent to the library must also be stored in the guest's own copies of these
    // states.
    EXPECT_EQ(rd32(0x124480), 1u);
    EXPECT_EQ(rd32(0x124478), 0x204u);
    EXPECT_EQ(rd32(0x124484), 0u);
    EXPECT_EQ(shader_, 0x40u);
    EXPECT_EQ(fog_loads_, 0u);
}

TEST_F(ClothDraw, ShaderByFogSwitchAndMode) {
    struct Case {
        uint8_t fog;
        uint32_t mode, shader;
    };
    // The first case has mode 1 yet expects 0x40, so the mode must not count while the switch is
    // off. Switch 3 and mode 7 show that any nonzero value works like 1.
    for (const Case& c : {Case{0, 1, 0x40}, Case{1, 0, 0x41}, Case{1, 1, 0x42}, Case{1, 2, 0x42}, Case{3, 7, 0x42}}) {
        SCOPED_TRACE(testing::Message() << "fog " << int(c.fog) << " mode " << c.mode);
        fog_loads_ = 0;
        fog_mode_ = c.mode;
        const uint32_t array = module(1);
        patch_with(array, 2, 2);
        wr8(kFogSwitch, c.fog);
        // Cleared in every round, along with 0x124500, so that a mark left by an earlier fog case
        // cannot pass for one made by this draw.
        wr32(kDirty, 0);
        wr32(0x124500, 0);
        draw();
        EXPECT_EQ(shader_, c.shader);
        EXPECT_EQ(fog_loads_, c.fog ? 1u : 0u);
        EXPECT_EQ(rd32(0x124500), c.fog ? 1u : 0u);
        EXPECT_EQ(rd32(kDirty) & 0x2000, c.fog ? 0x2000u : 0u);
    }
}

TEST_F(ClothDraw, FiltersAndTextureOfEveryPatch) {
    const int32_t modes[] = {0, 1, 2, 3, 4, 5, -1, 6};
    // One row per entry of modes. Modes -1 and 6 are out of range and must write zeros: patch 6
    // follows mode 5 with {0, 2, 2}, so values merely left over would show.
    const uint32_t want[8][3] = {{1, 1, 0}, {2, 2, 0}, {0, 1, 1}, {0, 1, 2}, {0, 2, 1}, {0, 2, 2}, {0, 0, 0}, {0, 0, 0}};
    const uint32_t array = module(8);
    std::vector<uint32_t> textures;
    for (int k = 0; k < 8; k++) textures.push_back(patch_with(array + 64 * k, 2, 2, modes[k]));
    in_view_ = 0;  // every patch outside the view: filters and texture are still set
    wr32(kDirty, 0);
    draw();
    ASSERT_EQ(textures_.size(), 8u);
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(modes[k]);
        EXPECT_EQ(textures_[k], textures[k] + 0x2C);
        EXPECT_EQ(filters_[k][0], want[k][0]);
        EXPECT_EQ(filters_[k][1], want[k][1]);
        EXPECT_EQ(filters_[k][2], want[k][2]);
        EXPECT_EQ(filters_[k][3] & 1, 1u);
        EXPECT_EQ(rd32(array + 64 * k + cloth::kVisible), 0u);
    }
    EXPECT_TRUE(draws_.empty());
}

TEST_F(ClothDraw, StripIndices) {
    struct Case {
        int32_t c, r;
        std::vector<uint16_t> indices;  // empty: only the count is checked
        uint32_t n;
    };
    // Each pair of rows gives 2c indices, alternating upper and lower particle. Between pairs the
    // last index and the first of the next row are repeated, which makes triangles without area.
    // The count is 2c(r - 1) + 2(r - 2): for 3 x 3 that is 12 + 2 = 14, with 5, 3 as the link, and
    // for 10 x 10 it is 180 + 16 = 196.
    const Case cases[] = {
        {2, 2, {0, 2, 1, 3}, 4},
        {3, 3, {0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8}, 14},
        {2, 3, {0, 2, 1, 3, 3, 2, 2, 4, 3, 5}, 10},
        {10, 10, {}, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << " x " << c.r);
        draws_.clear();
        const uint32_t array = module(1);
        patch_with(array, c.c, c.r);
        draw();
        ASSERT_EQ(draws_.size(), 1u);
        const Draw& d = draws_[0];
        EXPECT_EQ(d.type, 6u);
        EXPECT_EQ(d.count, c.n);
        EXPECT_EQ(d.indices, 0x1E6760u);
        EXPECT_EQ(d.vertices, 0x1E5E00u);
        EXPECT_EQ(d.stride, 24u);
        if (!c.indices.empty()) {
            EXPECT_EQ(d.index, c.indices);
        }
        // For 10 x 10 this is the one check on the index values: the strip has to end at particle
        // 99.
        EXPECT_EQ(d.index.back(), c.c * c.r - 1);
        EXPECT_EQ(rd32(array + cloth::kVisible), 1u);
    }
}

TEST_F(ClothDraw, VerticesFromTheParticles) {
    const uint32_t array = module(1);
    patch_with(array, 3, 2);
    draw();
    ASSERT_EQ(draws_.size(), 1u);
    const uint32_t p = rd32(array + cloth::kParticles);
    for (uint32_t n = 0; n < 6; n++) {
        SCOPED_TRACE(n);
        const uint32_t* v = &draws_[0].vertex[6 * n];
        const uint32_t q = p + 84 * n;
        EXPECT_EQ(v[0], rd32(q));
        EXPECT_EQ(v[1], rd32(q + 4));
        EXPECT_EQ(v[2], rd32(q + 8));
        EXPECT_EQ(v[3], 0xFFFFFFFFu);
        EXPECT_EQ(v[4], rd32(q + cloth::kU));
        // The second texture coordinate is flipped against the planted constant, not a literal 1:
        // row 1 has V = 0.25 and gives 0.875.
        EXPECT_EQ(v[5], bits(1.125f - rdf(q + cloth::kV)));
    }
}

// Patches the draw does not hand to the library: over 100 particles, a
// strip longer than the index buffer, and strips of no index.
TEST_F(ClothDraw, SkippedPatches) {
    struct Case {
        const char* name;
        int32_t c, r;
    };
    // The limits are 100 particles and 196 indices, and each case breaks one rule. 9 x 11 has only
    // 99 particles but needs 180 + 18 = 198 indices; 1 x 100 just meets the particle limit but
    // needs 198 + 196 = 394.
    const Case cases[] = {
        {"11 x 10: more than 100 particles", 11, 10},
        {"9 x 11: 198 indices", 9, 11},
        {"1 x 100: 394 indices", 1, 100},
        {"one row", 4, 1},
        {"empty patch", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draws_.clear();
        const uint32_t array = module(1);
        patch_with(array, c.c, c.r);
        // The word right behind the index buffer: 0x1E6760 + 2 x 196 = 0x1E68E8. It must survive,
        // so an oversized strip may not be written first and rejected afterwards.
        wr32(0x1E68E8, 0xDEADBEEF);
        draw();
        EXPECT_TRUE(draws_.empty());
        // The view test still runs for a skipped patch, so the flag says visible although nothing
        // is drawn.
        EXPECT_EQ(rd32(array + cloth::kVisible), 1u);
        EXPECT_EQ(rd32(0x1E68E8), 0xDEADBEEFu);
    }
}

TEST_F(ClothDraw, EntriesInsideTheDrawAreTraps) {
    // Lies 0x85 bytes past 0x1F440, the entry that draw() calls.
    expect_unreached({0x0001F4C5});
}

}  // namespace
}  // namespace cloth_test
