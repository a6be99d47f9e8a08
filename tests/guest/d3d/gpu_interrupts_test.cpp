// The GPU interrupt on the kernel's timer thread: the library's start-up
// connects its service routine, and each vertical blank runs the service
// routine, its DPC and the vertical-blank routine (through the runtime's
// override). Also the routines alone: the service routine's declines, the
// DPC's acknowledge, the field flag, and the GPU timer alarm.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "d3d_fixture.h"
#include "kernel/irql.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Makes the device through the library's start-up, then produces blanks in three ways: one at a
// time with one_vblank(), by a running timer thread that follows s_vblank_us, or by calling the
// service, DPC and alarm routines directly. Swaps are planted straight into the two queue slots.
// An address that is shown arrives at the faked display-start routine, and each blank's report
// arrives at the faked callback, which copies it into seen_. Counters and flags are read from the
// GPU block with gpu(), registers with reg(), and messages from the captured error output.
constexpr uint32_t kVblankCallbackCode = 0x0016FF10, kAlarmCallbackCode = 0x0016FF20;

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The three words the callback's argument points to. In the tests below flags is 1 when a swap was
// shown at the blank, 2 when a due swap was missed, and 0 otherwise.
struct CallbackData {
    uint32_t count, swaps_done, flags;
    bool operator==(const CallbackData& o) const {
        return count == o.count && swaps_done == o.swaps_done && flags == o.flags;
    }
};
// Lets a failed comparison of seen_ print its triples as numbers.
std::ostream& operator<<(std::ostream& os, const CallbackData& d) {
    return os << "{" << d.count << ", " << d.swaps_done << ", " << d.flags << "}";
}

class GpuInterrupts : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        // The clock has to be in place before creation, so that the blanks follow it from the
        // start.
        use_vblank_clock();
        display_start_ = std::make_unique<FakeFn>(0x0011C4A0, 4);
        callback_ = std::make_unique<FakeFn>(kVblankCallbackCode, 0);
        // The routine pops nothing, so its one argument is declared apart with args(1). The words
        // are copied during the call, since a later blank may reuse the memory behind the pointer.
        callback_->args(1).body([this](const FakeCall& c) {
            const uint32_t d = c.arg(0);
            seen_.push_back({rd32(d), rd32(d + 4), rd32(d + 8)});
        });
        // Capturing starts before creation, so the start-up's messages belong to the log as well.
        testing::internal::CaptureStderr();
        ASSERT_EQ(create_through_library(), 0u);
    }
    // Also runs when creation failed in SetUp, so the capture is ended either way. The fakes are
    // removed before the base fixture goes.
    void TearDown() override {
        log_ += testing::internal::GetCapturedStderr();
        callback_.reset();
        display_start_.reset();
        D3DTest::TearDown();
    }
    // The log so far (the capture goes on).
    const std::string& log() {
        // Reading a capture ends it, and only one can be open, so the text is added to log_ and a
        // new capture begun. Repeated calls therefore return the whole log, not just the latest
        // part.
        log_ += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return log_;
    }
    // Writes a queue entry directly, without drawing. The target is the blank count at which the
    // address is to be shown; the slot is 0 or 1.
    static void queue_swap(uint32_t slot, uint32_t target, uint32_t address) {
        const uint32_t s = kGpu + kSwapQueue + kSwapSlotSize * slot;
        wr32(s + kSwapPending, 1);
        wr32(s + kSwapTarget, target);
        wr32(s + kSwapAddress, address);
    }

    std::unique_ptr<FakeFn> display_start_, callback_;
    std::vector<CallbackData> seen_;
    std::string log_;
};

TEST_F(GpuInterrupts, EachBlankIsCountedSignalledAndReported) {
    set_gpu(kVblankCallback, kVblankCallbackCode);
    // Blank 1 comes before the due count. At blank 2 nothing was shown, so the flag is 2 and the
    // due count moves to 3; blank 3 repeats this and leaves 4.
    set_gpu(kSwapDueVblank, 2);
    set_gpu(kTscPerVblank, 0x1234);
    for (uint32_t n = 1; n <= 3; n++) {
        // Cleared each time, so that the signal found below belongs to this blank.
        wr32(kGpu + kVblankEvent + 4, 0);
        one_vblank();
        EXPECT_EQ(gpu(kVblankCount), n);
        EXPECT_EQ(rd32(kGpu + kVblankEvent + 4), 1u) << "vblankEvent signalled at blank " << n;
        EXPECT_EQ(reg(0x100) & 0x01000000, 0u) << "pending bit clear";
        EXPECT_EQ(reg(0x600100) & 1, 0u);
        EXPECT_EQ(reg(0x140), 1u) << "the DPC unmasked the interrupt";
        EXPECT_EQ(gpu(kVblankTakenInIsr), 0u);
        if (n == 1) {
            EXPECT_EQ(gpu(kTscPerVblank), 0x1234u) << "no earlier blank to measure from";
        }
    }
    EXPECT_EQ(g_vblank_claimed.load(), 3u);
    // A due swap that was not shown moves one blank on, and so is due again.
    const std::vector<CallbackData> expected = {{1, 0, 0}, {2, 0, 2}, {3, 0, 2}};
    EXPECT_EQ(seen_, expected);
    EXPECT_EQ(gpu(kSwapDueVblank), 4u);
    // About 16667 us of a 733.33 MHz counter between the last two blanks.
    const uint32_t per = gpu(kTscPerVblank);
    // 16667 us x 733.33 counts per us is about 12222400, and the bounds leave some 2500 counts on
    // either side.
    EXPECT_GE(per, 12220000u);
    EXPECT_LE(per, 12225000u);
    EXPECT_TRUE(display_start_->calls.empty());
}

TEST_F(GpuInterrupts, WithoutACallbackOnlyTheCountAndTheEventChange) {
    one_vblank();
    EXPECT_EQ(gpu(kVblankCount), 1u);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(gpu(kSwapsDone), 0u);
    EXPECT_TRUE(display_start_->calls.empty());
}

TEST_F(GpuInterrupts, AQueuedSwapIsShownOnlyAtItsBlank) {
    set_gpu(kVblankCallback, kVblankCallbackCode);
    // The first blank makes the count 1, which is not the target; the second makes it 2.
    queue_swap(0, 2, 0x03C00000);
    one_vblank();
    EXPECT_TRUE(display_start_->calls.empty()) << "not before its target";
    one_vblank();
    ASSERT_EQ(display_start_->calls.size(), 1u);
    EXPECT_EQ(display_start_->calls[0].arg(0), 0x03C00000u);
    EXPECT_EQ(display_start_->calls[0].ecx, kGpu);
    EXPECT_EQ(gpu(kSwapsDone), 1u);
    EXPECT_EQ(rd32(kGpu + kSwapQueue + kSwapPending), 0u);
    // Bit 1 of this register is the flip bit, set when a swap is shown.
    EXPECT_EQ(reg(0x40071C) & 2, 2u);
    const std::vector<CallbackData> expected = {{1, 0, 0}, {2, 1, 1}};
    EXPECT_EQ(seen_, expected);
    // A swap whose target passed waits for the count to come round: the
    // test is for equality.
    queue_swap(1, 2, 0x03D00000);
    // Slot 1 is next in turn after one completed swap, so only its passed target (2 against a
    // count of 3) holds it back.
    one_vblank();
    EXPECT_EQ(display_start_->calls.size(), 1u);
}

TEST_F(GpuInterrupts, TwoSwapsDueTogetherAreBothShownWithTheirRamps) {
    set_gpu(kVblankCallback, kVblankCallbackCode);
    queue_swap(0, 1, 0x03C00000);
    queue_swap(1, 1, 0x03D00000);
    set_gpu(kGammaPending, 0);  // the ramp the display mode set left pending is shown already
    // Only slot 1 has a ramp to load, at kGammaRamps + 0x300.
    set_gpu(kGammaPending + 4, 1);
    FakeFn gamma(0x0011C522, 4);
    uint32_t flip_bits_at_second = 0;
    // A call is recorded before its body runs, so a size of 2 means the second swap. The register
    // then still shows what the first swap did, and clearing it makes the bit found after the
    // blank the second swap's own.
    display_start_->body([&](const FakeCall&) {
        if (display_start_->calls.size() == 2) {
            flip_bits_at_second = reg(0x40071C);
            set_reg(0x40071C, 0);  // so that the second swap's bit shows
        }
    });
    one_vblank();
    ASSERT_EQ(display_start_->calls.size(), 2u);
    EXPECT_EQ(display_start_->calls[0].arg(0), 0x03C00000u);
    EXPECT_EQ(display_start_->calls[1].arg(0), 0x03D00000u);
    EXPECT_EQ(flip_bits_at_second & 2, 2u) << "the first swap set the flip bit";
    EXPECT_EQ(reg(0x40071C) & 2, 2u) << "and so did the second";
    ASSERT_EQ(gamma.calls.size(), 1u) << "only the slot with a pending ramp";
    EXPECT_EQ(gamma.calls[0].arg(0), kGpu + kGammaRamps + 0x300);
    EXPECT_EQ(gamma.calls[0].ecx, kGpu);
    EXPECT_EQ(gpu(kGammaPending + 4), 0u);
    EXPECT_EQ(gpu(kSwapsDone), 2u);
    // One blank gives one report, even with two swaps completed in it.
    const std::vector<CallbackData> expected = {{1, 2, 1}};
    EXPECT_EQ(seen_, expected);
}

TEST_F(GpuInterrupts, ADueRampRunsTheTranslatedGammaRoutineWhichPopsItsArgument) {
    // No fake: the runtime's entry reaches the translated body (a stub
    // until it is built), whose pops the checked call compares with its row.
    queue_swap(0, 1, 0x03C00000);
    // The ramp in slot 0 goes with the swap in slot 0, so showing that swap at the blank loads it.
    set_gpu(kGammaPending, 1);
    one_vblank();
    EXPECT_EQ(gpu(kSwapsDone), 1u);
    EXPECT_EQ(gpu(kGammaPending), 0u);
    EXPECT_EQ(log().find("[ABI]"), std::string::npos) << log();
}

TEST_F(GpuInterrupts, TheFieldFlagComesFromTheByteBeforeThePortRead) {
    // In the vertical-blank routine the flag is bit 5 of swapDueVblank inverted: 0x1F gives 1 and
    // 0x20 gives 0. Mode 0x40000000 takes the bit as it is, so 0x20 gives 1. The last two rows set
    // mode flags that move the decision to the service routine.
    struct Row {
        uint32_t mode, mode_flags, swap_due;
        bool swap;
        uint32_t parity;
        const char* what;
    } rows[] = {
        {0, 0, 0x1F, false, 1, "routine: swapDueVblank 0x1F, bit 5 clear"},
        {0, 0, 0x20, false, 0, "routine: swapDueVblank 0x20, bit 5 set"},
        {0x40000000, 0, 0x20, false, 1, "routine: scan 0x40000000 takes the bit itself"},
        {0, 0, 0x20, true, 1, "routine: one swap completed (al 1)"},
        {0x80000000, 0x01200000, 0x20, false, 1, "service routine: field case (al 1)"},
        {0x40000000, 0x01000000, 0x20, false, 0, "service routine: scan 0x40000000, bit 24 (al 0)"},
    };
    for (const Row& r : rows) {
        set_gpu(kDisplayMode, r.mode);
        set_gpu(kModeFlags, r.mode_flags);
        set_gpu(kSwapDueVblank, r.swap_due);
        // The next slot in turn is the number of completed swaps modulo 2, and the target is the
        // coming blank. In the fourth row three blanks have passed, so slot 0 is queued for blank
        // 4.
        if (r.swap) queue_swap(gpu(kSwapsDone) & 1, gpu(kVblankCount) + 1, 0x03C00000);
        // Neither 0 nor 1, so a flag that is not written fails the comparison.
        set_gpu(kFieldParity, 0xEE);
        one_vblank();
        EXPECT_EQ(gpu(kFieldParity), r.parity) << r.what;
    }
}

TEST_F(GpuInterrupts, HundredsOfBlanksReportNoUntranslatedInstruction) {
    set_gpu(kModeFlags, 0x00200000);
    set_gpu(kDisplayMode, 0x80000000);
    for (int n = 0; n < 60; n++) one_vblank();  // field display: the service routine reads
    set_gpu(kModeFlags, 0);
    for (int n = 0; n < 60; n++) one_vblank();  // otherwise the vertical-blank routine
    // Shows that both halves really ran their blanks, without which a log free of messages would
    // prove nothing.
    EXPECT_EQ(gpu(kVblankCount), 120u);
    const std::string& text = log();
    EXPECT_EQ(text.find("[UNIMPL]"), std::string::npos);
    // Each port access is noted once per process (an earlier test may have).
    EXPECT_LE(count_of(text, "0x0011D90C"), 1u) << text;
    EXPECT_LE(count_of(text, "0x0011DAFD"), 1u) << text;
}

TEST_F(GpuInterrupts, TheServiceRoutineDeclinesUntilEnabledAndMasksBeforeQueueing) {
    // The fake keeps the DPC from running, which would unmask the interrupt again.
    SlotFake queue(kSlotInsertQueueDpc, 12);
    uint32_t enable_at_queue = 0xEEEE;
    // Samples the mask at the moment of queueing; the value after the return could not tell the
    // order of the two steps.
    queue.body([&](const FakeCall&) { enable_at_queue = reg(0x140); });
    const struct {
        uint32_t enabled, mask;
        // The routine accepts only with both the enabled word and the mask register set, so the
        // first two rows must return 0 and queue nothing.
        uint32_t al;
    } rows[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    for (const auto& r : rows) {
        set_gpu(kInterruptEnabled, r.enabled);
        set_reg(0x140, r.mask);
        const uint32_t al =
            GuestCall(0x0011D890).args({kGpu + kInterruptObject, kGpu}).pops(8).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, r.al) << r.enabled << " " << r.mask;
    }
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].arg(0), kGpu + kDpc);
    EXPECT_EQ(queue.calls[0].arg(1), 0u);
    EXPECT_EQ(queue.calls[0].arg(2), 0u);
    EXPECT_EQ(enable_at_queue, 0u) << "masked before the DPC is queued";
    // The DPC with nothing pending only restores the mask.
    set_reg(0x100, 0);
    set_gpu(kVblankTakenInIsr, 1);
    GuestCall(0x0011E240).args({kGpu + kDpc, kGpu, 0, 0}).pops(16).run();
    // The third row above left the register 0, so the value here was put back by the DPC.
    EXPECT_EQ(reg(0x140), gpu(kInterruptEnableMask));
    EXPECT_EQ(gpu(kVblankTakenInIsr), 0u);
}

TEST_F(GpuInterrupts, InFieldDisplayTheServiceRoutineProgramsTheNextSwapsAddress) {
    // With the DPC held back, only the service routine's own work is seen.
    SlotFake queue(kSlotInsertQueueDpc, 12);
    set_gpu(kModeFlags, 0x01000000);
    set_gpu(kVblankCount, 7);
    // One completed swap makes slot 1 the next in turn, and a count of 7 makes blank 8 the coming
    // one.
    set_gpu(kSwapsDone, 1);
    queue_swap(1, 8, 0x03D00000);  // due at the coming blank
    wr32(kFieldDisplayAddress, 0x03A00000);
    set_reg(0x100, 0x01000000);
    struct Row {
        uint32_t taken, target, shown;
    } rows[] = {{0, 9, 0x03A00000}, {0, 8, 0x03D00000}, {1, 8, 0}};
    for (const Row& r : rows) {
        display_start_->calls.clear();
        set_gpu(kVblankTakenInIsr, r.taken);
        // The routine masks the interrupt on each accepted call, so without this the next row
        // would be declined.
        set_reg(0x140, 1);
        wr32(kGpu + kSwapQueue + kSwapSlotSize + kSwapTarget, r.target);
        GuestCall(0x0011D890).args({kGpu + kInterruptObject, kGpu}).pops(8).result(Result::Al).run();
        if (r.shown == 0) {
            EXPECT_TRUE(display_start_->calls.empty()) << "already taken for this blank";
        } else {
            ASSERT_EQ(display_start_->calls.size(), 1u);
            EXPECT_EQ(display_start_->calls[0].arg(0), r.shown);
            EXPECT_EQ(rd32(kFieldDisplayAddress), r.shown);
            EXPECT_EQ(gpu(kVblankTakenInIsr), 1u);
        }
    }
}

TEST_F(GpuInterrupts, WithAnEmulatedPeriodTheDpcOnlyAcknowledgesTheBlank) {
    // A period other than zero means that blanks are counted by the GPU timer alarm, so a real one
    // must not be counted or reported too.
    set_gpu(kVblankPeriod, 16683350);
    set_gpu(kVblankCallback, kVblankCallbackCode);
    set_reg(0x100, 0x01000000);
    set_reg(0x600100, 1);
    {
        PollingBound bound("the DPC's acknowledge of a real blank");
        GuestCall(0x0011E240).args({kGpu + kDpc, kGpu, 0, 0}).pops(16).run();
    }
    EXPECT_EQ(gpu(kVblankCount), 0u);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(reg(0x100) & 0x01000000, 0u);
    EXPECT_EQ(reg(0x600100) & 1, 0u);
    EXPECT_EQ(reg(0x140), 1u);
}

TEST_F(GpuInterrupts, TheDpcSendsEachSourceToItsHandler) {
    FakeFn graphics(0x0011DFD0, 0), fifo(0x0011E0C0, 0), alarm(0x0011DB90, 0);
    for (FakeFn* f : {&fifo, &alarm}) f->returns_eax(0);
    size_t busy_until = 0;  // the graphics handler reports work up to this call
    // The current call is already in calls.size(). With busy_until 2 and one earlier call, the
    // second call reports work and the third reports none, which gives the three calls expected
    // below.
    graphics.body([&](const FakeCall&) { g_eax = graphics.calls.size() <= busy_until ? 0x1000 : 0; });
    set_reg(0x100, 0x00111100);
    set_reg(0x8100, 1);
    // Cleared so that the 1 found afterwards shows the DPC's unmasking.
    set_reg(0x140, 0);
    GuestCall(0x0011E240).args({kGpu + kDpc, kGpu, 0, 0}).pops(16).run();
    EXPECT_EQ(graphics.calls.size(), 1u);
    EXPECT_EQ(fifo.calls.size(), 1u);
    EXPECT_EQ(alarm.calls.size(), 1u);
    EXPECT_EQ(graphics.calls[0].ecx, kGpu);
    EXPECT_EQ(reg(0x140), 1u);
    // Only the graphics bit: its handler alone, again while it reports work.
    busy_until = 2;
    set_reg(0x100, 0x1000);
    GuestCall(0x0011E240).args({kGpu + kDpc, kGpu, 0, 0}).pops(16).run();
    EXPECT_EQ(graphics.calls.size(), 3u);
    EXPECT_EQ(fifo.calls.size(), 1u);
    EXPECT_EQ(alarm.calls.size(), 1u);
}

// Accepts a count beyond the one asked for, so a blank that comes early is not missed. The loop
// gives up after 10000 sleeps of 1 ms, so a stopped thread fails the test instead of hanging it.
bool wait_for_count(uint32_t address, uint32_t count) {
    for (int ms = 0; ms < 10000; ms++) {
        if (locked_read(address) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(GpuInterrupts, TheRunningTimerThreadCountsEachBlankOnce) {
    TimerThreadRunning running(heap(48));
    ASSERT_TRUE(wait_for_count(kGpu + kVblankCount, 1)) << "the first pass delivers a blank at once";
    const uint32_t base = locked_read(kGpu + kVblankCount);
    for (uint32_t n = 1; n <= 5; n++) {
        // Makes exactly one blank due; the clock then stands still, so the passes during the sleep
        // below must find nothing more to count.
        s_vblank_us.fetch_add(16667);
        ASSERT_TRUE(wait_for_count(kGpu + kVblankCount, base + n)) << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // several passes
        EXPECT_EQ(locked_read(kGpu + kVblankCount), base + n) << "one blank per 16667 us";
        EXPECT_EQ(locked_read(kGpu + kVblankEvent + 4), 1u);
        EXPECT_EQ(locked_read(kNv + 0x100) & 0x01000000, 0u);
        EXPECT_EQ(locked_read(kNv + 0x140), 1u);
    }
}

// --- the GPU timer alarm ------------------------------------------------------

class GpuAlarm : public GpuInterrupts {
protected:
    // The 64-bit time is split over two registers, the low word in 0x9400 and the high word in
    // 0x9410.
    static void set_ptimer(uint64_t t) {
        set_reg(0x9400, static_cast<uint32_t>(t));
        set_reg(0x9410, static_cast<uint32_t>(t >> 32));
    }
    // Each slot holds eight bytes, the low word first.
    static uint64_t alarm_time(uint32_t slot) {
        return gpu(kAlarmTime + 8 * slot) | (uint64_t{gpu(kAlarmTime + 8 * slot + 4)} << 32);
    }
    // With absolute 0 the time is added to the current timer value; with 1 it is taken as it
    // stands.
    static void schedule(uint64_t t, uint32_t absolute) {
        GuestCall(0x0011E7E8)
            .ecx(kGpu)
            .args({static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), absolute})
            .pops(12)
            .run();
    }
    // Calls the alarm's handler directly, without a pending interrupt or the DPC.
    static void serve() { GuestCall(0x0011DB90).ecx(kGpu).result(Result::Eax).run(); }
};

TEST_F(GpuAlarm, SlotsAndTheArmedAlarm) {
    // Chosen so that the sum carries: 0x1FFFFFF00 + 0x200 = 0x200000100. The alarm register gets
    // only the low word, 0x100.
    set_ptimer(0x00000001FFFFFF00ull);
    schedule(0x200, 0);  // relative, callbackSlot -1: slot 1
    EXPECT_EQ(gpu(kCallbackSlot), 1u);
    EXPECT_EQ(alarm_time(1), 0x0000000200000100ull) << "64-bit sum";
    EXPECT_EQ(gpu(kAlarmArmed), 1u);
    EXPECT_EQ(reg(0x9420), 0x00000100u);
    EXPECT_EQ(gpu(kAlarmEnabled), 1u);
    EXPECT_EQ(reg(0x9140), 1u);
    schedule(0x0000000200000100ull, 1);  // absolute: slot 0; a tie arms 1
    EXPECT_EQ(alarm_time(0), 0x0000000200000100ull);
    EXPECT_EQ(gpu(kAlarmArmed), 1u);
    // Slot 0 takes over only when strictly earlier, as 0x80 is against 0x100 in the low word; the
    // equal time before it left slot 1 armed.
    schedule(0x0000000200000080ull, 1);  // earlier: slot 0 armed
    EXPECT_EQ(gpu(kAlarmArmed), 0u);
    EXPECT_EQ(reg(0x9420), 0x00000080u);
}

TEST_F(GpuAlarm, TwoEmptySlotsArmOneAndProgramNothing) {
    // A marker that must survive, since a slot time of 0 counts as empty and there is nothing to
    // program.
    set_reg(0x9420, 0x77);
    schedule(0, 1);
    // Two times of 0 are a tie, which arms slot 1 as in the test before.
    EXPECT_EQ(gpu(kAlarmArmed), 1u);
    EXPECT_EQ(reg(0x9420), 0x77u);
    EXPECT_EQ(gpu(kAlarmEnabled), 0u);
}

TEST_F(GpuAlarm, AnEmptyArmedSlotDisablesTheAlarm) {
    set_gpu(kAlarmEnabled, 1);
    set_reg(0x9140, 1);
    // Tried with no armed slot (all ones) and with slot 0 armed but its time 0; both end with the
    // alarm switched off.
    for (uint32_t armed : {0xFFFFFFFFu, 0u}) {
        set_gpu(kAlarmArmed, armed);
        serve();
        EXPECT_EQ(gpu(kAlarmEnabled), 0u);
        EXPECT_EQ(reg(0x9140), 0u);
        EXPECT_EQ(reg(0x9100), 1u) << "acknowledged";
        set_gpu(kAlarmEnabled, 1);
    }
}

TEST_F(GpuAlarm, ADueSuccessorIsServedInTheSameInterruptButNeverAThird) {
    FakeFn callback(kAlarmCallbackCode, 0);
    callback.args(1);
    set_gpu(kAlarmCallback, kAlarmCallbackCode);
    set_gpu(kAlarmCallbackArg, 0x5150);
    // Slot 1 belongs to the callback, which leaves slot 0 for the emulated blank.
    set_gpu(kCallbackSlot, 1);
    set_gpu(kAlarmArmed, 1);
    wr32(kGpu + kAlarmTime + 8, 1000);  // the callback's alarm
    wr32(kGpu + kAlarmTime, 1500);      // the emulated blank, already due
    set_gpu(kVblankPeriod, 100);
    set_gpu(kNextEmulatedVblank, 1500);
    // The timer is past 1000, 1500 and also the following blank at 1600, so only the limit of two
    // per interrupt leaves 1600 waiting.
    set_ptimer(5000);
    serve();
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].arg(0), 0x5150u);
    // The callback is used once: its address and its slot are both given up when it is served.
    EXPECT_EQ(gpu(kAlarmCallback), 0u);
    EXPECT_EQ(gpu(kCallbackSlot), 0xFFFFFFFFu);
    EXPECT_EQ(gpu(kVblankCount), 1u) << "the successor counted one blank; the next, though due, waits";
    EXPECT_EQ(gpu(kNextEmulatedVblank), 1600u);
    EXPECT_EQ(alarm_time(0), 1600u);
    EXPECT_EQ(gpu(kAlarmArmed), 0u);
}

TEST_F(GpuAlarm, SmallRoutines) {
    set_ptimer(0x0000000512345678ull);
    const GuestCallResult t = GuestCall(0x0011E7B5).ecx(kGpu).result(Result::EaxEdx).run();
    EXPECT_EQ(t.eax, 0x12345678u);
    // The high word comes back in edx, the low word in eax.
    EXPECT_EQ(t.edx, 5u);
    EXPECT_EQ(GuestCall(0x0011E7CA).ecx(kGpu).args({7}).pops(4).result(Result::Eax).run().eax, 7u);
    EXPECT_EQ(reg(0x9140), 1u);
    // The argument is kept and returned whole, while the register reads 1.
    EXPECT_EQ(gpu(kAlarmEnabled), 7u);
    queue_swap(1, 9, 0);
    // Three completed swaps make slot 1 the next in turn (3 modulo 2), the slot filled above.
    set_gpu(kSwapsDone, 3);
    EXPECT_EQ(GuestCall(0x0011D860).ecx(kGpu).result(Result::Eax).run().eax, 1u);
}

}  // namespace
}  // namespace vavodo_test
