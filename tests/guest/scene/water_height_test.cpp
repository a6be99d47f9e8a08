// The water height query as one table: the surface test's box bounds (the
// touching value and the first beyond), the flatness of each edge, the
// planar height; and the query's hint, kind-1 surfaces, list order and the
// reflection switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterConstants;

namespace VAVODO_TEST_FILE {

// Drives two guest routines by address: one decides whether a single surface lies under a query
// box and writes its height, the other picks which surface answers for a point and a box. The
// fixture holds one point and one output word in the test heap, and both are rewritten before each
// call. Each table row plants fresh surface records, makes the call, then compares the returned
// value with the output word. The selection test also fills the shared water lists, which have to
// be emptied again before the next row.
constexpr uint32_t kTest = 0x00049370, kQuery = 0x000494B0;
// Put in the output word before each call, so a result of "not found" also proves that the routine
// wrote nothing there.
constexpr float kUntouched = -777.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Passed to the routines by value as four float words in this order, after the output and point
// addresses.
struct Box {
    float min_a, min_b, max_a, max_b;
};

class WaterHeight : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The flatness limit 0.9; [0x18AC58] 0.125 from the roles.
        ImagePlanter().roles().f32(WaterConstants::kFlatness, 0.9f);
        // Stands in for an absolute-value routine: the argument arrives as float bits and the
        // result goes back on the floating-point stack, not in eax. It is built here, not as a
        // plain member, so that it comes after the base SetUp.
        absolute_ = std::make_unique<FakeFn>(0x0003C3E0, 0);
        absolute_->args(1).body([](const FakeCall& c) { vavodo_fpush(std::fabs(std::bit_cast<float>(c.arg(0)))); });
        out_ = heap(16);
        point_ = heap(16);
    }
    // A surface over [10, 20] x [30, 40] with origin (10, 30) at height 5.
    static PlantedSurface flat(uint32_t kind = 0) {
        // The edges keep their defaults (1, 0, 0) and (0, 1, 0), which have no height part, so the
        // plane is at 5 for any point until a test tilts an edge.
        PlantedSurface p;
        p.kind = kind;
        p.min_a = 10;
        p.min_b = 30;
        p.max_a = 20;
        p.max_b = 40;
        p.origin_a = 10;
        p.origin_b = 30;
        p.height = 5;
        return p;
    }
    uint32_t plant(const PlantedSurface& p) {
        const uint32_t s = heap(scene::WaterSurface::kBytes);
        p.write(s);
        return s;
    }
    bool test(uint32_t s, float a, float b, Box box) {
        wrf(point_, a);
        wrf(point_ + 4, b);
        wrf(out_, kUntouched);
        // The surface goes in ecx and the six stack words are popped by the routine itself, hence
        // 24 bytes.
        const uint32_t eax = GuestCall(kTest)
                                 .ecx(s)
                                 .args({out_, point_, bits(box.min_a), bits(box.min_b), bits(box.max_a), bits(box.max_b)})
                                 .pops(24)
                                 .result(Result::Al)
                                 .run()
                                 .eax;
        // Only al carries the answer, so the upper bytes of eax are masked off.
        return (eax & 0xFF) != 0;
    }
    std::unique_ptr<FakeFn> absolute_;
    uint32_t out_ = 0, point_ = 0;
};

TEST_F(WaterHeight, SurfaceTest) {
    struct Case {
        const char* name;
        // The bounds are inclusive. A box starting at 20 still meets the surface's maximum of 20,
        // while 20.000002, the next float up, misses it.
        Box box;
        // Each edge is (a, b, height) at any length. The limit of 0.9 applies to the height part
        // at unit length: (3, 0, 4) gives 0.8 and passes, (1, 0, 3) gives about 0.949 and fails,
        // and the sign makes no difference.
        float edge1[3], edge2[3];
        bool found;
        float height;
    } cases[] = {
        {"inside, flat: the origin's height", {12, 32, 14, 34}, {1, 0, 0}, {0, 1, 0}, true, 5.0f},
        {"first max touches the first min", {20, 32, 25, 34}, {1, 0, 0}, {0, 1, 0}, true, 5.0f},
        {"just beyond it", {20.000002f, 32, 25, 34}, {1, 0, 0}, {0, 1, 0}, false, kUntouched},
        {"first min touches the first max", {0, 32, 10, 34}, {1, 0, 0}, {0, 1, 0}, true, 5.0f},
        {"just short of it", {0, 32, 9.999999f, 34}, {1, 0, 0}, {0, 1, 0}, false, kUntouched},
        {"second max touches", {12, 40, 14, 45}, {1, 0, 0}, {0, 1, 0}, true, 5.0f},
        {"second beyond", {12, 40.000004f, 14, 45}, {1, 0, 0}, {0, 1, 0}, false, kUntouched},
        {"second min touches", {12, 0, 14, 30}, {1, 0, 0}, {0, 1, 0}, true, 5.0f},
        {"second short", {12, 0, 14, 29.999998f}, {1, 0, 0}, {0, 1, 0}, false, kUntouched},
        {"NaN box", {kNaN, kNaN, kNaN, kNaN}, {1, 0, 0}, {0, 1, 0}, false, kUntouched},
        // Edges scaled to unit length first: (3, 0, 4) is (0.6, 0, 0.8).
        {"sloped first edge", {12, 32, 14, 34}, {3, 0, 4}, {0, 2, 0}, true, 5.0f + 0.8f * 0.6f * 3.0f},
        {"sloped second edge", {12, 32, 14, 34}, {2, 0, 0}, {0, 3, -4}, true, 5.0f - 0.8f * 0.6f * 3.0f},
        {"first edge down 0.8: negated, flat enough", {12, 32, 14, 34}, {3, 0, -4}, {0, 1, 0}, true,
         5.0f - 0.8f * 0.6f * 3.0f},
        {"first edge too steep", {12, 32, 14, 34}, {1, 0, 3}, {0, 1, 0}, false, kUntouched},
        {"first edge too steep downwards", {12, 32, 14, 34}, {1, 0, -3}, {0, 1, 0}, false, kUntouched},
        {"second edge too steep", {12, 32, 14, 34}, {1, 0, 0}, {0, 1, -3}, false, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantedSurface p = flat();
        for (int i = 0; i < 3; i++) {
            p.edge1[i] = c.edge1[i];
            p.edge2[i] = c.edge2[i];
        }
        p.edge1[3] = 99.0f;  // the fourth words are not read
        p.edge2[3] = -99.0f;
        const uint32_t s = plant(p);
        // The point 3 from the origin on both axes (only the height's
        // formula reads it): h = 5 + A.h (A.a 3 + A.b 3) + B.h (B.a 3 + B.b 3).
        EXPECT_EQ(test(s, 13.0f, 33.0f, c.box), c.found);
        // Scaling an edge to unit length rounds, so the height is compared with a tolerance. For
        // (3, 0, 4) it is 5 + 0.8 x (0.6 x 3) = 6.44.
        EXPECT_NEAR(rdf(out_), c.height, 1e-5);
        // Offsets 0x6C and 0x5C are the height words of the first and second edge. A negation
        // written back to the record would turn the -4 of the downward case into 4 here.
        EXPECT_EQ(rdf(s + 0x6C), c.edge1[2]) << "the record's edges stay as they were";
        EXPECT_EQ(rdf(s + 0x5C), c.edge2[2]);
    }
}

// The query: hint first when listed, the lists in order (kind 1 skipped),
// nothing at all with the reflection off. eax the surface, ecx kept.
TEST_F(WaterHeight, Query) {
    // The values index the expected and heights arrays below, so the three must keep the same
    // order.
    enum Who { None, Hint, First, Second };
    struct Case {
        const char* name;
        // Becomes the first word of the hint's record. Bit 31 alone makes the hint count as
        // listed, as the hint is never put in a list; with it set, even kind 1 is returned.
        uint32_t hint_flags;  // 0xFFFFFFFF: no hint
        uint32_t first_kind, second_kind;
        bool hint_covers, first_covers;
        uint8_t reflect_on;
        Who found;
    } cases[] = {
        {"no hint: the first listed", 0xFFFFFFFF, 0, 0, true, true, 1, First},
        {"unlisted hint: the lists searched", 0x00000000, 0, 0, true, true, 1, First},
        {"listed hint covering: the hint", 0x80000000, 0, 0, true, true, 1, Hint},
        {"listed kind-1 hint: returned", 0x80000001, 0, 0, true, true, 1, Hint},
        {"listed hint not covering: the lists", 0x80000000, 0, 0, false, true, 1, First},
        {"kind 1 in the lists skipped", 0xFFFFFFFF, 1, 0, true, true, 1, Second},
        {"kind 1 | bit 31 in the lists skipped", 0xFFFFFFFF, 0x80000001, 0, true, true, 1, Second},
        {"kind 3 in the lists tested", 0xFFFFFFFF, 3, 0, true, true, 1, First},
        {"first not covering: the second", 0xFFFFFFFF, 0, 0, true, false, 1, Second},
        {"reflection off, listed hint: 0", 0x80000000, 0, 0, true, true, 0, None},
        {"reflection off, lists: 0", 0xFFFFFFFF, 0, 0, true, true, 0, None},
        {"reflection off, only kind 1 listed: 0", 0xFFFFFFFF, 1, 1, true, true, 0, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantedSurface h = flat(), f = flat(), g = flat();
        // The three heights differ, so the output word shows which surface was used, independently
        // of the address in eax.
        h.height = 1;
        f.height = 2;
        g.height = 3;
        f.kind = c.first_kind;
        g.kind = c.second_kind;
        // With its minimum at 100 the surface is out of reach of the query box, which ends at 13.
        if (!c.hint_covers) h.min_a = 100;
        if (!c.first_covers) f.min_a = 100;
        const uint32_t hs = plant(h), fs = plant(f), gs = plant(g);
        if (c.hint_flags != 0xFFFFFFFF) wr32(hs, c.hint_flags);
        // Key 40 lists the first surface (two layers: tested once each), key
        // 7 the second.
        plant_lists({{40, fs, 0}, {7, gs, 0}});
        wr8(Water::kReflectOn, c.reflect_on);
        wrf(point_, 12);
        wrf(point_ + 4, 32);
        wrf(out_, kUntouched);
        const GuestCallResult r =
            GuestCall(kQuery)
                .ecx(0x0ECC0ECC)
                .args({out_, point_, bits(11), bits(31), bits(13), bits(33), c.hint_flags == 0xFFFFFFFF ? 0 : hs})
                .pops(0)
                .result(Result::Eax)
                .run();
        // First is on key 40 and Second on key 7, so expecting First shows that lists are searched
        // in the order they were added, not by key number.
        const uint32_t expected[] = {0, hs, fs, gs};
        EXPECT_EQ(r.eax, expected[c.found]);
        EXPECT_EQ(r.ecx, 0x0ECC0ECCu);
        const float heights[] = {kUntouched, 1, 2, 3};
        EXPECT_EQ(rdf(out_), heights[c.found]);
        // plant_lists resets the counts but not the heads. With a stale head, the next row's node
        // would reuse the same address and link to itself, and its key would not be entered among
        // the list keys.
        for (uint32_t k : {40u, 7u}) wr32(Water::kListHeads + 4 * k, 0);
    }
}

}  // namespace
