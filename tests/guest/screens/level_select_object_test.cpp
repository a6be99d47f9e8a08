// The level-select screen's constructor: the base words, the vtable and
// both lists reset in order, this returned.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

// Calls the guest constructor at 0x746F0 on a heap block and checks which words it writes, what it
// returns and in which order it works. The list reset at 0xD0450 is faked, so the tests see just
// the constructor's own writes and the two reset calls.
class LevelSelectObject : public GuestCodeTest {};

TEST_F(LevelSelectObject, ConstructorBuildsBaseThenResetsBothLists) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    // The pattern makes a stored zero visible, and the byte at 0xD must keep its 0xA5, which a
    // word-wide store at 0xC would wipe out.
    for (uint32_t o = 0; o < 0x10; o += 4) wr32(self + o, 0xA5A5A5A5);
    wr32(self + LevelSelectScreen::kPlace, 0x1234);
    FakeFn reset(0xD0450, 0);
    const GuestCallResult r = GuestCall(0x000746F0).ecx(self).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, self);
    EXPECT_EQ(rd32(self), LevelSelectScreen::kVtable);
    EXPECT_EQ(rd32(self + 4), 0u);
    EXPECT_EQ(rd32(self + 8), 0u);
    EXPECT_EQ(rd8(self + 0xC), 0u);
    EXPECT_EQ(rd8(self + 0xD), 0xA5u);  // only the byte
    EXPECT_EQ(rd32(self + LevelSelectScreen::kPlace), 0x1234u);  // not set here
    ASSERT_EQ(reset.calls.size(), 2u);
    EXPECT_EQ(reset.calls[0].ecx, self + 0x28);
    EXPECT_EQ(reset.calls[1].ecx, self + 0x228);
}

TEST_F(LevelSelectObject, ListsAreResetAfterTheScreensVtableIsStored) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    uint32_t seen[2] = {0, 0};
    int n = 0;
    FakeFn reset(0xD0450, 0);
    // Reads the vtable word during the call, since a look afterwards could not tell the order; the
    // mask keeps the index within seen.
    reset.body([&](const FakeCall&) { seen[n++ & 1] = rd32(self); });
    GuestCall(0x000746F0).ecx(self).pops(0).result(Result::Eax).run();
    EXPECT_EQ(seen[0], LevelSelectScreen::kVtable);
    EXPECT_EQ(seen[1], LevelSelectScreen::kVtable);
}

}  // namespace
