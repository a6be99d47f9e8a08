// The screen distortion's set-up: the phases from the game's random
// generator, the texture made once in the drawn surface's size and format,
// and a failed creation that leaves the texture word 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guest/feedback/distortion.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using feedback::ScreenDistortion;

constexpr uint32_t kSeed = 0x001D80A0, kRandomScale = 0x00184BAC;  // the game's generator
constexpr uint32_t kPhaseScale = 0x001705FC;
constexpr float kPhaseScaleValue = 2.5f, kRandomScaleValue = 1.0f / 1024.0f, kHalf = 0.625f;
constexpr uint32_t kTexture = 0x02F00000, kSurface = 0x02F00100;
constexpr uint32_t kFormat = 0x12, kWidth = 320, kHeight = 200;

class DistortionSetup : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        ImagePlanter().f32(kPhaseScale, kPhaseScaleValue).f32(kRandomScale, kRandomScaleValue).u32(kSeed, 77);
        // The library: a description of the drawn surface, the creation and
        // the level's surface.
        describe = std::make_unique<FakeFn>(0x00118A50, 8);
        describe->body([](const FakeCall& c) {
            wr32(c.arg(1), kFormat);
            wr32(c.arg(1) + 20, kWidth);
            wr32(c.arg(1) + 24, kHeight);
        });
        create = std::make_unique<FakeFn>(0x00118870, 28);
        create->returns_eax(kTexture);
        level = std::make_unique<FakeFn>(0x00118950, 8);
        level->returns_eax(kSurface);
        copy_header = std::make_unique<FakeFn>(0x000E04D0, 0);
        copy_header->args(1);
    }
    void run() { GuestCall(0x00020010).pops(0).result(Result::Eax).run(); }

    std::unique_ptr<FakeFn> describe, create, level, copy_header;
};

// Eleven phases (r - C) K from eleven successive outputs of the generator;
// the list emptied; the texture from the surface's description, once.
TEST_F(DistortionSetup, PhasesAndTheTextureOnce) {
    wr32(ScreenDistortion::kCount, 4);
    run();
    EXPECT_EQ(rd32(ScreenDistortion::kCount), 0u);
    uint32_t seed = 77;
    for (uint32_t n = 0; n < 11; n++) {
        seed = seed * 435898247u + 938284287u;
        const double r = static_cast<double>(seed & 0x7FFFFFFFu) * kRandomScaleValue;
        EXPECT_EQ(rdf(ScreenDistortion::phase(n)), static_cast<float>(r * kPhaseScaleValue - kHalf * kPhaseScaleValue))
            << n;
    }
    EXPECT_EQ(rd32(kSeed), seed);
    ASSERT_EQ(create->calls.size(), 1u);
    const FakeCall& c = create->calls[0];
    const std::vector<uint32_t> want = {kWidth, kHeight, 1, 1, 0, kFormat, 3};
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(c.arg(k), want[k]) << k;
    ASSERT_EQ(copy_header->calls.size(), 1u);
    EXPECT_EQ(describe->calls[0].arg(0), copy_header->calls[0].arg(0));  // the copied header is described
    ASSERT_EQ(level->calls.size(), 1u);
    EXPECT_EQ(level->calls[0].arg(0), kTexture);
    EXPECT_EQ(level->calls[0].arg(1), 0u);
    EXPECT_EQ(rd32(ScreenDistortion::kTexture), kTexture);
    EXPECT_EQ(rd32(ScreenDistortion::kSurface), kSurface);
    EXPECT_EQ(rd8(ScreenDistortion::kCreated), 1u);

    // A second run draws new phases and makes nothing.
    const float first = rdf(ScreenDistortion::phase(0));
    run();
    EXPECT_NE(rdf(ScreenDistortion::phase(0)), first);
    EXPECT_EQ(create->calls.size(), 1u);
    EXPECT_EQ(rd32(ScreenDistortion::kTexture), kTexture);
    EXPECT_EQ(rd32(ScreenDistortion::kSurface), kSurface);
}

// No memory for the texture: its word stays 0, no surface is asked for, and
// the failure is reported.
TEST_F(DistortionSetup, CreationFailure) {
    create->returns_eax(0);
    testing::internal::CaptureStderr();
    run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[DISTORT] no screen-copy texture"), std::string::npos) << log;
    EXPECT_EQ(rd32(ScreenDistortion::kTexture), 0u);
    EXPECT_EQ(rd32(ScreenDistortion::kSurface), 0u);
    EXPECT_EQ(level->calls.size(), 0u);
}

// The filler bytes before the set-up run all of it.
TEST_F(DistortionSetup, FillerRunsTheSetUp) {
    GuestCall(0x00020006).pops(0).result(Result::Eax).run();
    EXPECT_EQ(create->calls.size(), 1u);
    EXPECT_EQ(rd8(ScreenDistortion::kCreated), 1u);
}

class DistortionSetupDeathTest : public GuestCodeTest {};

TEST_F(DistortionSetupDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0001FFFF, 0x00020000, 0x00020020, 0x00020025, 0x0002002B, 0x0002003D, 0x0002003F,
                      0x0002005D, 0x0002007C, 0x00020087});
}

}  // namespace
