// The stream lock's body and the IRQL guard.
#include <gtest/gtest.h>

#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class RuntimeLock : public RuntimeTest {};

const uint32_t kGuard = 0x00340000;

// At IRQL 0 the lock (through the runtime's replacement) enters the stream
// section through the kernel's enter slot and answers 1.
TEST_F(RuntimeLock, EntersTheStreamSectionAtIrqlZero) {
    SlotFake enter(0x0016FFA4, 4);
    const GuestCallResult r = GuestCall(0x00134940).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 1u);
    ASSERT_EQ(enter.calls.size(), 1u);
    EXPECT_EQ(enter.calls[0].arg(0), 0x00139F58u);
}

// The guard raises to 2 only from below 2, keeping the level the service
// answers in al; at 2 or above it leaves the IRQL and clears its flag.
TEST_F(RuntimeLock, GuardRaisesOnlyBelowDispatchLevel) {
    for (const uint8_t level : {0, 1, 2, 3}) {
        SlotFake raise(0x0017010C, 0);
        raise.returns_eax(0xABCDEF00u | level);
        wr32(kGuard, 0x5A5A5A5A);
        wr32(kGuard + 4, 0x77);
        set_irql_byte(level);
        GuestCall(0x00134C8B).ecx(kGuard).pops(0).result(Result::None).run();
        set_irql_byte(0);
        SCOPED_TRACE(testing::Message() << "IRQL " << int(level));
        const bool raises = level < 2;
        EXPECT_EQ(rd32(kGuard + 4), raises ? 1u : 0u);
        ASSERT_EQ(raise.calls.size(), raises ? 1u : 0u);
        if (raises) {
            EXPECT_EQ(raise.calls[0].ecx & 0xFF, 2u);
            EXPECT_EQ(rd32(kGuard), 0x5A5A5A00u | level);  // only the byte is written
        } else {
            EXPECT_EQ(rd32(kGuard), 0x5A5A5A5Au);
        }
    }
}

// The lower runs for any nonzero flag, with the level found in cl.
TEST_F(RuntimeLock, GuardLowersOnlyWhenItRaised) {
    for (const uint32_t flag : {0u, 1u, 0x100u, 0x80000000u}) {
        SlotFake lower(0x00170084, 0);
        wr32(kGuard, 0x5A5A5A01);
        wr32(kGuard + 4, flag);
        GuestCall(0x00134CBE).ecx(kGuard).pops(0).result(Result::None).run();
        SCOPED_TRACE(testing::Message() << std::hex << "flag " << flag);
        ASSERT_EQ(lower.calls.size(), flag != 0 ? 1u : 0u);
        if (flag != 0) {
            EXPECT_EQ(lower.calls[0].ecx & 0xFF, 1u);
        }
        EXPECT_EQ(rd32(kGuard + 4), 0u);
        EXPECT_EQ(rd32(kGuard), 0x5A5A5A01u);
    }
}

// Over the real kernel: a raise and a lower bring the level back to 0.
TEST_F(RuntimeLock, GuardPairOverTheKernel) {
    GuestCall(0x00134C8B).ecx(kGuard).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kGuard + 4), 1u);
    EXPECT_EQ(rd8(kGuard), 0u);
    GuestCall(0x00134CBE).ecx(kGuard).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kGuard + 4), 0u);
}

}  // namespace
