// The draw entry: the primitive table shared by every road, immediate and
// inline vertices (attributes restored), and points and lines drawing nothing.
#include "sw3d_test_util.h"

using namespace sw3d_test;

namespace {

using Tri = std::array<uint32_t, 3>;

std::vector<Tri> tris(uint32_t prim, uint32_t count, bool alternate) {
    std::vector<Tri> out;
    prim_triangles(prim, count, alternate, [&](uint32_t a, uint32_t b, uint32_t c) { out.push_back({a, b, c}); });
    return out;
}

TEST(PrimitiveTable, TrianglesOfEveryPrimitive) {
    EXPECT_EQ(tris(6, 4, true), (std::vector<Tri>{{0, 1, 2}, {2, 1, 3}})) << "strip alternates on the 3D roads";
    EXPECT_EQ(tris(6, 4, false), (std::vector<Tri>{{0, 1, 2}, {1, 2, 3}})) << "simple rasteriser keeps the order";
    EXPECT_EQ(tris(9, 6, true), (std::vector<Tri>{{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}}));
    EXPECT_EQ(tris(6, 5, true).size(), 3u);
    EXPECT_EQ(tris(6, 5, false).size(), 3u);
    EXPECT_EQ(tris(9, 6, false).size(), 4u);
    EXPECT_EQ(tris(5, 7, true), (std::vector<Tri>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(tris(7, 5, true), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    EXPECT_EQ(tris(10, 4, true), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(tris(8, 9, true), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}));
    for (uint32_t prim : {0u, 1u, 2u, 3u, 4u, 11u, 15u}) EXPECT_TRUE(tris(prim, 12, true).empty()) << prim;
    EXPECT_TRUE(tris(6, 2, true).empty());
}

class Draw : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(32, 32, 4, 0);
    }
    static void m(uint32_t method, uint32_t p) { nv2a_pb_exec_method(0, method, p); }
    static uint32_t f2u(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
    static void imm(float x, float y, uint32_t colour) {
        m(0x194C, colour);
        m(0x1518, f2u(x));
        m(0x151C, f2u(y));
        m(0x1520, f2u(0));
        m(0x1524, f2u(1));
    }
};

TEST_F(Draw, ImmediateTriangleIsDrawnAndTheAttributesComeBack) {
    s_gpu.attr[0] = {0x1234, 2, 3, 12};
    s_gpu.attr[9] = {0x5678, 2, 2, 8};
    const nv2a_attr before0 = s_gpu.attr[0], before9 = s_gpu.attr[9];
    m(0x17FC, 5);
    imm(0, 0, 0xFF00FF00u);
    imm(20, 0, 0xFFFF0000u);
    imm(0, 20, 0xFFFF0000u);
    m(0x17FC, 0);
    EXPECT_EQ(px(2, 2), 0xFF00FF00u) << "flat colour of the first vertex";
    EXPECT_EQ(px(19, 19), 0u);
    EXPECT_EQ(memcmp(&s_gpu.attr[0], &before0, sizeof before0), 0);
    EXPECT_EQ(memcmp(&s_gpu.attr[9], &before9, sizeof before9), 0);
    EXPECT_EQ(s_gpu.attr[3].size, 0u);
    EXPECT_EQ(s_gpu.inline_source, 0u);
    EXPECT_EQ(s_gpu.index_count, 0u);
}

TEST_F(Draw, TwoImmediateVerticesDrawNothing) {
    m(0x17FC, 5);
    imm(0, 0, 0xFFFFFFFFu);
    imm(20, 0, 0xFFFFFFFFu);
    m(0x17FC, 0);
    EXPECT_EQ(s_gpu.draws, 0u);
    EXPECT_EQ(px(2, 1), 0u);
}

TEST_F(Draw, InlineArrayOfPositionAndColourUsesSixteenByteVertices) {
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

TEST_F(Draw, PointsAndLinesDrawNothingOnEitherRoad) {
    s_gpu.attr[0] = {kVerts, 2, 2, 8};
    const float pos[4][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    for (int i = 0; i < 4; i++) {
        wrf(kVerts + 8 * i, pos[i][0]);
        wrf(kVerts + 8 * i + 4, pos[i][1]);
    }
    for (uint32_t prim : {1u, 2u, 3u, 4u}) {
        for (int road = 0; road < 2; road++) {
            // road 0: screen-space positions (simple rasteriser); road 1: the 3D road.
            s_3d.composite[0] = s_3d.composite[5] = s_3d.composite[10] = s_3d.composite[15] = 1.0f;
            s_gpu.attr[0].size = road == 0 ? 2 : 2;
            s_gpu.clip_w = road == 0 ? 32 : 32;
            mk_setenv("VAVODO_ALL_3D", nullptr);
            s_3d.exec_mode = 0;
            if (road == 1) s_gpu.clip_x = 100;  // positions left of the clip: not screen space
            m(0x17FC, prim);
            for (uint32_t i = 0; i < 4; i++) m(0x1808, i);
            m(0x17FC, 0);
            s_gpu.clip_x = 0;
        }
    }
    EXPECT_EQ(s_3d.triangles_in, 0u);
    EXPECT_EQ(s_gpu.triangles, 0u);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 32; x++) ASSERT_EQ(px(x, y), 0u);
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
    EXPECT_EQ(s_gpu.triangles, 3u);
    EXPECT_EQ(s_gpu.batches_untextured, 1u) << "three-float positions are not texture coordinates";
}

}  // namespace
