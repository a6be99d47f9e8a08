// GPU start-up over the real kernel services: the interrupt, DPC, events
// and shutdown registration, the identity and clocks, the instance-memory
// layout and the register end states.
#include <memory>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Frequency of a PLL word: ((N x 16666666) >> P) / M in 32 bits.
uint32_t pll_hz(uint32_t word) {
    // The low byte is M, the next N, and three bits from bit 16 are P. 0x00011C01 gives M 1, N 28,
    // P 1: 28 x 16666666 = 466666648, shifted right once and divided by 1 is 233333324 Hz.
    const uint32_t m = word & 0xFF, n = (word >> 8) & 0xFF, p = (word >> 16) & 7;
    // A word with M of 0 counts as 0 Hz, which also keeps the division below from trapping.
    if (m == 0) return 0;
    // The product fits 32 bits for any N: 255 x 16666666 is 4249999830.
    const uint32_t scaled = n * 16666666u;
    return (scaled >> p) / m;
}

// Fixture for a full start-up on the created device's record. Shutdown registration and PCI access
// go to fakes that log their calls, while the interrupt connection stays real unless a test fakes
// it. A test plants the registers first, then calls start(), then reads the record and registers
// back.
class GpuStartup : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        registration_ = std::make_unique<SlotFake>(kSlotShutdownNotification, 8);
        pci_ = std::make_unique<SlotFake>(kSlotPciSpace, 24);
        // Argument 5 is the write flag. A read hands out 0x00ABCDEF through the buffer in argument
        // 3, and a write keeps the value found there, so a test can see what start-up changed
        // between the two.
        pci_->body([this](const FakeCall& c) {
            if (c.arg(5) == 0)
                wr32(c.arg(3), 0x00ABCDEF);
            else
                pci_written_ = rd32(c.arg(3));
        });
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, the latest one first.
        pci_.reset();
        registration_.reset();
        D3DTest::TearDown();
    }
    // Registers as a console would show them before start-up.
    static void plant_hardware() {
        // The device id is the upper half with its two low bits dropped: 0x02A3 becomes 0x02A0.
        set_reg(0x1800, 0x02A310DE);
        set_reg(0x1808, 0x000000A1);
        set_reg(0x10020C, 0x04000000);
        set_reg(0x1218, 0x100);
        set_reg(0x200, 0x1111);
        set_reg(0x140, 0x55);
        set_reg(0x100200, 0x03070103);
        set_reg(0x100204, 0x11448000);
        set_reg(0x184C, 0x00000F31);
        // All ones in these three, so that any bit start-up drops shows: 0x600804, for one, goes
        // from 0xFF to 0xFA.
        set_reg(0x8088, 0xFFFFFFFF);
        set_reg(0x808C, 0xFFFFFFFF);
        set_reg(0x600804, 0xFF);
        set_reg(0x680500, kCorePllWord);
        set_reg(0x680504, kMemoryPllWord);
        set_reg(0x680508, kVideoPllWord);
        // Each of the eight entries differs by its index (the first word is 0x01000001 for k = 0,
        // 0x01010001 for k = 1), so copies at 0x400900 and up that mixed the entries would fail.
        for (uint32_t k = 0; k < 8; k++) {
            set_reg(0x100240 + 16 * k, 0x01000001 + 0x10000 * k);
            set_reg(0x100244 + 16 * k, 0x01FFFFFF + 0x10000 * k);
            set_reg(0x100248 + 16 * k, 0x1400 + 0x40 * k);
            set_reg(0x100300 + 4 * k, 0x80000100 + k);
        }
        set_reg(0x100324, 0x80000005);
    }
    // Returns 1 when start-up went through and 0 when the interrupt could not be connected.
    static uint32_t start() { return GuestCall(0x0011E8FD).ecx(kGpu).result(Result::Eax).run().eax; }

    // As M, N, P: core 1, 28, 1; memory 2, 50, 0; video 3, 15, 2.
    static constexpr uint32_t kCorePllWord = 0x00011C01, kMemoryPllWord = 0x00003202, kVideoPllWord = 0x00020F03;
    std::unique_ptr<SlotFake> registration_, pci_;
    uint32_t pci_written_ = 0;
};

TEST_F(GpuStartup, HooksTheKernelAndLaysOutTheHardware) {
    plant_hardware();
    ASSERT_EQ(start(), 1u);

    EXPECT_EQ(xbox_GetConnectedInterrupt(VECTOR_GPU), kGpu + kInterruptObject);
    EXPECT_EQ(rd32(kGpu + kDpc + 12), 0x0011E240u) << "DPC routine";
    EXPECT_EQ(rd32(kGpu + kDpc + 16), kGpu) << "DPC context";
    // Both events start signalled with nobody waiting: the list head at +8 is empty, so its two
    // links point back to itself.
    for (uint32_t e : {kGpu + kIdleEventOfGpu, kGpu + kVblankEvent}) {
        EXPECT_EQ(rd8(e), 0u);
        EXPECT_EQ(rd8(e + 2), 4u);
        EXPECT_EQ(rd32(e + 4), 1u) << "signalled";
        EXPECT_EQ(rd32(e + 8), e + 8);
        EXPECT_EQ(rd32(e + 12), e + 8);
    }
    // Registered once, with 1 as the second argument; the first word of the registration record
    // holds the routine to call.
    ASSERT_EQ(registration_->calls.size(), 1u);
    EXPECT_EQ(registration_->calls[0].arg(0), kGpu + kShutdownRegistration);
    EXPECT_EQ(registration_->calls[0].arg(1), 1u);
    EXPECT_EQ(gpu(kShutdownRegistration), 0x0011DF60u);
    // One read and one write of the same four bytes at 0x4C. The write keeps the low 24 bits that
    // were read and puts 0x1F in the top byte.
    ASSERT_EQ(pci_->calls.size(), 2u);
    for (const FakeCall& c : pci_->calls) {
        EXPECT_EQ(c.arg(0), 1u);
        EXPECT_EQ(c.arg(1), 0u);
        EXPECT_EQ(c.arg(2), 0x4Cu);
        EXPECT_EQ(c.arg(4), 4u);
    }
    EXPECT_EQ(pci_written_, 0x1FABCDEFu);
    // Two sets of three 256-byte identity ramps, 0x300 bytes a set: byte 300 of a set is 44.
    for (uint32_t s = 0; s < 2; s++)
        for (uint32_t i = 0; i < 768; i++) ASSERT_EQ(rd8(kGpu + kGammaRamps + 0x300 * s + i), i % 256) << s << " " << i;
    EXPECT_EQ(gpu(kInterruptEnabled), 1u);

    // The saved fields must hold the planted values, so start-up has to read those registers
    // before it overwrites them: 0x200 is saved as 0x1111 and ends as all ones. The next free
    // instance unit lies 8 past the context pointer table, 0x10A + 8 = 0x112.
    const struct {
        uint32_t offset, value;
        const char* what;
    } kFields[] = {
        {kNvBase, 0xFD000000, "nvBase"},
        {kGpuDeviceId, 0x02A0, "device id"},
        {kGpuRevision, 0xA1, "revision"},
        {kFramebufferSize, 0x04000000, "framebuffer size"},
        {kRamTypeCode, 2, "ram type"},
        {kCrystalHz, 16666666, "crystal"},
        {kInterruptEnableMask, 1, "enable mask"},
        {kSavedUnitEnable, 0x1111, "saved units"},
        {kSavedInterruptEnable, 0x55, "saved interrupt enable"},
        {kSavedFbConfig0, 0x03070103, "saved fb config 0"},
        {kSavedFbConfig1, 0x11448000, "saved fb config 1"},
        {kCoreClockHz, pll_hz(kCorePllWord), "core clock"},
        {kMemoryClockHz, pll_hz(kMemoryPllWord), "memory clock"},
        {kVideoClockHz, pll_hz(kVideoPllWord), "video clock"},
        {kCorePll, 1, "core M"},
        {kCorePll + 4, 0x1C, "core N"},
        {kCorePll + 8, 1, "core 1"},
        {kCorePll + 12, 1, "core P"},
        {kMemoryPll, 2, "memory M"},
        {kVideoPll + 12, 2, "video P"},
        {kInstanceBase, 0x83FFB000 - 0x5000, "instance base"},
        {kRamhtAddress, 0x700000, "hash table"},
        {kRamfcAddress, 0x701000, "FIFO context table"},
        {kRamroAddress, 0x701080, "run-out"},
        {kContextTableUnit, 0x10A, "context pointer table"},
        {kNextInstanceUnit, 0x112, "next unit"},
        {kCurrentContextChannel, 2, "no context"},
        {kFifoDelay, 255, "fifo delay"},
        {kFifoInterruptEnable, 0x1111111, "fifo interrupts"},
        {kAlarmArmed, 0xFFFFFFFF, "alarm armed"},
        {kCallbackSlot, 0xFFFFFFFF, "callback slot"},
        {kVblankPeriod, 0, "period low"},
        {kVblankPeriod + 4, 0, "period high"},
    };
    for (const auto& f : kFields) EXPECT_EQ(gpu(f.offset), f.value) << f.what;

    // End states only: a register written more than once shows just its last value. 0x4009A0,
    // 0x4009A4 and 0x4009A8 repeat the words planted at 0x100324, 0x100200 and 0x100204.
    const struct {
        uint32_t offset, value;
    } kRegisters[] = {
        {0x140, 1},           {0x200, 0xFFFFFFFF},  {0x1804, 4},          {0x1830, 0},
        {0x180C, 0xF800},     {0x184C, 0x00000F31}, {0x9200, 0xDE86},     {0x9210, 0x1DCD},
        {0x9420, 0xFFFFFFFF}, {0x9140, 0},          {0x9400, 0},          {0x9410, 0},
        {0x600100, 1},        {0x600140, 1},        {0x2210, 0x03000000}, {0x2214, 0x00090010},
        {0x8088, 0xF43FF43F}, {0x808C, 0xF40FF40F}, {0x600804, 0xFA},     {0x8910, 0x1000},
        {0x8914, 0x1000},     {0x8918, 0x1000},     {0x891C, 0x1000},     {0x8928, 0xFFFFFFFF},
        {0x892C, 0xFFFFFFFF}, {0x8930, 0},          {0x8938, 0x100000},   {0x8944, 0x100000},
        {0x400080, 0},        {0x400084, 0x118700}, {0x400880, 0x28C3FF}, {0x40008C, 0xF3DE0479},
        {0x400090, 0},        {0x400094, 4},        {0x400B80, 0x45EAD10E}, {0x400B84, 0},
        {0x400098, 120},      {0x40009C, 64},       {0x400B88, 0},        {0x400780, 0x10A},
        {0x4009A0, 0x80000005}, {0x4009A4, 0x03070103}, {0x4009A8, 0x11448000}, {0x400144, 0x10000100},
        {0x400764, 0x8000000}, {0x400720, 1},       {0x400140, 0xFFFFFFFF}, {0x2100, 0xFFFFFFFF},
        {0x2140, 0x1111111},  {0x2044, 0x101FFFF},  {0x2040, 255},        {0x2504, 0},
        {0x3204, 1},          {0x204C, 0x1FFFFF},   {0x3250, 1},          {0x3200, 1},
        {0x2500, 0},          {0x3220, 0},          {0x3224, 0},          {0x3210, 0},
        {0x3270, 0},
    };
    for (const auto& r : kRegisters) EXPECT_EQ(reg(r.offset), r.value) << std::hex << "register 0x" << r.offset;
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(reg(0x400900 + 16 * k), 0x01000001 + 0x10000 * k) << k;
        EXPECT_EQ(reg(0x400904 + 16 * k), 0x01FFFFFF + 0x10000 * k) << k;
        EXPECT_EQ(reg(0x400908 + 16 * k), 0x1400 + 0x40 * k) << k;
        EXPECT_EQ(reg(0x400980 + 4 * k), 0x80000100 + k) << k;
    }
    // The FIFO reset parked channel 0's registers in its context entry.
    EXPECT_EQ(rd32(kNv + 0x701000 + 20), 0xF0078u) << "DMA fetch word of channel 0";
    // Graphics debug words.
    const uint32_t kDebug[11] = {0, 0x118700, 0x28C3FF, 0xF3DE0479, 0, 4, 0x45EAD10E, 0, 120, 64, 0};
    // The record keeps its own copy of these eleven words, in the order the register table above
    // lists them from 0x400080 to 0x400B88.
    for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(gpu(kGraphicsDebug + 4 * k), kDebug[k]) << k;
}

TEST_F(GpuStartup, EdgeCasesOfTheClocksAndUnits) {
    plant_hardware();
    set_reg(0x200, 0);
    // N is still 0x1C and P is 2, so only the zero divisor makes the clock 0.
    set_reg(0x680500, 0x00021C00);  // M = 0
    ASSERT_EQ(start(), 1u);
    EXPECT_EQ(gpu(kSavedUnitEnable), 0u);
    EXPECT_EQ(reg(0x200), 0xFFFFFFFFu);
    EXPECT_EQ(gpu(kCoreClockHz), 0u);
    EXPECT_EQ(gpu(kCorePll), 0u) << "M stored as read";
    EXPECT_EQ(gpu(kCorePll + 4), 0x1Cu);
    EXPECT_EQ(reg(0x2500), 0u) << "written 1, then 0";
    EXPECT_EQ(gpu(kRamTypeCode), 2u);
}

TEST_F(GpuStartup, ARefusedConnectionStopsBeforeRegistrationAndHardware) {
    plant_hardware();
    set_reg(0x1218, 0);
    SlotFake connect(kSlotConnectInterrupt, 4);
    // The upper bytes are set on purpose: a check of the whole of eax would take this for success,
    // and only a check of al sees the refusal.
    connect.returns_eax(0xFFFFFF00);  // al 0
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(connect.calls.size(), 1u);
    EXPECT_EQ(connect.calls[0].arg(0), kGpu + kInterruptObject);
    EXPECT_EQ(rd32(kGpu + kDpc + 12), 0x0011E240u) << "the DPC is initialised first";
    EXPECT_EQ(rd32(kGpu + kVblankEvent + 4), 1u);
    EXPECT_EQ(rd32(kGpu + kIdleEventOfGpu + 4), 1u);
    EXPECT_TRUE(registration_->calls.empty());
    EXPECT_TRUE(pci_->calls.empty());
    // Still the planted value; a full start-up leaves all ones here.
    EXPECT_EQ(reg(0x200), 0x1111u) << "no hardware set-up";
    EXPECT_EQ(reg(0x2210), 0u);
    EXPECT_EQ(gpu(kInterruptEnabled), 0u);
}

TEST_F(GpuStartup, SmallRoutinesAllocateUnitsAndWriteRamps) {
    set_gpu(kNextInstanceUnit, 0x200);
    // Hands out the current next unit and moves it on by the count asked for: 0x200 is returned
    // and 0x233 is next.
    EXPECT_EQ(GuestCall(0x0011E320).ecx(kGpu).args({51}).pops(4).result(Result::Eax).run().eax, 0x200u);
    EXPECT_EQ(gpu(kNextInstanceUnit), 0x200u + 51);
    // The argument picks the set, so 1 fills the 768 bytes from 0x300 on.
    GuestCall(0x0011E333).ecx(kGpu).args({1}).pops(4).run();
    for (uint32_t i = 0; i < 768; i++) ASSERT_EQ(rd8(kGpu + kGammaRamps + 0x300 + i), i % 256);
    // Byte 5 would read 5 had set 0 been filled; byte 0 would be 0 either way and prove nothing.
    EXPECT_EQ(rd8(kGpu + kGammaRamps + 5), 0u) << "slot 0 untouched";
}

}  // namespace
}  // namespace vavodo_test
