// Software triangles: near-plane clipping, coverage against a brute-force
// reference rasteriser, the top-left fill rule, bands and raster workers,
// the depth, stencil and alpha tests, triangles of one colour and the
// big-triangle log.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "gpu/pixel_pipeline.h"
#include "gpu/pixel_reports.h"
#include "runtime/runtime_threads.h"
#include "sw3d_test_util.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

constexpr uint32_t W = 64, H = 48;

// The reference: every pixel of the surface, the inclusion rule written out
// on its own (edge functions at the pixel centre; centres exactly on an edge
// belong to the triangle when it is a top or a left edge).
std::vector<uint8_t> reference_mask(const sw_vert& a, const sw_vert& b, const sw_vert& c) {
    std::vector<uint8_t> mask(W * H, 0);
    double x[3] = {double(a.f[0]) / a.f[3], double(b.f[0]) / b.f[3], double(c.f[0]) / c.f[3]};
    double y[3] = {double(a.f[1]) / a.f[3], double(b.f[1]) / b.f[3], double(c.f[1]) / c.f[3]};
    double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0 || !std::isfinite(area)) return mask;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
    }
    for (uint32_t py = 0; py < H; py++)
        for (uint32_t px = 0; px < W; px++) {
            double cx = px + 0.5, cy = py + 0.5;
            bool in = true;
            for (int k = 0; k < 3; k++) {
                int i = (k + 1) % 3, j = (k + 2) % 3;
                double e = (x[j] - x[i]) * (cy - y[i]) - (y[j] - y[i]) * (cx - x[i]);
                double dy = y[j] - y[i], dx = x[j] - x[i];
                bool top_left = dy < 0 || (dy == 0 && dx > 0);
                in = in && (e > 0 || (e == 0 && top_left));
            }
            mask[py * W + px] = in;
        }
    return mask;
}

class Raster : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(W, H);
        need_colour();
    }
    std::vector<uint8_t> drawn_mask() {
        std::vector<uint8_t> m(W * H);
        for (uint32_t i = 0; i < W * H; i++) m[i] = px(i % W, i / W) != 0;
        return m;
    }
    static void clear_surface_words() {
        for (uint32_t i = 0; i < W * H; i++) wr32(kSurface + 4 * i, 0);
    }
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> p(W * H);
        for (uint32_t i = 0; i < W * H; i++) p[i] = rd32(kSurface + 4 * i);
        return p;
    }
};

// --- clipping -------------------------------------------------------------------------

class Clip : public Raster {
protected:
    void SetUp() override {
        Raster::SetUp();
        // Fixed function with an identity matrix: positions are clip coordinates.
        for (int i = 0; i < 4; i++) s_3d.composite[i * 5] = 1.0f;
        s_gpu.attr[0] = {kVerts, 2, 4, 16};
    }
    static void pos(uint32_t i, float x, float y, float z, float w) {
        wrf(kVerts + 16 * i, x);
        wrf(kVerts + 16 * i + 4, y);
        wrf(kVerts + 16 * i + 8, z);
        wrf(kVerts + 16 * i + 12, w);
    }
};

TEST_F(Clip, OneVertexBehindTheNearPlaneGivesTwoTrianglesAndCountsOnce) {
    pos(0, 10, 10, 0, 1);
    pos(1, 30, 10, 0, 1);
    pos(2, 20, 30, 0, -1);
    if (++s_vgen == 0) s_vgen = 1;
    sw3d_emit(0, 1, 2);
    EXPECT_EQ(s_3d.triangles_in, 1u);
    EXPECT_EQ(s_3d.triangles_clipped, 1u);
    EXPECT_EQ(s_3d.triangles_out + s_gpu.triangles_off_surface, 2u);
    EXPECT_EQ(s_3d.triangles_culled, 0u);
}

TEST_F(Clip, AllVerticesBehindAreDroppedWithoutCounting) {
    pos(0, 10, 10, 0, -1);
    pos(1, 30, 10, 0, 1e-5f);
    pos(2, 20, 30, 0, -2);
    if (++s_vgen == 0) s_vgen = 1;
    sw3d_emit(0, 1, 2);
    EXPECT_EQ(s_3d.triangles_in, 1u);
    EXPECT_EQ(s_3d.triangles_clipped, 0u);
    EXPECT_EQ(s_3d.triangles_culled, 0u);
    EXPECT_EQ(s_3d.triangles_out, 0u);
    for (uint32_t i = 0; i < W * H; i++) ASSERT_EQ(rd32(kSurface + 4 * i), 0u);
}

// Indices 65536 apart share a vertex-cache entry: a triangle of them (all
// three, or two in any places) draws what the same triangle of separate
// entries draws, whole or clipped.
TEST_F(Clip, IndicesSharingACacheEntryDrawLikeSeparateOnes) {
    struct Case {
        const char* name;
        float w2;
        uint32_t shared[3];
    } cases[] = {{"in front", 1.0f, {1, 1 + 0x10000, 1 + 0x20000}},
                 {"clipped", -1.0f, {1, 1 + 0x10000, 1 + 0x20000}},
                 {"first two share", 1.0f, {1, 1 + 0x10000, 9}},
                 {"first and last share, clipped", -1.0f, {1, 9, 1 + 0x10000}},
                 {"last two share", 1.0f, {9, 1, 1 + 0x10000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t* shared = c.shared;
        std::vector<uint32_t> drawn[2];
        for (int run = 0; run < 2; run++) {
            clear_surface_words();
            const uint32_t idx[3] = {run ? shared[0] : 4, run ? shared[1] : 5, run ? shared[2] : 6};
            pos(idx[0], 5, 4, 0, 1);
            pos(idx[1], 60, 12, 0, 1);
            pos(idx[2], 20, 44, 0, c.w2);
            if (++s_vgen == 0) s_vgen = 1;
            sw3d_emit(idx[0], idx[1], idx[2]);
            drawn[run] = pixels();
        }
        EXPECT_NE(std::count(drawn[0].begin(), drawn[0].end(), 0u), int(W * H)) << "nothing drawn";
        EXPECT_EQ(drawn[1], drawn[0]);
    }
}

// A draw whose vertices are transformed up front counts, clips and draws
// what the vertex-by-vertex transform does, as a list and as a strip, on
// the render thread alone and with the triangles collected for workers
// (whose jobs then point into the vertex cache): a vertex that fails ends
// its triangle, so the vertices after it in that triangle are not counted
// there.
TEST_F(Clip, ADrawTransformedUpFrontCountsAndDrawsAsVertexByVertex) {
    const float xy[8][2] = {{5, 4}, {60, 12}, {20, 44}, {30, 30}, {50, 40}, {10, 20}, {40, 2}, {62, 46}};
    for (uint32_t i = 0; i < 8; i++) pos(i, xy[i][0], xy[i][1], 0.5f, i == 6 ? -1.0f : 1.0f);
    wrf(kVerts + 16 * 3, std::nanf(""));  // vertex 3 fails
    const std::vector<uint32_t> indices = {0, 1, 2, 3, 4, 5, 5, 6, 7, 2, 1, 6, 7, 0};
    for (const uint32_t mode : {0u, 1u, 2u, 3u}) {
        const uint32_t prim = mode & 1 ? 6 : 5, collect = mode >> 1;
        SCOPED_TRACE(testing::Message() << (prim == 5 ? "list" : "strip") << (collect ? ", collected" : ""));
        sw3d_rt_set_workers_for_tests(collect ? 2 : 0, 0.0);
        uint32_t counts[2][4];
        std::vector<uint32_t> drawn[2];
        for (int up_front = 0; up_front < 2; up_front++) {
            clear_surface_words();
            s_3d.vertices_transformed = s_3d.triangles_in = s_3d.triangles_out = s_3d.triangles_clipped = 0;
            s_gpu.triangles_off_surface = 0;
            if (++s_vgen == 0) s_vgen = 1;
            fetch_plan plan;
            fetch_plan_build(&plan, indices.data(), static_cast<uint32_t>(indices.size()));
            sw3d_vertex_plan(&plan);
            sw3d_jobs_begin();
            if (up_front) {
                sw3d_vertex_pretransform(indices.data(), static_cast<uint32_t>(indices.size()));
                sw3d_emit_draw(prim, indices.data(), static_cast<uint32_t>(indices.size()));
            } else {
                prim_triangles(prim, static_cast<uint32_t>(indices.size()), true, [&](uint32_t a, uint32_t b, uint32_t c) {
                    sw3d_emit(indices[a], indices[b], indices[c]);
                });
            }
            sw3d_vertex_plan(nullptr);
            sw3d_jobs_dispatch();
            counts[up_front][0] = s_3d.vertices_transformed;
            counts[up_front][1] = s_3d.triangles_in;
            counts[up_front][2] = s_3d.triangles_clipped;
            counts[up_front][3] = s_3d.triangles_out + s_gpu.triangles_off_surface;
            drawn[up_front] = pixels();
        }
        EXPECT_EQ(counts[0][0], prim == 5 ? 7u : 8u) << "vertices counted";
        for (int k = 0; k < 4; k++) EXPECT_EQ(counts[1][k], counts[0][k]) << "count " << k;
        EXPECT_NE(std::count(drawn[0].begin(), drawn[0].end(), 0u), int(W * H)) << "nothing drawn";
        EXPECT_EQ(drawn[1], drawn[0]);
    }
}

// Whether the workers take a batch hangs on its summed area: an up-front
// draw whose vertices all pass (which counts its vertices at once and reads
// the corners the transform kept) sums exactly what the vertex-by-vertex
// road sums, in single-precision quotients. The sum itself is the minimum in
// one run and just above it in the other; a list with an index left over,
// which the triangles do not all name, counts as before too.
TEST_F(Clip, AnUpFrontDrawSumsTheAreaTheWorkersNeedExactly) {
    const float xyw[9][3] = {{5, 4, 1},       {60, 12, 3},  {20, 44, 1},    {30.3f, 30, 7}, {50, 40.1f, 1},
                             {10, 20, 0.7f},  {40, 2, 1},   {62, 46, 1.3f}, {1, 47, 1}};
    for (uint32_t i = 0; i < 9; i++) pos(i, xyw[i][0] * xyw[i][2], xyw[i][1] * xyw[i][2], 0.5f, xyw[i][2]);
    for (const uint32_t prim : {5u, 6u})
        for (const uint32_t count : {15u, 16u}) {
            SCOPED_TRACE(testing::Message() << (prim == 5 ? "list" : "strip") << " of " << count);
            std::vector<uint32_t> indices(count);
            for (uint32_t i = 0; i < count; i++) indices[i] = (i * 4 + i / 9) % 9;
            double sum = 0;
            uint32_t triangles = 0;
            prim_triangles(prim, count, true, [&](uint32_t a, uint32_t b, uint32_t c) {
                double x[3], y[3];
                const uint32_t v[3] = {indices[a], indices[b], indices[c]};
                for (int k = 0; k < 3; k++) {
                    const float w = xyw[v[k]][2] * 1.0f;
                    x[k] = (xyw[v[k]][0] * w) / w;
                    y[k] = (xyw[v[k]][1] * w) / w;
                }
                const double area = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
                sum += area;
                triangles++;
            });
            std::set<uint32_t> named;
            prim_triangles(prim, count, true, [&](uint32_t a, uint32_t b, uint32_t c) {
                named.insert({indices[a], indices[b], indices[c]});
            });
            for (const double minimum : {sum, std::nextafter(sum, INFINITY)}) {
                uint32_t shared[2], counted[2];
                for (int up_front = 0; up_front < 2; up_front++) {
                    sw3d_rt_set_workers_for_tests(1, minimum);
                    s_3d.vertices_transformed = 0;
                    s_gpu.triangles = 0;
                    if (++s_vgen == 0) s_vgen = 1;
                    fetch_plan plan;
                    fetch_plan_build(&plan, indices.data(), count);
                    sw3d_vertex_plan(&plan);
                    sw3d_jobs_begin();
                    if (up_front) {
                        sw3d_vertex_pretransform(indices.data(), count);
                        sw3d_emit_draw(prim, indices.data(), count);
                    } else {
                        prim_triangles(prim, count, true,
                                       [&](uint32_t a, uint32_t b, uint32_t c) { sw3d_emit(indices[a], indices[b], indices[c]); });
                    }
                    sw3d_vertex_plan(nullptr);
                    sw3d_jobs_dispatch();
                    shared[up_front] = s_gpu.triangles;
                    counted[up_front] = s_3d.vertices_transformed;
                }
                EXPECT_EQ(shared[0], minimum == sum ? triangles : 0u) << "vertex by vertex, minimum " << minimum;
                EXPECT_EQ(shared[1], shared[0]) << "up front, minimum " << minimum;
                EXPECT_EQ(counted[0], named.size());
                EXPECT_EQ(counted[1], counted[0]);
            }
        }
}

// Batch after batch over the same entries, an up-front draw leaves each
// vertex exactly as its own transform makes it, however the inputs after
// the position change between batches (stand-ins, fetched inputs and their
// widths, clamping, fog) and after a batch drawn vertex by vertex.
TEST_F(Clip, UpFrontBatchesLeaveEveryOutputAsTheVertexOwnTransform) {
    constexpr uint32_t stride = 48;
    for (uint32_t v = 0; v < 6; v++)
        for (uint32_t k = 0; k < stride / 4; k++)
            wrf(kVerts + stride * v + 4 * k, k < 3 ? float(v + k) : k == 3 ? 1.0f : 0.1f * float(v) + 0.37f * float(k) - 0.9f);
    const nv2a_attr position = {kVerts, 2, 4, stride};
    struct Step {
        const char* name;
        nv2a_attr diffuse, fog, tex0;
        bool up_front;
        nv2a_attr specular = {};
    } steps[] = {
        {"colour and four-float texture", {kVerts + 16, 2, 4, stride}, {}, {kVerts + 32, 2, 4, stride}, true},
        {"the same again", {kVerts + 16, 2, 4, stride}, {}, {kVerts + 32, 2, 4, stride}, true},
        {"two-float texture", {kVerts + 16, 2, 4, stride}, {}, {kVerts + 32, 2, 2, stride}, true},
        {"no colour", {}, {}, {kVerts + 32, 2, 2, stride}, true},
        {"no colour, specular", {}, {}, {kVerts + 32, 2, 2, stride}, true, {kVerts + 20, 0, 4, stride}},
        {"four-short texture", {}, {}, {kVerts + 32, 5, 4, stride}, true},
        {"two-short texture", {}, {}, {kVerts + 32, 5, 2, stride}, true},
        {"byte colour, fog", {kVerts + 20, 0, 4, stride}, {kVerts + 24, 2, 1, stride}, {}, true},
        {"colour and four-float texture, vertex by vertex", {kVerts + 16, 2, 4, stride}, {},
         {kVerts + 32, 2, 4, stride}, false},
        {"byte colour, fog, again", {kVerts + 20, 0, 4, stride}, {kVerts + 24, 2, 1, stride}, {}, true},
        {"colour and four-float texture, again", {kVerts + 16, 2, 4, stride}, {}, {kVerts + 32, 2, 4, stride}, true},
    };
    const std::vector<uint32_t> indices = {0, 1, 2, 3, 4, 5};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (nv2a_attr& a : s_gpu.attr) a = {};
        s_gpu.attr[0] = position, s_gpu.attr[3] = step.diffuse, s_gpu.attr[4] = step.specular;
        s_gpu.attr[5] = step.fog, s_gpu.attr[9] = step.tex0;
        if (++s_vgen == 0) s_vgen = 1;
        fetch_plan plan;
        fetch_plan_build(&plan, indices.data(), static_cast<uint32_t>(indices.size()));
        sw3d_vertex_plan(&plan);
        if (step.up_front) sw3d_vertex_pretransform(indices.data(), static_cast<uint32_t>(indices.size()));
        for (uint32_t index : indices) {
            const sw_vert* cached = sw3d_vertex(index);
            sw_vert own;
            ASSERT_EQ(sw3d_transform_planned(plan, index, &own), 1);
            ASSERT_NE(cached, nullptr) << "vertex " << index;
            EXPECT_EQ(memcmp(cached->f, own.f, sizeof own.f), 0) << "vertex " << index;
        }
        sw3d_vertex_plan(nullptr);
    }
}

// --- coverage -------------------------------------------------------------------------------

TEST_F(Raster, CoverageMatchesTheReferenceOnRandomTriangles) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> in_x(-8.0f, W + 8.0f), in_y(-8.0f, H + 8.0f), huge(-1e5f, 1e5f),
        unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> grid_x(0, W), grid_y(0, H);
    for (int n = 0; n < 400; n++) {
        sw_vert v[3];
        const int kind = n % 5;
        for (int k = 0; k < 3; k++) {
            float x, y;
            switch (kind) {
                case 0: x = in_x(rng); y = in_y(rng); break;
                case 1: x = huge(rng); y = huge(rng); break;                                          // huge
                case 2: x = grid_x(rng) + 0.5f * (rng() & 1); y = grid_y(rng) + 0.5f * (rng() & 1); break;  // on centres
                default: x = in_x(rng); y = in_y(rng); break;
            }
            v[k] = vert(x, y);
        }
        if (kind == 3) {  // a sliver: the third point almost on the line of the first two
            float t = unit(rng);
            float x = v[0].f[0] + t * (v[1].f[0] - v[0].f[0]), y = v[0].f[1] + t * (v[1].f[1] - v[0].f[1]);
            v[2] = vert(x + 0.01f * unit(rng), y - 0.01f * unit(rng));
        }
        if (kind == 4) {  // long and thin
            v[1] = vert(v[0].f[0] + 200.0f * (unit(rng) - 0.5f), v[0].f[1] + 0.3f);
            v[2] = vert(v[0].f[0] + 0.2f, v[0].f[1] + 150.0f * (unit(rng) - 0.5f));
        }
        clear_surface_words();
        sw3d_tri_raster(v[0], v[1], v[2], 1, 0);
        ASSERT_EQ(drawn_mask(), reference_mask(v[0], v[1], v[2])) << "triangle " << n << " kind " << kind;
    }
}

TEST_F(Raster, SharedEdgesAreDrawnOnceAcrossATiling) {
    // Stencil counts coverage: increment per covered pixel, no colour.
    s_3d.stencil_test = 1;
    s_3d.stencil_func = 0x207;
    s_3d.stencil_zpass = 0x8507;
    s_3d.stencil_write_mask = 0xFF;
    s_3d.color_mask = 0;
    s_cb_scratch[0] = 0;
    sw3d_zbuf_clear();
    sw3d_sbuf_clear();
    // 4 x 4 cells from (4.5, 4.5) to (36.5, 36.5), each split on a diagonal:
    // every edge runs through pixel centres.
    const float x0 = 4.5f, step = 8.0f;
    for (int cy = 0; cy < 4; cy++)
        for (int cx = 0; cx < 4; cx++) {
            float l = x0 + cx * step, t = x0 + cy * step, r = l + step, b = t + step;
            if ((cx + cy) & 1) {
                sw3d_tri_raster(vert(l, t), vert(r, t), vert(r, b), 1, 0);
                sw3d_tri_raster(vert(l, t), vert(l, b), vert(r, b), 1, 0);  // the other winding
            } else {
                sw3d_tri_raster(vert(l, t), vert(r, t), vert(l, b), 1, 0);
                sw3d_tri_raster(vert(r, t), vert(r, b), vert(l, b), 1, 0);
            }
        }
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++) {
            const bool inside = x >= 4 && x <= 35 && y >= 4 && y <= 35;  // centres in [4.5, 36.5) each way
            ASSERT_EQ(s_sbuf[y * s_zbuf_w + x], inside ? 1 : 0) << x << "," << y;
        }
}

// --- bands and workers --------------------------------------------------------------------------

std::vector<std::array<sw_vert, 3>> scene() {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> px(-10.0f, W + 10.0f), py(-10.0f, H + 10.0f), z(0.0f, 1000.0f), c(0, 1);
    std::vector<std::array<sw_vert, 3>> tris;
    for (int n = 0; n < 60; n++) {
        std::array<sw_vert, 3> t;
        for (auto& v : t) v = Sw3d::vert(px(rng), py(rng), z(rng), 1.0f + c(rng), c(rng), c(rng), c(rng), 1.0f);
        tris.push_back(t);
    }
    return tris;
}

TEST_F(Raster, OneBandThreeBandsAndZeroToThreeWorkersGiveTheSameBuffers) {
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    s_3d.depth_func = 0x201;  // less
    s_cb_scratch[0] = 0xFFFFFF00u;
    const auto tris = scene();
    auto run = [&](auto&& draw) {
        clear_surface_words();
        sw3d_zbuf_clear();
        draw();
        std::vector<float> z(s_zbuf, s_zbuf + s_zbuf_w * s_zbuf_h);
        return std::make_pair(pixels(), z);
    };
    const auto one = run([&] {
        for (auto& t : tris) sw3d_tri_raster(t[0], t[1], t[2], 1, 0);
    });
    const auto three = run([&] {
        for (int band = 2; band >= 0; band--)
            for (auto& t : tris) sw3d_tri_raster(t[0], t[1], t[2], 3, band);
    });
    EXPECT_TRUE(one == three);
    uint32_t lit = 0;
    for (uint32_t p : one.first) lit += p != 0;
    EXPECT_GT(lit, W * H / 2) << "the scene covers most of the surface";
    for (int workers = 0; workers <= 3; workers++) {
        sw3d_rt_set_workers_for_tests(workers, 0.0);
        const auto threaded = run([&] {
            sw3d_jobs_begin();
            for (auto& t : tris) sw3d_tri(t[0], t[1], t[2]);
            sw3d_jobs_dispatch();
        });
        EXPECT_TRUE(one == threaded) << workers << " workers";
    }
    // Workers the runtime stopped (a shutdown, the end of a test's layout)
    // start again on the next draw.
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    const auto restarted = run([&] {
        sw3d_jobs_begin();
        for (auto& t : tris) sw3d_tri(t[0], t[1], t[2]);
        sw3d_jobs_dispatch();
    });
    EXPECT_TRUE(one == restarted);
}

TEST_F(Raster, TwoBandsDealRowsInGroupsOfEight) {
    const sw_vert a = vert(0, 0), b = vert(W, 0), c = vert(W, H), d = vert(0, H);
    sw3d_tri_raster(a, b, c, 2, 0);
    sw3d_tri_raster(a, c, d, 2, 0);
    for (uint32_t y = 0; y < 24; y++) EXPECT_EQ(px(5, y) != 0, (y / 8) % 2 == 0) << "row " << y;
}

TEST_F(Raster, WorkersHelpOnlyFromTheMinimumArea) {
    sw3d_rt_set_workers_for_tests(1, 500.0);
    // 499 pixels of area: the render thread alone counts the statistics.
    sw3d_jobs_begin();
    sw3d_tri(vert(0, 0), vert(499.0f / 24.0f, 0), vert(0, 48));
    const uint32_t before = s_3d.triangles_out;
    sw3d_jobs_dispatch();
    EXPECT_EQ(s_3d.triangles_out, before + 1);
    EXPECT_EQ(s_gpu.triangles, 0u) << "single-band road: triangles counted by the rasteriser only";
    sw3d_jobs_begin();
    sw3d_tri(vert(0, 0), vert(500.0f / 24.0f, 0), vert(0, 48));
    sw3d_jobs_dispatch();
    EXPECT_EQ(s_gpu.triangles, 1u) << "shared with the worker";
    // The areas add up over the batch: 250 + 250 reach the minimum, and what
    // follows (a degenerate triangle, a huge one) does not change that.
    sw3d_jobs_begin();
    for (int k = 0; k < 2; k++) sw3d_tri(vert(0, 0), vert(250.0f / 24.0f, 0), vert(0, 48));
    sw3d_tri(vert(0, 0), vert(0, 0), vert(0, 48));
    sw3d_tri(vert(0, 0), vert(1e30f, 0), vert(0, 1e30f));
    sw3d_jobs_dispatch();
    EXPECT_EQ(s_gpu.triangles, 5u) << "the batch of four shared with the worker";
}

// --- depth, stencil and alpha --------------------------------------------------------------------

class Tests : public Raster {
protected:
    void SetUp() override {
        Raster::SetUp();
        s_cb_scratch[0] = 5u << 8;  // depth clear 5, stencil 0
        sw3d_zbuf_clear();
        sw3d_sbuf_clear();
    }
    // A square over pixels 0..7 at depth z with colour (1, 0, 0, alpha).
    void draw(float z, float alpha = 1.0f) {
        const sw_vert a = vert(0, 0, z, 1, 1, 0, 0, alpha), b = vert(8, 0, z, 1, 1, 0, 0, alpha),
                      c = vert(8, 8, z, 1, 1, 0, 0, alpha), d = vert(0, 8, z, 1, 1, 0, 0, alpha);
        sw3d_tri_raster(a, b, c, 1, 0);
        sw3d_tri_raster(a, c, d, 1, 0);
    }
    static float zat() { return s_zbuf[2 * s_zbuf_w + 2]; }
    static uint8_t sat() { return s_sbuf[2 * s_zbuf_w + 2]; }
    uint32_t pat() { return px(2, 2); }
};

TEST_F(Tests, DepthFunctionsTable) {
    // function code: passes for a fragment less than, equal to, greater than the stored 5
    const bool table[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    const float frag[3] = {4, 5, 6};
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    for (uint32_t f = 0; f < 8; f++)
        for (int k = 0; k < 3; k++) {
            SetUp();
            s_3d.depth_test = 1;
            s_3d.depth_write = 1;
            s_3d.depth_func = 0x200 | f;
            draw(frag[k]);
            EXPECT_EQ(pat() == 0xFFFF0000u, table[f][k]) << "func " << f << " case " << k;
            EXPECT_EQ(zat(), table[f][k] ? frag[k] : 5.0f);
        }
}

TEST_F(Tests, DepthIsWrittenOnlyWithTheTestAndTheWriteBitAndColourOnlyWithItsMask) {
    const struct {
        uint32_t depth_test, depth_write, color_mask;
        float depth_after;
        bool drawn;
    } rows[] = {
        {1, 1, 0xFFFFFFFF, 4, true},
        {1, 0, 0xFFFFFFFF, 5, true},  // the test passes, the buffer keeps its depth
        {0, 1, 0xFFFFFFFF, 5, true},  // no test: no write either
        {0, 0, 0xFFFFFFFF, 5, true},
        {1, 1, 0, 4, false},  // depth only
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.depth_test << row.depth_write << " mask " << row.color_mask);
        SetUp();
        s_3d.depth_test = row.depth_test;
        s_3d.depth_write = row.depth_write;
        s_3d.depth_func = 0x207;  // always
        s_3d.color_mask = row.color_mask;
        draw(4);
        EXPECT_EQ(zat(), row.depth_after);
        EXPECT_EQ(pat() == 0xFFFF0000u, row.drawn);
    }
}

TEST_F(Tests, NotANumberDepthPassesNotEqualOnly) {
    s_3d.depth_test = 1;
    s_3d.depth_func = 0x205;
    draw(NAN);
    EXPECT_EQ(pat(), 0xFFFF0000u);
    SetUp();
    s_3d.depth_test = 1;
    s_3d.depth_func = 0x203;
    draw(NAN);
    EXPECT_EQ(pat(), 0u);
}

TEST_F(Tests, StencilFunctionsCompareReferenceWithStored) {
    // stored 5 (masked), reference 4, 5, 6: "less" means reference < stored.
    const bool table[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    // A failure that inverts, and one that keeps the stored value (such a
    // sample is dropped on its stencil byte before anything else).
    for (const uint32_t fail : {0x150Au, 0x1E00u})
        for (uint32_t f = 0; f < 8; f++)
            for (uint32_t k = 0; k < 3; k++) {
                SetUp();
                memset(s_sbuf, 0xF5, s_zbuf_w * s_zbuf_h);
                s_3d.stencil_test = 1;
                s_3d.stencil_func = 0x200 | f;
                s_3d.stencil_func_mask = 0x0F;
                s_3d.stencil_ref = 0x34 + k;
                s_3d.stencil_write_mask = 0xFF;
                s_3d.stencil_fail = fail;
                s_3d.stencil_zpass = 0x1E00;  // keep
                draw(1);
                EXPECT_EQ(pat() == 0xFFFF0000u, table[f][k]) << "func " << f << " ref " << k << " fail " << fail;
                EXPECT_EQ(sat(), table[f][k] ? 0xF5 : fail == 0x1E00u ? 0xF5 : 0x0A);
            }
}

TEST_F(Tests, CoverageStatisticIsTheSameWhenTheStencilDropsSamplesEarly) {
    // A slanted triangle: covered pixels counted with the stencil test off,
    // then with a stencil test every sample fails (kept), which draws nothing.
    const sw_vert a = vert(1.3f, 0.7f, 1, 1, 1, 0, 0), b = vert(30.6f, 5.2f, 1, 1, 1, 0, 0),
                  c = vert(9.1f, 27.9f, 1, 1, 1, 0, 0);
    uint64_t inside[2];
    for (int early = 0; early < 2; early++) {
        SetUp();
        s_3d.stencil_test = static_cast<uint32_t>(early);
        s_3d.stencil_func = 0x200;  // never
        s_3d.stencil_fail = 0x1E00;
        const uint64_t before = s_st_inside;
        sw3d_tri_raster(a, b, c, 1, 0);
        inside[early] = s_st_inside - before;
        EXPECT_EQ(px(10, 8) == 0xFFFF0000u, early == 0);
    }
    EXPECT_GT(inside[0], 200u);
    EXPECT_EQ(inside[1], inside[0]);
}

TEST_F(Tests, StencilFailuresThatKeepLeaveColourDepthAndCountUntouchedPixelByPixel) {
    // Stored bytes that differ pixel by pixel: only the pixels whose byte
    // passes (masked byte equal to the reference) are drawn, write depth and
    // are counted by a visibility test; the others keep everything.
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 8; x++) s_sbuf[y * s_zbuf_w + x] = static_cast<uint8_t>((x + y) % 3 == 0 ? 0x72 : 0x75);
    s_3d.stencil_test = 1;
    s_3d.stencil_func = 0x202;  // equal
    s_3d.stencil_func_mask = 0x0F;
    s_3d.stencil_ref = 0x02;
    s_3d.stencil_write_mask = 0xFF;
    s_3d.stencil_fail = 0x1E00;
    s_3d.stencil_zfail = 0x1E00;
    s_3d.stencil_zpass = 0x1E02;  // increment where drawn
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    s_3d.depth_func = 0x207;
    pixel_reports_clear();
    pixel_reports_count(true);
    draw(3);
    uint32_t drawn = 0;
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 8; x++) {
            const bool pass = (x + y) % 3 == 0;
            drawn += pass;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(px(x, y) == 0xFFFF0000u, pass);
            EXPECT_EQ(s_zbuf[y * s_zbuf_w + x], pass ? 3.0f : 5.0f);
            EXPECT_EQ(s_sbuf[y * s_zbuf_w + x], pass ? 0x73 : 0x75);
        }
    EXPECT_EQ(pixel_reports_value(), drawn);
    pixel_reports_count(false);
}

TEST_F(Tests, RunsOfStencilBytesThatStayAreDroppedLikeEachSample) {
    // Equal to 1 (0 and 3 fail: the runs are of 0) and not equal to 0 (the
    // runs are of the first failing byte, 0 too), then equal to 0 (runs of
    // 1); failures zeroed (0 stays) or inverted (no byte stays, so no
    // sample is dropped on its byte and no run at once), through a write mask.
    constexpr uint32_t kKeep = 0x1E00, kZero = 0, kInvert = 0x150A;
    const struct {
        uint32_t func, ref, fail, write_mask;
        bool runs;  // runs of eight dropped at once
    } tests[] = {{0x202, 1, kKeep, 0xFF, true},  {0x205, 0, kKeep, 0xFF, true},  {0x202, 0, kKeep, 0xFF, true},
                 {0x205, 0, kZero, 0xFF, true},  {0x202, 1, kZero, 0xFE, true},  {0x202, 1, kInvert, 0x0F, false}};
    for (const auto& t : tests) {
        SCOPED_TRACE(testing::Message() << "func " << std::hex << t.func << " ref " << t.ref << " fail " << t.fail
                                        << " mask " << t.write_mask);
        SetUp();
        std::mt19937 rng(t.func + t.ref + t.fail);
        std::vector<uint8_t> before(W * H);
        // Runs of 0 to 20 equal bytes, of 0, 1 or 3.
        for (uint32_t i = 0; i < W * H;) {
            const uint8_t v = "\0\1\3"[rng() % 3];
            for (uint32_t n = rng() % 21; n-- && i < W * H;) before[i++] = v;
        }
        for (uint32_t i = 0; i < W * H; i++) s_sbuf[i / W * s_zbuf_w + i % W] = before[i];
        s_3d.stencil_test = 1, s_3d.stencil_func = t.func, s_3d.stencil_ref = t.ref, s_3d.stencil_func_mask = 0xFF;
        s_3d.stencil_write_mask = t.write_mask, s_3d.stencil_fail = t.fail, s_3d.stencil_zfail = kKeep;
        s_3d.stencil_zpass = 0x1E02;
        // Two triangles over the surface but its first column and last two.
        sw3d_tri_raster(vert(1, 0), vert(62, 0), vert(62, H), 1, 0);
        sw3d_tri_raster(vert(1, 0), vert(62, H), vert(1, H), 1, 0);
        uint64_t drawn = 0;
        for (uint32_t i = 0; i < W * H; i++) {
            const uint32_t x = i % W;
            const uint8_t b = before[i];
            const bool inside = x >= 1 && x < 62;
            const bool passes = inside && (t.func == 0x202 ? b == t.ref : b != t.ref);
            const uint8_t op = passes ? b + 1 : !inside || t.fail == kKeep ? b : t.fail == kZero ? 0 : ~b;
            drawn += passes;
            ASSERT_EQ(px(x, i / W), passes ? 0xFFFFFFFFu : 0u) << "pixel " << i;
            ASSERT_EQ(s_sbuf[i / W * s_zbuf_w + x], ((op ^ b) & t.write_mask) ^ b) << "pixel " << i;
        }
        EXPECT_EQ(s_st_shaded, drawn);
        EXPECT_EQ(s_st_inside, 61u * H);
        // Which road dropped them: eight at once, or each on its own.
        if (t.runs) {
            EXPECT_GT(s_st_skipped, 0u);
        } else {
            EXPECT_EQ(s_st_skipped, 0u);
        }
    }
}

// A run of bytes whose samples are dropped eight at once ends at the one
// byte that passes, wherever it lies in the row: at the covered run's first
// and last column too, and at each place of an eight.
TEST_F(Tests, TheOneStencilByteThatPassesInARunIsDrawnAtEveryColumn) {
    for (uint32_t column = 1; column < 62; column++) {
        SCOPED_TRACE(testing::Message() << "column " << column);
        SetUp();
        for (uint32_t y = 0; y < H; y++) s_sbuf[y * s_zbuf_w + column] = 1;
        s_3d.stencil_test = 1, s_3d.stencil_func = 0x202, s_3d.stencil_ref = 1, s_3d.stencil_func_mask = 0xFF;
        s_3d.stencil_write_mask = 0xFF, s_3d.stencil_fail = 0x1E00, s_3d.stencil_zfail = 0x1E00;
        s_3d.stencil_zpass = 0x1E00;
        sw3d_tri_raster(vert(1, 0), vert(62, 0), vert(62, H), 1, 0);
        sw3d_tri_raster(vert(1, 0), vert(62, H), vert(1, H), 1, 0);
        uint32_t drawn = 0;
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < W; x++) {
                const bool passes = x == column;
                drawn += passes;
                ASSERT_EQ(px(x, y), passes ? 0xFFFFFFFFu : 0u) << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(drawn, H);
        EXPECT_EQ(s_st_shaded, H);
        EXPECT_GT(s_st_skipped, 0u);
    }
}

TEST_F(Tests, StencilOperationsTable) {
    struct Row {
        uint32_t op;
        uint8_t before, ref, mask, after;
    } rows[] = {
        {0, 0x77, 0, 0xFF, 0},          {0x150A, 0x0F, 0, 0xFF, 0xF0},   {0x1E01, 0x00, 0x42, 0xFF, 0x42},
        {0x1E02, 254, 0, 0xFF, 255},     {0x1E02, 255, 0, 0xFF, 255},     {0x1E03, 0, 0, 0xFF, 0},
        {0x1E03, 9, 0, 0xFF, 8},         {0x8507, 255, 0, 0xFF, 0},       {0x8508, 0, 0, 0xFF, 255},
        {0x1E00, 0x33, 0x11, 0xFF, 0x33}, {0x1E01, 0xA5, 0x3C, 0x0F, 0xAC},
    };
    for (const Row& r : rows) {
        SetUp();
        memset(s_sbuf, r.before, s_zbuf_w * s_zbuf_h);
        s_3d.stencil_test = 1;
        s_3d.stencil_func = 0x207;
        s_3d.stencil_ref = r.ref;
        s_3d.stencil_write_mask = r.mask;
        s_3d.stencil_zpass = r.op;
        draw(1);
        EXPECT_EQ(sat(), r.after) << std::hex << "op " << r.op << " before " << int(r.before);
    }
}

TEST_F(Tests, DepthFailureAppliesTheDepthFailOperation) {
    s_3d.stencil_test = 1;
    s_3d.stencil_func = 0x207;
    s_3d.stencil_write_mask = 0xFF;
    s_3d.stencil_zfail = 0x1E02;
    s_3d.stencil_zpass = 0x1E03;
    s_3d.depth_test = 1;
    s_3d.depth_func = 0x201;
    draw(7);  // 7 < 5 fails
    EXPECT_EQ(sat(), 1);
    EXPECT_EQ(pat(), 0u);
}

TEST_F(Tests, AlphaFailureAfterDepthAndStencilKeepsTheStencilButWritesNothingElse) {
    s_3d.stencil_test = 1;
    s_3d.stencil_func = 0x207;
    s_3d.stencil_write_mask = 0xFF;
    s_3d.stencil_zpass = 0x1E02;
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    s_3d.depth_func = 0x201;
    s_3d.alpha_test = 1;
    s_3d.alpha_func = 0x204;  // greater
    s_3d.alpha_ref = 200;
    draw(1, 0.5f);
    EXPECT_EQ(sat(), 1);
    EXPECT_EQ(zat(), 5.0f);
    EXPECT_EQ(pat(), 0u);
}

TEST_F(Tests, HalfAlphaPassesGreaterThan127) {
    s_3d.alpha_test = 1;
    s_3d.alpha_func = 0x204;
    s_3d.alpha_ref = 127;
    draw(1, 0.5f);
    EXPECT_EQ(pat() & 0x00FFFFFF, 0x00FF0000u);
}

TEST_F(Tests, MissingOrTooSmallDepthBufferDrawsNothing) {
    s_3d.depth_test = 1;
    s_3d.depth_func = 0x207;
    const uint32_t w = s_zbuf_w;
    s_zbuf_w = 4;  // smaller than the triangle's box
    draw(1);
    s_zbuf_w = w;
    EXPECT_EQ(pat(), 0u);
    surface_clears_reset_for_tests();
    draw(1);
    EXPECT_EQ(pat(), 0u);
}

TEST_F(Tests, TwoBytePixelStoresR5G6B5) {
    surface(W, H, 2);
    const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    put_pixel3d(2, 3, 3, c, true);
    EXPECT_EQ(rd16(kSurface + 3 * s_gpu.color_pitch + 6), 0xFC00);
}

TEST_F(Tests, PitchThatIsNotFourOrTwoPixelsWideDrawsNothing) {
    s_gpu.clip_w = 320;
    s_gpu.color_pitch = 2560;  // 8 bytes per pixel
    draw(1);
    s_gpu.clip_w = 640;
    s_gpu.color_pitch = 100;  // pitch below the clip width: estimate 0
    draw(1);
    s_gpu.clip_w = 0;  // no clip at all
    draw(1);
    s_gpu.clip_w = W;
    s_gpu.color_pitch = 4 * W;
    EXPECT_EQ(pat(), 0u);
}

TEST_F(Tests, CullingDropsTheChosenFace) {
    s_3d.cull_enable = 1;
    s_3d.front_face = 0x901;  // counter-clockwise front
    s_3d.cull_face = 0x405;   // back
    // Positive area in screen space (y down): (0,0) (8,0) (8,8).
    sw3d_tri_raster(vert(0, 0), vert(8, 0), vert(8, 8), 1, 0);
    const uint32_t culled = s_3d.triangles_culled;
    sw3d_tri_raster(vert(0, 0), vert(8, 8), vert(8, 0), 1, 0);
    EXPECT_EQ(s_3d.triangles_culled - culled + culled, 1u);
    s_3d.cull_face = 0x408;
    sw3d_tri_raster(vert(0, 0), vert(8, 0), vert(8, 8), 1, 0);
    EXPECT_EQ(s_3d.triangles_culled, 2u);
}

// --- triangles of one colour --------------------------------------------------------------

// Triangles whose pixel inputs are the same everywhere are coloured once and
// written through the kept blend of each old value: the buffers and the
// statistics must be those of the per-pixel road, state by state.
class Flat : public Tests {
public:
    std::vector<uint32_t> texels_ = {0x80FF4020u, 0x4010C0F0u, 0xFF808080u, 0x20E01060u};
    struct Case {
        const char* name;
        uint32_t bpp;
        void (*set)(Flat&);
        // Texture coordinates that differ from corner to corner, and the
        // triangles then coloured once.
        bool spread = false;
        uint32_t flat = 3;
        // Whether the flat triangles' rows are written as whole covered runs
        // (no sample reads or writes the stencil or the depth).
        bool spans = true;
        // Old values all 0, the kept pair's own before its first blend.
        bool cleared = false;
    };
    struct Result {
        std::vector<uint32_t> colour;
        std::vector<float> depth;
        std::vector<uint8_t> stencil;
        uint64_t inside, shaded, spans;
        uint32_t written3d, written, bl_px;
        double bl_sum[4];
    };
    void texture(bool bilinear, uint32_t size = 2, uint32_t wrap = 3) {
        sw_stage& s = s_stage[0];
        s = {};
        s.tex = {0x80400000u, size, size, 4 * size, 0x12, wrap, wrap, 1};
        s.enabled = 1;
        s.bilinear = bilinear;
        s.mode = 1;
        s.texture = texels_.data();
        s_tex_used[0] = 1;
    }
    static void blend(uint32_t src, uint32_t dst, uint32_t equation) {
        s_gpu.blend_enable = 1, s_gpu.blend_src = src, s_gpu.blend_dst = dst, s_3d.blend_eq = equation;
    }
    static void combiners() {
        s_3d.combiners_set = 1;
        sw3d_setup_constants();
        combiner_decode(&s_cp);
    }
    // Spare 0 = diffuse x factor 0 + specular, then x texture 0; the final
    // combiner passes spare 0.
    void two_stages() {
        texture(false);
        s_3d.combiner_control = 2;
        s_3d.color_icw[0] = 0x04010520u, s_3d.alpha_icw[0] = 0x14111520u;
        s_3d.color_ocw[0] = 0xC00u, s_3d.alpha_ocw[0] = 0xC00u;
        s_3d.color_icw[1] = 0x0C080000u, s_3d.alpha_icw[1] = 0x1C180000u;
        s_3d.color_ocw[1] = 0xC0u, s_3d.alpha_ocw[1] = 0xC0u;
        s_3d.factor0[0] = 0x80402010u;
        s_3d.final_cw0 = 0x0000000Cu, s_3d.final_cw1 = 0x1C00u;
        combiners();
    }
    // A vertex at (x, y, z) with w = 1 (or `w`) and the same inputs as every
    // other; with `spread_`, texture coordinates of its place.
    bool spread_ = false;
    sw_vert corner(float x, float y, float z, float w = 1.0f) const {
        sw_vert v = vert(x, y, z, w, 0.25f, 0.5f, 0.75f, 0.625f);
        const float rest[] = {0.1f, 0.2f, 0.3f, 0.6f, 0.3f, 0.5f, 1.5f, 0.0f, 1.0f};
        for (int k = 0; k < 9; k++) v.f[8 + k] = rest[k];
        if (spread_) v.f[13] = x / 7 - 3, v.f[14] = y / 5 - 4, v.f[16] = y / 9;
        return v;
    }
    // The triangles drawn by `bands` bands (more than one: the raster
    // workers' road, which keeps no statistics).
    Result run(const Case& c, bool flat, int bands = 1) {
        SetUp();
        sw3d_flat_shading_for_tests(flat);
        surface(W, H, c.bpp);
        // Old values in runs of equal ones, so that kept blends are reused and replaced.
        for (uint32_t i = 0; i < W * H * c.bpp / 4; i++)
            wr32(kSurface + 4 * i, c.cleared ? 0 : 0x30507090u + 0x01F2E3D4u * (i / 5 % 7));
        for (uint32_t i = 0; i < s_zbuf_w * s_zbuf_h; i++) s_sbuf[i] = static_cast<uint8_t>(i % 3);
        memset(s_attr_need, 1, sizeof s_attr_need);
        spread_ = c.spread;
        c.set(*this);
        // Two flat triangles, one flat with a sloping depth, one with w = 2 and
        // one whose colour varies (both coloured per pixel on either road).
        sw_vert a = corner(5, 30, 4), b = corner(25, 47, 4), d = corner(60, 44, 4);
        b.f[4] = 0.9f;
        for (int band = 0; band < bands; band++) {
            sw3d_tri_raster(corner(1, 1, 4), corner(40, 3, 4), corner(30, 30, 4), bands, band);
            sw3d_tri_raster(corner(1, 1, 4), corner(30, 30, 4), corner(2, 44, 4), bands, band);
            sw3d_tri_raster(corner(20, 5, 3), corner(63, 20, 7), corner(35, 47, 5), bands, band);
            sw3d_tri_raster(corner(50, 2, 4, 2.0f), corner(63, 30, 4, 2.0f), corner(44, 40, 4, 2.0f), bands, band);
            sw3d_tri_raster(a, b, d, bands, band);
        }
        Result r;
        for (uint32_t i = 0; i < W * H * c.bpp / 4; i++) r.colour.push_back(rd32(kSurface + 4 * i));
        r.depth.assign(s_zbuf, s_zbuf + s_zbuf_w * s_zbuf_h);
        r.stencil.assign(s_sbuf, s_sbuf + s_zbuf_w * s_zbuf_h);
        r.inside = s_st_inside, r.shaded = s_st_shaded, r.spans = s_st_span;
        r.written3d = s_3d.pixels_written, r.written = s_gpu.pixels_written, r.bl_px = s_bl_px;
        for (int k = 0; k < 4; k++) r.bl_sum[k] = s_bl_sum[k];
        return r;
    }
};

TEST_F(Flat, TheSameBuffersAndStatisticsAsColouringEachPixel) {
    const Case cases[] = {
        {"no blend", 4, [](Flat&) {}},
        {"source alpha over", 4,
         [](Flat&) {
             blend(0x302, 0x303, 0x8006);
         }},
        {"destination colour, subtracted", 4,
         [](Flat&) { blend(0x306, 1, 0x800A); }},
        {"constant by inverse destination alpha, reversed", 4,
         [](Flat&) {
             blend(0x8001, 0x305, 0x800B);
             s_3d.blend_color = 0x40C08020u;
         }},
        {"saturate, minimum", 4,
         [](Flat&) { blend(0x308, 1, 0x8007); }},
        {"blend into green and alpha only", 4,
         [](Flat&) {
             blend(0x302, 0x303, 0x8006);
             s_3d.color_mask = 0x01000100u;
         }},
        {"blend on R5G6B5", 2,
         [](Flat&) {
             blend(0x302, 0x303, 0x8006);
         }},
        {"source alpha over a cleared surface", 4, [](Flat&) { blend(0x302, 0x303, 0x8006); }, false, 3, true, true},
        {"blend on a cleared R5G6B5", 2, [](Flat&) { blend(0x302, 0x303, 0x8006); }, false, 3, true, true},
        {"alpha test passes", 4, [](Flat&) { s_3d.alpha_test = 1, s_3d.alpha_func = 0x204, s_3d.alpha_ref = 0x9F; }},
        {"alpha test fails", 4, [](Flat&) { s_3d.alpha_test = 1, s_3d.alpha_func = 0x204, s_3d.alpha_ref = 0xA0; }},
        {"depth less with writes", 4,
         [](Flat&) { s_3d.depth_test = 1, s_3d.depth_func = 0x201, s_3d.depth_write = 1; }, false, 3, false},
        {"depth always with writes", 4,
         [](Flat&) { s_3d.depth_test = 1, s_3d.depth_func = 0x207, s_3d.depth_write = 1; }, false, 3, false},
        {"depth less, no writes", 4, [](Flat&) { s_3d.depth_test = 1, s_3d.depth_func = 0x201; }, false, 3, false},
        {"depth always, no writes", 4, [](Flat&) { s_3d.depth_test = 1, s_3d.depth_func = 0x207; }},
        {"stencil equal 1, incremented", 4,
         [](Flat&) {
             s_3d.stencil_test = 1, s_3d.stencil_func = 0x202, s_3d.stencil_ref = 1, s_3d.stencil_func_mask = 0xFF;
             s_3d.stencil_write_mask = 0xFF, s_3d.stencil_fail = 0x1E00, s_3d.stencil_zfail = 0x1E00;
             s_3d.stencil_zpass = 0x1E02;
         },
         false, 3, false},
        {"stencil failures zeroed", 4,
         [](Flat&) {
             s_3d.stencil_test = 1, s_3d.stencil_func = 0x202, s_3d.stencil_ref = 1, s_3d.stencil_func_mask = 0xFF;
             s_3d.stencil_write_mask = 0xFF, s_3d.stencil_fail = 0, s_3d.stencil_zfail = 0x1E00;
             s_3d.stencil_zpass = 0x1E00;
         },
         false, 3, false},
        {"texture, no combiners", 4, [](Flat& f) { f.texture(false); }},
        {"texture, coordinates across", 4, [](Flat& f) { f.texture(false); }, true, 0},
        {"1 x 1 texture clamped, coordinates across", 4, [](Flat& f) { f.texture(false, 1); }, true},
        {"1 x 1 texture wrapped, bilinear, coordinates across", 4, [](Flat& f) { f.texture(true, 1, 1); }, true},
        {"1 x 1 texture mirrored, coordinates across, blended", 4,
         [](Flat& f) {
             f.texture(false, 1, 2);
             blend(0x302, 0x303, 0x8006);
         },
         true},
        {"coordinates passed through, across", 4,
         [](Flat& f) {
             f.texture(false, 1);
             s_stage[0].mode = 4;
         },
         true, 0},
        {"a stage of mode 0, coordinates across", 4,
         [](Flat& f) {
             f.texture(false);
             s_stage[0].mode = 0;
         },
         true},
        {"a stage switched off, coordinates across", 4,
         [](Flat& f) {
             f.texture(false);
             s_stage[0].enabled = 0;
         },
         true},
        {"coordinates of a stage not sampled, across", 4,
         [](Flat& f) {
             f.texture(false);
             s_tex_used[0] = 0;
         },
         true},
        {"bilinear texture, blended", 4,
         [](Flat& f) {
             f.texture(true);
             blend(0x302, 0x303, 0x8006);
         }},
        // Spare 0 = texture 0 x diffuse (A.B), the final combiner fogging it.
        {"texture times diffuse, fogged", 4,
         [](Flat& f) {
             f.texture(false);
             s_3d.combiner_control = 1;
             s_3d.color_icw[0] = 0x08040000u, s_3d.alpha_icw[0] = 0x18140000u;
             s_3d.color_ocw[0] = 0xC0u, s_3d.alpha_ocw[0] = 0xC0u;
             s_3d.final_cw0 = 0x130C0300u, s_3d.final_cw1 = 0x1C00u;
             s_3d.fog_enable = 1, s_3d.fog_mode = 0x2601, s_3d.fog_params[0] = 1.0f, s_3d.fog_params[1] = 1.0f;
             s_3d.fog_color = 0x00FF8040u;
             combiners();
         }},
        {"two general stages, blended", 4,
         [](Flat& f) {
             blend(0x302, 0x303, 0x8006);
             f.two_stages();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result each = run(c, false);
        EXPECT_EQ(s_st_flat, 0u);
        EXPECT_EQ(each.spans, 0u);
        const Result flat = run(c, true);
        EXPECT_EQ(s_st_flat, c.flat) << "the flat triangles coloured once";
        // Which road drew them: their rows whole, or sample by sample.
        if (c.spans && c.flat) {
            EXPECT_GT(flat.spans, 0u) << "no row written whole";
        } else {
            EXPECT_EQ(flat.spans, 0u) << "rows written whole";
        }
        // The raster workers' bands, on either road.
        for (const bool banded_flat : {false, true}) {
            SCOPED_TRACE(banded_flat ? "two bands, flat" : "two bands, per pixel");
            const Result banded = run(c, banded_flat, 2);
            EXPECT_EQ(banded.colour, each.colour);
            EXPECT_EQ(banded.depth, each.depth);
            EXPECT_EQ(banded.stencil, each.stencil);
        }
        EXPECT_EQ(flat.colour, each.colour);
        EXPECT_EQ(flat.depth, each.depth);
        EXPECT_EQ(flat.stencil, each.stencil);
        EXPECT_EQ(flat.inside, each.inside);
        EXPECT_EQ(flat.shaded, each.shaded);
        EXPECT_EQ(flat.written3d, each.written3d);
        EXPECT_EQ(flat.written, each.written);
        EXPECT_EQ(flat.bl_px, each.bl_px);
        for (int k = 0; k < 4; k++) EXPECT_EQ(flat.bl_sum[k], each.bl_sum[k]) << "component " << k;
        EXPECT_GT(each.shaded, 0u);
    }
}

TEST_F(Flat, PixelDumpsAndCornersThatDifferColourEachPixel) {
    two_stages();
    memset(s_attr_need, 1, sizeof s_attr_need);
    sw3d_tri_raster(corner(1, 1, 4), corner(40, 3, 4), corner(30, 30, 4), 1, 0);
    EXPECT_EQ(s_st_flat, 1u);
    // Inputs the combiner does not read may differ, coordinates of a stage not sampled too.
    sw_vert b = corner(40, 3, 4);
    b.f[8] = 0.9f;
    b.f[20] = -0.0f;
    s_attr_need[4] = 0;
    sw3d_tri_raster(corner(1, 1, 4), b, corner(30, 30, 4), 1, 0);
    EXPECT_EQ(s_st_flat, 2u);
    s_attr_need[4] = 1;
    sw3d_tri_raster(corner(1, 1, 4), b, corner(30, 30, 4), 1, 0);
    b = corner(40, 3, 4);
    b.f[4] = std::nextafter(b.f[4], 1.0f);  // one bit apart
    sw3d_tri_raster(corner(1, 1, 4), b, corner(30, 30, 4), 1, 0);
    b = corner(40, 3, 4, 1.5f);
    sw3d_tri_raster(corner(1, 1, 4), b, corner(30, 30, 4), 1, 0);
    sw_vert inf[3] = {corner(1, 1, 4), corner(40, 3, 4), corner(30, 30, 4)};
    for (sw_vert& v : inf) v.f[5] = INFINITY;
    sw3d_tri_raster(inf[0], inf[1], inf[2], 1, 0);
    s_diag_px.store(1);
    sw3d_tri_raster(corner(1, 1, 4), corner(40, 3, 4), corner(30, 30, 4), 1, 0);
    EXPECT_EQ(s_diag_px.load(), 0) << "the dump taken by the first pixel coloured";
    EXPECT_EQ(s_st_flat, 2u);
}

// --- big-triangle log -----------------------------------------------------------------------

class BigTri : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(400, 400);
        need_colour();
        mk_setenv("VAVODO_BIGTRI", "1");
        mk_env_reset_for_tests();
        s_3d.batch_number = 20001;
        // Depth testing without a depth buffer: the triangle is logged, then not drawn.
        s_3d.depth_test = 1;
    }
    void TearDown() override {
        mk_setenv("VAVODO_BIGTRI", nullptr);
        mk_env_reset_for_tests();
        Sw3d::TearDown();
    }
    static std::string run(float right, float bottom, int times = 1, int bands = 1, int band = 0) {
        const sw_vert a = vert(0, 0, 1, 2, 0.25f, 0.5f, 0.75f, 1.0f), b = vert(right, 0, 2, 1),
                      c = vert(0, bottom, 3, 0.5f);
        testing::internal::CaptureStderr();
        for (int i = 0; i < times; i++) sw3d_tri_raster(a, b, c, bands, band);
        return testing::internal::GetCapturedStderr();
    }
    static size_t lines(const std::string& log) {
        size_t n = 0;
        for (size_t at = log.find("[BIGTRI]"); at != std::string::npos; at = log.find("[BIGTRI]", at + 1)) n++;
        return n;
    }
};

TEST_F(BigTri, ABigBoxLateInTheRunLogsTheVerticesAndTheState) {
    s_gpu.prim = 5;
    s_gpu.index_count = 3;
    s_gpu.blend_enable = 1;
    s_gpu.blend_src = 0x302;
    s_gpu.blend_dst = 0x303;
    s_3d.blend_eq = 0x8006;
    s_3d.depth_func = 0x203;
    s_3d.depth_write = 1;
    s_3d.color_icw[0] = 0x08200000u;
    s_3d.final_cw0 = 0x0C;
    s_tex_reg[0] = 0x00100000u;
    s_tex_reg[1] = 0x00000629u;
    s_tex_reg[3] = 0x40000000u;
    s_3d.stencil_func = 0x207;
    s_3d.stencil_ref = 1;
    s_3d.stencil_func_mask = 0xFF;
    s_3d.stencil_write_mask = 0x0F;
    s_3d.stencil_fail = 0x1E00;
    s_3d.stencil_zfail = 0x1E01;
    s_3d.stencil_zpass = 0x1E02;
    s_3d.alpha_test = 1;
    s_3d.alpha_func = 0x204;
    s_3d.alpha_ref = 128;
    EXPECT_EQ(run(400, 400),
              "  [BIGTRI] batch 20001 prim 5 n 3 (0,0 z1 w2.000)(400,0 z2 w1.000)(0,400 z3 w0.500) blend 1 302/303 eq "
              "8006 cmask 01010101 z 1/203/1 st 0 comb 08200000 cw0 0000000C t0 00100000 fmt 06 en 1 D0 0.25 0.50 "
              "0.75 1.00 stf 207 ref 1 m FF wm F ops 1E00/1E01/1E02 at 1 204/128\n");
    EXPECT_EQ(px(10, 10), 0u) << "no depth buffer: not drawn";
}

TEST_F(BigTri, OnlyBoxesAbove120000PixelsFromBatch20001OnTheRenderThread) {
    struct Row {
        uint32_t batch;
        float right, bottom;
        int bands, band;
        size_t want;
    } rows[] = {
        {20001, 400, 400, 1, 0, 1}, {20000, 400, 400, 1, 0, 0}, {90000, 400, 400, 1, 0, 1},
        {20001, 400, 300, 1, 0, 0},  // exactly 120000
        {20001, 400, 301, 1, 0, 1}, {20001, 400, 400, 3, 0, 1}, {20001, 400, 400, 3, 2, 0},
        {20001, 900, 900, 1, 0, 1},  // the box is cut to the surface first
        {20001, 200, 200, 1, 0, 0},
    };
    for (const Row& r : rows) {
        s_3d.batch_number = r.batch;
        EXPECT_EQ(lines(run(r.right, r.bottom, 1, r.bands, r.band)), r.want)
            << r.batch << " " << r.right << "x" << r.bottom << " band " << r.band << "/" << r.bands;
    }
    mk_setenv("VAVODO_BIGTRI", nullptr);
    mk_env_reset_for_tests();
    EXPECT_EQ(lines(run(400, 400)), 0u) << "switch off";
}

TEST_F(BigTri, TheFirstTwelveOfEveryFourThousand) {
    EXPECT_EQ(lines(run(400, 400, 4013)), 24u) << "uses 0-11 and 4000-4011";
}

}  // namespace
