// The render-target set-up, the stream binder, the device-surface read-back
// and the surface measures.
#include <cmath>

#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using Commands = std::vector<PbCommand>;
// Each stream has a 12-byte record with the bound resource at offset 8.
constexpr uint32_t kDirtyWord = 0x0012418C, kStreams = 0x00124628;
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }

class RenderTarget : public LibraryResourceTest {};

// A swizzled or compressed surface takes its size from the format word, as powers of two: in
// 0x06800700 the 8 at bit 20 means 256 wide and the 6 at bit 24 means 64 high. A linear one takes
// it from the size word, which holds width - 1, height - 1 and pitch / 64 - 1; 39 there means 40 x
// 64 = 2560 bytes. For compressed formats the pitch covers a row of 4 x 4 blocks, and smaller
// surfaces count as one whole block.
TEST_F(RenderTarget, PitchAndByteSize) {
    const struct {
        const char* name;
        uint32_t format, size, pitch, bytes;
    } cases[] = {
        {"swizzled 256 x 256, 32 bits", 0x08800600, 0, 1024, 262144},
        {"swizzled 256 x 64, 16 bits", 0x06800700, 0, 512, 32768},
        {"compressed code 12, 4 x 4", 0x02200C00, 0, 8, (4 << 4) >> 3},  // 4 bits per pixel
        {"compressed code 14, 4 x 1: at least 4 x 4", 0x00200E00, 0, 16, (8 << 4) >> 3},  // 8 bits per pixel
        {"linear 640 x 480", 0x00001E00, (639) | (479 << 12) | (39u << 24), 2560, 2560 * 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t s = resource(0, 0x00050001, 0, c.format, c.size);
        EXPECT_EQ(GuestCall(0x00114DF0).args({s}).pops(4).result(Result::Eax).run().eax, c.pitch);
        EXPECT_EQ(GuestCall(0x00117520).args({s}).pops(4).result(Result::Eax).run().eax, c.bytes);
    }
}

// Runs the real set-up routine with the routines it calls replaced, so a test sees the commands it
// appends itself, the device fields it writes and the arguments it passes on.
class RenderTargetSetUp : public RenderTarget {
protected:
    void SetUp() override {
        RenderTarget::SetUp();
        format_ = std::make_unique<FakeFn>(0x0011BC20, 8);
        // The set-up merges this word with the multisample bits and sends it as 0x208. A test can
        // change it to stand for another surface format.
        format_->returns_eax(0x00000128);
        depth_scale_ = std::make_unique<FakeFn>(0x0011BD40, 8);
        generic_ = std::make_unique<FakeFn>(0x00114B20, 8);
        program_ = std::make_unique<FakeFn>(0x00116F20, 0);
        viewport_ = std::make_unique<FakeFn>(0x00117970, 4);
        state159_ = std::make_unique<FakeFn>(0x001150E0, 4);
        // The image's half, odd: the multisample scale, and the bias of the
        // scaled sizes and of the level-of-detail index.
        ImagePlanter().f32(0x0018AC34, 0.625f);
        // Each table entry carries its own index, so field 0x524 shows directly which one was
        // chosen.
        for (uint32_t i = 0; i < 8; i++) wr32(0x00122DC8 + 4 * i, 0x0B1A5000 + i);
        // Starts at 1.0 so that an unscaled target is no change and does not cause state 157 to be
        // sent again.
        wrf(kDevice + 0x520, 1.0f);
    }
    void TearDown() override {
        format_.reset();
        depth_scale_.reset();
        generic_.reset();
        program_.reset();
        viewport_.reset();
        state159_.reset();
        RenderTarget::TearDown();
    }
    Commands set(uint32_t t, uint32_t z, uint32_t v = 0x00123456) {
        const uint32_t from = put();
        GuestCall(0x00115A10).args({t, z, v}).pops(12).run();
        return decode_pushbuffer(from, put());
    }
    // Gives the first match, so for a method sent twice only the earlier value is seen. A missing
    // method gives 0xDEADDEAD, which lets a comparison with 0 also prove that the method was sent.
    static uint32_t find(const Commands& c, uint32_t method) {
        for (const PbCommand& p : c)
            if (p.method == method) return p.data;
        return 0xDEADDEADu;
    }
    std::unique_ptr<FakeFn> format_, depth_scale_, generic_, program_, viewport_, state159_;
};

TEST_F(RenderTargetSetUp, SurfaceMethodsWithoutDepth) {
    const uint32_t t = resource(0, 0x00050001, 0x00100000, 0x00001E00, linear_size(640, 480, 2560));
    // Both states are on, yet 0x30C and 0x32C must go out as 0, because there is no depth surface
    // to use them on.
    wr32(slot(143), 1);
    wr32(slot(144), 1);
    // With no depth surface the depth-scale routine is not called, so this planted value has to
    // survive.
    wrf(kDevice + 0x510, 3.0f);
    Commands c = set(t, 0);
    ASSERT_EQ(c.size(), 24u + 2 + 1 + 2 + 1);
    // The first 24 commands are one group of twelve sent twice, so the same checks apply at
    // offsets 0 and 12.
    for (int k = 0; k < 2; k++) {
        // The pitch fills both halves of the word, 0x0A000A00 here, as there is no depth surface
        // with a pitch of its own.
        EXPECT_EQ(c[12 * k + 1], (PbCommand{0x20C, (2560u << 16) | 2560}));
        EXPECT_EQ(c[12 * k + 5], (PbCommand{0x210, 0x00100000}));
        EXPECT_EQ(c[12 * k + 9], (PbCommand{0x214, 0}));
    }
    // The size is in the upper half and the start in the lower, so 640 from column 0 is
    // 0x02800000.
    EXPECT_EQ(find(c, 0x200), 640u << 16);
    EXPECT_EQ(find(c, 0x204), 480u << 16);
    EXPECT_EQ(find(c, 0x30C), 0u);
    EXPECT_EQ(find(c, 0x32C), 0u);
    EXPECT_EQ(find(c, 0x208), 0x128u);
    EXPECT_EQ(rdf(kDevice + 0x510), 3.0f);
    EXPECT_TRUE(depth_scale_->calls.empty());
    EXPECT_EQ(field(0x21B4), t);
    EXPECT_EQ(field(0x21B8), 0u);
    // The device's hold adds 0x80000 to the first word, apart from the ordinary count in the low
    // bits, which stays 1.
    EXPECT_EQ(rd32(t), 0x000D0001u);
    ASSERT_EQ(viewport_->calls.size(), 1u);
    EXPECT_EQ(viewport_->calls[0].arg(0), 0x00123456u);
    EXPECT_EQ(state159_->calls.size(), 1u);
    EXPECT_EQ(program_->calls[0].ecx, kDevice);
}

// The target has no ordinary reference, so the device's hold is all that keeps it alive. Binding
// it again must take the new hold before dropping the old one; the other order would reach zero in
// between and destroy it.
TEST_F(RenderTargetSetUp, RebindingTheTargetNeverDestroysIt) {
    const uint32_t t = resource(0, 0x00050000, 0x00100000, 0x00001E00, linear_size(640, 480, 2560));
    const uint32_t z = resource(1, 0x00050001, 0x00200000, 0x00002C00, linear_size(640, 480, 2560));
    set(t, z);
    EXPECT_EQ(rd32(t), 0x000D0000u);
    set(0, z);  // 0 keeps the target
    EXPECT_EQ(rd32(t), 0x000D0000u);
    EXPECT_EQ(rd32(z), 0x000D0001u);
    EXPECT_TRUE(destroy_->calls.empty());
    ASSERT_EQ(depth_scale_->calls.size(), 2u);
    // The routine gets the address of the field at 0x510 as its second argument.
    EXPECT_EQ(depth_scale_->calls[0].args[1], kDevice + 0x510);
    // Replacing the depth surface drops the device's hold and stamps it.
    set(t, 0);
    EXPECT_EQ(rd32(z), 0x00050001u);
    EXPECT_EQ(rd32(z + 8), field(kNextTime));
    // The ordinary reference is still there, so losing the device's hold does not destroy the
    // surface.
    EXPECT_TRUE(destroy_->calls.empty());
}

// Mode 1 halves the width and mode 2 both sides, and the mode goes into bits 12 and up of the
// format word. The sizes are truly halved, 640 to 320, while the scale fields take the planted
// constant: 640 x 0.625 would be 400. With bit 0x200 in the format word, mode 2 has no effect.
TEST_F(RenderTargetSetUp, MultisampleModes) {
    const uint32_t t = resource(0, 0x00050001, 0x00100000, 0x00001E00, linear_size(640, 480, 2560));
    const struct {
        uint32_t mode, format;
        uint32_t w, h, bits;
        float sx, sy;
    } cases[] = {
        {1, 0x128, 320, 480, 0x1000, 0.625f, 1.0f},
        {2, 0x128, 320, 240, 0x2000, 0.625f, 0.625f},
        {2, 0x328, 640, 480, 0, 1.0f, 1.0f},
        {0, 0x128, 640, 480, 0, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        wr32(slot(155), c.mode);
        format_->returns_eax(c.format);
        Commands cmds = set(t, 0);
        EXPECT_EQ(find(cmds, 0x200), c.w << 16);
        EXPECT_EQ(find(cmds, 0x204), c.h << 16);
        EXPECT_EQ(find(cmds, 0x208), c.format | c.bits);
        EXPECT_EQ(rdf(kDevice + 0x518), c.sx);
        EXPECT_EQ(rdf(kDevice + 0x51C), c.sy);
        // The rows run in this order so that the flag is first turned on and then has to be
        // cleared again.
        EXPECT_EQ(field(kStateFlags) & 0x8000, c.bits ? 0x8000u : 0u);
    }
}

// Point size depends on the scale, so a new scale has to send the stored value of state 157 again.
// The planted scale is 1.0 and mode 1 makes it 0.625, which causes one call.
TEST_F(RenderTargetSetUp, SizeScaleChangeResendsState157) {
    const uint32_t t = resource(0, 0x00050001, 0x00100000, 0x00001E00, linear_size(640, 480, 2560));
    wr32(slot(157), 0x3F800000);
    wr32(slot(155), 1);
    wr32(kDirtyWord, 0);
    set(t, 0);
    ASSERT_EQ(generic_->calls.size(), 1u);
    EXPECT_EQ(generic_->calls[0].arg(0), 157u);
    EXPECT_EQ(generic_->calls[0].arg(1), 0x3F800000u);
    // The field now holds the comparison value for the next set-up, which is why the second call
    // below sends nothing.
    EXPECT_EQ(rdf(kDevice + 0x520), 0.625f);
    EXPECT_EQ(field(0x524), 0x0B1A5000u + 1);  // trunc(0.625 + 2 x 0.625)
    EXPECT_EQ(rd32(kDirtyWord) & 0x100, 0x100u);
    set(t, 0);  // unchanged: not again
    EXPECT_EQ(generic_->calls.size(), 1u);
}

TEST_F(RenderTargetSetUp, TheFrameBufferTakesTheScaledNextSizeAndTheOwedStall) {
    const uint32_t fb = resource(0, 0x00050001, 0x00100000, 0x00001E00, linear_size(640, 480, 2560));
    // A size unlike the frame buffer's shows that the rectangle comes from the next surface.
    const uint32_t next = resource(1, 0x00050001, 0x00200000, 0x00001E00, linear_size(400, 300, 2048));
    set_field(0x21C0, fb);
    set_field(0x21C4, next);
    wrf(kDevice + 0x528, 319.0f / 256);
    wrf(kDevice + 0x52C, 1.75f);
    // This flag makes the next set-up append the stall at 0x130; it is cleared so that the stall
    // is sent once.
    set_field(kStateFlags, 0x100);
    Commands c = set(fb, 0);
    EXPECT_EQ(find(c, 0x200), 499u << 16);          // trunc(0.625 + 498.4375), the bias carrying
    EXPECT_EQ(find(c, 0x204), 480u << 16);          // 525 clipped to the target
    EXPECT_EQ(find(c, 0x130), 0u);
    EXPECT_EQ(field(kStateFlags) & 0x100, 0u);
    EXPECT_EQ(rdf(kDevice + 0x518), 319.0f / 256);
    EXPECT_EQ(field(0x524), 0x0B1A5000u + 3);  // trunc(0.625 + 2 x 319/256 = 3.117)
}

TEST_F(RenderTarget, StreamsAndDeviceSurfaces) {
    const uint32_t b = resource(0, 0x00010000, 0x00300000, 0, 0);
    wr32(kDirtyWord, 0);
    // Arguments are the stream number, the resource and the stride. A new binding marks 0x70,
    // while an identical one marks only 0x40.
    GuestCall(0x00116C70).args({1, b, 32}).pops(12).run();
    EXPECT_EQ(rd32(kDirtyWord), 0x70u);
    wr32(kDirtyWord, 0);
    GuestCall(0x00116C70).args({1, b, 32}).pops(12).run();
    EXPECT_EQ(rd32(kDirtyWord), 0x40u);
    // Two bindings of the same resource leave one hold of 0x80000, so the second one gives back
    // what it takes.
    EXPECT_EQ(rd32(b), 0x00090000u);
    EXPECT_EQ(rd32(kStreams + 12 + 8), b);
    EXPECT_TRUE(destroy_->calls.empty());
    GuestCall(0x00116C70).args({1, 0, 32}).pops(12).run();
    // The buffer had no ordinary reference, so unbinding it drops its last hold and it is
    // destroyed.
    ASSERT_EQ(destroy_->calls.size(), 1u);
    EXPECT_EQ(destroy_->calls[0].arg(0), b);
    // The time stamp at offset 8 is written for a buffer that leaves a stream, as for a depth
    // surface that is replaced.
    EXPECT_EQ(rd32(b + 8), field(kNextTime));

    const uint32_t s0 = resource(1, 0x00050001, 0, 0, 0), s1 = resource(2, 0x00050001, 0, 0, 0),
                   s2 = resource(3, 0x00050001, 0, 0, 0);
    set_field(0x21C0, s0);
    set_field(0x21C4, s1);
    set_field(0x21C8, s2);
    // Index i reads the field at 0x21C0 + 4 x i, except that 0xFFFFFFFF, or -1, gives the same
    // surface as index 1.
    EXPECT_EQ(GuestCall(0x001175A0).args({0xFFFFFFFF}).pops(4).result(Result::Eax).run().eax, s1);
    EXPECT_EQ(GuestCall(0x001175A0).args({0}).pops(4).result(Result::Eax).run().eax, s0);
    EXPECT_EQ(GuestCall(0x001175A0).args({2}).pops(4).result(Result::Eax).run().eax, s2);
    // The count went from 1 to 2: the caller receives a reference of its own and has to release
    // it.
    EXPECT_EQ(rd32(s1), 0x00050002u);
}

}  // namespace
}  // namespace vavodo_test
