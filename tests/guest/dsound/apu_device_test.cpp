// The audio-hardware object: register setters, global registers, voice
// bases, front-end synchronisation, reset, memory blocks and start-up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apu_hardware_test.h"
#include "dsound_fixture.h"
#include "guest/dsound/apu_waits.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Runs the audio-hardware object's routines against a register recorder: reads return what a case
// put in values, while writes are logged in order and do not change later reads. Most cases
// therefore compare a full write list, which pins both the values and their sequence. The stall is
// faked so that bounded waits finish at once and can be counted. The memory-block table ties the
// steps together: allocation fills its entries (address, physical address, size, ownership), the
// voice bases and the synchronisation read them, and the destructor clears them. ApuMemory adds
// fakes for the allocators behind that table.
class ApuDevice : public ApuHardwareTest {
protected:
    void SetUp() override {
        ApuHardwareTest::SetUp();
        apu_waits_reset_for_tests();
        // The sound heap's references go through its virtual table (image data).
        ImagePlanter().u32(kVtHeap + 4, 0x00128BD3).u32(kVtHeap + 8, 0x00128BE0);
        device_ = heap(80);
        stall_ = std::make_unique<SlotFake>(kSlotStall, 4);
    }
    // ApuHardwareTest has no TearDown of its own, so naming DSoundTest reaches the same function
    // as the direct base would.
    void TearDown() override {
        stall_.reset();
        DSoundTest::TearDown();
    }
    // The upper bound is excluded: 0xFE80202C to 0xFE802030 selects a single 32-bit register.
    Writes writes_to(uint32_t from, uint32_t to) const {
        Writes out;
        for (const auto& w : apu_.writes())
            if (w.first >= from && w.first < to) out.push_back(w);
        return out;
    }

    uint32_t device_ = 0;
    std::unique_ptr<SlotFake> stall_;
};

// Expected values follow from a mask per mode. On 0xFE801100, mode 0 puts 0x80 into the 0xE0 field
// (0x1067 gives 0x1087), mode 1 clears that field, mode 2 sets the 0x1007 bits and mode 3 clears
// them (0xFFFF gives 0xEFF8). On 0xFE802000, modes 0 to 3 write the mode number into the 0x18
// field, and modes 4 and 5 set and clear the low three bits.
TEST_F(ApuDevice, SettersChangeOnlyTheirBits) {
    const struct {
        uint32_t routine, reg, mode, before, after;
    } cases[] = {
        {0x00132083, 0xFE801004, 1, 0xF0, 0xF1},       {0x00132083, 0xFE801004, 0, 0xFF, 0xFE},
        {0x00132083, 0xFE801004, 7, 0x10, 0x11},       {0x001320BA, 0xFE801510, 1, 0x100, 0x101},
        {0x001320BA, 0xFE801510, 0, 0xFFFFFFFF, 0xFFFFFFFE},
        {0x001320F1, 0xFE801100, 0, 0x1067, 0x1087},   {0x001320F1, 0xFE801100, 1, 0x10E7, 0x1007},
        {0x001320F1, 0xFE801100, 2, 0x80, 0x1087},     {0x001320F1, 0xFE801100, 3, 0xFFFF, 0xEFF8},
        {0x001320F1, 0xFE801100, 4, 0x1234, 0x1234},
        {0x0013214C, 0xFE802000, 0, 0x1F, 0x07},       {0x0013214C, 0xFE802000, 1, 0x17, 0x0F},
        {0x0013214C, 0xFE802000, 2, 0x0F, 0x17},       {0x0013214C, 0xFE802000, 3, 0x00, 0x18},
        {0x0013214C, 0xFE802000, 4, 0x18, 0x1F},       {0x0013214C, 0xFE802000, 5, 0x1F, 0x18},
        {0x0013214C, 0xFE802000, 6, 0x5A, 0x5A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " mode " << c.mode);
        apu_.log.clear();
        apu_.values[c.reg] = c.before;
        GuestCall(c.routine).args({c.mode}).pops(4).run();
        // One read and one write in all cases, even for a mode outside the range, which writes the
        // old value back.
        ASSERT_EQ(apu_.log.size(), 2u);
        EXPECT_FALSE(apu_.log[0].write);
        EXPECT_EQ(apu_.writes(), (Writes{{c.reg, c.after}}));
        // The interrupt level is raised to 2 around the read-modify-write and must be back at 0
        // after the call.
        EXPECT_EQ(apu_.log[1].irql, 2);  // inside the guard
        EXPECT_EQ(irql(), 0);
    }
}

// The list is compared as a whole, so a register added, dropped or moved in the start-up sequence
// fails here.
TEST_F(ApuDevice, GlobalRegistersInTheirOrder) {
    GuestCall(0x001323FF).ecx(device_).run();
    const Writes expected = {
        {0xFE801004, 0xD8},  {0xFE801100, 0x88},      {0xFE802000, 0},     {0xFE801500, 0},
        {0xFE801504, 0x8000}, {0xFE801508, 0x800040}, {0xFE80150C, 0},
        {0xFE802008, 2048},  {0xFE80200C, 0},         {0xFE802010, 2048},  {0xFE802014, 1024},
        {0xFE802018, 2047},  {0xFE80201C, 0},         {0xFE802020, 0x600}, {0xFE802024, 0x100},
        {0xFE802028, 0x100}, {0xFE80402C, 0x600},     {0xFE80403C, 0x3800},
        {0xFE801104, 0xFF},  {0xFE801108, 0x3F},      {0xFE80111C, 0x7F},  {0xFE801124, 0x1FFF},
        {0xFE801138, 0x7FF}, {0xFE801158, 0x20},      {0xFE80112C, 0},     {0xFE801130, 0x8000000},
        {0xFE801140, 0},     {0xFE801144, 0x8000000}, {0xFE801150, 0},     {0xFE801154, 0x8000000},
        // The setters read back 0 from the recorder.
        {0xFE801510, 0},     {0xFE801100, 0},         {0xFE801100, 0x1007}, {0xFE802000, 7},
    };
    EXPECT_EQ(apu_.writes(), expected);
    // The timing static is set once; a planted value stays.
    EXPECT_EQ(rd32(0x00134930) & 1, 1u);
    // Bit 0 of the flag word marks the static as set, so the routine takes the planted 100 instead
    // of computing its own value. Its fourth write is half of that, 50.
    wr32(0x00134080, 100);
    apu_.log.clear();
    GuestCall(0x001322A1).run();
    EXPECT_EQ(apu_.writes()[3], std::make_pair(0xFE802014u, 50u));
}

TEST_F(ApuDevice, VoiceBasesDescriptorsAndMixBins) {
    // Only the blocks whose physical address is used get one, and the digit before the last three
    // names the block: 0x00A0B000 belongs to block 11.
    const uint32_t phys[16] = {0, 0, 0, 0x00A03000, 0x00A04000, 0x00A05000, 0x00A06000, 0x00A07000,
                               0x00A08000, 0, 0, 0x00A0B000, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 16; k++) wr32(block(k) + 4, phys[k]);
    const uint32_t descriptors = heap(0x8000, 0x8000);
    // The 0xEE filling makes untouched words recognisable. Each 128-byte descriptor gets its own
    // number in its last word, at +124, and the word before it must still be 0xEEEEEEEE.
    vavodo_fill(descriptors, 0xEE, 0x8000);
    wr32(block(3), descriptors);
    const uint32_t bins = heap(32);
    // Four entries of two words, of which the low five bits of the first count: 0x21, 0x3E, 0x45
    // and 0xFF give 0x01, 0x1E, 0x05 and 0x1F. Packed with the first entry lowest they form
    // 0x1F051E01, the last write expected below.
    const uint32_t words[] = {0x21, 0, 0x3E, 0, 0x45, 0, 0xFF, 0};
    for (uint32_t k = 0; k < 8; k++) wr32(bins + 4 * k, words[k]);
    ImagePlanter().u32(0x001338E8, bins);
    apu_.rising_free_space = true;
    GuestCall(0x00131C4D).ecx(device_).run();
    EXPECT_EQ(apu_.last_free_space(), 32u);
    for (uint32_t k = 0; k < 256; k++) {
        ASSERT_EQ(rd32(descriptors + 128 * k + 124), k) << k;
        ASSERT_EQ(rd32(descriptors + 128 * k + 120), 0xEEEEEEEEu) << k;
    }
    const Writes expected = {
        {0xFE80202C, 0x00A03000}, {0xFE802038, 0x00A07000}, {0xFE80203C, 0x00A08000}, {0xFE802030, 0x00A05000},
        {0xFE802034, 0x00A06000}, {0xFE80115C, 0x00A04000}, {0xFE8202A4, 0xFFF},      {0xFE8202B0, 0xFFF},
        {0xFE8202A0, 0xFFF},      {0xFE8202A8, 0xFFF},      {0xFE8202AC, 0xFFF},      {0xFE820804, 0x7FF},
        {0xFE820808, 0x00A0B000}, {0xFE8202C0, 0x1F051E01},
    };
    EXPECT_EQ(apu_.writes(), expected);
}

// The four setters come first, each working from what the recorder returns, so 0xFE801100 is
// written as 0x80 again. Then nine list registers are emptied with 0xFFFF, and the two writes at
// 0xFE83FFFC and 0xFE85FFFC come last.
TEST_F(ApuDevice, ResetStopsEverythingInOrder) {
    apu_.values[0xFE801100] = 0x80;  // halted: the synchronisation returns at once
    GuestCall(0x00132746).ecx(device_).run();
    const Writes expected = {
        {0xFE801004, 0},      {0xFE801510, 0},      {0xFE801100, 0x80},   {0xFE802000, 0},
        {0xFE802054, 0xFFFF}, {0xFE802060, 0xFFFF}, {0xFE80206C, 0xFFFF}, {0xFE802058, 0xFFFF},
        {0xFE802064, 0xFFFF}, {0xFE802070, 0xFFFF}, {0xFE80205C, 0xFFFF}, {0xFE802068, 0xFFFF},
        {0xFE802074, 0xFFFF}, {0xFE83FFFC, 0},      {0xFE85FFFC, 1},
    };
    EXPECT_EQ(apu_.writes(), expected);
}

// The result tells how the call ended. A bit in the front end's 0xE0 field ends it before any
// write and makes the result non-zero; a setup engine without a 0x18 bit ends it with 0. Past both
// checks the routine waits on the notifier: 0 means completed, 0xFFFFFFFF means the bound was
// reached.
TEST_F(ApuDevice, FrontEndSynchronisation) {
    const uint32_t notifiers = heap(0x40);
    const struct {
        const char* name;
        uint32_t request, front_end, setup_engine;
        bool block4, completes;
        uint32_t result;
        Writes writes;
        size_t stalls;
    } cases[] = {
        {"request 0", 0, 0, 0, true, false, 0x80, {{0xFE82010C, 1}}, 0},
        {"front end not free-running", 1, 0x123400A0, 0x18, true, false, 0x123400A0 & 0xFFFF00E0, {}, 0},
        {"setup engine not counting", 1, 0, 0x07, true, false, 0, {}, 0},
        {"no notifier block: one stall", 1, 0, 0x08, false, false, 0, {{0xFE82010C, 0}}, 1},
        {"the notifier never completes", 1, 0, 0x08, true, false, 0xFFFFFFFF, {{0xFE82010C, 0}, {0xFE820104, 2}}, 667},
        {"the notifier completes", 1, 0, 0x08, true, true, 0, {{0xFE82010C, 0}, {0xFE820104, 2}}, 3},
        // Each bit of the front end's 0xE0 and the engine's 0x18 alone, and
        // every other bit without them.
        {"front end bit 0x20", 1, 0x20, 0x18, true, false, 0x20, {}, 0},
        {"front end bit 0x40", 1, 0x40, 0x18, true, false, 0x40, {}, 0},
        {"front end bit 0x80", 1, 0x80, 0x18, true, false, 0x80, {}, 0},
        {"front end without 0xE0, engine bit 0x10", 1, 0xFFFFFF1F, 0x10, true, true, 0,
         {{0xFE82010C, 0}, {0xFE820104, 2}}, 3},
        {"engine without 0x18", 1, 0, 0xFFFFFFE7, true, false, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apu_.log.clear();
        stall_->calls.clear();
        // Request 0 answers with 0x80 although the register holds 0x83, so the low two bits are
        // dropped.
        apu_.values[0xFE820010] = 0x83;
        apu_.values[0xFE801100] = c.front_end;
        apu_.values[0xFE802000] = c.setup_engine;
        // An address of 0 in block 4 stands for a missing notifier block.
        wr32(block(4), c.block4 ? notifiers : 0);
        vavodo_fill(notifiers, 0, 0x40);
        stall_->body([&](const FakeCall&) {
            // Completion is signalled in byte 15 of the notifier block, here during the third
            // stall, so the wait ends with exactly three.
            if (c.completes && stall_->calls.size() == 3) wr8(notifiers + 15, 1);
        });
        const uint32_t r = GuestCall(0x0013264A).args({c.request}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(r, c.request == 0 ? 0x80u : c.result);
        EXPECT_EQ(apu_.writes(), c.writes);
        EXPECT_EQ(stall_->calls.size(), c.stalls);
        // Both ways of waiting add up to the same bound: one stall of 667 without a notifier, or
        // up to 667 stalls of 1 with one.
        if (c.stalls && !stall_->calls.empty()) { EXPECT_EQ(stall_->calls[0].arg(0), c.block4 ? 1u : 667u); }
        // The block was zeroed and the fake writes 1, so 0x80 can only come from the routine. It
        // is left this way after a timeout as well as after a completion.
        if (c.block4 && c.writes.size() == 2) { EXPECT_EQ(rd8(notifiers + 15), 0x80); }  // armed again
        EXPECT_EQ(irql(), 0);
    }
}

// Memory blocks with the contiguous allocator and the heap's region intake
// faked: allocations come from the test heap, the intake answers 0 (tail
// too small: the block stays owned) for odd blocks.
class ApuMemory : public ApuDevice {
protected:
    void SetUp() override {
        ApuDevice::SetUp();
        ImagePlanter().u32(0x00134078, 0x3000).u32(0x0013407C, 0x5000);
        fakes_ = std::make_unique<Fakes>();
        fakes_->contiguous.body([this](const FakeCall& c) {
            // The call is recorded before its body runs, so the size minus one is the zero-based
            // number of the block being allocated.
            const size_t k = fakes_->contiguous.calls.size() - 1;
            // The test heap is asked for page alignment at most, even where the routine wants
            // 0x4000 or 0x8000. The requested alignment is checked through the recorded arguments
            // instead.
            g_eax = k == fail_at_ ? 0 : heap(c.arg(0), c.arg(1) < 0x1000 ? 16 : 0x1000);
        });
        // Answers 1 for blocks 0, 2, 4 and so on, and 0 for the odd ones, so both ownership
        // outcomes occur within one run.
        fakes_->intake.body([this](const FakeCall&) { g_eax = (fakes_->intake.calls.size() - 1) % 2 ? 0 : 1; });
        fakes_->allocate.body([this](const FakeCall& c) { g_eax = heap(c.arg(1)); });
    }
    void TearDown() override {
        fakes_.reset();
        ApuDevice::TearDown();
    }
    uint32_t allocate_blocks() { return GuestCall(0x001324CA).ecx(device_).result(Result::Eax).run().eax; }
    // Grouped behind a pointer so that the fakes are created after the base fixture's set-up and
    // removed before its tear-down.
    struct Fakes {
        FakeFn contiguous{0x0012BADB, 16}, intake{0x00130A7B, 12}, allocate{0x0012BB42, 12};
        FakeFn free_block{0x0012BB2A, 4}, reference{0x0016E000, 4};
    };
    std::unique_ptr<Fakes> fakes_;
    // Beyond the sixteen blocks, so no allocation fails unless a test lowers it.
    size_t fail_at_ = 99;
};

// After each allocation the unused end of its last page is offered to the sound heap as start,
// size rounded up to a page, and bytes in use. Block 2 with 4 bytes passes 0x1000 and 4. The heap
// object must exist before the first offer, since it is the receiver of all sixteen.
TEST_F(ApuMemory, SixteenBlocksWithTheirSizesAlignmentsAndTails) {
    EXPECT_EQ(allocate_blocks(), 0u);
    const uint32_t sizes[16] = {0x2000, 0x8000, 4, 0x8000, 0x4020, 0x4000, 0x10000, 0x2000,
                                0x2000, 16, 0x40, 0x1000, 0xC000, 0x1060, 0x13000, 0x98};
    const uint32_t alignments[16] = {0x1000, 0x1000, 0x1000, 0x8000, 0x4000, 0x4000, 0x4000, 0x4000,
                                     0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000};
    ASSERT_EQ(fakes_->contiguous.calls.size(), 16u);
    ASSERT_EQ(fakes_->intake.calls.size(), 16u);
    const uint32_t heap_object = rd32(kSoundHeap);
    ASSERT_NE(heap_object, 0u);
    EXPECT_EQ(rd32(device_ + 8), heap_object);
    EXPECT_EQ(rd32(heap_object), 0x00185224u);
    EXPECT_EQ(rd32(heap_object + 4), 1u);
    for (uint32_t k = 0; k < 16; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fakes_->contiguous.calls[k].args, (std::vector<uint32_t>{sizes[k], alignments[k], 4, 1}));
        EXPECT_EQ(rd32(block(k) + 8), sizes[k]);
        EXPECT_NE(rd32(block(k)), 0u);
        // A physical address keeps the offset within its page, so the low 12 bits must match those
        // of the guest address.
        EXPECT_EQ(rd32(block(k) + 4) & 0xFFF, rd32(block(k)) & 0xFFF);  // the kernel's physical address
        EXPECT_NE(rd32(block(k) + 4), 0u);
        const FakeCall& tail = fakes_->intake.calls[k];
        EXPECT_EQ(tail.ecx, heap_object);
        EXPECT_EQ(tail.args, (std::vector<uint32_t>{rd32(block(k)), (sizes[k] + 0xFFF) & ~0xFFFu, sizes[k]}));
        // Set to 1 where the intake refused the tail. Such a block still belongs to the device,
        // and the destructor relies on this word to know what to free.
        EXPECT_EQ(rd32(block(k) + 12), k % 2 ? 1u : 0u);
    }
}

// Blocks 0 to 4 are allocated before number 5 fails, which makes six calls. Of those five only 1
// and 3 were refused by the intake, so the destructor frees exactly these two and leaves the
// others to the heap.
TEST_F(ApuMemory, AFailureStopsTheLoopAndTheDestructorFreesOnlyOwnedBlocks) {
    fail_at_ = 5;
    EXPECT_EQ(allocate_blocks(), kStatusNoMemory);
    EXPECT_EQ(fakes_->contiguous.calls.size(), 6u);
    EXPECT_EQ(rd32(block(5)), 0u);
    EXPECT_EQ(rd32(block(6) + 8), 0u);  // never reached
    // The heap record's Release and the settings' sit behind one fake.
    const uint32_t vtable = heap(16);
    wr32(vtable + 8, 0x0016E000);
    // Replaces the heap's table so that its release, at +8, lands in the fake where it can be
    // counted.
    wr32(rd32(kSoundHeap), vtable);
    // Read before the destructor runs, because it clears the table entries.
    const uint32_t owned1 = rd32(block(1)), owned3 = rd32(block(3));
    GuestCall(0x0013235A).ecx(device_).run();
    ASSERT_EQ(fakes_->free_block.calls.size(), 2u);
    EXPECT_EQ(fakes_->free_block.calls[0].arg(0), owned1);
    EXPECT_EQ(fakes_->free_block.calls[1].arg(0), owned3);
    // The OR is 0 only if address, physical address and size are all 0, for freed and unfreed
    // blocks alike.
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd32(block(k)) | rd32(block(k) + 4) | rd32(block(k) + 8), 0u) << k;
    EXPECT_EQ(rd32(device_ + 8), 0u);
    ASSERT_EQ(fakes_->reference.calls.size(), 1u);  // the heap's release
}

// With a heap already published, the device takes one reference through the table's slot at +4 and
// creates no second heap object.
TEST_F(ApuMemory, AnExistingHeapGainsOneReference) {
    const uint32_t existing = heap(28), vtable = heap(16);
    wr32(existing, vtable);
    wr32(vtable + 4, 0x0016E000);
    wr32(kSoundHeap, existing);
    EXPECT_EQ(allocate_blocks(), 0u);
    EXPECT_EQ(rd32(device_ + 8), existing);
    EXPECT_TRUE(fakes_->allocate.calls.empty());
    ASSERT_EQ(fakes_->reference.calls.size(), 1u);
    EXPECT_EQ(fakes_->reference.calls[0].arg(0), existing);
}

TEST_F(ApuDevice, ConstructorTakesTheSettingsAndPublishesTheAc97Device) {
    const uint32_t settings = heap(16), vtable = heap(16);
    wr32(settings, vtable);
    FakeFn add_ref(0x0016E000, 4);
    wr32(vtable + 4, 0x0016E000);
    EXPECT_EQ(GuestCall(0x00132337).ecx(device_).args({settings}).pops(4).result(Result::Eax).run().eax, device_);
    EXPECT_EQ(rd32(device_), 0x00185244u);
    EXPECT_EQ(rd32(device_ + 4), settings);
    // The AC97 controller is embedded at device + 20, and this global gives other code its
    // address. The small routine called below stores its ecx in the same word and returns it.
    EXPECT_EQ(rd32(0x00134708), device_ + 20);
    ASSERT_EQ(add_ref.calls.size(), 1u);
    EXPECT_EQ(add_ref.calls[0].arg(0), settings);
    EXPECT_EQ(GuestCall(0x0013281D).ecx(0x1234).result(Result::Eax).run().eax, 0x1234u);
    EXPECT_EQ(rd32(0x00134708), 0x1234u);
    EXPECT_EQ(GuestCall(0x00133064).result(Result::Eax).run().eax, 0xF458u);
    EXPECT_EQ(GuestCall(0x0012E2E5).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
}

// The start must succeed even though no processor answers: the status is 0 and the message appears
// a single time.
TEST_F(ApuDevice, StartUpWithoutAProcessorReturnsAndSaysSoOnce) {
    apu_.processor = false;
    ImagePlanter().u32(0x00134078, 0x1000).u32(0x0013407C, 0x1000).u32(0x001338E8, heap(32));
    // What the constructor and the AC97 start leave: the settings record
    // (speakers word 0) and the two channels.
    wr32(device_ + 4, heap(16));
    FakeFn ac97_start(0x00131FCA, 0);
    // The real AC97 start would store its two channels in these words, so the fake has to supply
    // them for the steps that follow.
    ac97_start.body([this](const FakeCall&) {
        wr32(device_ + 20, 0x00C00000);
        wr32(device_ + 24, 0x00C10000);
    });
    testing::internal::CaptureStderr();
    const uint32_t r = GuestCall(0x001327C3).ecx(device_).result(Result::Eax).run().eax;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(ac97_start.calls.size(), 1u);
    const std::string line = "[DSOUND] no audio processor: sound is silent\n";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line), log.rfind(line));
    EXPECT_EQ(stall_->calls.back().arg(0), 10000u);
}

// The AC97 status is passed on unchanged and stops the signal processors and both channels from
// starting, while the voice bases, set earlier, are already written. The second run on the same
// device then checks the order of the success path.
TEST_F(ApuDevice, StartUpEndsOnAnAc97FailureAfterTheRegisters) {
    ImagePlanter().u32(0x00134078, 0x1000).u32(0x0013407C, 0x1000).u32(0x001338E8, heap(32));
    FakeFn ac97_start(0x00131FCA, 0), dsp(0x0013231B, 0), channel(0x00132BD0, 4), ac97_shutdown(0x00132EFA, 0);
    ac97_start.returns_eax(0x88780078);
    EXPECT_EQ(GuestCall(0x001327C3).ecx(device_).result(Result::Eax).run().eax, 0x88780078u);
    EXPECT_TRUE(dsp.calls.empty());
    EXPECT_TRUE(channel.calls.empty());
    EXPECT_FALSE(writes_to(0xFE80202C, 0xFE802030).empty());  // the voice bases were written
    // Success: the signal processors, counting on, then channel 1 and 0.
    ac97_start.returns_eax(0);
    wr32(kSoundHeap, 0);  // a fresh heap again (the image's heap vtable is empty here)
    wr32(device_ + 20, 0x00C00000);
    wr32(device_ + 24, 0x00C10000);
    apu_.log.clear();
    EXPECT_EQ(GuestCall(0x001327C3).ecx(device_).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(dsp.calls.size(), 1u);
    ASSERT_EQ(channel.calls.size(), 2u);
    // Channel 1, from device + 24, is started before channel 0.
    EXPECT_EQ(channel.calls[0].ecx, 0x00C10000u);
    EXPECT_EQ(channel.calls[1].ecx, 0x00C00000u);
    EXPECT_EQ(channel.calls[0].arg(0), 0xFFFFFFFFu);
    // Counting mode 1 on a register that reads 0 gives 0x08. With the channel starts faked, it is
    // the last write to reach the recorder.
    EXPECT_EQ(apu_.writes().back(), std::make_pair(0xFE802000u, 0x08u));
}

}  // namespace
