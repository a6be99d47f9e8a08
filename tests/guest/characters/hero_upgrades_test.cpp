// Hero upgrades: the test at the bound (39, 40, 256, a negative index),
// the four setters, the two copies and the reset (fill, base set, an
// override found with a zero, one found set, one absent, upgrade 0 asked
// three times, 6..9 without overrides); the reset's tail entry unreached.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The object under test is 80 bytes: 40 live upgrade flags followed by 40 saved ones. Byte 40 is
// thus both one past the live set and the first saved flag.
class HeroUpgrades : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        u_ = heap(80);
    }
    uint32_t call(uint32_t address, uint32_t arg) {
        return GuestCall(address).ecx(u_).args({arg}).pops(4).result(Result::Eax).run().eax;
    }
    // The test answers in al; the rest of eax is what the body leaves there.
    uint32_t test(uint32_t arg) {
        return GuestCall(0x0009CAB0).ecx(u_).args({arg}).pops(4).result(Result::Al).run().eax;
    }
    uint32_t u_ = 0;
};

TEST_F(HeroUpgrades, TheTestAndTheSetters) {
    // Both bytes are set so the bound shows: index 39 answers 1, and index 40 must answer 0
    // although the byte it would reach holds 1.
    wr8(u_ + 39, 1);
    wr8(u_ + 40, 1);  // saved[0]
    EXPECT_EQ(test(39), 1u);
    EXPECT_EQ(test(0), 0u);
    EXPECT_EQ(test(40), 0u) << "al 0, upper bytes of 40";
    EXPECT_EQ(test(0x1234), 0x1200u);
    // The bound is an unsigned comparison, so -1 counts as a huge index and is refused.
    EXPECT_EQ(test(0xFFFFFFFF), 0xFFFFFF00u);
    struct Case {
        uint32_t address;
        uint8_t live, saved;
    };
    // The first two setters change only the live flag, leaving the filler in the saved one; the
    // last two write both.
    for (const Case& c : {Case{0x0009CAD0, 1, 0x77}, Case{0x0009CAF0, 0, 0x77}, Case{0x0009CB10, 1, 1},
                          Case{0x0009CB30, 0, 0}}) {
        for (uint32_t index : {0u, 39u}) {
            wr8(u_ + index, 0x77);
            wr8(u_ + 40 + index, 0x77);
            EXPECT_EQ(call(c.address, index), index);
            EXPECT_EQ(rd8(u_ + index), c.live) << std::hex << c.address;
            EXPECT_EQ(rd8(u_ + 40 + index), c.saved) << std::hex << c.address;
        }
        // An index of 40 is handed back like any other but must not write here.
        wr8(u_ + 40, 0x55);
        EXPECT_EQ(call(c.address, 40), 40u);
        EXPECT_EQ(rd8(u_ + 40), 0x55u) << "40 is beyond the live set";
        EXPECT_EQ(call(c.address, 0xFFFFFFFF), 0xFFFFFFFFu);
    }
}

TEST_F(HeroUpgrades, TheCopies) {
    for (uint32_t i = 0; i < 80; i++) wr8(u_ + i, static_cast<uint8_t>(i));
    // Only the low byte of the argument decides, so 0x1200 counts as 0 and nothing is copied.
    const GuestCallResult none = GuestCall(0x0009CB50).ecx(u_).args({0x1200}).pops(4).result(Result::Al).run();
    EXPECT_EQ(none.eax & 0xFF, 0u);
    EXPECT_EQ(rd8(u_ + 40), 40u) << "commit 0 copies nothing";
    EXPECT_EQ(GuestCall(0x0009CB50).ecx(u_).args({1}).pops(4).result(Result::Al).run().eax, 0u);
    for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(rd8(u_ + 40 + i), i);
    // New values in the saved half make the copy back visible, since the two halves were equal
    // after the commit.
    for (uint32_t i = 0; i < 40; i++) wr8(u_ + 40 + i, static_cast<uint8_t>(100 + i));
    EXPECT_EQ(GuestCall(0x0009CB70).ecx(u_).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(rd8(u_ + i), 100 + i);
}

TEST_F(HeroUpgrades, TheReset) {
    // Stands in for the lookup by name: a null answer means no override, otherwise the pointer
    // leads to the word holding the value.
    FakeFn lookup(0x000E3AF0, 0);
    std::map<uint32_t, uint32_t> found;
    lookup.args(1).body([&](const FakeCall& c) {
        const auto it = found.find(c.arg(0));
        g_eax = it == found.end() ? 0 : it->second;
    });
    GuestCall(0x0009CB90).ecx(u_).args({0}).pops(4).run();
    for (uint32_t i = 0; i < 40; i++) {
        const bool base = i <= 5 || i == 10 || i == 16;
        EXPECT_EQ(rd8(u_ + i), base ? 1u : 0u) << i;
        EXPECT_EQ(rd8(u_ + 40 + i), base ? 1u : 0u) << i;
    }
    // Forty upgrades less the four without overrides make 36, and upgrade 0 is asked two extra
    // times.
    EXPECT_EQ(lookup.count(), 38u);
    const uint32_t zero = heap(4), set = heap(4);
    // The low byte is zero but the word is not. Upgrade 39 still becomes 1, so the whole word is
    // tested and a plain 1 is stored.
    wr32(set, 0x100);
    found = {{0x175290, zero}, {0x174F54, set}};
    lookup.calls.clear();
    GuestCall(0x0009CB90).ecx(u_).args({0x1107}).pops(4).run();  // fill 7
    EXPECT_EQ(rd8(u_ + 0), 0u) << "a zero override clears a base upgrade";
    EXPECT_EQ(rd8(u_ + 40), 0u);
    EXPECT_EQ(rd8(u_ + 39), 1u);
    EXPECT_EQ(rd8(u_ + 79), 1u);
    EXPECT_EQ(rd8(u_ + 1), 1u);
    // The fill is the low byte of 0x1107 and goes to upgrades outside the base set that have no
    // override found.
    for (uint32_t i : {6u, 7u, 8u, 9u, 11u}) EXPECT_EQ(rd8(u_ + i), 7u) << i;
    EXPECT_EQ(lookup.count(), 38u + 4u) << "a found name is asked again: upgrade 0 three times, 39 once";
    expect_unreached({0x0009D0F4});
}

TEST_F(HeroUpgrades, TheStepDoesNothing) {
    // No byte may change, so all 80 get a value that neither a set nor a clear would leave.
    for (uint32_t i = 0; i < 80; i++) wr8(u_ + i, 3);
    GuestCall(0x0009D3B0).ecx(u_).args({vavodo_bits(0.5f)}).pops(4).run();
    for (uint32_t i = 0; i < 80; i++) EXPECT_EQ(rd8(u_ + i), 3u);
}

}  // namespace
