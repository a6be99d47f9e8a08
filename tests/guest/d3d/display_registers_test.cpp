// The display start address and the gamma ramp the vertical-blank routine
// programs, alone and when a queued swap completes at its blank.
#include <string>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kStart = 0x600800, kPaletteIndex = 0x6813C8, kPaletteData = 0x6813C9;

class DisplayRegisters : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        set_gpu(kNvBase, kNv);
    }
    // A ramp whose three colours and entries all differ.
    uint32_t plant_ramp() {
        const uint32_t ramp = heap(768);
        for (uint32_t i = 0; i < 768; i++) wr8(ramp + i, static_cast<uint8_t>(i * 7 + 3));
        return ramp;
    }
};

TEST_F(DisplayRegisters, TheStartAddressMovesBackInTheEvenFieldOfFieldDisplay) {
    struct Row {
        uint32_t flags, mode, parity, expected;
    };
    constexpr uint32_t a = 0x03C00000, pitch = 0xA01;  // odd: half is the shifted pitch
    const Row rows[] = {
        {0, 0, 0, a},
        {1u << 24, 0x40000000, 0, a - (pitch >> 1)},
        {1u << 24, 0xC0000000, 0, a - (pitch >> 1)},
        {1u << 24, 0x00000000, 1, a},
        {1u << 24, 0x80000000, 0, a},  // scan type 2 takes the other rule, which needs bit 21
        {1u << 21, 0x80000000, 0, a - pitch},
        {1u << 21, 0x80000000, 1, a},
        {1u << 21, 0x40000000, 0, a},
        {(1u << 24) | (1u << 21), 0x80000000, 0, a - pitch},
        {(1u << 24) | (1u << 21), 0x00000000, 0, a - (pitch >> 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.flags << " " << r.mode << " " << r.parity);
        set_gpu(kModeFlags, r.flags);
        set_gpu(kDisplayMode, r.mode);
        set_gpu(kFieldParity, r.parity);
        set_gpu(kDisplayPitch, pitch);
        set_reg(kStart, 0x11111111);
        GuestCall(0x0011C4A0).ecx(kGpu).args({a}).pops(4).run();
        EXPECT_EQ(reg(kStart), r.expected);
    }
}

TEST_F(DisplayRegisters, AHeldStartIsNotWritten) {
    set_gpu(kDisplayStartHeld, 1);
    set_reg(kStart, 0x11111111);
    GuestCall(0x0011C4A0).ecx(kGpu).args({0x03C00000}).pops(4).run();
    EXPECT_EQ(reg(kStart), 0x11111111u);
}

TEST_F(DisplayRegisters, TheRampGoesToThePaletteFromIndexZeroEndingWithTheLastBlue) {
    const uint32_t ramp = plant_ramp();
    wr8(kNv + kPaletteIndex, 0x5A);
    // Through the guest address, as the vertical-blank routine calls it:
    // the runtime's entry runs this body.
    GuestCall(0x0011C522).ecx(kGpu).args({ramp}).pops(4).run();
    EXPECT_EQ(rd8(kNv + kPaletteIndex), 0u);
    EXPECT_EQ(rd8(kNv + kPaletteData), rd8(ramp + 767)) << "the data port holds the last byte written";
    EXPECT_EQ(rd8(ramp + 767), static_cast<uint8_t>(767 * 7 + 3)) << "the ramp is left as it was";
}

// The swap completion of the vertical-blank routine with both routines real.
TEST_F(DisplayRegisters, ACompletedSwapShowsItsSurfaceAndLoadsItsPendingRamp) {
    const uint32_t ramp_slot1 = kGpu + kGammaRamps + 768;
    for (uint32_t i = 0; i < 768; i++) wr8(ramp_slot1 + i, static_cast<uint8_t>(255 - i));
    set_gpu(kSwapsDone, 1);
    set_gpu(kVblankCount, 7);
    const uint32_t slot = kGpu + kSwapQueue + kSwapSlotSize;
    wr32(slot + kSwapPending, 1);
    wr32(slot + kSwapTarget, 7);
    wr32(slot + kSwapAddress, 0x03D00000);
    set_gpu(kGammaPending + 4, 1);
    wr8(kNv + kPaletteIndex, 0x5A);
    EXPECT_EQ(GuestCall(0x0011D9B0).ecx(kGpu).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(reg(kStart), 0x03D00000u);
    EXPECT_EQ(rd8(kNv + kPaletteIndex), 0u);
    EXPECT_EQ(rd8(kNv + kPaletteData), static_cast<uint8_t>(255 - 767)) << "the last blue";
    EXPECT_EQ(gpu(kGammaPending + 4), 0u);
    EXPECT_EQ(gpu(kSwapsDone), 2u);
}

}  // namespace
}  // namespace vavodo_test
