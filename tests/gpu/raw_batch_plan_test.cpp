// Which draws go to the card untouched, the span of vertex data they copy,
// their descriptor words and the list indices they write.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/hwvp.h"
#include "gpu/nv2a_state.h"
#include "gpu/raw_batch_plan.h"
#include "gpu/raw_format.h"
#include "platform/d3d11_host.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"

namespace VAVODO_TEST_FILE {

// Checks raw_plan_draw, which reads the GPU state and a compiled shader entry and answers whether
// a draw can be copied to the card as it is, and raw_write_indices, which writes the list indices
// of an accepted plan. The fixture sets up one acceptable draw; the tests then spoil it one way at
// a time, look at the plan's copy span and descriptor words, or run it through the primitive
// types. The plan has to come first, since its index count sizes the output the writer fills.
constexpr uint32_t kVerts = 0x00100000u;  // guest RAM

class RawPlan : public ::testing::Test {
protected:
    vavodo_test::Nv2aMemory memory_{true};
    std::unique_ptr<hwvp_entry> entry_{new hwvp_entry()};

    // Also called by hand for each row of the decline table, so it has to restore whatever a row
    // may change. The entry object is kept between rows, which is why its state, input count and
    // bytecode are all written again here.
    void SetUp() override {
        nv2a_state_reset_for_tests();
        // Colour bytes (type 0, size 4) are accepted only while this is set, so without it the
        // base draw itself would be declined.
        g_raw_bgra = true;
        // Two inputs: a float position at +0 and colour bytes at +12, stride 16.
        entry_->n_inputs = 2;
        entry_->inputs[0] = 0;
        entry_->inputs[1] = 3;
        entry_->bytecode = {1, 2, 3};
        entry_->state.store(HWVP_COMPILED);
        // The fields are offset, type, size and stride. Three floats fill bytes 0 to 11 and the
        // colour bytes 12 to 15, so the inputs end exactly at the stride of 16.
        s_gpu.attr[0] = {kVerts, 2, 3, 16};
        s_gpu.attr[3] = {kVerts + 12, 0, 4, 16};
        s_gpu.prim = 5;
        indices({0, 1, 2, 2, 1, 3});
    }
    void TearDown() override { g_raw_bgra = false; }
    // Static, so the capture-free lambdas in the tables can call it. It copies without checking
    // the length against s_gpu.index.
    static void indices(std::vector<uint32_t> ix) {
        s_gpu.index_count = static_cast<uint32_t>(ix.size());
        std::copy(ix.begin(), ix.end(), s_gpu.index);
    }
    raw_plan_result plan(raw_plan* p) { return raw_plan_draw(*entry_, p); }
};

TEST_F(RawPlan, TheDrawsItDeclines) {
    struct Row {
        const char* what;
        std::function<void(hwvp_entry&)> change;
    };
    // Each row breaks the accepted draw in one way, several by the smallest step. Largest index
    // 268 makes a span of 269 where 3 indices allow 4 * 3 + 256 = 268. Stride 2052 is still a
    // multiple of 4, so it fails on size. Offset +10 ends at 14, inside the stride, so it fails on
    // alignment. A first vertex of 0x10000000 times 16 is 2^32, which would wrap to 0 in 32 bits
    // and land on valid memory again.
    const Row rows[] = {
        {"an entry still compiling", [](hwvp_entry& e) { e.state.store(HWVP_WAITING); }},
        {"a failed entry", [](hwvp_entry& e) { e.state.store(HWVP_FAILED); }},
        {"no inputs", [](hwvp_entry& e) { e.n_inputs = 0; }},
        {"no kept bytecode", [](hwvp_entry& e) { e.bytecode.clear(); }},
        {"triangles of two indices", [](hwvp_entry&) { indices({0, 1}); }},
        {"a line list of one index", [](hwvp_entry&) { s_gpu.prim = 2, indices({0}); }},
        {"a line strip of one index", [](hwvp_entry&) { s_gpu.prim = 4, indices({0}); }},
        {"a line loop of one index", [](hwvp_entry&) { s_gpu.prim = 3, indices({0}); }},
        {"a point list of none", [](hwvp_entry&) { s_gpu.prim = 1, indices({}); }},
        {"primitive type 0", [](hwvp_entry&) { s_gpu.prim = 0; }},
        {"primitive type 11", [](hwvp_entry&) { s_gpu.prim = 11; }},
        {"stride 2052", [](hwvp_entry&) { s_gpu.attr[0].stride = s_gpu.attr[3].stride = 2052; }},
        {"stride 6", [](hwvp_entry&) { s_gpu.attr[0].stride = s_gpu.attr[3].stride = 6; }},
        {"every input absent (stride 0)", [](hwvp_entry&) { s_gpu.attr[0].stride = s_gpu.attr[3].stride = 0; }},
        {"two strides", [](hwvp_entry&) { s_gpu.attr[3].stride = 20; }},
        {"three shorts", [](hwvp_entry&) { s_gpu.attr[0] = {kVerts, 1, 3, 16}; }},
        {"three bytes", [](hwvp_entry&) { s_gpu.attr[3] = {kVerts + 12, 4, 3, 16}; }},
        {"colour bytes, two of them", [](hwvp_entry&) { s_gpu.attr[3].size = 2; }},
        {"colour bytes without the device's BGRA", [](hwvp_entry&) { g_raw_bgra = false; }},
        {"type 5", [](hwvp_entry&) { s_gpu.attr[3].type = 5; }},
        {"type 6", [](hwvp_entry&) { s_gpu.attr[3] = {kVerts + 12, 6, 1, 16}; }},
        {"an unknown type", [](hwvp_entry&) { s_gpu.attr[3].type = 9; }},
        {"offset 0 outside inline data", [](hwvp_entry&) { s_gpu.attr[0].offset = 0; }},
        {"an input end past the stride", [](hwvp_entry&) { s_gpu.attr[3].offset = kVerts + 16; }},
        {"an offset not a multiple of 4", [](hwvp_entry&) { s_gpu.attr[3].offset = kVerts + 10; }},
        {"span above 0x40000", [](hwvp_entry&) { indices({0, 1, 0x40000}); }},
        {"span above 4n + 256", [](hwvp_entry&) { indices({0, 1, 4 * 3 + 256}); }},
        {"inline data too short",
         [](hwvp_entry&) {
             s_gpu.inline_source = 1;
             s_gpu.attr[0].offset = 0;
             s_gpu.attr[3].offset = 12;
             // Vertex 3 ends at byte 3 * 16 + 16 = 64, which is word 16, so 15 words are one
             // short.
             s_gpu.inline_count = 15;  // vertex 3 ends at word 16
         }},
        {"an unmapped guest span", [](hwvp_entry&) { s_gpu.attr[0].offset = 0x30000000u, s_gpu.attr[3].offset = 0x3000000Cu; }},
        {"a span running off the end of RAM",
         [](hwvp_entry&) {
             // Four vertices of 16 bytes need 64 bytes, but only 48 are left: the span starts in
             // RAM and ends 16 bytes behind it.
             s_gpu.attr[0].offset = (64u << 20) - 48;
             s_gpu.attr[3].offset = (64u << 20) - 36;
         }},
        {"a first vertex past 4 GB", [](hwvp_entry&) { indices({0x10000000, 0x10000001, 0x10000002}); }},
    };
    for (const Row& r : rows) {
        // Every row starts from the full accepted draw; otherwise an earlier row's change could be
        // the reason for the decline and hide a missing check.
        SetUp();
        r.change(*entry_);
        raw_plan p{};
        EXPECT_EQ(plan(&p), RAW_DECLINE) << r.what;
        TearDown();
    }
}

TEST_F(RawPlan, TheDrawsItTakes) {
    raw_plan p{};
    ASSERT_EQ(plan(&p), RAW_DRAW);
    EXPECT_EQ(p.stride, 16u);
    EXPECT_EQ(p.base, kVerts);
    EXPECT_EQ(p.span, 4u);
    EXPECT_EQ(p.max_end, 16u);
    // The last vertex is copied only up to max_end, not to the full stride: (span - 1) * stride +
    // max_end, here 64.
    EXPECT_EQ(p.copy_bytes, 3 * 16u + 16);
    EXPECT_FALSE(p.absent);
    ASSERT_EQ(p.n_desc, 2u);
    EXPECT_EQ(p.desc[0], raw_desc_word(6, 0)) << "three floats are taken";
    EXPECT_EQ(p.desc[1], raw_desc_word(87, 12));
    EXPECT_EQ(p.src, vavodo_host(kVerts));

    // An absent input gets the default word; the span starts at the
    // smallest index and its copy ends with the largest input end.
    s_gpu.attr[0].size = 2;
    // Size 0 marks the input as absent. It then adds nothing to max_end, which drops to the 8
    // bytes of the two floats.
    s_gpu.attr[3].size = 0;
    indices({7, 9, 8});
    ASSERT_EQ(plan(&p), RAW_DRAW);
    EXPECT_EQ(p.desc[0], raw_desc_word(16, 0));
    EXPECT_EQ(p.desc[1], RAW_DESC_ABSENT);
    EXPECT_TRUE(p.absent);
    EXPECT_EQ(p.max_end, 8u);
    // Indices 7 to 9 span three vertices, so the copy is 2 * 16 + 8 = 40 bytes from vertex 7 on.
    EXPECT_EQ(p.copy_bytes, 2 * 16u + 8);
    EXPECT_EQ(p.src, vavodo_host(kVerts + 7 * 16));

    // Inline data: offsets inside one vertex, offset 0 allowed, exactly enough words.
    s_gpu.inline_source = 1;
    s_gpu.attr[0] = {0, 2, 4, 16};
    // An absent input may have stride 0 beside the other's 16: the rule of one common stride does
    // not count it.
    s_gpu.attr[3] = {0, 0, 0, 0};
    // Indices 7, 9, 8 are still set, so vertex 9 is the last one needed: 9 * 16 + 16 = 160 bytes,
    // or 40 words.
    s_gpu.inline_count = 40;  // vertex 9 ends at word 40
    ASSERT_EQ(plan(&p), RAW_DRAW);
    EXPECT_EQ(p.src, reinterpret_cast<const uint8_t*>(s_gpu.inline_words) + 7 * 16);
}

TEST_F(RawPlan, ListIndicesOfEveryPrimitive) {
    constexpr uint32_t kPoints = PLAT_D3D_TOPOLOGY_POINT_LIST, kLines = PLAT_D3D_TOPOLOGY_LINE_LIST;
    struct Row {
        const char* what;
        uint32_t prim;
        std::vector<uint32_t> in;
        uint32_t base_vertex;
        raw_plan_result result;
        std::vector<uint32_t> out;
        // Defaulted so that the triangle, fan, polygon and quad rows, which all become triangle
        // lists, can leave it out.
        uint32_t topology = PLAT_D3D_TOPOLOGY_TRIANGLE_LIST;
    };
    // Each output is base_vertex + index - smallest index. For {4, 6, 5, 7, 8} at base 10 the line
    // list drops the odd fifth index and writes 10, 12, 11, 13. Strips of n points give 2(n - 1)
    // indices and loops 2n.
    const Row rows[] = {
        {"one point", 1, {9}, 3, RAW_DRAW, {3}, kPoints},
        {"points in their order", 1, {5, 3, 4}, 0, RAW_DRAW, {2, 0, 1}, kPoints},
        {"consecutive points written directly", 1, {3, 4, 5}, 20, RAW_DRAW, {20, 21, 22}, kPoints},
        {"one line", 2, {7, 6}, 0, RAW_DRAW, {1, 0}, kLines},
        {"a line list of 5: two lines", 2, {4, 6, 5, 7, 8}, 10, RAW_DRAW, {10, 12, 11, 13}, kLines},
        {"consecutive lines written directly", 2, {2, 3, 4, 5}, 8, RAW_DRAW, {8, 9, 10, 11}, kLines},
        {"a strip: each index to the next", 4, {5, 6, 7, 8}, 0, RAW_DRAW, {0, 1, 1, 2, 2, 3}, kLines},
        {"a strip of 2: one line", 4, {1, 0}, 0, RAW_DRAW, {1, 0}, kLines},
        {"a loop: closed by its last index back to its first", 3, {5, 6, 7}, 0, RAW_DRAW,
         {0, 1, 1, 2, 2, 0}, kLines},
        {"a loop of 2: there and back", 3, {4, 9}, 1, RAW_DRAW, {1, 6, 6, 1}, kLines},
        {"triangles of 7: 6 indices", 5, {4, 6, 5, 5, 6, 7, 4}, 0, RAW_DRAW, {0, 2, 1, 1, 2, 3}},
        {"consecutive triangles written directly", 5, {10, 11, 12, 13, 14, 15}, 100, RAW_DRAW,
         {100, 101, 102, 103, 104, 105}},
        {"rebased by base vertex - smallest", 5, {12, 10, 11}, 40, RAW_DRAW, {42, 40, 41}},
        {"strip: odd triangles swap", 6, {0, 1, 2, 3}, 0, RAW_DRAW, {0, 1, 2, 2, 1, 3}},
        {"fan", 7, {0, 1, 2, 3}, 0, RAW_DRAW, {0, 1, 2, 0, 2, 3}},
        {"polygon", 10, {0, 1, 2, 3, 4}, 0, RAW_DRAW, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"quads", 8, {0, 1, 2, 3, 4, 5, 6}, 0, RAW_DRAW, {0, 1, 2, 0, 2, 3}},
        {"quad strip", 9, {0, 1, 2, 3, 4, 5}, 0, RAW_DRAW, {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
        {"quad strip of 3: nothing", 9, {0, 1, 2}, 0, RAW_NOTHING, {}},
        {"quads of 3: nothing", 8, {0, 1, 2}, 0, RAW_NOTHING, {}},
    };
    for (const Row& r : rows) {
        s_gpu.prim = r.prim;
        indices(r.in);
        raw_plan p{};
        ASSERT_EQ(plan(&p), r.result) << r.what;
        // The count is fixed by the plan, before anything is written, so that room can be reserved
        // from it; the writer must produce exactly that many.
        EXPECT_EQ(p.index_count, r.out.size()) << r.what;
        EXPECT_EQ(p.topology, r.topology) << r.what;
        // One word more than the plan asks for, holding a marker that shows a write past the end.
        // It also keeps the vector non-empty for the rows that produce nothing.
        std::vector<uint32_t> out(p.index_count + 1, 0xEEEEEEEEu);
        raw_write_indices(p, r.base_vertex, out.data());
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end() - 1), r.out) << r.what;
        EXPECT_EQ(out.back(), 0xEEEEEEEEu) << r.what << ": written past the count";
    }
}

}  // namespace
