// The placement step of an extra player: each rule that puts him beside
// player 1 as a script of positions over the test clock on a planted
// pathmap (when it fires, what keeps it from firing), the versus stop, the
// host's call, and the write: three frames (four after the take-over), the
// target found once, every copy of the position and the set-position method.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/placement.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/net/lockstep.h"
#include "placement_bench.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The clock step of one frame() call. Waits are checked as windows a few frames wide, since a rule
// can act only when a frame falls past its limit.
constexpr int kFrameMs = kPlaceFrameMs;

// Adds a recorder for the set-position method to the bench, so a test can tell when the extra
// player was written and how often.
class CoopPlacement : public CoopPlaceBench {
protected:
    void SetUp() override {
        CoopPlaceBench::SetUp();
        setpos_ = std::make_unique<FakeFn>(0, 12);
        // The log keeps calls whose this pointer (ecx) is c_, so placing another character doesn't
        // show in writes_at_. setpos_->count() counts every call.
        setpos_->body([this](const FakeCall& c) {
            if (c.ecx == c_) writes_at_.push_back(elapsed_);
        });
        // The method is reached through the vtable slot at 0x28 of the hero class, so the fake has
        // to be planted there before the first frame.
        FakeVtable(kHeroClass).slot(0x28, *setpos_);
    }
    // The time (ms from the script's start) of the first write, -1 none.
    int first_write() const { return writes_at_.empty() ? -1 : writes_at_.front(); }

    std::unique_ptr<FakeFn> setpos_;
    // Script times in ms, one per write, in call order. The size is the number of frames written,
    // the front the moment a rule fired.
    std::vector<int> writes_at_;
};

// --- the rules, one script each ----------------------------------------------------

class CoopPlacementScript;
// A named script run as one test. The name becomes part of the test's name, and as a bare pointer
// it must outlive the run.
struct PlaceScript {
    const char* name;
    std::function<void(CoopPlacementScript&)> script;
};
// The scripts are plain lambdas in a table, not members, so the fixture's protected helpers are
// made public here for them.
class CoopPlacementScript : public CoopPlacement, public testing::WithParamInterface<PlaceScript> {
public:
    using CoopPlacement::at;
    using CoopPlacement::first_write;
    using CoopPlacement::run_ms;
    using CoopPlacement::scene;
    using CoopPlacement::set_switch;
    using CoopPlacement::stick;
    uint32_t p1() const { return p1_; }
    uint32_t c() const { return c_; }
    PathmapPlanter& pm() { return *pm_; }
    void frame_now() { frame(); }
    float distance() const { return plane_distance(); }
    // Player 1 on a pathmap of his own (index 10) 21 units off, the extra
    // player 0.5 from his own pathmap's +x edge inside player 1's box,
    // pushing the stick by 0.16: past the edge fix's 0.09, not the stuck rule's 0.25.
    std::unique_ptr<PathmapPlanter> held_at_the_edge() {
        // The caller has to keep the returned planter for the length of his script, as it owns the
        // second pathmap.
        PathmapPlan other;
        other.index = 10;
        other.minx = 20.0f;
        auto b = std::make_unique<PathmapPlanter>(other);
        pm_->stand(c_, 23, 10);
        // The stand call puts him on cell 23 and gives him pathmap 9. This line then shifts his x
        // to 26.0 and leaves his y as it was.
        at(c_, 26.0f, rdf(c_ + 0xF4), 0.0f);
        b->stand(p1_, 2, 10);
        // The rules compare the squared length of the stick: 0.4 * 0.4 = 0.16.
        stick(0.4f, 0.0f);
        return b;
    }
    // A cutscene begun with his offset from player 1 known.
    void scene_with_offset(float ox, float oy) {
        // The offset counts only while place_off_ok is set, and it goes in before the scene begins
        // so that the scene's first frame already finds it.
        coop_place_state.place_off_ok = 1;
        coop_place_state.place_ox = ox;
        coop_place_state.place_oy = oy;
        scene(true);
        frame();
    }
    // 200 ms of cutscene, then play again.
    void after_a_scene() {
        // The end of a scene arms the start-of-play check, so scripts call this after setting the
        // positions that the check is to judge.
        scene(true);
        run_ms(200);
        scene(false);
    }
    int elapsed() const { return elapsed_; }
    const std::vector<int>& writes() const { return writes_at_; }
};

TEST_P(CoopPlacementScript, Runs) { GetParam().script(*this); }

// A write time "a little over" `ms` after the condition began.
void expect_written_after(CoopPlacementScript& t, int ms) {
    // The lower bound is strict, so a rule firing exactly at its limit fails. With 16 ms frames a
    // wait of 1000 must end in 1001 to 1064 ms.
    EXPECT_GT(t.first_write(), ms);
    EXPECT_LE(t.first_write(), ms + 3 * kFrameMs + kFrameMs);
}

const PlaceScript kScripts[] = {
    {"FallOf13PlacedAfterALittleOverASecond",
     [](CoopPlacementScript& t) {
         // Player 1 stands at z 0, so -13 is a fall of 13 units. The next script shows that 12 is
         // still allowed.
         t.at(t.c(), rdf(t.c() + 0xF0), rdf(t.c() + 0xF4), -13.0f);
         // 1500 ms leaves room after the write at about a second to see that the placement ends at
         // three writes and the rule doesn't fire again.
         t.run_ms(1500);
         expect_written_after(t, 1000);
         EXPECT_EQ(t.writes().size(), 3u);
         EXPECT_FLOAT_EQ(rdf(t.c() + 0xF8), 0.0f) << "z of player 1";
     }},
    {"FallOf12NeverPlaced",
     [](CoopPlacementScript& t) {
         t.at(t.c(), rdf(t.c() + 0xF0), rdf(t.c() + 0xF4), -12.0f);
         t.run_ms(3000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"FallHeldByAScene",
     [](CoopPlacementScript& t) {
         t.at(t.c(), rdf(t.c() + 0xF0), rdf(t.c() + 0xF4), -13.0f);
         t.run_ms(800);
         t.scene(true);
         t.run_ms(100);
         t.scene(false);
         // Time in play adds up to 800 + 900 = 1700 ms, enough to fire if the timer were only
         // paused. The last 900 ms alone are short of the second.
         t.run_ms(900);
         EXPECT_EQ(t.first_write(), -1) << "the timer starts over after the scene";
     }},
    {"EdgeFixGivesPlayer1sPathmapThenPlaces",
     [](CoopPlacementScript& t) {
         const auto b = t.held_at_the_edge();
         // The wait has two stages of 1.5 s: the first gives him player 1's pathmap (9 becomes 10)
         // without moving him, and the second, with the stick still pushed, places him.
         t.run_ms(1500);
         EXPECT_EQ(rd32(t.c() + 0x2EC), 9u) << "not yet 1.5 s";
         t.run_ms(3 * kFrameMs);
         EXPECT_EQ(rd32(t.c() + 0x2EC), 10u);
         EXPECT_EQ(t.first_write(), -1);
         t.run_ms(1600);
         // Twice 1500 ms. The upper bound is wider than for the other rules because both stages
         // may each overrun by some frames.
         EXPECT_GT(t.first_write(), 3000);
         EXPECT_LE(t.first_write(), 3000 + 6 * kFrameMs);
     }},
    {"EdgeFixResetByReleasingTheStick",
     [](CoopPlacementScript& t) {
         const auto b = t.held_at_the_edge();
         t.run_ms(1600);
         ASSERT_EQ(rd32(t.c() + 0x2EC), 10u);
         // The squared length is now 0.09, which is not past the limit, so the second stage
         // doesn't complete even in twice its time.
         t.stick(0.3f, 0.0f);  // 0.09: released
         t.run_ms(3000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"Player1sTwentyUnitTeleportFollowedInTheSameCall",
     [](CoopPlacementScript& t) {
         // The jump is measured between two frames, so player 1 needs some frames at his old place
         // first.
         t.run_ms(100);
         LogLines log;
         // Cell 10 to cell 20 at two units a cell: x goes from -0.5 to 19.5, the 20.0 units in the
         // log line.
         t.pm().stand(t.p1(), 20, 10);
         t.frame_now();
         // Equal times mean no delay: the write comes in the very call that sees the jump.
         EXPECT_EQ(t.first_write(), t.elapsed());
         EXPECT_LT(t.distance(), 5.0f);
         EXPECT_TRUE(log.has("[COOP2] player 1 moved 20.0 units in a frame (to 19.5 7.8 0.0, in play, pathmap 9): "
                             "player 2 with him\n"))
             << log.text();
     }},
    {"Player1sTeleportDuringAPlacementRestartsItWithAFreshTarget",
     [](CoopPlacementScript& t) {
         t.run_ms(100);
         // Setting the frame count is how a placement is requested, and each write takes one off
         // it.
         coop_place_frames = 3;
         t.frame_now();  // the first write, beside his old spot
         const float old_x = rdf(t.c() + 0xF0);
         t.pm().stand(t.p1(), 20, 10);
         t.frame_now();
         // Player 1 went 20 units, so a write that reused the first target would leave x at old_x
         // and fail here.
         EXPECT_GT(rdf(t.c() + 0xF0), old_x + 15.0f);
         EXPECT_LT(t.distance(), 5.0f);
         t.run_ms(10 * kFrameMs);
         // The jump sets the count back to three: 1 + 3 = 4 writes. Carrying on with the old count
         // would give 3.
         EXPECT_EQ(t.writes().size(), 4u) << "one of the first placement, three of the new one";
     }},
    {"TeleportOffThePathmapsWaitsThenPlacesAtNineUnits",
     [](CoopPlacementScript& t) {
         t.run_ms(100);
         // The index must be bad before he is moved, so that the frame which sees the jump also
         // finds him without a pathmap.
         wr32(t.p1() + 0x2EC, 200);  // no pathmap there
         t.at(t.p1(), 19.5f, 7.75f, 0.0f);
         t.run_ms(400);
         EXPECT_EQ(t.first_write(), -1);
         // Player 1's pathmap back where he stands, player 2 9 units off.
         t.at(t.c(), 19.5f - 9.0f, 7.75f, 0.0f);
         // Being 9 units off is not enough by itself: nothing is written until player 1 has a
         // pathmap, and then it comes in the next call.
         t.run_ms(100);
         LogLines log;
         t.pm().put_on(t.p1());
         t.frame_now();
         EXPECT_EQ(t.first_write(), t.elapsed());
         EXPECT_TRUE(log.has("[COOP2] player 1's pathmap now there: player 2 (9.0 units off) put on the path "
                             "beside him\n"))
             << log.text();
     }},
    {"TeleportOffThePathmapsThenFiveUnitsAwayStaysPut",
     [](CoopPlacementScript& t) {
         t.run_ms(100);
         wr32(t.p1() + 0x2EC, 200);
         t.at(t.p1(), 19.5f, 7.75f, 0.0f);
         t.run_ms(400);
         t.at(t.c(), 19.5f - 5.0f, 7.75f, 0.0f);
         t.pm().put_on(t.p1());
         t.run_ms(600);
         EXPECT_EQ(t.first_write(), -1);
         // The wait is over as well, not just held back: at 5 units he is near enough, so the
         // pending state is cleared and can't fire later.
         EXPECT_EQ(coop_place_state.place_nopm, 0);
     }},
    {"CutsceneFollowKeepsHisOffsetFromWalkingPlayer1",
     [](CoopPlacementScript& t) {
         t.scene_with_offset(3.0f, -1.0f);
         LogLines log;
         for (int i = 1; i <= 5; i++) {
             // On the first step player 1 is at -1.5, so with the offset 3 and -1 player 2 belongs
             // at 1.5 and 6.75. His z is taken from player 1 without an offset.
             t.at(t.p1(), -0.5f - 1.0f * static_cast<float>(i), 7.75f, 0.25f * static_cast<float>(i));
             t.frame_now();
             EXPECT_FLOAT_EQ(rdf(t.c() + 0xF0), -0.5f - 1.0f * static_cast<float>(i) + 3.0f);
             EXPECT_FLOAT_EQ(rdf(t.c() + 0xF4), 6.75f);
             EXPECT_FLOAT_EQ(rdf(t.c() + 0xF8), 0.25f * static_cast<float>(i));
             // The copy at 0x90 must follow in the same frame as the position at 0xF0.
             EXPECT_FLOAT_EQ(rdf(t.c() + 0x90), rdf(t.c() + 0xF0));
             EXPECT_FLOAT_EQ(rdf(t.c() + 0x98), rdf(t.c() + 0xF8));
         }
         // The follow writes the position words directly and doesn't go through the set-position
         // method, so this log stays empty.
         EXPECT_EQ(t.first_write(), -1);
         EXPECT_EQ(count_of(log.text(), "[COOP2] cutscene: player 1 walking"), 1u) << "once a second";
         EXPECT_TRUE(log.has("[COOP2] cutscene: player 1 walking (-1.5 7.8), player 2 with him at 1.5 6.8\n"))
             << log.text();
     }},
    {"CutsceneFollowLooksForAnotherTargetOffWalkableGround",
     [](CoopPlacementScript& t) {
         t.pm().cell(12, 10, 1);  // where his offset puts him after player 1's step
         t.scene_with_offset(3.0f, 0.0f);
         // 0.5 + 3.0 = 3.5 is the middle of cell 12, the one just blocked.
         t.at(t.p1(), 0.5f, 7.75f, 0.0f);
         t.frame_now();
         const float x = rdf(t.c() + 0xF0), y = rdf(t.c() + 0xF4);
         EXPECT_FALSE(x == 3.5f && y == 7.75f) << "not on the blocked cell";
         // The offset is replaced by that of the spot found, so later frames follow from there and
         // don't aim at the old offset again.
         EXPECT_FLOAT_EQ(coop_place_state.place_ox, x - 0.5f);
         EXPECT_FLOAT_EQ(coop_place_state.place_oy, y - 7.75f);
     }},
    {"NoCutsceneFollowWithoutAnOffset",
     [](CoopPlacementScript& t) {
         t.scene(true);
         t.frame_now();
         t.at(t.p1(), -1.5f, 7.75f, 0.0f);
         t.frame_now();
         // 3.5 is where the bench first put him. Player 1's step of one unit leaves him there, as
         // place_off_ok was not set.
         EXPECT_FLOAT_EQ(rdf(t.c() + 0xF0), 3.5f);
     }},
    {"StartOfPlayFiveUnitsOnClearCellsLeftThere",
     [](CoopPlacementScript& t) {
         // Cell 12 is at x 3.5, four units from player 1 at -0.5, and the extra unit makes five.
         t.pm().stand(t.c(), 12, 10);
         t.at(t.c(), rdf(t.c() + 0xF0) + 1.0f, rdf(t.c() + 0xF4), 0.0f);  // 5 units
         t.after_a_scene();
         LogLines log;
         t.run_ms(400);
         EXPECT_EQ(t.first_write(), -1);
         EXPECT_TRUE(log.has("[COOP2] start of play: player 2 5.0 units from player 1, left there\n")) << log.text();
     }},
    {"StartOfPlayNineUnitsPlaced",
     [](CoopPlacementScript& t) {
         // Cell 14 is at x 7.5. With one unit more he is at 8.5, nine from player 1.
         t.pm().stand(t.c(), 14, 10);
         t.at(t.c(), rdf(t.c() + 0xF0) + 1.0f, rdf(t.c() + 0xF4), 0.0f);  // 9 units
         t.after_a_scene();
         const int play = t.elapsed();
         t.run_ms(400);
         // The check waits for 300 ms of play, counted from the end of the scene and not from the
         // start of the script.
         EXPECT_GT(t.first_write(), play + 300);
         EXPECT_LE(t.first_write(), play + 300 + 2 * kFrameMs);
     }},
    {"StartOfPlayClassTwoInTheBlockPlaced",
     [](CoopPlacementScript& t) {
         t.pm().stand(t.c(), 12, 10);
         // His own cell stays clear and he is only four units off, so it is the diagonal
         // neighbour's class that gets him placed.
         t.pm().cell(13, 11, 2);
         t.after_a_scene();
         LogLines log;
         t.run_ms(400);
         EXPECT_NE(t.first_write(), -1);
         EXPECT_TRUE(log.has("units from player 1, not on a clear walkable cell, put beside him\n")) << log.text();
     }},
    {"StartOfPlayClassInTheOverrideLayerCounts",
     [](CoopPlacementScript& t) {
         t.pm().stand(t.c(), 12, 10);
         // The opposite diagonal neighbour, this time changed in the override layer while the base
         // cell is left alone: the check has to read both.
         t.pm().override_cell(11, 9, 2);
         t.after_a_scene();
         t.run_ms(400);
         EXPECT_NE(t.first_write(), -1);
     }},
    {"StartOfPlayTimerStopsWhileAPlacementRuns",
     [](CoopPlacementScript& t) {
         t.pm().stand(t.c(), 12, 10);
         t.after_a_scene();
         t.run_ms(200);
         // A placement of 160 ms and its last writes: the timer starts over after it.
         for (int f = 0; f < 10; f++) {
             // Refilling the count before each frame keeps the placement from ending. With the 200
             // ms before it, 360 ms have passed, enough to judge if the timer had kept running.
             coop_place_frames = 3;
             t.frame_now();
         }
         while (coop_place_frames > 0) t.frame_now();
         const int idle = t.elapsed();
         ASSERT_EQ(coop_start_place, 1) << "not judged during the placement";
         int judged = -1;  // the check disarms itself when it judges
         for (int ms = 0; ms < 500 && judged < 0; ms += kFrameMs) {
             t.frame_now();
             if (coop_start_place == 0) judged = t.elapsed();
         }
         // If the check never judges, judged stays -1 and fails here.
         EXPECT_GT(judged, idle + 300);
         EXPECT_LE(judged, idle + 300 + 2 * kFrameMs);
     }},
    {"StartOfPlayArmedByAMovie",
     [](CoopPlacementScript& t) {
         t.pm().stand(t.c(), 14, 10);
         t.at(t.c(), rdf(t.c() + 0xF0) + 1.0f, rdf(t.c() + 0xF4), 0.0f);
         g_movie_handle = 1;
         t.run_ms(100);
         // A movie arms the check just as a scene does, and it stays armed until play has run for
         // its wait.
         EXPECT_EQ(coop_start_place, 1);
         g_movie_handle = 0;
         t.run_ms(400);
         EXPECT_NE(t.first_write(), -1);
     }},
    {"CatchUpBeyond42Units",
     [](CoopPlacementScript& t) {
         // Both are at y 7.75, so the distance is the x difference alone. 42.1 here and 41.9 in
         // the next script enclose the limit.
         t.at(t.c(), -0.5f + 42.1f, 7.75f, 0.0f);
         t.run_ms(700);
         expect_written_after(t, 500);
         EXPECT_LT(t.distance(), 5.0f);
     }},
    {"NoCatchUpAt41Units",
     [](CoopPlacementScript& t) {
         t.at(t.c(), -0.5f + 41.9f, 7.75f, 0.0f);
         t.run_ms(2000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"NoDistanceCatchUpWithTeleportOff",
     [](CoopPlacementScript& t) {
         t.set_switch("MK_COOP_TELEPORT", "0");
         t.at(t.c(), -0.5f + 60.0f, 7.75f, 0.0f);
         t.run_ms(2000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"CatchUpSixteenBelowWithTeleportOff",
     [](CoopPlacementScript& t) {
         t.set_switch("MK_COOP_TELEPORT", "0");
         // The switch turns off the distance part of the catch-up but not the height part. The
         // fall rule needs a full second, so a write within 700 ms must be the catch-up's.
         t.at(t.c(), rdf(t.c() + 0xF0), rdf(t.c() + 0xF4), -16.0f);
         t.run_ms(700);
         expect_written_after(t, 500);
     }},
    {"NoCatchUpWithPerPlayerCameras",
     [](CoopPlacementScript& t) {
         t.set_switch("MK_COOP_PERCAM", "1");
         t.at(t.c(), -0.5f + 60.0f, 7.75f, 0.0f);
         t.run_ms(2000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"NoCatchUpWhilePlayer1IsOffThePathmaps",
     [](CoopPlacementScript& t) {
         wr32(t.p1() + 0x2EC, 200);
         t.at(t.c(), -0.5f + 60.0f, 7.75f, 0.0f);
         t.run_ms(2000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"StuckPushingInPlaceSevenUnitsAway",
     [](CoopPlacementScript& t) {
         t.at(t.c(), -0.5f + 7.0f, 7.75f, 0.0f);
         // 0.6 squared is 0.36, past the 0.25 limit. Nothing moves him in the bench, so he counts
         // as pushing in place.
         t.stick(0.0f, 0.6f);
         t.run_ms(2300);
         expect_written_after(t, 2000);
     }},
    {"NotStuckWithinSixUnits",
     [](CoopPlacementScript& t) {
         t.at(t.c(), -0.5f + 5.9f, 7.75f, 0.0f);
         t.stick(0.0f, 0.6f);
         t.run_ms(3000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"NotStuckWithTheStickAtHalf",
     [](CoopPlacementScript& t) {
         t.at(t.c(), -0.5f + 7.0f, 7.75f, 0.0f);
         t.stick(0.0f, 0.5f);  // 0.25: not past it
         t.run_ms(3000);
         EXPECT_EQ(t.first_write(), -1);
     }},
    {"HostsCallPlacesAndClearsHisBitAlone",
     [](CoopPlacementScript& t) {
         // One bit for each slot: 7 - 1 = 6 shows that slot 0 took its own bit and left the two
         // others for their slots.
         mk_net_bring_mask = 7;
         t.frame_now();
         EXPECT_EQ(t.first_write(), kFrameMs);
         EXPECT_EQ(mk_net_bring_mask, 6);
     }},
    {"HostsCallDuringAPlacementIsConsumed",
     [](CoopPlacementScript& t) {
         coop_place_frames = 3;
         t.frame_now();
         mk_net_bring_mask = 1;
         t.run_ms(10 * kFrameMs);
         EXPECT_EQ(mk_net_bring_mask, 0);
         // The call is taken off the mask but doesn't restart the running placement, which would
         // have made 1 + 3 = 4 writes.
         EXPECT_EQ(t.writes().size(), 3u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Rules, CoopPlacementScript, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<PlaceScript>& i) { return std::string(i.param.name); });

// --- the rules' switches: each script acts without its switch, not with it ----------

struct RuleSwitch {
    const char* name;
    std::function<void(CoopPlacementScript&)> script;
    // Tells whether the behaviour that the switch turns off was seen. It is read after the script,
    // so the script must run long enough for it.
    std::function<bool(CoopPlacementScript&)> acted;
};
bool placed(CoopPlacementScript& t) { return t.first_write() != -1; }
const RuleSwitch kRuleSwitches[] = {
    // The start-of-play check of a player 9 units off.
    {"MK_COOP_NOSTARTPLACE",
     [](CoopPlacementScript& t) {
         t.pm().stand(t.c(), 14, 10);
         t.at(t.c(), rdf(t.c() + 0xF0) + 1.0f, rdf(t.c() + 0xF4), 0.0f);
         t.after_a_scene();
         t.run_ms(400);
     },
     placed},
    // The catch-up beyond 42 units.
    {"MK_COOP_NOCATCHUP",
     [](CoopPlacementScript& t) {
         t.at(t.c(), -0.5f + 42.1f, 7.75f, 0.0f);
         t.run_ms(700);
     },
     placed},
    // The stuck rule 7 units off.
    {"MK_COOP_NOSTUCKPUT",
     [](CoopPlacementScript& t) {
         t.at(t.c(), -0.5f + 7.0f, 7.75f, 0.0f);
         t.stick(0.0f, 0.6f);
         t.run_ms(2300);
     },
     placed},
    // Player 1's pathmap given at the edge.
    {"MK_COOP_NOEDGEFIX",
     [](CoopPlacementScript& t) {
         const auto b = t.held_at_the_edge();
         // Long enough for the pathmap to be given but well short of the second 1.5 s, so the
         // pathmap index is what is judged.
         t.run_ms(1500 + 3 * kFrameMs);
     },
     [](CoopPlacementScript& t) { return rd32(t.c() + 0x2EC) == 10u; }},
    // The cutscene follow at his offset.
    {"MK_COOP_NOSCENEFOLLOW",
     [](CoopPlacementScript& t) {
         // Player 1 then goes to -2.5, so the follow puts him at -2.5 + 3.0 = 0.5. Without it he
         // stays where he was.
         t.scene_with_offset(3.0f, -1.0f);
         t.at(t.p1(), -2.5f, 7.75f, 0.0f);
         t.frame_now();
     },
     [](CoopPlacementScript& t) { return rdf(t.c() + 0xF0) == 0.5f; }},
    // No placement after player 1's jump onto no pathmap.
    {"MK_COOP_OLDNOPMJUMP",
     [](CoopPlacementScript& t) {
         t.run_ms(100);
         wr32(t.p1() + 0x2EC, 200);
         t.at(t.p1(), 19.5f, 7.75f, 0.0f);
         t.run_ms(400);
     },
     [](CoopPlacementScript& t) { return !placed(t); }},
};
// Two scripts a switch: the rule acts without it and not with it.
std::vector<PlaceScript> rule_switch_scripts() {
    // PlaceScript keeps bare pointers into these strings. They are static to outlive this
    // function, and all are added before the first c_str(), because a growing vector would move
    // them.
    static std::vector<std::string> names;  // the scripts' names, kept for the run
    if (names.empty())
        for (const RuleSwitch& r : kRuleSwitches)
            for (const char* with : {"_unset", "_set"}) names.push_back(std::string(r.name) + with);
    std::vector<PlaceScript> scripts;
    size_t i = 0;
    for (const RuleSwitch& r : kRuleSwitches)
        for (const bool with : {false, true})
            scripts.push_back({names[i++].c_str(), [r, with](CoopPlacementScript& t) {
                                   // The switch has to be set before the script, which already
                                   // runs frames.
                                   if (with) t.set_switch(r.name, "1");
                                   r.script(t);
                                   EXPECT_EQ(r.acted(t), !with);
                               }});
    return scripts;
}
INSTANTIATE_TEST_SUITE_P(Switches, CoopPlacementScript, testing::ValuesIn(rule_switch_scripts()),
                         [](const testing::TestParamInfo<PlaceScript>& i) { return std::string(i.param.name); });

// --- versus --------------------------------------------------------------------------

TEST_F(CoopPlacement, VersusKeepsEverythingIdle) {
    // Versus clears both requests instead of leaving them pending, and a fall of 20 units held for
    // two seconds doesn't start a placement either.
    set_versus_on(1);
    coop_place_frames = 3;
    coop_start_place = 1;
    at(c_, rdf(c_ + 0xF0), rdf(c_ + 0xF4), -20.0f);
    run_ms(2000);
    EXPECT_EQ(first_write(), -1);
    EXPECT_EQ(coop_place_frames, 0);
    EXPECT_EQ(coop_start_place, 0);
}

TEST_F(CoopPlacement, VersusPlacesWithItsSwitch) {
    set_versus_on(1);
    set_switch("MK_VS_COOPPLACE", "1");
    coop_place_frames = 3;
    frame();
    EXPECT_EQ(first_write(), kFrameMs);
}

// --- the write -------------------------------------------------------------------------

TEST_F(CoopPlacement, APlacementWritesThreeFramesWithTheTargetFoundOnce) {
    LogLines log;
    coop_place_frames = 3;
    // Three frames more than the writes need, so a fourth write or a leftover log line would show.
    run_ms(6 * kFrameMs);
    ASSERT_EQ(setpos_->count(), 3);
    EXPECT_EQ(count_of(log.text(), "[COOP2] place: pathmap 9,"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[COOP2] place: writing "), 3u);
    // Writes come in calls 1, 2 and 3, each read back in the two calls after it: 2 and 3, 3 and 4,
    // 4 and 5. Together that is calls 2 to 5, four lines.
    EXPECT_EQ(count_of(log.text(), "[COOP2] place: next frame reads "), 4u) << "two calls after each write";
    const float x = rdf(c_ + 0xF0), y = rdf(c_ + 0xF4);
    for (const FakeCall& call : setpos_->recorded()) {
        EXPECT_EQ(call.ecx, c_);
        EXPECT_EQ(call.ra, 0x000D19A2u);
        // The arguments are compared as the raw bits of the floats.
        EXPECT_EQ(call.arg(0), vavodo_bits(x));
        EXPECT_EQ(call.arg(1), vavodo_bits(y));
        EXPECT_EQ(call.arg(2), vavodo_bits(0.0f));
    }
    EXPECT_NE(x, pm_->x_of(12)) << "moved onto a target beside player 1";
    const uint32_t brain = rd32(c_ + 0x494);
    // The last triple is in another object, reached through the pointer at 0x494. The copies are
    // compared exactly, as they must hold the same value as 0xF0.
    for (uint32_t at : {c_ + 0x140, c_ + 0x130, c_ + 0x090, c_ + 0x628, brain + 0xE8}) {
        EXPECT_EQ(rdf(at), x) << std::hex << at - c_;
        EXPECT_EQ(rdf(at + 4), y) << std::hex << at - c_;
        EXPECT_EQ(rdf(at + 8), 0.0f) << std::hex << at - c_;
    }
    EXPECT_EQ(coop_place_frames, 0);
    EXPECT_EQ(coop_place_state.place_have, 0);
    // The target is dropped at the end, but his offset from player 1 is kept, and the cutscene
    // follow needs it.
    EXPECT_EQ(coop_place_state.place_off_ok, 1);
}

TEST_F(CoopPlacement, TheTakeOversFourWritesShareOneTarget) {
    LogLines log;
    coop_place_frames = 4;
    run_ms(6 * kFrameMs);
    EXPECT_EQ(setpos_->count(), 4);
    EXPECT_EQ(count_of(log.text(), "[COOP2] place: pathmap 9,"), 1u) << log.text();
}

TEST_F(CoopPlacement, ATargetOfAnEarlierLevelIsNotReused) {
    coop_place_state.place_have = 1;
    // A kept target is valid for its own level number alone. If the far point at 500 were reused,
    // the distance check would fail.
    coop_place_state.place_lv = coop_level_n - 1;
    coop_place_state.place_x = 500.0f;
    coop_place_state.place_y = 500.0f;
    coop_place_frames = 3;
    frame();
    EXPECT_LT(plane_distance(), 5.0f);
}

struct WriteSwitch {
    const char* name;
    uint32_t at;       // the x of a triple the switch changes (0x80000000 + n: the body member's +n)
    bool written;      // with the switch set
};
class CoopPlacementWriteSwitch : public CoopPlacement, public testing::WithParamInterface<WriteSwitch> {};

TEST_P(CoopPlacementWriteSwitch, ChangesItsWords) {
    const uint32_t body = guest_ram(0x400);
    // The body's copies are reached through this pointer, so it must be planted before the frame.
    wr32(c_ + 0x3D0, body);
    const WriteSwitch& s = GetParam();
    const uint32_t at = s.at >= 0x80000000u ? body + (s.at - 0x80000000u) : c_ + s.at;
    // 777 is a marker that no coordinate in this scene equals, so a changed word means that the
    // placement wrote it.
    for (uint32_t i = 0; i < 3; i++) wrf(at + 4 * i, 777.0f);
    set_switch(s.name, "1");
    coop_place_frames = 3;
    frame();
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(at + 4 * i) != 777.0f, s.written) << s.name << " word " << i;
    if (std::string(s.name) == "MK_COOP_NOPLACECALL") {
        // Even with the call turned off the position at 0xF0 changes, so the placement writes
        // those words itself too.
        EXPECT_EQ(setpos_->count(), 0);
    }
}
const WriteSwitch kWriteSwitches[] = {
    {"MK_COOP_NOFALLPLACE", 0x628, false},
    {"MK_COOP_250PLACE", 0x250, true},
    {"MK_COOP_INSTPLACE", 0x80000040u, true},
    {"MK_COOP_INSTPLACE", 0x80000214u, true},
    {"MK_COOP_NOPLACECALL", 0xF0, true},
};
// No name function here: MK_COOP_INSTPLACE is in the table twice, and test names must be unique.
INSTANTIATE_TEST_SUITE_P(Switches, CoopPlacementWriteSwitch, testing::ValuesIn(kWriteSwitches));

TEST_F(CoopPlacement, NoBodyCopiesWithoutTheSwitch) {
    const uint32_t body = guest_ram(0x400);
    // The body is really there, so the untouched words are due to the missing switch and not to a
    // null pointer.
    wr32(c_ + 0x3D0, body);
    wrf(body + 0x40, 777.0f);
    wrf(c_ + 0x250, 777.0f);
    coop_place_frames = 3;
    frame();
    EXPECT_EQ(rdf(body + 0x40), 777.0f);
    EXPECT_EQ(rdf(c_ + 0x250), 777.0f);
}

// --- the side duties ---------------------------------------------------------------------

// The refresh is seen through his weapon ids: a slot-0 weapon of a "borrik"
// gets id 0x17 (no stats record answered).
struct TwinWeaponIds {
    explicit TwinWeaponIds(uint32_t weapon) : stats(0x0006DD70, 0) {
        stats.body([](const FakeCall&) { g_eax = 0; });
        wr32(weapon, 0x00174980);
        wr32(weapon + 0x2F4, 1);
        coop_p2w[0] = weapon;
        coop_p2w_slot[0] = 0;
        coop_np2w = 1;
        mk_coop_p2_char_now = "borrik";
    }
    // These are globals that outlive the test, so a count left at 1 would hand the next test a
    // dead weapon.
    ~TwinWeaponIds() {
        coop_np2w = 0;
        mk_coop_p2_char_now = nullptr;
    }
    FakeFn stats;
};

TEST_F(CoopPlacement, TheTwinRefreshRunsWhenHisTypeChangesNotEveryFrame) {
    coop_twin = c_;
    const uint32_t weapon = guest_ram(0x400);
    TwinWeaponIds ids(weapon);
    run_ms(5 * kFrameMs);
    EXPECT_EQ(rd32(weapon + 0x2F4), 0x17u);
    // Five frames but one stats query: the refresh ran once.
    EXPECT_EQ(ids.stats.count(), 1u);
    // Putting the old id back makes a further refresh visible. It stays 1 until the type word at
    // 0x2F0 changes.
    wr32(weapon + 0x2F4, 1);
    run_ms(5 * kFrameMs);
    EXPECT_EQ(rd32(weapon + 0x2F4), 1u);
    wr32(c_ + 0x2F0, 7);
    run_ms(5 * kFrameMs);
    EXPECT_EQ(rd32(weapon + 0x2F4), 0x17u);
}

TEST_F(CoopPlacement, NoTwinRefreshForAnotherCharacter) {
    const uint32_t weapon = guest_ram(0x400);
    // coop_twin is not set to c_ here, and that is the one difference from the test above.
    TwinWeaponIds ids(weapon);
    run_ms(5 * kFrameMs);
    EXPECT_EQ(rd32(weapon + 0x2F4), 1u);
}

// The damage checks' pass is seen through a planted check that waits for
// ever: each pass ages it by one.
TEST_F(CoopPlacement, TheWeaponPassesRunOncePerCall) {
    projectile_hits_reset_for_tests();
    // The age starts at -100, and three calls bring it to -97. A pass run twice per call would
    // give -94.
    coop_pdmg[0] = {c_, c_, 100, -1, -100};
    run_ms(3 * kFrameMs);
    EXPECT_EQ(coop_pdmg[0].age, -97);
    projectile_hits_reset_for_tests();
}

TEST_F(CoopPlacement, TheSlotsRulesAreHisOwn) {
    // Slot 1's player has fallen; slot 0's has not.
    set_players(3);
    const uint32_t c3 = plant_character(0, 0, 2);
    pm_->stand(c3, 8, 10);
    wrf(c3 + 0xF8, -13.0f);
    take_by_hand(1, c3);
    // The clock is stepped by hand so that both slots run at the same time stamp. 1200 ms covers
    // the one-second fall wait and the writes after it.
    for (int t = 0; t < 1200; t += kFrameMs) {
        now() += kFrameMs;
        mk_hud_drawn_ms = now();
        for (int s = 0; s < 2; s++) {
            // The placement step works on the selected slot, so the slot must be set before each
            // call, and a timer shared between slots would show here.
            coop_slot_set(s);
            coop_place();
        }
    }
    // Slot 0 is selected again so that the rest of the test and its teardown don't run on slot 1.
    coop_slot_set(0);
    EXPECT_TRUE(writes_at_.empty()) << "slot 0's character stays";
    EXPECT_FLOAT_EQ(rdf(c3 + 0xF8), 0.0f) << "slot 1's fell and was put beside player 1";
}

}  // namespace VAVODO_TEST_FILE
