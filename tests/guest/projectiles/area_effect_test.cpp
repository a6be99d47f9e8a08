// The area effect over a planted object database with the real iterator:
// only the kinds of the mask, strictly within the radius, answering the
// blast query.
#include <bit>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

class ProjectileAreaEffect : public ProjectileTest {};

TEST_F(ProjectileAreaEffect, StrictRadiusOverTheMaskedBuckets) {
    FakeFn yes(0x0016E000, 0), no(0x0016E010, 0), blast(0x000840C0, 8);
    // The upper bytes are set in both answers, so code that tested the whole eax instead of its
    // low byte would take the no for a yes.
    yes.returns_eax(0xFFFFFF01);
    no.returns_eax(0xFFFFFF00);
    const uint32_t vt_yes = heap(0x100), vt_no = heap(0x100);
    FakeVtable(vt_yes).slot(0xA0, yes);
    FakeVtable(vt_no).slot(0xA0, no);
    auto object = [&](uint32_t vt, float x, float y, float z) {
        const uint32_t o = heap(0x200, 16);
        wr32(o, vt);
        wrf(o + game_object::kPosition, x);
        wrf(o + game_object::kPosition + 4, y);
        wrf(o + game_object::kPosition + 8, z);
        return o;
    };
    const uint32_t at_radius = object(vt_yes, 3.0f, 4.0f, 10.0f);   // (3, 4, 0) from the projectile: 5
    const uint32_t inside = object(vt_yes, 1.0f, 0.0f, 10.0f);
    const uint32_t refuses = object(vt_no, 0.0f, 0.0f, 12.0f);
    const uint32_t other_kind = object(vt_yes, 0.0f, 0.0f, 10.0f);
    // Together with at_radius this brackets the limit: 4.99 is struck, exactly 5 is not.
    const uint32_t just_inside = object(vt_yes, 0.0f, 4.99f, 10.0f);
    // Bucket 3: at_radius then inside; bucket 23: refuses then just_inside; bucket 4: other_kind.
    wr32(db_ + 4 * 3, at_radius);
    // A link points at the next object's own link word at +0x10, while the bucket head holds the
    // object's start.
    wr32(at_radius + 0x10, inside + 0x10);
    wr32(db_ + 4 * 23, refuses);
    wr32(refuses + 0x10, just_inside + 0x10);
    wr32(db_ + 4 * 4, other_kind);
    const uint32_t p = make_projectile(12);
    wrf(p + kCurrent + 8, 10.0f);
    GuestCall(0x000D9DC0).ecx(p).args({std::bit_cast<uint32_t>(5.0f)}).pops(4).result(Result::None).run();
    // other_kind sits right on the projectile and is still not asked, so its bucket excludes it
    // and not its distance.
    ASSERT_EQ(yes.calls.size(), 2u);
    EXPECT_EQ(yes.calls[0].ecx, inside);
    EXPECT_EQ(yes.calls[1].ecx, just_inside);
    ASSERT_EQ(no.calls.size(), 1u);
    // This object is in range at distance 2 and is asked, but its no keeps it out of the blast
    // calls.
    EXPECT_EQ(no.calls[0].ecx, refuses);
    ASSERT_EQ(blast.calls.size(), 2u);
    EXPECT_EQ(blast.calls[0].ecx, inside);
    // The blast gets 10.0 and 3 for this type 12 projectile, not the radius of 5 passed to the
    // step.
    EXPECT_EQ(blast.calls[0].arg(0), std::bit_cast<uint32_t>(10.0f));
    EXPECT_EQ(blast.calls[0].arg(1), 3u);
    EXPECT_EQ(blast.calls[1].ecx, just_inside);
}

}  // namespace
