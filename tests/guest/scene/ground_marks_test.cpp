// Ground marks: the defaults (through the static initialiser), the level's
// reset and texture table, placement over the draw trees of every area with
// the box's faces inclusive and the 32-node bound, ageing with removal by
// the last mark, and the description the mark pass reads.
#include "guest/scene/ground_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using scene::DrawTreeNode;
using scene::GroundMark;
using scene::GroundMarkInfo;
using scene::GroundMarkParams;
using scene::GroundMarks;

namespace VAVODO_TEST_FILE {

// Guest addresses of the two constants that shape a mark's box: the first turns the mark's size
// into a half width in x and y, the second is the half height in z whatever the size.
constexpr uint32_t kBoxScale = 0x0018AC34, kHalfHeight = 0x00171308;
constexpr float kScale = 0.625f;  // roles()
constexpr float kHeight = 3.5f;

constexpr uint32_t kAreaCount = 0x00043BB0, kAreaRoot = 0x00043B90;
constexpr uint32_t kSomeGeometry = 0x00ABC000;  // collected nodes' geometry is only tested for nonzero

struct Box {
    float lo[3], hi[3];
};

// The mark of size 8 at (10, 20, 30): x 5..15, y 15..25, z 26.5..33.5.
constexpr float kSize = 8.0f, kX = 10.0f, kY = 20.0f, kZ = 30.0f;
// The half width is 8 * 0.625 = 5 around x 10 and y 20, the half height 3.5 around z 30. All these
// values are exact in binary, so the face tests need no tolerance.
constexpr Box kMarkBox = {{5.0f, 15.0f, 26.5f}, {15.0f, 25.0f, 33.5f}};

// Tests that go through the mark list call reset_list() first, since it points the next free slot
// at record 0 and zeroes the count. The collection tests work on a record directly and need no
// list.
class GroundMarksTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(kHalfHeight, kHeight);
        ASSERT_EQ(rdf(kBoxScale), kScale);
    }

    // Children must exist before their parent, so trees are built from the leaves up. Bounds are
    // stored as given and not derived from the children, which lets a test hang an overlapping
    // child under a parent that lies apart.
    uint32_t node(const Box& b, bool geometry, std::vector<uint32_t> children = {}) {
        const uint32_t n = heap(DrawTreeNode::kBytes);
        for (uint32_t k = 0; k < 3; k++) {
            wrf(n + DrawTreeNode::kBoundsLow + 4 * k, b.lo[k]);
            wrf(n + DrawTreeNode::kBoundsHigh + 4 * k, b.hi[k]);
        }
        for (uint32_t k = 0; k < children.size(); k++) wr32(n + DrawTreeNode::kChildren + 4 * k, children[k]);
        wr32(n + DrawTreeNode::kChildCount, static_cast<uint32_t>(children.size()));
        wr32(n + DrawTreeNode::kGeometry, geometry ? kSomeGeometry : 0);
        return n;
    }

    // The collection into `mark` from `root` over the mark box.
    static void collect(uint32_t mark, uint32_t root) {
        // Floats travel as raw bits in stack words. One root and two corners of four floats make
        // nine words, the 36 bytes the callee pops.
        const auto b = [](float v) { return vavodo_bits(v); };
        GuestCall(0x0004DE20)
            .ecx(mark)
            .args({root, b(kMarkBox.lo[0]), b(kMarkBox.lo[1]), b(kMarkBox.lo[2]), b(1.0f), b(kMarkBox.hi[0]),
                   b(kMarkBox.hi[1]), b(kMarkBox.hi[2]), b(1.0f)})
            .pops(36)
            .result(Result::None)
            .run();
    }

    static std::vector<uint32_t> collected(uint32_t mark) {
        std::vector<uint32_t> out;
        // The limit of 40 keeps a corrupt count from reading far past the record, yet lies above
        // 32 so that a mark with too many nodes still shows as a wrong list.
        for (uint32_t k = 0; k < rd32(mark + GroundMark::kNodeCount) && k < 40; k++)
            out.push_back(rd32(mark + GroundMark::kNodes + 4 * k));
        return out;
    }

    static void write_params(uint32_t at, float size, float x, float y, float z, int32_t hold, int32_t fade,
                             int32_t texture) {
        wrf(at + GroundMarkParams::kSize, size);
        wrf(at + GroundMarkParams::kPosition, x);
        wrf(at + GroundMarkParams::kPosition + 4, y);
        wrf(at + GroundMarkParams::kPosition + 8, z);
        wrf(at + GroundMarkParams::kPosition + 12, 1.0f);
        wr32(at + GroundMarkParams::kHold, static_cast<uint32_t>(hold));
        wr32(at + GroundMarkParams::kFade, static_cast<uint32_t>(fade));
        wr32(at + GroundMarkParams::kTexture, static_cast<uint32_t>(texture));
    }

    // Places a mark through the placement routine, its parameters pushed by
    // value, with the world's areas answered by fakes.
    void place(float size, int32_t hold, int32_t fade, int32_t texture, std::vector<uint32_t> roots = {}) {
        const uint32_t p = heap(GroundMarkParams::kBytes);
        write_params(p, size, kX, kY, kZ, hold, fade, texture);
        // The fakes last until this method returns, so they answer for this one placement. With no
        // roots the count is 0 and the mark is stored without nodes.
        FakeFn count(kAreaCount, 0);
        count.returns_eax(static_cast<uint32_t>(roots.size()));
        FakeFn root(kAreaRoot, 0);
        root.args(1).body([roots](const FakeCall& c) { g_eax = c.arg(0) < roots.size() ? roots[c.arg(0)] : 0; });
        place_from(p);
    }

    // The placement with the 32 bytes at `p` pushed by value.
    static GuestCallResult place_from(uint32_t p) {
        // The routine takes the block itself on the stack, not its address, and leaves the eight
        // words for the caller to pop.
        return GuestCall(0x0004E0D0)
            .args({rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(p + 16), rd32(p + 20), rd32(p + 24),
                   rd32(p + 28)})
            .pops(0)
            .result(Result::None)
            .run();
    }

    static void reset_list() {
        GuestCall(0x0004DF10).pops(0).result(Result::Eax).run();
    }

    static void age(int32_t elapsed) {
        GuestCall(0x0004DFB0).args({static_cast<uint32_t>(elapsed)}).pops(0).result(Result::None).run();
    }

    uint32_t describe(uint32_t index, uint32_t* texture = nullptr) {
        const uint32_t out = heap(GroundMarkInfo::kBytes);
        const GuestCallResult r = GuestCall(0x0004E050).args({index, out}).pops(0).result(Result::Eax).run();
        if (texture) *texture = r.eax;
        return out;
    }
};

// GuestCall poisons the x87 slot below the top: a snapshot taken before it
// holds the poison already.
void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }

// Position is compared as bits, so a negative zero would fail. Texture 0xFFFFFFFF is index -1,
// which a slot also holds after its mark is removed.
void expect_defaults(uint32_t params) {
    EXPECT_EQ(rdf(params + GroundMarkParams::kSize), 1.0f);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(params + GroundMarkParams::kPosition + 4 * k), 0u) << k;
    EXPECT_EQ(rdf(params + GroundMarkParams::kPosition + 12), 1.0f);
    EXPECT_EQ(rd32(params + GroundMarkParams::kHold), 1000u);
    EXPECT_EQ(rd32(params + GroundMarkParams::kFade), 1000u);
    EXPECT_EQ(rd32(params + GroundMarkParams::kTexture), 0xFFFFFFFFu);
}

// The fill reaches one word before the array and one past it. Within each record the bytes after
// the parameters must keep it too, so the initialiser leaves age, node count and node list as they
// were.
TEST_F(GroundMarksTest, StaticInitialiserSetsTheDefaultsOfEveryRecordAndNothingElse) {
    for (uint32_t b = GroundMark::kArray - 4; b < GroundMark::record(GroundMark::kCapacity) + 4; b += 4)
        wr32(b, 0xA5A5A5A5u);
    const GuestCallResult r = GuestCall(0x0010B800).pops(0).result(Result::None).run();
    EXPECT_EQ(r.eax, GroundMark::kArray);
    for (uint32_t k = 0; k < GroundMark::kCapacity; k++) {
        SCOPED_TRACE(k);
        const uint32_t m = GroundMark::record(k);
        expect_defaults(m);
        for (uint32_t b = GroundMarkParams::kBytes; b < GroundMark::kBytes; b += 4) EXPECT_EQ(rd32(m + b), 0xA5A5A5A5u);
    }
    EXPECT_EQ(rd32(GroundMark::kArray - 4), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(GroundMark::record(GroundMark::kCapacity)), 0xA5A5A5A5u);
}

TEST_F(GroundMarksTest, ParameterDefaultsAndCopy) {
    const uint32_t p = heap(64), q = heap(64);
    for (uint32_t b = 0; b < 64; b += 4) wr32(p + b, 0xC3C3C3C3u);
    EXPECT_EQ(GuestCall(0x0004DDF0).ecx(p).pops(0).result(Result::Eax).run().eax, p);
    expect_defaults(p);
    EXPECT_EQ(rd32(p + GroundMarkParams::kBytes), 0xC3C3C3C3u);

    write_params(p, 2.5f, -1.0f, 2.0f, -3.0f, 77, 88, 3);
    wr32(p + GroundMarkParams::kBytes, 0x12345678u);
    EXPECT_EQ(GuestCall(0x0004DF70).ecx(q).args({p}).pops(4).result(Result::Eax).run().eax, q);
    for (uint32_t b = 0; b < GroundMarkParams::kBytes; b += 4) EXPECT_EQ(rd32(q + b), rd32(p + b)) << b;
    // The ninth word of p holds 0x12345678, so a zero here shows that the copy stops after 32
    // bytes.
    EXPECT_EQ(rd32(q + GroundMarkParams::kBytes), 0u);
}

TEST_F(GroundMarksTest, ResetClearsTheListAndTextureEntriesZeroToThree) {
    wr32(GroundMarks::kLast, 0x1111);
    wr32(GroundMarks::kNext, 0x2222);
    wr32(GroundMarks::kCount, 9);
    for (uint32_t k = 0; k < GroundMarks::kTextureCount; k++) wr32(GroundMarks::texture(k), 0x5000 + k);
    const GuestCallResult r = GuestCall(0x0004DF10).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(GroundMarks::kLast), 0u);
    EXPECT_EQ(rd32(GroundMarks::kNext), GroundMark::kArray);
    EXPECT_EQ(rd32(GroundMarks::kCount), 0u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(GroundMarks::texture(k)), 0u) << k;
    // The reset clears four of the five entries; the last one keeps its texture.
    EXPECT_EQ(rd32(GroundMarks::texture(4)), 0x5004u);
}

TEST_F(GroundMarksTest, TextureTableTakesAndGivesOnlyIndicesZeroToFour) {
    struct Case {
        int32_t index;
        bool stored;
        std::string log;
    };
    const Case cases[] = {
        {0, true, ""}, {4, true, ""}, {5, false, "[MARKS] texture index 5\n"}, {-1, false, "[MARKS] texture index -1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The message is logged once, so the memory of earlier ones is cleared to keep each case's
        // expected text independent of what ran before.
        vavodo_log_once_reset_for_tests();
        const uint32_t value = 0x00C0FFEE + static_cast<uint32_t>(c.index);
        poison_x87();
        const GuestSnapshot before;
        testing::internal::CaptureStderr();
        const GuestCallResult r =
            GuestCall(0x0004DF40).args({static_cast<uint32_t>(c.index), value}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(r.eax, value);
        if (c.stored) {
            EXPECT_EQ(rd32(GroundMarks::texture(static_cast<uint32_t>(c.index))), value);
            wr32(GroundMarks::texture(static_cast<uint32_t>(c.index)), 0);
        }
        // Two arguments and the return address take 12 bytes below esp. Any other difference fails
        // the case, such as a write beside the table for index 5 or -1, which is why a stored
        // value is zeroed again first.
        EXPECT_EQ(before.changes({{g_esp - 12, g_esp}}, false), "");
    }

    for (uint32_t k = 0; k < GroundMarks::kTextureCount; k++) wr32(GroundMarks::texture(k), 0x9000 + k);
    wr32(GroundMarks::texture(5), 0x9005);  // the word after the table
    // Index 5 must not return the 0x9005 planted after the table. 0x80000000 is negative as a
    // signed index and would reach entry 0 if merely scaled, since 0x80000000 * 4 wraps to 0.
    const std::pair<uint32_t, uint32_t> reads[] = {{0, 0x9000}, {4, 0x9004}, {5, 0}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}};
    for (const auto& [index, want] : reads)
        EXPECT_EQ(GuestCall(0x0004DF50).args({index}).pops(0).result(Result::Eax).run().eax, want) << index;
}

TEST_F(GroundMarksTest, CollectionTakesNodesWithGeometryWhoseBoxesMeetIncludingFaces) {
    struct Case {
        const char* name;
        int axis;       // -1: the node is inside
        bool low_side;  // the node lies below the mark's box on that axis
        bool touching;  // faces equal, else just apart
    };
    std::vector<Case> cases = {{"inside", -1, false, true}};
    // Three axes, two sides and two distances add 12 cases to the inside one. Each moves the node
    // on a single axis, so that axis alone decides the result.
    for (int axis = 0; axis < 3; axis++)
        for (bool low : {true, false})
            for (bool touching : {true, false}) cases.push_back({"face", axis, low, touching});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " axis " + std::to_string(c.axis) + (c.low_side ? " below" : " above") +
                     (c.touching ? " touching" : " apart"));
        Box b = {{6, 16, 27}, {14, 24, 33}};
        if (c.axis >= 0) {
            const int a = c.axis;
            if (c.low_side) {
                b.lo[a] = kMarkBox.lo[a] - 4;
                // Apart means one representable float beyond the face, the smallest possible gap.
                // On x, touching gives the node 1..5 against the mark's 5..15.
                b.hi[a] = c.touching ? kMarkBox.lo[a] : std::nextafter(kMarkBox.lo[a], -1e9f);
            } else {
                b.hi[a] = kMarkBox.hi[a] + 4;
                b.lo[a] = c.touching ? kMarkBox.hi[a] : std::nextafter(kMarkBox.hi[a], 1e9f);
            }
        }
        const uint32_t mark = heap(GroundMark::kBytes), n = node(b, true);
        collect(mark, n);
        EXPECT_EQ(collected(mark), c.touching ? std::vector<uint32_t>{n} : std::vector<uint32_t>{});
    }
}

// The walk stores parents before children and siblings in order. Node a has geometry and its child
// is still visited, while b overlaps but has no geometry to store. The hidden node overlaps the
// mark itself, yet is never reached because its parent lies apart.
TEST_F(GroundMarksTest, CollectionWalksChildrenOfNodesWithoutGeometryAndSkipsWholeSubtreesApart) {
    const Box in = {{6, 16, 27}, {14, 24, 33}}, apart = {{16, 16, 27}, {20, 24, 33}};
    const uint32_t grand = node(in, true), hidden = node(in, true);
    const uint32_t a = node(in, true, {grand}), b = node(in, false), far = node(apart, true, {hidden});
    const uint32_t c = node(in, true);
    const uint32_t root = node(in, false, {a, far, b, c});
    const uint32_t mark = heap(GroundMark::kBytes);
    collect(mark, root);
    EXPECT_EQ(collected(mark), (std::vector<uint32_t>{a, grand, c}));
}

// A dense tree of 32 or 33 overlapping nodes with geometry (a root, eight
// branches of three leaves, the last leaf only in the second case): the
// 33rd is not stored and the next record is untouched.
TEST_F(GroundMarksTest, CollectionStopsAtThirtyTwoNodes) {
    const Box in = {{6, 16, 27}, {14, 24, 33}};
    for (const uint32_t total : {32u, 33u}) {
        SCOPED_TRACE(total);
        vavodo_log_once_reset_for_tests();
        std::vector<uint32_t> level;
        for (uint32_t k = 0; k < 8; k++) {
            std::vector<uint32_t> children;
            const uint32_t leaves = k == 7 && total == 32 ? 2 : 3;
            for (uint32_t j = 0; j < leaves; j++) children.push_back(node(in, true));
            level.push_back(node(in, true, children));
        }
        const uint32_t root = node(in, true, level);
        // Neighbouring records of the real array are used instead of heap blocks, so a write past
        // the end of the first would show in the fill of the second.
        const uint32_t mark = GroundMark::record(0), next = GroundMark::record(1);
        wr32(mark + GroundMark::kNodeCount, 0);
        for (uint32_t b = 0; b < GroundMark::kBytes; b += 4) wr32(next + b, 0x5A5A5A5Au);
        testing::internal::CaptureStderr();
        collect(mark, root);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  total == 33 ? "[MARKS] mark collects more than 32 nodes\n" : "");
        std::vector<uint32_t> want = {root};
        for (uint32_t k = 0; k < 8; k++) {
            want.push_back(level[k]);
            for (uint32_t j = 0; j < rd32(level[k] + DrawTreeNode::kChildCount); j++)
                want.push_back(rd32(level[k] + DrawTreeNode::kChildren + 4 * j));
        }
        // Drops the last leaf when there are 33 nodes and changes nothing for 32, since the list
        // was built in the order of the walk.
        want.resize(32);
        EXPECT_EQ(collected(mark), want);
        for (uint32_t b = 0; b < GroundMark::kBytes; b += 4) EXPECT_EQ(rd32(next + b), 0x5A5A5A5Au) << b;
    }
}

TEST_F(GroundMarksTest, PlacementCopiesTheParametersAndCollectsInEveryArea) {
    reset_list();
    const Box in = {{6, 16, 27}, {14, 24, 33}};
    const uint32_t r0 = node(in, true), r1 = node(in, false, {node(in, true)}), r2 = node(in, true);
    const uint32_t child = rd32(r1 + DrawTreeNode::kChildren);
    // A leftover age, to show that placement starts the mark at 0 instead of keeping the slot's
    // old value.
    wr32(GroundMark::record(0) + GroundMark::kAge, 55);
    place(kSize, 100, 200, 2, {r0, r1, r2});
    const uint32_t m = GroundMark::record(0);
    EXPECT_EQ(rdf(m + GroundMarkParams::kSize), kSize);
    EXPECT_EQ(rdf(m + GroundMarkParams::kPosition + 8), kZ);
    EXPECT_EQ(rd32(m + GroundMarkParams::kTexture), 2u);
    EXPECT_EQ(rd32(m + GroundMark::kAge), 0u);
    EXPECT_EQ(collected(m), (std::vector<uint32_t>{r0, child, r2}));
    EXPECT_EQ(rd32(GroundMarks::kCount), 1u);
    EXPECT_EQ(rd32(GroundMarks::kLast), m);
    EXPECT_EQ(rd32(GroundMarks::kNext), GroundMark::record(1));
}

// The box handed to the collection, and the area count asked again after
// every area (here it shrinks on the second question).
TEST_F(GroundMarksTest, PlacementBoxAndAreaCountAskedAfterEveryArea) {
    reset_list();
    const uint32_t p = heap(GroundMarkParams::kBytes);
    write_params(p, kSize, kX, kY, kZ, 1, 1, 0);
    FakeFn count(kAreaCount, 0);
    const uint32_t answers[] = {3, 2, 2};
    // The answers 3, 2, 2 let areas 0 and 1 run and then stop the loop; a count read once would go
    // on to area 2. Indexing by calls.size() - 1 relies on the fake recording a call before it
    // runs the body.
    count.body([&](const FakeCall&) { g_eax = answers[std::min<size_t>(count.calls.size() - 1, 2)]; });
    FakeFn root(kAreaRoot, 0);
    root.args(1).body([](const FakeCall& c) { g_eax = 0x00ABD000 + c.arg(0); });
    FakeFn collector(0x0004DE20, 36);
    place_from(p);
    EXPECT_EQ(count.calls.size(), 3u);
    ASSERT_EQ(collector.calls.size(), 2u);
    for (uint32_t a = 0; a < 2; a++) {
        const FakeCall& c = collector.calls[a];
        EXPECT_EQ(c.ecx, GroundMark::record(0));
        EXPECT_EQ(c.arg(0), 0x00ABD000 + a);
        const float want[8] = {kMarkBox.lo[0], kMarkBox.lo[1], kMarkBox.lo[2], 1.0f,
                               kMarkBox.hi[0], kMarkBox.hi[1], kMarkBox.hi[2], 1.0f};
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(std::bit_cast<float>(c.arg(1 + k)), want[k]) << k;
    }
}

TEST_F(GroundMarksTest, SeventeenthMarkIsRefused) {
    reset_list();
    for (uint32_t k = 0; k < GroundMark::kCapacity; k++) place(1.0f, 1, 1, static_cast<int32_t>(k % 5));
    ASSERT_EQ(rd32(GroundMarks::kCount), 16u);
    EXPECT_EQ(rd32(GroundMarks::kLast), GroundMark::record(15));
    const uint32_t p = heap(GroundMarkParams::kBytes);
    write_params(p, 3.0f, 1, 2, 3, 4, 5, 1);
    FakeFn count(kAreaCount, 0);
    poison_x87();
    const GuestSnapshot before;
    const GuestCallResult r = place_from(p);
    EXPECT_EQ(r.eax, 16u);
    // Eight parameter words and the return address are 36 bytes of stack. Nothing else may change:
    // a full list refuses the mark before the areas are even counted.
    EXPECT_EQ(before.changes({{g_esp - 36, g_esp}}, false), "");
    EXPECT_EQ(count.calls.size(), 0u);
}

TEST_F(GroundMarksTest, HoldThenLinearFadeThenRemoval) {
    reset_list();
    place(kSize, 1000, 1000, 3);
    struct Step {
        int32_t elapsed;
        float intensity;
    };
    // The age runs through 1000, 1500 and 2000. Intensity is 1 up to the hold time, then 1 - (age
    // - hold) / fade, so 1500 gives 1 - 500 / 1000 = 0.5. At 2000 it reaches 0, but the mark is
    // still listed.
    const Step steps[] = {{1000, 1.0f}, {500, 0.5f}, {500, 0.0f}};
    for (const Step& s : steps) {
        age(s.elapsed);
        SCOPED_TRACE(rd32(GroundMark::record(0) + GroundMark::kAge));
        ASSERT_EQ(rd32(GroundMarks::kCount), 1u);
        EXPECT_EQ(rdf(describe(0) + GroundMarkInfo::kIntensity), s.intensity);
    }
    // Removal needs an age above hold + fade, so this mark ends at 2001 and not at 2000.
    age(1);
    EXPECT_EQ(rd32(GroundMarks::kCount), 0u);
    EXPECT_EQ(rd32(GroundMarks::kNext), GroundMark::kArray);
    // Ageing the list empty leaves the last pointer one record before the array, not at 0 as the
    // reset does. An empty list is therefore recognised by its count, not by this pointer.
    EXPECT_EQ(rd32(GroundMarks::kLast), 0x0040F960u);
    EXPECT_EQ(rd32(GroundMark::record(0) + GroundMarkParams::kTexture), 0xFFFFFFFFu);
}

// Marks of lives 0 (gone at the first ageing) or 1000; the last mark moves
// into a freed slot and is aged there, once.
TEST_F(GroundMarksTest, RemovalMovesTheLastMarkDownAndAgesItInTurn) {
    struct Case {
        std::vector<int32_t> lives;
        std::vector<int32_t> left;  // textures of the marks that stay, in slot order
    };
    // Each texture equals the slot its mark was placed in, which identifies marks after a move. In
    // the first case mark 2 moves into slot 0 and stays there, ahead of mark 1. In the second it
    // expires in slot 0 as well, and mark 1 follows it down.
    const Case cases[] = {
        {{0, 1000, 1000}, {2, 1}},
        {{0, 1000, 0}, {1}},
        {{1000, 0, 1000}, {0, 2}},
        {{1000, 1000, 0}, {0, 1}},
        {{0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lives));
        reset_list();
        // With fade 0 the hold is the whole life: after 10, a life of 0 is over and one of 1000 is
        // not.
        for (size_t k = 0; k < c.lives.size(); k++) place(1.0f, c.lives[k], 0, static_cast<int32_t>(k));
        age(10);
        ASSERT_EQ(rd32(GroundMarks::kCount), c.left.size());
        for (size_t k = 0; k < c.left.size(); k++) {
            const uint32_t m = GroundMark::record(static_cast<uint32_t>(k));
            EXPECT_EQ(static_cast<int32_t>(rd32(m + GroundMarkParams::kTexture)), c.left[k]) << k;
            // An age of 10 shows that a moved mark was neither skipped, which would leave 0, nor
            // aged twice, which would give 20.
            EXPECT_EQ(rd32(m + GroundMark::kAge), 10u) << k;
        }
        const uint32_t first_free = GroundMark::record(static_cast<uint32_t>(c.left.size()));
        EXPECT_EQ(rd32(GroundMarks::kNext), first_free);
        EXPECT_EQ(rd32(GroundMarks::kLast), first_free - GroundMark::kBytes);
        for (size_t k = c.left.size(); k < c.lives.size(); k++)
            EXPECT_EQ(rd32(GroundMark::record(static_cast<uint32_t>(k)) + GroundMarkParams::kTexture), 0xFFFFFFFFu);
    }
}

TEST_F(GroundMarksTest, DescriptionOfAMark) {
    reset_list();
    const Box in = {{6, 16, 27}, {14, 24, 33}};
    place(1.0f, 1000, 1, 0);
    place(kSize, 100, 400, 4, {node(in, true), node(in, true)});
    age(200);
    EXPECT_EQ(GuestCall(0x0004E040).pops(0).result(Result::Eax).run().eax, 2u);
    uint32_t texture = 0;
    const uint32_t out = describe(1, &texture);
    EXPECT_EQ(texture, 4u);
    // Position with its fourth component, then size and intensity. Age 200 is 100 into a fade of
    // 400, so the intensity is 1 - 100 / 400 = 0.75.
    const float want[6] = {kX, kY, kZ, 1.0f, kSize, 0.75f};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rdf(out + 4 * k), want[k]) << k;
    EXPECT_EQ(rd32(out + GroundMarkInfo::kNodeCount), 2u);
    EXPECT_EQ(rd32(out + GroundMarkInfo::kTexture), 4u);
    // The description holds the address of the node list inside the record, not a copy, so it
    // stops describing this mark once the slot is reused or another mark moves into it.
    EXPECT_EQ(rd32(out + GroundMarkInfo::kNodes), GroundMark::record(1) + GroundMark::kNodes);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, and this empty class
// gives the test below such a suite.
class GroundMarksDeathTest : public GuestCodeTest {};

// The address lies 0x90 bytes past the collection's entry at 0x0004DE20.
TEST_F(GroundMarksDeathTest, CollectionLoopEntryIsUnreached) {
    expect_unreached({0x0004DEB0});
}

}  // namespace
