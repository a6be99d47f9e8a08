// Framebuffer tiles: both copies and the RDI port written, compression only
// with flag bit 31, and the DMA pusher's control word given back.
#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

class TileRegisters : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        set_gpu(kNvBase, kNv);
        acknowledge();
        set_reg(0x3220, 0x1001);  // the pusher running
        // Marker values in the eight compression words and, below, in the offset word of both
        // copies. A marker still there afterwards means the word was not written.
        for (uint32_t i = 0; i < 8; i++) {
            set_reg(0x100300 + 4 * i, 0x77);
            set_reg(0x400980 + 4 * i, 0x77);
        }
        set_reg(0x100324, 0x66);
        set_reg(0x4009A0, 0x66);
    }
    // Tile i gets base 0x01000000, size 0x00200000 and pitch 0x1400. The routine takes its object
    // in ECX, the seven arguments on the stack, and answers 1.
    static void program(uint32_t i, uint32_t flags, uint32_t z_offset) {
        PollingBound bound("tile programming");
        EXPECT_EQ(GuestCall(0x0011EA5F)
                      .ecx(kGpu)
                      .args({i, 0x01000000, 0x00200000, 0x1400, flags, 0x400, z_offset})
                      .pops(28)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  1u);
    }
    static void clear(uint32_t i, uint32_t clear_offset) {
        PollingBound bound("tile clearing");
        EXPECT_EQ(GuestCall(0x0011EC4D).ecx(kGpu).args({i, clear_offset}).pops(8).result(Result::Eax).run().eax, 1u);
    }
};

TEST_F(TileRegisters, ATileInBothCopiesWithItsCompression) {
    // Bit 0 of the flags becomes bit 1 of the tile word, beside the enable bit 0. The offset word
    // is written only with flag bit 31 and a non-zero z_offset: 0x30 for tile 3 gives 0x80000000 +
    // 0x30 + 3.
    struct Row {
        uint32_t flags, z_offset;
        uint32_t tile, compression, compression_offset;
    } rows[] = {
        {0, 0x30, 0x01000001, 0x77, 0x66},
        {1, 0x30, 0x01000003, 0x77, 0x66},
        {0x80000001, 0, 0x01000003, 0x80000100, 0x66},
        {0x84000000, 0x30, 0x01000001, 0x84000100, 0x80000033},
    };
    for (const Row& r : rows) {
        set_reg(0x3220, 0x1001);
        program(3, r.flags, r.z_offset);
        // Tiles are 16 bytes apart, so tile 3 is at 0x100240 + 0x30, and its second copy at
        // 0x400900 + 0x30.
        EXPECT_EQ(reg(0x100270), r.tile) << std::hex << r.flags;
        EXPECT_EQ(reg(0x400930), r.tile);
        // The limit is the last byte covered: 0x01000000 + 0x00200000 - 1.
        EXPECT_EQ(reg(0x100274), 0x011FFFFFu);
        EXPECT_EQ(reg(0x400934), 0x011FFFFFu);
        EXPECT_EQ(reg(0x100278), 0x1400u);
        EXPECT_EQ(reg(0x400938), 0x1400u);
        EXPECT_EQ(reg(0x10030C), r.compression) << std::hex << r.flags;
        EXPECT_EQ(reg(0x40098C), r.compression);
        EXPECT_EQ(reg(0x100324), r.compression_offset) << std::hex << r.flags;
        EXPECT_EQ(reg(0x4009A0), r.compression_offset);
        if (r.flags & 0x80000000) {
            // The address and data registers keep only the last pair written, so they show which
            // word came last.
            EXPECT_EQ(reg(0x400750), 0xEA009Cu) << "the compression word through the RDI last";
            EXPECT_EQ(reg(0x400754), r.compression);
        } else {
            EXPECT_EQ(reg(0x400750), 0xEA005Cu) << "the pitch through the RDI last";
            EXPECT_EQ(reg(0x400754), 0x1400u);
        }
        EXPECT_EQ(reg(0x3220), 0x1001u) << "the pusher's control word restored";
        // Puts the markers back, as the next row may expect them untouched.
        set_reg(0x10030C, 0x77);
        set_reg(0x40098C, 0x77);
        set_reg(0x100324, 0x66);
        set_reg(0x4009A0, 0x66);
    }
}

TEST_F(TileRegisters, ClearingATileLeavesTheOffsetUnlessAsked) {
    for (uint32_t clear_offset : {0u, 1u}) {
        // Programmed anew in each round, because clearing wiped the tile. It leaves 0x80000000 +
        // 0x10 + 5 in the offset word, the value that must survive when clear_offset is 0.
        program(5, 0x80000001, 0x10);
        set_reg(0x3220, 0x1001);
        clear(5, clear_offset);
        EXPECT_EQ(reg(0x100290), 0u);
        EXPECT_EQ(reg(0x400950), 0u);
        EXPECT_EQ(reg(0x100314), 0u);
        EXPECT_EQ(reg(0x400994), 0u);
        EXPECT_EQ(reg(0x400750), 0xEA00A4u);
        EXPECT_EQ(reg(0x400754), 0u);
        EXPECT_EQ(reg(0x100324), clear_offset ? 0u : 0x80000015u);
        EXPECT_EQ(reg(0x4009A0), clear_offset ? 0u : 0x80000015u);
        EXPECT_EQ(reg(0x100294), 0x011FFFFFu) << "the limit stays";
        EXPECT_EQ(reg(0x3220), 0x1001u);
    }
}

}  // namespace
}  // namespace vavodo_test
