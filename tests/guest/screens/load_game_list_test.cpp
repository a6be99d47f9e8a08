// The load-game screen's record: the constructor and init with the list
// routines real, and the saved-game list fill over a faked file layer with
// the row labels faked and the geometry planted odd.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/app/menu_list.h"
#include "guest/screens/load_game_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::LoadGameElements;
using screens::LoadGameScreen;

namespace VAVODO_TEST_FILE {

// Runs guest code by address on a 0x400-byte record that SetUp takes from the heap for each test.
// The first test calls the constructor and then init on one record. The second refills one record
// for four game counts, with the routines it calls faked so that receivers and arguments can be
// compared. Many outputs hold odd values beforehand, so a store that never happens shows as a
// mismatch.
class LoadGameList : public GuestCodeTest {
protected:
    uint32_t screen_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        screen_ = heap(0x400);
    }
};

TEST_F(LoadGameList, ConstructorAndInit) {
    FakeFn base(0x0006DE80, 0);
    // The constructor under test must return its object, so the fake base hands ecx back in eax.
    base.body([](const FakeCall& c) { g_eax = c.ecx; });
    // Nonzero filler makes the two zero list counts below proof that the constructor wrote them.
    for (uint32_t i = 0; i < 0x400; i += 4) wr32(screen_ + i, 0xCDCDCDCD);
    EXPECT_EQ(GuestCall(0x000784B0).ecx(screen_).pops(0).result(Result::Eax).run().eax, screen_);
    ASSERT_EQ(base.calls.size(), 1u);
    EXPECT_EQ(base.calls[0].ecx, screen_);
    EXPECT_EQ(rd32(screen_), 0x173E94u);
    EXPECT_EQ(rd32(screen_ + 0x18 + app::MenuList::kCount), 0u);
    EXPECT_EQ(rd32(screen_ + 0x220 + app::MenuList::kCount), 0u);

    // One 220-byte element shifts the pattern by 220 * 13 mod 256 = 44: byte 0 is 1 and byte 220
    // is 45, so a copy off by one element fails.
    for (uint32_t i = 0; i < 15 * 220; i++) wr8(0x1ABC30 + i, static_cast<uint8_t>(i * 13 + 1));
    wr32(screen_ + 0x1F0, 0x3F800000);
    wr32(screen_ + 0x18 + app::MenuList::kCount, 4);
    GuestCall(0x000780D0).ecx(screen_).pops(0).result(Result::None).run();
    for (uint32_t i = 0; i < 15 * 220; i++) ASSERT_EQ(rd8(0x431300 + i), static_cast<uint8_t>(i * 13 + 1)) << i;
    EXPECT_EQ(rd8(0x431300 + 15 * 220), 0u);
    EXPECT_EQ(rd32(screen_ + 0x1F0), 0u);
    EXPECT_EQ(rd32(screen_ + 0x18 + app::MenuList::kCount), 0u);
}

TEST_F(LoadGameList, FillsOneRowPerSavedGame) {
    struct Fakes {
        FakeFn listed{0x000EF9A0, 0}, label{0x0007D6B0, 0}, fade{0x000C3610, 0}, show{0x000CB130, 8},
            place{0x000CB590, 12};
    };
    ImagePlanter().f32(0x173E90, 123.75f).f32(0x173E7C, 41.5f).words(0x1B1A64, {7}).words(0x1B1A84, {9}).words(0x1B1AA4, {11});
    // None, one, exactly full and two too many: 12 games must still give 10 rows.
    for (uint32_t n : {0u, 1u, 10u, 12u}) {
        SCOPED_TRACE(n);
        Fakes f;
        f.listed.returns_eax(n);
        f.label.args(2).body([](const FakeCall& c) { wr16(c.arg(1), static_cast<uint16_t>(u'A' + c.arg(0))); });
        for (uint32_t r = 0; r < 10; r++) wr16(LoadGameElements::row_text(r), u'?');
        for (uint32_t r = 0; r < 10; r++) wr8(screen_ + 0x20D + r, 0x33);
        wr32(screen_ + 0x208, 5);
        // Only the pass with no games starts with the flag clear, so it alone expects the fade
        // call. The flag ends at 1 either way.
        wr8(0x431FE4, n == 0 ? 0 : 1);
        GuestCall(0x00078370).ecx(screen_).pops(0).result(Result::None).run();
        EXPECT_EQ(f.fade.calls.size(), n == 0 ? 1u : 0u);
        EXPECT_EQ(rd8(0x431FE4), 1u);
        EXPECT_EQ(f.listed.calls[0].ecx, 0x6B9AC0u);
        const uint32_t rows = n < 10 ? n : 10;
        EXPECT_EQ(rd32(screen_ + 0x218), rows);
        ASSERT_EQ(f.label.calls.size(), rows);
        for (uint32_t r = 0; r < 10; r++) {
            EXPECT_EQ(rd8(screen_ + 0x20D + r), r < rows ? r : 0xFFu) << r;
            // Row 0's text is at 0x431300 + 4 * 220 + 0x38 = 0x4316A8, so row r is element r + 4.
            // Unused rows lose their '?' and become empty strings.
            EXPECT_EQ(rd16(0x4316A8 + 220 * r), r < rows ? u'A' + r : 0u) << r;
            if (r < rows) { EXPECT_EQ(f.label.calls[r].args, (std::vector<uint32_t>{r, 0x4316A8 + 220 * r})); }
        }
        EXPECT_EQ(rd32(screen_ + 0x10), 1u);
        EXPECT_EQ(rd32(screen_ + 0x208), 0u);
        ASSERT_EQ(f.show.calls.size(), 3u);
        EXPECT_EQ(f.show.calls[0].args, (std::vector<uint32_t>{7, 0}));
        EXPECT_EQ(f.show.calls[1].args, (std::vector<uint32_t>{9, 0}));
        EXPECT_EQ(f.show.calls[2].args, (std::vector<uint32_t>{11, 1}));
        EXPECT_EQ(f.show.calls[0].ecx, 0x4A02F8u);
        ASSERT_EQ(f.place.calls.size(), 1u);
        EXPECT_EQ(f.place.calls[0].args, (std::vector<uint32_t>{33, 320, 123}));  // 123.75 truncated by the runtime
        EXPECT_EQ(f.place.calls[0].ecx, 0x4A02F8u);
    }
}

}  // namespace
