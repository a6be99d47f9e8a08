// The sky box pass: the stencil set-up of the normal pass, the blending and
// mirror of the mirrored pass, the faces' textures (a zero word keeps the
// previous one), the shader and registers 100 and 101 with and without fog
// (register 100's first word 0 without fog, whatever the stack held).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "draw_fakes.h"
#include "guest/text/sky.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using text::Sky;
using text::SkyConstants;

namespace VAVODO_TEST_FILE {
using namespace text_test;

// SetUp plants a view, six scales and six face words chosen so that each can be recognised in the
// results; pass() then runs the routine and the tests read the recorded draws, states and
// registers.
class SkyBoxPassTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(SkyConstants::kH, 0.375f);
        for (uint32_t face = 0; face < 6; face++) {
            // Only the x scale differs, 1 to 6, so a draw made with another face's scale shows up
            // in its x.
            ImagePlanter().f32(Sky::kFaceScales + 12 * face, 1.0f + face).f32(Sky::kFaceScales + 12 * face + 4, 1.0f)
                .f32(Sky::kFaceScales + 12 * face + 8, 1.0f);
        }
        fakes_ = std::make_unique<DrawFakes>();
        stencil_ = std::make_unique<FakeFn>(0x00115FF0, 4);
        fail_ = std::make_unique<FakeFn>(0x00116080, 4);
        fog_vec_ = std::make_unique<FakeFn>(0x000E1C20, 0);
        // The vector is written through the caller's pointer, and the same pointer is returned.
        // Its first word, 0.5, is what the fog cases look for in register 100.
        fog_vec_->args(1).body([](const FakeCall& c) {
            write_vec4(c.arg(0), {0.5f, 0.25f, 0, 1});
            g_eax = c.arg(0);
        });
        fog_off_ = std::make_unique<FakeFn>(0x000E1C80, 0);
        fog_off_->returns_eax(0);
        mode_ = std::make_unique<FakeFn>(0x000E1C10, 0);
        mode_->returns_eax(0);
        view_ = heap(0x800);
        // The camera stands at z = 5. The matrix at 0x5B0 moves by (3, 4, 0), which the depth
        // vector test relies on, and the one at 0x570 changes nothing.
        write_matrix(view_ + 0x6B0, translation(0, 0, 5));
        write_matrix(view_ + 0x5B0, translation(3, 4, 0));
        write_matrix(view_ + 0x570, kIdentity);
        wr32(Sky::kView, view_);
        wrf(Sky::kDistance, 100.0f);
        table_ = heap(24);
        for (uint32_t face = 0; face < 6; face++) wr32(table_ + 4 * face, 0x00E00000 + 0x1000 * face);
        wr32(Sky::kFaceTable, table_);
    }
    // The bits above the low byte are set on purpose: 0x7700 is not zero as a word, yet must
    // select the normal pass.
    void pass(bool mirrored) { GuestCall(0x0003D020).args({mirrored ? 0x7701u : 0x7700u}).run(); }
    std::unique_ptr<DrawFakes> fakes_;
    std::unique_ptr<FakeFn> stencil_, fail_, fog_vec_, fog_off_, mode_;
    uint32_t view_ = 0, table_ = 0;
};

TEST_F(SkyBoxPassTest, NormalPassClearsTheStencilUnderTheSky) {
    pass(false);
    ASSERT_EQ(stencil_->calls.size(), 2u);
    // Both calls turn the test on, one for the set-up and one at the end of the pass.
    EXPECT_EQ(stencil_->calls[0].arg(0), 1u);
    EXPECT_EQ(stencil_->calls[1].arg(0), 1u);
    ASSERT_EQ(fail_->calls.size(), 1u);
    EXPECT_EQ(fail_->calls[0].arg(0), 0u);
    // The order counts in this comparison. Each first value is a push-buffer header: 0x40364 is
    // method 0x364 with a count of one data word.
    const std::vector<std::pair<uint32_t, uint32_t>> states = {{0x40364, 0x207}, {0x40374, 0},
                                                               {0x40378, 0},     {0x40368, 1},
                                                               {0x4036C, ~0u},   {0x40360, ~0u},
                                                               {0x40354, 0x207}};
    EXPECT_EQ(fakes_->states, states);
    // The state values must also be kept in the device's memory words, not just pushed.
    EXPECT_EQ(rd32(0x001244A8), 0x207u);
    EXPECT_EQ(rd32(0x001244B4), ~0u);
    EXPECT_EQ(rd32(0x001241D8), 2u);
    EXPECT_EQ(rd32(0x00124194), 3u);
    EXPECT_EQ(rd32(0x0012418C) & 0x801, 0x801u);
    EXPECT_EQ(rd32(0x0012447C), 0u);  // blending as the reset left it
    ASSERT_EQ(fakes_->draws.size(), 6u);
    for (uint32_t face = 0; face < 6; face++) {
        const Draw& d = fakes_->draws[face];
        EXPECT_FALSE(d.indexed);
        EXPECT_EQ(d.type, 6u);
        EXPECT_EQ(d.count, 4u);
        EXPECT_EQ(d.data, Sky::kFaceQuad);
        // The texture header lies 0x2C into the image, so face 2 binds 0x00E0202C.
        EXPECT_EQ(d.stages.at(0), 0x00E00000 + 0x1000 * face + 0x2C);
        // Scaled by the face's scale, on the camera.
        EXPECT_EQ(through(d.regs, 96, {1, 0, 1, 1}), (Vec4{1.0f + face, 0, 6, 1}));
    }
}

TEST_F(SkyBoxPassTest, MirroredPassBlendsAndReflects) {
    pass(true);
    // The mirrored pass must leave the stencil alone.
    EXPECT_EQ(stencil_->calls.size() + fail_->calls.size(), 0u);
    const std::vector<std::pair<uint32_t, uint32_t>> states = {
        {0x40354, 0x207}, {0x40304, 1}, {0x40344, 0x305}, {0x40348, 0x304}, {0x40350, 0x8006}, {0x4035C, 0}};
    EXPECT_EQ(fakes_->states, states);
    EXPECT_EQ(fakes_->cull_mode, 0u);
    EXPECT_EQ(rd32(0x00124488), 0x305u);
    EXPECT_EQ(rd32(0x00124490), 0u);
    ASSERT_EQ(fakes_->draws.size(), 6u);
    // z = 6 reflected about the camera's height 5.
    EXPECT_EQ(through(fakes_->draws[0].regs, 96, {1, 0, 1, 1}), (Vec4{1, 0, 4, 1}));
}

TEST_F(SkyBoxPassTest, ZeroFaceWordKeepsTheTexture) {
    // Faces 0 and 2 get no texture of their own, which covers both a zero word at the start and
    // one after a bound face.
    wr32(table_, 0);
    wr32(table_ + 8, 0);
    fakes_->stages[0] = 0x00ABC02C;  // what stage 0 held before the pass
    pass(false);
    ASSERT_EQ(fakes_->draws.size(), 6u);
    EXPECT_EQ(fakes_->texture.calls.size(), 4u);
    EXPECT_EQ(fakes_->draws[0].stages.at(0), 0x00ABC02Cu);
    // Face 2 is drawn with face 1's texture, 0x00E01000 + 0x2C.
    EXPECT_EQ(fakes_->draws[2].stages.at(0), 0x00E0102Cu);
}

TEST_F(SkyBoxPassTest, FogAndTheDepthVector) {
    struct Case {
        const char* name;
        uint8_t fog_on;
        // Only the low byte of fog_off counts: 0xFFFFFF01 switches the fog off, while 0xFFFFFF00
        // leaves it on though the whole word is not zero.
        uint32_t fog_off, mode;
        uint32_t shader;
        float first;
    } cases[] = {
        {"fog off", 0, 0, 0, 9, 0.0f},
        {"fog on, mode 0", 1, 0, 0, 10, 0.5f},
        {"fog on, mode 2", 1, 0, 2, 11, 0.5f},
        {"fog on but switched off", 1, 0xFFFFFF01, 0, 9, 0.0f},
        {"fog on, off byte clear above the low one", 1, 0xFFFFFF00, 0, 10, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh records for each case, so that at(0) below is this case's first call and a
        // register 101 from an earlier case cannot be counted.
        fakes_ = std::make_unique<DrawFakes>();
        wr8(0x004B817C, c.fog_on);
        // Cleared because a case with fog leaves 1 here, which would spoil a following case
        // without fog.
        wr32(0x00124500, 0);
        fog_off_->returns_eax(c.fog_off);
        mode_->returns_eax(c.mode);
        // Earlier scratch below the stack: the first word stays 0 without fog.
        for (uint32_t a = g_esp - 0x800; a < g_esp; a += 4) wrf(a, 77.0f);
        pass(false);
        EXPECT_EQ(fakes_->vertex.calls.at(0).arg(0), c.shader);
        // The expected shader tells whether the case has fog: 9 is the one without, 10 and 11 go
        // with modes 0 and 2.
        const bool fog = c.shader != 9;
        EXPECT_EQ(fakes_->regs.count(101), fog ? 1u : 0u);
        EXPECT_EQ(rd32(0x00124500), fog ? 1u : 0u);
        // (0, 0, 100, 1) through P = translation (3, 4, 0): x 3, H x 4 / 1, w 1.
        EXPECT_EQ(fakes_->regs.at(100), (Vec4{c.first, 3, 1.5f, 1}));
    }
}

TEST_F(SkyBoxPassTest, EmptyRoutineAfterThePass) {
    // The routine has nothing to show but its return, which must take its one argument, 4 bytes,
    // off the stack.
    GuestCall(0x0003D555).args({0x1234}).pops(4).run();
}

}  // namespace
