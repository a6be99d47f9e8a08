// The collation core on planted weight and result tables: equal strings,
// the deferred-character states, case folding of letters, skipped symbols
// and the argument checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kWeights = 0x001D8120, kResults = 0x001D8550;

class Collation : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        for (uint32_t c = 0; c < 256; c++) wr32(kWeights + 4 * c, 0x1000 + 16 * c);
        wr32(kWeights + 4 * '-', 0x10000 | 0x900);   // deferred
        wr32(kWeights + 4 * '\'', 0x10000 | 0x800);  // deferred, lighter
        wr32(kWeights + 4 * '#', 0x20000 | 0x300);   // a symbol
        wr32(kWeights + 4 * 'x', 0x100000 | 0x400);  // letters with another case
        wr32(kWeights + 4 * 'Y', 0x100000 | 0x500);
        for (uint32_t state = 0; state < 12; state++) wr32(kResults + 4 * state, 0x20 + state);
    }
    uint32_t wide(const std::u16string& text) {
        const uint32_t at = heap(2 * static_cast<uint32_t>(text.size()) + 2);
        for (size_t i = 0; i < text.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), text[i]);
        return at;
    }
    uint32_t compare(uint32_t flags, uint32_t s1, uint32_t s2, uint32_t c1 = 0xFFFFFFFF, uint32_t c2 = 0xFFFFFFFF) {
        return GuestCall(0x000FE92C).args({flags, s1, c1, s2, c2}).pops(20).result(Result::Eax).run().eax;
    }
};

TEST_F(Collation, OrderAndStates) {
    struct Case {
        uint32_t flags;
        std::u16string a, b;
        uint32_t result;
    } cases[] = {
        {0, u"AB", u"AB", 0x20},           // state 0's result
        {0, u"A", u"B", 1},                // lighter first
        {0, u"B", u"A", 3},
        {0, u"A", u"AB", 1},               // shorter first
        {0, u"AB", u"A", 3},
        {0, u"-A", u"A", 0x25},            // deferred in the first: 4, then bit 0
        {0, u"A", u"-A", 0x2A},            // deferred in the second: 8, then bit 1
        {0, u"'A", u"-A", 0x27},           // both deferred, the first lighter
        {0, u"-A", u"'A", 0x2B},           // both deferred, the first heavier
        {0x1000, u"-A", u"A", 3},          // plain order: no deferring
        {0, u"x", u"Y", 1},                // weights 0x100400 < 0x100500
        {1, u"x", u"Y", 3},                // case ignored: 0x80020 + 'x' > 0x80020 + 'Y'
        {4, u"A#B", u"AB", 0x20},          // symbols skipped
        {4, u"AB", u"A#B", 0x20},
        {0, u"A#B", u"AB", 3},             // not skipped: 0x20300 outweighs B
        {0, u"A\u0141", u"AA", 0x20},      // only the low byte weighs: 0x0141 is 'A'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::string(c.a.begin(), c.a.end()) + " / " +
                     std::string(c.b.begin(), c.b.end()));
        EXPECT_EQ(compare(c.flags, wide(c.a), wide(c.b)), c.result);
    }
}

TEST_F(Collation, WeightTableIsReadAtUse) {
    const uint32_t a = wide(u"A"), b = wide(u"B");
    EXPECT_EQ(compare(0, a, b), 1u);
    wr32(kWeights + 4 * 'A', 0x7000);
    EXPECT_EQ(compare(0, a, b), 3u);
    wr32(kResults, 0x99);
    EXPECT_EQ(compare(0, a, a), 0x99u);
}

TEST_F(Collation, BadArgumentsGive0AndLastError87) {
    const uint32_t s = wide(u"A");
    struct Case {
        uint32_t s1, c1, s2, c2;
    } cases[] = {{0, 0xFFFFFFFF, s, 0xFFFFFFFF}, {s, 0xFFFFFFFF, 0, 0xFFFFFFFF}, {s, 0xFFFFFFFE, s, 0xFFFFFFFF},
                 {s, 0xFFFFFFFF, s, 0x80000000}};
    for (const Case& c : cases) {
        set_last_error(0);
        EXPECT_EQ(compare(0, c.s1, c.s2, c.c1, c.c2), 0u);
        EXPECT_EQ(last_error(), 87u);
    }
    EXPECT_TRUE(called(0x000FEABC, 0x000F9FF9));
}

}  // namespace
