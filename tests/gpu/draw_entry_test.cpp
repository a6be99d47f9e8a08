// The draw entry: the primitive table shared by every road, immediate and
// inline vertices (attributes restored), points and lines on the 3D road,
// and the descriptions of the first draws.
#include <algorithm>

#include "sw3d_test_util.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

using Tri = std::array<uint32_t, 3>;

// Gathers the corners in the order prim_triangles hands them over, so comparing the result checks
// winding and order of triangles as well as which vertices are used.
std::vector<Tri> tris(uint32_t prim, uint32_t count, bool alternate) {
    std::vector<Tri> out;
    prim_triangles(prim, count, alternate, [&](uint32_t a, uint32_t b, uint32_t c) { out.push_back({a, b, c}); });
    return out;
}

TEST(PrimitiveTable, TrianglesOfEveryPrimitive) {
    // Triangle k of a strip is k, k+1, k+2. With `alternate` the odd ones swap their first two
    // corners, so {1, 2, 3} becomes {2, 1, 3} and the winding stays the same along the strip.
    EXPECT_EQ(tris(6, 4, true), (std::vector<Tri>{{0, 1, 2}, {2, 1, 3}})) << "strip alternates on the 3D roads";
    EXPECT_EQ(tris(6, 4, false), (std::vector<Tri>{{0, 1, 2}, {1, 2, 3}})) << "simple rasteriser keeps the order";
    // Each step of a quad strip takes two new indices: 0 1 3 2, then 2 3 5 4. Both quads are split
    // from their first corner, along 0-3 and 2-5.
    EXPECT_EQ(tris(9, 6, true), (std::vector<Tri>{{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}}));
    EXPECT_EQ(tris(6, 5, true).size(), 3u);
    EXPECT_EQ(tris(6, 5, false).size(), 3u);
    EXPECT_EQ(tris(9, 6, false).size(), 4u);
    // Indices that do not fill a whole primitive are dropped: here the seventh index, and in the
    // quad list below the ninth.
    EXPECT_EQ(tris(5, 7, true), (std::vector<Tri>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(tris(7, 5, true), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    EXPECT_EQ(tris(10, 4, true), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(tris(8, 9, true), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}));
    // Points and lines (1 to 4) give no triangles, and neither do 0 or numbers past the last
    // primitive. A caller must not take the empty result to mean that nothing is to be drawn.
    for (uint32_t prim : {0u, 1u, 2u, 3u, 4u, 11u, 15u}) EXPECT_TRUE(tris(prim, 12, true).empty()) << prim;
    EXPECT_TRUE(tris(6, 2, true).empty());
}

// The triangle count and whether every index is named, against the
// triangles themselves, for every primitive and the counts around each step.
TEST(PrimitiveTable, CountAndCoverageAgreeWithTheTriangles) {
    // Counts 0 to 13 pass through complete and incomplete primitives alike. For example, primitive
    // 5 with 7 indices has 2 triangles and leaves index 6 unnamed, so coverage is false there.
    for (uint32_t prim = 0; prim <= 11; prim++)
        for (uint32_t count = 0; count <= 13; count++) {
            const std::vector<Tri> t = tris(prim, count, true);
            std::vector<bool> named(count, false);
            for (const Tri& tri : t)
                for (uint32_t k : tri) named[k] = true;
            // With count 0 there is no index to miss, so `every` is true even for primitives that
            // have no triangles, and prim_uses_every_index must agree.
            const bool every = std::find(named.begin(), named.end(), false) == named.end();
            EXPECT_EQ(prim_triangle_count(prim, count), t.size()) << "prim " << prim << ", " << count;
            EXPECT_EQ(prim_uses_every_index(prim, count), every) << "prim " << prim << ", " << count;
        }
}

// Drives the draw entry through register writes, as a pushbuffer would: a primitive number written
// to 0x17FC opens a draw, and 0 closes it and has it drawn.
class Draw : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(32, 32, 4, 0);
    }
    static void m(uint32_t method, uint32_t p) { nv2a_pb_exec_method(0, method, p); }
    // Registers take 32-bit words, so a float travels as its bit pattern: 1.0f is sent as
    // 0x3F800000, not as the integer 1.
    static uint32_t f2u(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
    // The colour has to be written before the position, because the fourth position word (0x1524)
    // completes the vertex with the colour set at that moment.
    static void imm(float x, float y, uint32_t colour) {
        m(0x194C, colour);
        m(0x1518, f2u(x));
        m(0x151C, f2u(y));
        m(0x1520, f2u(0));
        m(0x1524, f2u(1));
    }
};

TEST_F(Draw, ImmediateTriangleIsDrawnAndTheAttributesComeBack) {
    // The offsets are markers that point at no vertex data. An immediate draw aims attributes 0, 3
    // and 9 at its own inline words for a while, and these values show whether the guest's
    // settings return afterwards.
    s_gpu.attr[0] = {0x1234, 2, 3, 12};
    s_gpu.attr[9] = {0x5678, 2, 2, 8};
    const nv2a_attr before0 = s_gpu.attr[0], before9 = s_gpu.attr[9];
    m(0x17FC, 5);
    imm(0, 0, 0xFF00FF00u);
    imm(20, 0, 0xFFFF0000u);
    imm(0, 20, 0xFFFF0000u);
    m(0x17FC, 0);
    // Only the first vertex is green and the other two are red, so a blend of the three would not
    // give this exact value. (19, 19) lies beyond the slanted edge x + y = 20.
    EXPECT_EQ(px(2, 2), 0xFF00FF00u) << "flat colour of the first vertex";
    EXPECT_EQ(px(19, 19), 0u);
    EXPECT_EQ(memcmp(&s_gpu.attr[0], &before0, sizeof before0), 0);
    EXPECT_EQ(memcmp(&s_gpu.attr[9], &before9, sizeof before9), 0);
    // Attribute 3 was off before the draw. Were its size left set, the next draw would read
    // colours from a stale place; a leftover inline source or index count would spoil that draw in
    // the same way.
    EXPECT_EQ(s_gpu.attr[3].size, 0u);
    EXPECT_EQ(s_gpu.inline_source, 0u);
    EXPECT_EQ(s_gpu.index_count, 0u);
}

TEST_F(Draw, TwoImmediateVerticesDrawNothing) {
    m(0x17FC, 5);
    imm(0, 0, 0xFFFFFFFFu);
    imm(20, 0, 0xFFFFFFFFu);
    m(0x17FC, 0);
    // The unfinished triangle is dropped before it is counted, so the draw counter stays at 0 as
    // well.
    EXPECT_EQ(s_gpu.draws, 0u);
    EXPECT_EQ(px(2, 1), 0u);
}

TEST_F(Draw, InlineArrayOfPositionAndColourUsesSixteenByteVertices) {
    // The inline layout follows from the attributes' types and sizes, not from their offsets or
    // strides: three floats (12 bytes) and four colour bytes make 16. The 12 words sent are 48
    // bytes, hence 3 vertices. The odd offsets must be ignored, then restored.
    s_gpu.attr[0] = {0xAAAA, 2, 3, 0};
    s_gpu.attr[3] = {0xBBBB, 0, 4, 0};
    const nv2a_attr saved[2] = {s_gpu.attr[0], s_gpu.attr[3]};
    m(0x17FC, 5);
    const float pos[3][2] = {{0, 0}, {16, 0}, {0, 16}};
    for (int i = 0; i < 3; i++) {
        m(0x1818, f2u(pos[i][0]));
        m(0x1818, f2u(pos[i][1]));
        m(0x1818, f2u(0));
        m(0x1818, 0xFF3366CCu);
    }
    m(0x17FC, 0);
    EXPECT_EQ(s_gpu.draw_indices, 3u) << "12 inline words are 3 vertices";
    EXPECT_EQ(px(3, 3), 0xFF3366CCu);
    EXPECT_EQ(memcmp(&s_gpu.attr[0], &saved[0], sizeof saved[0]), 0);
    EXPECT_EQ(memcmp(&s_gpu.attr[3], &saved[1], sizeof saved[1]), 0);
}

// Points and lines take the 3D road also in screen space (the simple
// rasteriser draws triangles only), from one point or one line's two ends
// on; with VAVODO_NO_3D they draw nothing. The corners of a 20-pixel square:
// a list's two sides, a strip's three and a loop's four light 20 pixels
// each, the loop's first and last sharing the corner (0, 0).
TEST_F(Draw, PointsAndLinesTakeThe3dRoadFromTheirFewestIndices) {
    s_gpu.attr[0] = {kVerts, 2, 2, 8};
    const float pos[4][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    for (int i = 0; i < 4; i++) {
        wrf(kVerts + 8 * i, pos[i][0]);
        wrf(kVerts + 8 * i + 4, pos[i][1]);
    }
    // Sets the diagonal of the 4 × 4 composite matrix to 1, so the 3D road leaves the positions as
    // they are and the pixel counts below can be worked out from the corners.
    s_3d.composite[0] = s_3d.composite[5] = s_3d.composite[10] = s_3d.composite[15] = 1.0f;
    // Counts lit pixels, not writes, so a pixel drawn twice counts once. That is why the loop's
    // four sides give 79 and not 80.
    auto lit = [] {
        uint32_t n = 0;
        for (uint32_t y = 0; y < 32; y++)
            for (uint32_t x = 0; x < 32; x++) n += px(x, y) != 0;
        return n;
    };
    // A row with 0 lit pixels has too few indices for its primitive: one index makes neither a
    // line nor a loop.
    const struct {
        uint32_t prim, indices, lit;
    } rows[] = {{1, 4, 4}, {1, 1, 1}, {2, 4, 40}, {2, 2, 20}, {2, 1, 0}, {4, 4, 60}, {3, 4, 79}, {3, 1, 0}};
    // The cast gives both list entries the type const char*; a bare nullptr beside a string would
    // not compile in this loop.
    for (const char* no_3d : {static_cast<const char*>(nullptr), "1"}) {
        mk_setenv("VAVODO_NO_3D", no_3d);
        // The order matters: the cached environment is dropped after the variable changes, and
        // only then is the draw entry reset, so that it finds the new value.
        mk_env_reset_for_tests();
        draw_entry_reset_for_tests();
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "prim " << row.prim << ", " << row.indices << (no_3d ? ", no 3D" : ""));
            // Setting up the surface again wipes the row before; otherwise the single point of the
            // second row would be counted with the four of the first.
            surface(32, 32, 4, 0);
            const uint32_t batches = s_3d.batch_number;
            m(0x17FC, row.prim);
            for (uint32_t i = 0; i < row.indices; i++) m(0x1808, i);
            m(0x17FC, 0);
            EXPECT_EQ(lit(), no_3d ? 0u : row.lit);
            // The batch number runs on from row to row, so only its growth is checked. A row that
            // draws nothing must not start a batch either.
            EXPECT_EQ(s_3d.batch_number - batches, !no_3d && row.lit ? 1u : 0u);
        }
    }
    mk_setenv("VAVODO_NO_3D", nullptr);
    mk_env_reset_for_tests();
    draw_entry_reset_for_tests();
    // Points and lines are not counted as triangles on either road.
    EXPECT_EQ(s_3d.triangles_in, 0u);
    EXPECT_EQ(s_gpu.triangles, 0u);
}

// An inline line list of one line: two vertices are enough.
TEST_F(Draw, AnInlineLineOfTwoVerticesIsDrawn) {
    s_gpu.attr[0] = {0xAAAA, 2, 3, 0};
    s_gpu.attr[3] = {0xBBBB, 0, 4, 0};
    s_3d.composite[0] = s_3d.composite[5] = s_3d.composite[10] = s_3d.composite[15] = 1.0f;
    m(0x17FC, 2);
    for (float x : {2.5f, 6.5f}) {
        m(0x1818, f2u(x));
        m(0x1818, f2u(3.5f));
        m(0x1818, f2u(0));
        m(0x1818, 0xFF3366CCu);
    }
    m(0x17FC, 0);
    // A line leaves out the pixel at its end: from x = 2.5 to 6.5 it lights pixels 2, 3, 4 and 5
    // but not 6. This is also why joined lines of a strip do not light their shared corner twice.
    for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(px(x, 3), x >= 2 && x < 6 ? 0xFF3366CCu : 0u) << x;
}

// With VAVODO_NO_3D a draw whose positions are not in screen space goes to
// the simple rasteriser, which leaves it, instead of the 3D road; the state
// reset reads the switch again.
TEST_F(Draw, TheNo3dSwitchKeepsDrawsOffThe3dRoad) {
    auto draw = [] {
        s_gpu.attr[0] = {kVerts, 2, 2, 8};
        const float pos[3][2] = {{0, 0}, {20, 0}, {0, 20}};
        for (int i = 0; i < 3; i++) {
            wrf(kVerts + 8 * i, pos[i][0]);
            wrf(kVerts + 8 * i + 4, pos[i][1]);
        }
        s_gpu.clip_x = 100;  // positions left of the clip: not screen space
        m(0x17FC, 5);
        for (uint32_t i = 0; i < 3; i++) m(0x1808, i);
        m(0x17FC, 0);
    };
    // The switch is on first and off last, so the second pass proves that it is read again, and
    // the test ends with the variable unset.
    for (const char* value : {"1", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? "switch on" : "switch off");
        mk_setenv("VAVODO_NO_3D", value);
        mk_env_reset_for_tests();
        // Must follow the change of environment, since this reset makes the draw entry read the
        // switch anew. It also sets the counters back to 0, so the checks below can use absolute
        // values, and it is why surface and attributes are set up again each time.
        nv2a_state_reset_for_tests();
        surface(32, 32, 4, 0);
        draw();
        EXPECT_EQ(s_gpu.batches_not_screen_space, value ? 1u : 0u);
        EXPECT_EQ(s_3d.batch_number, value ? 0u : 1u);
    }
}

TEST_F(Draw, StripOfFiveGivesThreeTrianglesInTheSimpleRasteriser) {
    s_gpu.attr[0] = {kVerts, 2, 3, 12};
    const float pos[5][2] = {{0, 0}, {0, 10}, {10, 0}, {10, 10}, {20, 0}};
    for (int i = 0; i < 5; i++) {
        wrf(kVerts + 12 * i, pos[i][0]);
        wrf(kVerts + 12 * i + 4, pos[i][1]);
        wrf(kVerts + 12 * i + 8, 0);
    }
    m(0x17FC, 6);
    for (uint32_t i = 0; i < 5; i++) m(0x1808, i);
    m(0x17FC, 0);
    // Five indices give 5 - 2 = 3 triangles. The positions lie inside the surface, so the draw
    // counts as screen space and stays with the simple rasteriser.
    EXPECT_EQ(s_gpu.triangles, 3u);
    EXPECT_EQ(s_gpu.batches_untextured, 1u) << "three-float positions are not texture coordinates";
}

// --- descriptions of the first draws ----------------------------------------------------

class Verbose : public Draw {
protected:
    void SetUp() override {
        Draw::SetUp();
        mk_setenv("VAVODO_PB_EXEC_VERBOSE", "1");
        mk_env_reset_for_tests();
        // These values serve only to be recognised in the description's texture line; the draws
        // here still show their plain vertex colours.
        s_gpu.tex0_addr = 0x80300000u;
        s_gpu.tex0_width = 8;
        s_gpu.tex0_height = 4;
        s_gpu.tex0_pitch = 32;
        s_gpu.tex0_format = 0x12;
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a switch left set would make later
        // tests print descriptions too.
        mk_setenv("VAVODO_PB_EXEC_VERBOSE", nullptr);
        mk_env_reset_for_tests();
        Draw::TearDown();
    }
    static void triangle() {
        m(0x17FC, 5);
        imm(0, 0, 0xFF00FF00u);
        imm(20, 0, 0xFFFF0000u);
        imm(0, 20, 0xFFFF0000u);
        m(0x17FC, 0);
    }
    static size_t count(const std::string& log, const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
        return n;
    }
};

TEST_F(Verbose, AnImmediateDrawIsDescribedFromItsInlineWords) {
    testing::internal::CaptureStderr();
    triangle();
    const std::string log = testing::internal::GetCapturedStderr();
    // An inline vertex is 7 words (28 bytes): four of position, one of colour at 0x10, two of
    // coordinates at 0x14. Three vertices make 21 words, of which the first 16 are printed. "Bytes
    // set" counts the non-zero bytes in the 64 from the attribute's offset: from 0 these are six
    // non-zero words with two such bytes each, hence 12.
    const std::string want =
        "  [GPU] prim 5, 3 indices, pos attr: off 0x00000000 type 2 size 4 stride 28\n"
        "  [GPU]   tex: off 0x80300000 8x4 pitch 32 colour 0x12 swizzled 0 valid 0\n"
        "  [GPU]   uv[0] = 0.000 0.000\n"
        "  [GPU]   uv[1] = 0.000 0.000\n"
        "  [GPU]   uv[2] = 0.000 0.000\n"
        "  [GPU]   inline 21 dwords: 00000000 00000000 00000000 3F800000 FF00FF00 00000000 00000000 41A00000 "
        "00000000 00000000 3F800000 FFFF0000 00000000 00000000 00000000 41A00000\n"
        "  [GPU]   attr0  off 0x00000000 type 2 size 4 stride 28   12/64 bytes set\n"
        "  [GPU]   attr3  off 0x00000010 type 0 size 4 stride 28   14/64 bytes set\n"
        "  [GPU]   attr9  off 0x00000014 type 2 size 2 stride 28   12/64 bytes set\n"
        "  [GPU]   bytes @0x00000000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F 00 FF 00 FF 00 00 00 00 00 00 "
        "00 00 00 00 A0 41\n"
        "  [GPU]   indices: 0 1 2\n"
        "  [GPU]   v[0] = 0.000 0.000 0.000 1.000\n"
        "  [GPU]   v[1] = 20.000 0.000 0.000 1.000\n"
        "  [GPU]   v[2] = 0.000 20.000 0.000 1.000\n";
    const size_t at = log.find("  [GPU] prim ");
    ASSERT_NE(at, std::string::npos) << log;
    // Compares one unbroken block, so a missing, extra or reordered line inside it fails, while
    // whatever is logged before or after it does not matter.
    EXPECT_EQ(log.substr(at, want.size()), want);
    EXPECT_EQ(px(2, 2), 0xFF00FF00u) << "the draw itself is unchanged";
}

TEST_F(Verbose, AGuestMemoryDrawShowsItsBytesAndNoInlineWords) {
    s_gpu.attr[0] = {kVerts, 2, 3, 12};
    // The first x is 1 and not 0, so the byte dump opens with 00 00 80 3F and cannot be mistaken
    // for empty memory.
    const float pos[5][2] = {{1, 0}, {0, 10}, {10, 0}, {10, 10}, {20, 0}};
    for (int i = 0; i < 5; i++) {
        wrf(kVerts + 12 * i, pos[i][0]);
        wrf(kVerts + 12 * i + 4, pos[i][1]);
        wrf(kVerts + 12 * i + 8, 0);
    }
    testing::internal::CaptureStderr();
    m(0x17FC, 6);
    // The indices run backwards, so v[0] must show the last vertex in memory, (20, 0). With rising
    // indices a description that ignored them would pass as well.
    for (uint32_t i = 0; i < 5; i++) m(0x1808, 4 - i);
    m(0x17FC, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  [GPU] prim 6, 5 indices, pos attr: off 0x80A00000 type 2 size 3 stride 12\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("inline"), std::string::npos);
    // Six of the coordinates are not zero (1, four times 10, and 20), and each has two non-zero
    // bytes, which makes 12.
    EXPECT_NE(log.find("  [GPU]   attr0  off 0x80A00000 type 2 size 3 stride 12   12/64 bytes set\n"),
              std::string::npos);
    EXPECT_NE(log.find("  [GPU]   bytes @0x80A00000: 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 41"),
              std::string::npos);
    EXPECT_NE(log.find("  [GPU]   indices: 4 3 2 1 0\n"), std::string::npos);
    EXPECT_NE(log.find("  [GPU]   v[0] = 20.000 0.000 0.000 1.000\n"), std::string::npos);
    EXPECT_EQ(log.find("uv["), std::string::npos) << "no coordinate attribute";
}

TEST_F(Verbose, OnlyTheFirstSixDrawsAndOnlyWithTheSwitch) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; i++) triangle();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "  [GPU] prim "), 6u);
    EXPECT_EQ(count(log, "  [GPU]   indices:"), 6u);

    // Brings the draw counter back to 0. The next triangle is then the first draw of a fresh
    // state, well within the six, so its silence comes from the switch and not from the limit.
    nv2a_state_reset_for_tests();
    surface(32, 32, 4, 0);
    mk_setenv("VAVODO_PB_EXEC_VERBOSE", nullptr);
    mk_env_reset_for_tests();
    testing::internal::CaptureStderr();
    triangle();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[GPU] prim"), std::string::npos);
    EXPECT_EQ(s_gpu.draws, 1u);
}

TEST_F(Verbose, AnAttributeOutsideGuestMemoryIsDescribedWithoutItsBytes) {
    s_gpu.attr[0] = {kVerts, 2, 3, 12};
    const float pos[3][2] = {{0, 0}, {16, 0}, {0, 16}};
    for (int i = 0; i < 3; i++) {
        wrf(kVerts + 12 * i, pos[i][0]);
        wrf(kVerts + 12 * i + 4, pos[i][1]);
        wrf(kVerts + 12 * i + 8, 0);
    }
    // Never read by the draw; the description must neither touch it nor wrap round to address 0.
    s_gpu.attr[5] = {0xFFFFFFF0u, 2, 3, 12};
    // Puts four non-zero bytes at address 0. Sixty-four bytes from 0xFFFFFFF0 would wrap there
    // after 16, and a description that followed them would report those bytes as set instead of
    // 0/64.
    wr32(0, 0x01010101u);
    testing::internal::CaptureStderr();
    m(0x17FC, 5);
    for (uint32_t i = 0; i < 3; i++) m(0x1808, i);
    m(0x17FC, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  [GPU]   attr5  off 0xFFFFFFF0 type 2 size 3 stride 12   0/64 bytes set\n"), std::string::npos)
        << log;
    // The unreadable attribute affects only its own line of the description; the triangle is still
    // drawn.
    EXPECT_EQ(s_gpu.triangles, 1u);
}

}  // namespace
