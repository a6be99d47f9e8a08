// The raw road's dynamic buffers and the drawing of a closed batch, against
// the fake device (whose mapped bytes stay readable): where each batch
// starts, when a map discards, how the buffers grow, what a failure leaves,
// and the plain and ring draws.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/raw_batch_buffers.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Drives the batch buffer functions by hand against a fake device and checks the maps, buffers and
// draws it records. A batch runs in a fixed order: gpu_mb_begin maps room in the vertex buffer
// g_vix and the index buffer g_ixr, the test fills g_mb, and gpu_mb_flush unmaps and draws.
// Positions, capacities and the open batch are globals, so one batch decides where the next one
// starts. The ring case also fills the g_cp_ tables, which the flush turns into constant sets and
// one ring index per vertex behind the vertex bytes.
class MbBuffers : public ::testing::Test {
protected:
    FakeD3dDevice dev_;

    // The environment is cleared before mk_env_reset_for_tests, so that a switch left in the
    // caller's environment cannot change where batches start or whether buffers get views.
    void SetUp() override {
        mk_setenv("VAVODO_CONST_JOIN", nullptr);
        mk_setenv("VAVODO_BASE_VERTEX", nullptr);
        mk_env_reset_for_tests();
        gpu_mb_reset_for_tests();
        gpu_forget_bound();
        g_dev = g_ctx = &dev_;
    }
    // The buffers are given back while g_dev still points at dev_. The live count is checked after
    // that, so an object a test or the flush leaves behind fails the test here.
    void TearDown() override {
        gpu_mb_reset_for_tests();
        gpu_forget_bound();
        EXPECT_EQ(dev_.live(), 0);
        g_dev = g_ctx = nullptr;
        mk_setenv("VAVODO_CONST_JOIN", nullptr);
        mk_setenv("VAVODO_BASE_VERTEX", nullptr);
        mk_env_reset_for_tests();
    }
    // A plain batch of `verts` vertices of `stride` bytes and `indices`
    // indices 0, 1, 2, ..., closed and drawn.
    void batch(uint32_t stride, uint32_t verts, uint32_t indices) {
        // Must be set before gpu_mb_begin: the start of the batch may be rounded to this stride,
        // and g_mb.stride is filled in only after the begin.
        g_mb_stride_next = stride;
        ASSERT_EQ(gpu_mb_begin(stride * verts, indices), 1);
        g_mb.stride = stride;
        memset(g_mb.vptr, 0x5A, size_t{stride} * verts);
        g_mb.vbytes = stride * verts;
        // The modulo keeps indices inside the batch when there are more of them than vertices: 6
        // indices over 4 vertices give 0, 1, 2, 3, 0, 1.
        for (uint32_t i = 0; i < indices; i++) g_mb.iptr[i] = i % verts;
        g_mb.icount = indices;
        gpu_mb_flush();
    }
    std::vector<std::string> maps() const {
        std::vector<std::string> out;
        // Keeps the last word of each buffer map, which is its mode, in call order. A batch maps
        // the vertex buffer first and the index buffer second, so batch k owns entries 2k and 2k +
        // 1.
        for (const std::string& line : dev_.log())
            if (line.rfind("map_buffer ", 0) == 0) out.push_back(line.substr(line.rfind(' ') + 1));
        return out;
    }
};

TEST_F(MbBuffers, BatchesFollowEachOtherAndWrapWithADiscard) {
    batch(16, 4, 6);
    ASSERT_NE(g_vix, nullptr);
    EXPECT_EQ(g_vix_cap, 0x1000000u);
    EXPECT_EQ(FakeD3dDevice::buffer_of(g_vix).desc.bind,
              PLAT_D3D_BIND_VERTEX_BUFFER | PLAT_D3D_BIND_INDEX_BUFFER | PLAT_D3D_BIND_SHADER_RESOURCE);
    EXPECT_EQ(g_ixr_cap, 0x200000u);
    EXPECT_EQ(maps(), (std::vector<std::string>{"discard", "discard"})) << "new buffers start with a discard";

    batch(12, 3, 3);  // starts at the first end rounded up to 16
    batch(16, 4, 6);
    auto draws = dev_.draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].first_index, 0u);
    EXPECT_EQ(draws[0].bound.offsets[0], 0u);
    EXPECT_EQ(draws[1].first_index, 6u);
    EXPECT_EQ(draws[1].bound.offsets[0], 64u);
    EXPECT_EQ(draws[1].bound.strides[0], 12u);
    EXPECT_EQ(draws[2].first_index, 9u);
    // The second batch held 3 * 12 = 36 bytes from 64, so it ended at 100, and the next multiple
    // of 16 is 112. Indices need no rounding: 6 + 3 = 9.
    EXPECT_EQ(draws[2].bound.offsets[0], 112u);
    EXPECT_EQ(draws[2].bound.index_buffer, g_ixr);
    EXPECT_EQ(draws[2].bound.index_format, uint32_t{PLAT_DXGI_FORMAT_R32_UINT});
    for (const auto& d : draws) EXPECT_FALSE(d.reads_mapped) << "both buffers are unmapped before the draw";
    EXPECT_EQ(maps().size(), 6u);
    EXPECT_EQ(maps()[4], "no-overwrite");

    // Fewer than bytes + 0x20000 left: the next batch starts at 0 and
    // discards; the draws already made keep their parameters.
    g_vix_pos = g_vix_cap - 0x20000 - 63;
    batch(16, 4, 6);
    draws = dev_.draws();
    EXPECT_EQ(draws.back().bound.offsets[0], 0u);
    EXPECT_EQ(draws[2].bound.offsets[0], 112u);
    EXPECT_EQ(maps()[6], "discard");
    EXPECT_EQ(maps()[7], "no-overwrite") << "the index buffer had room";

    // The index buffer likewise, with its 4096-index slack.
    struct Row {
        uint32_t left;  // indices left behind the position
        const char* mode;
    };
    const Row rows[] = {{6 + 4096, "no-overwrite"}, {6 + 4095, "discard"}};
    for (const Row& r : rows) {
        // The position is placed by hand so that exactly r.left indices remain: 4102 are just
        // enough for 6 and the slack, 4101 are one short and send the batch back to index 0.
        g_ixr_pos = g_ixr_cap - r.left;
        const uint32_t before = g_ixr_pos;
        batch(16, 4, 6);
        EXPECT_EQ(maps().back(), r.mode) << r.left;
        EXPECT_EQ(dev_.draws().back().first_index, std::string(r.mode) == "discard" ? 0u : before) << r.left;
    }
}

TEST_F(MbBuffers, GrowthAndFailures) {
    // A need above 16 MB: twice the need plus 128, rounded up to 16.
    const uint32_t need = 20u << 20;
    // The odd byte makes the rounding visible: twice the need plus 128 ends 130 bytes above 40 MB,
    // which rounds up to 144 above it.
    ASSERT_EQ(gpu_mb_begin(need + 1, 3), 1);
    EXPECT_EQ(g_vix_cap, ((need + 1) * 2 + 128 + 15) & ~15u);
    gpu_mb_flush();
    ASSERT_EQ(gpu_mb_begin(16, 0x300000), 1);
    EXPECT_EQ(g_ixr_cap, 0x600000u);
    gpu_mb_flush();
    EXPECT_EQ(dev_.draws().size(), 0u) << "batches without indices draw nothing";

    // A failed creation leaves capacity 0; the next batch tries again.
    gpu_mb_reset_for_tests();
    dev_.fail[FakeD3dDevice::BUFFER] = PLAT_D3D_E_FAIL;
    EXPECT_EQ(gpu_mb_begin(64, 3), 0);
    EXPECT_EQ(g_vix_cap, 0u);
    EXPECT_FALSE(g_mb.open);
    dev_.fail[FakeD3dDevice::BUFFER] = 0;
    // Counted after the failed attempt, so the difference below is just the vertex and index
    // buffers of the retry.
    const int made = dev_.count(FakeD3dDevice::BUFFER);
    EXPECT_EQ(gpu_mb_begin(64, 3), 1);
    EXPECT_EQ(dev_.count(FakeD3dDevice::BUFFER), made + 2);
    gpu_mb_flush();

    // A failed index map gives the vertex buffer back.
    dev_.fail_after[FakeD3dDevice::MAP_BUFFER] = -1;
    dev_.fail[FakeD3dDevice::MAP_BUFFER] = PLAT_D3D_E_FAIL;
    EXPECT_EQ(gpu_mb_begin(64, 3), 0);
    dev_.fail[FakeD3dDevice::MAP_BUFFER] = 0;
    EXPECT_FALSE(FakeD3dDevice::buffer_of(g_vix).mapped);
    EXPECT_FALSE(FakeD3dDevice::buffer_of(g_ixr).mapped);
    // A flush after a failed begin finds no open batch and must not draw.
    gpu_mb_flush();
    EXPECT_EQ(dev_.draws().size(), 0u);
}

TEST_F(MbBuffers, BaseVertexAndTheDefaultAttribute) {
    mk_setenv("VAVODO_BASE_VERTEX", "1");
    mk_env_reset_for_tests();
    const float unit[4] = {0, 0, 0, 1};
    // Made by hand because this test calls the buffer functions directly and never
    // gpu_raw_road_on, which otherwise creates it.
    ASSERT_EQ(dev_.create_buffer({16, PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0}, unit,
                                 &g_vconst),
              0u);
    batch(24, 2, 3);  // 48 bytes
    g_mb_stride_next = 24;
    ASSERT_EQ(gpu_mb_begin(48, 3), 1);
    EXPECT_EQ(g_mb.vstart, 48u) << "rounded up to the stride, not to 16";
    g_mb.stride = 24;
    g_mb.absent = 1;
    g_mb.vbytes = 48;
    g_mb.icount = 3;
    gpu_mb_flush();
    const auto draws = dev_.draws();
    ASSERT_EQ(draws.size(), 2u);
    // With the switch on, the buffer is bound at offset 0 and the start moves into the draw: byte
    // 48 / stride 24 = base vertex 2.
    EXPECT_EQ(draws[1].bound.offsets[0], 0u);
    EXPECT_EQ(draws[1].base_vertex, 2);
    EXPECT_EQ(draws[1].bound.vertex_buffers[1], g_vconst);
    // Stride 0 makes every vertex read the same 16 bytes, the default (0, 0, 0, 1).
    EXPECT_EQ(draws[1].bound.strides[1], 0u);
    EXPECT_EQ(draws[0].bound.vertex_buffers[1], nullptr) << "only batches with an absent input";
}

TEST_F(MbBuffers, ARingBatchGivesEachVertexItsConstantSet) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(gpu_mb_begin(256, 6), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[D3D11] draws differing only in vertex constants drawn as one: on"), std::string::npos);
    g_mb.stride = 16;
    g_mb.ring = 1;
    g_mb.set_size = 2;
    // 108 bytes, which is not a multiple of 16, so the sets have to start at 112.
    g_mb.vbytes = 7 * 16 - 4;  // sets start at the next multiple of 16
    for (uint32_t i = 0; i < 6; i++) g_mb.iptr[i] = i;
    g_mb.icount = 6;
    g_cp_nsets = 2;
    for (uint32_t s = 0; s < 2; s++)
        for (uint32_t v = 0; v < 2; v++)
            for (uint32_t c = 0; c < 4; c++) g_cp_sets[s][v][c] = static_cast<float>(100 * s + 10 * v + c);
    g_cp_nrng = 2;
    // Each range is first vertex, vertex count, set: vertices 0 to 2 use set 0, vertices 3 and 4
    // use set 1.
    const uint32_t ranges[2][3] = {{0, 3, 0}, {3, 2, 1}};
    memcpy(g_cp_rng, ranges, sizeof ranges);
    g_cp_verts = 7;  // the last two after every range
    gpu_mb_flush();

    const auto draws = dev_.draws();
    ASSERT_EQ(draws.size(), 1u);
    const FakeD3dDevice::Draw& d = draws[0];
    EXPECT_EQ(d.instances, 1u);
    EXPECT_EQ(d.indices, 6u);
    EXPECT_EQ(d.bound.vertex_buffers[2], g_iota);
    EXPECT_EQ(d.bound.strides[2], 4u);
    ASSERT_NE(d.bound.vs_views[14], nullptr);
    EXPECT_EQ(FakeD3dDevice::view_of(d.bound.vs_views[14]).format, uint32_t{PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT});
    EXPECT_EQ(FakeD3dDevice::view_of(d.bound.vs_views[15]).format, uint32_t{PLAT_DXGI_FORMAT_R32_UINT});
    const auto& bytes = FakeD3dDevice::buffer_of(g_vix).bytes;
    // Ring indices count 16-byte vectors from the start of the buffer, so set 0 begins at 112 / 16
    // = 7 and set 1, two vectors on, at 9.
    const uint32_t sets_at = 7 * 16, first = sets_at / 16;
    float f[4];
    memcpy(f, bytes.data() + sets_at + 3 * 16, 16);  // set 1, vector 1
    EXPECT_EQ(f[0], 110.0f);
    // Two sets of two vectors take 64 bytes, so the array begins at byte 176, which is word 44.
    EXPECT_EQ(d.first_instance, (sets_at + 2 * 2 * 16) / 4) << "the ring-index array follows the sets";
    // Vertices 5 and 6 lie in no range and fall back to set 0.
    const uint32_t want[7] = {first, first, first, first + 2, first + 2, first, first};
    uint32_t got[7];
    memcpy(got, bytes.data() + size_t{d.first_instance} * 4, sizeof got);
    EXPECT_EQ(std::vector<uint32_t>(got, got + 7), std::vector<uint32_t>(want, want + 7));
    EXPECT_EQ(g_vix_pos, d.first_instance * 4 + 7 * 4) << "the next batch starts behind the array";

    // A view that cannot be made: pooling off for the run, the batch dropped.
    gpu_mb_reset_for_tests();
    cpool_enabled();
    ASSERT_EQ(gpu_mb_begin(256, 3), 1);
    g_mb.ring = 1;
    g_mb.set_size = 1;
    g_mb.icount = 3;
    // Set between begin and flush, because the views are made by the flush, when the batch is
    // already filled.
    dev_.fail[FakeD3dDevice::BUFFER_SRV] = PLAT_D3D_E_FAIL;
    gpu_mb_flush();
    EXPECT_FALSE(cpool_enabled());
    EXPECT_EQ(dev_.draws().size(), 1u);
}

TEST_F(MbBuffers, PoolingSwitchedOffLeavesTheBufferWithoutViews) {
    mk_setenv("VAVODO_CONST_JOIN", "0");
    mk_env_reset_for_tests();
    testing::internal::CaptureStderr();
    ASSERT_EQ(gpu_mb_begin(64, 3), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drawn as one: off"), std::string::npos);
    // Views are needed only for reading constant sets, so without pooling the buffer is created
    // without the shader resource flag.
    EXPECT_FALSE(FakeD3dDevice::buffer_of(g_vix).desc.bind & PLAT_D3D_BIND_SHADER_RESOURCE);
    EXPECT_FALSE(cpool_enabled());
    gpu_mb_flush();
}

}  // namespace
