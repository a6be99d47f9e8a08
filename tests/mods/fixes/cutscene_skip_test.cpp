// The cutscene tick's skips over the real tick and the real end of scene
// (the scene's frame step and print faked): Start and Back on the four
// ports, the timed test skip, Thicketmere's replay guard; the scene state
// query; the tick, start and dump logs.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../../guest/objects/cutscene_builder.h"
#include "hero_hook_test.h"
#include "input/pad_state.h"
#include "runtime/hook_word.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

std::string hex(uint32_t v) {
    char text[12];
    snprintf(text, sizeof text, "%08X", v);
    return text;
}

constexpr uint32_t kLevelNumber = 0x001BB2A4, kScreenId = 0x004AD050;
constexpr uint16_t kWait = 0x103;

// What each port answers: connected, and its digital buttons.
struct Pad {
    bool connected = true;
    uint16_t buttons = 0;
};
Pad g_pads[4];
int g_pad_reads;

class CutsceneSkip : public HeroHookTestOn<CutsceneTest> {
protected:
    void SetUp() override {
        HeroHookTestOn<CutsceneTest>::SetUp();
        // The tick's event kinds: 0x100 the end record, 0x103 a wait.
        ImagePlanter().words(0x0001B710, {0x0001B6A6, 0x0001B66F, 0x0001B66F, 0x0001B5BC, 0x0001B66F, 0x0001B657,
                                          0x0001B66F, 0x0001B627, 0x0001B66F});
        ImagePlanter().f32(0x0018AC58, 0.0625f);  // the image's zero, odd
        step_ = std::make_unique<FakeFn>(0x00019FF0, 4);
        print_ = std::make_unique<FakeFn>(0x000E5220, 0);
        print_->args(2);
        object_database();
        for (Pad& p : g_pads) p = {};
        g_pad_reads = 0;
        vavodo_hook_set(xbox_pad_net, +[](uint32_t port, xbox_pad_state* state) {
            g_pad_reads++;
            if (!g_pads[port].connected) return 0;
            *state = {};
            state->buttons = g_pads[port].buttons;
            return 1;
        });
        wr32(kScreenId, 6);
    }
    void TearDown() override {
        vavodo_hook_set(xbox_pad_net, decltype(xbox_pad_net){});
        step_.reset();
        print_.reset();
        HeroHookTestOn<CutsceneTest>::TearDown();
    }
    // Player k starts a scene of `asset` (made when 0): two waits of 1 s and
    // 2 s, then the end; its elapsed time 0. Returns the asset.
    uint32_t start(uint32_t k, uint32_t scene = 0) {
        if (!scene) scene = asset(2, 0, 0);
        set_player(k, cutscene::kPlaying, 0, scene);
        EventList list = events_of(scene);
        list.wait(kWait, 1.0f);
        list.wait(kWait, 2.0f);
        list.end_record();
        wr32(player(k) + cutscene::kCurrentEvent, list.first());
        wrf(player(k) + cutscene::kElapsed, 0.0f);
        wrf(player(k) + cutscene::kWaitClock, 0.0f);
        return scene;
    }
    // One tick of player k at 0.1 s (the driver's time added to its elapsed
    // time first): whether it ran the scene to its end.
    bool tick(uint32_t k) {
        const uint32_t p = player(k);
        wrf(p + cutscene::kElapsed, rdf(p + cutscene::kElapsed) + 0.1f);
        wrf(p + cutscene::kWaitClock, 0.0f);  // the first wait still whole
        step_->calls.clear();
        GuestCall(0x0001B580).ecx(p).args({vavodo_bits(0.1f)}).pops(4).result(Result::None).run();
        const bool ended = rd32(p + cutscene::kState) == cutscene::kIdle;
        // The game's tick saw an hour: it passes both waits whole and
        // reaches the end record.
        std::vector<uint32_t> steps;
        for (const FakeCall& c : step_->calls) steps.push_back(c.arg(0));
        const std::vector<uint32_t> whole = {vavodo_bits(1.0f), vavodo_bits(2.0f)}, one = {vavodo_bits(0.1f)};
        EXPECT_EQ(steps, ended ? whole : one);
        return ended;
    }
    std::unique_ptr<FakeFn> step_, print_;
};

TEST_F(CutsceneSkip, AFreshStartOrBackOnAnyPortRunsTheSceneToItsEnd) {
    set_switch("MK_SCENESKIP", "1");
    struct Step {
        const char* what;
        uint32_t port;
        bool connected;
        uint16_t buttons;
        bool skipped;
    };
    const Step steps[] = {
        {"nothing pressed", 0, true, 0, false},
        {"Start pressed on port 0", 0, true, 0x10, true},
        {"Start held into the next scene", 0, true, 0x10, false},
        {"released", 0, true, 0, false},
        {"Back pressed on port 3", 3, true, 0x20, true},
        {"Back held", 3, true, 0x20, false},
        {"Back turned to Start on port 3", 3, true, 0x10, true},
        {"the bits beside the mask on port 1: 0x08", 1, true, 0x08, false},
        {"0x40", 1, true, 0x40, false},
        {"every other bit", 1, true, 0xFFCF, false},
        {"Start on port 2 pressed", 2, true, 0x10, true},
        {"port 2 cannot be read", 2, false, 0x10, false},
        {"port 2 back, Start still down: a fresh press", 2, true, 0x10, true},
    };
    start(1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g_pads[s.port] = {s.connected, s.buttons};
        LogLines log;
        const int reads = g_pad_reads;
        EXPECT_EQ(tick(1), s.skipped);
        EXPECT_EQ(g_pad_reads - reads, 4) << "every port read each tick";
        EXPECT_EQ(log.has("[CINE] skipped (Start / Back): run to its end\n"), s.skipped) << log.text();
        if (s.skipped) start(1);
    }
}

TEST_F(CutsceneSkip, TheButtonsSkipOnlyWithTheSwitchWhilePlayingOnThePlayScreen) {
    start(0);
    g_pads[0].buttons = 0x10;
    EXPECT_FALSE(tick(0)) << "no switch";
    EXPECT_EQ(g_pad_reads, 0);
    set_switch("MK_SCENESKIP", "1");
    for (const uint32_t screen : {5u, 7u, 1u}) {
        wr32(kScreenId, screen);
        EXPECT_FALSE(tick(0)) << screen;
    }
    wr32(kScreenId, 6);
    wr32(player(0) + cutscene::kState, 2);
    tick(0);
    wr32(player(0) + cutscene::kState, 4);
    tick(0);
    EXPECT_EQ(g_pad_reads, 0);
    wr32(player(0) + cutscene::kState, cutscene::kPlaying);
    EXPECT_TRUE(tick(0));
}

TEST_F(CutsceneSkip, TheTimedTestSkipFiresOnceAfterItsMilliseconds) {
    set_switch("MK_SCENESKIP", "1");
    set_switch("MK_SCENESKIPAT", "500");
    start(2);
    g_pads[0].buttons = 0x10;
    EXPECT_FALSE(tick(2)) << "the first tick notes the time";
    now() += 500;
    EXPECT_FALSE(tick(2));
    now() += 1;
    EXPECT_TRUE(tick(2));
    start(2);
    now() += 5000;
    EXPECT_FALSE(tick(2)) << "once per run";
    EXPECT_EQ(g_pad_reads, 0) << "the pads are not asked";
}

TEST_F(CutsceneSkip, ATimedTestSkipBelowZeroFiresAtTheFirstTick) {
    set_switch("MK_SCENESKIP", "1");
    set_switch("MK_SCENESKIPAT", "-1");
    start(2);
    EXPECT_TRUE(tick(2));
}

class ReplayGuard : public CutsceneSkip {
protected:
    void SetUp() override {
        CutsceneSkip::SetUp();
        wr32(kLevelNumber, 5);
    }
};

TEST_F(ReplayGuard, APlayedSceneRunsToItsEndUntilTheLevelLoadsAgain) {
    const uint32_t a = start(0);
    EXPECT_FALSE(tick(0)) << "first start: recorded";
    EXPECT_FALSE(tick(0));
    EXPECT_EQ(mk_bramble_nplayed, 1);
    EXPECT_EQ(mk_bramble_played[0], a);
    // The level section is played again: the same scene starts over.
    start(0, a);
    {
        LogLines log;
        EXPECT_TRUE(tick(0));
        EXPECT_TRUE(log.has("[CINE] Thicketmere: cutscene " + hex(a) +
                            " has played already since the level loaded: run to its end\n"))
            << log.text();
    }
    // On another player too.
    start(3, a);
    EXPECT_TRUE(tick(3));
    // A new scene on player 0 clears its skip.
    const uint32_t b = start(0);
    EXPECT_FALSE(tick(0));
    EXPECT_FALSE(tick(0));
    EXPECT_EQ(mk_bramble_nplayed, 2);
    EXPECT_EQ(mk_bramble_played[1], b);
    // The level loads again.
    mk_bramble_nplayed = 0;
    start(0, a);
    EXPECT_FALSE(tick(0)) << "plays again once";
    EXPECT_FALSE(tick(0));
    start(0, a);
    EXPECT_TRUE(tick(0));
}

TEST_F(ReplayGuard, ANaNOrShorterElapsedTimeIsANewStart) {
    start(1);
    EXPECT_FALSE(tick(1)) << "recorded at 0.1 s";
    EXPECT_FALSE(tick(1)) << "0.2 s: the same start";
    wrf(player(1) + cutscene::kElapsed, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(tick(1)) << "NaN";
    const uint32_t b = start(1);
    EXPECT_FALSE(tick(1)) << "another scene, recorded: the skip is cleared";
    EXPECT_FALSE(tick(1));
    wrf(player(1) + cutscene::kElapsed, 0.1f);
    EXPECT_FALSE(tick(1)) << "0.2 s again after 0.2 s: not smaller";
    start(1, b);
    EXPECT_TRUE(tick(1)) << "0.1 s after 0.2 s: started again";
}

TEST_F(ReplayGuard, NeverInVersusOnAnotherLevelOrScreenOrWithTheSwitch) {
    const struct {
        const char* what;
        uint32_t level, screen;
        int versus;
        const char* twice;
    } cases[] = {
        {"versus", 5, 6, 1, nullptr},
        {"level 4", 4, 6, 0, nullptr},
        {"level 6", 6, 6, 0, nullptr},
        {"screen 7", 5, 7, 0, nullptr},
        {"MK_BRAMBLE_SCENETWICE", 5, 6, 0, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cutscene_skip_reset();
        wr32(kLevelNumber, c.level);
        wr32(kScreenId, c.screen);
        set_versus_on(c.versus);
        if (c.twice) set_switch("MK_BRAMBLE_SCENETWICE", c.twice);
        const uint32_t a = start(0);
        EXPECT_FALSE(tick(0));
        start(0, a);
        EXPECT_FALSE(tick(0));
        EXPECT_EQ(mk_bramble_nplayed, 0);
        if (c.twice) set_switch("MK_BRAMBLE_SCENETWICE", nullptr);
    }
}

TEST_F(ReplayGuard, TheSeventeenthSceneIsNeitherRecordedNorSkipped) {
    std::vector<uint32_t> scenes;
    for (int n = 0; n < 17; n++) {
        scenes.push_back(start(2));
        EXPECT_FALSE(tick(2));
    }
    EXPECT_EQ(mk_bramble_nplayed, 16);
    start(2, scenes[16]);
    EXPECT_FALSE(tick(2)) << "the 17th is not among the recorded";
    start(2, scenes[15]);
    EXPECT_TRUE(tick(2)) << "the 16th is";
}

TEST_F(ReplayGuard, TickObjectsOfTheEightStridesOnly) {
    // 0x1F0670 is the eighth stride's object (k = 7); 0x1F2170 lies past
    // the strides, 0x1D9960 before the first.
    for (const auto& [p, guarded] : {std::pair<uint32_t, bool>{0x001F0670, true}, {0x001F2170, false},
                                     {0x001D9960, false}}) {
        SCOPED_TRACE(hex(p));
        cutscene_skip_reset();
        const uint32_t a = asset(2, 0, 0);
        for (int run = 0; run < 2; run++) {
            wr32(p + cutscene::kState, cutscene::kPlaying);
            wr32(p + cutscene::kAsset, a);
            EventList list = events_of(a);
            wr32(p + cutscene::kCurrentEvent, list.first());
            if (run == 0) {
                list.wait(kWait, 1.0f);
                list.wait(kWait, 2.0f);
                list.end_record();
            }
            wrf(p + cutscene::kElapsed, 0.1f - 0.1f * static_cast<float>(run));
            GuestCall(0x0001B580).ecx(p).args({vavodo_bits(0.1f)}).pops(4).result(Result::None).run();
        }
        EXPECT_EQ(mk_bramble_nplayed, guarded ? 1 : 0);
        EXPECT_EQ(rd32(p + cutscene::kState), guarded ? cutscene::kIdle : cutscene::kPlaying);
    }
}

TEST_F(ReplayGuard, TheGuardsTestSwitch) {
    set_switch("MK_BRAMBLE_TESTSKIP", "2");
    const uint32_t a = start(0);
    EXPECT_FALSE(tick(0)) << "with none recorded the first is";
    EXPECT_FALSE(tick(0));
    start(1);
    EXPECT_TRUE(tick(1)) << "any other is skipped";
    start(0, a);
    EXPECT_TRUE(tick(0));
    EXPECT_EQ(mk_bramble_nplayed, 1);
    for (const char* other : {"1", "3", "yes"}) {
        SCOPED_TRACE(other);
        cutscene_skip_reset();
        set_switch("MK_BRAMBLE_TESTSKIP", other);
        start(2);
        EXPECT_TRUE(tick(2)) << "every new start";
        EXPECT_EQ(mk_bramble_nplayed, 0);
    }
}

TEST_F(CutsceneSkip, TheSceneStateQuery) {
    const struct {
        uint32_t screen, state, k;
        int active;
    } cases[] = {{6, 3, 0, 1}, {6, 3, 3, 1}, {6, 2, 1, 0}, {6, 4, 1, 0}, {5, 3, 1, 0}, {7, 3, 2, 0}, {1, 3, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen * 100 + c.state * 10 + c.k);
        for (uint32_t k = 0; k < 4; k++) set_player(k, 1);
        set_player(c.k, c.state);
        wr32(kScreenId, c.screen);
        EXPECT_EQ(mk_cine_active(), c.active);
    }
}

TEST_F(CutsceneSkip, TheTickLogCountsEveryCallAndWritesEveryTwentiethToTheBudget) {
    set_switch("MK_CINETLOG", "1");
    const uint32_t first = events_of(start(0)).first();
    wr32(player(0) + cutscene::kArenaCharge, 0x1234);
    LogLines log;
    for (int n = 0; n < 2100; n++) {
        wrf(player(0) + cutscene::kElapsed, 0.0f);
        wr32(player(0) + cutscene::kCurrentEvent, first);
        wrf(player(0) + cutscene::kWaitClock, 0.5f);
        GuestCall(0x0001B580).ecx(player(0)).args({vavodo_bits(0.125f)}).pops(4).result(Result::None).run();
    }
    const std::string& text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("[CINET]"); at != std::string::npos; at = text.find("[CINET]", at + 1)) lines++;
    EXPECT_EQ(lines, 100u);
    EXPECT_NE(text.find("[CINET] obj " + hex(player(0)) + " st 3 asset " + hex(rd32(player(0) + cutscene::kAsset)) +
                        " +2C 3F000000 (0.500) +24 00001234 +28 00000000 dt 0.1250\n"),
              std::string::npos)
        << text.substr(0, 400);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class CutsceneLogs : public CutsceneSkip {
protected:
    void SetUp() override {
        CutsceneSkip::SetUp();
        set_switch("MK_DEBUG", "1");
    }
    // An event list at `at` of records of the given sizes (type 0x2B0 + n).
    static void records(uint32_t at, const std::vector<uint16_t>& sizes) {
        uint16_t n = 0;
        for (const uint16_t size : sizes) {
            wr16(at, size);
            wr16(at + 2, static_cast<uint16_t>(0x2B0 + n++));
            for (uint32_t w = 1; w <= 4; w++) wr32(at + 4 * w, 0x11111111u * w + n);
            at += size;
        }
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

TEST_F(CutsceneLogs, TheDumpWalksAtMostTwelveRecordsAndStopsAtSizeZeroOrPast4096) {
    const uint32_t block = heap(0x4000);
    const struct {
        const char* what;
        std::vector<uint16_t> sizes;
        size_t lines;
    } cases[] = {
        {"thirteen records", std::vector<uint16_t>(13, 20), 12},
        {"4096 goes on, 4097 is the last", {20, 4096, 4097, 20}, 3},
        {"size 0 is the last", {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t rec = heap(0x3000);
        records(rec, c.sizes);
        wr32(block + 0x30, rec);
        wr32(block + 0x20, 3);
        wr32(block + 0x14, 0xA55E7);
        wr32(block + 0x2C, 0x3F000000);
        LogLines log;
        mk_cine_dump(block, "tick");
        mk_cine_dump(block, "again");
        const std::string& text = log.text();
        EXPECT_EQ(count(text, "[CINE] tick obj=" + hex(block) + " state=3 asset=000A55E7 rec=" + hex(rec) +
                                  " t=3F000000\n"),
                  1u)
            << text;
        EXPECT_EQ(count(text, "again"), 0u) << "once per scene";
        EXPECT_EQ(count(text, "[CINE]   +"), c.lines) << text;
        EXPECT_EQ(count(text, "[CINE]   +00000 size=" + std::string(c.sizes[0] ? "0014" : "0000") +
                                  " type=02B0 : 11111112 22222223 33333334 44444445\n"),
                  1u)
            << text;
    }
}

TEST_F(CutsceneLogs, RecordsAreReadOnlyInsideGuestMemory) {
    // Guest RAM ends at 0x04000000: a record's 20 bytes fit at 0x03FFFFEC, not at 0x03FFFFF0.
    const uint32_t block = heap(0x100);
    for (const auto& [rec, lines] : {std::pair<uint32_t, size_t>{0x03FFFFEC, 1}, {0x03FFFFF0, 0}}) {
        SCOPED_TRACE(hex(rec));
        wr16(rec, 0x14);
        wr32(block + 0x30, rec);
        LogLines log;
        mk_cine_dump(block, "tick");
        EXPECT_EQ(count(log.text(), "rec=" + hex(rec)), 1u) << log.text();
        EXPECT_EQ(count(log.text(), "[CINE]   +"), lines) << log.text();
    }
}

TEST_F(CutsceneLogs, SixtyFourScenesAreRemembered) {
    const uint32_t block = heap(0x100);
    LogLines log;
    for (uint32_t n = 0; n < 66; n++) {
        wr32(block + 0x30, n < 65 ? n * 0x100 : 0);  // the first and the last are 0
        mk_cine_dump(block, "tick");
    }
    EXPECT_EQ(count(log.text(), "[CINE] tick"), 64u);
    EXPECT_EQ(count(log.text(), "[CINE]   +"), 0u) << "the records lie in page zero's neighbours: unread";
}

TEST_F(CutsceneLogs, TheTickDumpsItsPlayer) {
    start(1);
    LogLines log;
    tick(1);
    tick(1);
    EXPECT_EQ(count(log.text(), "[CINE] tick obj=" + hex(player(1)) + " state=3"), 1u) << log.text();
    EXPECT_EQ(count(log.text(), "[CINE]   +"), 4u) << "its three records and the zeros behind the end";
}

TEST_F(CutsceneLogs, TheStartLogsItsRecordAndThePlayingScenes) {
    wr32(cutscene::kArenaBase, 0x03800000);
    const uint32_t a = start(2);
    start(0);
    const uint32_t params = heap(16);
    wr32(params + 4, a);  // already playing on player 2: the game starts nothing
    wr32(params + 8, 0x88);
    wr32(params + 12, 0xCC);
    {
        LogLines log;
        GuestCall(0x0001B740).args({params}).pops(0).result(Result::None).run();
        const std::string& text = log.text();
        EXPECT_EQ(count(text, "[CINE] start arg=" + hex(params) + " id=" + hex(a) + " f8=00000088 fC=000000CC\n"), 1u)
            << text;
        EXPECT_EQ(count(text, "[CINE] started obj=" + hex(player(2))), 1u) << text;
        EXPECT_EQ(count(text, "[CINE] started obj=" + hex(player(0))), 1u) << text;
        EXPECT_EQ(count(text, "[CINE] started"), 2u) << text;
    }
    // Without the arena the game starts nothing either; a record below
    // 0x10000 is not read.
    wr32(cutscene::kArenaBase, 0);
    for (const auto& [record, read] : {std::pair<uint32_t, bool>{0x0000FFF0, false}, {0x00010000, true}}) {
        wr32(0x00010004, 0x44);
        LogLines log;
        GuestCall(0x0001B740).args({record}).pops(0).result(Result::None).run();
        EXPECT_TRUE(log.has("[CINE] start arg=" + hex(record) + " id=" + (read ? "00000044" : "00000000")))
            << log.text();
    }
    set_switch("MK_DEBUG", nullptr);
    LogLines log;
    GuestCall(0x0001B740).args({params}).pops(0).result(Result::None).run();
    EXPECT_EQ(count(log.text(), "[CINE]"), 0u) << log.text();
}

}  // namespace
