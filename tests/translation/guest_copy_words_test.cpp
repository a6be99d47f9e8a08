// Guest-to-guest word copies: exactly `words` words, forward one word at a
// time as `rep movsd` with the direction flag clear, and no register changed.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class GuestCopyWords : public GuestCodeTest {};

const uint32_t kBase = 0x00100000;  // word i = 0xA0000000 + i
const uint32_t kWords = 24;

void plant() {
    for (uint32_t i = 0; i < kWords; i++) wr32(kBase + 4 * i, 0xA0000000u + i);
}

TEST_F(GuestCopyWords, CopiesTheCountAndNoMore) {
    struct Case {
        uint32_t from, to, words;
    } cases[] = {{0, 12, 0}, {0, 12, 1}, {0, 12, 7}, {2, 13, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " x " << c.words);
        plant();
        guest_copy_words(kBase + 4 * c.to, kBase + 4 * c.from, c.words);
        for (uint32_t i = 0; i < kWords; i++) {
            const bool copied = i >= c.to && i < c.to + c.words;
            EXPECT_EQ(rd32(kBase + 4 * i), copied ? 0xA0000000u + c.from + (i - c.to) : 0xA0000000u + i) << i;
        }
    }
}

// A copy one word up the same area repeats the first word, as the string
// move does; one word down slides the words as memmove would.
TEST_F(GuestCopyWords, OverlapGoesForwardWordByWord) {
    plant();
    guest_copy_words(kBase + 4, kBase, 5);
    for (uint32_t i = 0; i <= 5; i++) EXPECT_EQ(rd32(kBase + 4 * i), 0xA0000000u) << i;
    EXPECT_EQ(rd32(kBase + 24), 0xA0000006u);
    plant();
    guest_copy_words(kBase, kBase + 4, 5);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd32(kBase + 4 * i), 0xA0000001u + i) << i;
    EXPECT_EQ(rd32(kBase + 20), 0xA0000005u);
}

TEST_F(GuestCopyWords, UnalignedAddressesAndRegistersKept) {
    plant();
    g_esi = 0x11111111;
    g_edi = 0x22222222;
    g_ecx = 0x33333333;
    g_df = 1;
    guest_copy_words(kBase + 0x41, kBase + 2, 2);
    EXPECT_EQ(rd32(kBase + 0x41), (0xA0000000u >> 16) | (0xA0000001u << 16));
    EXPECT_EQ(rd32(kBase + 0x45), (0xA0000001u >> 16) | (0xA0000002u << 16));
    EXPECT_EQ(g_esi, 0x11111111u);
    EXPECT_EQ(g_edi, 0x22222222u);
    EXPECT_EQ(g_ecx, 0x33333333u);
    EXPECT_EQ(g_df, 1u);
}

TEST_F(GuestCopyWords, ANullSourceFaults) {
    EXPECT_DEATH(guest_copy_words(kBase, 0, 1), "");
}

}  // namespace
