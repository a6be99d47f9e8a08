// Attribute fetch in every NV2A type, inline bounds, and the vertex workers
// of the processor transform road.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sw3d_test_util.h"
#include "gpu/nv2a_diag.h"
#include "runtime/runtime_threads.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

class Fetch : public Sw3d {};

TEST_F(Fetch, TypesTable) {
    const uint32_t at = kVerts;
    // Bytes at kVerts: 10 20 30 40 | -2 as int16, 32767 | 1.5f, -2.5f | packed 11:11:10
    wr8(at, 10);
    wr8(at + 1, 20);
    wr8(at + 2, 30);
    wr8(at + 3, 40);
    struct Row {
        uint32_t type, size, offset;
        std::array<float, 4> want;
        int ok;
    };
    wr16(at + 4, static_cast<uint16_t>(-2));
    wr16(at + 6, 32767);
    wrf(at + 8, 1.5f);
    wrf(at + 12, -2.5f);
    wr32(at + 16, 0x400u | (0x3FFu << 11) | (0x200u << 22));  // x = -1024, y = 1023, z = -512
    wr16(at + 20, static_cast<uint16_t>(-32768));
    wr16(at + 22, static_cast<uint16_t>(-32767));
    const Row rows[] = {
        {0, 4, at, {30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 40 / 255.0f}, 1},
        {0, 3, at, {30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 40 / 255.0f}, 1},  // alpha from byte 3 anyway
        {1, 2, at + 4, {-2 / 32767.0f, 1.0f, 0, 1}, 1},
        {5, 2, at + 4, {-2, 32767, 0, 1}, 1},
        {1, 2, at + 20, {-1.0f, -1.0f, 0, 1}, 1},  // the most negative short is -1 too, never below
        {5, 2, at + 20, {-32768, -32767, 0, 1}, 1},
        {2, 2, at + 8, {1.5f, -2.5f, 0, 1}, 1},
        {2, 1, at + 8, {1.5f, 0, 0, 1}, 1},
        {4, 3, at, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}, 1},
        {6, 3, at + 16, {-1024 / 1023.0f, 1.0f, -512 / 511.0f, 1}, 1},
        {3, 4, at, {0, 0, 0, 1}, 0},
        {7, 4, at, {0, 0, 0, 1}, 0},
        {9, 4, at, {0, 0, 0, 1}, 0},
        {2, 0, at, {0, 0, 0, 1}, 0},  // no components
    };
    for (const Row& r : rows) {
        nv2a_attr a{r.offset, r.type, r.size, 32};
        float out[4];
        EXPECT_EQ(fetch_attr(a, 0, out), r.ok) << "type " << r.type;
        EXPECT_EQ((std::array<float, 4>{out[0], out[1], out[2], out[3]}), r.want) << "type " << r.type << " size " << r.size;
    }
    float out[4];
    EXPECT_EQ(fetch_attr(nv2a_attr{at, 2, 4, 0}, 0, out), 0) << "no stride";
    EXPECT_EQ(fetch_attr(nv2a_attr{0, 2, 4, 16}, 0, out), 0) << "offset 0 outside inline data";
}

TEST_F(Fetch, ArraysOutsideMappedMemoryFailWithoutReading) {
    float out[4];
    // Far outside every mapped region, and a vertex whose last component
    // would lie past the end of the contiguous window.
    EXPECT_EQ(fetch_attr(nv2a_attr{0xA0000000u, 2, 4, 16}, 0, out), 0);
    EXPECT_EQ((std::array<float, 4>{out[0], out[1], out[2], out[3]}), (std::array<float, 4>{0, 0, 0, 1}));
    // The window (with its high area) ends at 0x88000000.
    EXPECT_EQ(fetch_attr(nv2a_attr{0x87FFFFF4u, 2, 4, 16}, 0, out), 0) << "straddles the end";
    EXPECT_EQ(fetch_attr(nv2a_attr{0x87FFFFF4u, 2, 3, 16}, 0, out), 1) << "12 bytes still fit";
    EXPECT_EQ(fetch_attr(nv2a_attr{0xFFFFFFF8u, 2, 4, 16}, 0, out), 0) << "runs past 4 GB";
}

TEST_F(Fetch, InlineBoundsAndOffsetZero) {
    s_gpu.inline_source = 1;
    s_gpu.inline_count = 8;  // 32 bytes
    const float one = 1.0f;
    memcpy(&s_gpu.inline_words[4], &one, 4);
    float out[4];
    // index 1 x stride 16 + offset 0 + 4 = 20 <= 32: read (offset 0 is fine inline).
    EXPECT_EQ(fetch_attr(nv2a_attr{0, 2, 4, 16}, 1, out), 1);
    EXPECT_EQ(out[0], 1.0f);
    // index 1 x 16 + 13 + 4 = 33 > 32: refused.
    EXPECT_EQ(fetch_attr(nv2a_attr{13, 2, 1, 16}, 1, out), 0);
    EXPECT_EQ(fetch_attr(nv2a_attr{12, 2, 1, 16}, 1, out), 1);
    // A component past the end of the inline array reads zero, never outside it.
    s_gpu.inline_count = NV2A_BUF_MAX;
    EXPECT_EQ(fetch_attr(nv2a_attr{4 * NV2A_BUF_MAX - 4, 2, 4, 4}, 0, out), 1);
    EXPECT_EQ(out[1], 0.0f);
}

// A draw's fetch plan gives fetch_attr's floats, bit for bit, for every
// index of the draw: in place where the whole span is mapped, checked per
// vertex where it is not (an array running off the end of memory, past
// 4 GB, or inline data), and defaults for attributes that fetch nothing.
TEST_F(Fetch, PlanGivesFetchAttrsValuesForEveryIndexOfTheDraw) {
    for (uint32_t i = 0; i < 256; i++) wr32(kVerts + 4 * i, i * 0x9E3779B9u ^ 0x7FC00001u * (i % 5 == 0));
    for (uint32_t i = 0; i < 64; i++) s_gpu.inline_words[i] = i * 0x01020304u;
    struct Row {
        nv2a_attr a;
        uint32_t inline_source, inline_count;
        uint8_t how;
    } rows[] = {
        {{kVerts, 0, 4, 12}, 0, 0, fetch_plan::IN_PLACE},
        {{kVerts + 1, 1, 3, 10}, 0, 0, fetch_plan::IN_PLACE},
        {{kVerts + 2, 2, 4, 20}, 0, 0, fetch_plan::IN_PLACE},
        {{kVerts, 2, 7, 36}, 0, 0, fetch_plan::IN_PLACE},  // more than four components read four
        {{kVerts + 3, 4, 2, 5}, 0, 0, fetch_plan::IN_PLACE},
        {{kVerts, 5, 4, 8}, 0, 0, fetch_plan::IN_PLACE},
        {{kVerts + 6, 6, 3, 4}, 0, 0, fetch_plan::IN_PLACE},
        {{kVerts, 3, 4, 16}, 0, 0, fetch_plan::DEFAULTS},
        {{kVerts, 8, 4, 16}, 0, 0, fetch_plan::DEFAULTS},
        {{kVerts, 2, 0, 16}, 0, 0, fetch_plan::DEFAULTS},
        {{kVerts, 2, 4, 0}, 0, 0, fetch_plan::DEFAULTS},
        {{0, 2, 4, 16}, 0, 0, fetch_plan::DEFAULTS},
        {{0x87FFFF00u, 2, 4, 16}, 0, 0, fetch_plan::CHECKED_EACH},  // the last indices run off the window
        {{0xFFFFFF00u, 2, 2, 16}, 0, 0, fetch_plan::CHECKED_EACH},  // and past 4 GB, where addresses wrap
        {{0, 2, 4, 16}, 1, 40, fetch_plan::CHECKED_EACH},           // inline: bounds per vertex
        {{6, 0, 4, 12}, 1, 64, fetch_plan::CHECKED_EACH},
    };
    const uint32_t indices[] = {3, 0, 17, 9, 17, 15, 1, 12};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.a.type << " size " << r.a.size << " offset " << std::hex
                                        << r.a.offset << " inline " << r.inline_source);
        for (nv2a_attr& a : s_gpu.attr) a = {};
        s_gpu.attr[9] = r.a;
        s_gpu.inline_source = r.inline_source;
        s_gpu.inline_count = r.inline_count;
        fetch_plan plan;
        fetch_plan_build(&plan, indices, 8);
        EXPECT_EQ(plan.how[9], r.how);
        EXPECT_EQ(plan.how[0], fetch_plan::DEFAULTS);
        for (uint32_t index : indices) {
            float want[4], got[4];
            fetch_attr(r.a, index, want);
            fetch_planned(plan, 9, index, got);
            EXPECT_EQ(memcmp(want, got, sizeof want), 0) << "index " << index;
            fetch_plan each;
            fetch_plan_each(&each);
            fetch_planned(each, 9, index, got);
            EXPECT_EQ(memcmp(want, got, sizeof want), 0) << "index " << index << ", every vertex checked";
        }
    }
}

// The least and greatest index, four at a time and the rest one by one:
// every length around the group of four, indices with the top bit set, and
// the extremes in the groups or in the rest.
TEST_F(Fetch, IndexBoundsOfEveryLengthAndRange) {
    const std::vector<std::vector<uint32_t>> lists = {
        {},
        {5},
        {7, 3, 9},
        {4, 2, 8, 6},
        {4, 2, 8, 6, 1},
        {4, 2, 8, 6, 1, 20, 0},
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 1u, 0x80000001u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0x90000000u, 0x90000002u, 0x8FFFFFFFu, 0x90000001u, 0x7FFFFFFFu, 3, 0x80000000u, 0xA0000000u, 2},
    };
    for (const std::vector<uint32_t>& list : lists) {
        SCOPED_TRACE(testing::Message() << list.size() << " indices");
        uint32_t want_lo = 0xFFFFFFFFu, want_hi = 0;
        for (uint32_t v : list) want_lo = std::min(want_lo, v), want_hi = std::max(want_hi, v);
        uint32_t lo = 1, hi = 1;
        index_bounds(list.data(), static_cast<uint32_t>(list.size()), &lo, &hi);
        EXPECT_EQ(lo, want_lo);
        EXPECT_EQ(hi, want_hi);
        fetch_plan plan;
        fetch_plan_build(&plan, list.data(), static_cast<uint32_t>(list.size()));
        EXPECT_EQ(plan.lo, want_lo);
        EXPECT_EQ(plan.hi, want_hi);
    }
}

// The byte formats read each byte through a table: its values are the
// division the card's reading is defined by.
TEST_F(Fetch, ByteTableIsTheDivisionByTwoHundredFiftyFive) {
    volatile float divisor = 255.0f;
    for (uint32_t b = 0; b < 256; b++) {
        const float want = static_cast<float>(b) / divisor;
        EXPECT_EQ(memcmp(&g_unorm8[b], &want, 4), 0) << "byte " << b;
    }
}

TEST_F(Fetch, VertexColourPrefersAttributeThree) {
    s_gpu.attr[3] = {kVerts, 0, 4, 4};
    wr32(kVerts, 0x80FF4020u);  // B=0x20 G=0x40 R=0xFF A=0x80 as bytes 20 40 FF 80
    EXPECT_EQ(vertex_color(0), 0x80FF4020u);
    s_gpu.attr[3] = {};
    s_gpu.attr[7] = {kVerts, 0, 4, 4};
    EXPECT_EQ(vertex_color(0), 0x80FF4020u);
    s_gpu.attr[7] = {};
    EXPECT_EQ(vertex_color(0), 0xFFFFFFFFu);
}

// --- vertex workers ------------------------------------------------------------------------------

class Workers : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        s_3d.exec_mode = 0;
        for (int i = 0; i < 4; i++) s_3d.composite[i * 5] = 2.0f;
        s_3d.composite[3] = 3.0f;
        s_gpu.attr[0] = {kVerts, 2, 3, 16};
        s_gpu.attr[3] = {kVerts + 12, 0, 4, 16};
        for (uint32_t i = 0; i < 10000; i++) {
            wrf(kVerts + 16 * i, float(i % 640));
            wrf(kVerts + 16 * i + 4, float(i / 640));
            wrf(kVerts + 16 * i + 8, float(i) * 0.5f);
            wr32(kVerts + 16 * i + 12, i * 2654435761u);
        }
    }
    std::vector<float> transform(uint32_t n, int workers) {
        gpu_vx_set_workers_for_tests(workers);
        gpu_slots_begin_draw();
        uint32_t count = 0;
        for (uint32_t i = 0; i + 2 < n; i += 3) gpu_tri(i, i + 1, i + 2, &count);
        gpu_transform_all(count);
        return std::vector<float>(g_verts, g_verts + 32 * count);
    }
};

TEST_F(Workers, FourWorkersGiveTheSameBytesAsNone) {
    const auto alone = transform(10000, 0);
    EXPECT_EQ(g_vx_last_shared, 0u);
    const auto shared = transform(10000, 4);
    EXPECT_EQ(g_vx_last_shared, 9999u);
    ASSERT_EQ(alone.size(), shared.size());
    EXPECT_EQ(memcmp(alone.data(), shared.data(), alone.size() * 4), 0);
    EXPECT_EQ(shared[32 * 700 + 0], 2.0f * 60 + 3.0f) << "x' = 2x + 3w: row 0 holds the coefficients of x'";
}

// Draws one after another, of other sizes and other matrices: a worker late
// from one draw must neither work on the next with the old inputs nor let the
// caller return before every chunk is done.
TEST_F(Workers, BackToBackDrawsOfOtherSizesGiveTheSameBytesAsNone) {
    const uint32_t sizes[] = {129, 10000, 200, 3000, 130, 9000, 640, 129, 4000, 10000};
    std::vector<std::vector<float>> alone;
    for (uint32_t k = 0; k < 10; k++) {
        s_3d.composite[3] = float(k);
        alone.push_back(transform(sizes[k], 0));
    }
    for (int round = 0; round < 3; round++)
        for (uint32_t k = 0; k < 10; k++) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", draw " << k);
            s_3d.composite[3] = float(k);
            const auto shared = transform(sizes[k], 4);
            EXPECT_NE(g_vx_last_shared, 0u);
            ASSERT_EQ(shared.size(), alone[k].size());
            EXPECT_EQ(memcmp(shared.data(), alone[k].data(), shared.size() * 4), 0);
        }
}

TEST_F(Workers, WorkersStoppedByTheRuntimeStartAgainOnTheNextTransform) {
    const auto before = transform(10000, 4);
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    gpu_slots_begin_draw();
    uint32_t count = 0;
    for (uint32_t i = 0; i + 2 < 10000; i += 3) gpu_tri(i, i + 1, i + 2, &count);
    gpu_transform_all(count);
    EXPECT_EQ(g_vx_last_shared, 9999u) << "shared with the workers again";
    ASSERT_EQ(32 * count, before.size());
    EXPECT_EQ(memcmp(g_verts, before.data(), before.size() * 4), 0);
}

TEST_F(Workers, From128VerticesTheWorkersHelp) {
    transform(129, 2);  // 43 triangles of distinct indices: 129 vertices
    EXPECT_EQ(g_vx_last_shared, 129u);
    gpu_vx_set_workers_for_tests(2);
    gpu_slots_begin_draw();
    uint32_t count = 0;
    for (uint32_t i = 0; i < 127; i++) gpu_vertex_slot(i, &count);
    gpu_transform_all(count);
    EXPECT_EQ(g_vx_last_shared, 0u) << "127 vertices stay on the render thread";
    gpu_slots_begin_draw();
    count = 0;
    for (uint32_t i = 0; i < 128; i++) gpu_vertex_slot(i, &count);
    gpu_transform_all(count);
    EXPECT_EQ(g_vx_last_shared, 128u);
}

TEST_F(Workers, SharedIndicesGiveOneOutputVertexEach) {
    gpu_slots_begin_draw();
    uint32_t count = 0;
    gpu_tri(5, 6, 7, &count);
    gpu_tri(7, 6, 70000, &count);  // 70000 shares its table entry with 4464 but not its slot
    gpu_tri(4464, 5, 6, &count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(g_nidx, 9u);
    EXPECT_EQ(g_idx[3], g_idx[2]);
    EXPECT_EQ(g_idx[4], g_idx[1]);
}

TEST_F(Workers, FailedVerticesDropTheirPrimitives) {
    wrf(kVerts + 16 * 4, NAN);
    struct Row {
        uint32_t per;
        std::vector<uint32_t> guest;  // the primitives' guest indices, `per` each
        std::vector<uint32_t> kept;   // the guest indices of what is left
    };
    const Row rows[] = {
        {1, {3, 4, 5}, {3, 5}},
        {2, {3, 4, 4, 5, 5, 6}, {5, 6}},
        {3, {0, 1, 2, 2, 3, 4, 1, 2, 3}, {0, 1, 2, 1, 2, 3}},
    };
    for (const Row& r : rows) {
        gpu_slots_begin_draw();
        uint32_t count = 0;
        for (size_t i = 0; i < r.guest.size(); i += r.per) gpu_prim(&r.guest[i], r.per, &count);
        gpu_transform_all(count);
        const uint32_t before = g_nv2a_badtri.load();
        gpu_drop_failed_primitives(r.per);
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i < g_nidx; i++) kept.push_back(g_vidx[g_idx[i]]);
        EXPECT_EQ(kept, r.kept) << r.per;
        EXPECT_EQ(g_nv2a_badtri.load(), before + (r.guest.size() - r.kept.size()) / r.per) << r.per;
    }
    EXPECT_EQ(g_vok[4], 0) << "slot 4 is guest vertex 4 in the last draw";
    for (int i = 0; i < 32; i++) EXPECT_EQ(g_verts[32 * 4 + i], 0.0f);
}

}  // namespace
