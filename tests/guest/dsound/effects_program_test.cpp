// The effects processor's programs: the base program load, an effects
// image's descrambling and relocation and the command handshake; and the
// notifier range helpers the front-end synchronisation uses.
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/apu.h"
#include "dsound_fixture.h"
#include "dsp_doorbell.h"
#include "guest/dsound/apu_waits.h"
#include "runtime/clock.h"
#include "runtime/env.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Runs the guest routines that load the base program and then an effects image into a block of
// guest memory, with allocation faked and time supplied by a test clock. The base load has to come
// first: it creates the page map and puts 1484 bytes at the start of the area, and the effects
// load relocates its entries by that length. The effects load ends by putting command 3 in a
// mailbox word and waiting for it to become zero, so the clock decides whether that wait runs out,
// hangs on until an answer, or drives the audio frame pass itself. The last test covers the
// separate notifier helpers.
uint64_t g_now = 0, g_step = 7;
uint64_t stepping_clock() { return g_now += g_step; }

// Memory blocks 12 (one page of processor memory at kArea) and 13 (its page
// table, 517 entries: 516 reserved for the base program's map).
class EffectsProgram : public DSoundTest {
protected:
    static const uint32_t kArea = 0x01800000, kTable = 0x01900000;
    void SetUp() override {
        DSoundTest::SetUp();
        // A block record is 16 bytes: the address at +0, at +4 the value that the base load writes
        // to register 0xFE802040, and the length at +8.
        wr32(kMemoryBlocks + 16 * 12, kArea);
        wr32(kMemoryBlocks + 16 * 12 + 8, 0x1000);
        wr32(kMemoryBlocks + 16 * 13, kTable);
        wr32(kMemoryBlocks + 16 * 13 + 4, 0x00777000);
        wr32(kMemoryBlocks + 16 * 13 + 8, 517 * 8);
        // The source gets a pattern that differs from byte to byte, so a shifted copy is noticed.
        // It starts with 3, which lets a zero first dword in the area prove that nothing was
        // copied.
        for (uint32_t i = 0; i < 1484; i++) wr8(0x00134120 + i, static_cast<uint8_t>(i * 7 + 3));
        image_ = heap(60);
        vavodo_fill(image_, 0, 60);
        apu_waits_reset_for_tests();
        g_step = 7;
        // Each reading moves the time on by g_step, so a bounded wait runs out after some readings
        // without any real delay.
        mk_clock_override_for_tests(stepping_clock);
        allocate_ = std::make_unique<FakeFn>(0x0012BB42, 12);
        allocate_->body([this](const FakeCall& c) {
            // The call is already recorded when the body runs, so size() - 1 is its index.
            // Clearing calls restarts the count, and with it the match against fail_; allocations
            // past the end of fail_ succeed.
            const size_t k = allocate_->calls.size() - 1;
            g_eax = k < fail_.size() && fail_[k] ? 0 : heap(c.arg(1));
            if (g_eax) vavodo_fill(g_eax, 0, c.arg(1));
        });
    }
    void TearDown() override {
        allocate_.reset();
        mk_clock_override_for_tests(nullptr);
        DSoundTest::TearDown();
    }
    uint32_t load_base() { return GuestCall(0x0012BF25).ecx(image_).result(Result::Eax).run().eax; }

    uint32_t image_ = 0;
    std::vector<bool> fail_;  // by allocation, in order
    std::unique_ptr<FakeFn> allocate_;
    ApuRecorder apu_;
};

TEST_F(EffectsProgram, InitialValues) {
    // The filler shows which dwords the routine leaves alone: those at +0, +4 and +32 must still
    // read 0xCCCCCCCC, while +8 to +28 are set.
    vavodo_fill(image_, 0xCC, 60);
    EXPECT_EQ(GuestCall(0x0012BF06).ecx(image_).result(Result::Eax).run().eax, image_);
    const uint32_t expected[] = {0xCCCCCCCC, 0xCCCCCCCC, 0, 0, 0, 4096, 0x8000, 0, 0xCCCCCCCC};
    for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(rd32(image_ + 4 * k), expected[k]) << 4 * k;
}

TEST_F(EffectsProgram, BaseProgramGoesToOffsetZeroOfTheProcessorsMemory) {
    EXPECT_EQ(load_base(), 1484u);
    const uint32_t descriptor = rd32(image_ + 12), map = rd32(image_ + 8);
    EXPECT_EQ(rd32(descriptor), 0x00134120u);
    EXPECT_EQ(rd32(descriptor + 4), 1484u);
    EXPECT_EQ(rd32(map + 8), 1u);       // the global processor's kind
    EXPECT_EQ(rd32(map + 4), 0x204u);   // reserved entries
    for (uint32_t i = 0; i < 1484; i++) ASSERT_EQ(rd8(kArea + i), static_cast<uint8_t>(i * 7 + 3)) << i;
    // The byte just past the program shows that the copy stops at exactly 1484 bytes.
    EXPECT_EQ(rd8(kArea + 1484), 0);
    ASSERT_EQ(allocate_->calls.size(), 2u);
    EXPECT_EQ(allocate_->calls[0].args, (std::vector<uint32_t>{kTagObject, 8, 1}));
    EXPECT_EQ(allocate_->calls[1].args, (std::vector<uint32_t>{kTagObject, 40, 1}));
    EXPECT_EQ(apu_.writes(), (std::vector<std::pair<uint32_t, uint32_t>>{{0xFE802040, 0x00777000}, {0xFE8020D4, 1}}));
}

TEST_F(EffectsProgram, AFailedAllocationSkipsWhatNeedsItAndFails) {
    const struct {
        const char* name;
        std::vector<bool> fail;
        bool map_set_up;
    } cases[] = {
        {"no descriptor", {true, false}, true},
        {"no page map", {false, true}, false},
        {"neither", {true, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fail_ = c.fail;
        // Restarts the allocation index, so that c.fail applies to this round's two allocations.
        allocate_->calls.clear();
        apu_.log.clear();
        vavodo_fill(kArea, 0, 16);
        EXPECT_EQ(load_base(), kStatusNoMemory);
        // image_ is not cleared between rounds. The second round therefore also shows the old map
        // pointer being replaced by zero, and the third shows the same for the descriptor.
        EXPECT_EQ(rd32(image_ + 12) == 0, c.fail[0]);
        EXPECT_EQ(rd32(image_ + 8) != 0, c.map_set_up);
        // The two register writes depend on the map alone: they happen even without a descriptor,
        // when the load as a whole fails.
        EXPECT_EQ(apu_.writes().size(), c.map_set_up ? 2u : 0u);
        EXPECT_EQ(rd32(kArea), 0u);  // nothing copied
    }
}

// An effects image laid out in the processor's memory B = kArea: A = 2 and
// C = 3 body dwords, then the entry table with n entries of 32 bytes and
// n 8-byte keys; entry i's section is 4 bytes (the body holds them).
class EffectsImage : public EffectsProgram {
protected:
    void SetUp() override {
        EffectsProgram::SetUp();
        ASSERT_EQ(load_base(), 1484u);
        map_ = rd32(image_ + 8);
        // This dword takes part in relocating the last address of an entry: 0x400 + 0xC100 -
        // 0xC000 = 0x500 for entry 0.
        wr32(map_ + 20, 0x0000C100);
        // Forgets the base load's two allocations, so index 0 is the copy of the entry table.
        allocate_->calls.clear();
        grow_ = std::make_unique<FakeFn>(0x00130F8B, 4);
        free_ = std::make_unique<FakeFn>(0x0012BBAA, 4);
    }
    void TearDown() override {
        grow_.reset();
        free_.reset();
        EffectsProgram::TearDown();
    }
    static const uint32_t kA = 2, kC = 3;
    // The body's five dwords end at 0x818 + 20 = 0x82C, where the table begins with its count and
    // one more dword, followed by the entries and then the keys.
    static uint32_t table() { return kArea + 0x818 + 4 * (kA + kC); }
    void lay_out(uint32_t n) {
        wr32(kArea + 0x804, kA);
        wr32(kArea + 0x80C, kC);
        wr32(kArea + 0x810, 0);
        // Each dword has its own value, so the test can tell which were rewritten: with two
        // entries of 4 bytes the first two change and the third stays 0x03030303.
        for (uint32_t i = 0; i < kA + kC; i++) wr32(kArea + 0x818 + 4 * i, 0x01010101 * (i + 1));
        wr32(table(), n);
        wr32(table() + 4, 0x3000);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t entry = table() + 8 + 32 * i;
            // The dwords at +0, +8, +16 and +24 are the ones the load relocates, each with its own
            // base. Adding i keeps the entries distinct.
            const uint32_t fields[] = {0x100 + i, 4, 0x200 + i, 0x11111111, 0x300 + i, 0x22222222, 0x400 + i, 0x33333333};
            for (uint32_t k = 0; k < 8; k++) wr32(entry + 4 * k, fields[k]);
            wr32(table() + 8 + 32 * n + 8 * i, 0xA0A0A0A0 + i);
            wr32(table() + 8 + 32 * n + 8 * i + 4, 0xB0B0B0B0 + i);
        }
    }
    uint32_t load() { return GuestCall(0x0012BF9A).ecx(image_).args({0xDEAD}).pops(4).result(Result::Eax).run().eax; }

    uint32_t map_ = 0;
    std::unique_ptr<FakeFn> grow_, free_;
};

TEST_F(EffectsImage, EntriesAreRelocatedCopiedAndCommandThreeIsSent) {
    lay_out(2);
    wr32(image_ + 32, 0x02ABC000);  // a copy from an earlier load
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(free_->calls.size(), 1u);
    EXPECT_EQ(free_->calls[0].arg(0), 0x02ABC000u);
    ASSERT_EQ(allocate_->calls.size(), 1u);
    // 72 = 8 + 2 * 32: the copy takes the table's two leading dwords and the entries, but not the
    // keys behind them.
    EXPECT_EQ(allocate_->calls[0].args, (std::vector<uint32_t>{kTagObject, 72, 1}));
    ASSERT_EQ(grow_->calls.size(), 1u);
    EXPECT_EQ(grow_->calls[0].ecx, map_);
    EXPECT_EQ(grow_->calls[0].arg(0), 0x3000u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const uint32_t entry = table() + 8 + 32 * i;
        // The base program's 1484 bytes come first, so they are part of the offset. For entry 0:
        // 0x100 + 0x5CC + 0xFE8397E8 = 0xFE839EB4.
        EXPECT_EQ(rd32(entry), 0x100 + i + 1484 + 0xFE8397E8);
        EXPECT_EQ(rd32(entry + 4), 4u);
        // This base moves down by the A dwords: for entry 0, 0x200 + 0xFE82F9E8 - 8 = 0xFE82FBE0.
        EXPECT_EQ(rd32(entry + 8), 0x200 + i + 0xFE82F9E8 - 4 * kA);
        EXPECT_EQ(rd32(entry + 16), 0x300 + i + 0xFE836000);
        EXPECT_EQ(rd32(entry + 24), 0x400 + i + 0xC100 - 0xC000);
        EXPECT_EQ(rd32(entry + 28), 0x33333333u);
    }
    // The two sections and the keys were rewritten in place, nothing past them.
    EXPECT_NE(rd32(kArea + 0x818), 0x01010101u);
    EXPECT_NE(rd32(kArea + 0x81C), 0x02020202u);
    EXPECT_EQ(rd32(kArea + 0x820), 0x03030303u);
    EXPECT_NE(rd32(table() + 8 + 64), 0xA0A0A0A0u);
    const uint32_t copy = rd32(image_ + 32);
    // The table was relocated in place, so equality here means that the copy holds the relocated
    // addresses and not the ones laid out.
    for (uint32_t i = 0; i < 72; i += 4) EXPECT_EQ(rd32(copy + i), rd32(table() + i)) << i;
    // Nothing answers the command here: the bounded wait completes it.
    EXPECT_EQ(rd32(kArea + 0x810), 0u);
    char line[128];
    std::snprintf(line, sizeof line, "[DSOUND] effects processor did not take command 3 at 0x%08X; completing it\n",
                  kArea + 0x810);
    // The whole log is compared, so the timeout line must appear once and alone.
    EXPECT_EQ(log, line);
}

TEST_F(EffectsImage, AnEmptyImageStillSendsTheCommand) {
    lay_out(0);
    const uint32_t body = rd32(kArea + 0x818);
    EXPECT_EQ(load(), 0u);
    // With no entries only the two leading dwords are copied.
    EXPECT_EQ(allocate_->calls[0].arg(1), 8u);
    const uint32_t copy = rd32(image_ + 32);
    EXPECT_EQ(rd32(copy), 0u);
    EXPECT_EQ(rd32(copy + 4), 0x3000u);
    EXPECT_EQ(rd32(kArea + 0x818), body);
    EXPECT_EQ(rd32(kArea + 0x810), 0u);
}

TEST_F(EffectsImage, AnAcknowledgedCommandEndsTheWaitWithoutALine) {
    lay_out(1);
    g_step = 0;  // the bound never passes: only the answer ends the wait
    std::atomic<bool> done{false};
    const uintptr_t word = reinterpret_cast<uintptr_t>(gptr<uint32_t>(kArea + 0x810));
    // No ASSERT may stand between here and the join: it would return early and destroy a joinable
    // thread, which terminates the program. With the clock frozen, a missing answer would hang the
    // test instead of failing it.
    std::thread processor([&] {
        uint32_t* w = reinterpret_cast<uint32_t*>(word);
        while (!done.load()) {
            // Zero is stored only after 3 has been seen; storing it blindly could wipe out the
            // command just as it is written. Relaxed order is enough, since the threads exchange
            // nothing but this word.
            if (__atomic_load_n(w, __ATOMIC_RELAXED) == 3) __atomic_store_n(w, 0u, __ATOMIC_RELAXED);
            std::this_thread::yield();
        }
    });
    testing::internal::CaptureStderr();
    const uint32_t result = load();
    const std::string log = testing::internal::GetCapturedStderr();
    // Set only after load() has returned, so the thread keeps answering for as long as the wait
    // may need it.
    done = true;
    processor.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(log.find("[DSOUND]"), std::string::npos);
}

// The audio frame thread, stepped one pass at each reading of the wait's
// clock (one millisecond a reading): with its doorbell list naming the
// mailbox word, the first pass after the command takes it.
MCPXAPUState* g_frame_state = nullptr;
// It dereferences g_frame_state, so it may be installed as the clock only while that state exists.
// The lock is held for the pass, and the time moves on by 1 whatever g_step says.
uint64_t frame_pass_clock() {
    std::unique_lock<std::recursive_mutex> hold(g_frame_state->lock);
    apu_frame_pass(g_frame_state, hold);
    return g_now += 1;
}

TEST_F(EffectsImage, TheFrameThreadsDoorbellAcknowledgesTheCommand) {
    lay_out(1);
    static_assert(kDspDoorbell == kArea + 0x810, "the doorbell is this mailbox word");
    name_dsp_doorbell();
    g_frame_state = apu_state_create(reinterpret_cast<uint8_t*>(g_xbox_mem_offset));
    ASSERT_NE(g_frame_state, nullptr);
    g_frame_state->paused = 0;
    g_frame_state->regs[APU_SECTL] = 0x18;  // setup engine counting: full frames
    mk_clock_override_for_tests(frame_pass_clock);
    testing::internal::CaptureStderr();
    const uint32_t result = load();
    const std::string log = testing::internal::GetCapturedStderr();
    // The clock is switched back before the state is destroyed, as a later reading would otherwise
    // run a pass on freed memory.
    mk_clock_override_for_tests(stepping_clock);
    apu_state_destroy(g_frame_state);
    g_frame_state = nullptr;
    forget_dsp_doorbell();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(rd32(kArea + 0x810), 0u);
    char acknowledged[96];
    std::snprintf(acknowledged, sizeof acknowledged, "[APU] DSP doorbell 0x%08X: command 0x00000003 acknowledged\n",
                  kArea + 0x810);
    // Together the two searches show who cleared the word: the frame pass reported taking the
    // command, and the bounded wait did not report completing it.
    EXPECT_NE(log.find(acknowledged), std::string::npos) << log;
    EXPECT_EQ(log.find("[DSOUND]"), std::string::npos) << log;
}

TEST_F(EffectsImage, FailuresReturnAtOnceWithoutTheCopyOrTheCommand) {
    const struct {
        const char* name;
        bool fail_copy;
        uint32_t grow, transform;
        uint32_t result;
    } cases[] = {
        {"no memory for the copy", true, 0, 0, kStatusNoMemory},
        {"grow fails", false, 0x8007000E, 0, 0x8007000E},
        {"a positive transform result", false, 0, 5, 0x80070005},
        {"a negative transform result", false, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Laid out anew in each round, so that the checks below start from an unrelocated entry
        // and an empty mailbox.
        lay_out(1);
        // Drops the previous round's copy, so the load starts without an earlier one to free.
        wr32(image_ + 32, 0);
        allocate_->calls.clear();
        fail_ = {c.fail_copy};
        grow_->returns_eax(c.grow);
        std::unique_ptr<FakeFn> transform;
        // The real transform runs unless a round needs it to fail. The fake lives for one round
        // only, and a positive 5 must come back as 0x80070005 while 0xFFFFFFFF passes unchanged.
        if (c.transform) {
            transform = std::make_unique<FakeFn>(0x00131109, 20);
            transform->returns_eax(c.transform);
        }
        EXPECT_EQ(load(), c.result);
        EXPECT_EQ(rd32(table() + 8), 0x100u);  // not relocated
        EXPECT_EQ(rd32(kArea + 0x810), 0u);     // no command
        if (!c.fail_copy) {
            // The copy is allocated before the later steps can fail. It was zero-filled, and the
            // laid-out count is 1, so a zero here means the table was not copied into it.
            EXPECT_EQ(rd32(rd32(image_ + 32)), 0u);  // the copy stays empty
        }
    }
}

class Notifiers : public DSoundTest {};

TEST_F(Notifiers, ArmAllEntriesAndTestOne) {
    const uint32_t entries = heap(16 * 4), range = heap(8);
    vavodo_fill(entries, 0x11, 16 * 4);
    // A range is the address of the first entry and a count. The count is 3 while four entries
    // exist, so the fourth shows that arming stops at the end of the range.
    wr32(range, entries);
    wr32(range + 4, 3);
    GuestCall(0x0012D17C).ecx(range).run();
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rd8(entries + 16 * i + 15), i < 3 ? 0x80 : 0x11) << i;
        EXPECT_EQ(rd8(entries + 16 * i + 14), 0x11) << i;
    }
    // Changes the status byte of entry 1 from the armed 0x80 to 1; the test routine must then give
    // 1 for that entry and 0 for its two armed neighbours.
    wr8(entries + 16 + 15, 1);
    const struct {
        uint32_t n, eax;
    } tests[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& t : tests)
        EXPECT_EQ(GuestCall(0x0012ECAF).ecx(range).args({t.n}).pops(4).result(Result::Eax).run().eax, t.eax) << t.n;
}

}  // namespace
