// The body forwards with and without a body, the float query's constant
// planted odd, and the shown bit with the order of the two placement slots.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls small guest routines on characters planted in the test heap and checks what reaches the
// body. The fixture makes a character with or without a body; the forwards are then run at their
// image addresses while fakes stand in for the body routines and record their arguments. Without a
// body the forwards still have to pop their argument and must reach no fake. The last test plants
// a vtable instead and follows one flag bit together with the two slot calls that go with setting
// it.
class BodyForwards : public GuestCodeTest {
protected:
    uint32_t character_with_body(bool body) {
        const uint32_t c = heap(character::kBytes);
        // Without a body the field keeps what heap left in it, and the bodiless test relies on
        // that being zero.
        if (body) wr32(c + character::kBody, heap(0x180));
        return c;
    }
};

TEST_F(BodyForwards, VectorInAndOut) {
    const uint32_t c = character_with_body(true), body = rd32(c + character::kBody);
    const uint32_t in = heap(16), out = heap(24);
    for (uint32_t k = 0; k < 4; ++k) wr32(in + 4 * k, 0x3F800001 + k);
    // These two words border the 16 bytes at 0x54 to 0x63, so a copy that starts early or runs
    // long changes one of them.
    wr32(body + 0x50, 0xAAAA);
    wr32(body + 0x64, 0xBBBB);
    GuestCall(0x00086610).ecx(c).args({in}).pops(4).result(Result::None).run();
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rd32(body + 0x54 + 4 * k), 0x3F800001 + k) << k;
    EXPECT_EQ(rd32(body + 0x50), 0xAAAAu);
    EXPECT_EQ(rd32(body + 0x64), 0xBBBBu);
    wr32(out + 16, 0xCCCC);
    // The value left in eax is the last word copied: 0x3F800001 + 3 = 0x3F800004.
    EXPECT_EQ(GuestCall(0x00086630).ecx(c).args({out}).pops(4).result(Result::Eax).run().eax, 0x3F800004u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rd32(out + 4 * k), 0x3F800001 + k) << k;
    EXPECT_EQ(rd32(out + 16), 0xCCCCu);
}

TEST_F(BodyForwards, WithoutABodyNothingIsTouched) {
    const uint32_t c = character_with_body(false), out = heap(16);
    for (uint32_t k = 0; k < 4; ++k) wr32(out + 4 * k, 0x51 + k);
    FakeFn setting(0x000264E0, 4), byte_setting(0x00026530, 4), query(0x00026570, 0);
    GuestCall(0x00086610).ecx(c).args({out}).pops(4).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x00086630).ecx(c).args({out}).pops(4).result(Result::Eax).run().eax, 0u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rd32(out + 4 * k), 0x51 + k) << k;
    GuestCall(0x00086980).ecx(c).args({7}).pops(4).result(Result::None).run();
    GuestCall(0x000869A0).ecx(c).args({7}).pops(4).result(Result::None).run();
    EXPECT_EQ(setting.calls.size() + byte_setting.calls.size(), 0u);
    // A planted value proves the answer is read from the image; 1.375 is exact in binary, so plain
    // equality holds after the x87 load.
    ImagePlanter().f32(0x0018AC38, 1.375f);
    EXPECT_EQ(GuestCall(0x000869C0).ecx(c).pops(0).result(Result::X87).run().st0, 1.375);
    EXPECT_EQ(query.calls.size(), 0u);
}

TEST_F(BodyForwards, WithABodyTheBodyRoutinesAreCalled) {
    const uint32_t c = character_with_body(true), body = rd32(c + character::kBody);
    FakeFn setting(0x000264E0, 4), byte_setting(0x00026530, 4), query(0x00026570, 0);
    // The forward returns its result in st0, so the fake has to push a value on the x87 stack and
    // not set eax.
    query.body([](const FakeCall&) { vavodo_fpush(2.625); });
    GuestCall(0x00086980).ecx(c).args({0x80000011}).pops(4).result(Result::None).run();
    GuestCall(0x000869A0).ecx(c).args({0xFFFFFF01}).pops(4).result(Result::None).run();
    const double got = GuestCall(0x000869C0).ecx(c).pops(0).result(Result::X87).run().st0;
    EXPECT_EQ(got, 2.625);
    ASSERT_EQ(setting.calls.size(), 1u);
    EXPECT_EQ(setting.calls[0].ecx, body);
    EXPECT_EQ(setting.calls[0].arg(0), 0x80000011u);
    EXPECT_EQ(setting.calls[0].ra, 0x00086981u);
    ASSERT_EQ(byte_setting.calls.size(), 1u);
    EXPECT_EQ(byte_setting.calls[0].ecx, body);
    // The full word arrives with its upper bytes intact; the forward does not cut it down to a
    // byte.
    EXPECT_EQ(byte_setting.calls[0].arg(0), 0xFFFFFF01u);
    ASSERT_EQ(query.calls.size(), 1u);
    EXPECT_EQ(query.calls[0].ecx, body);
}

TEST_F(BodyForwards, ShownBitAndPlacementSlots) {
    const uint32_t vtable = heap(0x100);
    FakeFn place(0x00160040, 4), orient(0x00160050, 4);
    FakeVtable(vtable).slot(0x64, place).slot(0x68, orient);
    // Zero clears bit 0x1000 and makes no slot call. Nonzero is judged on the whole word, so 0x100
    // and 0x80000000 count although their low byte is 0, and the slots are called even when the
    // bit was already set.
    const struct {
        uint32_t flag, flags_before, flags_after;
        bool placed;
    } cases[] = {{0, 0xFFFFFFFF, 0xFFFFEFFF, false}, {0, 0x1000, 0, false},  {1, 0, 0x1000, true},
                 {0x100, 0x0FFF, 0x1FFF, true},       {0x80000000, 0x1000, 0x1000, true}};
    for (auto k : cases) {
        const uint32_t e = heap(character::kBytes);
        wr32(e, vtable);
        wr32(e + game_object::kFlags, k.flags_before);
        const size_t before = place.calls.size() + orient.calls.size();
        GuestCall(0x0008C550).ecx(e).args({k.flag}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(e + game_object::kFlags), k.flags_after) << k.flag;
        if (!k.placed) {
            EXPECT_EQ(place.calls.size() + orient.calls.size(), before) << k.flag;
            continue;
        }
        // The fakes keep their calls across the cases, so this case's pair is the last two entries
        // of the merged order.
        const auto order = calls_in_order({&place, &orient});
        ASSERT_GE(order.size(), 2u);
        const OrderedCall& p = order[order.size() - 2];
        const OrderedCall& o = order.back();
        EXPECT_EQ(p.address, place.address());
        EXPECT_EQ(p.call.ecx, e);
        EXPECT_EQ(p.call.arg(0), e + 0xF0);
        EXPECT_EQ(o.address, orient.address());
        EXPECT_EQ(o.call.ecx, e);
        EXPECT_EQ(o.call.arg(0), e + 0xE0);
    }
}

}  // namespace
