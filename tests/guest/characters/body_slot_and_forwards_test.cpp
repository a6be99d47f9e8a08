// Putting an object into a body slot (with a key the model has or lacks),
// the heading setter, and the forwards to the body and the input: the
// animation key test and its earlier entry, the integer queries as floats
// (a negative answer too), the two forwards with and without a body and
// the state step.
#include <gtest/gtest.h>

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

// Checks the routines that put an object into a body slot, set the heading, and pass calls on to
// the body or the input component. SetUp plants one vtable of fakes, a character that uses it and
// a body; each test then adds fakes for the routines its forwards should reach and compares ecx,
// arguments and return value. The last test clears the body pointer halfway, so calls made after
// that point must answer 0 without reaching a fake.
class BodySlotAndForwards : public GuestCodeTest {
protected:
    BodySlotAndForwards() : owner_(0x00160000, 4), place_(0x00160010, 12), orient_(0x00160020, 12) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The put adds this to the third coordinate: 3.0 + 0.75 gives the 3.75 expected in
        // ThePutIntoASlot.
        ImagePlanter().f32(0x0018AC50, 0.75f);
        vt_ = heap(0x100);
        FakeVtable(vt_).slot(0x40, owner_).slot(0x28, place_).slot(0x2C, orient_);
        c_ = heap(character::kBytes);
        wr32(c_, vt_);
        body_ = heap(0x180);
        wr32(c_ + character::kBody, body_);
    }
    FakeFn owner_, place_, orient_;
    uint32_t vt_ = 0, c_ = 0, body_ = 0;
};

TEST_F(BodySlotAndForwards, ThePutIntoASlot) {
    FakeFn bind(0x000277A0, 8);
    place_.returns_eax(0x3333);
    const uint32_t object = heap(0x200);
    // The object shares the character's vtable, so its slot calls land in the same fakes.
    wr32(object, vt_);
    // Two different bytes show that only the low one carries over: 0x0405 here becomes 0x0005 in
    // the object.
    wr16(c_ + 0x11A, 0x0405);
    for (uint32_t i = 0; i < 3; i++) wrf(c_ + game_object::kPosition + 4 * i, 1.0f + static_cast<float>(i));
    for (uint32_t has_key : {1u, 0u}) {
        bind.returns_eax(has_key);
        // Only the place calls are cleared, because they are counted for each pass; the owner and
        // bind fakes keep theirs and are read through back().
        place_.calls.clear();
        const GuestCallResult r =
            GuestCall(0x00085FB0).ecx(c_).args({object, 0x00090011}).pops(8).result(Result::Eax).run();
        // The put hands back what the place slot returned.
        EXPECT_EQ(r.eax, 0x3333u);
        EXPECT_EQ(rd16(object + 0x11A), 0x05u);
        EXPECT_EQ(owner_.calls.back().arg(0), c_);
        EXPECT_EQ(bind.calls.back().ecx, body_);
        EXPECT_EQ(bind.calls.back().arg(1), 0x00090011u);
        ASSERT_EQ(place_.count(), 1u) << "moved whether or not the model has the key";
        EXPECT_EQ(place_.calls[0].arg(2), vavodo_bits(3.75f));
    }
}

TEST_F(BodySlotAndForwards, TheHeadingSetter) {
    orient_.returns_eax(0x4444);
    wrf(c_ + 0xE0, 0.5f);
    wrf(c_ + 0xE4, 0.25f);
    // Only the third angle comes from the argument; the first two are read back from 0xE0 and 0xE4
    // and passed on unchanged.
    EXPECT_EQ(GuestCall(0x00085E90).ecx(c_).args({vavodo_bits(2.0f)}).pops(4).result(Result::Eax).run().eax, 0x4444u);
    EXPECT_EQ(orient_.calls[0].arg(0), vavodo_bits(0.5f));
    EXPECT_EQ(orient_.calls[0].arg(1), vavodo_bits(0.25f));
    EXPECT_EQ(orient_.calls[0].arg(2), vavodo_bits(2.0f));
}

TEST_F(BodySlotAndForwards, TheKeyTestAndTheStateStep) {
    FakeFn key(0x000277E0, 4), step(0x00053170, 4);
    // The upper bytes are junk on purpose, since the answer counts only in al; the check masks it
    // down to 1.
    key.returns_eax(0xFFFFFF01);
    step.returns_eax(0x55);
    // The second entry lies four bytes before the first and has to give the same result.
    for (uint32_t entry : {0x000860D0u, 0x000860CCu}) {
        key.calls.clear();
        EXPECT_EQ(GuestCall(entry).ecx(c_).args({77}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
        EXPECT_EQ(key.calls[0].ecx, body_);
        EXPECT_EQ(key.calls[0].arg(0), 77u);
    }
    EXPECT_EQ(GuestCall(0x000868F0).ecx(c_).args({vavodo_bits(0.5f)}).pops(4).result(Result::Al).run().eax & 0xFF,
              0x55u);
    // Unlike the key test, the state step gets the address of the input component inside the
    // character, not the body.
    EXPECT_EQ(step.calls[0].ecx, c_ + character::kInput);
}

TEST_F(BodySlotAndForwards, TheIntegerQueriesAsFloats) {
    FakeFn count(0x00026270, 0), channel(0x00026280, 0);
    // The negative answer shows that the conversion is signed: -3 is returned as 0xFFFFFFFD, which
    // read as unsigned would come out as 4294967293.
    for (int32_t answer : {7, -3, 0}) {
        count.returns_eax(static_cast<uint32_t>(answer));
        channel.returns_eax(static_cast<uint32_t>(answer * 2));
        EXPECT_EQ(GuestCall(0x000860E0).ecx(c_).pops(0).result(Result::X87).run().st0, answer);
        EXPECT_EQ(GuestCall(0x00086100).ecx(c_).pops(0).result(Result::X87).run().st0, answer * 2);
    }
    EXPECT_EQ(count.calls[0].ecx, body_);
    EXPECT_EQ(channel.calls[0].ecx, body_);
}

TEST_F(BodySlotAndForwards, TheTwoForwardsWithAndWithoutABody) {
    FakeFn one(0x00026580, 4), three(0x000265D0, 12);
    one.returns_eax(0x61);
    three.returns_eax(0x63);
    EXPECT_EQ(GuestCall(0x00086120).ecx(c_).args({9}).pops(4).result(Result::Eax).run().eax, 0x61u);
    EXPECT_EQ(one.calls[0].ecx, body_);
    EXPECT_EQ(one.calls[0].arg(0), 9u);
    EXPECT_EQ(GuestCall(0x00086140).ecx(c_).args({1, 2, 3}).pops(12).result(Result::Eax).run().eax, 0x63u);
    EXPECT_EQ(three.calls[0].arg(2), 3u);
    wr32(c_ + character::kBody, 0);
    EXPECT_EQ(GuestCall(0x00086120).ecx(c_).args({9}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x00086140).ecx(c_).args({1, 2, 3}).pops(12).result(Result::Eax).run().eax, 0u);
    // The total stays at the two calls made while the body was set, one for each forward.
    EXPECT_EQ(one.count() + three.count(), 2u);
}

}  // namespace
