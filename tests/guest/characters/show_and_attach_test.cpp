// Showing and hiding a character (changed or not, a show value other than
// 0 and 1, the hide tail that re-applies the stored placement) and
// attaching an object to its body.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "guest/characters/character.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Both guest functions under test make virtual calls, which land in the fakes through one table
// shared by the character and the attached object. The ecx of a recorded call therefore tells
// whose method was called.
class ShowAndAttach : public GuestCodeTest {
protected:
    // The two getters take no arguments and return a pointer in eax. The two setters receive three
    // floats by value, which makes their 12 bytes.
    ShowAndAttach()
        : stored_position_(0x00160000, 0), stored_orientation_(0x00160010, 0), set_position_(0x00160020, 12),
          set_orientation_(0x00160030, 12), take_owner_(0x00160040, 4) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's body, without the co-op override's check of the
        // character's class table (this one lies in the test heap).
        vavodo_test_override_set(0x000815F0, sub_000815F0_gen);
        show_.emplace(0x000869E0, 4);
        world_take_.emplace(0x00042ED0, 0);
        world_give_.emplace(0x000430A0, 0);
        vtable_ = heap(0x100);
        FakeVtable(vtable_)
            .slot(0x58, stored_position_)
            .slot(0x60, stored_orientation_)
            .slot(0x28, set_position_)
            .slot(0x2C, set_orientation_)
            .slot(0x40, take_owner_);
        c_ = heap(character::kBytes);
        wr32(c_, vtable_);
        position_ = heap(16);
        orientation_ = heap(16);
        // Each component gets its own value, 10.5, 11.5, 12.5 and 0.25, 0.5, 0.75, so swapped or
        // repeated components would show.
        for (uint32_t i = 0; i < 3; i++) {
            wrf(position_ + 4 * i, 10.5f + static_cast<float>(i));
            wrf(orientation_ + 4 * i, 0.25f * static_cast<float>(i + 1));
        }
        stored_position_.returns_eax(position_);
        stored_orientation_.returns_eax(orientation_);
        // A recognisable value that must turn up in the character's world record field after a
        // take.
        world_take_->args(1).returns_eax(0x00070011);
        world_give_->args(1);
    }
    void show(uint32_t value) { GuestCall(0x000815F0).ecx(c_).args({value}).pops(4).run(); }
    FakeFn stored_position_, stored_orientation_, set_position_, set_orientation_, take_owner_;
    std::optional<FakeFn> show_, world_take_, world_give_;
    uint32_t vtable_ = 0, c_ = 0, position_ = 0, orientation_ = 0;
};

// Whether the record changes depends on comparing the shown bit with the whole value, and the tail
// depends only on the value being 0. So 2 takes a record even on a shown character, and 0x100,
// whose low byte is 0, still counts as showing.
TEST_F(ShowAndAttach, ShowAndHide) {
    struct Case {
        uint32_t shown, value;
        size_t takes, gives;
        bool hide_tail;
    };
    const Case cases[] = {
        {0, 1, 1, 0, false},  // hidden, shown: a world record
        {1, 1, 0, 0, false},  // already shown: only the attachments
        {1, 0, 0, 1, true},   // shown, hidden: the record released, the placement again
        {0, 0, 0, 0, true},   // already hidden: no record, the placement again
        {1, 2, 1, 0, false},  // 2 is never equal to the bit: a change
        {0, 0x100, 1, 0, false},
    };
    for (const Case& c : cases) {
        // The two getters are not cleared here, which is why their calls are read with back()
        // further down.
        for (FakeFn* f : {&*show_, &*world_take_, &*world_give_, &set_position_, &set_orientation_}) f->calls.clear();
        // Bit 0x1000 is the shown state. The low bits are set in both cases and must not affect
        // the outcome.
        wr32(c_ + game_object::kFlags, c.shown ? 0x1000u | 0x3 : 0x3);
        // With all bits set beforehand, the expected 0xFFFFBFFF shows that the hide tail clears
        // bit 0x4000 and nothing else.
        wr32(c_ + character::kCharFlags, 0xFFFFFFFF);
        // A marker: it must survive when no record is taken, and a release leaves the field as it
        // was too.
        wr32(c_ + game_object::kWorldRecord, 0x5A5A5A5A);
        show(c.value);
        ASSERT_EQ(show_->count(), 1u) << c.value;
        EXPECT_EQ(show_->calls[0].ecx, c_);
        // The value is passed on unchanged, not reduced to 0 or 1.
        EXPECT_EQ(show_->calls[0].arg(0), c.value);
        EXPECT_EQ(world_take_->count(), c.takes) << c.shown << " " << c.value;
        EXPECT_EQ(world_give_->count(), c.gives) << c.shown << " " << c.value;
        EXPECT_EQ(rd32(c_ + game_object::kWorldRecord), c.takes ? 0x00070011u : 0x5A5A5A5Au);
        EXPECT_EQ(rd32(c_ + character::kCharFlags), c.hide_tail ? 0xFFFFBFFFu : 0xFFFFFFFFu);
        // These must stop the test on a wrong count, because the lines below index the first call.
        ASSERT_EQ(set_position_.count(), c.hide_tail ? 1u : 0u);
        ASSERT_EQ(set_orientation_.count(), c.hide_tail ? 1u : 0u);
        if (c.hide_tail) {
            EXPECT_EQ(set_position_.calls[0].arg(0), vavodo_bits(10.5f));
            EXPECT_EQ(set_position_.calls[0].arg(2), vavodo_bits(12.5f));
            EXPECT_EQ(set_orientation_.calls[0].arg(1), vavodo_bits(0.5f));
            // The position is read and applied before the orientation is read, so the two getters
            // may not be called together up front.
            EXPECT_LT(stored_position_.calls.back().seq, set_position_.calls[0].seq);
            EXPECT_LT(set_position_.calls[0].seq, stored_orientation_.calls.back().seq);
        }
    }
}

// The object starts with values that all have to change, so a skipped step cannot pass by luck.
TEST_F(ShowAndAttach, AttachingTakesTheAreaTheOwnerTheTableAndThePosition) {
    FakeFn add(0x00027800, 8);
    const uint32_t body = heap(0x180), object = heap(0x200);
    wr32(c_ + character::kBody, body);
    wr32(object, vtable_);
    // Only the low byte 0x47 is carried over. The object's halfword at 0x11A starts as 0x1234, the
    // upper half of the word written at 0x118, and must end as 0x0047, so its high byte is cleared
    // as well.
    wr16(c_ + 0x11A, 0x0947);
    wr32(object + 0x118, 0x12345678);
    wr32(object + 0x128, 0x77);
    for (uint32_t i = 0; i < 3; i++) wrf(c_ + game_object::kPosition + 4 * i, 1.25f * static_cast<float>(i + 1));
    GuestCall(0x00081570).ecx(c_).args({object, 0x00050003}).pops(8).run();
    EXPECT_EQ(rd16(object + 0x11A), 0x47u) << "the character's area byte";
    EXPECT_EQ(rd32(object + 0x128), 0u);
    EXPECT_EQ(take_owner_.calls[0].ecx, object);
    EXPECT_EQ(take_owner_.calls[0].arg(0), c_);
    ASSERT_EQ(add.count(), 1u);
    EXPECT_EQ(add.calls[0].ecx, body);
    EXPECT_EQ(add.calls[0].arg(0), object);
    EXPECT_EQ(add.calls[0].arg(1), 0x00050003u);
    ASSERT_EQ(set_position_.count(), 1u);
    EXPECT_EQ(set_position_.calls[0].ecx, object);
    // The second component of the character's position: 1.25 x 2 = 2.5.
    EXPECT_EQ(set_position_.calls[0].arg(1), vavodo_bits(2.5f));
    // The owner is set first, then the object joins the body, and only then is it moved to the
    // character's position.
    EXPECT_LT(take_owner_.calls[0].seq, add.calls[0].seq);
    EXPECT_LT(add.calls[0].seq, set_position_.calls[0].seq);
}

}  // namespace
