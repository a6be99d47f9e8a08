// The current hero's records, the amount to the rating step, the lookup by
// id (found past empty slots, the wrap, 2049 slots without a match) and the
// facing test (the strict limit, the wrap at P, a NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks small lookups and a facing test used around the hero. The record getters ask for the
// current hero's number and pass it to a per-hero lookup, and the rating step reaches its record
// the same way. The search by id walks a ring of 2048 slots, and the facing test compares a
// direction with a heading. Fakes supply the hero number, the record addresses and the angle, so
// results depend only on the routine under test.
class HeroRecords : public GuestCodeTest {};

TEST_F(HeroRecords, TheCurrentHerosRecords) {
    FakeFn hero(0x000D2310, 0), progress(0x000D26F0, 0), upgrades(0x000D2710, 0), rating(0x0009DEC0, 4);
    hero.returns_eax(3);
    progress.args(1).body([](const FakeCall& c) { g_eax = 0x004AB598 + c.arg(0) * 840; });
    upgrades.args(1).body([](const FakeCall& c) { g_eax = 0x004AC5B0 + c.arg(0) * 80; });
    EXPECT_EQ(GuestCall(0x00098EE0).pops(0).result(Result::Eax).run().eax, 0x004AB598u + 3 * 840);
    EXPECT_EQ(GuestCall(0x00098ED0).pops(0).result(Result::Eax).run().eax, 0x004AC5B0u + 3 * 80);
    // The signed integer must arrive as the float -25.0, not as its raw bits, with the hero's
    // progress record in ecx.
    GuestCall(0x00098EF0).args({static_cast<uint32_t>(-25)}).pops(0).run();
    ASSERT_EQ(rating.count(), 1u);
    EXPECT_EQ(rating.calls[0].ecx, 0x004AB598u + 3 * 840);
    EXPECT_EQ(rating.calls[0].arg(0), vavodo_bits(-25.0f));
}

TEST_F(HeroRecords, TheLookupById) {
    const uint32_t db = heap(0x84 + 4 * 2048);
    auto object = [&](uint32_t id, uint32_t slot) {
        const uint32_t o = heap(0x40);
        wr32(o + 0x14, id);
        wr32(db + 0x84 + 4 * slot, o);
        return o;
    };
    // The home slot is the low 11 bits of the id: 0x0805 gives 5. An empty slot does not end the
    // search, so the object is still found at 9.
    const uint32_t far = object(0x0805, 0x009);          // home 5, slots 5..8 empty
    const uint32_t wrapped = object(0x07FE, 0x001);      // home 0x7FE, past the wrap
    object(0x1234, 0x7FE);
    object(0x5678, 0x7FF);
    struct Case {
        uint32_t id, eax, edx;
    };
    // On a match edx holds the slot. Without one the search goes full circle and edx is back at
    // the home slot, such as 0x199 for 0x0999.
    for (const Case& c : {Case{0x0805, far, 0x009}, Case{0x07FE, wrapped, 0x001}, Case{0x0999, 0, 0x199},
                          Case{0x0C05, 0, 0x405}}) {
        const GuestCallResult r = GuestCall(0x00098F30).ecx(db).args({c.id}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax) << c.id;
        EXPECT_EQ(r.edx, c.edx) << c.id;
    }
}

TEST_F(HeroRecords, TheFacingTest) {
    ImagePlanter().f32(0x00174D48, 3.0f).f32(0x0018AC58, 0.0625f);  // P and the zero, odd
    FakeFn angle(0x000189F0, 0);
    // The fake reads this variable at each call, so the helper below can choose the direction
    // freely, whatever the two points are.
    double answer = 0.0;
    angle.args(2).body([&](const FakeCall&) { vavodo_fpush(answer); });
    const uint32_t a = heap(16), b = heap(16);
    wrf(a, 1.0f);
    wrf(a + 4, 2.0f);
    wrf(b, 4.0f);
    wrf(b + 4, 6.0f);
    auto facing = [&](double direction, float heading, float limit) {
        answer = direction;
        return GuestCall(0x00098F70).eax(a).ecx(b).args({vavodo_bits(heading), vavodo_bits(limit)}).pops(0).result(Result::Eax)
            .run().eax;
    };
    // The difference is direction minus heading, brought within P by adding or taking 2P, then
    // made positive and compared. At 1.0 - 0.5 = 0.5 the limit must be strictly greater.
    EXPECT_EQ(facing(1.0, 0.5f, 0.5f), 0u) << "equal to the limit";
    EXPECT_EQ(facing(1.0, 0.5f, 0.5001f), 1u);
    EXPECT_EQ(facing(0.25, 0.5f, 0.3f), 1u) << "below the zero: negated";
    EXPECT_EQ(facing(0.5625, 0.5f, 0.0625f), 0u) << "exactly the zero is not negated";
    EXPECT_EQ(facing(2.75, -2.75f, 0.6f), 1u) << "5.5 - 2P = -0.5, negated";
    EXPECT_EQ(facing(-2.75, 2.75f, 0.6f), 1u) << "-5.5 + 2P = 0.5";
    EXPECT_EQ(facing(std::nan(""), 0.0f, 10.0f), 0u);
    // The direction is asked for with a's x minus b's, 1 - 4, and b's y minus a's, 6 - 2: the two
    // differences are taken in opposite orders.
    EXPECT_EQ(angle.calls[0].arg(0), vavodo_bits(-3.0f));
    EXPECT_EQ(angle.calls[0].arg(1), vavodo_bits(4.0f));
}

}  // namespace
