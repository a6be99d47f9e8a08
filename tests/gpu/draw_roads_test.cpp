// The choice of the Direct3D 11 road for one draw, on the fake device: the
// skipped range, the target binding (kept for a draw expected to join the
// open batch, bound again otherwise), draws that end early, and when a frame
// counts as 3D.
#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d_test_util.h"
#include "gpu/draw_roads.h"
#include "gpu/draw_timing.h"
#include "gpu/hud_wide.h"
#include "gpu/hwvp.h"
#include "gpu/present.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/replay.h"
#include "runtime/guest_memory.h"
#include "vp_encoder.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Each test starts from one small triangle held in the global draw state: three indices and one
// attribute at 0x00100000 whose vertices are four floats, 16 bytes apart. A test changes a few of
// those globals, calls gpu_draw_on_card, and reads the outcome from the fake device's call counts,
// log and recorded draws or from the road's own counters. Since the state is global, ready must
// write what a draw depends on, and a row that changes something must set it back or set it again.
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
    // The open batch and the change flags are globals that would reach the next test, so they are
    // put back here, before the base class takes down its own part.
    void TearDown() override {
        gpu_mb_reset_for_tests();
        mk_setenv("VAVODO_GPU_SKIP", nullptr);
        s_vpd_len = 0;
        s_last_chg = 0;
        BackEnd::TearDown();
    }
    // Opens a batch as the raw road leaves it between draws.
    void open_batch(bool ring) {
        // Three vertices of 16 bytes make the 48 bytes set below, which fit into the 64 asked for
        // here. The indices 0, 1, 2 are written straight into the batch, so no draw call is logged
        // while the batch is being built.
        ASSERT_EQ(gpu_mb_begin(64, 3), 1);
        g_mb.stride = 16;
        g_mb.ring = ring;
        g_mb.set_size = 1;
        g_mb.topology = PLAT_D3D_TOPOLOGY_TRIANGLE_LIST;
        g_mb.vbytes = 48;
        for (uint32_t i = 0; i < 3; i++) g_mb.iptr[i] = i;
        g_mb.icount = 3;
        g_mb.entry = nullptr;
        g_cp_nsets = ring ? 1 : 0;
        g_cp_verts = 3;
    }
    // The log's calls in order, by their first word.
    std::vector<std::string> calls(const char* a, const char* b) {
        // Whole first words are compared, so "draw_indexed" does not also catch
        // "draw_indexed_instanced". A line without a space is its own head, because find then
        // returns npos and substr takes the full line.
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
        // chg goes into s_last_chg: 0 for nothing changed, 1 for constants changed, 3 where other
        // state changed. exec_mode 0 is fixed function and 2 is a program.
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
        // Both resets are needed for a row to stand alone: the first drops a batch left by the row
        // before, the second makes the back end forget its bindings, so that a set_targets call is
        // not saved because the same targets were still bound.
        gpu_mb_reset_for_tests();
        gpu_forget_bound();
        open_batch(r.ring);
        s_last_chg = r.chg;
        s_3d.exec_mode = r.exec_mode;
        // Cleared after the batch is set up and right before the draw, so the log holds nothing
        // but what this one draw caused.
        dev().clear_log();
        gpu_draw_on_card();
        const auto seq = calls("set_targets", r.ring ? "draw_indexed_instanced" : "draw_indexed");
        // Filtering down to two kinds of call leaves their order as the thing under test: the
        // first entry must be the waiting batch going out, the second the binding for the new
        // draw. The size is asserted because both entries are read below.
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
    // The changed variable is taken up through two resets, first the cached environment and then
    // what the road keeps of its settings. The same pair follows when the variable is removed, or
    // the draws further down would still be subject to the range.
    mk_env_reset_for_tests();
    gpu_draw_roads_reset_for_tests();
    std::vector<int> bound;
    for (uint32_t n = 1; n <= 4; n++) {
        // The range is compared with batch_number, and both ends belong to it: "3,3" drops number
        // 3 alone, which gives the 1, 1, 0, 1 expected below.
        s_3d.batch_number = n;
        const int before = dev().count(FakeD3dDevice::SET_TARGETS);
        // With the bindings forgotten, a draw that is not skipped has to bind its targets once
        // more. Without this the second draw could bind nothing and look just like a skipped one.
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
    // The counter keeps growing over draws, so the value before the draw is kept. An unchanged
    // value shows that the draw ended before the transform and not merely before the card.
    const uint32_t transformed = s_3d.vertices_transformed;
    s_gpu.color_offset = 0;
    s_gpu.clip_w = 0;
    gpu_draw_on_card();
    EXPECT_EQ(s_3d.vertices_transformed, transformed);
    EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), drawn);

    // Every vertex fails its transform (positions not finite): nothing drawn,
    // no triangle counted.
    colour_surface(kColour, 64, 64);
    // The bit pattern of a quiet NaN as a 32-bit float. Twelve words cover the four components of
    // all three vertices, so no vertex is left to form a triangle.
    const uint32_t nan = 0x7FC00000u;
    for (uint32_t i = 0; i < 12; i++) wr32(0x00100000u + 4 * i, nan);
    const uint32_t triangles = s_gpu.triangles;
    gpu_draw_on_card();
    EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), drawn);
    EXPECT_EQ(s_gpu.triangles, triangles);
}

// The processor transform road hands the card point and line lists (strips
// and loops as their segments) from their fewest indices on; a vertex that
// fails its transform takes only its own primitives along; triangles are
// as before.
TEST_F(Roads, PointsAndLinesDrawAsListsOnTheProcessorRoad) {
    constexpr uint32_t kPoints = PLAT_D3D_TOPOLOGY_POINT_LIST, kLines = PLAT_D3D_TOPOLOGY_LINE_LIST,
                       kTriangles = PLAT_D3D_TOPOLOGY_TRIANGLE_LIST;
    // Stands for no failing vertex; it cannot clash with a real one, since the rows use vertices 0
    // to 7.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Row {
        const char* what;
        uint32_t prim;
        std::vector<uint32_t> in;
        uint32_t topology;
        std::vector<uint32_t> drawn;  // the guest indices of the list, in order
        uint32_t failing = kNone;     // a guest vertex whose position is not finite
    };
    // Expected lists worth tracing: the strip 0, 1, 2, 3 becomes 0 1 2 and 2 1 3, the second
    // triangle with its first two corners swapped so that it keeps its winding. In the loop with
    // vertex 1 failing, segments 0-1 and 1-2 go and the closing 2-0 stays. In the strip with
    // vertex 1 failing, both triangles use that vertex, so nothing is left.
    const Row rows[] = {
        {"one point", 1, {4}, kPoints, {4}},
        {"points, one twice", 1, {4, 2, 4}, kPoints, {4, 2, 4}},
        {"one line", 2, {1, 3}, kLines, {1, 3}},
        {"a line list of three: one line", 2, {1, 3, 5}, kLines, {1, 3}},
        {"a strip of two", 4, {6, 2}, kLines, {6, 2}},
        {"a strip", 4, {0, 1, 2}, kLines, {0, 1, 1, 2}},
        {"a loop closes", 3, {0, 1, 2}, kLines, {0, 1, 1, 2, 2, 0}},
        {"a loop of two: there and back", 3, {5, 6}, kLines, {5, 6, 6, 5}},
        {"triangles", 5, {0, 1, 2}, kTriangles, {0, 1, 2}},
        {"a triangle strip", 6, {0, 1, 2, 3}, kTriangles, {0, 1, 2, 2, 1, 3}},
        {"a failed point", 1, {0, 1, 2}, kPoints, {0, 2}, 1},
        {"a failed vertex in a loop", 3, {0, 1, 2}, kLines, {2, 0}, 1},
        {"a failed vertex in a triangle strip", 6, {0, 1, 2, 3}, kTriangles, {}, 1},
    };
    for (const Row& r : rows) {
        // All eight vertices are written again for each row, which also repairs the one the row
        // before made fail. Every vertex gets its own position, so the byte comparison below can
        // tell a wrong vertex from the right one.
        for (uint32_t v = 0; v < 8; v++) {
            const float p[4] = {float(4 * v), float(2 * v), 0, 1};
            memcpy(vavodo_host(0x00100000u + 16 * v), p, 16);
        }
        // Only x is overwritten; one component that is not finite is enough to fail the vertex.
        if (r.failing != kNone) wr32(0x00100000u + 16 * r.failing, 0x7FC00000u);
        s_gpu.prim = r.prim;
        s_gpu.index_count = static_cast<uint32_t>(r.in.size());
        std::copy(r.in.begin(), r.in.end(), s_gpu.index);
        const uint32_t triangles = s_gpu.triangles;
        const int before = dev().count(FakeD3dDevice::DRAW_INDEXED);
        gpu_draw_on_card();
        // Points and lines must leave the triangle counter alone. For triangles it grows by a
        // third of the list: the strip's six indices add 2, and the strip with a failed vertex
        // adds 0.
        EXPECT_EQ(s_gpu.triangles - triangles, r.topology == kTriangles ? r.drawn.size() / 3 : 0) << r.what;
        if (r.drawn.empty()) {
            EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), before) << r.what;
            // There is no new draw to look at, and draws().back() would return one from an earlier
            // row.
            continue;
        }
        // Asserted and not just expected, because the next line takes the last recorded draw to be
        // the one of this row.
        ASSERT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), before + 1) << r.what;
        const FakeD3dDevice::Draw d = dev().draws().back();
        EXPECT_EQ(d.bound.topology, r.topology) << r.what;
        ASSERT_EQ(d.indices, r.drawn.size()) << r.what;
        // Each index names a transformed 128-byte vertex behind the base vertex.
        const auto& ib = FakeD3dDevice::buffer_of(d.bound.index_buffer).bytes;
        const auto& vb = FakeD3dDevice::buffer_of(d.bound.vertex_buffers[0]).bytes;
        EXPECT_EQ(d.bound.strides[0], 128u) << r.what;
        std::vector<uint32_t> drawn;
        // Each 32-bit index is read from where the draw starts in the index buffer. It names a
        // slot among the transformed vertices, not a guest vertex; g_vidx turns the slot back into
        // the guest index, which is what the row lists.
        for (uint32_t k = 0; k < d.indices; k++) {
            uint32_t slot;
            memcpy(&slot, ib.data() + (size_t{d.first_index} + k) * 4, 4);
            drawn.push_back(g_vidx[slot]);
            // The card adds base_vertex to the index, so the vertex lies at (slot + base) * 128
            // bytes past the bound offset. With slot 2 and base 10 that is byte 1536. Widening
            // slot to size_t first keeps the sum and the product out of 32 bits.
            const size_t at = (size_t{slot} + static_cast<uint32_t>(d.base_vertex)) * 128 + d.bound.offsets[0];
            // The whole vertex must lie inside the buffer before memcmp reads its 128 bytes.
            ASSERT_LE(at + 128, vb.size()) << r.what;
            // A transformed vertex is 32 floats in g_verts, hence slot * 32 there against 128
            // bytes in the buffer. Equal bytes show that the upload put this very vertex where the
            // card will fetch it.
            EXPECT_EQ(memcmp(vb.data() + at, g_verts + size_t{slot} * 32, 128), 0) << r.what << ": index " << k;
        }
        EXPECT_EQ(drawn, r.drawn) << r.what;
    }
}

// Culling both faces keeps triangles off the card, not points and lines.
TEST_F(Roads, CullingBothFacesLeavesPointsAndLinesDrawn) {
    s_3d.cull_enable = 1;
    s_3d.cull_face = 0x0408;
    for (uint32_t i = 0; i < 12; i++) wr32(0x00100000u + 4 * i, 0);
    struct Row {
        uint32_t prim, count;
        bool drawn;
    };
    // The prim numbers are 5 for triangles, 1 for points, 2 for lines, 3 for a loop and 4 for a
    // strip.
    for (const Row& r : {Row{5, 3, false}, Row{1, 1, true}, Row{2, 2, true}, Row{3, 3, true}, Row{4, 2, true}}) {
        s_gpu.prim = r.prim;
        s_gpu.index_count = r.count;
        const int before = dev().count(FakeD3dDevice::DRAW_INDEXED);
        gpu_forget_bound();
        gpu_draw_on_card();
        const bool drawn = dev().count(FakeD3dDevice::DRAW_INDEXED) == before + 1;
        EXPECT_EQ(drawn, r.drawn) << r.prim;
        // A cull value of 1 is D3D11_CULL_NONE, so points and lines go out with culling off
        // although the guest has it enabled. This is checked only after a draw, because a triangle
        // kept off the card need not have bound a raster state of its own.
        if (drawn) { EXPECT_EQ(FakeD3dDevice::desc_of(dev().bound().raster).cull, 1u) << r.prim; }
    }
}

TEST_F(Roads, AFrameIsThreeDimensionalForProgramsLongerThanThree) {
    struct Row {
        uint32_t exec_mode, length;
        uint32_t frame_3d;
    };
    // The limit lies between 3 and 4 instructions, and the last row shows that length alone is not
    // enough: fixed function with a length of 4 does not count. The length is set directly,
    // without a program behind it.
    for (const Row& r : {Row{2, 4, 1}, Row{2, 3, 0}, Row{0, 4, 0}}) {
        // Cleared for each row, so that the 1 left by the first row cannot pass for a result of
        // the second.
        g_frame_3d = 0;
        s_3d.exec_mode = r.exec_mode;
        s_vpd_len = r.length;
        gpu_draw_on_card();
        EXPECT_EQ(g_frame_3d, r.frame_3d) << r.exec_mode << " " << r.length;
    }
}

// Head-up display pieces of a widescreen frame: which draws are candidates,
// which candidates are noted for grouping and have their vertices moved (a
// piece of the first frame has no region yet and is centred).
TEST_F(Roads, SmallScreenSpaceDrawsOfAWideFrameArePlacedAsHudPieces) {
    struct Row {
        const char* what;
        // The defaults describe a piece that is a candidate and is moved; a row below changes just
        // the fields it is about. A row that is no candidate has only its region count and
        // s_hud_own checked, not its positions.
        uint32_t exec_mode = 2, length = 1, target_w = 640, box_w = 300;
        int wide_prev = 1;
        float aspect = 16.0f / 9.0f;
        const char* stretch = nullptr;
        bool samples_target = false;
        uint32_t own_key = 0;
        bool candidate = true, moved = true;
        float left = 100;           // the box's left edge
        bool second_frame = false;  // drawn in the frame before too (and grouped)
        int anchor = 0;             // where a moved piece goes: 0 centred, 1 left, 2 right
    };
    auto row = [](const char* what) {
        Row r;
        r.what = what;
        return r;
    };
    std::vector<Row> rows;
    rows.push_back(row("a 300 by 100 box of a 1-instruction program"));
    { Row r = row("three instructions"); r.length = 3; rows.push_back(r); }
    { Row r = row("four instructions"); r.length = 4; r.candidate = r.moved = false; rows.push_back(r); }
    { Row r = row("fixed function"); r.exec_mode = 0; r.candidate = r.moved = false; rows.push_back(r); }
    { Row r = row("the previous frame not wide"); r.wide_prev = 0; r.candidate = r.moved = false; rows.push_back(r); }
    { Row r = row("aspect 1.34"); r.aspect = 1.34f; r.candidate = r.moved = false; rows.push_back(r); }
    { Row r = row("stretched on purpose"); r.stretch = "1"; r.candidate = r.moved = false; rows.push_back(r); }
    { Row r = row("a box 400 wide"); r.box_w = 400; r.moved = false; rows.push_back(r); }
    { Row r = row("an area of 61440"); r.box_w = 399; r.moved = true; rows.push_back(r); }
    { Row r = row("a target under 640 wide"); r.target_w = 600; r.moved = false; rows.push_back(r); }
    { Row r = row("a piece sampling a render target"); r.samples_target = true; r.moved = false; rows.push_back(r); }
    // (the vertices carry no colour: the piece's colour reads as white)
    { Row r = row("the co-op HUD's own piece"); r.own_key = 0x00FFFFFFu; rows.push_back(r); }
    { Row r = row("a left-hand piece in its first frame"); r.left = 20; r.box_w = 100; rows.push_back(r); }
    { Row r = row("a left-hand piece in the next frame"); r.left = 20; r.box_w = 100; r.second_frame = true;
      r.anchor = 1; rows.push_back(r); }
    { Row r = row("a right-hand piece in the next frame"); r.left = 500; r.box_w = 100; r.second_frame = true;
      r.anchor = 2; rows.push_back(r); }

    const float saved_aspect = g_aspect;
    for (const Row& r : rows) {
        gpu_mb_reset_for_tests();
        gpu_forget_bound();
        // (a surface of its own: one at the same address would only grow)
        colour_surface(r.target_w == 640 ? kColour : 0x00400000u, r.target_w, 480);
        // MOV o0, v0 after length - 1 instructions that write nothing.
        std::vector<vp_test::Fields> prog(r.length);
        // The last instruction is the one that copies the position and ends the program; those
        // before it stay at their defaults and only add to the length.
        prog.back().mac = 1;
        prog.back().kind[0] = 2;
        prog.back().out_mask = 0xF;
        prog.back().final_flag = 1;
        for (uint32_t i = 0; i < r.length; i++) {
            const auto w = vp_test::encode(prog[i]);
            memcpy(s_3d.program[i], w.data(), 16);
        }
        s_3d.program_start = 0;
        s_3d.exec_mode = r.exec_mode;
        // Must follow the writes to the program, its start and the mode, as the length is worked
        // out from them. The assertion below makes sure the row really tests the length it names.
        vpd_refresh();
        ASSERT_EQ(s_vpd_len, r.length) << r.what;
        // Two triangles over a box of box_w by 100 (area 61500 at 615 by 100
        // is past the limit; 399 wide is 39900).
        const float h = r.box_w == 399 ? 61440.0f / 399.0f - 0.01f : 100.0f;
        const float x0 = r.left, x1 = r.left + float(r.box_w);
        const float pos[4][2] = {{x0, 200}, {x1, 200}, {x1, 200 + h}, {x0, 200 + h}};
        for (uint32_t v = 0; v < 4; v++) {
            const float p[4] = {pos[v][0], pos[v][1], 0, 1};
            memcpy(vavodo_host(0x00100000u + 16 * v), p, 16);
        }
        s_gpu.prim = 8;
        s_gpu.index_count = 4;
        for (uint32_t i = 0; i < 4; i++) s_gpu.index[i] = i;
        g_wide_prev = r.wide_prev;
        g_aspect = r.aspect;
        mk_setenv("VAVODO_HUD_STRETCH", r.stretch);
        mk_env_reset_for_tests();
        memset(s_stage, 0, sizeof s_stage);
        // The texture gets the address and size of the colour surface set up above, which is what
        // makes the stage sample a render target. The stages were cleared just before, so no later
        // row inherits this.
        if (r.samples_target) {
            s_stage[0].enabled = 1;
            s_stage[0].tex.address = kColour;
            s_stage[0].tex.width = r.target_w;
            s_stage[0].tex.height = 480;
        }
        hud_wide_reset_for_tests();
        xbox_hud_own_col[0] = r.own_key;
        // A first draw notes the piece and hud_group turns the notes into a region, as at the end
        // of a frame. The draw under test then finds that region and can go to its side; without
        // this step it would be centred.
        if (r.second_frame) {
            gpu_draw_on_card();
            hud_group();
        }
        const int drawn = dev().count(FakeD3dDevice::DRAW_INDEXED);
        gpu_draw_on_card();
        if (r.candidate) {
            EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), drawn + 1) << r.what << ": drawn";
            // Where the four vertices went.
            const float k = (16.0f / 9.0f) / 1.3333334f;
            // Here k is 4/3. A centred box from 100 to 400 goes to 155 and 380: (100 - 320) / k +
            // 320 and (400 - 320) / k + 320. Held to the left, 20 and 120 become 15 and 90; held
            // to the right, 500 and 600 become 535 and 610. Each formula keeps the order of its
            // inputs, so the list stays sorted.
            std::vector<float> want = {x0, x0, x1, x1};
            if (r.moved)
                for (float& x : want)
                    x = r.anchor == 1 ? x / k : r.anchor == 2 ? 640.0f - (640.0f - x) / k : (x - 320.0f) / k + 320.0f;
            // Floats 0 and 3 of a transformed vertex are x and w, and their quotient is the
            // position on the target. The corners run around the box as x0, x1, x1, x0, so they
            // are sorted before they are compared with the expected list.
            std::vector<float> got;
            for (uint32_t i = 0; i < 4; i++) got.push_back(g_verts[i * 32] / g_verts[i * 32 + 3]);
            std::sort(got.begin(), got.end());
            for (uint32_t i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 1e-3f) << r.what << ": vertex " << i;
        }
        // Must be 0 again after each draw, the co-op HUD's own piece included; left set, it would
        // carry over to the next draw.
        EXPECT_EQ(s_hud_own, 0) << r.what;
        // The presenter groups what was noted: one region, or none.
        hud_group();
        // Room for two regions although one at most is expected, so that a piece split into two
        // would show in the count.
        float regions[2][4];
        const uint32_t n = hud_regions_for_tests(regions, 2);
        // The co-op HUD's own piece is moved like the others but not noted, so it leaves no
        // region.
        EXPECT_EQ(n, r.moved && !r.own_key ? 1u : 0u) << r.what << ": noted";
        // A region holds left, right, top and bottom of the box as the guest placed it, 100 to 400
        // by 200 to 300, and not the moved edges 155 and 380.
        if (n == 1 && r.box_w == 300) {
            EXPECT_EQ(regions[0][0], 100.0f);
            EXPECT_EQ(regions[0][1], 400.0f);
            EXPECT_EQ(regions[0][2], 200.0f);
            EXPECT_EQ(regions[0][3], 300.0f);
        }
    }
    hud_wide_reset_for_tests();
    g_aspect = saved_aspect;
    g_wide_prev = 0;
    mk_setenv("VAVODO_HUD_STRETCH", nullptr);
    mk_env_reset_for_tests();
    memset(s_stage, 0, sizeof s_stage);
}

TEST_F(Roads, RenderTimingCountsTheDrawsOfItsRoads) {
    struct Row {
        const char* value;
        bool on;
    };
    // Unset, empty, "0" and also "01" leave the timing off, while "yes" turns it on, so the value
    // is not read as a number.
    for (const Row& r : {Row{"1", true}, Row{"yes", true}, Row{"0", false}, Row{"01", false}, Row{"", false},
                         Row{nullptr, false}}) {
        mk_setenv("VAVODO_PERFRT", r.value);
        mk_env_reset_for_tests();
        gpu_draw_roads_reset_for_tests();
        nv2a_diag_reset_for_tests();
        // The two draws differ only in the change flags: the first counts as constants only, the
        // second as no change, and both add to the total of 2. The counters are reset before each
        // row, so these are exact values and not differences.
        s_last_chg = 1;
        gpu_draw_on_card();  // the processor transform road
        s_last_chg = 0;
        gpu_draw_on_card();
        // A std::string must not be built from a null pointer, so the unset row gets a name for
        // its messages.
        const std::string v = r.value ? r.value : "(unset)";
        EXPECT_EQ(g_pt_on, r.on) << v;
        EXPECT_EQ(g_nv2a_prof_counts[PROF_OLD_DRAWS].load(), r.on ? 2u : 0u) << v;
        EXPECT_EQ(g_nv2a_prof_counts[PROF_CONSTANTS_ONLY].load(), r.on ? 1u : 0u) << v;
        EXPECT_EQ(g_nv2a_prof_counts[PROF_NO_CHANGE].load(), r.on ? 1u : 0u) << v;
        EXPECT_EQ(g_nv2a_prof_counts[PROF_RAW_DRAWS].load(), 0u) << v;
        if (!r.on) {
            for (const auto& t : g_nv2a_prof_ticks) EXPECT_EQ(t.load(), 0u) << v << ": no time stamps";
        }
    }
    mk_setenv("VAVODO_PERFRT", nullptr);
    mk_env_reset_for_tests();
    gpu_draw_roads_reset_for_tests();
}

// The shape checks of the processor transform road: which draws they log
// and which they keep off the card.
class ShapeChecks : public Roads {
protected:
    void ready() override {
        // The base version has to run first, because it sets exec_mode to 0, which the line after
        // next replaces with a program.
        Roads::ready();
        g_hwvp_user = false;  // every program draw takes the processor road
        s_3d.exec_mode = 2;
    }
    void TearDown() override {
        mk_setenv("VAVODO_BIGTRI", nullptr);
        mk_setenv("VAVODO_BATCH_SHAPES", nullptr);
        g_present_n = 0;
        Roads::TearDown();
    }
    // The second reset does more than pick up the value: it also clears what the checks remember
    // between draws, namely which kinds were logged and how many volume draws were counted. The
    // rows and counts below rely on that.
    static void use(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        gpu_draw_roads_reset_for_tests();
    }
    // MOV o0, v0 after length - 1 instructions that write nothing; attribute
    // 0 at `offset` (0: no vertex data, the position is (0, 0, 0, 1)).
    static void program(uint32_t length, uint32_t offset) {
        // Wiping the whole program matters when lengths change. After a program of length 1, slot
        // 0 still holds an instruction with the final flag, and a new program of length 13 would
        // end there. The zeroed slots before the last are the instructions that write nothing.
        memset(s_3d.program, 0, sizeof s_3d.program);
        vp_test::Fields f;
        f.mac = 1;
        f.kind[0] = 2;
        f.out_mask = 0xF;
        f.final_flag = 1;
        const auto w = vp_test::encode(f);
        memcpy(s_3d.program[length - 1], w.data(), 16);
        s_3d.program_start = 0;
        vpd_refresh();
        s_gpu.attr[0] = {offset, 2, 4, 16};
    }
    static void triangle(float width) {
        const float pos[3][4] = {{0, 0, 0, 1}, {width, 0, 0, 1}, {0, 10, 0, 1}};
        for (uint32_t v = 0; v < 3; v++) memcpy(vavodo_host(0x00100000u + 16 * v), pos[v], 16);
    }
    // Draws once; whether it reached the card, and the log.
    bool drawn(std::string* log = nullptr) {
        const int before = dev().count(FakeD3dDevice::DRAW_INDEXED);
        // The capture is fetched on every call, even when the caller wants no log, because
        // googletest allows one stderr capture at a time and the next call would start a second.
        testing::internal::CaptureStderr();
        gpu_draw_on_card();
        const std::string out = testing::internal::GetCapturedStderr();
        if (log) *log = out;
        return dev().count(FakeD3dDevice::DRAW_INDEXED) == before + 1;
    }
};

TEST_F(ShapeChecks, BigTrianglesAndVolumeDrawsAreLoggedOrKeptOff) {
    struct Row {
        const char* what;
        const char* k;
        uint32_t length, offset;
        float width;
        bool drawn;
        const char* logged;  // null: nothing
    };
    // Pairs of rows enclose each limit: a triangle 1500 wide is big and one 1200 wide is not; 13
    // instructions without data for attribute 0 make a volume draw, while 12 instructions, or 13
    // with data, do not. Setting 1 logs big triangles and 2 also drops them; 4 drops volume draws,
    // 3 counts them and 5 logs their inputs.
    const Row rows[] = {
        {"no checks", nullptr, 1, 0x00100000u, 1500, true, nullptr},
        {"1: a big triangle is logged", "1", 1, 0x00100000u, 1500, true, "[BIGTRI] attr0 00100000 stride 16 verts 3"},
        {"1: a small one is not", "1", 1, 0x00100000u, 1200, true, nullptr},
        {"2: a big triangle is not drawn", "2", 1, 0x00100000u, 1500, false, "[BIGTRI]"},
        {"2: a small one is", "2", 1, 0x00100000u, 1200, true, nullptr},
        {"4: a volume draw is not drawn", "4", 13, 0, 10, false, nullptr},
        {"4: attribute 0 elsewhere is drawn", "4", 13, 0x00100000u, 10, true, nullptr},
        {"4: twelve instructions are drawn", "4", 12, 0, 10, true, nullptr},
        {"3: volume draws are counted, not dropped", "3", 13, 0, 10, true, nullptr},
        {"5: the first volume draw logs its inputs", "5", 13, 0, 10, true, "[SHADOWIN] n 3"},
    };
    for (const Row& r : rows) {
        use("VAVODO_BIGTRI", r.k);
        program(r.length, r.offset);
        triangle(r.width);
        std::string log;
        EXPECT_EQ(drawn(&log), r.drawn) << r.what;
        if (r.logged) {
            EXPECT_NE(log.find(r.logged), std::string::npos) << r.what << "\n" << log;
        } else {
            EXPECT_EQ(log.find("[BIGTRI]"), std::string::npos) << r.what;
        }
    }
    // Logged once per kind of draw.
    use("VAVODO_BIGTRI", "1");
    program(1, 0x00100000u);
    triangle(1500);
    std::string first, second;
    // The same draw twice with no reset between, so the second has to find its kind already
    // logged.
    drawn(&first);
    drawn(&second);
    EXPECT_NE(first.find("[BIGTRI]"), std::string::npos);
    EXPECT_EQ(second.find("[BIGTRI]"), std::string::npos);
    // Every 256th volume draw reports the count.
    use("VAVODO_BIGTRI", "3");
    program(13, 0);
    std::string log;
    // The setting above started the count at zero, so these 255 draws stop one short and the next
    // is number 256. All of them use three vertices, which is why the largest and the current
    // number agree in the line.
    for (int i = 0; i < 255; i++) drawn();
    drawn(&log);
    EXPECT_NE(log.find("[VOL] 256 draws, max verts 3, now 3 idx 3"), std::string::npos) << log;
}

TEST_F(ShapeChecks, ShapeLinesOnTheChosenFrames) {
    use("VAVODO_BATCH_SHAPES", "1");
    program(1, 0x00100000u);
    triangle(20);
    struct Row {
        uint32_t present;
        bool line;
    };
    // Lines appear on frames 150 and 450 but not on 151 or 0. The draw reaches the card in each
    // row, as this setting only logs.
    for (const Row& r : {Row{150, true}, Row{450, true}, Row{151, false}, Row{0, false}}) {
        g_present_n = r.present;
        std::string log;
        EXPECT_TRUE(drawn(&log)) << r.present;
        // Both parts are needed: the first gives the surface and clip of ready, the second the
        // extent of the triangle, 20 wide and 10 high.
        const bool has = log.find("[SHAPE] surf 64x64 clip 0,0 64x64") != std::string::npos &&
                         log.find("verts 3 x 0..20 y 0..10 w0 1.000") != std::string::npos;
        EXPECT_EQ(has, r.line) << r.present << "\n" << log;
    }
}

TEST_F(ShapeChecks, TheReplayReadsTheRoadCounters) {
    // The hook is a function pointer that is called below, so a missing one has to end the test
    // here.
    ASSERT_NE(g_replay_hooks.counters, nullptr);
    program(1, 0x00100000u);
    triangle(20);
    s_3d.batch_number = 41;
    drawn();
    replay_counters c{};
    g_replay_hooks.counters(&c);
    // batches repeats the number given to the draw, 41, and does not count calls; the processor
    // road's counter does, and stands at 1 after the single draw.
    EXPECT_EQ(c.batches, 41u);
    EXPECT_EQ(c.hwvp_cpu, g_hwvp_stat_cpu);
    EXPECT_EQ(g_hwvp_stat_cpu, 1u);
    EXPECT_EQ(c.hwvp_gpu, g_hwvp_stat_hw);
}

}  // namespace
