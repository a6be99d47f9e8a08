// The camera update override's versus hand-off and diagnostics, the view of
// the shown player's camera, and the scene-camera test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "camera_update_bench.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_state.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the camera update override, the choice of the shown view and the scene-camera query over
// planted guest memory, and checks what each leaves in memory, registers and log. The first two
// fixtures run the game's update through the bench, whose faked callees record their calls; the
// hand-off is told from the game by the return address of a call. The view tests call
// coop_view_after directly and watch the camera word. Recorded calls and a held view carry over
// from one run to the next, so the tests that loop over cases clear them in between.
constexpr uint32_t kScreen = 0x004AD050;

// --- the versus hand-off ---------------------------------------------------------

class CameraHandOff : public CameraUpdateTest {
protected:
    // The base comes first because it allocates the view and its camera and makes the refresh
    // fakes whose bodies are set below. The three values set after it are the conditions of the
    // hand-off: versus on, its camera owning the view, and bit 0 of vs_have.
    void SetUp() override {
        CameraUpdateTest::SetUp();
        vs_reset_for_tests();
        set_versus_on(1);
        vs_cam_ours = 1;
        vs_have = 1;
        // Two fighters on one spot and the versus camera owning the view on
        // the level that tests its line of sight: each step asks the game's
        // test once and sets the eye 11 above them.
        set_switch("MK_VS_CAM", "1");
        wr32(0x001BB2A4, 7);
        coop_first_char = plant_character(0, 0, 1);
        coop_p2 = plant_character(0, 0, 1);
        los_ = std::make_unique<FakeFn>(0x00062D30, 0);
        los_->returns_eax(1);
        // The view's eye and look, for the copy into its camera.
        for (uint32_t i = 0; i < 3; i++) {
            // The eye starts as 1, 2, 3 and the look point as 4, 5, 6. A versus step turns their
            // third words into 11 and 1.5, so a copy taken before the step would show 3 and 6
            // instead.
            wrf(view_ + 0x50 + 4 * i, 1.0f + i);
            wrf(view_ + 0x40 + 4 * i, 4.0f + i);
        }
        // The game's update leaves its registers; the refreshes called after
        // the versus camera change theirs.
        for (FakeFn* f : {refresh_.get(), view_refresh_.get()})
            f->body([](const FakeCall& c) {
                // Both addresses lie just past the entry of the update at 0x00068DC0, so they mark
                // calls from the game's own code. The hand-off's calls carry the callee's own
                // address instead, and get the 0xB values.
                const bool game = c.ra == 0x00068DC7 || c.ra == 0x00068DC9;
                g_eax = game ? 0xA1 : 0xB1;
                g_ecx = game ? 0xA2 : 0xB2;
                g_edx = game ? 0xA3 : 0xB3;
            });
    }
    // The line-of-sight fake goes before the base tears down, as the bench does with its own
    // fakes. Left to the destructor of the fixture, it would outlive CoopTest::TearDown.
    void TearDown() override {
        vs_reset_for_tests();
        vs_cam_ours = 0;
        los_.reset();
        CameraUpdateTest::TearDown();
    }
    // Tells a step by its call of the faked line-of-sight test. It stays true until the recorded
    // calls are cleared, so a test with several updates must clear them before each.
    bool stepped() const { return los_->count() > 0; }
    std::unique_ptr<FakeFn> los_;
    // The calls of a refresh fake made by the hand-off (its own return address).
    static std::vector<FakeCall> own_calls(const FakeFn& f, uint32_t ra) {
        std::vector<FakeCall> out;
        for (const FakeCall& c : f.calls)
            if (c.ra == ra) out.push_back(c);
        return out;
    }
};

TEST_F(CameraHandOff, TheVersusCameraStepsAfterTheGameAndTheViewIsRefreshed) {
    // Whether the versus camera had stepped at each refresh.
    std::vector<bool> stepped_at;
    // Besides noting the moment, this body writes the same register values as the one from SetUp,
    // because the register checks below depend on them.
    refresh_->body([this, &stepped_at](const FakeCall& c) {
        stepped_at.push_back(stepped());
        const bool game = c.ra == 0x00068DC7 || c.ra == 0x00068DC9;
        g_eax = game ? 0xA1 : 0xB1;
        g_ecx = game ? 0xA2 : 0xB2;
        g_edx = game ? 0xA3 : 0xB3;
    });
    const GuestCallResult r = update();
    // Not at the game's own refresh, by the hand-off's.
    EXPECT_EQ(stepped_at, (std::vector<bool>{false, true}));
    const std::vector<FakeCall> camera = own_calls(*refresh_, 0x000684C0), view = own_calls(*view_refresh_, 0x00060960);
    ASSERT_EQ(camera.size(), 1u);
    ASSERT_EQ(view.size(), 1u);
    // The two refreshes take different objects: the one at 0x000684C0 gets the view, the one at
    // 0x00060960 the view's current camera.
    EXPECT_EQ(camera[0].ecx, view_);
    EXPECT_EQ(view[0].ecx, camera_);
    EXPECT_LT(refresh_->calls[0].seq, camera[0].seq);  // the game's own refresh first
    EXPECT_LT(camera[0].seq, view[0].seq);
    // The registers as the game's update left them.
    EXPECT_EQ(r.eax, 0xA1u);
    // The hand-off's own refreshes left 0xB1 to 0xB3 after the game was done, so these values show
    // that the hand-off put the registers back.
    EXPECT_EQ(r.ecx, 0xA2u);
    EXPECT_EQ(r.edx, 0xA3u);
    // The view's eye and look as the versus camera left them, copied.
    EXPECT_EQ(rdf(view_ + 0x58), 11.0f);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rdf(camera_ + 0xA00 + 4 * i), rdf(view_ + 0x50 + 4 * i));
        EXPECT_EQ(rdf(camera_ + 0xA10 + 4 * i), rdf(view_ + 0x40 + 4 * i));
    }
}

// Takes the three conditions away in turn. The round word counts by bit 0 alone: 0xFFFFFFFE has
// all the others and does not step, while 0x80000001 does.
TEST_F(CameraHandOff, OnlyWithVersusItsCameraAndARoundSetUp) {
    struct Case {
        const char* name;
        int versus, ours;
        uint32_t have;
        bool steps;
    } cases[] = {
        {"all three", 1, 1, 1, true},
        {"every bit of the round word but the set-up", 1, 1, 0xFFFFFFFEu, false},
        {"the set-up bit among others", 1, 1, 0x80000001u, true},
        {"not versus", 0, 1, 1, false},
        {"the shared camera not versus's", 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_versus_on(c.versus);
        los_->calls.clear();
        vs_cam_ours = c.ours;
        vs_have = c.have;
        refresh_->calls.clear();
        update();
        EXPECT_EQ(stepped(), c.steps);
        EXPECT_EQ(own_calls(*refresh_, 0x000684C0).size(), c.steps ? 1u : 0u);
    }
}

// The limits are separate. The view itself is refreshed even when its camera word is 0xFFFF; the
// camera's refresh needs an address from 0x10000 up, and the copy also needs one no higher than
// 0x83FFEFFF. MK_VS_NOCAMREDO drops both refreshes but keeps the copy, and MK_VS_NOVIEWEYE does
// the reverse.
TEST_F(CameraHandOff, TheRefreshesAndTheEyeCopyFollowTheViewObjectAndTheirSwitches) {
    struct Case {
        const char* name;
        uint32_t object;
        const char* flag;
        bool camera_refresh, view_refresh, copy;
    } cases[] = {
        {"below guest memory", 0xFFFF, nullptr, true, false, false},
        {"the first object address", 0x10000, nullptr, true, true, true},
        {"the last one the copy takes", 0x83FFEFFF, nullptr, true, true, true},
        {"past it: refreshed, not copied", 0x83FFF000, nullptr, true, true, false},
        {"no refresh", 0x10000, "MK_VS_NOCAMREDO", false, false, true},
        {"no copy", 0x10000, "MK_VS_NOVIEWEYE", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flag) set_switch(c.flag, "1");
        // The 0x20 bytes hold both copied triples, at +0xA00 and +0xA10. Zeroed first, they make a
        // missing copy read 0 rather than the 11 of an earlier case at the same address.
        vavodo_fill(c.object + 0xA00, 0, 0x20);
        wr32(view_ + 0x18, c.object);
        refresh_->calls.clear();
        view_refresh_->calls.clear();
        update();
        EXPECT_EQ(own_calls(*refresh_, 0x000684C0).size(), c.camera_refresh ? 1u : 0u);
        EXPECT_EQ(own_calls(*view_refresh_, 0x00060960).size(), c.view_refresh ? 1u : 0u);
        EXPECT_EQ(rdf(c.object + 0xA08), c.copy ? 11.0f : 0.0f);  // the versus eye's height
        EXPECT_EQ(rdf(c.object + 0xA18), c.copy ? 1.5f : 0.0f);   // and its look point's
        vavodo_fill(c.object + 0xA00, 0, 0x20);
        // A null value takes the switch away again, so that the next case runs without it.
        if (c.flag) set_switch(c.flag, nullptr);
    }
}

TEST_F(CameraHandOff, WithoutAGuestCameraNothingIsWrittenOrRefreshed) {
    wr32(kCameraWord, 0);
    update();
    EXPECT_FALSE(stepped());
    EXPECT_TRUE(own_calls(*refresh_, 0x000684C0).empty());
    EXPECT_TRUE(own_calls(*view_refresh_, 0x00060960).empty());
}

// --- the diagnostics --------------------------------------------------------------

class CameraLogs : public CameraUpdateTest {};

TEST_F(CameraLogs, TheCallLogNamesTheFirstSixtyUpdates) {
    set_switch("MK_COOP_CAMCALLLOG", "1");
    const uint32_t p = plant_character(1, 2, 1);
    wr32(kPlayer, p);
    LogLines log;
    // Lines are numbered from 0, so the sixtieth is number 59 and the 61st update must add none.
    for (int i = 0; i < 61; i++) update();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CAMCALL]"), 60u);
    char first[120];
    std::snprintf(first, sizeof first, "[CAMCALL] 0: camera %08X player %08X slot 0 from 00012345\n", view_, p);
    EXPECT_EQ(count_of(text, first), 1u);
    EXPECT_EQ(count_of(text, "[CAMCALL] 59: "), 1u);
}

TEST_F(CameraLogs, TheWatchLogsTheFirstFortyChangesOfTheCamerasWords) {
    set_switch("MK_VS_V150LOG", "1");
    LogLines log;
    update();  // no change: no line
    // The step runs inside the update, so the word changes between the watch's reading before and
    // its reading after. The camera word at +18 stays the same and is still printed.
    step_->body([this](const FakeCall&) { wr32(view_ + 0x150, rd32(view_ + 0x150) + 1); });
    for (int i = 0; i < 41; i++) update();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[V150]"), 40u);
    char first[120];
    std::snprintf(first, sizeof first, "[V150] in 68DC0: +150 00000000 -> 00000001, +18 %08X -> %08X\n", camera_,
                  camera_);
    EXPECT_EQ(count_of(text, first), 1u);
}

TEST_F(CameraLogs, TheDumpShowsEveryCameraEverySixHundredUpdates) {
    set_coop_mode(3);
    set_players(3);
    set_switch("MK_COOP_CAMDUMP", "1");
    const uint32_t own[2] = {guest_ram(0x400), guest_ram(0x400)};
    for (int slot = 0; slot < 2; slot++) {
        coop_slot_set(slot);
        // coop_cam belongs to the live slot, so the slot is chosen before each write. Slot 1 is
        // player 3, which the dump calls camera 2.
        coop_cam = own[slot];
        wr32(own[slot], 0xC0DE0000u + slot);
    }
    coop_slot_set(0);
    wr32(view_, 0x5EE00000u);
    LogLines log;
    for (int i = 0; i < 601; i++) update();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CAMDUMP]"), 30u);  // two dumps of three cameras, five lines each
    char line[80];
    std::snprintf(line, sizeof line, "[CAMDUMP] camera 0 %08X +000: 5EE00000 ", view_);
    EXPECT_EQ(count_of(text, line), 2u);
    std::snprintf(line, sizeof line, "[CAMDUMP] camera 2 %08X +100: ", own[1]);
    EXPECT_EQ(count_of(text, line), 2u);
    std::snprintf(line, sizeof line, "[CAMDUMP] camera 2 %08X +000: C0DE0001 ", own[1]);
    EXPECT_EQ(count_of(text, line), 2u);
}

// --- the view of the shown player ----------------------------------------------

class ShownView : public CoopTest {
protected:
    // A clone game of `players`, each extra player with his own camera.
    void plant(int players) {
        // May be called again for each case: it plants new characters and cameras and starts the
        // hero list over. Player n's own camera is cams_[n - 2], since slot 0 belongs to player 2;
        // a game of three fills slots 0 and 1.
        set_coop_mode(3);
        set_players(players);
        p1_camera_ = guest_ram(0x400);
        wr32(kCameraWord, p1_camera_);
        heroes_.assign(1, plant_character(0, 0, 1));
        coop_first_char = heroes_[0];
        for (int slot = 0; slot + 1 < players; slot++) {
            heroes_.push_back(plant_character(5.0f * (slot + 1), 0, 2));
            take_by_hand(slot, heroes_.back());
            cams_[slot] = guest_ram(0x400);
            coop_slot_set(slot);
            coop_cam = cams_[slot];
        }
        coop_slot_set(0);
    }
    static constexpr uint32_t kCameraWord = 0x0043B164;
    uint32_t p1_camera_ = 0, cams_[3] = {};
    std::vector<uint32_t> heroes_;
};

TEST_F(ShownView, OnlineTheLocalPlayersOwnCameraIsShown) {
    plant(2);
    net_set_for_tests({.role = 2, .me = 1});
    coop_view_after();
    EXPECT_EQ(rd32(kCameraWord), cams_[0]);
    EXPECT_EQ(coop_view_p1cam, p1_camera_);
    EXPECT_EQ(coop_view_put, cams_[0]);
    // Held already: nothing more.
    wr32(kCameraWord, 0x80000123u);
    // The view is still held from the first call. Were the word saved again here, 0x80000123 would
    // replace player 1's camera in coop_view_p1cam and his view could not be given back.
    coop_view_after();
    EXPECT_EQ(rd32(kCameraWord), 0x80000123u);
    EXPECT_EQ(coop_view_p1cam, p1_camera_);
}

// The numbers in `down` count from 0, as does `me`: 2 is player 3. With {2, 0} the search passes
// over player 1 and ends at player 2, whose camera is cams_[0].
TEST_F(ShownView, OnlineADownedLocalPlayerWatchesTheFirstOtherPlayerUp) {
    struct Case {
        const char* name;
        std::vector<int> down;
        int shown;  // the player whose camera is shown, 1 the game's
    } cases[] = {
        {"player 3 up: his own", {}, 3},
        {"player 3 down: player 1's", {2}, 1},
        {"players 3 and 1 down: player 2's", {2, 0}, 2},
        {"everybody down: his own still", {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(3);
        // The down flags are not part of what plant() sets, so those of the previous case are
        // cleared first.
        for (int n = 0; n < 3; n++) set_player_down(n, 0);
        for (int n : c.down) set_player_down(n, 1);
        net_set_for_tests({.role = 2, .me = 2, .players = 3});
        // Without this the view would count as held from the previous case, and the call would
        // leave the camera word alone.
        coop_view_p1cam = coop_view_put = 0;
        coop_view_after();
        EXPECT_EQ(rd32(kCameraWord), c.shown == 1 ? p1_camera_ : cams_[c.shown - 2]);
        // Showing player 1 means leaving the game's camera where it is, so nothing is saved.
        EXPECT_EQ(coop_view_p1cam, c.shown == 1 ? 0u : p1_camera_);
    }
}

TEST_F(ShownView, TheViewSwitchChoosesThePlayerOfflineWithOwnCameras) {
    struct Case {
        const char* name;
        const char* view;
        bool percam;
        int shown;
    } cases[] = {
        {"player 3's", "3", true, 3},
        {"player 3's though he is down", "3", true, 3},
        {"player 1 keeps the game's", "1", true, 1},
        {"no player 4 in a game of three", "4", true, 1},
        {"no own cameras", "2", false, 1},
        {"no switch offline", nullptr, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(3);
        // Player 3's flag is taken from the name of the case: only a name containing "down" sets
        // it, so renaming a case can change what it tests.
        set_player_down(2, std::string(c.name).find("down") != std::string::npos);
        set_switch("MK_COOP_VIEW", c.view);
        set_switch("MK_COOP_PERCAM", c.percam ? "1" : nullptr);
        coop_take_reset_for_tests();  // MK_COOP_PERCAM is read once
        coop_view_p1cam = coop_view_put = 0;
        coop_view_after();
        EXPECT_EQ(rd32(kCameraWord), c.shown == 1 ? p1_camera_ : cams_[c.shown - 2]);
        EXPECT_EQ(coop_view_put, c.shown == 1 ? 0u : cams_[c.shown - 2]);
    }
}

// Each refusal has one condition broken and the others met: a co-op context open, a camera below
// 0x10000, a mode other than 3. The last call has them all met and shows the camera, so the
// earlier silence came from the conditions and not from the setup.
TEST_F(ShownView, NoViewInAContextOutsideCloneModeOrWithoutHisCamera) {
    set_switch("MK_COOP_PERCAM", "1");
    set_switch("MK_COOP_VIEW", "2");
    plant(2);
    coop_depth = 1;
    coop_view_after();
    EXPECT_EQ(rd32(kCameraWord), p1_camera_);
    coop_depth = 0;
    coop_cam = 0xFFFF;
    coop_view_after();
    EXPECT_EQ(rd32(kCameraWord), p1_camera_);
    coop_cam = cams_[0];
    set_coop_mode(2);
    coop_view_after();
    EXPECT_EQ(rd32(kCameraWord), p1_camera_);
    EXPECT_EQ(coop_view_p1cam, 0u);
    set_coop_mode(3);
    coop_view_after();
    EXPECT_EQ(rd32(kCameraWord), cams_[0]);
}

// --- the scene camera -------------------------------------------------------------

class SceneCamera : public CoopTest {};

TEST_F(SceneCamera, ACutscenePlayerRunningItsCameraOnThePlayScreen) {
    struct Case {
        const char* name;
        uint32_t screen, state;
        bool low_camera;
        uint8_t b18, b19;
        int want;
    } cases[] = {
        {"playing, its camera live", 6, 3, false, 1, 2, 1},
        {"another screen", 8, 3, false, 1, 2, 0},
        {"idle", 6, 1, false, 1, 2, 0},
        {"state 4", 6, 4, false, 1, 2, 0},
        {"its camera below guest memory", 6, 3, true, 1, 2, 0},
        {"byte +0x18 clear", 6, 3, false, 0, 2, 0},
        {"byte +0x19 clear", 6, 3, false, 1, 0, 0},
    };
    const uint32_t camera = guest_ram(0x40);
    for (uint32_t k = 0; k < 4; k++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(k);
            // All four players are zeroed, so only player k can give the answer.
            vavodo_fill(0x1D9900, 0, 4 * 0x3100);
            const uint32_t player = 0x1D9900 + k * 0x3100;
            wr32(kScreen, c.screen);
            wr32(player + 0x90, c.state);
            wr32(player + 0x84, c.low_camera ? 0xFFFF : camera);
            wr8(camera + 0x18, c.b18);
            wr8(camera + 0x19, c.b19);
            EXPECT_EQ(coop_scene_cam(), c.want);
        }
    }
    // The lowest camera address that counts.
    const uint32_t low = 0x10000;
    wr8(low + 0x18, 1);
    wr8(low + 0x19, 1);
    // The loop ended on a case that must give 0, so the 1 expected below can come only from this
    // player and the camera at 0x10000.
    wr32(0x1D9900 + 0x84, low);
    wr32(0x1D9900 + 0x90, 3);
    wr32(kScreen, 6);
    EXPECT_EQ(coop_scene_cam(), 1);
    vavodo_fill(low, 0, 0x20);
}

}  // namespace VAVODO_TEST_FILE
