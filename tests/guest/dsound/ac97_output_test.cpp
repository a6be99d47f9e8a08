// The AC97 output: codec start-up, channel descriptor lists, completions
// in queue and ring mode, the interrupt body and the start-up step.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsound_fixture.h"
#include "guest/dsound/apu_waits.h"
#include "runtime/ac97_trap.h"
#include "runtime/protection_shadow.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Guest routines of the AC97 output are called by address on controller and channel records built
// in the test heap, while the registers at 0xFEC00000 are plain memory that a case sets beforehand
// and reads back afterwards. The fixture marks the codec ready and replaces the stall with a
// recording fake, so a wait runs to its bound unless the fake's body changes the register it
// polls. make_channel ties a descriptor list to the controller, queue fills that list and complete
// advances it. Channels are made before completions or interrupts are driven, because those work
// on the records the controller points to.
const uint32_t kGlobalStatus = 0xFEC00130, kSemaphore = 0xFEC00134;

// Channel blocks at 0xFEC00110 and 0xFEC00170, interrupt bits 0x40 and 0x10
// (odd values planted where the game's data has its own).
class Ac97Output : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_waits_reset_for_tests();
        // The first two words are block offsets and must agree with block() below: 0xFEC00100 +
        // 0x10 for channel 0 and 0xFEC00100 + 0x70 for channel 1.
        ImagePlanter().u32(0x001340A0, 0x10).u32(0x001340A4, 0x70).u32(0x001340AC, 0x40).u32(0x001340B0, 0x10);
        vavodo_fill(0xFEC00000, 0, 0x200);
        wr32(kGlobalStatus, 0x100);  // codec ready
        stall_ = std::make_unique<SlotFake>(kSlotStall, 4);
        controller_ = heap(60);
        vavodo_fill(controller_, 0, 60);
    }
    void TearDown() override {
        // The fake goes first, while the fixture it was installed under is still up.
        stall_.reset();
        DSoundTest::TearDown();
    }
    static uint32_t block(uint32_t i) { return 0xFEC00100 + (i == 0 ? 0x10 : 0x70); }
    // A channel with its 32-descriptor list, in queue or ring mode.
    uint32_t make_channel(uint32_t index, uint32_t flags) {
        // The list takes 256 bytes, 32 descriptors of 8 bytes. Both blocks are zeroed so that the
        // descriptor count at +36 and the first index at +37 start at 0. In flags, 1 selects queue
        // mode and 0 ring mode.
        const uint32_t channel = heap(48), list = heap(256);
        vavodo_fill(channel, 0, 48);
        vavodo_fill(list, 0, 256);
        wr32(channel, index);
        wr32(channel + 8, controller_);
        wr32(channel + 12, flags);
        wr32(channel + 24, list);
        // The list's hardware address, a made-up value kept apart from the guest pointer at +24. A
        // channel reset copies it to the first register of the block.
        wr32(channel + 28, 0x00ABC000);
        // The controller keeps its channel pointers in its first words, so a second channel of the
        // same index replaces the earlier one.
        wr32(controller_ + 4 * index, channel);
        return channel;
    }
    static void queue(uint32_t channel, uint32_t address, uint32_t bytes) {
        GuestCall(0x00132A7F).ecx(channel).args({address, bytes}).pops(8).run();
    }
    static void complete(uint32_t channel) { GuestCall(0x00132D1A).ecx(channel).run(); }
    static uint32_t count(uint32_t channel) { return rd8(channel + 36); }
    static uint32_t first(uint32_t channel) { return rd8(channel + 37); }

    uint32_t controller_ = 0;
    std::unique_ptr<SlotFake> stall_;
};

// The stall count shows which wait failed. With status 0 the codec-ready wait uses up its 1000
// stalls and the start ends there; with status 0x100 that wait costs no stall, and the 1000 belong
// to the semaphore. A start that went on after a failed wait could exceed 1000.
TEST_F(Ac97Output, ControllerStartFailures) {
    const struct {
        const char* name;
        uint32_t status, semaphore;
        uint32_t result;
        size_t stalls;
    } cases[] = {
        {"codec never ready", 0, 0, 0x88780078, 1000},
        {"codec semaphore stays busy", 0x100, 1, 0x80004005, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stall_->calls.clear();
        wr32(kGlobalStatus, c.status);
        wr32(kSemaphore, c.semaphore);
        EXPECT_EQ(GuestCall(0x00132F85).ecx(controller_).args({1}).pops(4).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(stall_->calls.size(), c.stalls);
        EXPECT_EQ(stall_->calls[0].arg(0), 20u);
    }
}

// The waits give up after 1000 stalls: a wait that ends at the 1000th
// stall succeeds, one that would end at the 1001st fails.
TEST_F(Ac97Output, WaitsEndAtTheThousandthStall) {
    // Static, so that the fake's body can read them without capturing them. They are set anew for
    // each case before the guest call.
    static uint32_t s_end_at;
    static uint32_t s_word, s_done;  // the register the wait reads, and its value once done
    stall_->body([this](const FakeCall&) {
        // The count already includes the stall in progress, so an end_at of 1000 changes the
        // register during the last permitted stall. Success there means that the routine reads the
        // register once more after that stall before giving up.
        if (stall_->count() == s_end_at) wr32(s_word, s_done);
    });
    const struct {
        const char* name;
        uint32_t routine, word, waiting, done, end_at;
        uint32_t eax;
        size_t stalls;
    } cases[] = {
        {"semaphore free at the 1000th stall", 0x00132825, kSemaphore, 1, 0, 1000, 1, 1000},
        {"semaphore free at the 1001st", 0x00132825, kSemaphore, 1, 0, 1001, 0, 1000},
        {"codec ready at the 1000th stall", 0x00132852, kGlobalStatus, 0, 0x100, 1000, 1, 1000},
        {"codec ready at the 1001st", 0x00132852, kGlobalStatus, 0, 0x100, 1001, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stall_->calls.clear();
        // The case before may have left the register at its done value, which would end this wait
        // without a stall.
        wr32(c.word, c.waiting);
        s_word = c.word, s_done = c.done, s_end_at = c.end_at;
        EXPECT_EQ(GuestCall(c.routine).pops(0).result(Result::Eax).run().eax, c.eax);
        EXPECT_EQ(stall_->calls.size(), c.stalls);
    }
}

TEST_F(Ac97Output, ControllerStartPowersTheCodecAndSetsTheVolumes) {
    // Both words start as 0xFFFF so that the zeros expected below can only come from the
    // start-up's own writes.
    wr16(0xFEC00026, 0xFFFF);
    wr16(0xFEC00002, 0xFFFF);
    // Bits 2 and 3 start set and bit 1 clear: 0x0C must become 0x02.
    wr32(0xFEC0012C, 0x08 | 0x04);
    const uint32_t interrupt = 0x00134710;
    testing::internal::CaptureStderr();
    const uint32_t r = GuestCall(0x00132F85).ecx(controller_).args({1}).pops(4).result(Result::Eax).run().eax;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(rd32(0xFEC0012C), 0x02u);  // link on, bits 2-3 cleared
    EXPECT_EQ(rd16(0xFEC00026), 0u);
    EXPECT_EQ(rd16(0xFEC00002), 0u);
    EXPECT_EQ(rd16(0xFEC00018), 0x0808u);
    EXPECT_EQ(rd8(block(0) + 0x0B), 2);
    EXPECT_EQ(rd8(block(1) + 0x0B), 2);
    // The argument of the start call is kept here. The interrupt test uses the same word to choose
    // between servicing in place (1) and the DPC (0).
    EXPECT_EQ(rd32(controller_ + 8), 1u);
    EXPECT_EQ(rd32(controller_ + 12), 0x00132F69u);
    EXPECT_EQ(rd32(interrupt), 0x00132E9Eu);  // the kernel's interrupt object: routine first
    EXPECT_EQ(rd32(interrupt + 4), controller_);
    // The shutdown takes it all down again.
    GuestCall(0x00132EFA).ecx(controller_).run();
    EXPECT_EQ(rd32(interrupt), 0u);
    EXPECT_EQ(rd32(controller_ + 12), 0u);
}

// A descriptor is 8 bytes: address at +0, half the byte count at +4, control bits at +6. So 0x1001
// bytes give 0x800, and the second descriptor's 0x2000 bytes give 0x1000 at list + 12.
TEST_F(Ac97Output, QueuedDescriptorsAndIndices) {
    const uint32_t channel = make_channel(0, 1);
    queue(channel, 0x00100000, 0x1001);  // odd: halved, rounded down
    queue(channel, 0x00200000, 0x2000);
    const uint32_t list = rd32(channel + 24);
    EXPECT_EQ(rd32(list), 0x00100000u);
    EXPECT_EQ(rd16(list + 4), 0x800u);
    EXPECT_EQ(rd16(list + 6), 0xC000u);
    EXPECT_EQ(rd16(list + 12), 0x1000u);
    EXPECT_EQ(count(channel), 2u);
    EXPECT_EQ(rd8(block(0) + 5), 1);  // last valid index
    EXPECT_EQ(rd8(block(0) + 4), 0);  // current index untouched
    // Indices wrap at 32 in queue mode.
    GuestCall(0x0013291A).ecx(channel).args({31, 3, 1, 1}).pops(16).run();
    // First index 31 with 3 descriptors covers 31, 0 and 1: 31 + 3 - 1 = 33, which wraps to 1 as
    // the last valid index.
    EXPECT_EQ(rd8(block(0) + 4), 31);
    EXPECT_EQ(rd8(block(0) + 5), 1);
    GuestCall(0x0013291A).ecx(channel).args({7, 0, 1, 1}).pops(16).run();
    // With a count of 0 the requested first index 7 is dropped, and both the first and the last
    // valid index go back to 0.
    EXPECT_EQ(first(channel), 0u);
    EXPECT_EQ(rd8(block(0) + 5), 0);
}

// Queue mode removes a finished descriptor, and when a completion finds two left it drops to 0 and
// starts over at index 0. Ring mode keeps its count and only moves the first index, so three
// descriptors give 1, 2, 0, 1.
TEST_F(Ac97Output, CompletionsInQueueAndRingMode) {
    FakeFn callback(0x0016E100, 4);
    const struct {
        const char* name;
        uint32_t flags, queued;
        std::vector<uint32_t> counts, firsts;  // after each completion
    } cases[] = {
        {"queue: the completion that leaves two restarts and empties", 1, 3, {2, 0}, {1, 0}},
        {"queue: four drain to two, then restart", 1, 4, {3, 2, 0}, {1, 2, 0}},
        {"ring: the first index goes round, the count stays", 0, 3, {3, 3, 3, 3}, {1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callback.calls.clear();
        const uint32_t channel = make_channel(0, c.flags);
        wr32(channel + 16, 0x0016E100);
        wr32(channel + 20, 0x5151);
        // The sizes differ (0x100, 0x200, 0x300 and so on) so that the position at channel + 4
        // tells which descriptor was finished.
        for (uint32_t k = 0; k < c.queued; k++) queue(channel, 0x00100000 + 0x1000 * k, 0x100 * (k + 1));
        uint32_t played = 0;
        for (size_t n = 0; n < c.counts.size(); n++) {
            SCOPED_TRACE(n);
            // Read before complete() moves the first index on. Descriptor k adds half its bytes,
            // 0x80 * (k + 1), so the ring case expects 0x80, 0x180, 0x300 and 0x380.
            played += 0x80 * (first(channel) + 1);
            complete(channel);
            EXPECT_EQ(count(channel), c.counts[n]);
            EXPECT_EQ(first(channel), c.firsts[n]);
            if (c.counts[n] != 0) { EXPECT_EQ(rd32(channel + 4), played); }
        }
        // One call per completion, also for the one that empties the queue; the argument is the
        // context word planted at channel + 20.
        ASSERT_EQ(callback.calls.size(), c.counts.size());
        EXPECT_EQ(callback.calls[0].arg(0), 0x5151u);
    }
}

// Status bit 0x40 points to channel 0, but only 0x08 in that channel's own status counts as a
// completion. Mode 1 advances the channel inside the interrupt, so first becomes 1; mode 0 only
// raises the pending byte at controller + 56 and queues a DPC, so first stays 0.
TEST_F(Ac97Output, InterruptBodyCountsOrServicesCompletions) {
    const struct {
        const char* name;
        uint32_t status, mode;
        uint16_t channel_status;
        uint32_t mask, pending;
        bool handled;
    } cases[] = {
        {"none of the 0x51 bits: not handled", 0x0E, 1, 0x08, 0, 0, false},
        {"channel 0 completed, serviced in place", 0x41, 1, 0x08, 1, 0, true},
        {"channel 0 completed, left to the DPC", 0x41, 0, 0x08, 1, 1, true},
        {"channel 0 interrupt without a completion", 0x40, 1, 0x04, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the pending byte and the channel pointers left by the case before.
        vavodo_fill(controller_, 0, 60);
        wr32(controller_ + 8, c.mode);
        const uint32_t channel = make_channel(0, 0);
        queue(channel, 0x00100000, 0x100);
        queue(channel, 0x00200000, 0x100);
        wr32(kGlobalStatus, c.status);
        wr16(block(0) + 6, c.channel_status);
        std::unique_ptr<SlotFake> dpc;
        if (c.mode == 0) dpc = std::make_unique<SlotFake>(kSlotInsertDpc, 12);
        const GuestCallResult r =
            GuestCall(0x00132E9E).args({0x00134710, controller_}).pops(8).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.handled ? 1u : 0u);
        EXPECT_EQ(rd8(controller_ + 56), c.pending);
        EXPECT_EQ(first(channel), c.mode == 1 && c.mask ? 1u : 0u);
        if (dpc) { EXPECT_EQ(dpc->calls.size(), c.mask ? 1u : 0u); }
        // Bit 0 is gone afterwards while the channel bit stays: 0x41 reads back as 0x40.
        if (c.status & 0x51) { EXPECT_EQ(rd32(kGlobalStatus), c.status & ~1u); }
    }
}

// Each reset without the trap costs 1000 stalls, 2000 for the two calls, yet the log line appears
// once. After giving up, the routine still writes the list address and the control word from
// channel + 40 to the block.
TEST_F(Ac97Output, ResetEndsThroughTheWriteTrapOrTheBound) {
    const uint32_t channel = make_channel(1, 0);
    wr32(channel + 40, 0x02000002);
    // Without the trap the reset bit stays: the bound ends the wait.
    testing::internal::CaptureStderr();
    GuestCall(0x00132B10).ecx(channel).run();
    GuestCall(0x00132B10).ecx(channel).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stall_->calls.size(), 2000u);
    const std::string line = "[DSOUND] AC97 channel 1 stays in reset; going on\n";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line), log.rfind(line));
    EXPECT_EQ(rd32(block(1)), 0x00ABC000u);
    EXPECT_EQ(rd32(0xFEC0017C), 0x02000002u);
    // With the runtime's trap armed the write itself completes the reset.
    ASSERT_EQ(xbox_ac97_trap_arm(), 1);
    // Arming comes before the protection: once the page is read-only, the reset write faults and
    // needs the trap to complete it.
    ASSERT_TRUE(xbox_protect_range(0xFEC00000, 4096, PLAT_PROT_READ));
    stall_->calls.clear();
    GuestCall(0x00132B10).ecx(channel).run();
    xbox_ac97_trap_disarm();
    EXPECT_TRUE(stall_->calls.empty());
    EXPECT_EQ(rd8(block(1) + 0x0B) & 2, 0);
}

// Bit 0 of the settings byte decides. Set, channel 1 gets the buffer 0x2000 past the block's start
// with 0x4000 bytes; clear, it shares channel 0's address with 0x2000 bytes. The value 0xFE shows
// that the other seven bits have no say.
TEST_F(Ac97Output, StartUpStepPicksChannelOnesBuffer) {
    const uint32_t device = heap(80), settings = heap(16);
    vavodo_fill(device, 0, 80);
    wr32(device + 4, settings);
    // The physical address of memory block 1, from which both channels' buffer addresses are
    // derived.
    wr32(kMemoryBlocks + 16 + 4, 0x00500000);
    FakeFn contiguous(0x0012BADB, 16);
    contiguous.body([this](const FakeCall& c) { g_eax = heap(c.arg(0), 4096); });
    const struct {
        uint8_t settings_byte;
        uint32_t address, bytes, control;
    } cases[] = {{0x01, 0x00502000, 0x4000, 0x02000002}, {0xFE, 0x00500000, 0x2000, 0x02000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.settings_byte});
        wr8(settings + 10, c.settings_byte);
        testing::internal::CaptureStderr();
        const uint32_t r = GuestCall(0x00131FCA).ecx(device).result(Result::Eax).run().eax;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, 0u);
        const uint32_t channel0 = rd32(device + 20), channel1 = rd32(device + 24);
        ASSERT_NE(channel0, 0u);
        ASSERT_NE(channel1, 0u);
        EXPECT_EQ(rd32(rd32(channel0 + 24)), 0x00500000u);
        EXPECT_EQ(rd16(rd32(channel0 + 24) + 4), 0x1000u);
        EXPECT_EQ(rd32(rd32(channel1 + 24)), c.address);
        EXPECT_EQ(rd16(rd32(channel1 + 24) + 4), c.bytes / 2);
        EXPECT_EQ(rd32(channel1 + 40), c.control);
        EXPECT_EQ(rd32(0xFEC0017C), c.control);
        // The controller sits at device + 20, so this shutdown clears the channel pointers and the
        // next case starts up from nothing.
        GuestCall(0x00132EFA).ecx(device + 20).run();
        EXPECT_EQ(rd32(device + 20), 0u);
    }
}

}  // namespace
