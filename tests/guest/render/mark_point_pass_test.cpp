// The glow sprites of the mark points: the visibility test of one point
// (its square's bounds, the report slots, the opacity from the pixel count)
// and the pass (the slots' advance, render state, skipped points, the sprite
// from an earlier frame's report, forgetting the reports of a sprite that
// became hidden, and the state it leaves). The library's report calls are
// fakes that answer scripted pixel counts, an unscripted report being
// incomplete.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/core/core_recorders.h"
#include "guest/render/render_records.h"
#include "guest/render/pass_state_fakes.h"
#include "guest/render/render_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::MarkPoint;
using render::MarkPointTable;

namespace VAVODO_TEST_FILE {

// Calls the one-point test and the whole pass directly, then checks the library calls they make,
// what they draw and what they leave in guest memory. fresh() renews the fakes, the recorders and
// the scripted counts but does not reset the slots, pending bytes or visible bytes, so one test
// can play several frames, each feeding the next. Fill counts_ after fresh(), which empties it,
// and before the run, because the report fake looks there when it is called. Report numbers and
// pending bytes share one index, 5 x entry + slot.
constexpr float kZero = 0.125f;  // roles(): One = 1.25, the half-width factor 0.625
// The slot, 0 to 4, that takes a frame's new reports. The pass advances it before it tests
// anything, so a start value of 4 wraps to 0.
constexpr uint32_t kIssueSlot = 0x0018D284;
constexpr uint32_t kIncomplete = 0x88760828;

class MarkPointPass : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        fresh();
    }

    void fresh() {
        // Assigning to a unique_ptr builds the new object before destroying the old one. The
        // resets make sure the old recorders are gone before their successors are set up.
        draws_.reset();
        states_.reset();
        calls_ = std::make_unique<CallOrder>();
        const PassStateFakes state(*calls_);
        // The local state ends with this function, but the tests read these fakes afterwards, so
        // the pointers must refer to objects that outlive it.
        shader_ = &state.shader;
        cull_ = &state.cull;
        texture_ = &state.texture;
        begin_ = &calls_->fake(0x00117D50, 0);
        end_ = &calls_->fake(0x00117DF0, 4);
        report_ = &calls_->fake(0x00117390, 12, 0, [this](const FakeCall& c) {
            const auto it = counts_.find(c.arg(0));
            // An unscripted report leaves the caller's result word unwritten. A scripted count of
            // 0 is a different case: a completed report that saw no pixels.
            if (it == counts_.end()) {
                g_eax = kIncomplete;
                return;
            }
            wr32(c.arg(1), it->second);
            g_eax = 0;
        });
        draws_ = std::make_unique<DrawRecorder>();
        states_ = std::make_unique<StateRecorder>();
        counts_.clear();
    }

    // A view whose world-to-screen matrix is the identity, with the size
    // factors 2 (at +0x530) and 3 (at +0x5B0).
    uint32_t view() {
        const uint32_t v = heap(0x6F0, 16);
        // Steps of 5 reach elements 0, 5, 10 and 15, the diagonal. For the matrix to be the
        // identity, the other twelve must come zeroed from heap().
        for (uint32_t e = 0; e < 16; e += 5) wrf(v + 0x570 + 4 * e, 1.0f);
        // Both factors multiply an entry's size: 4 x 2 x 3 = 24, and 0.625 of that is the
        // half-width of 15 the tests expect.
        wrf(v + 0x530, 2.0f);
        wrf(v + 0x5B0, 3.0f);
        return v;
    }

    // Entry k: the point (x, y, z, w), size and flag; texture record at
    // 0x00C0FFE0 + k.
    static void post(uint32_t k, float x, float y, float z, float w, float size = 4.0f, uint8_t flag = 0) {
        const uint32_t e = MarkPointTable::entry(k);
        wr32(e + MarkPoint::kTexture, 0x00C0FFE0 + k);
        const float p[4] = {x, y, z, w};
        // The pass scales the point by One / w, so (256, 192, 80) with w = 1 lands at (320, 240)
        // with depth 100.
        for (uint32_t c = 0; c < 4; c++) wrf(e + MarkPoint::kPoint + 4 * c, p[c]);
        wrf(e + MarkPoint::kSize, size);
        wr8(e + MarkPoint::kFlag, flag);
    }

    // Returns the opacity, 0 to 255. The coordinates are signed because a square may reach over
    // the left or top edge. No expectation looks at the first argument, 0x1234.
    uint32_t test_point(int32_t x, int32_t y, int32_t z, int32_t size, uint32_t k) {
        return GuestCall(0x00023890)
            .args({0x1234, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z),
                   static_cast<uint32_t>(size), k})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }

    void run_pass(uint32_t v) { GuestCall(0x00023AD0).args({v}).pops(0).result(Result::None).run(); }

    // Ten entries of five bytes each: entry 9, slot 4 is byte 49, the last of the 50 that the
    // tests clear.
    static uint8_t pending(uint32_t k, uint32_t s) { return rd8(MarkPointTable::kPending + 5 * k + s); }

    std::unique_ptr<CallOrder> calls_;
    std::unique_ptr<DrawRecorder> draws_;
    std::unique_ptr<StateRecorder> states_;
    FakeFn *shader_ = nullptr, *cull_ = nullptr, *texture_ = nullptr, *begin_ = nullptr, *end_ = nullptr,
           *report_ = nullptr;
    std::map<uint32_t, uint32_t> counts_;  // report index -> pixels
};

// The expected opacity is 255 x pixels / size squared, rounded down: 128 of 256 pixels give 127.5,
// so 127, and 4 of 4 give 255.
TEST_F(MarkPointPass, OpacityTestBoundsSlotsAndCount) {
    struct Case {
        const char* name;
        // The square must touch the 640 x 480 screen. With size 16, x = 647 puts the left edge at
        // 639, which is tested, and x = 648 puts it at 640, which is not. A right or bottom edge
        // at 0 still counts as touching.
        int32_t x, y, size;
        uint32_t k, issue, read;
        bool pending_read;
        int64_t pixels;  // -1: incomplete
        // When false, the call must return 0 without any library call or state write.
        bool tested;
        uint32_t opacity;
    } cases[] = {
        {"centre, all 256 pixels", 320, 240, 16, 3, 2, 1, true, 256, true, 255},
        {"half the square", 320, 240, 16, 3, 2, 1, true, 128, true, 127},
        {"report incomplete", 320, 240, 16, 3, 2, 1, true, -1, true, 0},
        {"nothing pending in the read slot", 320, 240, 16, 3, 2, 1, false, 256, true, 0},
        {"read slot equal to the issue slot", 320, 240, 16, 0, 4, 4, false, 256, true, 255},
        {"left at 639", 647, 240, 16, 0, 0, 0, true, 64, true, 63},
        {"left at 640", 648, 240, 16, 0, 0, 0, true, 64, false, 0},
        {"top at 479", 320, 487, 16, 0, 0, 0, true, 64, true, 63},
        {"top at 480", 320, 488, 16, 0, 0, 0, true, 64, false, 0},
        {"right at 0", -8, 240, 16, 0, 0, 0, true, 64, true, 63},
        {"right at -1", -9, 240, 16, 0, 0, 0, true, 64, false, 0},
        {"bottom at 0", 320, -8, 16, 0, 0, 0, true, 64, true, 63},
        {"bottom at -1", 320, -9, 16, 0, 0, 0, true, 64, false, 0},
        {"size 2: two pixels wide", 320, 240, 2, 0, 0, 0, true, 4, true, 255},
        {"size 1: too narrow", 320, 240, 1, 0, 0, 0, true, 1, false, 0},
        {"entry 9, the last", 320, 240, 16, 9, 1, 0, true, 256, true, 255},
        {"entry 10: no such entry", 320, 240, 16, 10, 1, 0, false, 256, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (uint32_t b = 0; b < 50; b++) wr8(MarkPointTable::kPending + b, 0);
        wr32(kIssueSlot, c.issue);
        wr32(MarkPointTable::kReadSlot, c.read);
        // The case for entry 10 leaves this flag off, since its byte would be number 50, just past
        // the table.
        if (c.pending_read) wr8(MarkPointTable::kPending + 5 * c.k + c.read, 1);
        if (c.pixels >= 0) counts_[5 * c.k + c.read] = static_cast<uint32_t>(c.pixels);
        // Neither 0 nor the final mask, so the check below shows that the routine writes a fixed
        // 0x01010101 and does not put back what it found.
        wr32(render::kColourWriteMask, 0x77);
        EXPECT_EQ(test_point(c.x, c.y, 77, c.size, c.k), c.opacity);
        if (!c.tested) {
            EXPECT_EQ(calls_->addresses(), std::vector<uint32_t>{});
            EXPECT_EQ(states_->pairs, std::vector<StateWrite>{});
            continue;
        }
        // The test marks its issue slot pending before looking at the read slot. When both are the
        // same slot, the report is therefore read even though nothing was pending before the call.
        const bool read = c.pending_read || c.issue == c.read;
        std::vector<uint32_t> order = {0x00117D50, 0x00117AD0, 0x00117DF0};
        if (read) order.push_back(0x00117390);
        EXPECT_EQ(calls_->addresses(), order);
        // Colour writing is off while the square is drawn and on again afterwards, so the square
        // is counted without being seen.
        EXPECT_EQ(states_->pairs, (std::vector<StateWrite>{{0x40358, 0}, {0x40358, 0x01010101}}));
        EXPECT_EQ(rd32(render::kColourWriteMask), 0x01010101u);
        EXPECT_EQ(end_->calls[0].arg(0), 5 * c.k + c.issue);
        EXPECT_EQ(pending(c.k, c.issue), 1u);
        if (read) {
            EXPECT_EQ(report_->calls[0].arg(0), 5 * c.k + c.read);
            EXPECT_EQ(report_->calls[0].arg(2), 0u);
        }
        // The test square: corners x -+ size / 2, depth 77, opaque black.
        ASSERT_EQ(draws_->draws.size(), 1u);
        const RecordedDraw& d = draws_->draws[0];
        EXPECT_EQ(d.primitive, 6u);
        EXPECT_EQ(d.stride, 28u);
        ASSERT_EQ(d.vertices.size(), 4u);
        // Half the size is taken in whole numbers: x = 320 with size 16 gives edges at 312 and
        // 328.
        const float l = static_cast<float>(c.x - c.size / 2), r = static_cast<float>(c.x + c.size / 2),
                    t = static_cast<float>(c.y - c.size / 2), b = static_cast<float>(c.y + c.size / 2);
        // Corners run left top, left bottom, right top, right bottom, which is why u turns to 1
        // from the third vertex and v is 1 at the odd ones.
        const float xs[4] = {l, l, r, r}, ys[4] = {t, b, t, b};
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(d.vertices[i].x, xs[i]);
            EXPECT_EQ(d.vertices[i].y, ys[i]);
            EXPECT_EQ(d.vertices[i].z, 77.0f);
            EXPECT_EQ(d.vertices[i].rhw, 1.0f);
            EXPECT_EQ(d.vertices[i].colour, 0xFF000000u);
            EXPECT_EQ(d.vertices[i].u, i >= 2 ? 1.0f : 0.0f);
            EXPECT_EQ(d.vertices[i].v, (i & 1) ? 1.0f : 0.0f);
        }
    }
}

TEST_F(MarkPointPass, EmptyTableChangesNothing) {
    // The count is signed: -1 must also end the pass before the slots advance, and it is left as
    // it was, not cleared to 0.
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        fresh();
        wr32(MarkPointTable::kCount, static_cast<uint32_t>(count));
        wr32(kIssueSlot, 2);
        wr32(MarkPointTable::kReadSlot, 1);
        run_pass(view());
        EXPECT_EQ(calls_->addresses(), std::vector<uint32_t>{});
        EXPECT_EQ(states_->pairs, std::vector<StateWrite>{});
        EXPECT_EQ(rd32(kIssueSlot), 2u);
        EXPECT_EQ(rd32(MarkPointTable::kReadSlot), 1u);
        EXPECT_EQ(rd32(MarkPointTable::kCount), static_cast<uint32_t>(count));
    }
}

TEST_F(MarkPointPass, SpriteAppearsAFrameAfterItsTestAndHidesAgain) {
    const uint32_t v = view();
    wr32(kIssueSlot, 4);
    wr32(MarkPointTable::kReadSlot, 3);  // reports are read one frame late
    // Frame 1: entry 0 at the centre (inv = One / 1 = 1.25), entry 1 behind
    // the eye (w at Zero), entry 2 just in front of it.
    post(0, 256.0f, 192.0f, 80.0f, 1.0f);
    // A w equal to Zero is already too close, so the comparison is strict. Entry 2's 0.126 is just
    // above the limit of 0.125.
    post(1, 256.0f, 192.0f, 80.0f, kZero);
    post(2, 256.0f * 0.126f, 192.0f * 0.126f, 80.0f * 0.126f, 0.126f);
    wr32(MarkPointTable::kCount, 3);
    // The read slot is 4 in this frame, so this count must not be used yet. The draw count below
    // would be 3 if it were.
    counts_[5 * 0 + 0] = 256;  // entry 0's frame-1 test, read in frame 2
    run_pass(v);
    EXPECT_EQ(rd32(kIssueSlot), 0u);
    EXPECT_EQ(rd32(MarkPointTable::kReadSlot), 4u);
    // The pass empties the table, so every frame has to post its points again.
    EXPECT_EQ(rd32(MarkPointTable::kCount), 0u);
    EXPECT_EQ(end_->calls.size(), 2u) << "the point behind the eye is not tested";
    EXPECT_EQ(end_->calls[0].arg(0), 0u);
    EXPECT_EQ(end_->calls[1].arg(0), 10u);
    EXPECT_EQ(draws_->draws.size(), 2u) << "two test squares, no sprite yet";
    EXPECT_EQ(pending(0, 0), 1u);
    EXPECT_EQ(shader_->calls[0].arg(0), 38u);
    EXPECT_EQ(cull_->calls[0].arg(0), 0u);
    // Depth writing goes off first and is not turned on again: frame 2's complete list of state
    // writes has no second 0x4035C.
    EXPECT_EQ(states_->pairs.front(), (StateWrite{0x4035C, 0}));
    EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
    // The stage words are set in memory and flagged through the dirty word. They do not show up
    // among the recorded state writes.
    for (uint32_t w : {0u, 1u, 2u}) EXPECT_EQ(rd32(render::stage_word(0, w)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 3)), 2u);
    EXPECT_EQ(rd32(render::stage_word(0, 4)), 2u);
    EXPECT_EQ(rd32(render::stage_word(0, 5)), 0u);
    EXPECT_EQ(rd32(d3d::kDirtyWord) & 1, 1u);
    const FakeCall& unbind = texture_->calls.back();
    EXPECT_EQ(unbind.arg(0), 0u);
    EXPECT_EQ(unbind.arg(1), 0u);

    // Frame 2: the same entry again; its report says all 256 pixels.
    fresh();
    counts_[5 * 0 + 0] = 256;
    post(0, 256.0f, 192.0f, 80.0f, 1.0f, 4.0f);
    wr32(MarkPointTable::kCount, 1);
    // An odd value planted to show that the pass ends with a fixed 0x206 and does not restore the
    // caller's depth function.
    wr32(render::kDepthFunction, 0x11);
    run_pass(v);
    ASSERT_EQ(draws_->draws.size(), 2u);
    const RecordedDraw& test = draws_->draws[0];
    // 320 - 8: the test square is 16 wide, independent of the sprite's width of 30.
    EXPECT_EQ(test.vertices[0].x, 312.0f) << "the test square around (320, 240)";
    EXPECT_EQ(test.vertices[0].z, 100.0f);
    const RecordedDraw& sprite = draws_->draws[1];
    // Half-width 0.625 x (4 x 2 x 3) = 15 around (320, 240), alpha 255.
    const float xs[4] = {305, 305, 335, 335}, ys[4] = {225, 255, 225, 255};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(sprite.vertices[i].x, xs[i]);
        EXPECT_EQ(sprite.vertices[i].y, ys[i]);
        EXPECT_EQ(sprite.vertices[i].z, 1.0f);
        EXPECT_EQ(sprite.vertices[i].colour, 0xFFFFFFFFu);
    }
    // The call receives the address of the record's +0x2C field, not a word read from it.
    EXPECT_EQ(texture_->calls[1].arg(1), 0x00C0FFE0u + 0x2C);
    EXPECT_EQ(states_->pairs,
              (std::vector<StateWrite>{{0x4035C, 0}, {0x40358, 0}, {0x40358, 0x01010101}, {0x40354, 0x207},
                                       {0x40304, 1}, {0x40348, 1}, {0x40354, 0x206}, {0x40304, 0}, {0x40348, 0x303}}));
    EXPECT_EQ(rd32(render::kDepthFunction), 0x206u);
    EXPECT_EQ(rd32(render::kBlendEnable), 0u);
    EXPECT_EQ(rd32(render::kBlendDestination), 0x303u);
    EXPECT_EQ(rd8(MarkPointTable::kVisible + 0), 1u);

    // Frame 3: its report is incomplete: hidden, and its pending reports
    // forgotten; entry 1, never drawn, keeps its own.
    fresh();
    post(0, 256.0f, 192.0f, 80.0f, 1.0f);
    post(1, 256.0f, 192.0f, 80.0f, 1.0f);
    // Entry 1's read slot is pending too and its report is incomplete, so its opacity is 0 like
    // entry 0's. Only entry 0 was visible before, and that alone decides whose reports are
    // forgotten.
    for (uint32_t s = 0; s < 5; s++) wr8(MarkPointTable::kPending + 5 + s, 1);
    wr32(MarkPointTable::kCount, 2);
    run_pass(v);
    EXPECT_EQ(draws_->draws.size(), 2u) << "two tests, no sprite";
    for (uint32_t s = 0; s < 5; s++) {
        // This includes slot 2, which entry 0's own test marked pending earlier in this same
        // frame.
        EXPECT_EQ(pending(0, s), 0u) << s;
        EXPECT_EQ(pending(1, s), 1u) << s;
    }
    EXPECT_EQ(rd8(MarkPointTable::kVisible + 0), 0u);
    EXPECT_EQ(pending(2, 0), 1u) << "entry 2's frame-1 report stays pending";
}

// A flag other than 0 multiplies the half-width by One / w: at w = 2 that is 15 x 0.625 = 9.375.
// The 0x80 case shows that the whole byte counts, not just its lowest bit.
TEST_F(MarkPointPass, FlaggedSpriteShrinksWithDistance) {
    struct Case {
        float w;
        uint8_t flag;
        float half;
    } cases[] = {
        {1.0f, 0, 15.0f},            // 0.625 x (4 x 6)
        {2.0f, 0, 15.0f},
        {1.0f, 1, 15.0f * 1.25f},    // x One / w
        {2.0f, 1, 15.0f * 0.625f},   // half as wide as at w = 1
        {2.0f, 0x80, 15.0f * 0.625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " flag " << int(c.flag));
        fresh();
        const uint32_t v = view();
        wr32(kIssueSlot, 0);
        // With equal slots the report is read in the frame that issues it, so one run is enough to
        // get a sprite. Its index is 5 x 0 + 1.
        wr32(MarkPointTable::kReadSlot, 0);  // both slot 1 after the advance
        // fresh() does not touch these bytes, so marks left by the case before must be cleared
        // here.
        for (uint32_t b = 0; b < 50; b++) wr8(MarkPointTable::kPending + b, 0);
        counts_[1] = 256;
        // x, y scaled so the point lands at (320, 240) whatever w.
        post(0, 256.0f * c.w, 192.0f * c.w, 80.0f * c.w, c.w, 4.0f, c.flag);
        wr32(MarkPointTable::kCount, 1);
        run_pass(v);
        ASSERT_EQ(draws_->draws.size(), 2u);
        const RecordedDraw& sprite = draws_->draws[1];
        // All the factors are exact binary fractions, so the edges can be compared without a
        // tolerance.
        EXPECT_EQ(sprite.vertices[0].x, 320.0f - c.half);
        EXPECT_EQ(sprite.vertices[3].x, 320.0f + c.half);
        EXPECT_EQ(sprite.vertices[3].y, 240.0f + c.half);
    }
}

}  // namespace
