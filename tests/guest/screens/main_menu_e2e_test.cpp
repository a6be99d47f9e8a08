// The main menu end to end: entered from the first screen, then frames of
// scripted pad input through the real frame loop, fade, colours, draw and
// selection moves. The title's confirm leads to the list, down and up move
// the highlight, the new game opens the difficulty choice, left and right
// move it with the bump at both ends, and accept starts a new game (faked)
// whose difficulty survives, the screen reporting done with screen 6 once
// the select sound has played out.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "guest/screens/level_select.h"
#include "guest/screens/main_menu.h"
#include "logged_fakes.h"
#include "main_menu_image.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::MainMenuElements;
using screens::MainMenuScreen;

namespace VAVODO_TEST_FILE {

using Events = std::vector<std::string>;
constexpr uint32_t kDifficultyByte = 0x4AB69C;

class MainMenuEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(MainMenuScreen::kBytes);
        ImagePlanter().roles();  // zero 0.125, one 1.25
        plant_main_menu_image();
        for (uint32_t a : {0xD27F0u, 0xEB440u, 0xD1BC0u, 0xD3C00u, 0xC3180u, 0xC32F0u, 0xCB7E0u, 0xE32A0u, 0xE7940u,
                           0xEC940u, 0xE8360u, 0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u, 0xE8B20u, 0xE8510u, 0xE3C40u,
                           0xE8460u, 0xE84D0u, 0xE56C0u, 0xE4860u, 0xE0280u, 0x3ECD0u, 0xC8940u, 0xC9B60u,
                           0xC3610u})
            fakes_.add(a, nullptr);
        fakes_.add(0xCB490, nullptr, 4);
        fakes_.add(0x3FA60, [](const FakeCall& c) { g_eax = 0x03000000 + c.arg(0); return ""; }, 4);
        fakes_.add(0xE3AF0, nullptr);
        fakes_.add(0xE8740, [](const FakeCall&) { g_eax = 1; return ""; });
        fakes_.x87(0xE86D0, [](const FakeCall&) { return 0.125; });  // at rest
        fakes_.add(0xE89B0, [this](const FakeCall& c) { g_eax = c.arg(1) == direction_; return ""; });
        fakes_.add(0xE8960, [this](const FakeCall& c) { g_eax = c.arg(1) == button_; return ""; });
        fakes_.add(0xE8AA0, [this](const FakeCall&) { g_eax = accept_; return ""; });
        fakes_.add(0xE8A20, [](const FakeCall&) { return ""; });
        fakes_.add(0xC3640, [](const FakeCall& c) {
            g_eax = 0x9000 + c.arg(0);
            return "sound " + std::to_string(c.arg(0)) + (c.arg(3) == 0xBF800000 ? " L" : c.arg(3) == 0x3F800000 ? " R" : "");
        });
        fakes_.add(0xC3680, [](const FakeCall& c) { return "sound " + std::to_string(c.arg(0)); });
        fakes_.add(0xCB130, [](const FakeCall& c) { return "element " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)); }, 8);
        fakes_.add(0xCB4C0, [](const FakeCall& c) { return "restart " + std::to_string(c.arg(0)); }, 4);
        fakes_.add(0xCB590, [](const FakeCall& c) {
            return "cursor " + std::to_string(c.arg(1)) + " " + std::to_string(c.arg(2));
        }, 12);
        fakes_.add(0xC9240, [](const FakeCall& c) { return "list " + std::to_string(c.arg(0)); }, 4);
        fakes_.add(0xC35E0, [](const FakeCall&) { return "audio fade"; });
        fakes_.add(0xD1C10, [](const FakeCall&) { wr8(kDifficultyByte, 0); return "new game"; });
        fakes_.add(0xC36F0, [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0x9000u + 2714);
            g_eax = playing_frames_ > 0 ? 1 : 0;
            if (playing_frames_ > 0) playing_frames_--;
            return "";
        });
        fakes_.add(0xE08D0, [](const FakeCall&) { return "front end off"; });
        fakes_.add(0xE6AE0, [](const FakeCall&) { return "pool"; });
    }
    uint32_t frame(uint32_t direction = 0, uint32_t button = 0xFF, bool accept = false) {
        direction_ = direction, button_ = button, accept_ = accept;
        return GuestCall(0x000799A0).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // Idle frames until the fade is shown or run out; answers the frames taken.
    int settle() {
        for (int n = 1; n <= 12; n++) {
            EXPECT_EQ(frame(), 0u);
            const uint32_t fade = rd32(self_ + 0x204);
            if (fade == 2 || (fade == 1 && n > 1 && rdf(self_ + 0x208) == 0.0f)) return n;
        }
        ADD_FAILURE() << "the fade did not settle";
        return 0;
    }
    Events take() {
        Events out = fakes_.events;
        fakes_.events.clear();
        return out;
    }
    uint32_t self_ = 0, direction_ = 0, button_ = 0xFF;
    bool accept_ = false;
    int playing_frames_ = 2;
    screens_test::EventFakes fakes_;
};

TEST_F(MainMenuEndToEnd, FromTheTitleToANewGame) {
    GuestCall(0x00079260).ecx(self_).args({8}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(self_ + 0x10), 1u);  // the title
    EXPECT_EQ(take(), (Events{"element 17 1", "restart 27", "list 0"}));
    EXPECT_EQ(rd8(MainMenuElements::a(4) + 0x24), 1u);  // the prompt shown by the colour set-up
    EXPECT_EQ(settle(), 3);  // 0.625 a frame past 1.25

    // The title's confirm fades out; the list comes in with the highlight on entry 0.
    frame(0, 1);
    EXPECT_EQ(rd32(self_ + 0x204), 3u);
    EXPECT_EQ(take(), (Events{"element 17 0"}));
    for (int n = 0; n < 6 && rd32(self_ + 0x10) == 1; n++) frame();
    EXPECT_EQ(rd32(self_ + 0x10), 0u);
    EXPECT_EQ(take(), (Events{"restart 25", "cursor 320 260", "sound 2717 L", "sound 2718 R"}));
    settle();

    // Down, down, up: the highlight follows, the colours with it.
    frame(3);
    frame(3);
    frame(2);
    EXPECT_EQ(take(), (Events{"cursor 320 288", "sound 2717 L", "sound 2718 R", "cursor 320 316", "sound 2717 L",
                              "sound 2718 R", "cursor 320 288", "sound 2717 L", "sound 2718 R"}));
    EXPECT_EQ(rd32(self_ + 0x14), 1u);
    EXPECT_EQ(rd32(MainMenuElements::b(1) + 0x20), 0xFF9FD2F0u);
    EXPECT_EQ(rd32(MainMenuElements::b(0) + 0x20), 0xFF28364Eu);
    frame(2);
    take();

    // New game: the difficulty choice opens on the middle entry.
    frame(0, 0xFF, true);
    EXPECT_EQ(take(), (Events{"sound 2713 L", "sound 2714 R"}));
    for (int n = 0; n < 6 && rd32(self_ + 0x10) == 0; n++) frame();
    EXPECT_EQ(rd32(self_ + 0x10), 3u);
    EXPECT_EQ(rd32(self_ + 0x18), 1u);
    EXPECT_EQ(take(), (Events{"element 18 0", "sound 2717 L", "sound 2718 R", "list 11", "cursor 320 394"}));
    settle();

    // Left to the first, a bump, right to the last, a bump.
    frame(4), frame(4), frame(5), frame(5), frame(5);
    EXPECT_EQ(take(), (Events{"cursor 132 394", "sound 2717 L", "sound 2718 R", "sound 2709", "cursor 320 394",
                              "sound 2717 L", "sound 2718 R", "cursor 508 394", "sound 2717 L", "sound 2718 R",
                              "sound 2709"}));
    EXPECT_EQ(rd32(self_ + 0x18), 2u);
    EXPECT_EQ(rd32(MainMenuElements::a(7) + 0x20), 0xFF9FD2F0u);
    EXPECT_EQ(rd32(MainMenuElements::a(6) + 0x20), 0xFF28364Eu);

    // Accept: the new game keeps the chosen difficulty; the screen waits for
    // the select sound, then hands over to play.
    wr8(kDifficultyByte, 1);
    frame(0, 0xFF, true);
    EXPECT_EQ(take(), (Events{"sound 2713 L", "sound 2714 R", "audio fade", "new game"}));
    EXPECT_EQ(rd8(kDifficultyByte), 2u);
    EXPECT_EQ(rd32(self_ + 4), 6u);
    EXPECT_EQ(rd32(0x1BB2A4), 0u);  // level 0
    uint32_t done = 0;
    int frames = 0;
    while (!done && frames < 12) done = frame(), frames++;
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(playing_frames_, 0);
    EXPECT_EQ(take(), (Events{"front end off", "pool"}));
    EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), 0u);
    EXPECT_EQ(rd32(self_ + 4), 6u);
}

}  // namespace
