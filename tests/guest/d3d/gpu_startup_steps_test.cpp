// The GPU start-up's steps that have entries of their own (the start-up runs
// them inline): the register base, the identity, the overlay, the context
// table, the FIFO defaults and the vertical-blank interrupt, each called
// alone on a record and registers planted with odd values.
#include <gtest/gtest.h>

#include <cstdint>

#include "d3d_fixture.h"
#include "guest/d3d/gpu_hardware.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace d3d;

// Over the graphics fixture for its NV2A aperture; the record is a fresh one.
class GpuStartupSteps : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        gpu_ = heap(0x400);
        wr32(gpu_ + kNvBase, kNv);
    }
    uint32_t step(uint32_t routine, Result result = Result::None) {
        return GuestCall(routine).ecx(gpu_).pops(0).result(result).run().eax;
    }
    uint32_t gpu_ = 0;
};

TEST_F(GpuStartupSteps, RegisterBaseMasksTheDisplayAndTimerInterrupts) {
    wr32(gpu_ + kNvBase, 0);
    set_reg(0x1804, 0x00010010);
    set_reg(0x600140, 0x55);
    set_reg(0x9140, 0x77);
    EXPECT_EQ(step(0x0011E40A, Result::Eax), 1u);
    EXPECT_EQ(rd32(gpu_ + kNvBase), kNv);
    EXPECT_EQ(reg(0x1804), 0x00010014u);  // bit 2 added, the rest kept
    EXPECT_EQ(reg(0x600140), 0u);
    EXPECT_EQ(reg(0x9140), 0u);
}

TEST_F(GpuStartupSteps, IdentityFromTheRegisters) {
    set_reg(0x1800, 0x02A7FFFF);  // the id's two low bits dropped
    set_reg(0x1808, 0x123456A1);  // its low byte alone
    set_reg(0x10020C, 0x04000000);
    EXPECT_EQ(step(0x0011E435, Result::Eax), 1u);
    EXPECT_EQ(rd32(gpu_ + kGpuDeviceId), 0x02A4u);
    EXPECT_EQ(rd32(gpu_ + kGpuRevision), 0xA1u);
    EXPECT_EQ(rd32(gpu_ + kFramebufferSize), 0x04000000u);
    EXPECT_EQ(rd32(gpu_ + kCrystalHz), 16666666u);
}

TEST_F(GpuStartupSteps, OverlayDefaultsForBothOverlays) {
    for (uint32_t i = 0; i < 2; i++)
        for (uint32_t r : {0x8910u, 0x8918u, 0x8938u, 0x8940u, 0x8930u, 0x8928u}) set_reg(r + 4 * i, 0x5A5A5A5A);
    step(0x00121354);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reg(0x8910 + 4 * i), 0x1000u);
        EXPECT_EQ(reg(0x8918 + 4 * i), 0x1000u);
        EXPECT_EQ(reg(0x8938 + 4 * i), 0x100000u);
        EXPECT_EQ(reg(0x8940 + 4 * i), 0x100000u);
        EXPECT_EQ(reg(0x8930 + 4 * i), 0u);
        EXPECT_EQ(reg(0x8928 + 4 * i), 0xFFFFFFFFu);
    }
}

TEST_F(GpuStartupSteps, ContextTableUnitLowHalfAndItsWordsCleared) {
    const uint32_t unit = 0x12345 & 0xFFFF;  // an instance unit inside the aperture
    wr32(gpu_ + kContextTableUnit, 0x00010000 | unit);
    const uint32_t at = instance_unit(kNv, 0x00010000 | unit);
    wr32(at, 0x11111111);
    wr32(at + 4, 0x22222222);
    wr32(at + 8, 0x33333333);
    step(0x0012138A);
    EXPECT_EQ(reg(0x400780), unit);
    EXPECT_EQ(rd32(at), 0u);
    EXPECT_EQ(rd32(at + 4), 0u);
    EXPECT_EQ(rd32(at + 8), 0x33333333u);  // two words only
}

TEST_F(GpuStartupSteps, FifoDefaults) {
    wr32(gpu_ + kChannelDmaMask, 0x0000ABCD);
    const uint32_t cleared[] = {0x3210, 0x3270, 0x3240, 0x3244, 0x3058, 0x3258, 0x2508, 0x250C, 0x3228, 0x2410, 0x2420};
    for (uint32_t r : cleared) set_reg(r, 0x99);
    step(0x001213BA);
    EXPECT_EQ(rd32(gpu_ + kFifoDelay), 255u);
    EXPECT_EQ(rd32(gpu_ + kFifoWord124), 0x800000u);
    EXPECT_EQ(rd32(gpu_ + kFifoInterruptEnable), 0x1111111u);
    EXPECT_EQ(reg(0x2504), 0x0000ABCDu);
    for (uint32_t r : cleared) EXPECT_EQ(reg(r), 0u) << std::hex << r;
}

TEST_F(GpuStartupSteps, VerticalBlankInterruptOn) {
    set_reg(0x600100, 0x10);
    set_reg(0x600140, 0x20);
    step(0x001216A0);
    EXPECT_EQ(reg(0x600100), 1u);
    EXPECT_EQ(reg(0x600140), 1u);
}

}  // namespace
