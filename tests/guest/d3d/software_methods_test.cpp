// Software methods through the image's operation table, swap requests,
// push-buffer fix-ups, the graphics and FIFO error interrupts and the two
// polling loops; the operations' blocks, which only the handler's own
// switch reaches, as traps.
#include <atomic>
#include <memory>
#include <thread>

#include "d3d_fixture.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Addresses at which the tests place fakes. The last one also fills entry 11 of the table, to lead
// out of the handler's own blocks.
constexpr uint32_t kSwapCallbackCode = 0x0016FF30, kMethodCallbackCode = 0x0016FF40, kUnlistedCode = 0x0016FF50;

// The operation table as the image holds it, in a permuted order: entry
// op - 1 names the block serving operation op.
constexpr uint32_t kOperations[11] = {0x0011DEF3, 0x0011DD69, 0x0011DE7F, 0x0011DE7F, 0x0011DEBE, 0x0011DED8,
                                      0x0011DED8, 0x0011DEA3, 0x0011DF1C, 0x0011DF2B, kUnlistedCode};
// Operations 3 and 4 share the block at 0x0011DE7F, so it must tell them apart by number.
// Operations 6 and 7 share 0x0011DED8 in the same way; 7 has no name here.
enum : uint32_t { kOpRdi = 1, kOpSwap = 2, kOpFixupsFlag = 3, kOpFixups = 4, kOpIdle = 5, kOpCallback = 6,
                  kOpCallBytes = 8, kOpRegister = 9, kOpNothing = 10, kOpUnlisted = 11 };

// The operation takes the low five bits and the parameter the 27 above, so higher parameter bits
// are lost: operation 2 with 0x03C00002 gives 0x78000042.
uint32_t word(uint32_t op, uint32_t p) { return (p << 5) | op; }

class SoftwareMethods : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        // Points the engine's register base at the memory that reg and set_reg use. A register is
        // plain memory here and keeps what was last written.
        set_gpu(kNvBase, kNv);
        // Written before every test, because one test wipes the table.
        for (uint32_t k = 0; k < 11; k++) wr32(kSoftwareMethodTable + 4 * k, kOperations[k]);
        // The two fakes replace what a swap request reaches outside itself: the calls of the first
        // show whether a frame was put up at once, the second supplies the time counter.
        display_start_ = std::make_unique<FakeFn>(0x0011C4A0, 4);
        tsc_ = std::make_unique<FakeFn>(0x0011D880, 0);
    }
    void TearDown() override {
        // The fakes go before the base class takes the device down. The block is released only if
        // a test obtained one.
        tsc_.reset();
        display_start_.reset();
        if (block_ != 0) release_contiguous(block_);
        D3DTest::TearDown();
    }
    // Calls the handler with the GPU block in ecx and the packed word on the stack, which the
    // callee removes; eax is what the operation returns.
    static uint32_t method(uint32_t w) {
        return GuestCall(0x0011DD40).ecx(kGpu).args({w}).pops(4).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> display_start_, tsc_;
    uint32_t block_ = 0;
};

TEST_F(SoftwareMethods, OperationsOutsideTheTableReturnTheirParameter) {
    for (uint32_t k = 0; k < 11; k++) wr32(kSoftwareMethodTable + 4 * k, 0);  // never read
    // Operation 0 would index entry -1, and 12 and 31 lie past the eleventh. With the table
    // zeroed, a lookup within it would lead to address 0.
    for (uint32_t op : {0u, 12u, 31u}) EXPECT_EQ(method(word(op, 0x123456)), 0x123456u) << op;
    EXPECT_EQ(gpu(kSwapsRequested), 0u);
}

TEST_F(SoftwareMethods, SwapRequestsTargetMissAndDelay) {
    FakeFn callback(kSwapCallbackCode, 4);
    // The handler returns the callback's eax, so 0x77 must come back from method.
    callback.args(1).returns_eax(0x77);
    std::vector<uint32_t> data;
    // The five words are copied while the callback runs, since they belong to the caller and need
    // not outlive the call.
    callback.body([&](const FakeCall& c) {
        for (uint32_t k = 0; k < 5; k++) data.push_back(rd32(c.arg(0) + 4 * k));
    });
    set_gpu(kSwapCallback, kSwapCallbackCode);
    struct Row {
        uint32_t last_target, count, interval, bit8, per_vblank, last_tsc, counter;
        uint32_t target, missed, delay;
        bool shown;
        const char* what;
    } rows[] = {
        {10, 9, 2, 0, 0, 0, 0, 12, 0, 0, false, "ahead: shown two blanks after the last"},
        {5, 9, 2, 0, 0, 0, 0, 10, 3, 0, false, "missed: the next blank"},
        {5, 9, 2, 0x100, 0, 0, 0, 9, 3, 0, true, "missed with bit 8: this blank, at once"},
        {9, 9, 0, 0x100, 0, 0, 0, 9, 0, 0, true, "interval 0 with bit 8: at once"},
        {10, 9, 2, 0, 1000, 50000, 50500, 12, 0, 2500, false, "delay: 3 blanks from the last, less the time past"},
        {9, 9, 1, 0, 100, 1000, 5000, 10, 0, 0, false, "a delay already past is 0"},
    };
    // In the second row the swap was due at 5 + 2 = 7, but the count is 9. The next blank is 10,
    // so 3 were missed. In the delay row the target is 12, three blanks past 9, so 3 * 1000 less
    // the 500 counts already gone leaves 2500.
    for (const Row& r : rows) {
        // Both slots are cleared, so that an address or pending mark from the row before cannot
        // satisfy the checks.
        for (uint32_t k = 0; k < 2 * kSwapSlotSize; k += 4) set_gpu(kSwapQueue + k, 0);
        set_gpu(kSwapsDone, 4);
        // The count before the request picks the slot: 6 is even, so slot 0 is used, and the count
        // then becomes 7.
        set_gpu(kSwapsRequested, 6);
        set_gpu(kLastSwapTarget, r.last_target);
        set_gpu(kVblankCount, r.count);
        set_gpu(kTscPerVblank, r.per_vblank);
        set_gpu(kLastVblankTsc, r.last_tsc);
        tsc_->returns_eax(r.counter);
        display_start_->calls.clear();
        data.clear();
        const uint32_t address = 0x03C00000;
        // The interval sits in the low bits of the address parameter. Bit 8 is added to the
        // finished word, where it falls on bit 3 of the parameter.
        EXPECT_EQ(method(word(kOpSwap, address | r.interval) | r.bit8), 0x77u) << r.what;
        EXPECT_EQ(gpu(kLastSwapTarget), r.target) << r.what;
        // The frame after this one is due a whole interval later: in the first row 12 + 2 = 14.
        EXPECT_EQ(gpu(kSwapDueVblank), r.target + r.interval) << r.what;
        EXPECT_EQ(gpu(kSwapsRequested), 7u) << r.what;
        EXPECT_EQ(rd32(kGpu + kSwapQueue + kSwapTarget), r.target) << "slot 0 (bit 0 of 6): " << r.what;
        EXPECT_EQ(rd32(kGpu + kSwapQueue + kSwapAddress), address) << r.what;
        EXPECT_EQ(display_start_->calls.size(), r.shown ? 1u : 0u) << r.what;
        // A frame shown at once must not stay pending, or the next blank would show it again.
        EXPECT_EQ(rd32(kGpu + kSwapQueue + kSwapPending), r.shown ? 0u : 1u) << r.what;
        const std::vector<uint32_t> expected = {7, r.target, r.missed, r.delay, r.interval * r.per_vblank};
        EXPECT_EQ(data, expected) << r.what;
    }
}

TEST_F(SoftwareMethods, SwapRequestWithoutCallbackReturnsZero) {
    set_gpu(kVblankCount, 3);
    EXPECT_EQ(method(word(kOpSwap, 0x03C00001)), 0u);
}

TEST_F(SoftwareMethods, FixupsCopyTheListAndWriteTheJumpBack) {
    const uint32_t segment = heap(256);
    const uint32_t list = heap(64);
    // Two entries: 6 bytes at 0x10, 4 bytes at 0x40; then the end.
    wr32(list, 6);
    // Each entry is a size, an offset into the segment and then the bytes themselves. A size of
    // 0xFFFFFFFF ends the list.
    wr32(list + 4, 0x10);
    for (uint32_t k = 0; k < 6; k++) wr8(list + 8 + k, static_cast<uint8_t>(0xA0 + k));
    // Entries follow each other without padding: 8 + 6 = 14, so the second starts on an unaligned
    // address.
    wr32(list + 14, 4);
    wr32(list + 18, 0x40);
    wr32(list + 22, 0xCAFEF00D);
    wr32(list + 26, 0xFFFFFFFF);
    for (uint32_t k = 0; k < 256; k += 4) wr32(segment + k, 0x11111111);
    const uint32_t run = heap(16);
    struct Row {
        uint32_t list, flag;
    } rows[] = {{0, 0}, {list, 0}, {list, 1}};
    for (const Row& r : rows) {
        for (uint32_t k = 0; k < 256; k += 4) wr32(segment + k, 0x11111111);
        // The run's header holds the list, the segment, the offset at which the jump is written
        // and the return address.
        wr32(run, r.list);
        wr32(run + 4, segment);
        wr32(run + 8, 0x80);
        // The top four bits are there to be dropped: 0xF3456788 becomes 0x03456788, and with bit 0
        // set it is the jump word 0x03456789.
        wr32(run + 12, 0xF3456788);
        // A marker value, so that a run without the flag can be seen to leave the register alone.
        set_reg(0x324C, 0xEEEE);
        set_gpu(kCallBytesDoneOfGpu, 100);
        EXPECT_EQ(GuestCall(0x0011DCC0).ecx(kGpu).args({run, r.flag}).pops(8).result(Result::Eax).run().eax,
                  0x03456788u);
        EXPECT_EQ(rd32(segment + 0x80), 0x03456789u) << "a jump to the return address";
        if (r.list == 0) {
            EXPECT_EQ(rd32(segment + 0x10), 0x11111111u) << "nothing copied";
        } else {
            // The bytes A0 to A3 read back as one little-endian word.
            EXPECT_EQ(rd32(segment + 0x10), 0xA3A2A1A0u);
            EXPECT_EQ(rd16(segment + 0x14), 0xA5A4u);
            EXPECT_EQ(rd16(segment + 0x16), 0x1111u) << "six bytes only";
            EXPECT_EQ(rd32(segment + 0x40), 0xCAFEF00Du);
        }
        EXPECT_EQ(reg(0x324C), r.flag ? 0x03456788u : 0xEEEEu);
        // Only a flagged run counts its bytes, 0x80 for the offset of its jump, on top of the 100
        // already there.
        EXPECT_EQ(gpu(kCallBytesDoneOfGpu), r.flag ? 100u + 0x80 : 100u);
    }
}

TEST_F(SoftwareMethods, FixupOperationsPassTheFlagOfOperationThree) {
    // Kept in the member so that TearDown releases the block even when an assertion ends the test
    // early.
    block_ = contiguous(64);
    ASSERT_NE(block_, 0u);
    const uint32_t segment = heap(64);
    wr32(block_, 0);
    wr32(block_ + 4, segment);
    wr32(block_ + 8, 0x20);
    wr32(block_ + 12, 0x00001000);
    FakeFn kick(0x0011A710, 0);
    for (uint32_t op : {kOpFixups, kOpFixupsFlag}) {
        set_gpu(kCallBytesDoneOfGpu, 0);
        // The word has no room for the top address bits, so the handler must rebuild them. That is
        // why the run lies in contiguous memory and not on the heap.
        method(word(op, block_ & 0x7FFFFFFF));
        EXPECT_EQ(rd32(segment + 0x20), 0x1001u);
        EXPECT_EQ(gpu(kCallBytesDoneOfGpu), op == kOpFixupsFlag ? 0x20u : 0u) << op;
    }
    // One call for each of the two operations.
    EXPECT_EQ(kick.calls.size(), 2u);
}

TEST_F(SoftwareMethods, CountersEventsCallbacksAndRegisterWrites) {
    // For this operation the register holds the value to return, while the parameter is the number
    // of bytes to add: 0x1000 + 0x200.
    set_reg(0x401A88, 0x00012340);
    set_gpu(kCallBytesDoneOfGpu, 0x1000);
    EXPECT_EQ(method(word(kOpCallBytes, 0x200)), 0x00012340u);
    EXPECT_EQ(gpu(kCallBytesDoneOfGpu), 0x1200u);
    EXPECT_EQ(reg(0x324C), 0x00012340u);

    const uint32_t idle = kGpu + kIdleEventOfGpu;
    wr8(idle, 0);
    // An event header by hand: type 0, a size of 4 words, not signalled, and a wait list that
    // points to itself because nobody waits.
    wr8(idle + 2, 4);
    wr32(idle + 4, 0);
    wr32(idle + 8, idle + 8);
    wr32(idle + 12, idle + 8);
    method(word(kOpIdle, 0));
    EXPECT_EQ(rd32(idle + 4), 1u) << "IdleEvent signalled";
    // The same signal word, read through the device's own offset.
    EXPECT_EQ(rd32(kDevice + kIdleEventState), 1u);

    FakeFn callback(kMethodCallbackCode, 4);
    callback.args(1).returns_eax(0x99);
    // Here the first register holds the code to call and the second its argument.
    set_reg(0x401A88, kMethodCallbackCode);
    set_reg(0x40186C, 0x5150);
    EXPECT_EQ(method(word(kOpCallback, 0)), 0x99u);
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].arg(0), 0x5150u);

    EXPECT_EQ(method(word(kOpRdi, 0x4321)), 0x4321u);
    // Each write sets an index and then a value at the same two registers, so plain memory keeps
    // only the last pair.
    EXPECT_EQ(reg(0x400750), 0xDF0008u) << "the second of the two RDI writes";
    EXPECT_EQ(reg(0x400754), 0x4321u);

    // The same two registers now name a register and the value to store in it.
    set_reg(0x401A88, 0x3300);
    set_reg(0x40186C, 0xABCD);
    EXPECT_EQ(method(word(kOpRegister, 0)), 0x3300u);
    EXPECT_EQ(reg(0x3300), 0xABCDu);

    EXPECT_EQ(method(word(kOpNothing, 0x777)), 0x777u);
}

// The entry is jumped to and not called, so the target removes the handler's argument itself and
// finds the parameter, register base and operation in eax, ecx and edx.
TEST_F(SoftwareMethods, AnUnlistedTableEntryIsJumpedTo) {
    FakeFn unlisted(kUnlistedCode, 4);
    method(word(kOpUnlisted, 0x2468));
    ASSERT_EQ(unlisted.calls.size(), 1u);
    EXPECT_EQ(unlisted.calls[0].eax, 0x2468u);
    EXPECT_EQ(unlisted.calls[0].ecx, kNv);
    EXPECT_EQ(unlisted.calls[0].edx, kOpUnlisted);
}

TEST_F(SoftwareMethods, TheGraphicsInterruptHandsOnMethodsAndReportsIllegalOnes) {
    FakeFn handler(0x0011DD40, 4), print(0x00120FE0, 0);
    print.args(7);
    struct Row {
        uint32_t intr, method, source;
        size_t handled, printed;
    } rows[] = {
        {1, 0x100, 0x11, 1, 0},         // a software method
        {0x100000, 0x204, 0x11, 0, 1},  // an illegal method
        {1, 0x100, 0x51, 0, 0},         // bit 6 of the source: not a software method
        {1, 0x100, 0, 0, 0},            // no source
        {0x10, 0x100, 0x11, 0, 0},      // neither notify nor error
    };
    for (const Row& r : rows) {
        handler.calls.clear();
        print.calls.clear();
        set_reg(0x400100, r.intr);
        // The high bits are noise that must be masked off: the report shows 0x204 and not
        // 0xABC204. In the same way 0x12397 is reported as 0x97.
        set_reg(0x400704, 0xABC000 | r.method);
        set_reg(0x400108, r.source);
        set_reg(0x400708, 0x5A5A);
        set_reg(0x40014C, 0x12397);
        set_reg(0x3244, 0x1234);
        set_reg(0x400720, 0);
        // Plain memory does not clear a status bit when it is acknowledged, so the value set above
        // is still there to be returned.
        EXPECT_EQ(GuestCall(0x0011DFD0).ecx(kGpu).result(Result::Eax).run().eax, r.intr) << "the status left";
        // Set to 0 before the call, so the handler itself must have switched access on again, in
        // the rows it ignores as well.
        EXPECT_EQ(reg(0x400720), 1u);
        ASSERT_EQ(handler.calls.size(), r.handled) << r.intr << " " << r.source;
        if (r.handled) {
            EXPECT_EQ(handler.calls[0].arg(0), 0x5A5Au);
        }
        ASSERT_EQ(print.calls.size(), r.printed);
        if (r.printed) {
            const std::vector<uint32_t> expected = {0x00123FD8, 0x11, 0, 0x97, 0x204, 0x5A5A, 0x80001234};
            EXPECT_EQ(print.calls[0].args, expected);
        }
    }
}

TEST_F(SoftwareMethods, AContextSwitchInterruptSwitchesToChannelZero) {
    FakeFn switcher(0x001222CC, 4);
    // The fake clears the status as a finished switch would, so that the handler finds nothing
    // left and returns 0.
    switcher.args(1).body([](const FakeCall&) { set_reg(0x400100, 0); });
    set_reg(0x400100, 0x1000);
    set_reg(0x400108, 0x11);
    EXPECT_EQ(GuestCall(0x0011DFD0).ecx(kGpu).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(switcher.calls.size(), 1u);
    EXPECT_EQ(switcher.calls[0].arg(0), 0u);
    EXPECT_EQ(reg(0x400720), 1u);
}

TEST_F(SoftwareMethods, TheFifoInterruptRecovers) {
    FakeFn print(0x00120FE0, 0);
    print.args(4);
    // A DMA pusher error with put = get leaves get; otherwise one word is skipped.
    for (uint32_t put : {0x2000u, 0x2040u}) {
        print.calls.clear();
        // With put at 0x2040 and get at 0x2000 the faulty word is stepped over, giving 0x2004.
        // With both at 0x2000 there is no word to skip.
        set_reg(0x2100, 0x1000);
        set_reg(0x3240, put);
        set_reg(0x3244, 0x2000);
        set_reg(0x32A4, 0xA4);
        set_reg(0x32A8, 0xA8);
        set_reg(0x3228, 0x55);
        GuestCall(0x0011E0C0).ecx(kGpu).result(Result::Eax).run();
        EXPECT_EQ(reg(0x3244), put == 0x2000 ? 0x2000u : 0x2004u);
        EXPECT_EQ(reg(0x3228), 0u);
        ASSERT_EQ(print.calls.size(), 1u);
        // Get is reported as an address with the top bit set: 0x2000 appears as 0x80002000, its
        // value before the skip.
        const std::vector<uint32_t> expected = {0x00124050, 0x80002000, 0xA4, 0xA8};
        EXPECT_EQ(print.calls[0].args, expected);
    }
    // A cache error: the puller restarted.
    set_reg(0x2100, 1);
    set_reg(0x3250, 0x1001);
    set_reg(0x3258, 0x77);
    set_reg(0x2080, 1);
    const uint32_t eax = GuestCall(0x0011E0C0).ecx(kGpu).result(Result::Eax).run().eax;
    EXPECT_EQ(reg(0x3258), 0u);
    EXPECT_EQ(reg(0x3250), 1u);
    EXPECT_EQ(reg(0x2500), 1u);
    EXPECT_EQ(eax, 1u | 1u) << "the status word left (1 in plain memory) with bit 0 of 0x2080";
    // A suspended pusher resumes once the cache is empty.
    set_reg(0x2100, 0);
    set_reg(0x3220, 0x1001);
    set_reg(0x3214, 0x10);
    set_reg(0x2500, 0);
    GuestCall(0x0011E0C0).ecx(kGpu).result(Result::Eax).run();
    // Only the suspend bit is dropped: 0x1001 becomes 1.
    EXPECT_EQ(reg(0x3220), 1u);
}

TEST_F(SoftwareMethods, TheCacheErrorWaitGivesUp) {
    std::atomic<bool> stop{false};
    set_reg(0x2100, 1);
    set_reg(0x3250, 0x1000);
    // The thread keeps storing the busy value, so the wait cannot end by the register changing and
    // has to run into its own limit.
    std::thread busy([&] {
        while (!stop.load()) __atomic_store_n(gptr<uint32_t>(kNv + 0x3250), 0x1000u, __ATOMIC_RELAXED);
    });
    {
        PollingBound bound("the cache error's puller wait");
        GuestCall(0x0011E0C0).ecx(kGpu).result(Result::Eax).run();
    }
    // Reached only if the handler gave up. The thread is joined before the checks, which leave out
    // 0x3250 because the thread was overwriting it.
    stop = true;
    busy.join();
    EXPECT_EQ(reg(0x3258), 0u);
    EXPECT_EQ(reg(0x2500), 1u);
}

TEST_F(SoftwareMethods, PollingLoopsEndOnAnIdleEngineAndAnEmptyFifo) {
    EXPECT_EQ(GuestCall(0x0012142B).ecx(kGpu).result(Result::Eax).run().eax, 0u);
    // Busy with a vertical blank pending: the blank is served while waiting.
    FakeFn vblank(0x0011DA80, 0);
    // Only this fake makes the engine idle, so the loop can end only by serving the blank.
    vblank.returns_eax(0).body([](const FakeCall&) { set_reg(0x400700, 0); });
    set_reg(0x400700, 3);
    set_reg(0x100, 0x01000000);
    {
        PollingBound bound("graphics idle");
        EXPECT_EQ(GuestCall(0x0012142B).ecx(kGpu).result(Result::Eax).run().eax, 0u);
    }
    EXPECT_EQ(vblank.calls.size(), 1u);
    // Cleared so that the drain below finds no blank to serve.
    set_reg(0x100, 0);
    // The drain: FIFO empty, pusher idle; the old control word comes back.
    set_reg(0x3214, 0x10);
    set_reg(0x2400, 0x10);
    set_reg(0x3220, 0x1001);
    const uint32_t out = heap(4);
    {
        PollingBound bound("FIFO drain");
        GuestCall(0x0011E74A).ecx(kGpu).args({out}).pops(4).run();
    }
    EXPECT_EQ(rd32(out), 0x1001u);
    // The pusher stays switched off after the drain; the caller needs the word stored at out to
    // switch it on again.
    EXPECT_EQ(reg(0x3220), 0u);
}

// The handler serves every listed target of the table itself; a call
// through one of their addresses is a fault.
class SoftwareMethodBlocksDeathTest : public GuestCodeTest {};

TEST_F(SoftwareMethodBlocksDeathTest, OperationBlocksAreUnreached) {
    // The table's eleven entries give eight addresses here: two blocks each serve two operations,
    // and the unlisted entry is no block of the handler.
    expect_unreached({0x0011DD69, 0x0011DE7F, 0x0011DEA3, 0x0011DEBE, 0x0011DED8, 0x0011DEF3, 0x0011DF1C, 0x0011DF2B});
}

}  // namespace
}  // namespace vavodo_test
