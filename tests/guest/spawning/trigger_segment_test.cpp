// Trigger segment tests: the gates (mask, cutscene, the player's switch, the
// shape's mask and flags, the strict bounding test), the crossings of quads,
// two-quad shapes and boxes with the triangle test's arguments, the box's
// ending-inside message, the walk's second entry and the switch setter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "guest/objects/cutscene_builder.h"
#include "guest/spawning/object_geometry.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace object_geometry;

// Sends a segment from A to B through the guest's walk over a linked list of trigger shapes and
// checks the messages it posts: 13 for a forward crossing, 14 for a backward one and 15 for a box
// the segment ends in. The triangle test is a fake that hits just where hits_ says, so the shapes
// need no real triangles. It logs each query in seen_ and vectors_, which lets the tests check
// order and early stops as well as results.
const uint32_t kPlayerWord = 0x0043B15C, kSwitch = 0x0043B058;
const float kInsideLimit = 0.25f;  // odd: the image holds 0

struct P {
    float x, y, z;
};

// Shapes must be added through shape(), which keeps the guest's list and records_ in step. Tests
// that run the walk more than once clear the logs they compare, since the fakes keep adding to
// them.
class TriggerSegment : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x0018AC58, kInsideLimit);
        wr8(kSwitch, 1);
        cutscene_.emplace(0x000175F0, 0);
        // The low byte 1 lets the walk go on. The blocking answer used later is also nonzero as a
        // word, so only a test of the low byte tells them apart.
        cutscene_->returns_eax(0x001E5D01);
        test_.emplace(0x0003FD30, 16);
        test_->body([this](const FakeCall& c) {
            // A query that starts at B is the forward one and carries A - B; a query from A
            // carries the negated vector.
            const bool forward = c.arg(0) == b_;
            seen_.push_back({c.ecx, forward});
            vectors_.push_back({rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8)});
            // Hits are keyed by triangle address and direction, so one triangle can be hit one way
            // and missed the other.
            g_eax = hits_.count({c.ecx, forward}) ? 1 : 0;
            // As the real test: the unit normal always, the fraction on a hit.
            for (uint32_t i = 0; i < 16; i += 4) wr32(c.arg(3) + i, 0x3F000000);
            if (g_eax) wrf(c.arg(2), 0.5f);
        });
        negate_.emplace(0x000630F0, 4);
        negate_->body([](const FakeCall& c) {
            // Flips the sign bit of all four floats from the source in ecx into the destination,
            // and returns the destination in eax.
            for (uint32_t i = 0; i < 16; i += 4) wr32(c.arg(0) + i, rd32(c.ecx + i) ^ 0x80000000u);
            g_eax = c.arg(0);
        });
        post_.emplace(0x000C7030, 16);
        a_ = heap(16);
        b_ = heap(16);
        segment({1, 1, 1}, {1, 1, 0});
        source_ = heap(0x340);
    }
    void segment(P a, P b) {
        for (auto [at, p] : {std::pair{a_, a}, std::pair{b_, b}}) {
            wrf(at, p.x);
            wrf(at + 4, p.y);
            wrf(at + 8, p.z);
            wrf(at + 12, 1.0f);
        }
    }
    // A listed shape of the kind, centred at the origin with radius r.
    uint32_t shape(uint32_t kind, uint32_t mask = 0x2, float r = 100.0f, uint32_t flags = 0x7000) {
        // The object holds the flags, kind and mask, and the record holds the bounding sphere and
        // the triangles. Messages name the object, while hits_ uses addresses inside the record.
        const uint32_t o = heap(0x340), rec = heap(kBytes);
        wr32(o + 0x110, flags);
        wr32(o + 0x320, kind);
        wr32(o + 0x324, mask);
        wr32(rec + kObject, o);
        wrf(rec + kRadius, r);
        wrf(rec + kCentre + 12, 1.0f);
        // Appends at the tail, so the walk meets shapes in the order of creation. With last_ at 0
        // the list head is overwritten and a new list begins.
        if (last_ == 0) wr32(kListHead, rec);
        else wr32(last_ + kNext, rec);
        wr32(rec + kNext, 0);
        last_ = rec;
        records_.push_back(rec);
        return o;
    }
    // The outward faces of the box [0, 2]^3 on record `rec`.
    static void box_faces(uint32_t rec) {
        // Face f uses triangles 2f and 2f + 1. Only its normal and the first corner of triangle 2f
        // are written, enough to fix the plane: face 1 has normal +y through (0, 2, 0).
        const P n[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
        const P a[6] = {{0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}};
        for (uint32_t f = 0; f < 6; f++) {
            wrf(normal(rec, f), n[f].x);
            wrf(normal(rec, f) + 4, n[f].y);
            wrf(normal(rec, f) + 8, n[f].z);
            wrf(triangle(rec, 2 * f), a[f].x);
            wrf(triangle(rec, 2 * f) + 4, a[f].y);
            wrf(triangle(rec, 2 * f) + 8, a[f].z);
        }
    }
    void run(uint32_t mask = 0x2) {
        GuestCall(0x00093B10).args({source_, a_, b_, mask}).pops(0).result(Result::Al).run();
    }
    std::vector<std::pair<uint32_t, uint32_t>> posts() const {
        std::vector<std::pair<uint32_t, uint32_t>> r;
        // Checks the fields common to all messages here, so that tests compare only the message
        // number and the shape.
        for (const FakeCall& c : post_->calls) {
            EXPECT_EQ(c.ecx, 0x0043C628u);
            EXPECT_EQ(c.arg(2), source_);
            EXPECT_EQ(c.arg(3), 0u);
            r.push_back({c.arg(0), c.arg(1)});
        }
        return r;
    }
    using Posts = std::vector<std::pair<uint32_t, uint32_t>>;
    std::optional<FakeFn> cutscene_, test_, negate_, post_;
    std::set<std::pair<uint32_t, bool>> hits_;
    std::vector<std::pair<uint32_t, bool>> seen_;
    std::vector<P> vectors_;
    std::vector<uint32_t> records_;
    uint32_t a_ = 0, b_ = 0, source_ = 0, last_ = 0;
};

TEST_F(TriggerSegment, QuadsCrossForwardThenBackward) {
    const uint32_t o = shape(0);
    const uint32_t r = records_[0];
    // The forward hit on triangle 1 comes after a miss on triangle 0 and ends the shape's tests,
    // so the backward hit is not reached and only 13 is posted.
    hits_ = {{triangle(r, 1), true}, {triangle(r, 0), false}};
    run();
    EXPECT_EQ(posts(), (Posts{{13, o}}));
    EXPECT_EQ(seen_, (std::vector<std::pair<uint32_t, bool>>{{triangle(r, 0), true}, {triangle(r, 1), true}}));
    EXPECT_EQ(vectors_[0].z, 1.0f);  // A - B
    hits_ = {{triangle(r, 0), false}};
    seen_.clear();
    vectors_.clear();
    post_->calls.clear();
    run();
    EXPECT_EQ(posts(), (Posts{{14, o}}));
    // Two forward misses, then the backward hit on triangle 0, which again ends the tests.
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[2], (std::pair<uint32_t, bool>{triangle(r, 0), false}));
    EXPECT_EQ(vectors_[2].z, -1.0f);  // the negation, from A
    // The count covers both runs: the vector is negated only once the forward tests have failed,
    // so the first run added nothing.
    EXPECT_EQ(negate_->calls.size(), 1u);
    hits_.clear();
    post_->calls.clear();
    run();
    EXPECT_EQ(posts(), Posts{});
}

TEST_F(TriggerSegment, TwoQuadShapesTestFourTriangles) {
    const uint32_t o = shape(2);
    const uint32_t r = records_[0];
    // The last triangle in the last direction, so all four forward and four backward queries must
    // happen first.
    hits_ = {{triangle(r, 3), false}};
    run();
    EXPECT_EQ(posts(), (Posts{{14, o}}));
    EXPECT_EQ(seen_.size(), 8u);
    hits_ = {{triangle(r, 4), true}};  // not one of its triangles
    post_->calls.clear();
    run();
    EXPECT_EQ(posts(), Posts{});
}

TEST_F(TriggerSegment, BoxFacesPostOneMessageEach) {
    const uint32_t o = shape(1);
    const uint32_t r = records_[0];
    box_faces(r);
    // Triangle 1 belongs to face 0, 7 to face 3, and 10 and 11 both to face 5. A face stops at its
    // first hit, so face 5 posts once, but the box goes on to its other faces, unlike a quad
    // shape.
    hits_ = {{triangle(r, 1), true}, {triangle(r, 7), false}, {triangle(r, 10), true}, {triangle(r, 11), true}};
    run();
    EXPECT_EQ(posts(), (Posts{{13, o}, {14, o}, {13, o}}));
}

TEST_F(TriggerSegment, ABoxWithoutCrossingsTellsWhetherTheSegmentEndsInside) {
    // A point is inside when it lies at most kInsideLimit, here 0.25, beyond each face plane. At y
    // = 2.25 the distance from the face at 2 is exactly 0.25 and still counts; 2.26 does not.
    const struct {
        P a;
        bool inside;
    } cases[] = {{{1, 1, 1}, true}, {{1, 2.25f, 1}, true}, {{1, 2.26f, 1}, false}, {{-0.25f, 1, 1}, true},
                 {{1, 1, -0.3f}, false}, {{2.5f, 1, 1}, false}, {{1, -1, 1}, false}, {{1, 1, 2.2f}, true}};
    const uint32_t o = shape(1);
    box_faces(records_[0]);
    for (auto c : cases) {
        // No hits are set, so no face is crossed and the inside check decides alone. With A and B
        // equal, the point is the same whichever end is read.
        segment(c.a, c.a);  // a segment of length 0
        post_->calls.clear();
        run();
        const Posts want = c.inside ? Posts{{15, o}} : Posts{};
        EXPECT_EQ(posts(), want) << c.a.x << " " << c.a.y << " " << c.a.z;
    }
}

TEST_F(TriggerSegment, GatesOfTheCall) {
    shape(0);
    hits_ = {{triangle(records_[0], 0), true}};
    // An empty mask returns before the cutscene is even asked about.
    run(0);
    EXPECT_EQ(cutscene_->calls.size(), 0u);
    cutscene_->returns_eax(0x001D9A00);  // a blocking cutscene: low byte 0
    run();
    EXPECT_EQ(seen_.size(), 0u);
    cutscene_->returns_eax(0x001E5D01);
    // The switch matters only when the source is the player's object: off stops the walk, on lets
    // it through.
    wr32(kPlayerWord, source_);
    wr8(kSwitch, 0);
    run();
    EXPECT_EQ(seen_.size(), 0u);
    wr8(kSwitch, 1);
    run();
    EXPECT_EQ(post_->calls.size(), 1u);
    wr8(kSwitch, 0);
    // The post count grows from 1 to 2 because the log is not cleared.
    wr32(kPlayerWord, heap(16));  // another source still tests
    run();
    EXPECT_EQ(post_->calls.size(), 2u);
}

TEST_F(TriggerSegment, TheShapesMaskAndFlagsGateIt) {
    // One shape for each mask bit, so a run with a single bit must pick out exactly one of the 32.
    for (uint32_t bit = 0; bit < 32; bit++) shape(0, 1u << bit);
    for (uint32_t r : records_) hits_.insert({triangle(r, 0), true});
    for (uint32_t bit : {0u, 5u, 31u}) {
        post_->calls.clear();
        run(1u << bit);
        ASSERT_EQ(post_->calls.size(), 1u) << bit;
        EXPECT_EQ(post_->calls[0].arg(1), rd32(records_[bit] + kObject));
    }
    post_->calls.clear();
    run(0x80000001);
    EXPECT_EQ(post_->calls.size(), 2u);
    // All three bits of 0x7000 are required. The first three values lack one each, and the next
    // three lack one while every other bit is set, so no other flag can stand in.
    for (uint32_t flags : {0x6000u, 0x5000u, 0x3000u, 0xFFFFEFFFu, 0xFFFFDFFFu, 0xFFFFBFFFu, 0x7000u}) {
        for (uint32_t r : records_) wr32(rd32(r + kObject) + 0x110, flags);
        post_->calls.clear();
        run(0xFFFFFFFF);
        EXPECT_EQ(post_->calls.size(), (flags & 0x7000) == 0x7000 ? 32u : 0u) << std::hex << flags;
    }
}

TEST_F(TriggerSegment, TheBoundingTestIsStrict) {
    // |A - centre| = 5, the segment's length 2: a radius of 3 only touches.
    segment({3, 4, 0}, {3, 4, -2});
    const struct {
        float radius;
        // The shape is tested when the distance is less than radius plus length: 3 + 2 equals 5
        // and fails. The next float above 3 passes, although adding 2 to it in single precision
        // would round back to 5.
        bool tested;
    } cases[] = {{3.0f, false}, {std::nextafter(3.0f, 4.0f), true}, {2.5f, false}, {100.0f, true}};
    for (auto c : cases) {
        // Starts a new list, so the shapes of earlier rounds drop out of the walk.
        records_.clear();
        last_ = 0;
        shape(0, 2, c.radius);
        seen_.clear();
        run();
        EXPECT_EQ(!seen_.empty(), c.tested) << c.radius;
    }
}

TEST_F(TriggerSegment, EveryListedShapeIsTestedAndOtherKindsIgnored) {
    // The kind 3 between two valid shapes shows that an unknown kind is skipped without ending the
    // walk, and that a posted message does not end it either.
    const uint32_t first = shape(0), odd = shape(3), third = shape(2);
    (void)odd;
    for (uint32_t r : records_) hits_.insert({triangle(r, 0), true});
    run();
    EXPECT_EQ(posts(), (Posts{{13, first}, {13, third}}));
}

TEST_F(TriggerSegment, TheWalksHeadMatchesTheRunFromTheStart) {
    const uint32_t first = shape(0), second = shape(1);
    box_faces(records_[1]);
    // The quad posts 14 through this backward hit. The box has none, but B at (1, 1, 0) lies
    // inside it, so it posts 15.
    hits_ = {{triangle(records_[0], 1), false}};
    // Recognisable values, so the saved registers can be found on the stack at the inner entry.
    g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
    std::vector<FakeCall> whole;
    const EntryOutcome part = expect_entry_matches(
        0x00093BC6, 100, [&] { enter_from_start(sub_00093B10, {source_, a_, b_, 2}); }, sub_00093BC6, {},
        [&](const EntryProbe& probe, const EntryOutcome& f1) {
            EXPECT_EQ(f1.gprs.eax & 0xFF, 0u);
            // The messages of the full run are kept and the log emptied before the run from the
            // inner entry adds its own.
            whole = post_->calls;
            post_->calls.clear();
            EXPECT_EQ(probe.snapshot().gprs.esi, kList);
            EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);  // saved edi
            EXPECT_EQ(probe.stack(1), 0x05151515u);  // saved esi
            EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);  // saved ebx
            // The frame holds 76 bytes below ebp, so the return address is word 20 and the four
            // arguments are words 21 to 24.
            EXPECT_EQ(probe.snapshot().ebp, probe.esp() + 76);
            EXPECT_EQ(probe.stack(20), kEntryCaller);
            EXPECT_EQ(probe.stack(21), source_);
            EXPECT_EQ(probe.stack(24), 2u);
            EXPECT_EQ(probe.esp() + 80 + 4 + 16, kEntryStackTop);
        });
    EXPECT_EQ(part.gprs.esp, kEntryStackTop - 16);  // the caller removes the arguments
    ASSERT_EQ(whole.size(), 2u);
    ASSERT_EQ(post_->calls.size(), 2u);
    for (size_t i = 0; i < 2; i++) EXPECT_EQ(post_->calls[i].args, whole[i].args);
    EXPECT_EQ(whole[0].arg(0), 14u);
    EXPECT_EQ(whole[0].arg(1), first);
    EXPECT_EQ(whole[1].arg(0), 15u);
    EXPECT_EQ(whole[1].arg(1), second);
}

TEST_F(TriggerSegment, TheSwitchSetterKeepsTheLowByte) {
    // 0x100 stores 0 and so turns the switch off, though the argument is nonzero.
    for (uint32_t v : {0u, 1u, 0x1FFu, 0x100u, 0xFFFFFF02u}) {
        const GuestCallResult r = GuestCall(0x00094060).args({v}).pops(0).result(Result::Al).run();
        EXPECT_EQ(rd8(kSwitch), v & 0xFF);
        EXPECT_EQ(r.eax & 0xFF, v & 0xFF);
    }
}

// The DeathTest suffix makes googletest run this suite before the ordinary ones.
class TriggerSegmentDeathTest : public GuestCodeTest {};

// The tail after a two-quad shape's last backward test.
TEST_F(TriggerSegmentDeathTest, TheTailEntryIsUnreached) { expect_unreached({0x00094000}); }

}  // namespace
