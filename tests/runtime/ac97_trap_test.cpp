// The AC97 bus-master write trap: a channel reset the game starts reads as
// done at once; every other write to the page lands as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/faults.h"
#include "runtime/ac97_trap.h"
#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "support/guest_layout.h"

using testing::HasSubstr;

namespace VAVODO_TEST_FILE {

const uint32_t kPcmOutControl = 0xFEC0011B;

void set_codec_ready(bool on) {
    mk_setenv("VAVODO_AC97_READY", on ? "1" : nullptr);
    mk_env_reset_for_tests();
}

class Ac97Trap : public testing::Test {
protected:
    static void SetUpTestSuite() { set_codec_ready(true); }
    static void TearDownTestSuite() { set_codec_ready(false); }
    void SetUp() override { mk_diagnostics_install(); }
    vavodo_test::GuestLayout layout_;
};

TEST_F(Ac97Trap, LayoutArmsTheTrap) {
    EXPECT_TRUE(layout_.logged("  AC97: bus-master writes trapped at 0xFEC00000 (channel reset completes on write)\n"));
    EXPECT_TRUE(layout_.logged("  AC97: codec reported ready at 0xFEC00130 (DirectSound will initialise)\n"));
    EXPECT_EQ(g_ac97_veh, 1);
    EXPECT_EQ(xbox_query_protect(0xFEC00000), PLAT_PROT_READ);
    EXPECT_EQ(rd32(0xFEC00130) & 0x100, 0x100u);
}

TEST_F(Ac97Trap, ResetBitReadsBackClear) {
    testing::internal::CaptureStderr();
    wr8(kPcmOutControl, 0x02);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd8(kPcmOutControl), 0x00);
    EXPECT_EQ(out, "");
    // The page is trapped again for the next write.
    EXPECT_EQ(xbox_query_protect(0xFEC00000), PLAT_PROT_READ);
    wr8(kPcmOutControl, 0x03);
    EXPECT_EQ(rd8(kPcmOutControl), 0x01);  // only the reset bit goes
}

TEST_F(Ac97Trap, OtherWritesLandAsWritten) {
    wr32(0xFEC00100, 0x12345678);
    wr16(0xFEC00FFE, 0xBEEF);
    EXPECT_EQ(rd32(0xFEC00100), 0x12345678u);
    EXPECT_EQ(rd16(0xFEC00FFE), 0xBEEFu);
    // A word write that covers a control byte still has its reset bit cleared.
    wr32(0xFEC00118, 0x02FFFFFF);
    EXPECT_EQ(rd32(0xFEC00118), 0x00FFFFFFu);
}

TEST_F(Ac97Trap, EveryChannelIsCleared) {
    // The trap clears all eight channels after any write, so set the bits
    // with one write each and look at them all after the last.
    for (uint32_t i = 0; i < 8; i++) wr8(0xFEC0010B + 0x10 * i, 0x02);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd8(0xFEC0010B + 0x10 * i), 0x00) << "channel " << i;
}

TEST_F(Ac97Trap, WritesFromAnotherThread) {
    std::thread t([] {
        plat_fault_thread_init();
        wr8(kPcmOutControl, 0x06);
    });
    t.join();
    EXPECT_EQ(rd8(kPcmOutControl), 0x04);
}

TEST_F(Ac97Trap, DisarmGivesThePageBack) {
    xbox_ac97_trap_disarm();
    EXPECT_EQ(xbox_query_protect(0xFEC00000), PLAT_PROT_RW);
    wr8(kPcmOutControl, 0x02);
    EXPECT_EQ(rd8(kPcmOutControl), 0x02);
    xbox_ac97_trap_disarm();  // twice is harmless
}

TEST(Ac97TrapOff, WithoutTheSwitchThePageIsPlainMemory) {
    set_codec_ready(false);
    vavodo_test::GuestLayout layout;
    EXPECT_FALSE(layout.logged("AC97:"));
    EXPECT_EQ(g_ac97_veh, 0);
    EXPECT_EQ(g_apu_mmio_trapped, 0);
    wr8(kPcmOutControl, 0x02);
    EXPECT_EQ(rd8(kPcmOutControl), 0x02);
    EXPECT_EQ(rd32(0xFEC00130), 0u);
}

}  // namespace
