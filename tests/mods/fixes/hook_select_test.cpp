// The character-select carousel of the extra heroes on the select screen
// bench: the cursor over eleven places, the room's object spawn that brings
// the extra places, and the room update's ring, alphas, props, idle
// animations and test switches.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/guest_math.h"
#include "select_screen_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr double kTwoPi = 6.283185307179586;

class SelectCarousel : public SelectScreenBench {
protected:
    void SetUp() override {
        SelectScreenBench::SetUp();
        s_skins[1].title = "Mervald";
        s_skins[6].title = "Corvath";
        wrf(0x004B8B98, 16.0f);
        wr32(0x00173DBC, 0x41234567);
    }
    static double target(int p, int cursor) {
        double a = (360.0 / 11 * (((p - cursor) % 11 + 11) % 11) + 180.0) * 0.0174533;
        while (a >= kTwoPi) a -= kTwoPi;
        return a;
    }
};

// Locks by Halvard's wins (places above wins + 2 locked), or -1 for hero 4's
// place and the extra places locked by the game's progress.
struct Move {
    const char* name;
    int from;
    uint32_t game_cursor;
    int wins;
    int id;
    int to;
    uint32_t game_after, moved_on;
};
const Move kMoves[] = {
    {"on from 10 to 0", 10, 3, 99, kHookSelectNext, 0, 0, 1},
    {"on from 5 over the locked rest to 0", 5, 3, 3, kHookSelectNext, 0, 0, 1},
    {"back from 0 to 10", 0, 0, 99, kHookSelectBack, 10, 3, 0},
    {"back from 0 over locked 10 to 5 onto 4", 0, 0, 2, kHookSelectBack, 4, 3, 0},
    {"on from 2 over hero 4 and the extras locked", 2, 2, -1, kHookSelectNext, 0, 0, 1},
    {"on from 3 over the extras locked", 3, 3, 0, kHookSelectNext, 0, 0, 1},
    {"back from 1 over hero 4 and the extras locked", 1, 1, -1, kHookSelectBack, 0, 0, 0},
    {"off the ring: from the game's cursor", -1, 2, 99, kHookSelectNext, 3, 3, 1},
    {"above the ring: from the game's cursor", 11, 1, 99, kHookSelectBack, 0, 0, 0},
};

TEST_F(SelectCarousel, TheCursorWalksElevenPlacesSkippingLockedOnesAndAnswers) {
    for (const Move& m : kMoves) {
        SCOPED_TRACE(m.name);
        set_locks(m.wins);
        s_cursor = m.from;
        wr32(screen + 24, m.game_cursor);
        wr8(screen + 528, 0x55);
        HookRegs r;
        EXPECT_EQ(hook(m.id, 0, &r), 1);
        EXPECT_EQ(r.esp, g_esp + 4);
        EXPECT_EQ(r.eax, 0x1111u);
        EXPECT_EQ(s_cursor, m.to);
        EXPECT_EQ(rd32(screen + 24), m.game_after);
        EXPECT_EQ(rd8(screen + 528), m.moved_on);
    }
}

TEST_F(SelectCarousel, ThePlaceChosenMakesItsSkinHeroFourOrHalvardHimself) {
    struct Case {
        int from, id, guest;
        const char* name;
    };
    const Case cases[] = {{2, kHookSelectNext, -1, "Halvard"}, {8, kHookSelectNext, 6, "Corvath"},
                          {6, kHookSelectBack, 1, "Mervald"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_guest = 4;
        s_cursor = c.from;
        std::strcpy(s_name_cur, "Grosk");
        EXPECT_EQ(hook(c.id, 0), 1);
        EXPECT_EQ(s_guest, c.guest);
        EXPECT_STREQ(s_name_cur, c.name);
        EXPECT_EQ(s_rec_owner, c.guest);  // hero 4's record switched to his
        // His character stands as hero 4, Halvard's (when another's) as his.
        EXPECT_EQ(rd32(s_actor[3] + 440), c.guest < 0 ? 3u : static_cast<uint32_t>(4 + c.guest));
        if (c.guest >= 0) {
            EXPECT_EQ(rd32(s_actor[4 + c.guest] + 440), 3u);
        }
    }
    // A place of the game's first three heroes leaves hero 4 alone.
    s_guest = 4;
    s_cursor = 0;
    const int owner = s_rec_owner;
    EXPECT_EQ(hook(kHookSelectNext, 0), 1);
    EXPECT_EQ(s_guest, 4);
    EXPECT_EQ(s_rec_owner, owner);
}

TEST_F(SelectCarousel, WithoutEveryExtraPlaceTheGamesMoveRuns) {
    for (int extra : {6, 7}) {
        for (int on : {0, 1}) {
            if (extra == 7 && on == 1) continue;
            s_on = on;
            s_fe_extra = extra;
            s_cursor = 5;
            wr32(screen + 24, 2);
            for (int id : {kHookSelectNext, kHookSelectBack, kHookRoomUpdate}) {
                HookRegs r;
                EXPECT_EQ(hook(id, 0, &r), 0) << id;
                EXPECT_EQ(r.esp, g_esp);
            }
            EXPECT_EQ(s_cursor, 5);
            EXPECT_EQ(rd32(screen + 24), 2u);
            EXPECT_TRUE(f_->position.calls.empty());
        }
    }
}

TEST_F(SelectCarousel, AScreenBelowTheImageIsLeftToTheGame) {
    for (const uint32_t at : {0x0000FFFFu, 0x00010000u}) {
        SCOPED_TRACE(at);
        s_cursor = 1;
        HookRegs r{0, at, 0, g_esp};
        if (at >= 0x10000) vavodo_fill(at, 0, 0x400);
        EXPECT_EQ(mk_hk(kHookSelectNext, 0, &r), at >= 0x10000 ? 1 : 0);
        EXPECT_EQ(mk_hk(kHookRoomUpdate, 0, &r), at >= 0x10000 ? 1 : 0);
        EXPECT_EQ(s_cursor, at >= 0x10000 ? 2 : 1);
    }
}

TEST_F(SelectCarousel, TheGameLogNamesThePlaceAndTheGamesCursor) {
    set_switch("MK_GAMELOG", "1");
    s_cursor = 3;
    LogLines log;
    hook(kHookSelectNext, 0);
    EXPECT_TRUE(log.has("[HEROES] hero 4 is now tavrin\n")) << log.text();
    EXPECT_TRUE(log.has("[SELECT] place 4 (game cursor 3)\n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "[SELECT]"), 1u);
}

TEST_F(SelectCarousel, TheRoomSpawnRemembersItsArgumentsAndBringsTheExtraPlacesAfterTheFourth) {
    const uint32_t esp = g_esp;
    for (uint32_t w : {0x44u, 0x33u, 0x22u, 0x11u}) vavodo_push32(w);
    vavodo_push32(0x000CA4FF);
    HookRegs r{0, 0x0049F440, 0, g_esp};
    s_spawning = 1;
    mk_hk(kHookRoomObjectSpawn, 0, &r);
    EXPECT_EQ(s_fe_last_args[0], 0u);
    s_spawning = 0;
    mk_hk(kHookRoomObjectSpawn, 0, &r);
    EXPECT_EQ(s_fe_last_args[0], 0x11u);
    EXPECT_EQ(s_fe_last_args[1], 0x22u);
    EXPECT_EQ(s_fe_last_args[2], 0x44u);
    g_esp = esp;

    HookRegs after{1, 0, 0, esp};
    mk_hk(kHookRoomObjectSpawn, 1, &after);
    EXPECT_EQ(s_fe_anim0, 0u);
    after.eax = 0;
    // The spawn's scan logs the weapon header planted here once a scan.
    set_switch("MK_FEWLOG", "1");
    const uint32_t marker = guest_ram(16);
    wr32(marker + 4, 0x31);
    const auto scans = [](LogLines& log) { return count_of(log.text(), "[HEROES] fe weapon? key 31 "); };
    {
        LogLines log;
        mk_hk(kHookRoomObjectSpawn, 1, &after);
        EXPECT_EQ(s_fe_anim0, 0x11u);
        EXPECT_EQ(scans(log), 0u);
    }
    s_nname = s_hla_n = 5;
    after.eax = 3;
    {
        LogLines log;
        mk_hk(kHookRoomObjectSpawn, 1, &after);
        EXPECT_EQ(s_fe_extra, 0);
        EXPECT_EQ(s_spawn_pending, 2);  // asked, and no menu model yet (Halvard's animations for the first)
        EXPECT_TRUE(log.has("[HEROES] tavrin: menu model not loaded yet (00000000 00000011 00000000)\n"))
            << log.text();
        EXPECT_EQ(s_nname, -1);
        EXPECT_EQ(s_hla_n, -1);
        EXPECT_EQ(scans(log), 1u);
    }
    set_switch("MK_FE_LATE", "1");
    {
        LogLines log;
        mk_hk(kHookRoomObjectSpawn, 1, &after);
        EXPECT_EQ(s_spawn_pending, 2);
        EXPECT_EQ(scans(log), 0u);
    }

    s_on = 0;
    s_fe_extra = 7;
    mk_hk(kHookRoomObjectSpawn, 1, &after);
    EXPECT_EQ(s_fe_extra, 7);
}

TEST_F(SelectCarousel, TheRoomSpawnsGameLogLines) {
    set_switch("MK_GAMELOG", "1");
    const uint32_t esp = g_esp;
    for (uint32_t w : {0x44u, 0x33u, 0x22u, 0x11u}) vavodo_push32(w);
    vavodo_push32(0x000CA4FF);
    HookRegs r{0, 0, 0, g_esp};
    LogLines log;
    mk_hk(kHookRoomObjectSpawn, 0, &r);
    g_esp = esp;
    HookRegs after{0xFFFFFFFFu, 0, 0, esp};
    mk_hk(kHookRoomObjectSpawn, 1, &after);
    EXPECT_EQ(log.text(), "[FEACTOR] create(00000011, 00000022, 00000033, 00000044)\n[FEACTOR]   -> -1\n");
}

TEST_F(SelectCarousel, APendingSpawnIsRetriedEveryFifteenthRoomUpdate) {
    set_switch("MK_FEWLOG", "1");
    const uint32_t marker = guest_ram(16);
    wr32(marker + 4, 0x31);
    // One update's scans of the spawn (its one line each).
    const auto scans = [this](int phase) {
        LogLines log;
        EXPECT_EQ(hook(kHookRoomUpdate, phase), 0);
        return static_cast<int>(count_of(log.text(), "[HEROES] fe weapon? key 31 "));
    };
    s_fe_extra = 0;
    s_spawn_pending = 1;
    int seen = 0;
    for (int k = 1; k <= 31; k++) {
        seen += scans(0);
        EXPECT_EQ(seen, k / 15) << k;
    }
    EXPECT_EQ(mk_select_obj, screen);
    EXPECT_EQ(mk_select_obj_t, 50000u);
    s_spawn_pending = 0;
    seen += scans(0);
    s_on = 0;
    s_spawn_pending = 1;
    for (int k = 0; k < 30; k++) seen += scans(0);
    EXPECT_EQ(seen, 2);
}

TEST_F(SelectCarousel, AfterTheUpdateSpawnedExtraPlacesAreHiddenUntilAllSeven) {
    for (int extra : {0, 1, 3, 6, 7}) {
        SCOPED_TRACE(extra);
        f_->alpha.calls.clear();
        alpha_of.clear();
        s_fe_extra = extra;
        hook(kHookRoomUpdate, 1);
        const size_t hidden = extra > 0 && extra < 7 ? static_cast<size_t>(extra) : 0;
        ASSERT_EQ(f_->alpha.calls.size(), hidden);
        for (size_t k = 0; k < hidden; k++) {
            EXPECT_EQ(f_->alpha.calls[k].arg(0), 4 + k);
            EXPECT_EQ(f_->alpha.calls[k].arg(1), 0u);
            EXPECT_EQ(f_->alpha.calls[k].ecx, 0x0049F440u);
        }
    }
}

TEST_F(SelectCarousel, TheFirstUpdatePlacesEveryFigureAtItsTargetOnTheRing) {
    s_cursor = 9;
    wr32(screen + 24, 3);
    wr32(screen + 32, 2);
    HookRegs r;
    EXPECT_EQ(hook(kHookRoomUpdate, 0, &r), 1);
    EXPECT_EQ(r.esp, g_esp + 4);
    EXPECT_EQ(s_ang_ok, 1);
    ASSERT_EQ(f_->room_point.calls.size(), 1u);
    const FakeCall& c = f_->room_point.calls[0];
    EXPECT_EQ(c.ecx, 0x0049FBE0u);
    EXPECT_EQ(c.args, (std::vector<uint32_t>{320, 340, (g_esp & ~15u) - 0x3000, 0x41234567}));
    ASSERT_EQ(f_->position.calls.size(), 11u);
    const double back[7] = {0, 0, 0, 1.8, 0, 2.6, 1.6}, down[7] = {0, 0, 0, 0.5, 0, 0.8, 0.4};
    for (int p = 0; p < 11; p++) {
        SCOPED_TRACE(p);
        const int skin = place_skin(p);
        const uint32_t n = room_item(p);
        const double a = target(p, 9);
        EXPECT_DOUBLE_EQ(s_ang[p], a);
        const double radius = 2.6 + 3.0 - (skin >= 0 ? back[skin] : 0.0);
        EXPECT_FLOAT_EQ(placed[n].x, static_cast<float>(5.0 - radius * rc_sin(a)));
        EXPECT_FLOAT_EQ(placed[n].y, static_cast<float>(-3.0 + 2.6 + radius * rc_cos(a)));
        EXPECT_FLOAT_EQ(placed[n].z, static_cast<float>(10.0 - (skin >= 0 ? down[skin] : 0.0)));
        EXPECT_FLOAT_EQ(alpha_of[n], p == 9 ? 1.0f : 0.35f);
        EXPECT_FLOAT_EQ(s_lab_alpha[p], alpha_of[n]);
    }
    EXPECT_NEAR(s_ang[9], 3.14159, 1e-4);
}

TEST_F(SelectCarousel, TheRingOffsetAndTheLockedAlphaComeFromTheirSwitches) {
    set_switch("MK_FE_RING", "1.5");
    set_switch("MK_LOCKALPHA", "0.5");
    set_locks(5);  // places 8 to 10 locked
    s_cursor = 0;
    wr32(screen + 24, 0);
    hook(kHookRoomUpdate, 0);
    const double a = target(0, 0);
    EXPECT_FLOAT_EQ(placed[0].y, static_cast<float>(-3.0 + 1.5 + 4.5 * rc_cos(a)));
    EXPECT_FLOAT_EQ(alpha_of[room_item(8)], 0.5f);
    EXPECT_FLOAT_EQ(alpha_of[room_item(7)], 0.35f);
    set_switch("MK_FE_RING", "9");  // read once
    hook(kHookRoomUpdate, 0);
    EXPECT_FLOAT_EQ(placed[0].y, static_cast<float>(-3.0 + 1.5 + 4.5 * rc_cos(a)));
    set_switch("MK_LOCKALPHA", nullptr);
}

TEST_F(SelectCarousel, TheRingTurnsByTheFrameTimeAtMostAPartPerFrameAndGreetsOnArrival) {
    for (const bool greets : {true, false}) {
        SCOPED_TRACE(greets);
        s_skins[0].retarget = greets ? &s_skins[0] : nullptr;
        s_ang_ok = 0;
        s_cursor = 3;
        wr32(screen + 24, 3);
        wr32(screen + 32, 2);
        wrf(0x004B8B98, 16.0f);
        hook(kHookRoomUpdate, 0);  // the ring shows: targets
        // The cursor one place on, to the first extra place.
        EXPECT_EQ(hook(kHookSelectNext, 0), 1);
        ASSERT_EQ(s_cursor, 4);
        double angle = target(4, 3);
        EXPECT_DOUBLE_EQ(s_ang[4], angle);
        const float frames[] = {16.0f, 33.0f, 250.0f};
        for (float ms : frames) {
            SCOPED_TRACE(ms);
            wrf(0x004B8B98, ms);
            f_->action.calls.clear();
            hook(kHookRoomUpdate, 0);
            const double step = std::min(static_cast<double>(ms), 100.0) * 0.0035999;
            EXPECT_LE(step, 0.35999 + 1e-12);
            angle -= step;
            EXPECT_NEAR(s_ang[4], angle, 1e-12);
            // Turning: each figure's alpha by its distance from the front.
            double d = std::fabs(s_ang[4] - 3.141594);
            if (d > 3.141592653589793) d = kTwoPi - d;
            const double share = kTwoPi / 11;
            EXPECT_FLOAT_EQ(alpha_of[room_item(4)], static_cast<float>(d < share ? 1.0 - 0.65 * d / share : 0.35));
            EXPECT_FLOAT_EQ(alpha_of[0], 0.35f);
            EXPECT_TRUE(f_->action.calls.empty());
        }
        hook(kHookRoomUpdate, 0);  // the last part of the turn: arrival
        EXPECT_DOUBLE_EQ(s_ang[4], target(4, 4));
        if (greets) {
            ASSERT_EQ(f_->action.calls.size(), 1u);
            // His character now stands as hero 4: number 3.
            EXPECT_EQ(f_->action.calls[0].args, (std::vector<uint32_t>{3, 37, 0, 100}));
        } else {
            EXPECT_TRUE(f_->action.calls.empty());
        }
        // Not turning (another state word): the figures stand at their targets.
        wr32(screen + 32, 1);
        s_ang[4] = 1.0;
        hook(kHookRoomUpdate, 0);
        EXPECT_DOUBLE_EQ(s_ang[4], target(4, 4));
        EXPECT_FLOAT_EQ(alpha_of[room_item(4)], 1.0f);
    }
}

TEST_F(SelectCarousel, ArrivingAtAGameHeroPlaysTheGamesSelectSoundThroughItsWrapper) {
    s_selv_ok = 1;
    wr32(0x006B4588, 0x52544E49);
    wr32(0x006B458C, 0x45434146);
    wr32(0x0007391C + 4, 0x000738D9);  // the select sound's case of slot 1
    s_cursor = 0;
    wr32(screen + 24, 0);
    wr32(screen + 32, 2);
    wr32(screen + 532, 0x77);
    hook(kHookRoomUpdate, 0);
    hook(kHookSelectNext, 0);
    wrf(0x004B8B98, 100.0f);
    hook(kHookRoomUpdate, 0);
    EXPECT_TRUE(f_->sound_play.calls.empty());
    hook(kHookRoomUpdate, 0);
    ASSERT_EQ(f_->sound_play.calls.size(), 1u);  // the body of the select sound ran
    EXPECT_EQ(f_->sound_play.calls[0].arg(0), 2728u);
    EXPECT_EQ(f_->sound_stop.calls[0].arg(0), 0x77u);
    EXPECT_EQ(rd32(screen + 532), 0x5A5A0001u);
}

TEST_F(SelectCarousel, TheCursorFollowsTheGamesCursorWhenTheyDisagree) {
    struct Case {
        int cursor;
        uint32_t game;
        int guest, after;
    };
    const Case cases[] = {{7, 3, -1, 7}, {2, 2, -1, 2}, {7, 1, -1, 1}, {12, 2, -1, 2}, {-1, 3, 6, 9},
                          {1, 3, 2, 6},  {1, 3, -1, 3}, {4, 0x80000000u, -1, INT32_MIN}, {4, 10, -1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        s_cursor = c.cursor;
        s_guest = c.guest;
        wr32(screen + 24, c.game);
        hook(kHookRoomUpdate, 0);
        EXPECT_EQ(s_cursor, c.after);
    }
}

TEST_F(SelectCarousel, PropsAndIdleAnimationsAreKept) {
    done[0] = 1, anim[0] = 12;   // prop 0 on another animation: back to 34
    done[2] = 1, anim[2] = 160;  // prop 2 on its own
    anim[3] = 77;                // Halvard's idle remembered
    anim[4] = 40;                // confirm still running
    anim[5] = 12;                // another animation
    done[6] = 1, anim[6] = 37;   // a greeting that ended
    hook(kHookRoomUpdate, 0);
    EXPECT_EQ(s_halvard_idle, 77u);
    std::vector<std::vector<uint32_t>> acts;
    for (const FakeCall& c : f_->action.calls) acts.push_back(c.args);
    const std::vector<std::vector<uint32_t>> want = {{0, 34, 1, 0}, {5, 34, 1, 0}, {6, 34, 1, 0}};
    EXPECT_EQ(acts, want);
    // Halvard's confirm ended: back on his own idle; none running: too.
    f_->action.calls.clear();
    anim[3] = 40, done[3] = 1;
    anim[0] = 34, anim[5] = 34, anim[6] = 34;
    hook(kHookRoomUpdate, 0);
    ASSERT_EQ(f_->action.calls.size(), 1u);
    EXPECT_EQ(f_->action.calls[0].args, (std::vector<uint32_t>{3, 77, 1, 0}));
    f_->action.calls.clear();
    anim[3] = 0xFFFFFFFFu;
    hook(kHookRoomUpdate, 0);
    ASSERT_EQ(f_->action.calls.size(), 1u);
    EXPECT_EQ(f_->action.calls[0].args, (std::vector<uint32_t>{3, 77, 1, 0}));
    // Another actor in Halvard's place: restarted from an animation of its own.
    f_->action.calls.clear();
    s_halvard_idle = 0;
    wr32(s_actor[3] + 440, 8);
    anim[8] = 12, done[8] = 0;
    hook(kHookRoomUpdate, 0);
    ASSERT_FALSE(f_->action.calls.empty());
    EXPECT_EQ(f_->action.calls[0].args, (std::vector<uint32_t>{8, 34, 1, 0}));
    EXPECT_EQ(s_halvard_idle, 0u);
    // Locked hero 4: no idle work at all.
    f_->action.calls.clear();
    set_locks(-1);
    anim[5] = 12;
    hook(kHookRoomUpdate, 0);
    EXPECT_TRUE(f_->action.calls.empty());
}

TEST_F(SelectCarousel, TheRoomUpdatePutsTheCursorsVoiceInTheCues) {
    s_selv_ok = 1;
    wr32(0x006B4588, 0x52544E49);
    wr32(0x006B458C, 0x45434146);
    s_cursor = 10;
    wr32(screen + 24, 3);
    now() = 61000;
    hook(kHookRoomUpdate, 0);
    EXPECT_EQ(s_sel_set, 1);
    EXPECT_EQ(s_sel_tick, 61000u);
}

TEST_F(SelectCarousel, TheVoiceTestPlaysTheNextVoiceEveryHundredAndFiftiethUpdate) {
    set_switch("MK_SELVTEST", "1");
    set_switch("MK_SNDLOG", "1");
    s_selv_ok = 1;
    wr32(0x006B4588, 0x52544E49);
    wr32(0x006B458C, 0x45434146);
    s_cursor = 1;
    wr32(screen + 24, 1);
    wr32(screen + 532, 0x99);
    for (int k = 1; k < 150; k++) hook(kHookRoomUpdate, 0);
    EXPECT_TRUE(f_->sound_play.calls.empty());
    LogLines log;
    hook(kHookRoomUpdate, 0);
    EXPECT_TRUE(log.has("[SND] select voice 1 (ok 1)\n"));
    ASSERT_EQ(f_->sound_stop.calls.size(), 1u);
    EXPECT_EQ(f_->sound_stop.calls[0].arg(0), 0x99u);
    ASSERT_EQ(f_->sound_play.calls.size(), 1u);
    EXPECT_EQ(f_->sound_play.calls[0].args, (std::vector<uint32_t>{2728, 0x3F800000, 0, 0, 0x3F800000, 0}));
    EXPECT_EQ(rd32(screen + 532), 0x5A5A0001u);
}

TEST_F(SelectCarousel, TheSpinTestStepsTheCursorToItsTargetAndConfirmsThere) {
    set_switch("MK_FE_SPIN", "-2");
    set_switch("MK_FE_SPINTO", "8");
    set_switch("MK_FE_STAB", "1");
    s_cursor = 0;
    wr32(screen + 24, 0);
    std::vector<int> seen;
    LogLines log;
    for (int k = 1; k <= 240; k++) {
        hook(kHookRoomUpdate, 0);
        if (seen.empty() || seen.back() != s_cursor) seen.push_back(s_cursor);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 9, 8}));
    // Each step moved hero 4's guest: place 8 shows skin 4, whose character
    // now stands as hero 4 (number 3) and is the one confirming.
    EXPECT_EQ(s_guest, 4);
    EXPECT_EQ(s_rec_owner, 4);
    EXPECT_EQ(rd32(screen + 24), 3u);
    EXPECT_EQ(aid(8), 3);
    EXPECT_EQ(rd8(screen + 528), 0);
    EXPECT_TRUE(log.has("[SELECT] spin to place 10\n"));
    EXPECT_TRUE(log.has("[SELECT] confirm move on place 8\n"));
    int confirms = 0;
    for (const FakeCall& c : f_->action.calls)
        if (c.args == std::vector<uint32_t>{3, 40, 0, 100}) confirms++;
    EXPECT_EQ(confirms, 2);  // calls 120 and 240
}

TEST_F(SelectCarousel, HeroFoursActorsAreSetAgainOnceUnlessEarly) {
    s_guest = 2;
    s_h4_pending = 1;
    hook(kHookRoomUpdate, 0);
    EXPECT_EQ(s_h4_pending, 0);
    // Skin 2's character stands as hero 4, Halvard's as the extra one.
    EXPECT_EQ(rd32(s_actor[3] + 440), 6u);
    EXPECT_EQ(rd32(s_actor[6] + 440), 3u);
    const auto numbers_kept = [this] {
        set_item_ids({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        hook(kHookRoomUpdate, 0);
        return rd32(s_actor[3] + 440) == 3 && rd32(s_actor[6] + 440) == 6;
    };
    EXPECT_TRUE(numbers_kept());  // once
    set_switch("MK_FE_H4EARLY", "1");
    s_h4_pending = 1;
    EXPECT_TRUE(numbers_kept());  // the spawn did it early
    EXPECT_EQ(s_h4_pending, 0);
}

TEST_F(SelectCarousel, PlacesAndTheirRoomItems) {
    const int skins[11] = {-1, -1, -1, -1, 0, 1, 2, 3, 4, 6, 5};
    for (int p = 0; p < 11; p++) EXPECT_EQ(place_skin(p), skins[p]) << p;
    EXPECT_EQ(place_skin(-1), -1);
    EXPECT_EQ(place_skin(11), -1);
    const int places[9] = {4, 5, 6, 7, 8, 10, 9, 11, 19};
    for (int s = 0; s < 9; s++) EXPECT_EQ(place_of_skin(s == 8 ? 15 : s), places[s]) << s;
    set_item_ids({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
    EXPECT_EQ(room_item(2), 22u);
    EXPECT_EQ(room_item(9), 30u);
    EXPECT_EQ(room_item(10), 29u);
    s_actor[10] = 0x00012000;  // not an actor of the game's heap
    EXPECT_EQ(room_item(9), 10u);
    EXPECT_EQ(record_row(6), 6);
    EXPECT_EQ(record_row(7), 8);
    EXPECT_EQ(record_row(15), 16);
    EXPECT_EQ(record_row(16), -1);
    EXPECT_EQ(record_row(-1), -1);
}

}  // namespace
