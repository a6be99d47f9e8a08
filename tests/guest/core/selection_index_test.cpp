// The selection index and the date-format codes: field order through the
// permuted case tables, separators, and the code-zero test.
#include <gtest/gtest.h>

#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Sets the selection index and the codes in guest memory, then checks the functions that read the
// code the index picks. The codes follow the index word directly, one word each, and the index set
// by one call stays for the next. The field-order test plants its own case tables and derives each
// answer from them.
constexpr uint32_t kIndex = 0x8D2400, kCodes = 0x8D2404;

class SelectionIndex : public GuestCodeTest {
protected:
    // Index 1 is used so that a read of the first code, without applying the index, gives the
    // wrong answer.
    void select(uint32_t code) {
        wr32(kIndex, 1);
        wr32(kCodes + 4, code);
    }
};

TEST_F(SelectionIndex, IndexAndCodes) {
    EXPECT_EQ(GuestCall(0x000F0FB0).args({2}).pops(0).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(GuestCall(0x000F0FA0).pops(0).result(Result::Eax).run().eax, 2u);
    ImagePlanter().words(kCodes, {7, 8, 9});
    EXPECT_EQ(GuestCall(0x000F0FC0).pops(0).result(Result::Eax).run().eax, 9u);
    EXPECT_EQ(GuestCall(0x000F0F80).pops(0).result(Result::Eax).run().eax, 1u);
    ImagePlanter().words(kCodes, {5, 5, 5});
    EXPECT_EQ(GuestCall(0x000F0F80).pops(0).result(Result::Eax).run().eax, 0u);
    ImagePlanter().words(kCodes, {5, 5, 6});
    EXPECT_EQ(GuestCall(0x000F0F80).pops(0).result(Result::Eax).run().eax, 1u);
    // The index is still 2 from the first call, so this reads the third code, 6.
    const GuestCallResult r = GuestCall(0x000F1040).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 2u);
    EXPECT_EQ(r.edx, 6u);
    wr32(kIndex, 0);
    wr32(kCodes, 0);
    EXPECT_EQ(GuestCall(0x000F1040).pops(0).result(Result::Regs).run().eax, 1u);
}

TEST_F(SelectionIndex, FieldOrderFollowsThePermutedTablesAndSeparators) {
    // Case words in a permuted order; the byte table picks among them.
    ImagePlanter().words(0xF1004, {0x000F0FFE, 0x000F0FF8, 0x000F0FEF, 0x000F0FF5});
    const uint8_t bytes[10] = {3, 2, 1, 0, 2, 3, 0, 1, 3, 2};
    for (uint32_t c = 0; c < 10; c++) ImagePlanter().u8(0xF1014 + c, bytes[c]);
    // Answers by position in the word table. For code 0 the byte is 3, word 3 is 0x000F0FF5, and
    // the answer is 0; for code 4 the byte is 2 and the answer 1.
    const uint32_t order_of_case[4] = {2, 3, 1, 0};
    for (uint32_t code = 0; code < 12; code++) {
        SCOPED_TRACE(code);
        select(code);
        const uint32_t want = code < 10 ? order_of_case[bytes[code]] : 2;
        EXPECT_EQ(GuestCall(0x000F0FD0).pops(0).result(Result::Eax).run().eax, want);
        const uint32_t separator = GuestCall(0x000F1020).pops(0).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(separator, uint32_t(code == 4 || code == 6 ? '.' : '/'));
    }
    // The bound must be unsigned: as -1 this code would pass a signed test and index before the
    // byte table.
    select(0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x000F0FD0).pops(0).result(Result::Eax).run().eax, 2u);
}

}  // namespace
