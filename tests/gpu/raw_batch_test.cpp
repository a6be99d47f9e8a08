// The raw road on the fake device: draws joined into one indexed draw,
// constants pooled into ring batches, what closes a batch, and the draws it
// declines (nothing mapped, nothing drawn). The fake keeps the mapped bytes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d3d_test_util.h"
#include "gpu/hwvp.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/raw_format.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Runs whole draws through gpu_batch_raw on the fake device and reads back the draws, indices,
// vertices and constants that come out. A call that returns 1 has taken the draw, which may only
// add it to the open batch; the draw reaches the device when a later call cannot join or when
// gpu_mb_flush closes the batch, so the tests flush before they count. Whether a draw joins
// depends on state shared through globals: s_gpu for the draw, s_last_chg for what changed since
// the last one, and the g_mb and g_cp_ tables of the open batch.
constexpr uint32_t kVerts = 0x00100000u;

// Supplies a compiled shader entry with both a plain and a ring shader, guest vertices with
// recognisable words, and helpers that read finished draws back from the fake device.
class RawBatch : public d3d_test::RunningBackEnd {
protected:
    std::unique_ptr<hwvp_entry> e_{new hwvp_entry()};
    std::vector<plat_d3d_object*> made_;

    void ready() override {
        colour_surface(kColour, 64, 64);
        s_3d.color_mask = 0x01010101u;
        g_raw_bgra = true;
        e_->state.store(HWVP_COMPILED);
        e_->n_inputs = 2;
        e_->inputs[0] = 0;
        e_->inputs[1] = 3;
        e_->n_consts = 4;
        e_->bytecode = vavodo_test::fake_dxbc("vs_raw_plain");
        // Both shaders are needed: a batch with pooled constants binds the ring shader, and with
        // pooling off the plain one is bound.
        e_->ring_bytecode = vavodo_test::fake_dxbc("vs_raw_ring");
        ASSERT_EQ(dev().create_vertex_shader(e_->bytecode.data(), e_->bytecode.size(), &e_->vs), 0u);
        ASSERT_EQ(dev().create_vertex_shader(e_->ring_bytecode.data(), e_->ring_bytecode.size(), &e_->ring_vs), 0u);
        vertices(16);
        s_gpu.prim = 5;
        indices({0, 1, 2, 2, 1, 3});
        // 0 stands for a draw with nothing changed since the last one, and 1 for a change of
        // vertex constants alone. The tests set it by hand before a draw.
        s_last_chg = 0;
    }
    // The entry's layouts and shaders are device objects held by the test, so they are released
    // here, after the batch buffers and before the base class tears down.
    void TearDown() override {
        gpu_mb_reset_for_tests();
        for (hwvp_layout_cache* c : {&e_->layouts, &e_->ring_layouts})
            for (uint32_t s = 0; s < c->fill && s < 8; s++)
                if (c->layout[s]) c->layout[s]->release();
        e_->vs->release();
        e_->ring_vs->release();
        g_raw_bgra = false;
        s_last_chg = 0;
        for (const char* v : {"VAVODO_NO_MERGE", "VAVODO_MB_DBG", "VAVODO_CONST_JOIN"}) mk_setenv(v, nullptr);
        BackEnd::TearDown();
    }
    // Float positions at +0 and colour bytes at +12 of each `stride`-byte
    // vertex; vertex i's words are i * 16 + word.
    static void vertices(uint32_t stride) {
        s_gpu.attr[0] = {kVerts, 2, 3, stride};
        s_gpu.attr[3] = {kVerts + 12, 0, 4, stride};
        // Each word holds its own number in the whole array, 64 vertices long: at stride 16, word
        // 1 of vertex 4 is number 17 and reads 0xA0000011. A copied vertex can so be traced to its
        // guest address.
        for (uint32_t i = 0; i < 64 * stride / 4; i++) wr32(kVerts + 4 * i, 0xA0000000u + i);
    }
    static void indices(std::vector<uint32_t> ix) {
        s_gpu.index_count = static_cast<uint32_t>(ix.size());
        std::copy(ix.begin(), ix.end(), s_gpu.index);
    }
    std::vector<FakeD3dDevice::Draw> indexed() {
        std::vector<FakeD3dDevice::Draw> out;
        // The log holds every draw of the device, so the ones without indices are left out before
        // counting.
        for (const auto& d : dev().draws())
            if (d.indexed) out.push_back(d);
        return out;
    }
    std::vector<uint32_t> index_words(const FakeD3dDevice::Draw& d) {
        // Reads the index buffer as it stands now, not as it was at the draw, so call it before a
        // later batch can overwrite those bytes.
        const auto& b = FakeD3dDevice::buffer_of(d.bound.index_buffer).bytes;
        std::vector<uint32_t> out(d.indices);
        memcpy(out.data(), b.data() + size_t{d.first_index} * 4, out.size() * 4);
        return out;
    }
    // Changing the variable alone is not enough: the remembered environment values and the batch
    // decisions are reset too, so the next draw reads the switch afresh. g_raw_bgra goes back to
    // true last, because ready() does not run again.
    void env_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        gpu_batch_raw_reset_for_tests();
        g_raw_bgra = true;
    }
};

TEST_F(RawBatch, TwoAlikeDrawsBecomeOneIndexedDraw) {
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    // The smallest index is 4, so just vertices 4 to 6 are copied, and the order 5, 4, 6 is kept.
    indices({5, 4, 6});
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    EXPECT_TRUE(indexed().empty()) << "drawn only when the batch closes";
    gpu_mb_flush();
    const auto draws = indexed();
    ASSERT_EQ(draws.size(), 1u);
    // The second draw's vertices 4..6 follow the first's four: rebased by 4 - 4.
    EXPECT_EQ(index_words(draws[0]), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 5, 4, 6}));
    EXPECT_EQ(draws[0].bound.strides[0], 16u);
    EXPECT_EQ(draws[0].bound.vs, e_->ring_vs) << "pooling is on: the ring shader";
    EXPECT_FALSE(draws[0].reads_mapped);
    // The vertex bytes: the guest's, untouched, vertex 4 behind vertex 3.
    const auto& v = FakeD3dDevice::buffer_of(draws[0].bound.vertex_buffers[0]).bytes;
    const uint32_t at = draws[0].bound.offsets[0];
    uint32_t w;
    // Four vertices of 16 bytes lie before it, and the 4 more bytes skip to its second word.
    memcpy(&w, v.data() + at + 4 * 16 + 4, 4);
    EXPECT_EQ(w, 0xA0000000u + 4 * 4 + 1);
    EXPECT_EQ(s_gpu.triangles, 3u);

    env_switch("VAVODO_NO_MERGE", "1");
    indices({0, 1, 2});
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    gpu_mb_flush();
    // The joined draw from before, plus one for each of the two draws that merging would have made
    // into one.
    EXPECT_EQ(indexed().size(), 3u);
}

// Points and lines go to the card as point and line lists (strips and loops
// as their segments) with the states a triangle draw binds; a batch joins
// draws of one topology only.
TEST_F(RawBatch, PointsAndLinesDrawAsListsWithTheTrianglesStates) {
    // Blending and the alpha test are turned on so that the state comparisons below compare real
    // objects and constants and not defaults.
    s_gpu.blend_enable = 1;
    s_gpu.blend_src = 0x0302;
    s_gpu.blend_dst = 0x0303;
    s_3d.alpha_test = 1;
    s_3d.alpha_func = 0x0204;
    struct Step {
        uint32_t prim;
        std::vector<uint32_t> in;
    };
    // Six steps make four batches: a change of topology closes the open one. The loop and the
    // strip still join, because both are turned into line lists first.
    const Step steps[] = {
        {5, {0, 1, 2}},
        {2, {0, 1, 2, 3}},
        {2, {4, 5}},     // joins: vertices 4, 5 behind 0..3
        {1, {6}},        // one point: a batch of its own
        {3, {1, 2}},     // a loop of two: there and back
        {4, {3, 4, 5}},  // a strip joins the loop's lines: 3..5 behind 1, 2
    };
    for (const Step& st : steps) {
        s_gpu.prim = st.prim;
        indices(st.in);
        ASSERT_EQ(gpu_batch_raw(e_.get()), 1) << st.prim;
    }
    gpu_mb_flush();
    const auto draws = indexed();
    ASSERT_EQ(draws.size(), 4u);
    const uint32_t topology[4] = {PLAT_D3D_TOPOLOGY_TRIANGLE_LIST, PLAT_D3D_TOPOLOGY_LINE_LIST,
                                  PLAT_D3D_TOPOLOGY_POINT_LIST, PLAT_D3D_TOPOLOGY_LINE_LIST};
    // In the last batch the loop {1, 2} becomes 0, 1, 1, 0 and uses two vertices. The strip {3, 4,
    // 5} follows from vertex 2 on and becomes 2, 3, 3, 4.
    const std::vector<uint32_t> words[4] = {{0, 1, 2}, {0, 1, 2, 3, 4, 5}, {0}, {0, 1, 1, 0, 2, 3, 3, 4}};
    for (size_t k = 0; k < 4; k++) {
        EXPECT_EQ(draws[k].bound.topology, topology[k]) << k;
        EXPECT_EQ(index_words(draws[k]), words[k]) << k;
        EXPECT_FALSE(draws[k].reads_mapped) << k;
        // The states are the triangles' (the same cached objects).
        EXPECT_EQ(draws[k].bound.blend, draws[0].bound.blend) << k;
        EXPECT_EQ(draws[k].bound.depth, draws[0].bound.depth) << k;
        EXPECT_EQ(draws[k].bound.raster, draws[0].bound.raster) << k;
        EXPECT_EQ(draws[k].bound.ps, draws[0].bound.ps) << k;
        EXPECT_EQ(draws[k].ps_constants[1], draws[0].ps_constants[1]) << k << ": the combiner and alpha test constants";
    }
    // Without this, the blend comparisons in the loop would also hold if no draw had bound a blend
    // state.
    ASSERT_NE(draws[0].bound.blend, nullptr);
    // The point's vertex: guest vertex 6's bytes at the start of its batch.
    const auto& v = FakeD3dDevice::buffer_of(draws[2].bound.vertex_buffers[0]).bytes;
    uint32_t w;
    memcpy(&w, v.data() + draws[2].bound.offsets[0], 4);
    // Vertex 6 starts at word 6 * 4 = 24 of the guest array.
    EXPECT_EQ(w, 0xA0000000u + 6 * 4);
    EXPECT_EQ(s_gpu.triangles, 1u) << "points and lines are no triangles";
}

TEST_F(RawBatch, AConstantsOnlyChangeJoinsWithASecondSet) {
    // The bits of 1.0f; the second draw's 0x40000000 is 2.0f, so the two sets can be told apart in
    // the buffer.
    s_3d.constants[0][0] = 0x3F800000u;
    testing::internal::CaptureStderr();
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    s_last_chg = 1;
    s_3d.constants[0][0] = 0x40000000u;
    indices({8, 9, 10});
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    // s_last_chg is still 1, so this draw gets a third set although its constants equal the
    // second's: the flag decides, not a comparison of values.
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    gpu_mb_flush();
    EXPECT_EQ(log.find("  [D3D11] first draw joined across a constant change\n"),
              log.rfind("  [D3D11] first draw joined across a constant change\n"))
        << "said once";
    // Needed beside the check above, because find and rfind also agree when the line is missing.
    EXPECT_NE(log.find("first draw joined across a constant change"), std::string::npos);
    EXPECT_EQ(g_cp_joined, 2u);
    const auto draws = indexed();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].instances, 1u);
    // Sets at the vertex bytes (4 + 3 + 3 vertices of 16) rounded to 16;
    // the first draw's vertices get set 0, the others set 1 and set 2.
    const auto& v = FakeD3dDevice::buffer_of(g_vix).bytes;
    const uint32_t start = draws[0].bound.offsets[0], sets = start + 10 * 16, first = sets / 16;
    uint32_t c;
    // Set 1 starts n_consts = 4 vectors, or 64 bytes, behind set 0.
    memcpy(&c, v.data() + sets + 4 * 16, 4);  // set 1 (four vectors a set)
    EXPECT_EQ(c, 0x40000000u);
    std::vector<uint32_t> ring(10);
    memcpy(ring.data(), v.data() + size_t{draws[0].first_instance} * 4, 40);
    // One entry per vertex, 4 + 3 + 3. Each is the vector number where its set begins, so sets of
    // four vectors lie 4 apart.
    EXPECT_EQ(ring, (std::vector<uint32_t>{first, first, first, first, first + 4, first + 4, first + 4, first + 8,
                                           first + 8, first + 8}));
}

TEST_F(RawBatch, WhatClosesABatch) {
    // Turns on the counters in g_mb_dbg_reasons, which tell why a batch was closed.
    env_switch("VAVODO_MB_DBG", "1");
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    // The inputs keep their offsets 0 and 12, so the layout stays the same and the stride is the
    // one thing left to close the batch.
    vertices(20);  // another stride, the same descriptor words
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    EXPECT_EQ(g_mb_dbg_reasons[3], 1u) << "closed for the stride";
    s_gpu.attr[3].size = 0;  // an absent input: another layout
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    EXPECT_EQ(g_mb_dbg_reasons[2], 1u) << "closed for the layout";
    gpu_mb_flush();
    EXPECT_EQ(indexed().size(), 3u);
    EXPECT_EQ(indexed()[2].bound.vertex_buffers[1], g_vconst);

    // Pooling off: a constant change closes the plain batch.
    env_switch("VAVODO_CONST_JOIN", "0");
    // Drops the batch buffers too, so that the next batch makes them again with pooling off.
    gpu_mb_reset_for_tests();
    const size_t before = indexed().size();
    s_last_chg = 0;
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    s_last_chg = 1;
    ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
    gpu_mb_flush();
    // Without sets to hold both versions of the constants, the first draw has to go out before the
    // second can begin.
    EXPECT_EQ(indexed().size(), before + 2);
    EXPECT_EQ(indexed().back().bound.vs, e_->vs);
}

TEST_F(RawBatch, The257thSetClosesTheBatch) {
    indices({0, 1, 2});
    for (int k = 0; k < 257; k++) {
        // The first draw brings set 0 and each later one asks for a new set, so draw 256 fills the
        // last one and draw 257 finds no room.
        s_last_chg = k ? 1 : 0;
        ASSERT_EQ(gpu_batch_raw(e_.get()), 1) << k;
    }
    gpu_mb_flush();
    const auto draws = indexed();
    ASSERT_EQ(draws.size(), 2u);
    // 256 draws of 3 indices each, 768 in all; the draw that did not fit is alone in the next
    // batch.
    EXPECT_EQ(draws[0].indices, 256u * 3);
    EXPECT_EQ(draws[1].indices, 3u);
}

TEST_F(RawBatch, The1025thRangeClosesTheBatch) {
    // Each set starts a range, so the sets run out first in a game; the range
    // table is filled here by hand up to its last free entry.
    indices({0, 1, 2});
    // Tried with and without a constant change, because the full table must close the batch in
    // both cases.
    for (uint32_t chg : {0u, 1u}) {
        gpu_mb_reset_for_tests();
        dev().clear_log();
        const size_t before = indexed().size();
        s_last_chg = 0;
        ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
        // The range table belongs to ring batches, so filling it in a plain batch would show
        // nothing.
        ASSERT_TRUE(g_mb.ring);
        // Entry 0 belongs to the first draw. The filler ranges are empty ones at the current
        // vertex count, so they take up entries without giving a set to a vertex.
        for (uint32_t r = 1; r < GPU_CP_RANGES - 1; r++) {
            g_cp_rng[r][0] = g_cp_verts;
            g_cp_rng[r][1] = 0;
            g_cp_rng[r][2] = 0;
        }
        g_cp_nrng = GPU_CP_RANGES - 1;
        s_last_chg = 1;
        ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
        EXPECT_EQ(g_cp_nrng, GPU_CP_RANGES) << "the 1024th range still joins";
        EXPECT_EQ(indexed().size(), before);
        s_last_chg = chg;
        ASSERT_EQ(gpu_batch_raw(e_.get()), 1);
        EXPECT_EQ(indexed().size(), before + 1) << "closed before a 1025th range (change " << chg << ")";
        // The two draws before the limit, 3 indices each; the third opened a new batch, whose
        // range count starts over at 1.
        EXPECT_EQ(indexed().back().indices, 6u);
        EXPECT_EQ(g_cp_nrng, 1u);
        gpu_mb_flush();
        EXPECT_EQ(indexed().back().indices, 3u);
    }
}

TEST_F(RawBatch, DeclinedDrawsMapAndDrawNothing) {
    struct Row {
        const char* what;
        void (*change)();
    };
    const Row rows[] = {
        {"two indices", [] { indices({0, 1}); }},
        {"one line end", [] { s_gpu.prim = 2, indices({0}); }},
        {"stride 6", [] { s_gpu.attr[0].stride = s_gpu.attr[3].stride = 6; }},
        {"type 6", [] { s_gpu.attr[3].type = 6; }},
        {"an unmapped guest span", [] { s_gpu.attr[0].offset = 0x30000000u, s_gpu.attr[3].offset = 0x3000000Cu; }},
    };
    for (const Row& r : rows) {
        // A fresh set-up for each row, so the device's map and draw counts belong to this row
        // alone.
        SetUp();
        r.change();
        // 0 means the draw was declined. Nothing may have been mapped by then, since the decision
        // comes before any room is reserved.
        EXPECT_EQ(gpu_batch_raw(e_.get()), 0) << r.what;
        gpu_mb_flush();
        EXPECT_EQ(dev().count(FakeD3dDevice::MAP_BUFFER), 0) << r.what;
        EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), 0) << r.what;
        TearDown();
    }
    SetUp();
    // Three indices make no whole quad, yet the answer is 1: the draw counts as handled, unlike a
    // declined one.
    s_gpu.prim = 9;  // a quad strip of 3: handled, nothing drawn
    indices({0, 1, 2});
    EXPECT_EQ(gpu_batch_raw(e_.get()), 1);
    gpu_mb_flush();
    EXPECT_EQ(dev().count(FakeD3dDevice::DRAW_INDEXED), 0);
}

TEST_F(RawBatch, TheRoadIsDecidedOnItsFirstUse) {
    struct Row {
        const char* value;             // VAVODO_RAW_VERTS
        uint32_t format_bits;          // what the device says of B8G8R8A8
        bool buffer_fails;
        bool on, bgra;
        const char* line;
    };
    // The road needs both the switch and the default attribute's buffer. Unset counts as on, and
    // 0x0 is read as zero like 0. Missing vertex buffer support for the colour format does not
    // turn the road off, it only leaves g_raw_bgra false.
    const Row rows[] = {
        {nullptr, PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER, false, true, true, "on (D3DCOLOR inputs too)"},
        {"1", PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D, false, true, false, "on (D3DCOLOR inputs on the old path)"},
        {"0", PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER, false, false, false, "off (D3DCOLOR inputs on the old path)"},
        {"0x0", PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER, false, false, false, "off"},
        {nullptr, PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER, true, false, false, "off"},
    };
    for (const Row& r : rows) {
        gpu_mb_reset_for_tests();
        env_switch("VAVODO_RAW_VERTS", r.value);
        // After env_switch, which sets it to true; a true found later must come from the decision
        // being tested.
        g_raw_bgra = false;
        dev().format_bits = r.format_bits;
        const int made = dev().count(FakeD3dDevice::BUFFER);
        if (r.buffer_fails) dev().fail[FakeD3dDevice::BUFFER] = PLAT_D3D_E_FAIL;
        testing::internal::CaptureStderr();
        const bool on = gpu_raw_road_on();
        // The second call must repeat the first answer without deciding again; the buffer count at
        // the end of the loop would show a second creation.
        EXPECT_EQ(gpu_raw_road_on(), on) << "decided once";
        const std::string log = testing::internal::GetCapturedStderr();
        dev().fail[FakeD3dDevice::BUFFER] = 0;
        const char* v = r.value ? r.value : "(unset)";
        EXPECT_EQ(on, r.on) << v;
        EXPECT_EQ(g_raw_bgra, r.bgra) << v;
        EXPECT_NE(log.find(std::string("  [D3D11] vertex data straight to the graphics card: ") + r.line),
                  std::string::npos)
            << v << ": " << log;
        // When the road is off there is no default attribute buffer to look at.
        if (!r.on) continue;
        ASSERT_NE(g_vconst, nullptr);
        const auto& b = FakeD3dDevice::buffer_of(g_vconst);
        // The contents are given at creation and stay the same for every batch, so the buffer can
        // be immutable.
        EXPECT_EQ(b.desc.usage, uint32_t{PLAT_D3D_USAGE_IMMUTABLE});
        float f[4];
        memcpy(f, b.bytes.data(), 16);
        EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(dev().count(FakeD3dDevice::BUFFER), made + 1);
    }
    // TearDown clears the other switches but not this one, so it is cleared here to keep it from
    // later tests.
    mk_setenv("VAVODO_RAW_VERTS", nullptr);
}

}  // namespace
