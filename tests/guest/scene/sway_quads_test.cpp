// The secondary quads: the builder's corner order, colours and sway of the
// odd corners about the even ones; the pass per used bucket (1536 quads at
// most, bucket -1 drawing nothing but clearing its word), and nothing at all
// with the list disabled.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using scene::QuadCorner;
using scene::SecondaryDrawList;
using scene::SecondaryDrawRecord;
using scene::SwayMatrixSet;

namespace VAVODO_TEST_FILE {

void diagonal(uint32_t m, float d) {
    for (uint32_t e = 0; e < 16; e++) wrf(m + 4 * e, e == 15 ? 1.0f : (e % 5 == 0 ? d : 0.0f));
}

class SwayQuads : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00170458, 2.0f);  // colour scale
        wr32(SecondaryDrawList::kQuads, heap(SecondaryDrawList::kQuadBufferBytes));
        // Every sway matrix scales by 3 but matrix 9 of each set (by 2 and by 5);
        // tilt k adds 10 (k + 1) to z.
        for (uint32_t k = 0; k < 16; k++) {
            diagonal(SwayMatrixSet::matrix(SwayMatrixSet::kFirst, k), k == 9 ? 2.0f : 3.0f);
            diagonal(SwayMatrixSet::matrix(SwayMatrixSet::kSecond, k), k == 9 ? 5.0f : 3.0f);
        }
        for (uint32_t k = 0; k < 4; k++) {
            diagonal(SecondaryDrawList::tilt(k), 1.0f);
            wrf(SecondaryDrawList::tilt(k) + 56, 10.0f * static_cast<float>(k + 1));
        }
    }
    // Corner c at (x, y, z) with u = c, v = -c and the given colour.
    uint32_t quad_record(int32_t sway_class) {
        const uint32_t r = heap(SecondaryDrawRecord::kBytes);
        wr32(r + SecondaryDrawRecord::kSwayClass, static_cast<uint32_t>(sway_class));
        const uint32_t blocks[4] = {SecondaryDrawRecord::kCorner0, SecondaryDrawRecord::kCorner1,
                                    SecondaryDrawRecord::kCorner2, SecondaryDrawRecord::kCorner3};
        const float positions[4][3] = {{0.5f, 0.5f, 0.5f}, {1.0f, 2.0f, 3.0f}, {-4.0f, 0.25f, 1.0f}, {-3.0f, 1.0f, 2.0f}};
        for (uint32_t c = 0; c < 4; c++) {
            const uint32_t at = r + blocks[c];
            wrf(at + QuadCorner::kX, positions[c][0]);
            wrf(at + QuadCorner::kY, positions[c][1]);
            wrf(at + QuadCorner::kZ, positions[c][2]);
            wrf(at + QuadCorner::kU, static_cast<float>(c));
            wrf(at + QuadCorner::kV, -static_cast<float>(c));
            wrf(at + QuadCorner::kRed, 100.0f);
            wrf(at + QuadCorner::kGreen, 200.0f);   // 400: the low byte 0x90
            wrf(at + QuadCorner::kBlue, 0.9f);      // 1.8 truncated
        }
        return r;
    }
    float vertex(uint32_t slot, uint32_t offset) const { return rdf(rd32(SecondaryDrawList::kQuads) + 24 * slot + offset); }
    void build(uint32_t r) { GuestCall(0x00048CD0).ecx(r).pops(0).result(Result::None).run(); }
};

TEST_F(SwayQuads, BuilderCornersBySwayClass) {
    // Corner 1 (1, 2, 3): n = 6, matrix (7 n + 15) mod 16 = 9; about corner 0.
    // Corner 3 (-3, 1, 2): n = -6, matrix 5 (scale 3); about corner 2.
    struct Case {
        int32_t sway_class;
        float scale1, lift;
    } cases[] = {{3, 2.0f, 40.0f}, {4, 5.0f, 10.0f}, {-1, 2.0f, 40.0f}, {6, 5.0f, 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sway_class);
        wr32(SecondaryDrawList::kQuadCount, 0);
        build(quad_record(c.sway_class));
        EXPECT_EQ(rd32(SecondaryDrawList::kQuadCount), 1u);
        // Slot 1 holds corner 0 and slot 0 corner 1.
        EXPECT_EQ(vertex(1, 0x10), 0.0f);
        EXPECT_EQ(vertex(0, 0x10), 1.0f);
        EXPECT_EQ(vertex(2, 0x14), -2.0f);
        EXPECT_EQ(vertex(3, 0x14), -3.0f);
        // Corners 0 and 2 unmoved.
        EXPECT_EQ(vertex(1, 0), 0.5f);
        EXPECT_EQ(vertex(2, 0), -4.0f);
        EXPECT_EQ(vertex(2, 4), 0.25f);
        // Corner 1: 0.5 + s (0.5, 1.5, 2.5) + (0, 0, lift).
        EXPECT_EQ(vertex(0, 0), 0.5f + c.scale1 * 0.5f);
        EXPECT_EQ(vertex(0, 4), 0.5f + c.scale1 * 1.5f);
        EXPECT_EQ(vertex(0, 8), 0.5f + c.scale1 * 2.5f + c.lift);
        // Corner 3 about corner 2 (-4, 0.25, 1) by 3.
        EXPECT_EQ(vertex(3, 0), -4.0f + 3.0f * 1.0f);
        EXPECT_EQ(vertex(3, 4), 0.25f + 3.0f * 0.75f);
        EXPECT_EQ(vertex(3, 8), 1.0f + 3.0f * 1.0f + c.lift);
        for (uint32_t s = 0; s < 4; s++) EXPECT_EQ(rd32(rd32(SecondaryDrawList::kQuads) + 24 * s + 12), 0xFFC89001u);
    }
}

TEST_F(SwayQuads, BuilderStopsAtTheBufferEnd) {
    const uint32_t r = quad_record(0);
    for (uint32_t count : {1535u, 1536u}) {
        SCOPED_TRACE(count);
        wr32(SecondaryDrawList::kQuadCount, count);
        const uint32_t last = rd32(SecondaryDrawList::kQuads) + 96 * 1535;
        wr32(last + 12, 0);
        build(r);
        EXPECT_EQ(rd32(SecondaryDrawList::kQuadCount), 1536u);
        EXPECT_EQ(rd32(last + 12), count == 1535 ? 0xFFC89001u : 0u);
    }
}

class SwayQuadPass : public SwayQuads {
protected:
    // Built after the fixture's reset of the test overrides.
    struct Fakes {
        FakeFn reset{0x000E1DE0, 0}, cull{0x00114F20, 4}, states{0x00114AF0, 0}, shader{0x000E2000, 0};
        FakeFn matrix{0x00116AA0, 0}, bind{0x00117AD0, 8}, draw{0x001181A0, 16};
    };
    std::unique_ptr<Fakes> fk;
    void SetUp() override {
        SwayQuads::SetUp();
        fk = std::make_unique<Fakes>();
        wr8(SecondaryDrawList::kEnable, 1);
        const uint32_t world = heap(0x50), set = heap(0x20);
        textures = heap(128 * 8);
        wr32(0x003C35A0, world);
        wr32(world + 0x40, set);
        wr32(set + 0x10, textures);
        heads = heap(4 * 9) + 4;
        used = heap(4 * 8);
        wr32(SecondaryDrawList::kHeads, heads);
        wr32(SecondaryDrawList::kUsedArray, used);
        wr32(SecondaryDrawList::kView, heap(scene::RenderView::kBytes));
        fk->shader.args(1);
    }
    void run() { GuestCall(0x00048F30).pops(0).result(Result::None).run(); }
    uint32_t textures = 0, heads = 0, used = 0;
};

TEST_F(SwayQuadPass, DisabledChangesNothing) {
    wr8(SecondaryDrawList::kEnable, 0);
    wr32(SecondaryDrawList::kUsedCount, 1);
    wr32(heads, quad_record(0));
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
    GuestSnapshot before;
    run();
    EXPECT_EQ(before.changes({{g_esp - 0x100, g_esp}}, false), "");
    EXPECT_EQ(fk->reset.count() + fk->draw.count() + fk->bind.count(), 0u);
}

TEST_F(SwayQuadPass, BucketsDrawnAndCleared) {
    // Bucket 2: 1537 records (1536 drawn); bucket -1: nothing drawn; bucket 5 empty.
    const uint32_t r = quad_record(0);
    uint32_t head = 0;
    for (uint32_t k = 0; k < 1537; k++) {
        const uint32_t copy = heap(SecondaryDrawRecord::kBytes);
        for (uint32_t o = 4; o < SecondaryDrawRecord::kBytes; o += 4) wr32(copy + o, rd32(r + o));
        wr32(copy, head);
        head = copy;
    }
    wr32(heads + 8, head);
    wr32(heads - 4, quad_record(0));
    wr32(used, 2);
    wr32(used + 4, 0xFFFFFFFF);
    wr32(used + 8, 5);
    wr32(SecondaryDrawList::kUsedCount, 3);
    struct Mode {
        uint32_t f, mag, min, mip;
    } modes[] = {{0, 1, 1, 0}, {1, 2, 2, 0}, {2, 0, 1, 1}, {3, 0, 1, 2}, {4, 0, 2, 1}, {5, 0, 2, 2}, {6, 0, 0, 0}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.f);
        wr32(textures + 128 * 2 + 0x14, m.f);
        wr32(textures + 128 * 2 + 0x10, 7);  // the other filter word: not read here
        wr32(render::stage_word(0, 3), 0xAA);
        wr32(render::stage_word(0, 4), 0xAA);
        wr32(render::stage_word(0, 5), 0xAA);
        wr32(heads + 8, head);
        wr32(heads - 4, 0x1234);
        fk->draw.calls.clear();
        fk->bind.calls.clear();
        run();
        ASSERT_EQ(fk->draw.count(), 2u);
        EXPECT_EQ(fk->draw.calls[0].arg(0), 8u);
        EXPECT_EQ(fk->draw.calls[0].arg(1), 4u * 1536);
        EXPECT_EQ(fk->draw.calls[0].arg(3), 24u);
        EXPECT_EQ(fk->draw.calls[1].arg(1), 0u);  // an empty bucket still draws
        EXPECT_EQ(rd32(heads + 8), 0u);
        EXPECT_EQ(rd32(heads - 4), 0u);
        ASSERT_EQ(fk->bind.count(), 3u);
        EXPECT_EQ(fk->bind.calls[0].arg(1), textures + 128 * 2 + 0x2C);
        EXPECT_EQ(fk->bind.calls[1].arg(1), textures + 128 * 5 + 0x2C);
        EXPECT_EQ(fk->bind.calls[2].arg(1), 0u);
        // Bucket 5's filter mode is 0, so the words are bucket 5's: check bucket 2's via a single bucket run.
    }
    // Filter words of one bucket alone.
    wr32(SecondaryDrawList::kUsedCount, 1);
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.f);
        wr32(textures + 128 * 2 + 0x14, m.f);
        run();
        EXPECT_EQ(rd32(render::stage_word(0, 3)), m.mag);
        EXPECT_EQ(rd32(render::stage_word(0, 4)), m.min);
        EXPECT_EQ(rd32(render::stage_word(0, 5)), m.mip);
    }
    // Pass states: no culling, alpha test greater than 0, clamp addressing.
    EXPECT_EQ(fk->cull.calls.back().arg(0), 0u);
    EXPECT_EQ(rd32(render::kAlphaTestEnable), 1u);
    EXPECT_EQ(rd32(render::state_word(58)), 0x204u);
    for (uint32_t w = 0; w < 3; w++) EXPECT_EQ(rd32(render::stage_word(0, w)), 3u);
    EXPECT_EQ(fk->shader.calls.back().arg(0), 55u);
    EXPECT_EQ(fk->matrix.calls.back().ecx, 96u);
}

TEST_F(SwayQuadPass, RenderModeChoosesTheShader) {
    wr8(0x004B817C, 1);
    FakeFn fog(0x000E1C20, 0), constant(0x00116A40, 0), mode(0x000E1C10, 0);
    fog.args(1);
    for (uint32_t m : {0u, 1u}) {
        mode.returns_eax(m);
        wr32(0x0012418C, 0);
        run();
        EXPECT_EQ(fk->shader.calls.back().arg(0), m ? 57u : 56u);
        EXPECT_EQ(constant.calls.back().ecx, 100u);
        EXPECT_EQ(constant.calls.back().edx, fog.calls.back().arg(0));
        EXPECT_EQ(rd32(0x0012418C) & 0x2001u, 0x2001u);
        EXPECT_EQ(rd32(render::state_word(92)), 1u);
    }
}

TEST_F(SwayQuadPass, EntriesInsideThePasses) {
    expect_unreached({0x00048D30, 0x00049080, 0x000490FC});
}

}  // namespace
