// The front-end screen base: constructor, destructor body, the deleting
// destructor's flag bits, and the 152-byte record reset.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/text/frontend_screen.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using text::FrontEndScreen;

namespace VAVODO_TEST_FILE {

class FrontEndScreenTest : public GuestCodeTest {
protected:
    // Fills the block with 0xFF so that a zero written by the code under test and a byte it never
    // touched look different.
    uint32_t filled(uint32_t bytes) {
        const uint32_t at = heap(bytes);
        for (uint32_t k = 0; k < bytes; k++) wr8(at + k, 0xFF);
        return at;
    }
};

TEST_F(FrontEndScreenTest, ConstructorStampsTheBase) {
    const uint32_t screen = filled(32);
    EXPECT_EQ(GuestCall(0x0006DE80).ecx(screen).result(Result::Eax).run().eax, screen);
    EXPECT_EQ(rd32(screen + FrontEndScreen::kVtable), 0x00173B04u);
    EXPECT_EQ(rd32(screen + FrontEndScreen::kNextScreen), 0u);
    EXPECT_EQ(rd32(screen + FrontEndScreen::kWord), 0u);
    EXPECT_EQ(rd8(screen + FrontEndScreen::kByte), 0u);
    // The constructor's fields end with the single byte at 0x0C; the rest of the block must still
    // hold the fill.
    for (uint32_t k = 0x0D; k < 32; k++) EXPECT_EQ(rd8(screen + k), 0xFF) << k;
}

TEST_F(FrontEndScreenTest, DestructorsRestampTheBase) {
    FakeFn free_block(0x000FFDE6, 0);
    free_block.args(1);
    const uint32_t screen = filled(16);
    GuestCall(0x0006DF50).ecx(screen).run();
    EXPECT_EQ(rd32(screen), 0x00173B04u);
    EXPECT_EQ(rd32(screen + 4), 0xFFFFFFFFu);
    // Bit 0 alone decides whether the block is freed: 2 and 0xFFFFFFFE have it clear, 0xFFFFFFFF
    // has it set.
    struct Case {
        uint32_t flags;
        bool frees;
    } cases[] = {{0, false}, {1, true}, {2, false}, {0xFFFFFFFE, false}, {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        // Spoils the vtable word before each round, so the check below proves that this very call
        // restamped it, whether or not it frees.
        wr32(screen, 0x11111111);
        const size_t frees = free_block.calls.size();
        EXPECT_EQ(GuestCall(0x0006DEA0).ecx(screen).args({c.flags}).pops(4).result(Result::Eax).run().eax, screen);
        EXPECT_EQ(rd32(screen), 0x00173B04u);
        ASSERT_EQ(free_block.calls.size(), frees + (c.frees ? 1 : 0)) << std::hex << c.flags;
        if (c.frees) {
            EXPECT_EQ(free_block.calls.back().arg(0), screen);
        }
    }
    // Neither destructor touches the word at +4.
    EXPECT_EQ(rd32(screen + 4), 0xFFFFFFFFu);
}

TEST_F(FrontEndScreenTest, RecordResetKeepsOneWord) {
    // Eight bytes more than the 152 of the record, to catch a reset that runs too far. Of the
    // record itself, bytes 0x5C to 0x5F keep their fill and everything else becomes zero.
    const uint32_t record = filled(160);
    EXPECT_EQ(GuestCall(0x0006DEC0).ecx(record).result(Result::Eax).run().eax, 0u);
    for (uint32_t k = 0; k < 160; k++)
        EXPECT_EQ(rd8(record + k), (k >= 0x5C && k < 0x60) || k >= 152 ? 0xFF : 0x00) << k;
}

}  // namespace
