// The effects image object: the index check, parameter reads and writes at
// once and batched, the mailbox commit, the download with its refusals, the
// forwards, the contents' release, the list move and the listener commit.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound_fixture.h"
#include "guest/dsound/apu_waits.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// The status expected both for an index out of range and for an image that does not fit.
const uint32_t kInvalid = 0x88780032;

// An image object whose memory object points at a mailbox M, with a
// descriptor of three entries; writes to processor memory are recorded.
class EffectImage : public DSoundTest {
protected:
    // Links the objects as the code walks them: image object, memory object, holder, mailbox. The
    // descriptor starts with its count, and 32-byte entries follow from offset 8, each with its
    // area pointer at offset 8.
    void SetUp() override {
        DSoundTest::SetUp();
        object_ = heap(0x24);
        memory_ = heap(40);
        holder_ = heap(4);
        m_ = heap(0x900, 16);
        wr32(object_ + 8, memory_);
        wr32(memory_ + 16, holder_);
        wr32(holder_, m_);
        // The dword at 0x804 is the count A, which enters every processor offset that d works out.
        wr32(m_ + 0x804, 0x30);
        // 0x8000 is the start that stands for an empty pending range; a commit puts it back.
        wr32(object_ + 0x18, 0x8000);
        descriptor_ = heap(8 + 32 * 3);
        wr32(descriptor_, 3);
        for (uint32_t i = 0; i < 3; i++) {
            areas_[i] = heap(0x200);
            wr32(descriptor_ + 8 + 32 * i + 8, areas_[i]);
        }
        wr32(object_ + 0x20, descriptor_);
        write_ = std::make_unique<FakeFn>(0x00130F63, 12);
        // Reports every byte as copied, as the real copy does in dsp_memory_test.cpp, but moves
        // nothing. The tests look at the recorded arguments instead.
        write_->body([](const FakeCall& c) { g_eax = c.arg(2); });
    }
    void TearDown() override {
        // The fake is taken off before the fixture under it is torn down.
        write_.reset();
        DSoundTest::TearDown();
    }
    // The processor offset d of an entry's area + offset.
    uint32_t d(uint32_t index, uint32_t offset) const {
        // The sum wraps at 32 bits. The count is read from the mailbox each time because
        // ListenerCommit changes it after the base set-up.
        return areas_[index] + offset + 4 * rd32(m_ + 0x804) + 0x017D0618;
    }
    // Flags 0 writes to the processor and the area at once; flag 1 batches, which leaves the area
    // alone and widens the pending range.
    uint32_t write(uint32_t index, uint32_t offset, uint32_t source, uint32_t length, uint32_t flags) {
        return GuestCall(0x0012C2A0)
            .ecx(object_)
            .args({index, offset, source, length, flags})
            .pops(20)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // Zero for both arguments commits the object's pending range; otherwise the given range is
    // used.
    void commit(uint32_t start, uint32_t length) {
        GuestCall(0x0012C136).ecx(object_).args({start, length}).pops(8).run();
    }

    uint32_t object_, memory_, holder_, m_, descriptor_, areas_[3];
    std::unique_ptr<FakeFn> write_;
};

TEST_F(EffectImage, IndexEqualToTheCountIsRefused) {
    const uint32_t out = heap(4), buffer = heap(16);
    EXPECT_EQ(GuestCall(0x0012C10F).ecx(object_).args({2, out}).pops(8).result(Result::Eax).run().eax, 0u);
    // Entry 2, the last one, lies at 8 + 32 * 2 = 72 bytes into the descriptor.
    EXPECT_EQ(rd32(out), descriptor_ + 8 + 64);
    wr32(out, 0x5A5A);
    EXPECT_EQ(GuestCall(0x0012C10F).ecx(object_).args({3, out}).pops(8).result(Result::Eax).run().eax, kInvalid);
    // A refusal leaves the output as it was.
    EXPECT_EQ(rd32(out), 0x5A5Au);
    // Read and write make the same index check, and a refused write does not reach the processor.
    EXPECT_EQ(GuestCall(0x0012C349).ecx(object_).args({3, 0, buffer, 4}).pops(16).result(Result::Eax).run().eax,
              kInvalid);
    EXPECT_EQ(write(3, 0, buffer, 4, 0), kInvalid);
    EXPECT_TRUE(write_->calls.empty());
}

TEST_F(EffectImage, ReadCopiesFromTheParameterArea) {
    for (uint32_t k = 0; k < 8; k++) wr8(areas_[1] + 0x40 + k, static_cast<uint8_t>(0xA0 + k));
    const uint32_t buffer = heap(8);
    EXPECT_EQ(GuestCall(0x0012C349).ecx(object_).args({1, 0x40, buffer, 8}).pops(16).result(Result::Eax).run().eax,
              0u);
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd8(buffer + k), 0xA0 + k);
}

TEST_F(EffectImage, WriteAtOnceReachesTheProcessorAndTheArea) {
    const uint32_t source = heap(8);
    wr32(source, 0x11223344);
    wr32(source + 4, 0x55667788);
    EXPECT_EQ(write(0, 0x10, source, 8, 0), 0u);
    ASSERT_EQ(write_->calls.size(), 1u);
    EXPECT_EQ(write_->calls[0].ecx, memory_);
    EXPECT_EQ(write_->calls[0].args, (std::vector<uint32_t>{d(0, 0x10), source, 8}));
    EXPECT_EQ(rd32(areas_[0] + 0x10), 0x11223344u);
    EXPECT_EQ(rd32(areas_[0] + 0x14), 0x55667788u);
    // A write at once adds nothing to the pending range.
    EXPECT_EQ(rd32(object_ + 0x18), 0x8000u);
}

// Two batched writes at d = 0x100 (8 bytes) and 0x120 (4 bytes) leave the
// range (0x100, 0x24), the area untouched; the commit hands it over.
TEST_F(EffectImage, BatchedWritesWidenTheRangeAndTheCommitHandsItOver) {
    // Chosen so that d(2, offset) is exactly 0x100. The subtraction wraps, and the area address
    // used below becomes 0x100 - 4 * 0x30 - 0x017D0618 = 0xFE82FA28, outside the heap block.
    const uint32_t offset = 0x100 - d(2, 0), source = heap(8);
    wr32(areas_[2] + offset, 0xCAFE);
    EXPECT_EQ(write(2, offset, source, 8, 1), 0u);
    EXPECT_EQ(write(2, offset + 0x20, source, 4, 1), 0u);
    EXPECT_EQ(rd32(object_ + 0x18), 0x100u);
    // The range runs from the lowest start to the highest end: 0x120 + 4 - 0x100 = 0x24, including
    // the gap between the two writes.
    EXPECT_EQ(rd32(object_ + 0x1C), 0x24u);
    EXPECT_EQ(rd32(areas_[2] + offset), 0xCAFEu);
    // Batching puts off the mailbox command, not the copy: both writes have already reached the
    // processor.
    ASSERT_EQ(write_->calls.size(), 2u);
    EXPECT_EQ(write_->calls[1].arg(0), 0x120u);

    commit(0, 0);
    // 518 dwords are the 0x818 header bytes. Here 64 - 48 - 518 = -502, stored as 0xFFFFFE0A.
    EXPECT_EQ(rd32(m_ + 0x800), 0x100u / 4 - 0x30 - 518);
    EXPECT_EQ(rd32(m_ + 0x808), 0x100u);
    // The mailbox takes the length in dwords, so 0x24 bytes become 9.
    EXPECT_EQ(rd32(m_ + 0x80C), 0x24u / 4);
    EXPECT_EQ(rd32(m_ + 0x810), 2u);
    // Emptied after the commit, so the next one does not send the same range again.
    EXPECT_EQ(rd32(object_ + 0x18), 0x8000u);
    EXPECT_EQ(rd32(object_ + 0x1C), 0u);
}

TEST_F(EffectImage, CommitWithNothingPendingWritesNoMailboxWord) {
    for (uint32_t k = 0; k < 5; k++) wr32(m_ + 0x800 + 4 * k, 0x99);
    // A zero command word means the mailbox is free, so the commit has nothing to wait for.
    wr32(m_ + 0x810, 0);
    commit(0, 0);
    wr32(object_ + 0x18, 0x40);  // a start but no length
    commit(0, 0);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(m_ + 0x800 + 4 * k), 0x99u);
    EXPECT_EQ(rd32(m_ + 0x810), 0u);
}

// A command the processor never takes does not hold the next commit for
// ever: the bounded wait completes it.
TEST_F(EffectImage, CommitWaitsForTheMailboxBoundedly) {
    // Starts the wait bookkeeping afresh, so earlier tests do not influence this one.
    apu_waits_reset_for_tests();
    // Nothing in the test takes this command, so the word stays at 2 and the wait has to end by
    // its own bound.
    wr32(m_ + 0x810, 2);
    commit(0x200, 0x10);
    // The start and length show that the commit went through; the command word alone would not, as
    // it held 2 before.
    EXPECT_EQ(rd32(m_ + 0x808), 0x200u);
    EXPECT_EQ(rd32(m_ + 0x80C), 4u);
    EXPECT_EQ(rd32(m_ + 0x810), 2u);
}

// A plausible image: header words, counts A and C, the entry table at
// f = 0x818 + 4(A + C) with one entry and its key.
uint32_t plant_image(uint32_t image, uint32_t size, uint32_t a, uint32_t c, uint32_t n) {
    for (uint32_t k = 0; k < size / 4; k++) wr32(image + 4 * k, 0xE0000000 + k);
    // Written whatever the size, so the caller's buffer must reach 0x810 even when a smaller image
    // is being tested.
    wr32(image + 0x804, a);
    wr32(image + 0x80C, c);
    const uint32_t f = 0x818 + 4 * (a + c);
    // An entry table beyond the image gets no count, which keeps the helper inside the buffer for
    // a huge A.
    if (f + 4 <= size) wr32(image + f, n);
    return f;
}

TEST_F(EffectImage, DownloadRefusesImagesThatDoNotFitBeforeAnyCopy) {
    // The size of block 12, the area the image goes into, is the upper limit for a download.
    ImagePlanter().u32(kMemoryBlocks + 16 * 12 + 8, 0xC000);
    FakeFn parse(0x0012BF9A, 4);
    const uint32_t image = heap(0xD000);
    struct Case {
        uint32_t size, a, c, n;
    };
    // In order: a byte short of the header, empty, larger than the area, and then three whose
    // entry table runs past the end. Six entries from 0x828 need 8 + 40 * 6 bytes and end at
    // 0x920, beyond 0x900. With A = 0x30 the table starts at 0x8D8 and a single entry ends at
    // 0x908.
    for (const Case& k : {Case{0x817, 0, 0, 0}, Case{0, 0, 0, 0}, Case{0xC004, 2, 2, 1}, Case{0x900, 2, 2, 6},
                          Case{0x900, 0x10000000, 0, 1}, Case{0x900, 0x30, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << k.size << " " << k.a << " " << k.n);
        plant_image(image, k.size < 0xD000 ? k.size : 0xD000, k.a, k.c, k.n);
        // A mark in the mailbox shows whether any header word was copied before the refusal.
        for (uint32_t w = 0; w < 8; w++) wr32(m_ + 0x800 + 4 * w, 0x77);
        const uint32_t eax =
            GuestCall(0x0012C207).ecx(object_).args({image, k.size, 0}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, kInvalid);
        EXPECT_TRUE(write_->calls.empty());
        EXPECT_TRUE(parse.calls.empty());
        EXPECT_EQ(rd32(m_ + 0x800), 0x77u);
    }
}

// Each bound of the download at its last size taken and the first refused:
// the least image (header and an empty table), the area's size, and a
// table that ends at the image's last byte.
TEST_F(EffectImage, DownloadTakesImagesThatJustFit) {
    ImagePlanter().u32(kMemoryBlocks + 16 * 12 + 8, 0xC000);
    FakeFn parse(0x0012BF9A, 4);
    parse.returns_eax(0);
    const uint32_t image = heap(0xD000);
    // The entry table needs 8 bytes and 40 for each entry, so this is 0x920.
    const uint32_t exact = 0x818 + 4 * (2 + 2) + 8 + 40 * 6;
    const struct {
        // The least image is 0x818 + 8 = 0x820 bytes; every size taken is paired with one a single
        // byte off that is refused.
        uint32_t size, a, c, n;
        bool taken;
    } rows[] = {
        {0x820, 0, 0, 0, true},        {0x81F, 0, 0, 0, false},        {0xC000, 2, 2, 1, true},
        {0xC001, 2, 2, 1, false},      {exact, 2, 2, 6, true},         {exact - 1, 2, 2, 6, false},
    };
    // Keeps anything the calls print to stderr out of the test output.
    testing::internal::CaptureStderr();
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.size << " " << r.n);
        write_->calls.clear();
        parse.calls.clear();
        // Clears the whole buffer, so nothing from a longer earlier row lies behind a shorter
        // image.
        for (uint32_t k = 0; k < 0xD000 / 4; k++) wr32(image + 4 * k, 0);
        plant_image(image, r.size, r.a, r.c, r.n);
        const uint32_t eax =
            GuestCall(0x0012C207).ecx(object_).args({image, r.size, 0}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, r.taken ? 0u : kInvalid);
        EXPECT_EQ(write_->calls.size(), r.taken ? 1u : 0u);
        // The header goes to the mailbox separately, so the copy to the processor is 0x818 bytes
        // shorter than the image.
        if (r.taken && !write_->calls.empty()) { EXPECT_EQ(write_->calls[0].arg(2), r.size - 0x818); }
        EXPECT_EQ(parse.calls.size(), r.taken ? 1u : 0u);
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(EffectImage, DownloadCopiesTheHeaderAndTheRestThenParses) {
    ImagePlanter().u32(kMemoryBlocks + 16 * 12 + 8, 0xC000);
    const uint32_t size = 0x818 + 4 * 5 + 8 + 40, image = heap(size);
    plant_image(image, size, 2, 3, 1);
    FakeFn parse(0x0012BF9A, 4);
    // Stands in for the parse result: the download returns the dword at 0x838 through its last
    // argument.
    parse.body([this](const FakeCall&) {
        wr32(m_ + 0x838, 0xDE5C);
        g_eax = 0;
    });
    for (uint32_t w = 0; w < 6; w++) wr32(m_ + 0x800 + 4 * w, 0x77);
    const uint32_t out = heap(4);
    EXPECT_EQ(GuestCall(0x0012C207).ecx(object_).args({image, size, out}).pops(12).result(Result::Eax).run().eax, 0u);
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(m_ + 0x800 + 4 * w), rd32(image + 0x800 + 4 * w));
    // The image has 0xE0000204 here. The command word is set to zero instead of copied, so a
    // download cannot look like a pending command.
    EXPECT_EQ(rd32(m_ + 0x810), 0u);
    EXPECT_EQ(rd32(m_ + 0x814), rd32(image + 0x814));
    ASSERT_EQ(write_->calls.size(), 1u);
    // The rest keeps its place: image offset 0x818 goes to processor offset 0x818. Its length here
    // is 0x85C - 0x818 = 0x44.
    EXPECT_EQ(write_->calls[0].args, (std::vector<uint32_t>{0x818, image + 0x818, size - 0x818}));
    ASSERT_EQ(parse.calls.size(), 1u);
    EXPECT_EQ(parse.calls[0].ecx, object_);
    EXPECT_EQ(rd32(out), 0xDE5Cu);
    // The six header words are repeated from 0x83C on.
    for (uint32_t w = 0; w < 6; w++) EXPECT_EQ(rd32(m_ + 0x83C + 4 * w), rd32(m_ + 0x800 + 4 * w));

    // A failing parse is returned unchanged and hands nothing back.
    parse.body([](const FakeCall&) { g_eax = 0x80070017; });
    wr32(out, 0);
    EXPECT_EQ(GuestCall(0x0012C207).ecx(object_).args({image, size, out}).pops(12).result(Result::Eax).run().eax,
              0x80070017u);
    EXPECT_EQ(rd32(out), 0u);
}

TEST_F(EffectImage, ForwardsAndTheContentsRelease) {
    FakeFn operation(0x00130F11, 12);
    GuestCall(0x0012C19B).ecx(object_).args({5, 6}).pops(8).result(Result::Eax).run();
    GuestCall(0x0012C1AF).ecx(object_).args({7, 8}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(operation.calls.size(), 2u);
    EXPECT_EQ(operation.calls[0].ecx, memory_);
    // The third argument is where the map stores the offset of the new pages, so the two forwards
    // fill the object's first and second dword.
    EXPECT_EQ(operation.calls[0].args, (std::vector<uint32_t>{5, 6, object_}));
    EXPECT_EQ(operation.calls[1].args, (std::vector<uint32_t>{7, 8, object_ + 4}));

    FakeFn teardown(0x00130E30, 0), release(0x0012BBAA, 4);
    const uint32_t owned = heap(8);
    wr32(object_ + 0x0C, owned);
    GuestCall(0x0012C1C6).ecx(object_).result(Result::Eax).run();
    // The memory object frees what it holds before its own block is released; the other order
    // would run the teardown on freed memory.
    ASSERT_EQ(teardown.calls.size(), 1u);
    EXPECT_EQ(teardown.calls[0].ecx, memory_);
    ASSERT_EQ(release.calls.size(), 3u);
    EXPECT_EQ(release.calls[0].arg(0), memory_);
    EXPECT_EQ(release.calls[1].arg(0), owned);
    EXPECT_EQ(release.calls[2].arg(0), descriptor_);
    // The cleared fields make a second release do nothing, as the unchanged count below shows.
    for (uint32_t field : {0x08u, 0x0Cu, 0x20u}) EXPECT_EQ(rd32(object_ + field), 0u);
    GuestCall(0x0012C1C6).ecx(object_).result(Result::Eax).run();
    EXPECT_EQ(release.calls.size(), 3u);
}

TEST_F(EffectImage, ListMoveAppendsAtTheTail) {
    const uint32_t head = heap(8), a = heap(8), b = heap(8);
    // A circular list with next at offset 0 and previous at offset 4: head, a, b and back to head.
    wr32(head, a);
    wr32(a, b);
    wr32(b, head);
    wr32(head + 4, b);
    wr32(b + 4, a);
    wr32(a + 4, head);
    EXPECT_EQ(GuestCall(0x0012C383).args({head, a}).pops(8).result(Result::Eax).run().eax, a);
    // Moving a to the tail gives head, b, a. All six links are checked, since a missed back link
    // would not show in a forward walk.
    EXPECT_EQ(rd32(head), b);
    EXPECT_EQ(rd32(b), a);
    EXPECT_EQ(rd32(a), head);
    EXPECT_EQ(rd32(head + 4), a);
    EXPECT_EQ(rd32(a + 4), b);
    EXPECT_EQ(rd32(b + 4), head);
}

// The listener commit over a manager whose image places the reverb effect
// at entry 1: the geometry follows the flags; changed reverb settings read
// the effect's parameters, compute the block and commit its two ranges.
class ListenerCommit : public EffectImage {
protected:
    void SetUp() override {
        EffectImage::SetUp();
        manager_ = heap(0x7E0);
        settings_ = heap(0xA8);
        wr32(manager_ + 0x0C, settings_);
        wr32(manager_ + 0x14, object_);
        // The index of the reverb effect's entry in the descriptor.
        wr32(settings_ + 0x0C, 1);
        // Entry 1's area at processor offset 0x100, as a relocated image
        // makes it.
        wr32(m_ + 0x804, (0x100u - areas_[1] - 0x017D0618u) / 4);
        // Solves d(1, 0) = 0x100 for A. The difference wraps and is a multiple of 4, so the
        // division loses nothing.
        geometry_ = std::make_unique<FakeFn>(0x0012BDD3, 4);
        block_ = std::make_unique<FakeFn>(0x00131936, 0);
        lines_ = std::make_unique<FakeFn>(0x0013144A, 0);
        // 70 dwords are 280 bytes, the part of the parameters that the commit reads back.
        for (uint32_t k = 0; k < 70; k++) wr32(areas_[1] + 4 * k, 0x3000 + k);
    }
    void TearDown() override {
        geometry_.reset();
        block_.reset();
        lines_.reset();
        EffectImage::TearDown();
    }
    uint32_t run(uint32_t flags) {
        // The change flags are read from the settings, and the commit returns them in eax.
        wr32(settings_ + 0xA4, flags);
        return GuestCall(0x0012C7DC).ecx(manager_).result(Result::Eax).run().eax;
    }
    uint32_t manager_, settings_;
    std::unique_ptr<FakeFn> geometry_, block_, lines_;
};

TEST_F(ListenerCommit, WithoutReverbChangesOnlyTheGeometryFollows) {
    // Neither value has the bit 0x200, which together with a valid entry index leads to the reverb
    // work.
    for (const uint32_t flags : {0x400u, 0x1FFu}) {
        EXPECT_EQ(run(flags), flags);
    }
    // The bit is set this time, but the effect has no entry, so again only the geometry call is
    // made.
    wr32(settings_ + 0x0C, 0xFFFFFFFF);
    EXPECT_EQ(run(0x200), 0x200u);
    ASSERT_EQ(geometry_->calls.size(), 3u);
    EXPECT_EQ(geometry_->calls[0].ecx, manager_ + 0x58);
    EXPECT_EQ(geometry_->calls[0].arg(0), 0x400u);
    EXPECT_TRUE(block_->calls.empty());
    EXPECT_TRUE(write_->calls.empty());
}

TEST_F(ListenerCommit, ReverbChangesCommitTheBlocksTwoRanges) {
    for (const uint32_t pre : {0u, 1u}) {
        SCOPED_TRACE(pre);
        // This dword decides whether the lines_ function is called before the commit: not at all
        // for 0, once for 1.
        ImagePlanter().u32(0x001340EC, pre);
        lines_->calls.clear();
        block_->calls.clear();
        write_->calls.clear();
        // Frees the mailbox after the first round, whose command nothing took; otherwise the
        // second commit would wait for it.
        wr32(m_ + 0x810, 0);
        EXPECT_EQ(run(0x600), 0x600u);
        // The parameters land at 0xD8 in the manager, so parameter offset 16 is 0xE8 and offset
        // 280 is 0x1F0, the two sources below.
        for (uint32_t k = 0; k < 70; k++) EXPECT_EQ(rd32(manager_ + 0xD8 + 4 * k), 0x3000 + k);
        EXPECT_EQ(lines_->calls.size(), pre);
        ASSERT_EQ(block_->calls.size(), 1u);
        EXPECT_EQ(block_->calls[0].ecx, manager_ + 0xD4);
        ASSERT_EQ(write_->calls.size(), 2u);
        EXPECT_EQ(write_->calls[0].args, (std::vector<uint32_t>{d(1, 16), manager_ + 0xE8, 4}));
        EXPECT_EQ(write_->calls[1].args, (std::vector<uint32_t>{d(1, 280), manager_ + 0x1F0, 264}));
        EXPECT_EQ(rd32(m_ + 0x808), d(1, 16));
        // One commit spans both writes with the gap between them: from 16 to 280 + 264 = 544 is
        // 528 bytes, or 132 dwords.
        EXPECT_EQ(rd32(m_ + 0x80C), (280 + 264 - 16) / 4);
        EXPECT_EQ(rd32(m_ + 0x810), 2u);
    }
}

}  // namespace
