// The options screen end to end: entered from the main menu through the
// real enter, texts, refresh and cursor, then frames of scripted pad input
// through the real frame loop and fade. The music volume raised on row 1
// reaches the (faked) sound engine and the bar at once; the switch of row 3
// set with left is in its byte at once and its marks follow; cancel fades
// out and the screen reports done towards the main menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guest/screens/options_screen.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::OptionsElements;
using screens::OptionsScreen;

namespace VAVODO_TEST_FILE {

using Events = std::vector<std::string>;

uint32_t el(uint32_t k) { return OptionsElements::at(k); }

class OptionsEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(OptionsScreen::kBytes);
        ImagePlanter().roles();  // zero 0.125, one 1.25
        ImagePlanter().words(0x7B574, {0x7AFE7, 0x7B049, 0x7B0D1, 0x7B16B, 0x7B1C8, 0x7B1AA});
        ImagePlanter().words(0x7B58C, {0x7B221, 0x7B2CD, 0x7B329, 0x7B3C7, 0x7B433, 0x7B3F1});
        ImagePlanter().words(0x3ECB8, {0x3EC50, 0x3EC50, 0x3EC50, 0x3EC50, 0x3EC50});  // the fade's steps
        ImagePlanter().f32(0x173F20, 2.5f).f32(0x18AC68, 0.125f).f32(0x173F64, 0.875f).f32(0x17BD84, 0.0625f);
        ImagePlanter().f32(0x173F44, 10.0f).f32(0x173F48, 1.5f).f32(0x1705A4, 80.0f).f32(0x173F4C, 0.75f);
        ImagePlanter().f32(0x173F2C, 12.5f).f32(0x173F40, 300.0f).f32(0x173F3C, 250.0f).f32(0x173F38, 200.0f);
        ImagePlanter().f32(0x173F34, 150.0f).f32(0x173F30, 120.0f).f32(0x170444, 4.0f).f32(0x170448, 5.0f);
        wrf(0x4B8BA0, 0.25f);
        wr32(self_ + 8, 4);  // entered from the main menu
        for (uint32_t a : {0xE94F0u, 0xE9030u, 0xE9040u, 0xE6CC0u, 0xE6DC0u, 0xD3C00u, 0xD3A10u, 0xE6DE0u,
                           0xE32A0u, 0xE7940u, 0xC32F0u, 0xC3610u, 0xE8360u, 0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u,
                           0xE8B20u, 0xE8510u, 0xC8940u, 0xC9B60u, 0x3ECD0u, 0xE0280u, 0xE47D0u, 0xC3590u, 0x1F870u,
                           0xC35E0u})
            fakes_.add(a, nullptr);
        fakes_.add(0x3FA60, [](const FakeCall& c) { g_eax = 0x03000000 + c.arg(0); return ""; }, 4);
        fakes_.add(0xCB490, nullptr, 4);
        fakes_.add(0xC9240, nullptr, 4);
        fakes_.add(0xE8740, [](const FakeCall&) { g_eax = 1; return ""; });
        fakes_.x87(0xE86D0, [](const FakeCall&) { return 0.125; });  // at rest
        fakes_.add(0xE89B0, [this](const FakeCall& c) { g_eax = c.arg(1) == direction_; return ""; });
        fakes_.add(0xE8960, [this](const FakeCall& c) { g_eax = c.arg(1) == button_; return ""; });
        fakes_.add(0xC3680, [](const FakeCall& c) { return "sound " + std::to_string(c.arg(0)); });
        fakes_.x87(0xC3130, [](const FakeCall&) { return 0.5; });
        fakes_.x87(0xC30E0, [this](const FakeCall&) { return music_; });
        fakes_.add(0xC3100, [this](const FakeCall& c) {
            float v;
            const uint32_t w = c.arg(0);
            std::memcpy(&v, &w, 4);
            music_ = v;
            return "music " + std::to_string(v).substr(0, 5);
        });
        fakes_.add(0xCB590, [](const FakeCall& c) {
            return "cursor " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)) + " " + std::to_string(c.arg(2));
        }, 12);
    }
    uint32_t frame(uint32_t direction = 0, uint32_t button = 0xFF) {
        direction_ = direction, button_ = button;
        return GuestCall(0x0007AD00).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    Events take() {
        Events out = fakes_.events;
        fakes_.events.clear();
        return out;
    }
    uint32_t self_ = 0, direction_ = 0, button_ = 0xFF;
    double music_ = 0.25;
    screens_test::EventFakes fakes_;
};

TEST_F(OptionsEndToEnd, MusicAndSwitchTakeEffectAtOnce) {
    GuestCall(0x0007AAF0).ecx(self_).args({4}).pops(4).result(Result::None).run();
    EXPECT_EQ(take(), (Events{"cursor 30 234 49"}));  // row 0: 234 - int(0.75 * 40), y 26; + (30, 23)
    EXPECT_EQ(rd32(el(2) + 8), 40u);                  // the music bar: int(10 + 1.5 * (80 * 0.25))
    EXPECT_EQ(rd32(el(27) + 0x20), 0xFF77EAF8u);
    for (int n = 0; n < 3; n++) EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(rd32(self_ + 0x10), 2u);
    take();

    // Down to the music, right twice: each raise reaches the engine and the bar.
    frame(3);
    EXPECT_EQ(take(), (Events{"cursor 30 70 310", "sound 2711"}));  // int(300 - 12.5) + 23
    frame(5);
    EXPECT_EQ(take(), (Events{"music 0.375", "sound 2711", "cursor 30 85 310"}));
    EXPECT_EQ(rd32(el(2) + 8), 55u);
    EXPECT_EQ(rd32(el(28) + 0x20), 0xFF77EAF8u);
    EXPECT_EQ(rd32(el(27) + 0x20), 0xFF9C978Cu);

    // Down twice to the switch, left sets it and its marks follow.
    wr8(0x4ACF98, 0);
    frame(3), frame(3);
    take();
    EXPECT_EQ(rd8(el(15) + 0x24), 1u);
    frame(4);
    EXPECT_EQ(rd8(0x4ACF98), 1u);
    EXPECT_EQ(rd8(el(13) + 0x24), 1u);
    EXPECT_EQ(rd8(el(15) + 0x24), 0u);
    EXPECT_EQ(take(), (Events{"sound 2711", "cursor 30 253 180"}));  // int(200 - 3.375 * 12.5) + 23

    // Cancel: back to the main menu once faded out.
    frame(0, 14);
    EXPECT_EQ(rd32(self_ + 4), 4u);
    uint32_t done = 0;
    for (int n = 0; n < 8 && !done; n++) done = frame();
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(take(), (Events{"sound 2705"}));
}

}  // namespace
