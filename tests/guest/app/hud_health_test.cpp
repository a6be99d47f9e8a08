// The health upgrade level: each of upgrades 21 to 26 alone, the highest of
// several, none, and the active byte's low byte alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace {

class HudHealth : public GuestCodeTest {};

TEST_F(HudHealth, UpgradeLevel) {
    FakeFn hero(0x000D2310, 0);
    hero.returns_eax(2);
    FakeFn test(0x000D25B0, 0);
    std::set<uint32_t> active;
    uint32_t answer = 1;
    test.args(2).body([&](const FakeCall& c) { g_eax = active.count(c.arg(0)) != 0 ? answer : 0xFFFFFF00; });
    struct Case {
        std::set<uint32_t> active;
        uint32_t level, tests;
    } cases[] = {
        {{}, 0, 6},          {{21}, 1, 6},        {{22}, 2, 5}, {{23}, 3, 4},        {{24}, 4, 3},
        {{25}, 5, 2},        {{26}, 6, 1},        {{21, 24, 25}, 5, 2}, {{20, 27}, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        test.calls.clear();
        active = c.active;
        EXPECT_EQ(GuestCall(0x000CCA50).pops(0).result(Result::Eax).run().eax, c.level);
        ASSERT_EQ(test.calls.size(), c.tests);
        for (uint32_t k = 0; k < c.tests; k++) {
            EXPECT_EQ(test.calls[k].arg(0), 26 - k);
            EXPECT_EQ(test.calls[k].arg(1), 2u);  // the current hero
        }
    }
    answer = 0x80;  // any bit of the low byte
    active = {23};
    EXPECT_EQ(GuestCall(0x000CCA50).pops(0).result(Result::Eax).run().eax, 3u);
}

}  // namespace
