// The load-game screen's rows by mode and the message of each message
// state through the permuted case table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/app/menu_list.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives two routines on one screen record and checks what each input word selects. The first
// reads the mode at +0x10 and the selected row at +0x208, then writes the visibility and colour of
// 220-byte elements starting at this address. The second reads the message state at +0x14 and
// jumps through a four-word table to a block that sets the title at +0x1E0. Outputs are reset
// before each case, so an untouched field keeps its filler.
const uint32_t kRows = 0x431300;

class LoadGameStates : public GuestCodeTest {
protected:
    uint32_t screen_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        screen_ = heap(0x400);
    }
};

TEST_F(LoadGameStates, RowsByMode) {
    struct Case {
        const char* name;
        uint32_t mode, selected;
        uint8_t shown;
        bool coloured;
        uint32_t eax;  // 0: not checked
    } cases[] = {
        {"no list", 0, 3, 0, false, 0},
        {"list, row 0", 1, 0, 1, true, 0},
        {"list, row 9", 1, 9, 1, true, 0},
        {"mode 2", 2, 1, 0x77, false, 1},
        {"mode 0xFFFFFFFF", 0xFFFFFFFF, 1, 0x77, false, 0xFFFFFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t e = 0; e < 15; e++) {
            // 0x77 is neither of the values the routine stores, so it also serves as the expected
            // byte for modes that store nothing.
            wr8(kRows + 220 * e + 0x24, 0x77);
            wr32(kRows + 220 * e + 0x20, 0x12345678);
        }
        wr32(screen_ + 0x10, c.mode);
        wr32(screen_ + 0x208, c.selected);
        const uint32_t eax = GuestCall(0x00078100).ecx(screen_).pops(0).result(Result::None).run().eax;
        // A mode other than 0 or 1 leaves mode - 1 in eax: 2 gives 1, and 0xFFFFFFFF gives
        // 0xFFFFFFFE.
        if (c.eax) { EXPECT_EQ(eax, c.eax); }
        for (uint32_t e = 0; e < 15; e++) {
            EXPECT_EQ(rd8(kRows + 220 * e + 0x24), e >= 3 && e <= 13 ? c.shown : 0x77) << e;
            uint32_t colour = 0x12345678;
            // Rows start at element 4, so selected row 9 highlights element 13. Element 3 is shown
            // and hidden with the rows but keeps its colour.
            if (c.coloured && e >= 4 && e <= 13) colour = e == 4 + c.selected ? 0xFF4DDAF4 : 0xFFD2D2D2;
            EXPECT_EQ(rd32(kRows + 220 * e + 0x20), colour) << e;
        }
    }
}

TEST_F(LoadGameStates, MessageOfEachState) {
    // The table permuted: state 1 reaches the case of 291, 2 of 274, 3 of 294, 4 of 297.
    ImagePlanter().words(0x78284, {0x7823C, 0x781F7, 0x7825F, 0x78219});
    struct Case {
        // The table is indexed by state - 1, so states 0, 5 and 0xFFFFFFFF fall outside it and
        // change nothing. A nonzero variant adds one to the title of states 3 and 4; 0x100 turns
        // 297 into 298, which shows that more than the low byte is tested.
        uint32_t state, variant, title;
        bool emptied;
    } cases[] = {
        {0, 0, 0xAAAA, false}, {1, 0, 291, true}, {2, 0, 274, true}, {3, 1, 295, true},
        {4, 0x100, 298, true}, {4, 0, 297, true}, {5, 0, 0xAAAA, false}, {0xFFFFFFFF, 0, 0xAAAA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        FakeFn clear(0x000D04B0, 0);
        wr32(screen_ + 0x14, c.state);
        wr32(screen_ + 0x204, c.variant);
        wr32(screen_ + 0x1E0, 0xAAAA);
        GuestCall(0x000781E0).ecx(screen_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(screen_ + 0x1E0), c.title);
        ASSERT_EQ(clear.calls.size(), c.emptied ? 1u : 0u);
        if (c.emptied) { EXPECT_EQ(clear.calls[0].ecx, screen_ + 0x18); }
    }
}

// A table word that names no case is jumped to.
TEST_F(LoadGameStates, UnknownCaseIsJumpedTo) {
    // This address is none of the four known blocks, so the fake is reached only if the table word
    // itself is followed.
    FakeFn elsewhere(0x00078300, 0);
    ImagePlanter().words(0x78284, {0x78300, 0x781F7, 0x7825F, 0x78219});
    wr32(screen_ + 0x14, 1);
    wr32(screen_ + 0x1E0, 0xAAAA);
    GuestCall(0x000781E0).ecx(screen_).pops(0).result(Result::None).run();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, screen_);
    EXPECT_EQ(rd32(screen_ + 0x1E0), 0xAAAAu);
}

}  // namespace
