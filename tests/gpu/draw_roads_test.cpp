// The choice of the Direct3D 11 road for one draw, on the fake device: the
// skipped range, the target binding (kept for a draw expected to join the
// open batch, bound again otherwise), draws that end early, and when a frame
// counts as 3D.
#include <cstring>
#include <vector>

#include "d3d_test_util.h"
#include "gpu/draw_roads.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "runtime/guest_memory.h"

namespace {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

class Roads : public d3d_test::RunningBackEnd {
protected:
    void ready() override {
        colour_surface(kColour, 64, 64);
        s_3d.color_mask = 0x01010101u;
        s_gpu.prim = 5;
        s_gpu.index_count = 3;
        s_gpu.index[0] = 0;
        s_gpu.index[1] = 1;
        s_gpu.index[2] = 2;
        s_gpu.attr[0] = {0x00100000u, 2, 4, 16};
        s_last_chg = 0;
        s_3d.exec_mode = 0;
        s_vpd_len = 0;
        g_frame_3d = 0;
    }
    void TearDown() override {
        gpu_mb_reset_for_tests();
        mk_setenv("VAVODO_GPU_SKIP", nullptr);
        s_vpd_len = 0;
        s_last_chg = 0;
        BackEnd::TearDown();
    }
    // Opens a batch as the raw road leaves it between draws.
    void open_batch(bool ring) {
        ASSERT_EQ(gpu_mb_begin(64, 3), 1);
        g_mb.stride = 16;
        g_mb.ring = ring;
        g_mb.set_size = 1;
        g_mb.vbytes = 48;
        for (uint32_t i = 0; i < 3; i++) g_mb.iptr[i] = i;
        g_mb.icount = 3;
        g_mb.entry = nullptr;
        g_cp_nsets = ring ? 1 : 0;
        g_cp_verts = 3;
    }
    // The log's calls in order, by their first word.
    std::vector<std::string> calls(const char* a, const char* b) {
        std::vector<std::string> out;
        for (const std::string& line : dev().log()) {
            const std::string head = line.substr(0, line.find(' '));
            if (head == a || head == b) out.push_back(head);
        }
        return out;
    }
};

TEST_F(Roads, AnOpenBatchIsDrawnBeforeTheTargetsAreBoundAgain) {
    struct Row {
        const char* what;
        bool ring;
        uint32_t chg, exec_mode;
        bool left;  // the targets stay bound while the draw may still join
    };
    const Row rows[] = {
        {"plain batch, nothing changed, fixed function", false, 0, 0, false},
        {"plain batch, nothing changed, program", false, 0, 2, true},
        {"plain batch, constants changed", false, 1, 2, false},
        {"ring batch, constants changed", true, 1, 2, true},
        {"ring batch, other state changed", true, 3, 2, false},
    };
    for (const Row& r : rows) {
        gpu_mb_reset_for_tests();
        gpu_forget_bound();
        open_batch(r.ring);
        s_last_chg = r.chg;
        s_3d.exec_mode = r.exec_mode;
        dev().clear_log();
        gpu_draw_on_card();
        const auto seq = calls("set_targets", r.ring ? "draw_indexed_instanced" : "draw_indexed");
        ASSERT_GE(seq.size(), 2u) << r.what;
        EXPECT_EQ(seq[0], std::string("draw_indexed") + (r.ring ? "_instanced" : "")) << r.what;
        EXPECT_EQ(seq[1], "set_targets") << r.what;
        EXPECT_FALSE(g_mb.open) << r.what;
        EXPECT_EQ(g_mb_skip_targets, 0) << r.what << ": consumed by the flush";
    }
}

TEST_F(Roads, DrawsThatEndEarly) {
    // Skipped by number: only the third draw.
    mk_setenv("VAVODO_GPU_SKIP", "3,3");
    mk_env_reset_for_tests();
    gpu_draw_roads_reset_for_tests();
    std::vector<int> bound;
    for (uint32_t n = 1; n <= 4; n++) {
        s_3d.batch_number = n;
        const int before = dev().count(FakeD3dDevice::SET_TARGETS);
        gpu_forget_bound();
        gpu_draw_on_card();
        bound.push_back(dev().count(FakeD3dDevice::SET_TARGETS) - before);
    }
    EXPECT_EQ(bound, (std::vector<int>{1, 1, 0, 1}));
    mk_setenv("VAVODO_GPU_SKIP", nullptr);
    mk_env_reset_for_tests();
    gpu_draw_roads_reset_for_tests();

    // No drawable colour surface: nothing transformed, nothing drawn.
    const int drawn = dev().count(FakeD3dDevice::DRAW_INDEXED);
    EXPECT_EQ(drawn, 3) << "the three draws not skipped";
    const uint32_t transformed = s_3d.vertices_transformed;
    s_gpu.color_offset = 0;
    s_gpu.clip_w = 0;
    gpu_draw_on_card();
    EXPECT_EQ(s_3d.vertices_transformed, transformed);
    EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), drawn);

    // Every vertex fails its transform (positions not finite): nothing drawn,
    // no triangle counted.
    colour_surface(kColour, 64, 64);
    const uint32_t nan = 0x7FC00000u;
    for (uint32_t i = 0; i < 12; i++) wr32(0x00100000u + 4 * i, nan);
    const uint32_t triangles = s_gpu.triangles;
    gpu_draw_on_card();
    EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), drawn);
    EXPECT_EQ(s_gpu.triangles, triangles);

    // Points and lines draw nothing on these roads.
    for (uint32_t i = 0; i < 12; i++) wr32(0x00100000u + 4 * i, 0);
    for (uint32_t prim : {1u, 2u, 3u, 4u}) {
        s_gpu.prim = prim;
        gpu_draw_on_card();
    }
    EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), drawn);
}

TEST_F(Roads, AFrameIsThreeDimensionalForProgramsLongerThanThree) {
    struct Row {
        uint32_t exec_mode, length;
        uint32_t frame_3d;
    };
    for (const Row& r : {Row{2, 4, 1}, Row{2, 3, 0}, Row{0, 4, 0}}) {
        g_frame_3d = 0;
        s_3d.exec_mode = r.exec_mode;
        s_vpd_len = r.length;
        gpu_draw_on_card();
        EXPECT_EQ(g_frame_3d, r.frame_3d) << r.exec_mode << " " << r.length;
    }
}

}  // namespace
