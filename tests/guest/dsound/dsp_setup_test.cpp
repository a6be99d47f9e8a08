// The signal processors' set-up and the encode-processor image.
#include <cstdint>
#include <memory>
#include <vector>

#include "apu_hardware_test.h"
#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// The blocks the set-ups use, from the test heap, with the kernel's physical
// addresses; planted code images, fixed blocks and mix block.
class DspSetup : public ApuHardwareTest {
protected:
    // Builds the device from the outside in: sixteen memory blocks, the physical address lookup,
    // recognisable source data, the device object, and then the fakes for the calls the set-ups
    // make.
    void SetUp() override {
        ApuHardwareTest::SetUp();
        // The sizes of the two buffers sharing block 1: 0x2000 + 0x800 = 0x2800, which is that
        // block's size below.
        ImagePlanter().u32(0x00134078, 0x2000).u32(0x0013407C, 0x0800);
        // Indexed by block number.
        const uint32_t sizes[16] = {0x2000, 0x2800, 4, 0x8000, 0x4020, 0x4000, 0x10000, 0x2000,
                                    0x2000, 16, 0x10, 0x1000, 0xC000, 0x1060, 0x13000, 0x98};
        for (uint32_t k = 0; k < 16; k++) {
            // Page alignment is needed because the set-ups enter whole pages of these blocks in
            // the page-entry tables.
            const uint32_t va = heap(sizes[k], 0x1000);
            vavodo_fill(va, 0, sizes[k]);
            wr32(block(k), va);
            wr32(block(k) + 4, 0x10000000 + va);  // recognisable physical addresses
            wr32(block(k) + 8, sizes[k]);
        }
        physical_ = std::make_unique<SlotFake>(kSlotPhysicalAddress, 4);
        // The same offset as in the block records, so an address looked up by page agrees with one
        // taken from a record.
        physical_->body([](const FakeCall& c) { g_eax = 0x10000000 + c.arg(0); });
        // Each planted word carries its byte offset, so a copy can be checked from its first and
        // last word: word 199 is at 796 = 0x31C.
        for (uint32_t i = 0; i < 800; i += 4) wr32(0x008DD9A0 + i, 0xF0000000 + i);
        for (uint32_t i = 0; i < 1532; i += 4) wr32(0x008DDCC0 + i, 0xF1000000 + i);
        // Address and length in dwords of each code image.
        const uint32_t images[6][2] = {{0x008DE2C0, 754},  {0x008DEE88, 2146}, {0x008E1010, 1618},
                                       {0x008E2958, 1747}, {0x008E44A8, 188},  {0x008E4798, 201}};
        for (uint32_t k = 0; k < 6; k++)
            for (uint32_t w = 0; w < images[k][1]; w++) wr32(images[k][0] + 4 * w, (k + 1) << 24 | w);
        for (uint32_t i = 0; i < 96; i += 4) wr32(0x008E4AC0 + i, 0xE0000000 + i);
        device_ = heap(80);
        // A zero at offset 16 means no encode image exists yet, and that is what makes the first
        // set-up build one.
        vavodo_fill(device_, 0, 80);
        settings_ = heap(16);
        wr32(device_ + 4, settings_);
        wr32(device_ + 12, 0x00C00000);  // the program object, behind the fakes below
        fakes_ = std::make_unique<Fakes>();
        // Hands out real guest memory of the requested size, because the set-ups write into what
        // they allocate.
        fakes_->allocate.body([this](const FakeCall& c) { g_eax = heap(c.arg(1)); });
    }
    void TearDown() override {
        fakes_.reset();
        physical_.reset();
        DSoundTest::TearDown();
    }
    void encode_setup() { GuestCall(0x00131E47).ecx(device_).run(); }
    uint32_t image_word(uint32_t w) const { return rd32(rd32(block(14)) + 4 * w); }
    // The header starts 1024 bytes in, so header(d) is the same dword as image_word(256 + d).
    uint32_t header(uint32_t d) const { return rd32(rd32(block(14)) + 1024 + 4 * d); }

    struct Fakes {
        // The pages and memory_block entries are the image object's two forwards, which
        // effect_image_test.cpp calls directly.
        FakeFn allocate{0x0012BB42, 12}, pages{0x0012C19B, 8}, memory_block{0x0012C1AF, 8};
    };
    std::unique_ptr<Fakes> fakes_;
    std::unique_ptr<SlotFake> physical_;
    uint32_t device_ = 0, settings_ = 0;
};

TEST_F(DspSetup, EncodeImageLayoutAndHeader) {
    wr32(settings_ + 8, 1);
    encode_setup();
    const uint32_t words[6] = {754, 2146, 1618, 1747, 188, 201};
    // Offsets in the image count dwords. The code starts at 768 and the six images are packed
    // without gaps, so the mix block begins at 768 + 6654 = 7422.
    uint32_t offset = 768;
    EXPECT_EQ(header(0), 36u);
    EXPECT_EQ(header(1), 6u);
    for (uint32_t k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        // From dword 2 on the header holds one pair per image: offset, then length.
        EXPECT_EQ(header(2 + 2 * k), offset);
        EXPECT_EQ(header(3 + 2 * k), words[k]);
        EXPECT_EQ(image_word(offset), (k + 1) << 24);
        EXPECT_EQ(image_word(offset + words[k] - 1), (k + 1) << 24 | (words[k] - 1));
        offset += words[k];
    }
    EXPECT_EQ(image_word(0), 0xF0000000u);
    EXPECT_EQ(image_word(199), 0xF000031Cu);
    // The first table is 200 words long; the word after it stays zero.
    EXPECT_EQ(image_word(200), 0u);
    EXPECT_EQ(image_word(384), 0xF1000000u);
    EXPECT_EQ(image_word(384 + 382), 0xF10005F8u);
    const struct {
        uint32_t dword, value;
    } fields[] = {
        {14, (0x13000 - 0x3000) / 4}, {15, 1536}, {16, 0}, {17, 0x800}, {18, 1}, {19, 0x1000},
        {20, offset}, {21, 24}, {22, 0}, {23, 0}, {24, 1}, {25, 0}, {26, 1}, {27, 0},
        {34, offset + 24}, {35, 0x2000},
    };
    for (const auto& f : fields) EXPECT_EQ(header(f.dword), f.value) << f.dword;
    // The mix block behind the images, its words for one speaker pair.
    const uint32_t image = rd32(device_ + 16);
    // The image object keeps a guest address, so the dword offset is multiplied by 4.
    EXPECT_EQ(rd32(image + 8), rd32(block(14)) + 4 * offset);
    EXPECT_EQ(image_word(offset), 0xE0000000u);
    EXPECT_EQ(image_word(offset + 1), 0u);
    EXPECT_EQ(image_word(offset + 3), 1u);
    EXPECT_EQ(image_word(offset + 23), 0xE000005Cu);
    // The three lent pages and block 11 went to the program object.
    ASSERT_EQ(fakes_->pages.calls.size(), 1u);
    const FakeCall& lent = fakes_->pages.calls[0];
    EXPECT_EQ(lent.ecx, 0x00C00000u);
    EXPECT_EQ(lent.arg(1), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        // The lent pages are the last three of the 0x13000-byte area, from 0x10000 on, described
        // by virtual address, physical address and size.
        EXPECT_EQ(rd32(lent.arg(0) + 16 * k), rd32(block(14)) + 0x10000 + 0x1000 * k);
        EXPECT_EQ(rd32(lent.arg(0) + 16 * k + 4), rd32(block(14) + 4) + 0x10000 + 0x1000 * k);
        EXPECT_EQ(rd32(lent.arg(0) + 16 * k + 8), 4096u);
    }
    ASSERT_EQ(fakes_->memory_block.calls.size(), 1u);
    EXPECT_EQ(fakes_->memory_block.calls[0].args, (std::vector<uint32_t>{block(11), 1}));
}

TEST_F(DspSetup, MixBlockWordsFollowTheSpeakerConfiguration) {
    // For 1 and 0x20003 words 1 and 2 are cleared and word 3 becomes 1 or 2; for the other two
    // values all three keep what was planted.
    const struct {
        uint32_t speakers;
        bool touched;
        uint32_t third;
    } cases[] = {{1, true, 1}, {2, false, 0}, {0x10000, false, 0}, {0x20003, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speakers);
        // Forgets the image of the previous case. Otherwise the set-up would just reprogram the
        // registers and leave the old mix words in place.
        wr32(device_ + 16, 0);
        wr32(settings_ + 8, c.speakers);
        encode_setup();
        const uint32_t mix = rd32(rd32(device_ + 16) + 8);
        EXPECT_EQ(rd32(mix + 4), c.touched ? 0u : 0xE0000004u);
        EXPECT_EQ(rd32(mix + 8), c.touched ? 0u : 0xE0000008u);
        EXPECT_EQ(rd32(mix + 12), c.touched ? c.third : 0xE000000Cu);
    }
}

TEST_F(DspSetup, ASecondEncodeSetUpOnlyReprogramsTheRegisters) {
    wr32(settings_ + 8, 1);
    encode_setup();
    const uint32_t image = rd32(device_ + 16), mix = rd32(image + 8);
    // Marks in the mix block and in the header; a rebuild would overwrite both.
    wr32(mix + 12, 0x5555);
    wr32(rd32(block(14)) + 1024, 0x6666);
    apu_.log.clear();
    const size_t allocations = fakes_->allocate.calls.size();
    encode_setup();
    EXPECT_EQ(rd32(device_ + 16), image);
    EXPECT_EQ(fakes_->allocate.calls.size(), allocations);
    EXPECT_EQ(rd32(mix + 12), 0x5555u);
    EXPECT_EQ(header(0), 0x6666u);
    const uint32_t b10 = rd32(block(10) + 4);
    // Compared in order as well as by value: 0xFE85FFFC gets 1 before everything else and 3 once
    // the ranges are in place.
    const Writes expected = {
        {0xFE85FFFC, 1}, {0xFE80204C, b10}, {0xFE85FF00, 0}, {0xFE85FF04, 0}, {0xFE8020E0, 1},
        // Buffer 0: two pages from page 0; buffer 1 (0x800 bytes): no page,
        // its range from page 2 over its full size.
        {0xFE804024, 0}, {0xFE804028, 0x2000}, {0xFE804034, 0x2000}, {0xFE804038, 0x2800},
        {0xFE85FF5C, 0}, {0xFE85FF10, 1}, {0xFE85FF14, 0xFFFFFFFF}, {0xFE85FFFC, 3},
    };
    EXPECT_EQ(apu_.writes(), expected);
    const uint32_t entries = rd32(block(10)), b1 = rd32(block(1) + 4);
    EXPECT_EQ(rd32(entries), b1);
    EXPECT_EQ(rd32(entries + 8), b1 + 0x1000);
    EXPECT_EQ(rd32(entries + 16), 0u);  // the short buffer took no entry
}

TEST_F(DspSetup, GlobalProcessorPagesRangesAndProgramObject) {
    wr32(device_ + 12, 0);
    FakeFn initial(0x0012BF06, 0), load(0x0012BF25, 0);
    // Returns its own object, as a constructor does, so the set-up has an address to store at
    // offset 12.
    initial.body([](const FakeCall& c) { g_eax = c.ecx; });
    GuestCall(0x00131D1E).ecx(device_).run();
    const uint32_t b0 = rd32(block(0) + 4), b9 = rd32(block(9) + 4);
    // Block 0 has two pages. Each is entered in block 9's table and also through a register pair:
    // the index to 0xFE821800, then the address to 0xFE821808. The index has to come first, as it
    // selects the entry.
    const Writes expected = {
        {0xFE802044, b9},     {0xFE83FF00, 0},      {0xFE83FF04, 0},        {0xFE8020D8, 1},
        {0xFE801148, 1},      {0xFE803024, 0},      {0xFE803028, 0x2000},   {0xFE821800, 0},
        {0xFE821808, b0},     {0xFE821800, 1},      {0xFE821808, b0 + 0x1000}, {0xFE821000, 0},
        {0xFE821004, 0x2000}, {0xFE83FFFC, 1},      {0xFE83FF10, 1},        {0xFE83FF14, 0xFF},
        {0xFE80302C, 0},      {0xFE80303C, 0},      {0xFE80304C, 0},        {0xFE80305C, 0},
        {0xFE83FFFC, 3},
    };
    EXPECT_EQ(apu_.writes(), expected);
    EXPECT_EQ(rd32(rd32(block(9))), b0);
    EXPECT_EQ(rd32(rd32(block(9)) + 8), b0 + 0x1000);
    const uint32_t program = rd32(device_ + 12);
    ASSERT_NE(program, 0u);
    EXPECT_EQ(fakes_->allocate.calls[0].arg(1), 60u);
    ASSERT_EQ(load.calls.size(), 1u);
    EXPECT_EQ(load.calls[0].ecx, program);
    // The object now at offset 12 keeps the program from being loaded a second time.
    GuestCall(0x00131D1E).ecx(device_).run();  // once only
    EXPECT_EQ(load.calls.size(), 1u);
}

TEST_F(DspSetup, SmallHelpers) {
    const uint32_t out = heap(8);
    const struct {
        uint32_t index, address, words;
    } lookups[] = {{0, 0x008DE2C0, 754}, {5, 0x008E4798, 201}, {6, 0, 0}, {0xFFFFFFFF, 0, 0}};
    // The outputs still hold the previous answer when index 6 is tried, so the zeros show that a
    // refused index clears both. 0xFFFFFFFF is refused too, not taken as -1.
    for (const auto& l : lookups) {
        GuestCall(0x0013306A).args({l.index, out, out + 4}).pops(12).run();
        EXPECT_EQ(rd32(out), l.address) << l.index;
        EXPECT_EQ(rd32(out + 4), l.words) << l.index;
    }
    const uint32_t object = heap(12);
    vavodo_fill(object, 0xAB, 12);
    // The constructor clears all 12 bytes and returns its object.
    EXPECT_EQ(GuestCall(0x00133108).ecx(object).result(Result::Eax).run().eax, object);
    for (uint32_t i = 0; i < 12; i += 4) EXPECT_EQ(rd32(object + i), 0u);
    // Releasing without a page map does nothing; with one it is freed.
    FakeFn free_block(0x0012BBAA, 4), free_extra(0x00130E30, 0);
    GuestCall(0x001331FD).ecx(object).run();
    EXPECT_TRUE(free_block.calls.empty());
    wr32(object, 0x00C10000);
    GuestCall(0x001331FD).ecx(object).run();
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].arg(0), 0x00C10000u);
    // The map's own free runs on the same address that is given back, and the pointer is then
    // cleared.
    EXPECT_EQ(free_extra.calls[0].ecx, 0x00C10000u);
    EXPECT_EQ(rd32(object), 0u);
}

}  // namespace
