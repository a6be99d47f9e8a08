// The hardware vertex-program road with fetched inputs, on the fake device:
// four floats per input, vertex data and rebased indices in the shared
// buffer, the buffer's growth, programs without inputs, constant uploads,
// the split variant and the no-draw switch.
#include <cstring>
#include <memory>
#include <vector>

#include "d3d_test_util.h"
#include "gpu/hw_submit.h"
#include "gpu/hwvp.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Guest address of the test vertices: ready() writes 32 of them, 16 bytes each, so they fill
// 0x00100000 up to 0x001001FF.
constexpr uint32_t kVerts = 0x00100000u;

// Fixture for batches that fetch guest vertices. vidx_ and idx_ own the storage behind the globals
// g_vidx and g_idx, so those globals are valid only while the fixture lives and must be put back
// before it goes.
class HwRoad : public d3d_test::RunningBackEnd {
protected:
    std::unique_ptr<hwvp_entry> e_{new hwvp_entry()};
    std::vector<uint32_t> vidx_, idx_;
    uint32_t* saved_vidx_ = nullptr;
    uint32_t* saved_idx_ = nullptr;
    uint32_t saved_nidx_ = 0;

    void ready() override {
        colour_surface(kColour, 64, 64);
        e_->state.store(HWVP_COMPILED);
        // The two inputs read attributes 0 and 3, which are filled in below. Each becomes four
        // floats, or 16 bytes, so a packed vertex takes 32 bytes; the offsets in the tests all
        // rest on that.
        e_->n_inputs = 2;
        e_->inputs[0] = 0;
        e_->inputs[1] = 3;
        e_->bytecode = vavodo_test::fake_dxbc("vs_hw");
        ASSERT_EQ(dev().create_vertex_shader(e_->bytecode.data(), e_->bytecode.size(), &e_->vs), 0u);
        g_cb_vpc = gpu_cbuf(HWVP_CB_BYTES);
        // Float positions (x = 10 * index) and colour bytes at +12, stride 16.
        s_gpu.attr[0] = {kVerts, 2, 3, 16};
        s_gpu.attr[3] = {kVerts + 12, 0, 4, 16};
        for (uint32_t i = 0; i < 32; i++) {
            // Only x and the colour are written. Guest vertex 7 has x = 70 at kVerts + 112, so a
            // fetched x tells which vertex it came from.
            const float x = 10.0f * static_cast<float>(i);
            memcpy(vavodo_host(kVerts + 16 * i), &x, 4);
            wr32(kVerts + 16 * i + 12, 0xFF0000FFu);
        }
        // The old pointers must be kept before slots() overwrites them.
        saved_vidx_ = g_vidx;
        saved_idx_ = g_idx;
        saved_nidx_ = g_nidx;
        s_gpu.prim = 5;
        slots({7, 8, 9}, {0, 1, 2});
    }
    // The index globals go back first, as they point into this fixture's vectors. The submit state
    // is reset before the constant buffer and the shader are released, and the base class's
    // teardown comes last.
    void TearDown() override {
        g_vidx = saved_vidx_;
        g_idx = saved_idx_;
        g_nidx = saved_nidx_;
        gpu_hw_submit_reset_for_tests();
        gpu_mb_reset_for_tests();
        if (g_cb_vpc) g_cb_vpc->release();
        g_cb_vpc = nullptr;
        e_->vs->release();
        for (const char* v : {"VAVODO_GPU_SPLIT_VI", "VAVODO_GPU_NULL"}) mk_setenv(v, nullptr);
        BackEnd::TearDown();
    }
    // Sets the batch's two lists: guest maps a slot to a guest vertex number, tri holds indices
    // into the slots, not guest numbers. With {3, 4} and {1, 0, 1} the first index means guest
    // vertex 4. The pointers are taken after the moves, because a move replaces the vectors'
    // storage; a later call makes earlier pointers invalid.
    void slots(std::vector<uint32_t> guest, std::vector<uint32_t> tri) {
        vidx_ = std::move(guest);
        idx_ = std::move(tri);
        g_vidx = vidx_.data();
        g_idx = idx_.data();
        g_nidx = static_cast<uint32_t>(idx_.size());
    }
    // Copies the indexed draws out of the device's record. The record keeps growing during a test,
    // so the counts include draws made before a switch or a reset.
    std::vector<FakeD3dDevice::Draw> indexed() {
        std::vector<FakeD3dDevice::Draw> out;
        for (const auto& d : dev().draws())
            if (d.indexed) out.push_back(d);
        return out;
    }
    // The offset is in bytes but n counts 32-bit words. Nothing checks the range, so at + 4 * n
    // must stay inside the buffer.
    static std::vector<uint32_t> words(plat_d3d_buffer* b, uint32_t at, uint32_t n) {
        std::vector<uint32_t> out(n);
        memcpy(out.data(), FakeD3dDevice::buffer_of(b).bytes.data() + at, n * 4);
        return out;
    }
    static float word_f(plat_d3d_buffer* b, uint32_t at) {
        float f;
        memcpy(&f, FakeD3dDevice::buffer_of(b).bytes.data() + at, 4);
        return f;
    }
};

TEST_F(HwRoad, SharedBufferHoldsVerticesAndRebasedIndices) {
    gpu_batch_hw(e_.get(), 3);
    // The first batch ends at byte 108: 96 bytes of vertices and 12 of indices. The new lists have
    // two slots, so the second batch has 64 bytes of vertices.
    slots({3, 4}, {1, 0, 1});
    gpu_batch_hw(e_.get(), 2);
    const auto draws = indexed();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].bound.strides[0], 32u) << "16 bytes per input";
    EXPECT_EQ(draws[0].bound.vertex_buffers[0], g_vix);
    EXPECT_EQ(draws[0].bound.index_buffer, g_vix);
    // First draw: 3 vertices (96 bytes) at 0, indices behind them.
    EXPECT_EQ(draws[0].first_index, 96u / 4);
    EXPECT_EQ(word_f(g_vix, 0), 70.0f) << "slot 0 is guest vertex 7";
    EXPECT_EQ(word_f(g_vix, 12), 1.0f) << "three floats fetched, w defaults to 1";
    EXPECT_EQ(word_f(g_vix, 32 + 0), 80.0f);
    // Second draw: behind the first's indices (byte 108), rounded up to the
    // stride: 128 = vertex 4, so its indices grow by 4.
    EXPECT_EQ(words(g_vix, 128 + 64, 3), (std::vector<uint32_t>{5, 4, 5}));
    // The second batch's vertices start at 128 and its indices at 192, which is index 48 counted
    // from the buffer's start.
    EXPECT_EQ(draws[1].first_index, (128u + 64) / 4);
    EXPECT_EQ(word_f(g_vix, 128), 30.0f);
    EXPECT_EQ(s_gpu.triangles, 2u);
}

TEST_F(HwRoad, ABigNeedMakesABiggerBuffer) {
    // That is 655360 vertices. Every slot fetches guest vertex 1, so the 32 guest vertices are
    // enough.
    const uint32_t count = (20u << 20) / 32;  // 20 MiB of vertex data
    std::vector<uint32_t> guest(count, 1);
    slots(guest, {0, 1, 2});
    gpu_batch_hw(e_.get(), count);
    const uint32_t need = count * 32 + 12;
    // need is 20971532 bytes with the three indices. Adding 64, doubling and rounding up to 16
    // gives a capacity of 41943200.
    EXPECT_EQ(g_vix_cap, ((need + 64) * 2 + 15) & ~15u);
    EXPECT_EQ(indexed().size(), 1u);
}

// The list's topology follows the draw's primitive type; only triangles count.
TEST_F(HwRoad, PointsAndLinesDrawAsTheirLists) {
    struct Row {
        uint32_t prim;
        std::vector<uint32_t> list;
        uint32_t topology, triangles;
    };
    // The index lists are already expanded: prim 3 with {0, 1, 1, 0} is two separate lines. Prims
    // 2, 3 and 4 share the line list.
    const Row rows[] = {
        {1, {1}, PLAT_D3D_TOPOLOGY_POINT_LIST, 0},
        {2, {1, 0}, PLAT_D3D_TOPOLOGY_LINE_LIST, 0},
        {3, {0, 1, 1, 0}, PLAT_D3D_TOPOLOGY_LINE_LIST, 0},
        {4, {1, 0}, PLAT_D3D_TOPOLOGY_LINE_LIST, 0},
        {5, {0, 1, 2}, PLAT_D3D_TOPOLOGY_TRIANGLE_LIST, 1},
    };
    for (const Row& r : rows) {
        s_gpu.prim = r.prim;
        slots({7, 8, 9}, r.list);
        // Back to the start of the buffer, so that the vertices begin at 0 and the indices are not
        // raised. Otherwise they would differ from r.list by the vertex offset.
        g_vix_pos = 0;
        // The triangle counter keeps running over the rows, so each row checks only the
        // difference.
        const uint32_t triangles = s_gpu.triangles;
        gpu_batch_hw(e_.get(), 3);
        const auto d = indexed().back();
        EXPECT_EQ(d.bound.topology, r.topology) << r.prim;
        EXPECT_EQ(words(d.bound.index_buffer, d.first_index * 4, d.indices), r.list) << r.prim;
        EXPECT_EQ(s_gpu.triangles - triangles, r.triangles) << r.prim;
    }
}

TEST_F(HwRoad, AProgramWithoutInputsKeepsItsIndices) {
    e_->n_inputs = 0;
    slots({7, 8, 9}, {2, 0, 1});
    // Starts the first batch at the front. No vertices are stored, so there is no vertex offset to
    // add to the indices of either batch.
    g_vix_pos = 0;
    gpu_batch_hw(e_.get(), 3);
    gpu_batch_hw(e_.get(), 3);  // lands behind the first, indices still unchanged
    const auto draws = indexed();
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& d : draws) {
        EXPECT_EQ(d.bound.vertex_buffers[0], nullptr) << "no vertex buffer";
        EXPECT_EQ(words(d.bound.index_buffer, d.first_index * 4, 3), (std::vector<uint32_t>{2, 0, 1}));
    }
    // Different start positions show that the second batch was appended and did not overwrite the
    // first.
    EXPECT_NE(draws[0].first_index, draws[1].first_index);
}

TEST_F(HwRoad, ConstantsAreUploadedOnlyAfterAChange) {
    gpu_batch_hw(e_.get(), 3);
    gpu_batch_hw(e_.get(), 3);
    EXPECT_EQ(g_cnt_vpc, 1u);
    // Writing 0 makes the next batch upload again, which takes the count from 1 to 2. The second
    // batch above left it at 1.
    s_vpc_dirty = 0;  // the executor saw a constant change
    gpu_batch_hw(e_.get(), 3);
    EXPECT_EQ(g_cnt_vpc, 2u);
}

TEST_F(HwRoad, TheSplitVariantAndTheNoDrawSwitch) {
    mk_setenv("VAVODO_GPU_SPLIT_VI", "1");
    // The reset comes after the variable is set and before the first batch, so that the batch sees
    // the new value.
    mk_env_reset_for_tests();
    gpu_batch_hw(e_.get(), 3);
    gpu_batch_hw(e_.get(), 3);
    auto draws = indexed();
    ASSERT_EQ(draws.size(), 2u);
    // Vertices and indices now lie in two buffers, each with its own position. The second batch's
    // vertices start at byte 96, and 96 / 32 = 3 turns indices 0, 1, 2 into 3, 4, 5; its indices
    // start at byte 12, or index 3.
    EXPECT_EQ(draws[1].bound.vertex_buffers[0], g_vbx);
    EXPECT_EQ(draws[1].bound.index_buffer, g_ib);
    EXPECT_EQ(draws[1].first_index, 3u);
    EXPECT_EQ(words(g_ib, 12, 3), (std::vector<uint32_t>{3, 4, 5})) << "rebased by the vertex offset / stride";
    EXPECT_EQ(word_f(g_vbx, 96), 70.0f);

    gpu_hw_submit_reset_for_tests();
    mk_setenv("VAVODO_GPU_NULL", "1");
    mk_env_reset_for_tests();
    gpu_batch_hw(e_.get(), 3);
    EXPECT_EQ(indexed().size(), 2u) << "nothing drawn";
    ASSERT_NE(g_xin, nullptr);
    // A packed vertex is 8 floats, so float 16 is x of slot 2, which holds guest vertex 9.
    EXPECT_EQ(g_xin[16], 90.0f) << "the inputs are still packed (vertex 2, input 0)";
}

TEST_F(HwRoad, TransformedVerticesWithWriteClocksAndTheMagentaMark) {
    // Room for four vertices of 32 floats, matching the stride of 128 bytes checked below. g_verts
    // points into this local vector and is put back at the end of the test.
    std::vector<float> verts(32 * 4, 0.5f);
    float* saved = g_verts;
    g_verts = verts.data();
    ASSERT_EQ(gpu_bind_targets(0), 1);
    ASSERT_NE(g_cur_rt, nullptr);
    struct Row {
        uint32_t color_mask;
        bool stamped;
    };
    // A colour mask of 0 writes no colour, so the target's content value must stay as it was,
    // although the draw itself is still made.
    for (const Row& r : {Row{0x01010101u, true}, Row{0, false}}) {
        s_3d.color_mask = r.color_mask;
        const uint64_t before = g_cur_rt->content;
        gpu_submit_transformed(4);
        EXPECT_EQ(g_cur_rt->content != before, r.stamped) << r.color_mask;
    }
    auto draws = indexed();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].bound.vertex_buffers[0], g_vb);
    EXPECT_EQ(draws[0].bound.strides[0], 128u);
    EXPECT_EQ(draws[0].bound.vs, g_vs);
    // Here the indices are not rebased in the buffer; the draw's base vertex does that work
    // instead.
    EXPECT_EQ(draws[1].base_vertex, 4) << "the second draw's vertices follow the first's four";
    EXPECT_EQ(draws[1].first_index, 3u);
    EXPECT_EQ(s_gpu.triangles, 2u);

    gpu_hw_submit_reset_for_tests();
    // The first two numbers are the range of batches to mark, ends included, and the third is the
    // mode. Batch 4 is therefore drawn normally and batch 5 is marked.
    mk_setenv("VAVODO_GPU_MARK", "5,6,1");
    mk_env_reset_for_tests();
    for (uint32_t batch : {4u, 5u}) {
        s_3d.batch_number = batch;
        gpu_submit_transformed(4);
    }
    mk_setenv("VAVODO_GPU_MARK", nullptr);
    draws = indexed();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_NE(draws[2].bound.ps, g_ps_clear) << "batch 4 is outside 5..6";
    EXPECT_EQ(draws[3].bound.ps, g_ps_clear);
    EXPECT_EQ(draws[3].bound.depth, nullptr) << "mode bit 0 drops depth";
    EXPECT_EQ(draws[3].bound.dsv, nullptr);
    float c[4];
    memcpy(c, draws[3].ps_constants[2].data(), 16);
    // The mark's colour is red and blue at full strength, with alpha 1.
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{1, 0, 1, 1}));
    // The two earlier draws and batch 4 make three.
    EXPECT_EQ(s_gpu.triangles, 3u) << "a marked draw is not counted";
    EXPECT_EQ(g_sh.pipe_cb, 0) << "the shadow is forgotten after a marked draw";
    g_verts = saved;
}

}  // namespace
