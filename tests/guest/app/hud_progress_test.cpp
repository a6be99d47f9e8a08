// HUD component 18, the progress line: the number and alpha on each side
// of the change timer's half and at zero, the line through the game's
// string routines, and a long text cut at the item's buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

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

constexpr uint32_t kTexts = 0x02F00000;  // string id n's text at kTexts + 0x100 n

uint32_t text_of(uint32_t id) { return kTexts + 0x100 * id; }

class HudProgressLine : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(Hud::kProgressChangeTime, 2.0f)
            .f32(Hud::kHalf, 0.25f)  // the change's half 0.5
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f)
            .cstr(0x173E3C, "-");
        wrf(Hud::kFrameTime, 0.125f);
        wr32(Hud::kProgressNumber, 7);
        wr32(Hud::kProgressPrevious, 3);
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        text_->args(1).body([](const FakeCall& c) { g_eax = text_of(c.arg(0)); });
        number_ = std::make_unique<FakeFn>(0xC91A0, 0);
        number_->args(2).body([](const FakeCall& c) { put(c.arg(0), std::to_string(c.arg(1))); });
        put(text_of(120), "Wave");
        put(text_of(28), "of");
    }
    static void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    }
    static std::string line() {
        std::string out;
        const uint32_t buf = Hud::item(18, 0) + MenuElement::kTextBuf;
        for (uint32_t i = 0; i < 64 && rd16(buf + 2 * i) != 0; i++) out.push_back(static_cast<char>(rd16(buf + 2 * i)));
        return out;
    }
    void run() { GuestCall(0x000CF1B0).pops(0).result(Result::None).run(); }
    std::unique_ptr<FakeFn> text_, number_;
};

TEST_F(HudProgressLine, NumberAndAlphaByTheChangeTimer) {
    const struct {
        float before, after;
        uint8_t alpha;
        const char* text;
    } cases[] = {
        {-1.0f, -1.0f, 255, "Wave-7-of-20"},      // no change running
        {-0.0625f, -0.0625f, 255, "Wave-7-of-20"}, // on the zero
        {1.125f, 1.0f, 200, "Wave-3-of-20"},       // the old number fading out
        {0.625f, 0.5f, 0, "Wave-3-of-20"},         // on the half
        {0.5f, 0.375f, 100, "Wave-7-of-20"},       // the new one fading in
        {0.0625f, -0.0625f, 255, "Wave-7-of-20"},  // run down onto the zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        wrf(Hud::kProgressChangeTimer, c.before);
        run();
        EXPECT_EQ(rdf(Hud::kProgressChangeTimer), c.after);
        EXPECT_EQ(rd8(Hud::item(18, 0) + MenuElement::kColour + 3), c.alpha);
        EXPECT_EQ(line(), c.text);
    }
}

TEST_F(HudProgressLine, ALongTextIsCutAtTheItemsBuffer) {
    const uint32_t item = Hud::item(18, 0);
    wr32(item + MenuElement::kPicture, 0x5EED);
    wrf(Hud::kProgressChangeTimer, -1.0f);
    const struct {
        size_t units;
        std::string text;
        bool cut;
    } cases[] = {
        {55, std::string(55, 'x') + "-7-of-20", false},  // 63 units: fits
        {60, std::string(60, 'x') + "-7-", true},        // "of" no longer fits
        {62, std::string(62, 'x') + "-", true},
        {70, std::string(63, 'x'), true},
    };
    bool logged = false;  // the line comes once a process
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        put(text_of(120), std::string(c.units, 'x'));
        testing::internal::CaptureStderr();
        run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(line(), c.text);
        EXPECT_EQ(rd32(item + MenuElement::kPicture), 0x5EEDu);
        EXPECT_EQ(log.find("[HUD] progress line longer than 63 units: cut") != std::string::npos, c.cut && !logged)
            << log;
        logged = logged || c.cut;
    }
}

}  // namespace
