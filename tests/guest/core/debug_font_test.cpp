// The debug font: the constructor, the build from synthetic font strips
// (line height, bands of glyphs, their texture coordinates, the bounds of
// the glyph table and of the strip, the two pixel formats), the width query,
// the prepare step's states and words, and the glyph quad's vertices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_recorders.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The font object is 20 bytes of header, then 256 glyph records of 20 bytes, so the texture word
// sits at 20 + 5120 = 5140 and the loaded byte at 5144. The header holds the line height, the
// strip's width and height, and two floats that the quad adds to u and v.
const uint32_t kFont = 0x4CC28C, kFontBytes = 5148;
const uint32_t kStripWidth = 0x1C3834, kStripHeight = 0x1C3838, kStripFormat = 0x1C383C, kStripMips = 0x1C3848,
               kStripHeader = 0x1C385C, kStripDataSize = 0x1C3870, kStripPixels = 0x1C38B0;
// The address the faked allocation hands out. The build has to pass it on as the swizzle's
// destination and as the base in the attach call.
const uint32_t kMemory = 0x00680000;

// Fields in guest memory order: v1 comes before u1, so the record is not two plain (u, v) pairs.
struct GlyphRecord {
    float u0, v0, v1, u1;
    int16_t width;
};

// Reads one record out of guest memory; code 32, the first that the build fills, starts at kFont +
// 20 + 640.
GlyphRecord glyph(uint32_t code) {
    const uint32_t g = kFont + 20 + 20 * code;
    return {rdf(g), rdf(g + 4), rdf(g + 8), rdf(g + 12), static_cast<int16_t>(rd16(g + 16))};
}

// Divides in double and narrows to float at the end, which lets the tests compare texture
// coordinates for exact equality.
float ratio(uint32_t a, uint32_t b) {
    return static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
}

// Runs the real constructor and build on guest memory, with the four routines that the build calls
// for its texture replaced by fakes that record their arguments.
class DebugFont : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The second number is four bytes for each argument word the tests compare: 8 for two
        // here, 32 for the swizzle's eight, 36 for the header's nine. The attach fake has 0 there
        // and gets its two words through args(2) instead.
        alloc_ = std::make_unique<FakeFn>(0x00119200, 8);
        alloc_->returns_eax(kMemory);
        swizzle_ = std::make_unique<FakeFn>(0x00128159, 32);
        header_ = std::make_unique<FakeFn>(0x00127827, 36);
        attach_ = std::make_unique<FakeFn>(0x000DFE60, 0);
        attach_->args(2);
    }

    // Plants a strip from rows of '#' (marker) and '.' (glyph pixel): format
    // 14 has one byte per pixel; format 10 four, whose last byte alone makes
    // a marker (the others are 0xFF in every pixel).
    void plant_strip(uint32_t format, const std::vector<std::string>& rows) {
        const uint32_t bytes = format == 10 ? 4 : 1;
        // The width comes from the first row alone, so the other rows must be at least as long.
        const uint32_t width = static_cast<uint32_t>(rows[0].size()), height = static_cast<uint32_t>(rows.size());
        ImagePlanter().u32(kStripWidth, width).u32(kStripHeight, height).u32(kStripFormat, format);
        // The 3 and the 0x1234 are arbitrary; they come back as the header call's third argument
        // and the allocation's size.
        ImagePlanter().u32(kStripMips, 3).u32(kStripDataSize, 0x1234);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++) {
                // Rows follow each other without padding: in format 10 with a width of 16, pixel 1
                // of row 5 starts (5 * 16 + 1) * 4 = 324 bytes in.
                const uint32_t p = kStripPixels + (y * width + x) * bytes;
                // Runs zero times for the one-byte format. For format 10 it makes the first three
                // bytes alike in every pixel, so a build that tested one of them would see markers
                // everywhere.
                for (uint32_t b = 0; b + 1 < bytes; b++) wr8(p + b, 0xFF);
                wr8(p + bytes - 1, rows[y][x] == '#' ? 0xFF : 0x7F);
            }
    }

    // The constructor runs before each build, so the header, texture word and loaded byte start
    // from their defaults even on a font built earlier in the same test. Glyph records keep what
    // they held.
    void build() {
        GuestCall(0x000E5890).ecx(kFont).pops(0).result(Result::Eax).run();
        GuestCall(0x000E58C0).ecx(kFont).pops(0).result(Result::None).run();
    }

    // Held by pointer so that they are created in SetUp, after the base class has done its own
    // set-up.
    std::unique_ptr<FakeFn> alloc_, swizzle_, header_, attach_;
};

TEST_F(DebugFont, ConstructorLeavesAnUnloadedDefaultFont) {
    // Non-zero values planted beforehand tell the two outcomes apart: the glyph table must be left
    // alone, while the texture word and the loaded byte must be cleared.
    wr32(kFont + 20 + 20 * 65, 0x12345678);
    wr32(kFont + 5140, 0x99);
    wr8(kFont + 5144, 1);
    EXPECT_EQ(GuestCall(0x000E5890).ecx(kFont).pops(0).result(Result::Eax).run().eax, kFont);
    EXPECT_EQ(rd32(kFont), 36u);
    EXPECT_EQ(rd32(kFont + 4), 64u);
    EXPECT_EQ(rd32(kFont + 8), 64u);
    EXPECT_EQ(rd32(kFont + 5140), 0u);
    EXPECT_EQ(rd8(kFont + 5144), 0u);
    EXPECT_EQ(rd32(kFont + 20 + 20 * 65), 0x12345678u);
}

// Two bands: a marker, 5 glyph pixels, a marker, 3, two markers; the line
// height from row 5; the second band where row 6 starts with a marker.
const std::vector<std::string> kTwoBands = {
    "................",  //
    "#.....#...##....",  // band 1: codes 32 (left 1, width 5), 33 (left 7, width 3)
    "................",  //
    "................",  //
    "................",  //
    ".#..............",  // pixel 1 a marker: line height 4
    "#..#.##.........",  // band 2: codes 34 (left 1, width 2), 35 (left 4, width 1)
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  // row 11: no marker at pixel 0, no third band
    "................",
};

// Codes count on from one band to the next: band 1 gives 32 and 33, and band 2 goes on with 34.
// Two markers side by side end a band.
TEST_F(DebugFont, BuildReadsTheBandsOfBothPixelFormats) {
    for (uint32_t format : {14u, 10u}) {
        SCOPED_TRACE(format);
        plant_strip(format, kTwoBands);
        build();
        // The line height is the row of the first marker in pixel 1, counted from row 1, less one:
        // 5 - 1 = 4. The next band then starts at 1 + 4 + 1 = 6.
        const uint32_t w = 16, h = 13, line = 4;
        EXPECT_EQ(rd32(kFont), line);
        EXPECT_EQ(rd32(kFont + 4), w);
        EXPECT_EQ(rd32(kFont + 8), h);
        EXPECT_EQ(rdf(kFont + 12), 0.0f);
        EXPECT_EQ(rdf(kFont + 16), 0.0f);
        EXPECT_EQ(rd32(kFont + 5140), kStripHeader);
        EXPECT_EQ(rd8(kFont + 5144), 1u);
        const struct {
            // In pixels of the strip. The top is the band's marker row itself, so code 33 spans u
            // from 7/16 to 10/16 and v from 1/13 to 5/13.
            uint32_t code, left, top, width;
        } want[] = {{32, 1, 1, 5}, {33, 7, 1, 3}, {34, 1, 6, 2}, {35, 4, 6, 1}};
        for (const auto& g : want) {
            SCOPED_TRACE(g.code);
            const GlyphRecord r = glyph(g.code);
            EXPECT_EQ(r.width, static_cast<int16_t>(g.width));
            EXPECT_EQ(r.u0, ratio(g.left, w));
            EXPECT_EQ(r.v0, ratio(g.top, h));
            EXPECT_EQ(r.v1, ratio(g.top + line, h));
            EXPECT_EQ(r.u1, ratio(g.left + g.width, w));
        }
        // Row 11 would start a third band, but its pixel 0 is no marker, so code 36 is not built.
        EXPECT_EQ(glyph(36).width, 0);
        for (uint32_t c = 0; c < 32; c++) EXPECT_EQ(glyph(c).width, 0) << c;

        // The texture: contiguous memory, the swizzle, the header, the attach.
        const FakeCall& a = alloc_->calls.back();
        // back() takes the latest call, because the loop over the formats builds twice within one
        // test.
        EXPECT_EQ(a.arg(0), 0x1234u);
        EXPECT_EQ(a.arg(1), 128u);
        const uint32_t bytes = format == 10 ? 4 : 1;
        // Source pixels, then the destination with its width and height, and the bytes per pixel
        // last.
        const std::vector<uint32_t> swizzle = {kStripPixels, 0, 0, kMemory, w, h, 0, bytes};
        EXPECT_EQ(swizzle_->calls.back().args, swizzle);
        // The strip's format is translated for the texture header: 10 becomes 6 and 14 becomes
        // 0x19.
        const std::vector<uint32_t> header = {w, h, 3, 0, format == 10 ? 6u : 0x19u, 0, kStripHeader, 0, 0};
        EXPECT_EQ(header_->calls.back().args, header);
        const std::vector<uint32_t> attach = {kMemory, kStripHeader};  // (base, header)
        EXPECT_EQ(attach_->calls.back().args, attach);
    }
}

// The scan of pixel 1 starts at row 1, so a marker there gives 1 - 1 = 0. The build still finishes
// and sets the loaded byte.
TEST_F(DebugFont, LineHeightIsZeroWhenRowOneHasTheMarker) {
    plant_strip(14, {"....", "##..", "...."});
    build();
    EXPECT_EQ(rd32(kFont), 0u);
    EXPECT_EQ(rd8(kFont + 5144), 1u);
}

TEST_F(DebugFont, BuildStopsAtTheLastCodeAndAtTheStripsEdges) {
    // One band of 230 one-pixel glyphs: codes 32 to 255 are built, the rest
    // would run past the glyph table into the texture word.
    std::string band = "#";
    // Glyph n lies at pixel 1 + 2n, so code 255, which is glyph 223, starts at pixel 447. The last
    // 6 of the 230 have no record.
    for (int i = 0; i < 230; i++) band += ".#";
    band += "#";
    std::vector<std::string> rows(4, std::string(band.size(), '.'));
    rows[1] = band;
    rows[2][1] = '#';  // line height 1
    plant_strip(14, rows);
    // A record for code 256 would start at offset 5140 and put its v1 at 5148, on this word just
    // behind the font.
    wr32(kFont + kFontBytes, 0x5EED5EED);
    build();
    EXPECT_EQ(glyph(255).width, 1);
    EXPECT_EQ(glyph(255).u0, ratio(1 + 2 * 223, static_cast<uint32_t>(band.size())));
    EXPECT_EQ(rd32(kFont + 5140), kStripHeader);
    EXPECT_EQ(rd8(kFont + 5144), 1u);
    EXPECT_EQ(rd32(kFont + kFontBytes), 0x5EED5EEDu);

    // A band without its closing markers, no line-height marker: the scans
    // stop at the strip's width and height.
    GuestCall(0x000E5890).ecx(kFont).pops(0).result(Result::Eax).run();
    // A recognisable width for code 33. It outlives the constructor that build() runs again, so
    // finding it afterwards proves that only one glyph was written.
    wr16(kFont + 20 + 20 * 33 + 16, 0x4444);
    plant_strip(14, {"........", "#.......", "........"});
    wr32(kStripPixels + 24, 0xFFFFFFFF);  // markers just past the strip are not read
    build();
    // With no marker in pixel 1 the scan ends at the strip's height: 3 - 1 = 2.
    EXPECT_EQ(rd32(kFont), 2u);
    // Pixels 1 to 7 of the 8-pixel row, so the right edge lands on u = 8/8.
    EXPECT_EQ(glyph(32).width, 7);
    EXPECT_EQ(glyph(32).u1, 1.0f);
    EXPECT_EQ(glyph(33).width, 0x4444);
    EXPECT_EQ(rd8(kFont + 5144), 1u);
}

TEST_F(DebugFont, UnknownFormatLeavesTheFontUnloaded) {
    plant_strip(14, kTwoBands);
    // Only the format word is changed; the rest of the strip would build, so the refusal can come
    // from the format alone.
    ImagePlanter().u32(kStripFormat, 12);
    build();
    EXPECT_EQ(rd8(kFont + 5144), 0u);
    // 36 is the constructor's default, which shows that the build gave up before it wrote a line
    // height.
    EXPECT_EQ(rd32(kFont), 36u);
    EXPECT_TRUE(alloc_->calls.empty());
    EXPECT_EQ(glyph(32).width, 0);
}

TEST_F(DebugFont, WidthIsTheSignExtendedGlyphWidth) {
    wr16(kFont + 20 + 20 * 0xC8 + 16, 0xFFFF);
    wr16(kFont + 20 + 20 * 0x41 + 16, 9);
    // Only the low byte of the argument picks the glyph, and it counts as unsigned: 0xC8 is record
    // 200. The stored 16-bit 0xFFFF comes back as -1 in all 32 bits.
    EXPECT_EQ(GuestCall(0x000E5AF0).ecx(kFont).args({0x7700 | 0xC8}).pops(4).result(Result::Eax).run().eax,
              0xFFFFFFFFu);
    EXPECT_EQ(GuestCall(0x000E5AF0).ecx(kFont).args({0x41}).pops(4).result(Result::Eax).run().eax, 9u);
}

TEST_F(DebugFont, PrepareSetsTheFontsTextureStatesAndCachedWords) {
    FakeFn format(0x000E2000, 0), shader(0x00119260, 4), texture(0x00117AD0, 8), fill(0x00115240, 4);
    format.args(1);
    StateRecorder states;
    wr32(kFont + 5140, 0x00ABC000);
    wr32(0x12418C, 0x10);
    // Words expected to become 0 could pass on memory that was zero already; the 0x77 makes each
    // expected value a visible write.
    for (uint32_t a = 0x124190; a <= 0x1241DC; a += 4) wr32(a, 0x77);
    GuestCall(0x000E5B00).ecx(kFont).pops(0).result(Result::None).run();
    EXPECT_EQ(format.calls.at(0).arg(0), 38u);
    EXPECT_EQ(shader.calls.at(0).arg(0), 0u);
    EXPECT_EQ(texture.calls.at(0).arg(0), 0u);
    EXPECT_EQ(texture.calls.at(0).arg(1), 0x00ABC000u);
    EXPECT_EQ(fill.calls.at(0).arg(0), 0x1B02u);
    // Compared as a list, so the order of the two writes counts as well. The same two values must
    // also appear in the words at 0x124474 and 0x12447C.
    const std::vector<StateWrite> want = {{0x40354, 0x207}, {0x40304, 1}};
    EXPECT_EQ(states.pairs, want);
    EXPECT_EQ(rd32(0x124474), 0x207u);
    EXPECT_EQ(rd32(0x12447C), 1u);
    const struct {
        uint32_t address, value;
    } words[] = {{0x124190, 3}, {0x124194, 3}, {0x124198, 3}, {0x1241C0, 3}, {0x1241C8, 2}, {0x1241D0, 2},
                 {0x1241D8, 2}, {0x12419C, 1}, {0x1241A0, 1}, {0x1241A4, 0}, {0x1241CC, 0}, {0x1241DC, 0}};
    for (const auto& w : words) EXPECT_EQ(rd32(w.address), w.value) << std::hex << w.address;
    // The word started as 0x10 and that bit is kept: 0x10 | 0x801 = 0x811.
    EXPECT_EQ(rd32(0x12418C), 0x811u);
}

TEST_F(DebugFont, GlyphQuadHasFourTexturedVertices) {
    DrawRecorder draws;
    const uint32_t g = kFont + 20 + 20 * 'Q';
    // Both offsets are non-zero here, unlike after a build, so a quad that left them out of its
    // coordinates would fail.
    ImagePlanter().u32(kFont, 13).f32(kFont + 12, 0.125f).f32(kFont + 16, 0.0625f);
    ImagePlanter().f32(g, 0.3f).f32(g + 4, 0.55f).f32(g + 8, 0.7f).f32(g + 12, 0.35f).u16(g + 16, 7);
    const float x = 100.25f, y = 33.5f;
    GuestCall(0x000E5BD0)
        .ecx(kFont)
        .args({std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), 0x80FF4020, 0x5500 | 'Q',
               std::bit_cast<uint32_t>(9.0f)})
        .pops(20)
        .result(Result::None)
        .run();
    ASSERT_EQ(draws.draws.size(), 1u);
    const RecordedDraw& d = draws.draws[0];
    EXPECT_EQ(d.primitive, 6u);
    EXPECT_EQ(d.count, 4u);
    // Seven 4-byte fields: x, y, z, rhw, colour, u and v.
    EXPECT_EQ(d.stride, 28u);
    const float u0 = static_cast<float>(0.125 + static_cast<double>(0.3f)),
                u1 = static_cast<float>(0.125 + static_cast<double>(0.35f)),
                v0 = static_cast<float>(0.0625 + static_cast<double>(0.55f)),
                v1 = static_cast<float>(0.0625 + static_cast<double>(0.7f));
    // The width 7 and the line height 13 give a right edge of 107.25 and a bottom of 46.5.
    const float right = static_cast<float>(static_cast<double>(x) + 7.0),
                bottom = static_cast<float>(static_cast<double>(y) + 13.0);
    // Left top, left bottom, right top, right bottom. The overlay tests rely on vertex 0 being the
    // left top corner.
    const float want[4][4] = {{x, y, u0, v0}, {x, bottom, u0, v1}, {right, y, u1, v0}, {right, bottom, u1, v1}};
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const RecordedVertex& v = d.vertices[i];
        EXPECT_EQ(v.x, want[i][0]);
        EXPECT_EQ(v.y, want[i][1]);
        // The fifth argument was 9.0, yet z stays at 1.0.
        EXPECT_EQ(v.z, 1.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, 0x80FF4020u);
        EXPECT_EQ(v.u, want[i][2]);
        EXPECT_EQ(v.v, want[i][3]);
    }

    // A code below 32 keeps a zero width: an empty quad.
    GuestCall(0x000E5BD0)
        .ecx(kFont)
        .args({std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), 1, 5, 0})
        .pops(20)
        .result(Result::None)
        .run();
    // Vertex 2 is the right top corner; with a width of 0 it falls on the left edge, and the draw
    // is still issued.
    EXPECT_EQ(draws.draws[1].vertices[2].x, x);
}

}  // namespace
