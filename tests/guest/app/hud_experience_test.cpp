// The coloured popup's start by kind (0 to 3, past 3 and a negative kind).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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

constexpr uint32_t kTexts = 0x00600000;

class HudExperience : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        strings_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        strings_->body([](const FakeCall& c) { g_eax = kTexts + 2 * c.arg(0); });
    }
    static uint32_t item(uint32_t n) { return Hud::item(1, n); }
    std::unique_ptr<FakeFn> strings_;
};

TEST_F(HudExperience, KindPopupStart) {
    ImagePlanter().f32(Hud::kKindPopupTime, 2.75f);
    struct Case {
        uint32_t kind, colour, id;  // id 0: unchanged
    } cases[] = {
        {0, 0xFF3E6E66, 450}, {1, 0xFFC1C5B9, 451}, {2, 0xFF5175A7, 452},
        {3, 0xFF383994, 453}, {4, 0x12345678, 0},   {0xFFFFFFFF, 0x12345678, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        strings_->calls.clear();
        wrf(Hud::kKindPopupTimer, -1.0f);
        wr8(item(10) + MenuElement::kOn, 0);
        wr8(item(14) + MenuElement::kOn, 0);
        wr32(item(14) + MenuElement::kColour, 0x12345678);
        wr32(item(14) + MenuElement::kText, 0xABCD);
        GuestCall(0x000CB9D0).args({c.kind}).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(Hud::kKindPopupTimer), 2.75f);
        EXPECT_EQ(rd8(item(10) + MenuElement::kOn), 1u);
        EXPECT_EQ(rd8(item(14) + MenuElement::kOn), 1u);
        EXPECT_EQ(rd32(item(14) + MenuElement::kColour), c.colour);
        if (c.id == 0) {
            EXPECT_TRUE(strings_->calls.empty());
            EXPECT_EQ(rd32(item(14) + MenuElement::kText), 0xABCDu);
        } else {
            ASSERT_EQ(strings_->calls.size(), 1u);
            EXPECT_EQ(strings_->calls[0].arg(0), c.id);
            EXPECT_EQ(strings_->calls[0].ecx, 0x3A7B44u);
            EXPECT_EQ(rd32(item(14) + MenuElement::kText), kTexts + 2 * c.id);
        }
    }
}

}  // namespace
