// The shield hunt of shield mode: the compass banner with the camera's
// forward and without a camera (+y), its wait for a banner that still shows,
// the pick-up within 1.8 (player 1 first, a downed player never), the game's
// pickup step only on a shield still active, the banner, log and cue of the
// taking, the test switch that walks player 1 onto it, and the hunt through
// the versus frame over a duel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "sound_bench.h"
#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/versus/vs_frame.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_shield_hunt.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Runs the hunt for a shield lying in the level, with the shield, the camera and the players
// placed by hand, and reads the outcome from vs_carrier, the banner text, the cues and a FakeFn in
// place of the game's pickup step. Everything turns on vs_carrier: at -1 the hunt writes the
// compass and looks for a taker, and once it holds a player's index the hunt does nothing more.
// The earlier tests call vs_shield_hunt() directly; the last two go through vs_frame(), which also
// moves the rounds on.
constexpr uint32_t kPickupStep = 0x0008F700, kActive = 0x3F8;

class VsShieldHunt : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        set_switch("MK_VS_MODE", "1");
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        vs_t = vs_round_t0 = static_cast<uint32_t>(now());
        shield_ = guest_ram(0x400);
        wr32(shield_ + kActive, 2);
        lay(0.0f, 10.0f);
        step_ = std::make_unique<FakeFn>(kPickupStep, 0);
        // Clears the active word of the shield passed in ecx, so after one taking the shield
        // counts as inactive until a test sets the word again.
        step_->body([](const FakeCall& call) { wr32(call.ecx + kActive, 0); });
    }
    void TearDown() override {
        step_.reset();
        DuelBench::TearDown();
    }

    void lay(float x, float y) {
        vs_shield = shield_;
        vs_sh_x = x, vs_sh_y = y;
        // No carrier: this is what puts the shield back on the hunt, so a test that wants a
        // carrier has to set him after calling this.
        vs_carrier = -1;
    }
    // The camera looking along (fx, fy).
    void look(float fx, float fy) {
        // The eye stays at the origin, so the point looked at is itself the forward vector, of
        // whatever length the test gives.
        wrf(camera_ + kCamEye, 0.0f);
        wrf(camera_ + kCamEye + 4, 0.0f);
        wrf(camera_ + kCamLook, fx);
        wrf(camera_ + kCamLook + 4, fy);
    }
    static std::string banner() { return vs_text; }
    // Whether the cue `name` was asked for since the cue table was last emptied.
    static int wavs(const char* name) {
        int n = 0;
        for (const std::string& cue : cues_asked()) n += cue == name;
        return n;
    }

    uint32_t shield_ = 0;
    std::unique_ptr<FakeFn> step_;
};

TEST_F(VsShieldHunt, TheCompassNamesTheDistanceAndTheDirectionSeenFromTheCamera) {
    struct Case {
        const char* name;
        bool camera;
        float fx, fy, x, y;
        const char* expect;
    };
    // The players stand at (-5, 0) and (5, 0): their midpoint is the origin.
    const Case cases[] = {
        {"ahead along +y", true, 0.0f, 3.0f, 0.0f, 10.0f, "FIND THE SHIELD: 10 AHEAD"},
        {"behind", true, 0.0f, 3.0f, 0.0f, -10.0f, "FIND THE SHIELD: 10 BEHIND"},
        {"to the right", true, 0.0f, 3.0f, 10.0f, 0.0f, "FIND THE SHIELD: 10 TO THE RIGHT"},
        {"to the left", true, 0.0f, 3.0f, -10.0f, 0.0f, "FIND THE SHIELD: 10 TO THE LEFT"},
        {"the camera along +x: ahead", true, 2.0f, 0.0f, 10.0f, 0.0f, "FIND THE SHIELD: 10 AHEAD"},
        {"the camera along +x: right", true, 2.0f, 0.0f, 0.0f, -10.0f, "FIND THE SHIELD: 10 TO THE RIGHT"},
        {"just past 0.7 of ahead", true, 0.0f, 1.0f, 7.0f, 7.2f, "FIND THE SHIELD: 10 AHEAD"},
        {"just short of 0.7: the side", true, 0.0f, 1.0f, 7.2f, 7.0f, "FIND THE SHIELD: 10 TO THE RIGHT"},
        {"rounded half up", true, 0.0f, 1.0f, 0.0f, 7.5f, "FIND THE SHIELD: 8 AHEAD"},
        {"a camera without a direction: no word", true, 0.0f, 0.0f, 0.0f, 7.4f, "FIND THE SHIELD: 7 "},
        {"no camera: +y is forward", false, 0.0f, 0.0f, 0.0f, -7.6f, "FIND THE SHIELD: 8 BEHIND"},
        {"no camera, to the left", false, 0.0f, 0.0f, -9.0f, 0.0f, "FIND THE SHIELD: 9 TO THE LEFT"},
    };
    // The word depends on how much of the direction runs along forward. For (7, 7.2) that is 7.2 /
    // 10.04 = 0.717, above 0.7, so ahead; for (7.2, 7) it is 0.697, so the side is named. With the
    // camera along +x, (0, -10) lies to the right. Forward vectors of length 2 and 3 must give the
    // same words as unit ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kCameraWord, c.camera ? camera_ : 0u);
        look(c.fx, c.fy);
        lay(c.x, c.y);
        // The compass does not write over a banner whose time is still running, so the one from
        // the row before is ended first.
        vs_banner_until = 0;
        LogLines log;
        vs_shield_hunt();
        EXPECT_EQ(banner(), c.expect);
        EXPECT_EQ(mk_vs_banner(), std::string(c.expect)) << "shown";
        EXPECT_EQ(vs_banner_until, static_cast<uint32_t>(now()) + 300);
        EXPECT_EQ(log.text().find("FIND THE SHIELD"), std::string::npos) << "the compass writes no log line";
        EXPECT_EQ(vs_carrier, -1);
    }
    wr32(kCameraWord, camera_);
}

TEST_F(VsShieldHunt, TheCompassWaitsForTheBannerAndRefreshesEvery300Ms) {
    look(0.0f, 1.0f);
    vs_say("FIGHT!", 1000);
    vs_shield_hunt();
    EXPECT_EQ(banner(), "FIGHT!");
    now() += 999;
    vs_shield_hunt();
    EXPECT_EQ(banner(), "FIGHT!") << "one ms before it expires";
    now() += 1;
    vs_shield_hunt();
    EXPECT_EQ(banner(), "FIND THE SHIELD: 10 AHEAD");
    // The players' midpoint moves from (0, 0) to (0, 2.5), which leaves 7.5 to the shield, rounded
    // up to 8.
    place(p1_, -5.0f, 5.0f, 0.0f);
    // The compass text lasts 300 ms, so at 299 the new distance must not appear yet.
    now() += 299;
    vs_shield_hunt();
    EXPECT_EQ(banner(), "FIND THE SHIELD: 10 AHEAD") << "still shown";
    now() += 1;
    vs_shield_hunt();
    EXPECT_EQ(banner(), "FIND THE SHIELD: 8 AHEAD");
}

TEST_F(VsShieldHunt, ThePlayerWithin18TakesTheShieldPlayer1FirstADownedPlayerNever) {
    struct Case {
        const char* name;
        float x1, x2;  // the players' x; the shield lies at the origin
        int down;      // the player down (0, 1) or -1
        int carrier;
    };
    // 1.8 itself is within reach and 1.81 is not. With both equally near, player 1 takes it; a
    // downed player is passed over, so player 2 can take the shield from beside him.
    const Case cases[] = {
        {"both on it: player 1", 0.5f, -0.5f, -1, 0},
        {"player 2 at 1.8", 4.0f, 1.8f, -1, 1},
        {"player 2 just past 1.8", 4.0f, 1.81f, -1, -1},
        {"player 1 down on it: player 2", 0.0f, 1.0f, 0, 1},
        {"player 1 down on it alone", 0.0f, 5.0f, 0, -1},
        {"player 2 down on it", 5.0f, 0.0f, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay(0.0f, 0.0f);
        // The fake step cleared this word when an earlier row took the shield; left at 0, the step
        // would not be called and its count would be wrong.
        wr32(shield_ + kActive, 2);
        step_->calls.clear();
        vs_cues_reset_for_tests();
        place(p1_, c.x1, 0.0f, 0.0f);
        place(p2_, c.x2, 0.0f, 0.0f);
        coop_down[0] = c.down == 0;
        coop_down[1] = c.down == 1;
        LogLines log;
        vs_shield_hunt();
        EXPECT_EQ(vs_carrier, c.carrier);
        if (c.carrier < 0) {
            EXPECT_EQ(step_->count(), 0u);
            EXPECT_EQ(wavs("fight.wav"), 0);
            continue;
        }
        const std::string taken = "PLAYER " + std::to_string(c.carrier + 1) + " HAS THE SHIELD!";
        ASSERT_EQ(step_->count(), 1u);
        EXPECT_EQ(step_->recorded()[0].ecx, shield_);
        EXPECT_EQ(banner(), taken);
        EXPECT_EQ(vs_banner_until, static_cast<uint32_t>(now()) + 2500);
        EXPECT_TRUE(log.has("[VS] " + taken + "\n")) << log.text();
        EXPECT_EQ(wavs("fight.wav"), 1);
    }
    coop_down[0] = coop_down[1] = 0;
}

TEST_F(VsShieldHunt, AShieldNoLongerActiveIsTakenWithoutThePickupStep) {
    wr32(shield_ + kActive, 0);
    // Player 1 stands right on the shield, so he becomes the carrier, but the game's pickup step
    // must not run on a shield that is no longer active.
    place(p1_, 0.0f, 10.0f, 0.0f);
    vs_shield_hunt();
    EXPECT_EQ(vs_carrier, 0);
    EXPECT_EQ(step_->count(), 0u);
}

TEST_F(VsShieldHunt, NothingHappensOutsideAHuntOfAFoughtRound) {
    struct Case {
        const char* name;
        const char* mode;
        int state, carrier;
        bool shield;
    };
    const Case cases[] = {
        {"not shield mode", nullptr, 0, -1, true},
        {"between rounds", "1", 1, -1, true},
        {"the countdown", "1", 3, -1, true},
        {"the shield carried", "1", 0, 1, true},
        {"no shield laid", "1", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_VS_MODE", c.mode);
        vs_state = c.state;
        lay(0.0f, 10.0f);
        vs_carrier = c.carrier;
        if (!c.shield) vs_shield = 0;
        // Player 1 stands on the shield, so in each row only the one unmet condition can stop the
        // taking.
        place(p1_, 0.0f, 10.0f, 0.0f);
        vs_text[0] = 0;
        vs_banner_until = 0;
        vs_shield_hunt();
        EXPECT_EQ(vs_carrier, c.carrier);
        EXPECT_EQ(banner(), "");
        EXPECT_EQ(step_->count(), 0u);
    }
}

TEST_F(VsShieldHunt, TheTestSwitchPutsPlayer1OnTheShieldAfter3000Ms) {
    set_switch("MK_VS_SHIELDTEST", "1");
    now() += 3000;
    // The switch waits for more than 3000 ms on the round clock, so at exactly 3000 player 1 is
    // still in his own place, about 11.2 from the shield.
    vs_shield_hunt();
    EXPECT_EQ(vs_carrier, -1) << "3000 ms after \"FIGHT!\"";
    now() += 1;
    vs_shield_hunt();
    EXPECT_EQ(vs_carrier, 0);
    EXPECT_EQ(rdf(p1_ + 0xF0), 0.0f);
    EXPECT_EQ(rdf(p1_ + 0xF4), 10.0f);
}

TEST_F(VsShieldHunt, ThroughTheVersusFrameTheTakersBannerStaysUntilItExpires) {
    look(0.0f, 1.0f);
    vs_frame();
    EXPECT_EQ(banner(), "FIND THE SHIELD: 10 AHEAD");
    place(p2_, 0.0f, 9.0f, 0.0f);
    vs_frame();
    EXPECT_EQ(vs_carrier, 1);
    EXPECT_EQ(banner(), "PLAYER 2 HAS THE SHIELD!");
    // Ten steps of 200 ms stay under the 2500 ms of the taker's banner, so its text is still due
    // at the end.
    for (int i = 0; i < 10; i++) {
        now() += 200;
        vs_frame();
    }
    EXPECT_EQ(banner(), "PLAYER 2 HAS THE SHIELD!") << "the compass stops once the shield is carried";
    EXPECT_EQ(vs_carrier, 1);
}

// Rounds through the versus frame: the carrier keeps the shield over a round
// he wins; when he loses one the next round start lays it again.
TEST_F(VsShieldHunt, TheCarrierKeepsTheShieldUntilHeLosesARound) {
    // Ends the round by setting the loser's health to 0 and runs frames through state 1 to the
    // countdown, state 3. The limit of 2000 frames turns a round that does not end into a failed
    // check instead of a hang. Health and the down marks are set back for the next round.
    const auto round_over_and_next = [this](uint32_t loser) {
        set_health(loser, 0);
        for (int i = 0; i < 2000 && vs_state == 0; i++) frame();
        EXPECT_EQ(vs_state, 1);
        for (int i = 0; i < 2000 && vs_state == 1; i++) frame();
        EXPECT_EQ(vs_state, 3) << "the next round's countdown";
        set_health(p1_, 100);
        set_health(p2_, 100);
        coop_down[0] = coop_down[1] = 0;
    };
    look(0.0f, 1.0f);
    place(p2_, 0.0f, 10.0f, 0.0f);
    vs_frame();
    ASSERT_EQ(vs_carrier, 1);
    {
        LogLines log;  // the round start lays the shield with a line of its own
        round_over_and_next(p1_);
        EXPECT_EQ(vs_score[1], 2) << "a round won by the carrier";
        EXPECT_EQ(vs_carrier, 1);
        EXPECT_EQ(count_of(log.text(), "the shield is at"), 0u) << "the shield stays with him";
    }
    // Skips the countdown, so that the second round is fought at once.
    vs_state = 0;
    {
        LogLines log;
        round_over_and_next(p2_);
        EXPECT_EQ(vs_carrier, -1);
        EXPECT_EQ(count_of(log.text(), "the shield is at"), 1u) << "laid again";
    }
}

}  // namespace VAVODO_TEST_FILE
