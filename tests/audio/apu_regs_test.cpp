/*
 * Checks the audio processor's register window through the 32-bit accessors the rest of the
 * program uses, and the effects that sit behind some of the registers. A test typically puts
 * values straight into the state's register slots, which triggers nothing, then writes through
 * xbox_apu_w32 and looks at the slot, the interrupt line, the pause flag or the wake-up count.
 * Other cases follow a write or a read through to guest memory. Tests that replace the published
 * state or the clock put them back before they end.
 */
#include <thread>

#include "apu_fixture.h"
#include "kernel/memory_services.h"
#include "kernel/timer_thread.h"
#include "runtime/clock.h"

using apu_test::ApuTest;

namespace VAVODO_TEST_FILE {

// Slots are keyed by byte offset and hold 32 bits each, so neighbouring offsets do not overlap:
// 0x11 written at offset 1 leaves offset 0 at zero.
TEST_F(ApuTest, EachByteOffsetIsItsOwnSlot) {
    xbox_apu_w32(APU_BASE + 1, 0x11);
    xbox_apu_w32(APU_BASE + 0x1234, 0xCAFEBABE);
    EXPECT_EQ(xbox_apu_r32(APU_BASE), 0u);
    EXPECT_EQ(xbox_apu_r32(APU_BASE + 1), 0x11u);
    EXPECT_EQ(xbox_apu_r32(APU_BASE + 0x1234), 0xCAFEBABEu);
    EXPECT_EQ(xbox_apu_r32(APU_BASE + 0x1235), 0u);
}

TEST_F(ApuTest, AreasWithoutStorageReadZero) {
    struct {
        uint32_t offset, expected;
    } cases[] = {
        {0x30000, 0}, {0x4ABC0, 0}, {0x7FFFC, 0}, {0x7FFFF, 0},  // the DSP areas
        {0x20010, 0x80}, {0x20000, 0}, {0x20014, 0}, {0x2FFFC, 0},  // the method area
        {0x80000, 0}, {0xFFFFFFFF, 0},                           // beyond the window
    };
    for (const auto& c : cases) {
        // The write must leave no trace: offset 0x20010 still answers 0x80 and the others 0.
        xbox_apu_w32(APU_BASE + c.offset, 0x12345678);
        EXPECT_EQ(xbox_apu_r32(APU_BASE + c.offset), c.expected) << std::hex << c.offset;
    }
}

TEST_F(ApuTest, WithoutStateReadsAreZeroAndWritesDropped) {
    xbox_apu_w32(APU_BASE + 0x100, 7);
    apu_state_publish(nullptr);
    EXPECT_EQ(xbox_apu_r32(APU_BASE + 0x100), 0u);
    // This write has no state to go to. The 7 found after publishing again shows that it was
    // dropped and that the slots outlive the unpublishing.
    xbox_apu_w32(APU_BASE + 0x100, 9);
    EXPECT_EQ(mcpx_apu_mmio_read(nullptr, 0x100, 4), 0u);
    mcpx_apu_mmio_write(nullptr, 0x100, 1, 4);
    apu_state_publish(state);
    EXPECT_EQ(xbox_apu_r32(APU_BASE + 0x100), 7u);
}

// One row of the interrupt table: values placed before the status write, and the status and line
// expected after it.
struct IrqCase {
    uint32_t enable, fectl, status, written;  // written to the status register
    uint32_t status_after, line;
};

TEST_F(ApuTest, InterruptStatusAndLine) {
    const IrqCase cases[] = {
        {0x00, 0x20, 0x00, 0xFFFFFFFF, 0x10, 0},  // bit 4 re-raised while FECTL 5..7 are set
        {0x11, 0x20, 0x00, 0xFFFFFFFF, 0x11, 1},  // ... and enabled: the line stays up
        {0x01, 0x20, 0x00, 0xFFFFFFFF, 0x10, 0},  // global enable alone is not enough
        {0x41, 0x00, 0x60, 0x20, 0x41, 1},        // clearing one bit keeps the other
        {0x41, 0x00, 0x60, 0x60, 0x00, 0},
        {0x40, 0x00, 0x40, 0x00, 0x40, 0},        // no global enable
        {0x61, 0x00, 0x01, 0x00, 0x00, 0},        // bit 0 alone is only the summary
    };
    for (const auto& c : cases) {
        // Both slots are set directly, so the only recalculations come from the two writes below.
        // In the fourth row, status 0x60 with 0x20 written leaves 0x40; enable 0x41 covers that
        // bit and the global bit 0, so summary bit 0 is added (0x41) and the line goes up.
        state->regs[APU_FECTL] = c.fectl;
        state->regs[APU_ISTS] = c.status;
        xbox_apu_w32(APU_BASE + APU_IEN, c.enable);
        xbox_apu_w32(APU_BASE + APU_ISTS, c.written);
        EXPECT_EQ(reg(APU_ISTS), c.status_after) << c.enable << " " << c.fectl << " " << c.written;
        EXPECT_EQ(g_apu_irq_line.load(), c.line) << c.enable << " " << c.fectl << " " << c.written;
        EXPECT_EQ(xbox_apu_irq_line_hook(), static_cast<int>(c.line));
    }
}

TEST_F(ApuTest, EnablingWhileStatusIsPendingRaisesTheLine) {
    state->regs[APU_ISTS] = 0x60;
    EXPECT_EQ(g_apu_irq_line.load(), 0u);
    // 0x21 enables bit 5 and the global bit 0. Bit 5 is already pending in 0x60, so the enable
    // write alone must raise the line and set the summary bit.
    xbox_apu_w32(APU_BASE + APU_IEN, 0x21);
    EXPECT_EQ(g_apu_irq_line.load(), 1u);
    EXPECT_EQ(reg(APU_ISTS), 0x61u);
    xbox_apu_w32(APU_BASE + APU_IEN, 0x20);
    EXPECT_EQ(g_apu_irq_line.load(), 0u);
    EXPECT_EQ(reg(APU_ISTS), 0x60u);
}

TEST_F(ApuTest, StartLatchHonoursTheHaltedFrontEnd) {
    ::testing::internal::CaptureStderr();
    // With 0x80 in FECTL the SECTL write does not start anything; the start happens when FECTL is
    // cleared. The log therefore shows FECTL as 0, and the later writes must not log a second
    // start.
    xbox_apu_w32(APU_BASE + APU_FECTL, 0x80);
    xbox_apu_w32(APU_BASE + APU_SECTL, 0x18);
    EXPECT_EQ(state->paused, 1);
    xbox_apu_w32(APU_BASE + APU_FECTL, 0);
    EXPECT_EQ(state->paused, 0);
    xbox_apu_w32(APU_BASE + APU_SECTL, 0x08);
    xbox_apu_w32(APU_BASE + APU_FECTL, 0x20);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[APU] started by the title (SECTL=00000018 FECTL=00000000)\n");
}

TEST_F(ApuTest, SetupEngineBitsAloneDoNotStart) {
    xbox_apu_w32(APU_BASE + APU_SECTL, 0x04);
    EXPECT_EQ(state->paused, 1);
}

TEST_F(ApuTest, WorkConditionWokenByControlWritesOnly) {
    struct {
        uint32_t offset;
        bool wakes;
    } cases[] = {{APU_ISTS, true}, {APU_FECTL, true}, {APU_SECTL, true}, {APU_IEN, false}, {0x2030, false}};
    for (const auto& c : cases) {
        uint32_t before = state->work_signals.load();
        xbox_apu_w32(APU_BASE + c.offset, 0);
        // A wake-up leaves nothing to inspect, so the signal count is compared instead.
        EXPECT_EQ(state->work_signals.load() - before, c.wakes ? 1u : 0u) << std::hex << c.offset;
    }
}

TEST_F(ApuTest, WaiterOnTheWorkConditionIsWoken) {
    std::unique_lock<std::recursive_mutex> hold(state->lock);
    // Read before the writer starts, so a write that comes ahead of the wait still counts and a
    // spurious wake-up does not.
    uint32_t seen = state->work_signals.load();
    std::thread writer([] { xbox_apu_w32(APU_BASE + APU_SECTL, 0x10); });
    state->work.wait(hold, [&] { return state->work_signals.load() != seen; });
    // Released before the join, because a writer that still needed the lock could not finish.
    hold.unlock();
    writer.join();
    EXPECT_EQ(reg(APU_SECTL), 0x10u);
}

uint64_t s_counter, s_frequency;
uint64_t fake_counter() { return s_counter; }
uint64_t fake_frequency() { return s_frequency; }

TEST_F(ApuTest, TimeCounterWithFakeClock) {
    mk_clock_overrides_for_tests({nullptr, fake_counter, fake_frequency});
    s_frequency = 10000000;
    s_counter = 123456789;
    uint32_t first = xbox_apu_r32(APU_BASE + APU_XGSCNT);
    // At 10 MHz a tick lasts 100 ns, the register's own unit, so 10000 ticks read as 10000.
    s_counter += 10000;  // one millisecond
    EXPECT_EQ(xbox_apu_r32(APU_BASE + APU_XGSCNT) - first, 10000u);

    // A frequency that does not divide 10^9, and a count whose product with
    // 10^9 does not fit 64 bits.
    s_frequency = 3579545;
    s_counter = 1000000000000ull + 987654321;  // c * 10^9 is about 10^21
    // Nanoseconds first, then units of 100 ns, in 128 bits; the register shows the low 32 bits of
    // the result.
    unsigned __int128 exact = static_cast<unsigned __int128>(s_counter) * 1000000000u / s_frequency / 100;
    EXPECT_EQ(xbox_apu_r32(APU_BASE + APU_XGSCNT), static_cast<uint32_t>(exact));
    mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
}

TEST_F(ApuTest, FrontEndMemoryDataStoresToGuestMemory) {
    xbox_apu_w32(APU_BASE + APU_FEMEMADDR, 0xFC000000u | 0x00400010u);  // masked to 26 bits
    xbox_apu_w32(APU_BASE + APU_FEMEMDATA, 0xA5A5F00D);
    EXPECT_EQ(phys32(0x00400010), 0xA5A5F00Du);
    EXPECT_EQ(reg(APU_FEMEMDATA), 0xA5A5F00Du);
}

TEST_F(ApuTest, IdentityPagesAreReadInPlace) {
    // A page the kernel handed out as identity-mapped is read at its own address.
    xbox_MmGetPhysicalAddress(0x00500000);
    apu_phys_cache_reset();
    wr32(0x00500008, 0x1111);
    // The same address now holds 0x1111 in guest memory and 0x2222 in physical memory, so the read
    // shows which was used. The page at 0x00501000 was not handed out and is read from physical
    // memory.
    set_phys32(0x00500008, 0x2222);
    EXPECT_EQ(ldl_le_phys(state, 0x00500008), 0x1111u);
    EXPECT_EQ(ldl_le_phys(state, 0x00500FF8), 0u);
    EXPECT_EQ(ldl_le_phys(state, 0x00501008), 0u);
    set_phys32(0x00501008, 0x3333);
    EXPECT_EQ(ldl_le_phys(state, 0x00501008), 0x3333u);
}

}  // namespace
