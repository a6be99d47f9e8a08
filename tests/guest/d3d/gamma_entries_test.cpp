// The gamma ramp, wait, kick, report, tile-record, callback and display-option
// entries of the device.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "d3d_fixture.h"
#include "kernel/irql.h"
#include "runtime/d3d_overrides.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Calls the device's entries by guest address and compares what they leave in guest memory: device
// fields planted with set_field() and words of the GPU block read with gpu(). Further calls made
// by an entry are caught by FakeFn or SlotFake, whose recorded arguments are checked. Order
// matters in the ramp tests, since each set_ramp() is compared with the slot that kGammaSlot names
// from the call before. The last fixture uses a running timer thread and a test clock instead, so
// there the shared words are read under the CPU lock.
constexpr uint32_t kSlotOption = 0x00170134;

class DeviceEntries : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        // Plants the register base that the display-option tests expect as the first argument of
        // each option call.
        set_gpu(kNvBase, kNv);
    }
    // Byte i is seed + 5 * i, cut to eight bits: ramp(1) begins 1, 6, 11 and reaches 0 at i = 51,
    // where 1 + 255 wraps.
    uint32_t ramp(uint8_t seed) {
        const uint32_t r = heap(768);
        for (uint32_t i = 0; i < 768; i++) wr8(r + i, static_cast<uint8_t>(seed + i * 5));
        return r;
    }
    // The slots lie 768 bytes apart from kGammaRamps on, so slot 1 begins at kGammaRamps + 0x300.
    static bool slot_holds(uint32_t slot, uint32_t r) {
        for (uint32_t i = 0; i < 768; i++)
            if (rd8(kGpu + kGammaRamps + 768 * slot + i) != rd8(r + i)) return false;
        return true;
    }
    // With flags 0 a new ramp is stored and marked pending for a later blank; with flags 2 it is
    // stored and loaded during the call.
    static void set_ramp(uint32_t flags, uint32_t r) { GuestCall(0x001171A0).args({flags, r}).pops(8).run(); }
};

TEST_F(DeviceEntries, ARampIsKeptInTheSlotOfTheFramesParityAndMarkedPending) {
    const uint32_t r = ramp(1);
    // The slot is the swap count's lowest bit: 6 selects slot 0, and 7 below would select slot 1.
    set_field(kSwapCount, 6);
    set_ramp(0, r);
    EXPECT_TRUE(slot_holds(0, r));
    EXPECT_EQ(gpu(kGammaSlot), 0u);
    EXPECT_EQ(gpu(kGammaPending), 1u);
    EXPECT_EQ(gpu(kGammaPending + 4), 0u);

    // The same ramp on the next frame: equal to the slot last written, so
    // nothing is stored or marked.
    set_gpu(kGammaPending, 0);
    // A store would now go to slot 1, so its contents staying different show that the comparison
    // came before any copy.
    set_field(kSwapCount, 7);
    set_ramp(0, r);
    EXPECT_FALSE(slot_holds(1, r));
    EXPECT_EQ(gpu(kGammaSlot), 0u);
    EXPECT_EQ(gpu(kGammaPending), 0u);
    EXPECT_EQ(gpu(kGammaPending + 4), 0u);
}

TEST_F(DeviceEntries, TheRampIsComparedWithTheSlotLastWrittenNotTheOtherOne) {
    const uint32_t r = ramp(9);
    for (uint32_t i = 0; i < 768; i++) wr8(kGpu + kGammaRamps + 768 + i, rd8(r + i));  // slot 1 holds it
    // Slot 0 was last written and differs from the ramp, while the target, slot 1, already equals
    // it. Comparing with the target would wrongly skip the call; the mark on slot 1 shows that
    // this does not happen.
    set_gpu(kGammaSlot, 0);
    set_field(kSwapCount, 1);
    set_ramp(0, r);
    EXPECT_EQ(gpu(kGammaSlot), 1u);
    EXPECT_EQ(gpu(kGammaPending + 4), 1u);
}

TEST_F(DeviceEntries, FlagTwoLoadsTheStoredRampAtOnce) {
    FakeFn gamma(0x0011C522, 4);
    const uint32_t r = ramp(3);
    // An odd count selects slot 1, which is why the loaded address below is kGammaRamps + 768.
    set_field(kSwapCount, 3);
    set_ramp(2, r);
    ASSERT_EQ(gamma.calls.size(), 1u);
    EXPECT_EQ(gamma.calls[0].ecx, kGpu);
    EXPECT_EQ(gamma.calls[0].arg(0), kGpu + kGammaRamps + 768) << "the stored copy, not the caller's";
    EXPECT_TRUE(slot_holds(1, r));
    EXPECT_EQ(gpu(kGammaSlot), 1u);
    // The ramp is already loaded, so no pending mark may remain to load it again at a blank.
    EXPECT_EQ(gpu(kGammaPending + 4), 0u);
}

TEST_F(DeviceEntries, TheFlickerFilterReachesTheEncoderWhenItChanges) {
    SlotFake option(kSlotOption, 16);
    struct Step {
        uint32_t value;
        bool sent;
    };
    // The first 0 must go out, so the state after creation may not count as a 0 already sent.
    // Repeats are dropped, and the return to 0 is a change again.
    const Step steps[] = {{0, true}, {0, false}, {3, true}, {3, false}, {0, true}};
    size_t calls = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        GuestCall(0x00117470).args({s.value}).pops(4).run();
        // The flag adds 0 or 1 to a running total, so a repeat that is sent by mistake fails at
        // its own step.
        calls += s.sent;
        ASSERT_EQ(option.calls.size(), calls);
        if (s.sent) { EXPECT_EQ(option.calls.back().args, (std::vector<uint32_t>{kNv, 11, s.value, 0})); }
    }
}

TEST_F(DeviceEntries, SoftDisplaySendsOnlyAChangeOfOnOrOff) {
    SlotFake option(kSlotOption, 16);
    struct Step {
        uint32_t value;
        bool sent;
        uint32_t eax;
    };
    // Any nonzero value means on: 5 is sent, and 1 after it changes nothing. The encoder gets the
    // caller's value as given (5), while eax returns it reduced to 0 or 1.
    const Step steps[] = {{5, true, 1}, {1, false, 1}, {0, true, 0}, {0, false, 0}, {2, true, 1}};
    size_t calls = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(GuestCall(0x001174C0).args({s.value}).pops(4).result(Result::Eax).run().eax, s.eax);
        calls += s.sent;
        ASSERT_EQ(option.calls.size(), calls);
        if (s.sent) { EXPECT_EQ(option.calls.back().args, (std::vector<uint32_t>{kNv, 14, s.value, 0})); }
    }
}

TEST_F(DeviceEntries, AReportIsReadOnlyOnceTheGpuWroteIt) {
    const uint32_t block = heap(16 * 256);
    set_field(0x39C + 4 * 2, block);
    // The index splits in two: 0x2A7 >> 8 = 2 picks the block pointer at 0x39C + 8, and the low
    // byte 0xA7 picks the 16-byte record in that block.
    const uint32_t index = 0x2A7, record = block + 16 * 0xA7;
    const uint32_t result = heap(4), time = heap(8);
    wr32(result, 0x5555);
    wr64(time, 0x6666);
    // All ones in the record's last word stand for a report still outstanding; the entry then
    // returns an error and must leave both outputs alone.
    wr32(record + 12, 0xFFFFFFFF);
    wr32(record + 8, 77);
    EXPECT_EQ(GuestCall(0x00117390).args({index, result, time}).pops(12).result(Result::Eax).run().eax, 0x88760828u);
    EXPECT_EQ(rd32(result), 0x5555u);
    EXPECT_EQ(rd64(time), 0x6666u);

    // With that word cleared, the time comes from the record's first eight bytes and the result
    // from the word at + 8.
    wr32(record + 12, 0);
    wr64(record, 0x123456789ABull);
    EXPECT_EQ(GuestCall(0x00117390).args({index, result, time}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(result), 77u);
    EXPECT_EQ(rd64(time), 0x123456789ABull);
    wr32(record + 8, 78);
    EXPECT_EQ(GuestCall(0x00117390).args({index, result, 0}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(result), 78u) << "no time address: only the result";
}

TEST_F(DeviceEntries, ATileRecordIsCopied) {
    for (uint32_t k = 0; k < 6; k++) set_field(0x2260 + 24 * 3 + 4 * k, 0x100 + k);
    const uint32_t out = heap(28);
    // One word more than the record's 24 bytes, so that a copy running too far would overwrite the
    // marker at + 24.
    wr32(out + 24, 0xABCD);
    GuestCall(0x00117440).args({3, out}).pops(8).run();
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(out + 4 * k), 0x100 + k);
    EXPECT_EQ(rd32(out + 24), 0xABCDu) << "six words only";
}

TEST_F(DeviceEntries, CallbackWaitAndKick) {
    GuestCall(0x001173F0).args({0x0016FF10}).pops(4).run();
    EXPECT_EQ(gpu(kVblankCallback), 0x0016FF10u);

    FakeFn block(0x0011A8E0, 8);
    set_field(kNextTime, 41);
    GuestCall(0x00117370).run();
    ASSERT_EQ(block.calls.size(), 1u);
    EXPECT_EQ(block.calls[0].args, (std::vector<uint32_t>{41, 2}));

    FakeFn kick(0x0011A740, 0);
    const uint32_t ra = 0x000E1234;
    GuestCall(0x00117380).ra(ra).run();
    ASSERT_EQ(kick.calls.size(), 1u);
    EXPECT_EQ(kick.calls[0].ecx, kDevice);
    EXPECT_EQ(kick.calls[0].ra, ra) << "a jump: the kick returns to the caller";
}

TEST_F(DeviceEntries, TheVerticalBlankWaitPassesTheKernelItsEvent) {
    SlotFake wait(kSlotWaitSingleObject, 20);
    // An arbitrary status, so that eax shows the kernel's result passed on unchanged.
    wait.returns_eax(0x101);
    set_gpu(kVblankEvent + 4, 1);  // a blank signalled before the call does not end the wait
    EXPECT_EQ(GuestCall(0x00117410).result(Result::Eax).run().eax, 0x101u);
    ASSERT_EQ(wait.calls.size(), 1u);
    EXPECT_EQ(wait.calls[0].args, (std::vector<uint32_t>{kGpu + kVblankEvent, 6, 1, 0, 0}));
    // Nothing signals the event here, so the 0 is the entry's own reset.
    EXPECT_EQ(gpu(kVblankEvent + 4), 0u);
}

// The kernel's own timer thread running (its passes on the host's sleep),
// the blanks due by the test's clock; the game thread waits through the real
// kernel wait.
class DeviceEntriesWithBlanks : public DeviceEntries {
protected:
    void SetUp() override {
        DeviceEntries::SetUp();
        // The clock is in place before the device is made again, so no blank falls due by another
        // clock.
        use_vblank_clock();
        ASSERT_EQ(create_through_library(), 0u);
    }
    void TearDown() override {
        // The timer must be gone before the base fixture is taken down, or a pass could still run
        // on it.
        timer_.reset();
        DeviceEntries::TearDown();
    }
    void start_timer_thread() { timer_.emplace(heap(48)); }
    static uint32_t locked_gpu(uint32_t offset) { return locked_read(kGpu + offset); }
    // Runs of the vertical-blank routine, read as the interrupt writes them:
    // under the CPU lock, which the routine holds to its end (its event
    // signal included).
    static uint32_t locked_handler_runs() {
        xbox_CpuLock();
        const uint32_t v = mk_vbh_calls;
        xbox_CpuUnlock();
        return v;
    }
    // Optional, so that a test can take its baseline before the thread starts.
    std::optional<TimerThreadRunning> timer_;
};

TEST_F(DeviceEntriesWithBlanks, TheVerticalBlankWaitReturnsAfterOneBlank) {
    // The counter may hold runs from before this test, so only a change from this value tells that
    // the routine ran.
    const uint32_t runs_before = locked_handler_runs();
    start_timer_thread();
    // The first blank is delivered at once: wait until its routine has run to
    // the end, or its event signal could land after the wait's reset below.
    for (int ms = 0; ms < 10000 && (locked_gpu(kVblankCount) == 0 || locked_handler_runs() == runs_before); ms++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint32_t count = locked_gpu(kVblankCount);
    ASSERT_EQ(count, 1u) << "the first pass delivers a blank at once";
    // The clock moves only once the game thread is in the kernel wait, after
    // its reset of the signal: a blank before that would be lost to it.
    std::atomic<bool> waiting{false};
    // The fake only announces the wait, then hands the call to the real kernel wait.
    SlotFake wait(kSlotWaitSingleObject, 20);
    wait.body([&](const FakeCall& c) {
        waiting.store(true, std::memory_order_release);
        wait.pass_on(c);
    });
    std::thread clock([&waiting] {
        for (int ms = 0; ms < 10000 && !waiting.load(std::memory_order_acquire); ms++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The flag is raised just before the real wait is entered, so the game thread gets time to
        // block there.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // One blank period, which makes exactly one more blank due.
        s_vblank_us.fetch_add(16667);
    });
    uint32_t eax;
    {
        PollingBound bound("the vertical-blank wait");
        eax = GuestCall(0x00117410).result(Result::Eax).run().eax;
    }
    clock.join();
    EXPECT_EQ(eax, 0u);
    EXPECT_EQ(locked_gpu(kVblankCount), count + 1) << "the blank signalled before the call did not end the wait";
}

}  // namespace
}  // namespace vavodo_test
