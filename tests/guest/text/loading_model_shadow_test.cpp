// The loading screen's model (registers, textures, the fixed light block
// and the half vector) and the shadow volume call (the shadow part, the
// light in the object's space, the two light sources).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "draw_fakes.h"
#include "guest/text/model_image.h"
#include "guest/text/model_lights.h"
#include "model_builder.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using text::LightBlock;
using text::LightRecord;
using text::ModelImage;

namespace VAVODO_TEST_FILE {
using namespace text_test;

class LoadingModelTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // As floats these are 0.125, 0.25, 0.5 and 2. The values are planted so that the last
        // register of the light block can be recognised in the test below.
        ImagePlanter().words(LightBlock::kSpecular, {0x3E000000, 0x3E800000, 0x3F000000, 0x40000000});
        fakes_ = std::make_unique<DrawFakes>();
        image_ = heap(model_image_bytes(1));
        PartSpec part;
        part.index_count = 22;
        build_model_image(image_, {part}, 1);
        // No load runs in this fixture, so the part entry is turned from an offset into an address
        // by hand, which the draw relies on.
        wr32(image_ + ModelImage::part(0), rd32(image_ + ModelImage::part(0)) + image_);
        instance_ = heap(32);
        wr32(instance_, image_);
        view_ = heap(0x800);
        write_matrix(view_ + 0x570, translation(0, 1, 0));
        // The model stands at (10, 2, 3), so the difference is (20, 0, 0) and the unit vector is
        // exactly (1, 0, 0). That allows exact comparison of the registers derived from it.
        write_matrix(view_ + 0x6B0, translation(30, 2, 3));  // straight along +x from the model
        world_ = heap(64);
        write_matrix(world_, translation(10, 2, 3));
        after_ = heap(64);
        write_matrix(after_, translation(0, 0, 5));
        tex0_ = heap(0x40);
        tex1_ = heap(0x40);
        // The two fakes answer addresses inside the view block, where the matrices were written
        // above.
        camera_ = std::make_unique<FakeFn>(0x0004EB10, 0);
        camera_->body([](const FakeCall& c) { g_eax = c.ecx + 0x6B0; });
        vpm_ = std::make_unique<FakeFn>(0x0004EB20, 0);
        vpm_->body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
    }
    void draw() {
        GuestCall(0x0003E070).ecx(instance_).args({view_, world_, after_, tex0_, tex1_}).pops(20).run();
    }
    std::unique_ptr<DrawFakes> fakes_;
    std::unique_ptr<FakeFn> camera_, vpm_;
    uint32_t image_ = 0, instance_ = 0, view_ = 0, world_ = 0, after_ = 0, tex0_ = 0, tex1_ = 0;
};

TEST_F(LoadingModelTest, RegistersTexturesAndTheFixedLights) {
    draw();
    ASSERT_EQ(fakes_->draws.size(), 1u);
    const Draw& d = fakes_->draws[0];
    EXPECT_EQ(d.count, 22u);
    EXPECT_EQ(fakes_->vertex.calls.at(0).arg(0), 58u);
    EXPECT_EQ(fakes_->pixel.calls.at(0).arg(0), 7u);
    EXPECT_EQ(d.stages.at(0), tex0_ + 0x2C);
    EXPECT_EQ(d.stages.at(1), tex1_ + 0x2C);
    // W x VP x P: (10, 2, 3) + (0, 1, 0) + (0, 0, 5).
    EXPECT_EQ(through(d.regs, 0x60, {0, 0, 0, 1}), (Vec4{10, 3, 8, 1}));
    ASSERT_EQ(fakes_->vsn.calls.size(), 1u);
    // Twelve floats starting at register 0x68 fill three registers, 0x68 to 0x6A. The world matrix
    // goes up as three rows with the translation in the last component, and 0x6B must stay unset.
    EXPECT_EQ(fakes_->vsn.calls[0].ecx, 0x68u);
    EXPECT_EQ(fakes_->vsn.calls[0].arg(0), 12u);
    EXPECT_EQ(d.regs.at(0x68), (Vec4{1, 0, 0, 10}));
    EXPECT_EQ(d.regs.at(0x6A), (Vec4{0, 0, 1, 3}));
    EXPECT_EQ(d.regs.count(0x6B), 0u);
    EXPECT_EQ(d.regs.at(0x66), (Vec4{1, 1, 0.6f, 1}));
    EXPECT_EQ(d.regs.at(0x67), (Vec4{1, 0, 0, 2}));
    // This is the float -0.7071, given by its bits. The float nearest to minus the square root of
    // one half is 0xBF3504F3, so computing the value here would break the exact comparison.
    const float h = std::bit_cast<float>(0xBF350481u);
    const Vec4 want[8] = {{0.2f, 0.2f, 0.2f, 1}, {h, h, 0, 1}, {1, 1, 0.6f, 1}, {1, 0, 0, 1},
                          {0, 0, 0, 1},          {1, 0, 0, 1}, {0, 0, 0, 1},    {0.125f, 0.25f, 0.5f, 2}};
    // Eight registers, 0x6E to 0x75, hold the whole light block.
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(d.regs.at(0x6E + k), want[k]) << k;
    // The block keeps the constants.
    EXPECT_EQ(read_vec4(LightBlock::kSceneVector), (Vec4{h, h, 0, 1}));
}

// The loading draw leaves its constants in the shared light block. A part draw that follows must
// fill the block anew, or the scene would be lit by the loading screen's values.
TEST_F(LoadingModelTest, NextPartDrawRefillsTheBlock) {
    draw();
    // The part draw with the real light set-up: the scene's colours replace the constants.
    write_vec4(0x001EE230 + LightRecord::kColour, {0.5f, 0.5f, 0.5f, 9});
    write_vec4(0x001EE230 + LightRecord::kPosition, {0, 0, -1, 0});
    write_vec4(0x001EE258 + LightRecord::kColour, {0.25f, 0.25f, 0.25f, 9});
    FakeFn takes(0x00160820, 0);
    takes.returns_eax(0);
    const uint32_t object = heap(0x300), vt = heap(0x100), entry = heap(64), vp = heap(64);
    FakeVtable(vt).slot(0x8C, takes);
    wr32(object, vt);
    write_matrix(object + 0x20, kIdentity);
    write_matrix(entry, kIdentity);
    write_matrix(vp, kIdentity);
    // Drops the loading draw from the record, so that the count of one below refers to the part
    // draw.
    fakes_->draws.clear();
    GuestCall(0x0003E410)
        .ecx(instance_)
        .args({view_, 0, object, entry, vp, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000, 0, 0, 0, 0, 0x3F800000, 0})
        .pops(60)
        .run();
    ASSERT_EQ(fakes_->draws.size(), 1u);
    EXPECT_EQ(fakes_->draws[0].regs.at(0x6E), (Vec4{0.25f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(fakes_->draws[0].regs.at(0x6F), (Vec4{0, 0, -1, 0}));
    EXPECT_EQ(fakes_->draws[0].regs.at(0x70), (Vec4{0.5f, 0.5f, 0.5f, 9}));
}

class ModelShadowTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The two constants for the other light mode, chosen unequal so that a mix-up between them
        // shows in the result.
        ImagePlanter().f32(0x00170448, 3.5f).f32(0x00170994, 7.25f);
        image_ = heap(0x4000);
        instance_ = heap(32);
        wr32(instance_, image_);
        object_ = heap(0x200);
        write_matrix(object_ + 0x60, kIdentity);
        builder_ = std::make_unique<FakeFn>(0x00030360, 0);
        // The matrix and the light are read during the call, while the memory behind the pointers
        // surely still holds what was passed; the tests then check the copies.
        builder_->args(6).body([this](const FakeCall& c) {
            matrix_ = c.ecx;
            light_ = read_vec4(c.arg(5));
            identity_ok_ = true;
            for (uint32_t k = 0; k < 16; k++) identity_ok_ &= rdf(c.ecx + 4 * k) == kIdentity[k];
        });
        world_ = std::make_unique<FakeFn>(0x00043330, 0);
        world_->args(1).body([](const FakeCall& c) {
            // The w of 9 must not reach the builder: the expected lights all have w 1.
            write_vec4(c.arg(0), {2, -3, 40, 9});
            g_eax = c.arg(0);
        });
        mode_ = std::make_unique<FakeFn>(0x000D27E0, 0);
        // The low byte is 0 and the bits above it are set, so code that tested the whole register
        // instead of the low byte would choose the wrong mode.
        mode_->returns_eax(0xFFFFFF00);
    }
    void call() { GuestCall(0x0003E9E0).ecx(instance_).args({0xC0FFEE, object_}).pops(8).run(); }
    std::unique_ptr<FakeFn> builder_, world_, mode_;
    uint32_t image_ = 0, instance_ = 0, object_ = 0, matrix_ = 0;
    Vec4 light_{};
    bool identity_ok_ = false;
};

TEST_F(ModelShadowTest, ShadowPartOrNone) {
    // Table entry 31 does double duty. With up to 31 parts it is free to name the shadow part, and
    // 0 there means none; with 32 parts it belongs to an ordinary part, so nothing is drawn.
    struct Case {
        uint32_t count, shadow;
        bool drawn;
    } cases[] = {{31, 0, false}, {31, 0x2000, true}, {32, 0x2000, false}, {0, 0x10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " parts, entry 31 " << c.shadow);
        builder_->calls.clear();
        wr32(image_ + ModelImage::kPartCount, c.count);
        wr32(image_ + ModelImage::kShadowPart, c.shadow);
        call();
        ASSERT_EQ(builder_->calls.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const FakeCall& b = builder_->calls[0];
        // The entry is still an offset here, and the call adds the image address itself: 0x2000
        // becomes image + 0x2000.
        EXPECT_EQ(b.arg(0), image_ + c.shadow);
        EXPECT_EQ(b.arg(1), 1u);
        EXPECT_EQ(b.arg(2), b.ecx);
        EXPECT_EQ(b.arg(3), 0xC0FFEEu);
        EXPECT_TRUE(identity_ok_);
    }
}

TEST_F(ModelShadowTest, LightInTheObjectsSpace) {
    wr32(image_ + ModelImage::kPartCount, 3);
    wr32(image_ + ModelImage::kShadowPart, 0x100);
    // The light is the vector plus the object's position, taken back through the placement. In the
    // moved case x is 2 + 5 - 5 = 2. In the other mode, with position (1, 1, 1), it is 3.5 + 1,
    // -3.5 + 1 and 7.25 + 1.
    struct Case {
        const char* name;
        bool mode;
        std::array<float, 16> placement;
        Vec4 position, light;
    } cases[] = {
        {"at the origin: the world vector", false, kIdentity, {0, 0, 0, 1}, {2, -3, 40, 1}},
        {"moved: the offset cancels", false, translation(5, 6, 7), {5, 6, 7, 1}, {2, -3, 40, 1}},
        {"the other mode: C1, -C1, C2", true, kIdentity, {1, 1, 1, 1}, {4.5f, -2.5f, 8.25f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mode_->returns_eax(c.mode ? 1 : 0xFFFFFF00);
        write_matrix(object_ + 0x60, c.placement);
        write_vec4(object_ + 0xF0, c.position);
        call();
        EXPECT_EQ(light_, c.light);
        // The same light is also left at a fixed address, not just handed to the builder.
        EXPECT_EQ(read_vec4(0x0021162C), c.light);
        // Element 12, at byte 48, is the x translation, which shows that the object's placement
        // matrix is what arrives as argument 4.
        EXPECT_EQ(rdf(builder_->calls.back().arg(4) + 48), c.placement[12]);
    }
    // The filler byte before the routine runs it.
    builder_->calls.clear();
    GuestCall(0x0003E9DF).ecx(instance_).args({0xC0FFEE, object_}).pops(8).run();
    EXPECT_EQ(builder_->calls.size(), 1u);
}

}  // namespace
