// The health upgrade level: each of upgrades 21 to 26 alone, the highest of
// several, none, and the active byte's low byte alone. The health bar's
// widths: rises, falls and settling by 5, the extension past 181 (at 181
// and one past), a positive health never at width 0, no maximum.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "guest/app/hud.h"

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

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

TEST_F(HudHealth, BarWidths) {
    ImagePlanter().f32(Hud::kHealthBarLength, 144.0f).f32(Hud::kHealthFillShare, 0.00390625f).f32(Hud::kAlphaScale, 200.0f);
    struct Case {
        int32_t v, p, m, extra, w8, w9;
        int32_t w7_after, w8_after, w9_after;
        uint8_t alpha;
    } cases[] = {
        {100, 0, 100, 36, 0, 0, 5, 5, 0, 3},           // a rise: 5 past the old target
        {0, 100, 100, 36, 0, 0, 175, 175, 0, 136},     // a fall
        {50, 50, 100, 36, 100, 0, 95, 95, 0, 74},      // settling
        {50, 50, 100, 36, 88, 0, 90, 90, 0, 70},
        {100, 100, 100, 63, 181, 10, 181, 181, 15, 255},  // the extension
        {100, 100, 100, 41, 176, 0, 181, 181, 0, 141},    // at 181
        {100, 100, 100, 41, 177, 0, 181, 181, 1, 255},    // one past
        {1, 1, 1000, 36, 0, 0, 1, 1, 0, 0},               // positive health: 1 pixel
        {0, 0, 1000, 36, 0, 0, 0, 0, 0, 0},
        {50, 50, 0, 36, 40, 7, 0x11, 40, 7, 0x99},        // no maximum: unchanged
        {-1, 50, 100, 36, 40, 7, 0x11, 40, 7, 0x99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.p << " " << c.w8);
        wr32(Hud::kHealthShown, static_cast<uint32_t>(c.v));
        wr32(Hud::kHealthPrevious, static_cast<uint32_t>(c.p));
        wr32(Hud::kHealthMax, static_cast<uint32_t>(c.m));
        wr32(Hud::kHealthExtraWidth, static_cast<uint32_t>(c.extra));
        wr32(Hud::item(0, 7) + MenuElement::kW, 0x11);
        wr32(Hud::item(0, 8) + MenuElement::kW, static_cast<uint32_t>(c.w8));
        wr32(Hud::item(0, 9) + MenuElement::kW, static_cast<uint32_t>(c.w9));
        wr8(Hud::item(0, 8) + 0x23, 0x99);
        GuestCall(0x000CBB80).pops(0).result(Result::None).run();
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(0, 7) + MenuElement::kW)), c.w7_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(0, 8) + MenuElement::kW)), c.w8_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(0, 9) + MenuElement::kW)), c.w9_after);
        EXPECT_EQ(rd8(Hud::item(0, 8) + 0x23), c.alpha);
    }
}

}  // namespace
