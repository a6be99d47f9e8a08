// The SetPerspective override: the call kept for the re-apply, the zoom of
// the field of view in either unit with its cap and its bounds, the wide
// display's aspect with the presenter's tick, and the re-apply itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/present_hooks.h"
#include "input/gfx_settings.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The guest word holding the current screen. The override keeps calls made while it reads 6 or 8;
// on 5, 7 and 9 it keeps none.
constexpr uint32_t kScreen = 0x004AD050;
constexpr float kNear = 0.75f, kFar = 900.0f;

// Drives the override at its guest address and reads the result from what it passes on. The fake
// behind volume_ records the field of view, aspect, near and far values the body hands over, while
// projection_ and hand_over_ only take the place of the two other functions. Each test starts on
// screen 6, outside a cutscene, with the aspect and wide scene settings at index 0, so that zoom
// and widening appear only where a test asks for them.
class PerspectiveOverride : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // The player's two settings are read before they are overwritten, because TearDown has to
        // put these same indices back.
        aspect_choice_ = xbox_GfxIndex(GFX_ASPECT);
        wide_scenes_ = xbox_GfxIndex(kWideScenes);
        xbox_GfxSetIndex(GFX_ASPECT, 0);
        xbox_GfxSetIndex(kWideScenes, 0);
        view_ = guest_ram(0x800);
        volume_ = std::make_unique<FakeFn>(0x000F6630, 16);
        projection_ = std::make_unique<FakeFn>(0x0004E3A0, 16);
        hand_over_ = std::make_unique<FakeFn>(0x00117230, 8);
        set_in_scene(false);
        wr32(kScreen, 6);
    }
    void TearDown() override {
        volume_.reset();
        projection_.reset();
        hand_over_.reset();
        xbox_GfxSetIndex(GFX_ASPECT, aspect_choice_);
        xbox_GfxSetIndex(kWideScenes, wide_scenes_);
        CoopTest::TearDown();
    }
    // One SetPerspective call; the field of view and aspect the game's body
    // received.
    struct seen {
        float fov, aspect;
    };
    // Passes the four floats as raw bits and reads them back from the last call volume_ recorded,
    // so the override must have reached that function at least once. Near and far are compared
    // here, which makes each call through this helper also check that they pass through unchanged.
    // An object of 0 stands for view_.
    seen perspective(float fov, float aspect, uint32_t object = 0) {
        GuestCall(0x0004E890)
            .ecx(object ? object : view_)
            .args({vavodo_bits(fov), vavodo_bits(aspect), vavodo_bits(kNear), vavodo_bits(kFar)})
            .pops(16)
            .result(Result::None)
            .run();
        const FakeCall& c = volume_->calls.back();
        EXPECT_EQ(c.arg(2), vavodo_bits(kNear));
        EXPECT_EQ(c.arg(3), vavodo_bits(kFar));
        return {std::bit_cast<float>(c.arg(0)), std::bit_cast<float>(c.arg(1))};
    }
    // The zoom scales the tangent of the half angle, not the angle itself. For 1.0 radian at zoom
    // 1.3, tan(0.5) = 0.546 becomes 0.710, and twice its arctangent is about 1.235 radians rather
    // than 1.3.
    static double zoomed(double radians, double zoom) { return 2.0 * std::atan(zoom * std::tan(radians / 2.0)); }

    static constexpr int kWideScenes = 26;
    int aspect_choice_ = 0, wide_scenes_ = 0;
    uint32_t view_ = 0;
    std::unique_ptr<FakeFn> volume_, projection_, hand_over_;
};

TEST_F(PerspectiveOverride, TheWideScenesSettingIsRowTwentySix) {
    EXPECT_EQ(xbox_GfxFind("wide_scenes"), kWideScenes);
}

TEST_F(PerspectiveOverride, CallsOnThePlayScreensAreKeptAsTheCallerMadeThem) {
    coop_cam_zoom = 1.5f;
    for (uint32_t screen : {5u, 6u, 7u, 8u, 9u}) {
        SCOPED_TRACE(screen);
        // The kept object and arguments are cleared each round. Otherwise screen 7 would still
        // show what screen 6 had stored, and the zeros expected there would prove nothing.
        coop_persp_obj = 0;
        coop_zero(coop_persp_args);
        wr32(kScreen, screen);
        perspective(1.0f, 1.25f);
        const bool kept = screen == 6 || screen == 8;
        EXPECT_EQ(coop_persp_obj, kept ? view_ : 0u);
        EXPECT_EQ(coop_persp_obj_get(), coop_persp_obj);
        EXPECT_EQ(coop_persp_args[0], kept ? vavodo_bits(1.0f) : 0u);  // before the zoom
        EXPECT_EQ(coop_persp_args[1], kept ? vavodo_bits(1.25f) : 0u);
        EXPECT_EQ(coop_persp_args[2], kept ? vavodo_bits(kNear) : 0u);
        EXPECT_EQ(coop_persp_args[3], kept ? vavodo_bits(kFar) : 0u);
        // The zoom is noted on all five screens, including those where the call is not kept.
        EXPECT_EQ(coop_persp_applied, 1.5f);
    }
    // The counter takes in each call, kept or not: five screens, five calls.
    EXPECT_EQ(coop_persp_n, 5u);
}

TEST_F(PerspectiveOverride, TheZoomWidensTheFieldOfViewInTheCallersUnit) {
    // The rows sit on both sides of each limit. In degrees, 5.7 is 0.0995 radians and stays as it
    // is, while 5.8 is 0.1012 and is zoomed. At zoom 1.5, 2.4 radians would become about 2.63, so
    // the cap of 2.6 applies; 2.49 at zoom 1.3 also comes to about 2.63, hence the std::min in its
    // row. A result in degrees is capped at 57.29578 * 2.6, about 148.97.
    struct Case {
        const char* name;
        float zoom, fov;
        bool scene;
        uint32_t screen;
        double want;  // 0: unchanged
    } cases[] = {
        {"radians", 1.3f, 1.0f, false, 6, zoomed(1.0, 1.3f)},
        {"degrees keep their unit", 1.3f, 60.0f, false, 6, 57.29578 * zoomed(60.0 / 57.29578, 1.3f)},
        {"on the first screen", 1.3f, 1.0f, false, 8, zoomed(1.0, 1.3f)},
        {"capped at 2.6 radians", 1.5f, 2.4f, false, 6, 2.6},
        {"capped in degrees", 1.5f, 137.5f, false, 6, 57.29578 * 2.6},
        {"a zoom of 1.001 is none", 1.001f, 1.0f, false, 6, 0},
        {"a zoom of 1.002", 1.002f, 1.0f, false, 6, zoomed(1.0, 1.002f)},
        {"3.2 is radians, and too wide", 1.3f, 3.2f, false, 6, 0},
        {"0.1 radians: too narrow", 1.3f, 0.1f, false, 6, 0},
        {"0.11 radians", 1.3f, 0.11f, false, 6, zoomed(0.11f, 1.3f)},
        {"2.5 radians: too wide", 1.3f, 2.5f, false, 6, 0},
        {"2.49 radians", 1.3f, 2.49f, false, 6, std::min(zoomed(2.49f, 1.3f), 2.6)},
        {"5.7 degrees: too narrow", 1.3f, 5.7f, false, 6, 0},
        {"5.8 degrees", 1.3f, 5.8f, false, 6, 57.29578 * zoomed(5.8 / 57.29578, 1.3f)},
        {"no zoom in a cutscene", 1.3f, 1.0f, true, 6, 0},
        {"no zoom on another screen", 1.3f, 1.0f, false, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_cam_zoom = c.zoom;
        // Cleared so that a 0 after the call shows that this round recorded no zoom, whatever the
        // previous row left behind.
        coop_zero(coop_persp_fov);
        set_in_scene(c.scene);
        wr32(kScreen, c.screen);
        const seen s = perspective(c.fov, 1.0f);
        if (c.want == 0) {
            EXPECT_EQ(s.fov, c.fov);
            EXPECT_EQ(coop_persp_fov[0], 0.0f);
        } else {
            // The tolerance is relative because the wanted values run from about 0.14 radians to
            // about 149 degrees.
            EXPECT_NEAR(s.fov, c.want, 1e-5 * c.want);
            EXPECT_EQ(coop_persp_fov[0], c.fov);
            EXPECT_EQ(coop_persp_fov[1], s.fov);
        }
        EXPECT_EQ(s.aspect, 1.0f);
    }
}

TEST_F(PerspectiveOverride, AWideDisplayWidensFourByThreeViewsAndTellsThePresenter) {
    // Widening multiplies the aspect by the display's ratio over 4:3. For 16:9 that is 1.3333, so
    // 1.25 becomes 1.6667; for 32:9 it is 2.6667, giving 3.3333. Only aspects strictly between 1.2
    // and 1.5 count as 4:3 views.
    struct Case {
        const char* name;
        int aspect_choice;
        float aspect;
        uint32_t screen;
        bool scene;
        int wide_scenes;
        float want;       // the aspect the body gets
        uint64_t tick;    // g_ws_cam_tick afterwards (7: untouched)
    } cases[] = {
        {"16:9, a 4:3 view", 1, 1.25f, 6, false, 0, 1.25f * (16.0f / 9.0f / (4.0f / 3.0f)), 50000},
        {"32:9, a 4:3 view", 4, 1.25f, 8, false, 0, 1.25f * (32.0f / 9.0f / (4.0f / 3.0f)), 50000},
        {"16:9, an aspect of 1.2", 1, 1.2f, 6, false, 0, 1.2f, 7},
        {"16:9, an aspect of 1.21", 1, 1.21f, 6, false, 0, 1.21f * (16.0f / 9.0f / (4.0f / 3.0f)), 50000},
        {"16:9, an aspect of 1.49", 1, 1.49f, 6, false, 0, 1.49f * (16.0f / 9.0f / (4.0f / 3.0f)), 50000},
        {"16:9, an aspect of 1.5", 1, 1.5f, 6, false, 0, 1.5f, 7},
        {"4:3: nothing to widen", 0, 1.25f, 6, false, 0, 1.25f, 7},
        {"another screen", 1, 1.25f, 7, false, 0, 1.25f, 0},
        {"a cutscene", 1, 1.25f, 6, true, 0, 1.25f, 0},
        {"a cutscene with wide scenes", 1, 1.25f, 6, true, 1, 1.25f * (16.0f / 9.0f / (4.0f / 3.0f)), 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xbox_GfxSetIndex(GFX_ASPECT, c.aspect_choice);
        xbox_GfxSetIndex(kWideScenes, c.wide_scenes);
        wr32(kScreen, c.screen);
        set_in_scene(c.scene);
        // The marker 7 separates two ways of not widening. On a play screen with nothing to widen
        // the tick keeps the 7, while another screen or a plain cutscene sets it to 0. A widened
        // view stores the test clock's 50000.
        g_ws_cam_tick = 7;
        const seen s = perspective(1.0f, c.aspect);
        EXPECT_FLOAT_EQ(s.aspect, c.want);
        EXPECT_EQ(s.fov, 1.0f);
        EXPECT_EQ(g_ws_cam_tick.load(), c.tick);
    }
}

TEST_F(PerspectiveOverride, WideningIsLoggedForTheFirstFourAndEveryFiveHundredth) {
    xbox_GfxSetIndex(GFX_ASPECT, 1);
    LogLines log;
    for (int i = 0; i < 1000; i++) perspective(1.0f, 1.25f);
    const std::string& text = log.text();
    // Calls 1 to 4, then 500 and 1000, make six lines.
    EXPECT_EQ(count_of(text, "[WIDE]"), 6u);
    for (const char* n : {"1", "2", "3", "4", "500", "1000"})
        EXPECT_EQ(count_of(text, std::string("  [WIDE] camera ") + n + " widened at 50000 ms\n"), 1u) << n;
}

TEST_F(PerspectiveOverride, TheReapplyFollowsEachHundredthOfZoom) {
    perspective(1.0f, 1.0f);  // kept, at the zoom 1
    const size_t calls = volume_->calls.size();
    // Static, so the lambda can use it without a capture. It has to be zeroed by hand, since it
    // outlives one run of the test.
    static int ours_seen;
    ours_seen = 0;
    volume_->body([](const FakeCall&) { ours_seen += coop_persp_ours; });
    std::vector<float> reapplied;
    // The zoom moves 0.004 a step, so two steps stay under 0.01 and the third, 0.012 from the last
    // applied value, triggers a call. The tenth step, 1.040, is only 0.004 past 1.036 and adds
    // none.
    for (int step = 1; step <= 10; step++) {
        coop_cam_zoom = 1.0f + 0.004f * static_cast<float>(step);
        const size_t before = volume_->calls.size();
        coop_persp_reapply();
        if (volume_->calls.size() != before) reapplied.push_back(coop_cam_zoom);
    }
    // 1.012, 1.024, 1.036: each once the zoom had moved 0.01 from the last.
    ASSERT_EQ(reapplied.size(), 3u);
    EXPECT_FLOAT_EQ(reapplied[0], 1.012f);
    EXPECT_FLOAT_EQ(reapplied[1], 1.024f);
    EXPECT_FLOAT_EQ(reapplied[2], 1.036f);
    // The flag is up during each of the three calls and down again once the re-apply returns.
    EXPECT_EQ(ours_seen, 3);
    EXPECT_EQ(coop_persp_ours, 0);
    for (size_t i = calls; i < volume_->calls.size(); i++) {
        EXPECT_EQ(volume_->calls[i].ecx, view_ + 0x18);
        EXPECT_EQ(volume_->calls[i].arg(1), vavodo_bits(1.0f));
    }
    // Each re-apply starts from the kept 1.0 radian, not from the last result. Otherwise the
    // factors would pile up to 1.012 * 1.024 * 1.036, about 1.074, instead of 1.036.
    EXPECT_NEAR(std::bit_cast<float>(volume_->calls.back().arg(0)), zoomed(1.0, 1.036f), 1e-6);
}

TEST_F(PerspectiveOverride, TheReapplyKeepsTheRegistersAndNamesItsOwnReturnAddress) {
    perspective(1.0f, 1.0f);
    set_switch("MK_COOP_CAMLOG", "1");
    coop_cam_zoom = 1.5f;
    // Distinct marker values, so that a register lost or swapped during the re-apply shows up
    // below. The stack pointer is compared too, which catches arguments left on the guest stack.
    g_eax = 0x11111111, g_ecx = 0x22222222, g_edx = 0x33333333;
    const uint32_t esp = g_esp;
    LogLines log;
    coop_persp_reapply();
    // The logged field of view is the caller's 1.000, before the zoom, and the return address
    // given is the entry of SetPerspective itself.
    EXPECT_EQ(count_of(log.text(), "[COOPCAM] SetPerspective fov 1.000 (radians) in scene 0, from 04E890\n"), 1u);
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ecx, 0x22222222u);
    EXPECT_EQ(g_edx, 0x33333333u);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(coop_persp_applied, 1.5f);
}

TEST_F(PerspectiveOverride, AnotherScreenForgetsTheKeptCall) {
    coop_cam_zoom = 1.5f;
    coop_persp_reapply();  // nothing kept yet
    EXPECT_EQ(volume_->calls.size(), 0u);
    perspective(1.0f, 1.0f);
    // The zoom is now 0.5 away from the one last applied, enough for a re-apply on a play screen.
    // Screen 7 drops the kept object instead.
    coop_cam_zoom = 1.0f;
    wr32(kScreen, 7);
    coop_persp_reapply();
    EXPECT_EQ(coop_persp_obj, 0u);
    EXPECT_EQ(volume_->calls.size(), 1u);
    // Going back to screen 6 does not revive the dropped call; there is nothing to re-apply until
    // SetPerspective is called again.
    wr32(kScreen, 6);
    coop_cam_zoom = 1.5f;
    coop_persp_reapply();
    EXPECT_EQ(volume_->calls.size(), 1u);
}

}  // namespace VAVODO_TEST_FILE
