// Software lines and points: the pixels a segment lights (major axis,
// centres from the start included to the end excluded, the pixel across
// that holds the line), strips and loops lighting each pixel once, the near
// plane, the clip rectangle, perspective-correct inputs, points, and the
// depth, stencil, alpha and visibility-count states they share with
// triangles.
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "gpu/pixel_reports.h"
#include "sw3d_test_util.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

constexpr uint32_t W = 32, H = 24;
using Pixels = std::set<std::pair<uint32_t, uint32_t>>;

class Lines : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(W, H);
        need_colour();
        pixel_reports_reset_for_tests();
    }
    void TearDown() override {
        pixel_reports_reset_for_tests();
        Sw3d::TearDown();
    }
    static Pixels lit() {
        Pixels out;
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < W; x++)
                if (px(x, y)) out.insert({x, y});
        return out;
    }
    static void clear() {
        for (uint32_t i = 0; i < W * H; i++) wr32(kSurface + 4 * i, 0);
    }
    // Depth 5 and stencil 0 everywhere.
    static void buffers() {
        s_cb_scratch[0] = 5u << 8;
        sw3d_zbuf_clear();
        sw3d_sbuf_clear();
    }
};

TEST_F(Lines, ASegmentLightsTheCentresFromItsStartToItsEnd) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        Pixels want;
    } cases[] = {
        {"horizontal", 1.5f, 2.5f, 5.5f, 2.5f, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"horizontal, drawn leftwards", 5.5f, 2.5f, 1.5f, 2.5f, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"vertical", 3.2f, 1.0f, 3.2f, 4.0f, {{3, 1}, {3, 2}, {3, 3}}},
        {"vertical, drawn upwards", 3.2f, 4.0f, 3.2f, 1.0f, {{3, 3}, {3, 2}, {3, 1}}},
        {"diagonal (x leads a tie)", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // y = 1 + c / 3 at the column centres c: 1.17, 1.5, 1.83, 2.17, 2.5, 2.83.
        {"shallow", 0, 1, 6, 3, {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}}},
        // x = 1 + c / 3 at the row centres.
        {"steep", 1, 0, 3, 6, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {"on a row boundary: the row below", 0.5f, 3.0f, 3.5f, 3.0f, {{0, 3}, {1, 3}, {2, 3}}},
        {"between two centres: nothing", 2.6f, 2.5f, 3.4f, 2.5f, {}},
        {"from one centre to the next: the first", 2.5f, 2.5f, 3.5f, 2.5f, {{2, 2}}},
        {"no length", 1.5f, 1.5f, 1.5f, 1.5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        sw3d_line(vert(c.x0, c.y0), vert(c.x1, c.y1));
        EXPECT_EQ(lit(), c.want);
    }
}

TEST_F(Lines, TheClipRectangleAndTheSurfaceCutASegment) {
    sw3d_line(vert(-1000.0f, 5.5f), vert(1000.0f, 5.5f));
    Pixels want;
    for (uint32_t x = 0; x < W; x++) want.insert({x, 5});
    EXPECT_EQ(lit(), want);

    // Columns from 4 (the clip's width keeps the pitch's four bytes a pixel;
    // the surface ends the columns), rows 2 to 4.
    clear();
    s_gpu.clip_x = 4;
    s_gpu.clip_y = 2;
    s_gpu.clip_h = 3;
    sw3d_line(vert(0.5f, 0.5f), vert(20.5f, 20.5f));  // the diagonal: (4, 4) alone is inside
    EXPECT_EQ(lit(), (Pixels{{4, 4}}));
    sw3d_line(vert(12.5f, 3.5f), vert(-3.5f, 3.5f));  // row 3 from column 12 down to the clip's 4
    Pixels row3 = {{4, 4}};
    for (uint32_t x = 4; x <= 12; x++) row3.insert({x, 3});
    EXPECT_EQ(lit(), row3);
}

// The part in front of the near plane: from the cut, far off to the left,
// to the end on row 2.
TEST_F(Lines, TheNearPlaneCutsTheSegmentBehindIt) {
    sw_vert behind{}, front{};
    const float b[4] = {-16, -2.5f, 0, -1}, f[4] = {8, 2.5f, 0, 1};
    for (int k = 0; k < 4; k++) behind.f[k] = b[k], front.f[k] = f[k];
    for (sw_vert* v : {&behind, &front})
        for (int k = 4; k < 8; k++) v->f[k] = 1;
    Pixels want;
    for (uint32_t x = 0; x < 8; x++) want.insert({x, 2});
    sw3d_line(behind, front);
    EXPECT_EQ(lit(), want);
    clear();
    sw3d_line(front, behind);  // leftwards: the centres 7.5 down to 0.5 again
    EXPECT_EQ(lit(), want);
    clear();
    sw_vert also_behind = behind;
    also_behind.f[3] = -2;
    sw3d_line(behind, also_behind);
    EXPECT_EQ(lit(), Pixels{});
}

// Inputs interpolate in perspective: red from 0 at w 1 to 1 at w 3.
TEST_F(Lines, InputsArePerspectiveCorrect) {
    sw3d_line(vert(0, 0.5f, 0, 1, 0, 0, 0, 1), vert(8, 0.5f, 0, 3, 1, 0, 0, 1));
    for (uint32_t x = 0; x < 8; x++) {
        const double t = (x + 0.5) / 8, red = (t / 3) / ((1 - t) + t / 3);
        const int want = static_cast<int>(red * 255 + 0.5);
        const int got = static_cast<int>((px(x, 0) >> 16) & 0xFF);
        EXPECT_NEAR(got, want, 1) << x;
    }
}

// With additive blending a pixel lit twice would show twice the colour:
// strips and loops light every pixel once, each segment leaving its end to
// the next one.
TEST_F(Lines, StripsAndLoopsJoinTheirVerticesInOrderLightingEachPixelOnce) {
    for (int k = 0; k < 4; k++) s_3d.composite[5 * k] = 1.0f;
    s_gpu.attr[0] = {kVerts, 2, 4, 20};
    s_gpu.attr[3] = {kVerts + 16, 0, 4, 20};
    const float corner[3][2] = {{1.5f, 1.5f}, {5.5f, 1.5f}, {5.5f, 5.5f}};
    for (uint32_t i = 0; i < 3; i++) {
        const float p[4] = {corner[i][0], corner[i][1], 0, 1};
        for (uint32_t k = 0; k < 4; k++) wrf(kVerts + 20 * i + 4 * k, p[k]);
        wr32(kVerts + 20 * i + 16, 0x40404040u);
    }
    s_gpu.blend_enable = 1;
    s_gpu.blend_src = s_gpu.blend_dst = 1;
    s_3d.blend_eq = 0x8006;
    const uint32_t indices[3] = {0, 1, 2};
    // The strip: row 1 from column 1 to 4, then column 5 from row 1 to 4.
    Pixels strip = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {5, 4}};
    // The loop closes from the last vertex back to the first: (5, 5) down to (2, 2).
    Pixels loop = strip;
    for (uint32_t k = 2; k <= 5; k++) loop.insert({k, k});
    // The list joins the first two and leaves the third.
    const Pixels list = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    const struct {
        uint32_t prim;
        const Pixels& want;
    } rows[] = {{4, strip}, {3, loop}, {2, list}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prim);
        clear();
        if (++s_vgen == 0) s_vgen = 1;
        sw3d_emit_points_lines(row.prim, indices, 3);
        EXPECT_EQ(lit(), row.want);
        for (const auto& [x, y] : row.want) EXPECT_EQ(px(x, y), 0x40404040u) << x << ", " << y;
    }
}

TEST_F(Lines, SegmentsOfListsStripsAndLoops) {
    auto segments = [](uint32_t prim, uint32_t count) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const uint32_t n = prim_segments(prim, count, [&](uint32_t a, uint32_t b) { out.push_back({a, b}); });
        EXPECT_EQ(n, out.size());
        return out;
    };
    using S = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(segments(2, 5), (S{{0, 1}, {2, 3}}));
    EXPECT_EQ(segments(4, 4), (S{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(segments(3, 3), (S{{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(segments(3, 2), (S{{0, 1}, {1, 0}}));
    for (uint32_t prim : {2u, 3u, 4u}) EXPECT_EQ(segments(prim, 1), S{}) << prim;
    for (uint32_t prim : {0u, 1u, 5u, 6u}) EXPECT_EQ(segments(prim, 6), S{}) << prim;
    EXPECT_EQ(prim_min_indices(1), 1u);
    for (uint32_t prim : {2u, 3u, 4u}) EXPECT_EQ(prim_min_indices(prim), 2u) << prim;
    for (uint32_t prim : {5u, 6u, 10u}) EXPECT_EQ(prim_min_indices(prim), 3u) << prim;
}

TEST_F(Lines, APointLightsThePixelWhoseSquareHoldsIt) {
    struct Case {
        float x, y, w;
        Pixels want;
    } cases[] = {
        {2.5f, 3.5f, 1, {{2, 3}}},  {2.0f, 3.0f, 1, {{2, 3}}},  {1.999f, 3.0f, 1, {{1, 3}}},
        {2.5f, 3.5f, 4, {{2, 3}}},  {-0.5f, 1.0f, 1, {}},       {W + 0.0f, 1.0f, 1, {}},
        {2.5f, 3.5f, -1, {}},       {2.5f, 3.5f, 1e-5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " w " << c.w);
        clear();
        sw3d_point(vert(c.x, c.y, 0, c.w, 1, 0.5f, 0, 1));
        EXPECT_EQ(lit(), c.want);
        for (const auto& [x, y] : c.want) EXPECT_EQ(px(x, y), 0xFFFF8000u);
    }
    // A point list draws each of its points.
    for (int k = 0; k < 4; k++) s_3d.composite[5 * k] = 1.0f;
    s_gpu.attr[0] = {kVerts, 2, 2, 8};
    const float at[3][2] = {{0.5f, 0.5f}, {7.25f, 2.75f}, {31.5f, 23.5f}};
    for (uint32_t i = 0; i < 3; i++) wrf(kVerts + 8 * i, at[i][0]), wrf(kVerts + 8 * i + 4, at[i][1]);
    clear();
    if (++s_vgen == 0) s_vgen = 1;
    const uint32_t indices[3] = {0, 1, 2};
    sw3d_emit_points_lines(1, indices, 3);
    EXPECT_EQ(lit(), (Pixels{{0, 0}, {7, 2}, {31, 23}}));
}

// Depth from 4 to 6 along the row against a buffer of 5 with "less": the
// columns before the middle pass and write their depth.
TEST_F(Lines, TheDepthTestAndWriteApplyAlongTheLine) {
    buffers();
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    s_3d.depth_func = 0x201;
    sw3d_line(vert(0, 2.5f, 4), vert(8, 2.5f, 6));
    for (uint32_t x = 0; x < 8; x++) {
        const float z = 4 + 2 * ((x + 0.5f) / 8);
        EXPECT_EQ(px(x, 2) != 0, z < 5) << x;
        EXPECT_FLOAT_EQ(s_zbuf[2 * s_zbuf_w + x], z < 5 ? z : 5.0f) << x;
    }
    // A point in front of the buffer's depth and one behind.
    clear();
    sw3d_point(vert(3.5f, 7.5f, 4.5f));
    sw3d_point(vert(4.5f, 7.5f, 5.5f));
    EXPECT_EQ(lit(), (Pixels{{3, 7}}));
    EXPECT_EQ(s_zbuf[7 * s_zbuf_w + 3], 4.5f);
    EXPECT_EQ(s_zbuf[7 * s_zbuf_w + 4], 5.0f);
}

TEST_F(Lines, StencilAndAlphaTestsApplyToLinesAndPoints) {
    buffers();
    s_3d.stencil_test = 1;
    s_3d.stencil_func = 0x207;
    s_3d.stencil_func_mask = 0xFF;
    s_3d.stencil_write_mask = 0xFF;
    s_3d.stencil_zpass = 0x1E02;  // increment
    sw3d_line(vert(0.5f, 1.5f, 1), vert(4.5f, 1.5f, 1));
    sw3d_point(vert(6.5f, 1.5f, 1));
    for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(s_sbuf[s_zbuf_w + x], x < 4 || x == 6 ? 1 : 0) << x;
    // Only where the stencil holds 1 now.
    clear();
    s_3d.stencil_func = 0x202;  // equal
    s_3d.stencil_ref = 1;
    s_3d.stencil_zpass = 0x1E00;
    sw3d_line(vert(0.5f, 1.5f, 1), vert(8.5f, 1.5f, 1));
    EXPECT_EQ(lit(), (Pixels{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {6, 1}}));

    clear();
    s_3d.stencil_test = 0;
    s_3d.alpha_test = 1;
    s_3d.alpha_func = 0x204;  // greater than 127
    s_3d.alpha_ref = 127;
    sw3d_line(vert(0.5f, 3.5f, 1, 1, 1, 1, 1, 0.49f), vert(4.5f, 3.5f, 1, 1, 1, 1, 1, 0.49f));
    sw3d_point(vert(0.5f, 4.5f, 1, 1, 1, 1, 1, 0.51f));
    sw3d_point(vert(1.5f, 4.5f, 1, 1, 1, 1, 1, 0.49f));
    EXPECT_EQ(lit(), (Pixels{{0, 4}}));
}

// Samples that pass every test count for a visibility test.
TEST_F(Lines, PassingSamplesCountForAVisibilityTest) {
    buffers();
    s_3d.depth_test = 1;
    s_3d.depth_func = 0x201;
    pixel_reports_count(true);
    sw3d_line(vert(0, 2.5f, 4), vert(8, 2.5f, 6));  // four columns in front
    sw3d_point(vert(3.5f, 7.5f, 4.5f));
    sw3d_point(vert(4.5f, 7.5f, 5.5f));  // behind
    EXPECT_EQ(pixel_reports_value(), 5u);
    pixel_reports_count(false);
    sw3d_point(vert(5.5f, 7.5f, 4.5f));
    EXPECT_EQ(pixel_reports_value(), 5u);
}

// A missing depth buffer, or one smaller than the primitive's box, draws nothing.
TEST_F(Lines, ADepthBufferTooSmallDrawsNothing) {
    buffers();
    s_3d.depth_test = 1;
    s_3d.depth_func = 0x207;
    const uint32_t w = s_zbuf_w;
    s_zbuf_w = 4;
    sw3d_line(vert(0.5f, 0.5f), vert(6.5f, 0.5f));
    sw3d_point(vert(5.5f, 0.5f));
    sw3d_point(vert(3.5f, 0.5f));  // inside the small buffer's columns
    s_zbuf_w = w;
    EXPECT_EQ(lit(), (Pixels{{3, 0}}));
}

}  // namespace
