// FIFO channel and graphics context switches, the GPU's shutdown after the
// real start-up, and the kernel's shutdown notification.
#include <memory>

#include "d3d_fixture.h"
#include "kernel/timer_thread.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Plants register and device values, runs the guest's own channel-switch, context-save and
// shutdown code through GuestCall, and reads the results back with reg, gpu and rd32. FifoContext
// works on a created device whose register base and channel table it sets itself. GpuShutdown
// plants registers before start-up so that the values can be looked for again after shutdown. Its
// slot fakes go in after start-up, so the call counts cover the shutdown alone.
constexpr uint32_t kFifoRegisters[13] = {0x3240, 0x3244, 0x3248, 0x322C, 0x3228, 0x3224, 0x3280,
                                         0x3254, 0x3268, 0x3264, 0x3260, 0x326C, 0x324C};

class FifoContext : public D3DTest {
protected:
    // The set_gpu calls follow create_device so that they overwrite what it stored. The table
    // address is an offset from kNv, which entry() adds back.
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        set_gpu(kNvBase, kNv);
        set_gpu(kRamfcAddress, 0x701000);
        acknowledge();
    }
    // Entries are 64 bytes apart, so channel 1 starts at kNv + 0x701040. The tests use the first
    // 13 of its 16 words.
    static uint32_t entry(uint32_t channel) { return kNv + 0x701000 + 64 * channel; }
    static void switch_fifo(uint32_t channel) { GuestCall(0x001214A3).ecx(kGpu).args({channel}).pops(4).run(); }
    static void switch_context(uint32_t channel) {
        PollingBound bound("graphics context switch");
        GuestCall(0x001222CC).ecx(kGpu).args({channel}).pops(4).run();
    }
};

TEST_F(FifoContext, TheFifoSwitchSavesOneChannelAndLoadsTheOther) {
    // Both channels have their mask bit set, yet the first row expects 0x3204 to hold plain 1 and
    // not 0x101: channel 1's bit is ignored.
    set_gpu(kChannelDmaMask, 3);
    struct Row {
        uint32_t from, to, mode_bit;
    } rows[] = {{0, 1, 0}, {1, 0, 0x100}};
    for (const Row& r : rows) {
        set_reg(0x3204, r.from | 0x100);
        set_reg(0x2508, 0);
        set_reg(0x3220, 0);
        // Word k of a channel's entry pairs with kFifoRegisters[k], so the order of that array is
        // the saved layout and must not be sorted. The patterns cannot be confused: going from 0
        // to 1, the registers hold 0x1000 + k and the incoming entry 0xA000 + k. Words 0 and 1
        // differ, which also makes put differ from get.
        for (uint32_t k = 0; k < 13; k++) {
            set_reg(kFifoRegisters[k], 0x1000 * (r.from + 1) + k);
            wr32(entry(r.to) + 4 * k, 0x5000 * (r.to + 1) + k);
        }
        // Three distinct values that must read the same after the switch, so anything it changes
        // in these registers has to be put back.
        set_reg(0x2500, 0x25);
        set_reg(0x3200, 0x32);
        set_reg(0x3250, 0x50);
        switch_fifo(r.to);
        for (uint32_t k = 0; k < 13; k++) {
            EXPECT_EQ(rd32(entry(r.from) + 4 * k), 0x1000 * (r.from + 1) + k) << "saved word " << k;
            EXPECT_EQ(reg(kFifoRegisters[k]), 0x5000 * (r.to + 1) + k) << "loaded word " << k;
        }
        EXPECT_EQ(reg(0x3204), r.to | r.mode_bit) << "channel 1 never in DMA mode";
        EXPECT_EQ(reg(0x3220), r.mode_bit ? 1u : 0u);
        EXPECT_EQ(reg(0x2508), 1u << r.from) << "put differed from get";
        EXPECT_EQ(reg(0x204C), 0x1FFFFFu);
        EXPECT_EQ(reg(0x2500), 0x25u);
        EXPECT_EQ(reg(0x3200), 0x32u);
        EXPECT_EQ(reg(0x3250), 0x50u);
    }
}

// The three switches build on one another: each one leaves the current channel that the next is
// expected to save. The save routine is faked here and run for real in SavingAContext.
TEST_F(FifoContext, GraphicsContextSwitches) {
    FakeFn save(0x0012146A, 4);
    save.args(1);
    // Bit 16 is a flag apart from the address: of 0x11234 only 0x1234 reaches 0x400784.
    set_gpu(kChannelContext, 0x11234);
    set_gpu(kChannelContext + 4, 0x5678);
    set_gpu(kCurrentContextChannel, 0);
    // Starting from all ones shows which bits the switch clears. In 0x400764 they are bits 28 and
    // 29, giving 0xCFFFFFFF.
    set_reg(0x400148, 0xFFFFFFFF);
    set_reg(0x400764, 0xFFFFFFFF);
    switch_context(0);
    EXPECT_TRUE(save.calls.empty()) << "the current channel: nothing saved";
    EXPECT_EQ(reg(0x400784), 0x1234u);
    EXPECT_EQ(reg(0x400788), 1u);
    EXPECT_EQ(reg(0x400148), 0u) << "channel 0 in bits 24-28";
    EXPECT_EQ(reg(0x400144), 0x10010100u);
    EXPECT_EQ(reg(0x400764), 0xCFFFFFFFu);
    EXPECT_EQ(reg(0x400084) & 0x1000000, 0x1000000u);
    EXPECT_EQ(reg(0x400720), 0u);
    EXPECT_EQ(reg(0x400080), 0u);

    // A bit other than bit 0 is planted, so 0x11 afterwards shows that bit 0 is set and the rest
    // kept.
    set_reg(0x400720, 0x10);
    switch_context(2);
    ASSERT_EQ(save.calls.size(), 1u);
    EXPECT_EQ(save.calls[0].arg(0), 0u);
    EXPECT_EQ(gpu(kCurrentContextChannel), 2u);
    EXPECT_EQ(reg(0x400144), 0x10000100u);
    EXPECT_EQ(reg(0x400764), 0x8000000u);
    EXPECT_EQ(reg(0x400720), 0x11u);

    // A context still to be initialised: the RDI block is cleared first.
    set_gpu(kContextNeedsInit + 4, 0x600);
    set_reg(0x400750, 0);
    switch_context(1);
    EXPECT_EQ(save.calls.size(), 2u);
    EXPECT_EQ(save.calls[1].arg(0), 2u);
    EXPECT_EQ(reg(0x400750), 0x3D0000u);
    EXPECT_EQ(reg(0x400754), 0u);
    EXPECT_EQ(reg(0x400784), 0x5678u);
    EXPECT_EQ(reg(0x400148) >> 24, 1u);
}

TEST_F(FifoContext, SavingAContext) {
    // With bit 16 set there is a context to save. Its low half goes to 0x400784, and 0x400788 gets
    // 2 where the switch's load wrote 1.
    set_gpu(kChannelContext + 4, 0x15678);
    EXPECT_EQ(GuestCall(0x0012146A).ecx(kGpu).args({1}).pops(4).result(Result::Eax).run().eax, kGpu);
    EXPECT_EQ(reg(0x400784), 0x5678u);
    EXPECT_EQ(reg(0x400788), 2u);
    EXPECT_EQ(reg(0x400144), 0x10000000u);
    // Cleared first, so that a zero afterwards shows the call for channel 2, which has no context
    // word planted, started nothing.
    set_reg(0x400788, 0);
    GuestCall(0x0012146A).ecx(kGpu).args({2}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(reg(0x400788), 0u) << "no context to save";
}

class GpuShutdown : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        // These must be in place before the device is created, because the shutdown test expects
        // the same four values back.
        set_reg(0x200, 0x1111);
        set_reg(0x140, 0x55);
        set_reg(0x100200, 0x03070103);
        set_reg(0x100204, 0x11448000);
        ASSERT_EQ(create_through_library(), 0u);
        // Installed after start-up, so a registration made there is not counted and the shutdown's
        // own call is the first.
        registration_ = std::make_unique<SlotFake>(kSlotShutdownNotification, 8);
        query_ = std::make_unique<SlotFake>(kSlotShutdownQuery, 0);
        encoder_ = std::make_unique<SlotFake>(kSlotEncoderOption, 16);
    }
    // The fakes are released in reverse order and before the base teardown; as members they would
    // otherwise outlive it.
    void TearDown() override {
        encoder_.reset();
        query_.reset();
        registration_.reset();
        D3DTest::TearDown();
    }
    std::unique_ptr<SlotFake> registration_, query_, encoder_;
};

TEST_F(GpuShutdown, RestoresTheSavedRegistersAndUnhooks) {
    // Without a connected interrupt at this point, the zero checked at the end would prove
    // nothing.
    ASSERT_EQ(xbox_GetConnectedInterrupt(VECTOR_GPU), kGpu + kInterruptObject);
    set_gpu(kAlarmEnabled, 1);
    set_reg(0x9140, 1);
    for (uint32_t i = 0; i < 8; i++) {
        set_reg(0x100240 + 16 * i, 0x01000001);
        set_reg(0x100300 + 4 * i, 0x80000100);
    }
    // Put is ahead of get. Words 0 and 1 of channel 0's entry are these two registers, and both
    // must end as 0x500, so the pending commands count as consumed.
    set_reg(0x3240, 0x500);
    set_reg(0x3244, 0x400);
    query_->returns_eax(0);
    {
        PollingBound bound("shutdown");
        GuestCall(0x0011ED0F).ecx(kGpu).result(Result::Eax).run();
    }
    EXPECT_EQ(gpu(kAlarmEnabled), 0u);
    EXPECT_EQ(reg(0x9140), 0u);
    ASSERT_EQ(encoder_->calls.size(), 1u);
    EXPECT_EQ(encoder_->calls[0].args, (std::vector<uint32_t>{kNv, 9, 1, 0}));
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(reg(0x100240 + 16 * i), 0u) << i;
        EXPECT_EQ(reg(0x400900 + 16 * i), 0u) << i;
        EXPECT_EQ(reg(0x100300 + 4 * i), 0u) << i;
    }
    EXPECT_EQ(reg(0x100324), 0u);
    EXPECT_EQ(reg(0x100200), 0x03070103u);
    EXPECT_EQ(reg(0x100204), 0x11448000u);
    EXPECT_EQ(reg(0x200), 0x1111u);
    EXPECT_EQ(reg(0x140), 0x55u);
    EXPECT_EQ(reg(0x3204), 1u) << "parked on channel 1";
    EXPECT_EQ(rd32(kNv + 0x701000), 0x500u) << "channel 0's put";
    EXPECT_EQ(rd32(kNv + 0x701004), 0x500u) << "get = put";
    EXPECT_EQ(rd32(kNv + 0x701010), 0u);
    for (uint32_t r : {0x2044u, 0x2508u, 0x2140u, 0x3210u, 0x3270u, 0x3000u, 0x3050u}) EXPECT_EQ(reg(r), 0u) << r;
    EXPECT_EQ(gpu(kCurrentContextChannel), 2u);
    ASSERT_EQ(registration_->calls.size(), 1u);
    EXPECT_EQ(registration_->calls[0].arg(0), kGpu + kShutdownRegistration);
    EXPECT_EQ(registration_->calls[0].arg(1), 0u);
    EXPECT_EQ(xbox_GetConnectedInterrupt(VECTOR_GPU), 0u) << "disconnected";
    EXPECT_EQ(gpu(kInterruptEnabled), 1u) << "left as it was";
}

TEST_F(GpuShutdown, TheEncoderIsBlankedOnlyWhenTheKernelAnswersZero) {
    query_->returns_eax(1);
    GuestCall(0x0011ED0F).ecx(kGpu).result(Result::Eax).run();
    EXPECT_TRUE(encoder_->calls.empty());
    EXPECT_EQ(query_->calls.size(), 1u);
}

TEST_F(GpuShutdown, TheNotificationBlanksTheOutputByConnector) {
    FakeFn shutdown(0x0011ED0F, 0);
    // A marker that is neither 0 nor 1, so the first row cannot pass unless the faked shutdown ran
    // and read 0x140.
    uint32_t enable_at_shutdown = 0xEEEE;
    shutdown.body([&](const FakeCall&) { enable_at_shutdown = reg(0x140); });
    // The three non-zero words differ in their low byte alone: 3 and 5 write 0, 4 writes 0x800080,
    // and an output word of 0 leaves the planted 0x1234.
    const struct {
        uint32_t output, value;
    } rows[] = {{0, 0x1234}, {0x00400103, 0}, {0x00400105, 0}, {0x00400104, 0x800080}};
    for (const auto& r : rows) {
        wr32(kVideoOutputWord, r.output);
        set_reg(0x68084C, 0x1234);
        set_reg(0x140, 1);
        // The argument points at the registration block inside the device, and the handler must
        // step back by kShutdownRegistration to pass kGpu in ecx.
        GuestCall(0x0011DF60).args({kGpu + kShutdownRegistration}).pops(4).run();
        EXPECT_EQ(reg(0x68084C), r.value) << std::hex << r.output;
        EXPECT_EQ(enable_at_shutdown, 0u) << "masked first";
    }
    ASSERT_EQ(shutdown.calls.size(), 4u);
    EXPECT_EQ(shutdown.calls[0].ecx, kGpu);
}

}  // namespace
}  // namespace vavodo_test
