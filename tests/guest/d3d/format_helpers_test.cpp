// The surface format helpers, each switch-table case planted in turn.
#include <set>
#include <string>

#include "d3d_fixture.h"
#include "support/expected_report.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Tests the guest's format helpers by planting their lookup tables in the image and calling them
// through GuestCall. For the switches, a test writes a case number into a byte table and a jump
// target into a word table, or a target straight into a word table indexed by the code, then
// checks the answer. Planting has to come before the call, and an entry stays until it is
// overwritten. The surface() headers carry the format code and size that the helpers decode.
constexpr uint32_t kFormatFlags = 0x00122D70;

class FormatHelpers : public D3DTest {
protected:
    // The extra 0x80 and 0x01 bits show that they are masked out of the size: 0xA0 still means 32
    // and 0x11 still means 16. Codes 3 and 28 are planted as 16, but the helper answers 15 for
    // them.
    void SetUp() override {
        D3DTest::SetUp();
        // Bits per pixel of a few codes: 6 is 32-bit, 5 16-bit, 12 a 4-bit block format.
        ImagePlanter().u8(kFormatFlags + 6, 0x20 | 0x80).u8(kFormatFlags + 5, 0x10 | 0x01).u8(kFormatFlags + 12, 0x04)
            .u8(kFormatFlags + 14, 0x08).u8(kFormatFlags + 3, 0x10).u8(kFormatFlags + 28, 0x10);
    }
    // A surface header with a format code and Format word fields.
    uint32_t surface(uint32_t code, uint32_t format_rest = 0, uint32_t size = 0) {
        // The code sits in bits 8-15 of the format word, so format_rest must leave those clear. A
        // size of 0 makes the dimensions come from the log2 fields; a non-zero size marks a linear
        // surface.
        const uint32_t s = heap(24);
        wr32(s, 0x01050001);
        wr32(s + 12, format_rest | (code << 8));
        wr32(s + 16, size);
        return s;
    }
    // Google Test allows one stderr capture at a time, so calls to this must not be nested.
    static std::string captured_log(const std::function<void()>& run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
};

// With 0 for the depth surface, the colour's own pixel size decides the added bits: 0x20 for
// 32-bit, 0x10 for 16-bit.
TEST_F(FormatHelpers, SurfaceFormatWordByColourCase) {
    const struct {
        uint32_t target, base;
        bool swizzled;
    } cases[] = {
        {0x0011BC36, 0x208, true},  {0x0011BC5D, 0x108, false}, {0x0011BC89, 0x204, true},
        {0x0011BC90, 0x104, false}, {0x0011BC97, 0x203, true},  {0x0011BC9E, 0x103, false},
        {0x0011BCA5, 0x201, true},  {0x0011BCAC, 0x101, false}, {0x0011BCB3, 0x109, false},
        {0x0011BCBA, 0x10A, false},
    };
    const uint32_t format = 0x05600029;  // log2 height 5, log2 width 6, bits 0-7 as a texture's
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.target);
        for (uint32_t code : {6u, 5u}) {
            ImagePlanter().u8(0x0011BD05 + code, 7).u32(0x0011BCDC + 4 * 7, c.target);
            const uint32_t colour = surface(code, format);
            // A swizzled result also carries the log2 sizes: height stays in bits 24-27 and width
            // moves down from bits 20-23 to 16-19. For 0x05600029 and base 0x208 this gives
            // 0x05060208, and code 6 makes it 0x05060228.
            const uint32_t v = c.swizzled ? (format & 0x0F000000) | c.base | ((format >> 4) & 0x000F0000) : c.base;
            EXPECT_EQ(GuestCall(0x0011BC20).args({colour, 0}).pops(8).result(Result::Eax).run().eax,
                      v | (code == 6 ? 0x20u : 0x10u));
        }
    }
}

TEST_F(FormatHelpers, SurfaceFormatWordByDepthCase) {
    ImagePlanter().u8(0x0011BD05 + 6, 0).u32(0x0011BCDC, 0x0011BC5D);  // colour: 0x108
    ImagePlanter().u8(0x0011BD05 + 5, 1).u32(0x0011BCDC + 4, 0x0011BC9E);  // colour: 0x103
    // The first two targets add a fixed size whatever the colour is, the third follows the
    // colour's size and the last adds nothing.
    const struct {
        uint32_t target, add_32, add_16;  // for a 32-bit and a 16-bit colour
    } cases[] = {
        {0x0011BCC1, 0x20, 0x20}, {0x0011BCD5, 0x10, 0x10}, {0x0011BCC7, 0x20, 0x10}, {0x0011BCC4, 0, 0}};
    for (const auto& c : cases) {
        // The byte for code 42 is at 0x0011BD2C, straight after the word of case 1 at 0x0011BD28.
        // Case 2 would overwrite the bytes of codes 42 to 45.
        for (uint32_t z = 42; z <= 49; z++) {
            SCOPED_TRACE(testing::Message() << std::hex << c.target << " z " << std::dec << z);
            // Case 1: its word lies clear of the byte entries of 42..49.
            ImagePlanter().u8(0x0011BD02 + z, 1).u32(0x0011BD24 + 4 * 1, c.target);
            const uint32_t depth = surface(z);
            EXPECT_EQ(GuestCall(0x0011BC20).args({surface(6), depth}).pops(8).result(Result::Eax).run().eax,
                      0x108u | c.add_32);
            EXPECT_EQ(GuestCall(0x0011BC20).args({surface(5), depth}).pops(8).result(Result::Eax).run().eax,
                      0x103u | c.add_16);
        }
    }
    // A depth code outside 42..49 adds nothing.
    EXPECT_EQ(GuestCall(0x0011BC20).args({surface(6), surface(41)}).pops(8).result(Result::Eax).run().eax, 0x108u);
}

TEST_F(FormatHelpers, AnUnlistedCaseTakesTheLoggedJump) {
    ExpectedReport colour_case("[ICALL] Failed to resolve VA 0x00011800"),
        depth_case("[ICALL] Failed to resolve VA 0x00011804"), value_case("[ICALL] Failed to resolve VA 0x00011808");
    // The target is none of the switch's case labels, so the jump cannot be resolved; the call
    // still returns, with 0 in eax.
    ImagePlanter().u8(0x0011BD05 + 6, 2).u32(0x0011BCDC + 8, 0x00011800);
    const uint32_t colour = surface(6);
    const std::string log = captured_log([&] {
        EXPECT_EQ(GuestCall(0x0011BC20).args({colour, 0}).pops(8).result(Result::Eax).run().eax, 0u);
    });
    EXPECT_NE(log.find("00011800"), std::string::npos) << log;
    // The depth table and the depth-value table likewise.
    const uint32_t out = heap(4);
    // A marker value: the failed jump must leave the caller's output word untouched.
    wr32(out, 0x12345678);
    // This table is indexed by the depth code itself, so its first used word, for code 42, is at
    // 0x0011BD88.
    ImagePlanter().u32(0x0011BCE0 + 4 * 44, 0x00011804);
    captured_log([&] { GuestCall(0x0011BD40).args({surface(44), out}).pops(8).run(); });
    EXPECT_EQ(rd32(out), 0x12345678u);
    ImagePlanter().u8(0x0011BB5A + 20, 1).u32(0x0011BB34 + 4, 0x00011808);
    captured_log([&] { GuestCall(0x0011BAD0).args({20}).pops(4).result(Result::Eax).run(); });
}

TEST_F(FormatHelpers, LargestDepthValue) {
    // The bits are floats: 65535, 16777215, 511.9375 and 1e30.
    const struct {
        uint32_t target, bits;
    } cases[] = {{0x0011BD52, 0x477FFF00}, {0x0011BD5F, 0x4B7FFFFF}, {0x0011BD6C, 0x43FFF800}, {0x0011BD79, 0x7149F2CA}};
    const uint32_t out = heap(4);
    for (const auto& c : cases) {
        // The two ends of the range of depth codes.
        for (uint32_t z : {42u, 49u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.target << " z " << std::dec << z);
            ImagePlanter().u32(0x0011BCE0 + 4 * z, c.target);
            wr32(out, 0);
            GuestCall(0x0011BD40).args({surface(z), out}).pops(8).run();
            EXPECT_EQ(rd32(out), c.bits);
        }
    }
}

// For a linear surface the size word holds width - 1, height - 1 and pitch / 64 - 1, so 319, 239
// and 9 give 320 x 240 with a pitch of 640, and eax returns the pitch. Otherwise eax returns the
// bytes of one slice: the volume's level 1 is 2 x 2 x 4 at 2 bytes a pixel, giving 8 and not 32.
TEST_F(FormatHelpers, LevelDimensions) {
    // Each level halves a dimension but never below 1, so level 5 of 8 x 4 is 1 x 1. Block formats
    // count whole 4 x 4 blocks: one texel of code 12 still takes 8 bytes, and 8 x 8 in code 14 is
    // two rows of two 16-byte blocks, a pitch of 32 and 64 bytes.
    const struct {
        const char* name;
        uint32_t code, format, size, level;
        uint32_t width, height, depth, pitch, bytes, eax;
    } cases[] = {
        {"linear", 6, 0, (9u << 24) | (239u << 12) | 319u, 0, 320, 240, 1, 640, 240 * 640, 640},
        {"swizzled 256 x 64, level 0", 6, (6u << 24) | (8u << 20), 0, 0, 256, 64, 1, 1024, 256 * 64 * 4, 256 * 64 * 4},
        {"swizzled level 2", 6, (6u << 24) | (8u << 20), 0, 2, 64, 16, 1, 256, 64 * 16 * 4, 64 * 16 * 4},
        {"level beyond the size", 5, (2u << 24) | (3u << 20), 0, 5, 1, 1, 1, 2, 2, 2},
        {"volume", 5, (3u << 28) | (2u << 24) | (2u << 20), 0, 1, 2, 2, 4, 4, 8, 8},
        {"block format 12, one texel", 12, (0u << 24) | (0u << 20), 0, 0, 1, 1, 1, 8, 8, 8},
        {"block format 14, level 3 of 64", 14, (6u << 24) | (6u << 20), 0, 3, 8, 8, 1, 32, 64, 64},
    };
    const uint32_t out = heap(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t r = surface(c.code, c.format, c.size);
        EXPECT_EQ(GuestCall(0x0011BDB0)
                      .args({r, c.level, out, out + 4, out + 8, out + 12, out + 16})
                      .pops(28)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  c.eax);
        EXPECT_EQ(rd32(out), c.width);
        EXPECT_EQ(rd32(out + 4), c.height);
        EXPECT_EQ(rd32(out + 8), c.depth);
        EXPECT_EQ(rd32(out + 12), c.pitch);
        EXPECT_EQ(rd32(out + 16), c.bytes);
    }
}

TEST_F(FormatHelpers, TiledPitch) {
    // Ascending pitches from 0x200 to 0x1B00. The helper rounds the row's bytes up to 64 and takes
    // the first entry that is large enough. At 4000 pixels the 16000 bytes exceed the last entry,
    // so the rounded size itself comes back with index 26, one past the end.
    for (uint32_t i = 0; i < 26; i++) wr32(0x00123138 + 4 * i, 0x200 + 0x100 * i);
    const struct {
        uint32_t width, code, pitch, index;
    } cases[] = {
        {128, 6, 0x200, 0},                 // 512 bytes: the first entry
        {200, 6, 0x400, 2},                 // 800 rounded to 832: the next entry up
        {4000, 6, (16000 + 63) & ~63u, 26},  // wider than every entry
        {64, 3, 0x200, 0},                  // 15 bits per pixel: 120 bytes, 128
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        GuestCallResult r = GuestCall(0x0011BBE0).args({c.width, c.code}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.pitch);
        EXPECT_EQ(r.ecx, c.index);
    }
}

TEST_F(FormatHelpers, BitsPerPixelAndBlockCodes) {
    // No flag byte is planted for 15 and 13, hence 0 bits, yet 15 still counts as a block code:
    // that answer does not depend on the pixel size.
    const struct {
        uint32_t code, bits;
        bool block;
    } cases[] = {{3, 15, false}, {28, 15, false}, {6, 32, false}, {5, 16, false}, {12, 4, true}, {14, 8, true},
                 {15, 0, true}, {13, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GuestCall(0x0011BBB0).args({c.code}).pops(4).result(Result::Eax).run().eax, c.bits);
        // eax is filled beforehand because the helper sets just al; a caller must not read the
        // upper 24 bits as part of the answer.
        GuestCallResult r = GuestCall(0x0011BB90).eax(0x12345678).args({c.code}).pops(4).result(Result::Al).run();
        EXPECT_EQ(r.eax, 0x12345600u | (c.block ? 1 : 0)) << "only al changes";
        EXPECT_EQ(r.ecx, c.code);
    }
}

TEST_F(FormatHelpers, DisplayFormatCode) {
    const struct {
        uint32_t target, code;  // code 0: the format code itself
    } cases[] = {{0x0011BAEA, 18}, {0x0011BAF2, 30}, {0x0011BAFA, 17}, {0x0011BB02, 28}, {0x0011BB0A, 16},
                 {0x0011BB12, 48}, {0x0011BB1A, 46}, {0x0011BB22, 49}, {0x0011BB2A, 47}, {0x0011BB2F, 0}};
    for (const auto& c : cases) {
        for (uint32_t f : {2u, 45u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.target << " f " << std::dec << f);
            // Case 9 has the last word of the jump table. It ends at 0x0011BB5B, right before the
            // byte for code 2, so neither planting damages the other.
            ImagePlanter().u8(0x0011BB5A + f, 9).u32(0x0011BB34 + 4 * 9, c.target);
            EXPECT_EQ(GuestCall(0x0011BAD0).args({f}).pops(4).result(Result::Eax).run().eax, c.code ? c.code : f);
        }
    }
    // Codes outside 2..45 come back unchanged without a table lookup. 0x80000000 checks that the
    // range test is unsigned.
    for (uint32_t f : {0u, 1u, 46u, 0x80000000u})
        EXPECT_EQ(GuestCall(0x0011BAD0).args({f}).pops(4).result(Result::Eax).run().eax, f);
}

TEST_F(FormatHelpers, LowestSetBit) {
    // 0x50 is binary 1010000, so its lowest set bit is 4.
    EXPECT_EQ(GuestCall(0x0011BAC0).ecx(0x50).result(Result::Regs).run().eax, 4u);
    EXPECT_EQ(GuestCall(0x0011BAC0).ecx(0x80000000).result(Result::Regs).run().eax, 31u);
    EXPECT_EQ(GuestCall(0x0011BAC0).ecx(0).eax(0x77).result(Result::Regs).run().eax, 0x77u) << "eax kept";
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The fixture's planted tables reach every listed case of the three switches.
TEST_F(FormatHelpers, PlantedTablesReachEveryCase) {
    plant_library_tables();
    std::set<uint32_t> words, values;
    // The mask drops the pixel-size nibble and the log2 fields, leaving the base that tells the
    // cases apart: 0x228 and 0x218 both count as 0x208.
    for (uint32_t c = 0; c < 10; c++)
        words.insert(GuestCall(0x0011BC20).args({surface(c + 0x10), 0}).pops(8).result(Result::Eax).run().eax & 0xFF0F);
    EXPECT_EQ(words.size(), 10u) << "ten colour cases";
    const uint32_t out = heap(4);
    for (uint32_t z = 42; z <= 45; z++) {
        GuestCall(0x0011BD40).args({surface(z), out}).pops(8).run();
        values.insert(rd32(out));
    }
    EXPECT_EQ(values.size(), 4u) << "four depth values";
    std::set<uint32_t> codes;
    for (uint32_t f = 10; f < 20; f++) codes.insert(GuestCall(0x0011BAD0).args({f}).pops(4).result(Result::Eax).run().eax);
    EXPECT_EQ(codes.size(), 10u) << "ten display cases";
}

}  // namespace
}  // namespace vavodo_test
