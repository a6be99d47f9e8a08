// The render record's object: the construction over its base, the set-up
// from a record (its slot call, the flag, the words and their copies) and
// the update slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs three guest routines on one object of 0x310 bytes and checks the fields they leave behind.
// What they call is faked, so the words handed to a callee and the words the routine writes itself
// can be checked apart.
class RenderRecordObject : public GuestCodeTest {};

TEST_F(RenderRecordObject, Construction) {
    const uint32_t object = heap(0x310);
    FakeFn base(0x000DE660, 0);
    // The fake base fills fields that the outer routine must then treat differently: the table
    // pointer is replaced, 0x4000 is added to the word at 0x124 (0x00010001 becomes 0x00014001),
    // 0x300 is zeroed and 0x110 keeps its 0x33.
    base.body([](const FakeCall& c) {
        wr32(c.ecx, 0x0017BDF0);
        wr32(c.ecx + 0x124, 0x00010001);
        wr32(c.ecx + 0x110, 0x33);
        wr32(c.ecx + 0x300, 0x5A5A5A5A);
        g_eax = c.ecx;
    });
    EXPECT_EQ(GuestCall(0x000D1610).ecx(object).pops(0).result(Result::Eax).run().eax, object);
    ASSERT_EQ(base.calls.size(), 1u);
    EXPECT_EQ(base.calls[0].ecx, object);
    EXPECT_EQ(rd32(object), 0x0017B6E0u);
    EXPECT_EQ(rd32(object + 0x124), 0x00014001u);
    EXPECT_EQ(rd32(object + 0x300), 0u);
    EXPECT_EQ(rd32(object + 0x110), 0x33u);
}

TEST_F(RenderRecordObject, SetUpFromARecord) {
    const uint32_t object = heap(0x310), record = heap(0x40), vtable = heap(0x40);
    FakeFn place(0, 12);
    FakeVtable(vtable).slot(0x28, place);
    wr32(object, vtable);
    wr32(object + 0x110, 0xFFFFFFFF);
    wr32(object + 0x300, 7);
    // Word w holds 0x100 + w, so the slot's arguments 0x101 to 0x103 are traceable to the record's
    // offsets 4, 8 and 0xC.
    for (uint32_t w = 0; w < 16; w++) wr32(record + 4 * w, 0x100 + w);
    const uint32_t words[] = {1, 2, 3, 4, 5};
    for (uint32_t w = 0; w < 5; w++) wr32(record + 0x24 + 4 * w, words[w]);
    GuestCall(0x000D1640).ecx(object).args({record}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(object + 0x14), object);
    ASSERT_EQ(place.calls.size(), 1u);
    EXPECT_EQ(place.calls[0].ecx, object);
    EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{0x101, 0x102, 0x103}));
    // Starting from all ones shows that bit 0x20 is the one bit cleared.
    EXPECT_EQ(rd32(object + 0x110), 0xFFFFFFDFu);
    for (uint32_t w = 0; w < 5; w++) EXPECT_EQ(rd32(object + 0x2C4 + 4 * w), words[w]);
    for (uint32_t w = 0; w < 4; w++) {
        EXPECT_EQ(rd32(object + 0x2D8 + 4 * w), words[w]);
        EXPECT_EQ(rd32(object + 0x2E8 + 4 * w), words[w]);
    }
    EXPECT_EQ(rd32(object + 0x2F8), 4u);
    EXPECT_EQ(rd32(object + 0x2FC), 4u);
    EXPECT_EQ(rd32(object + 0x300), 0u);
}

TEST_F(RenderRecordObject, UpdateSlot) {
    const uint32_t object = heap(0x310);
    FakeFn update(0x00022EB0, 0);
    // The callee pops nothing, so the fake has to be told to record one stack word. That word is
    // the object; the 0x5A5A5A5A passed in is not forwarded.
    update.args(1);
    GuestCall(0x000D1720).ecx(object).args({0x5A5A5A5A}).pops(4).result(Result::None).run();
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].arg(0), object);
}

}  // namespace
