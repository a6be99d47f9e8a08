// The action map: installation with its end mark and 32-entry cut, the
// lookup (first of two equal actions, none installed), the three queries
// through the controller routines and unmapped actions, the analog
// controls, and the scripted projectile parameters with on and off.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The helpers plant a map of {action, control} pairs in guest memory, install it and query it. The
// installed pointer and count stay in guest globals, so each later call in a test uses the map
// installed last.
class ControllerActions : public GuestCodeTest {
protected:
    // Room for 40 pairs of 8 bytes; the longest map here has 33. No end mark is added, so the
    // caller must supply one unless the 32-entry limit ends the scan.
    uint32_t map(const std::vector<uint32_t>& words) {
        const uint32_t m = heap(8 * 40);
        for (size_t i = 0; i < words.size(); i++) wr32(m + 4 * static_cast<uint32_t>(i), words[i]);
        return m;
    }
    static void install(uint32_t m) { GuestCall(0x000D3DD0).args({m}).pops(0).result(Result::None).run(); }
    // Returns the control of an action, or 0xFFFFFFFF when there is none.
    static uint32_t lookup(uint32_t action) {
        return GuestCall(0x000D3E80).args({action}).pops(0).result(Result::Eax).run().eax;
    }
    // 0x77 is an arbitrary first argument that the query must pass on unchanged. The answer is
    // read from al alone.
    static uint32_t ask(uint32_t address, uint32_t action) {
        return GuestCall(address).args({0x77, action}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(ControllerActions, InstallAndLookup) {
    // Has to come before the first install, since installing 0 leaves the current map in place and
    // cannot bring this state back.
    EXPECT_EQ(lookup(3), 0xFFFFFFFFu) << "nothing installed";
    // Would answer 1 if it were called, so the 0 below and the empty call list both show that the
    // query stops at the failed lookup.
    FakeFn pressed(0x000E88B0, 0);
    pressed.args(2).returns_eax(1);
    EXPECT_EQ(ask(0x000D3ED0, 3), 0u);
    EXPECT_TRUE(pressed.calls.empty());

    // Three pairs, the end mark, then a pair that must stay out of reach. Action 3 appears twice
    // to fix which one wins.
    const uint32_t m = map({3, 30, 4, 40, 3, 31, 0xFFFFFFFF, 0, 5, 50});
    install(m);
    EXPECT_EQ(rd32(0x4ACD38), m);
    EXPECT_EQ(rd32(0x4ACD3C), 3u);
    EXPECT_EQ(lookup(3), 30u) << "the first of two";
    EXPECT_EQ(lookup(4), 40u);
    EXPECT_EQ(lookup(5), 0xFFFFFFFFu) << "past the end mark";
    install(0);
    EXPECT_EQ(rd32(0x4ACD38), m) << "0 changes nothing";

    // An end mark in first place gives a count of 0, and its own value cannot be looked up: the
    // answer is 0xFFFFFFFF, not the 9 beside it.
    install(map({0xFFFFFFFF, 9, 3, 30}));
    EXPECT_EQ(rd32(0x4ACD3C), 0u);
    EXPECT_EQ(lookup(0xFFFFFFFF), 0xFFFFFFFFu);

    // Actions 100 to 132 with no end mark. The scan stops at 32 entries, so 131 is the last one
    // found.
    std::vector<uint32_t> long_map;
    for (uint32_t i = 0; i < 33; i++) long_map.insert(long_map.end(), {100 + i, 200 + i});
    install(map(long_map));
    EXPECT_EQ(rd32(0x4ACD3C), 32u);
    EXPECT_EQ(lookup(131), 231u);
    EXPECT_EQ(lookup(132), 0xFFFFFFFFu) << "the 33rd entry is cut";
    // 62 words are 31 pairs, which puts the end mark in the last place the scan reaches. It must
    // not be counted as an entry.
    std::vector<uint32_t> ended(long_map.begin(), long_map.begin() + 62);
    ended.insert(ended.end(), {0xFFFFFFFF, 0});
    install(map(ended));
    EXPECT_EQ(rd32(0x4ACD3C), 31u);
}

TEST_F(ControllerActions, Queries) {
    install(map({3, 30, 4, 40, 0xFFFFFFFF, 0}));
    struct Case {
        uint32_t routine, controller;
    } cases[] = {{0x000D3ED0, 0x000E88B0}, {0x000D3F00, 0x000E8960}, {0x000D3F30, 0x000E8510}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        FakeFn controller(c.controller, 0);
        uint32_t answer = 0;
        controller.args(2).body([&](const FakeCall&) { g_eax = answer; });
        // The low byte of 0x100 is zero, so an answer of 1 shows that the whole word is tested and
        // turned into 0 or 1.
        answer = 0x100;  // any nonzero word
        EXPECT_EQ(ask(c.routine, 4), 1u);
        ASSERT_EQ(controller.calls.size(), 1u);
        EXPECT_EQ(controller.calls[0].args, (std::vector<uint32_t>{0x77, 40}));
        // The recorded return address ties the call to the query routine under test.
        EXPECT_EQ(controller.calls[0].ra, c.routine + 1);
        answer = 0;
        EXPECT_EQ(ask(c.routine, 3), 0u);
        EXPECT_EQ(controller.calls[1].arg(1), 30u);
        EXPECT_EQ(ask(c.routine, 5), 0u) << "unmapped";
        // The count stays at 2, so the unmapped action was answered without asking the controller.
        EXPECT_EQ(controller.calls.size(), 2u);
    }
}

// No map is installed: each routine passes a fixed control number. The fake returns a quarter of
// that number, so control 9 gives 2.25, and these values are exact in floating point and can be
// compared with equality.
TEST_F(ControllerActions, AnalogControls) {
    FakeFn analog(0x000E8540, 0);
    analog.args(2).body([](const FakeCall& c) { vavodo_fpush(0.25 * c.arg(1)); });
    const struct {
        uint32_t routine, control;
    } cases[] = {{0x000D3F60, 9}, {0x000D3F70, 10}, {0x000D3F80, 18}, {0x000D3F90, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(GuestCall(c.routine).args({0x55}).pops(0).result(Result::X87).run().st0, 0.25 * c.control);
        EXPECT_EQ(analog.calls.back().args, (std::vector<uint32_t>{0x55, c.control}));
    }
}

// The arguments are a switch, four floats and three values of which only the low byte is kept.
TEST_F(ControllerActions, ProjectileParameters) {
    auto set = [](std::initializer_list<uint32_t> args) {
        GuestCall(0x000D3FA0).args(args).pops(0).result(Result::None).run();
    };
    set({0x101, vavodo_bits(1.5f), vavodo_bits(-2.5f), vavodo_bits(3.0f), vavodo_bits(4.25f), 0x1F5, 0x206, 0x307});
    EXPECT_EQ(rdf(0x4ACD40), 1.5f);
    EXPECT_EQ(rdf(0x4ACD44), -2.5f);
    EXPECT_EQ(rdf(0x4ACD48), 3.0f);
    EXPECT_EQ(rdf(0x4ACD4C), 4.25f);
    // The four bytes read as one word, lowest address first: F5, 06 and 07 from the last three
    // arguments, then 01 from the switch 0x101.
    EXPECT_EQ(rd32(0x4ACD50), 0x010706F5u);
    set({0x100, 0, 0, 0, 0, 0, 0, 0});  // the low byte: off
    // Switching off clears the top byte and nothing else. The zeros passed with it are not stored,
    // so the floats and the other three bytes keep their values.
    EXPECT_EQ(rd8(0x4ACD53), 0u);
    EXPECT_EQ(rdf(0x4ACD44), -2.5f);
    EXPECT_EQ(rd32(0x4ACD50), 0x000706F5u);
}

}  // namespace
