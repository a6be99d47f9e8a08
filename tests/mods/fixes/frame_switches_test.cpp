// The frame hook's developer switches over a planted player: the test tools
// that move him, start effects, unlock levels and dump screenshots, and the
// logs that watch him, his weapon and the effect bank.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "launch_bench.h"
#include "mods/fixes/frame_switches.h"
#include "mods/fixes/sweep_counters.h"
#include "support/fake_fn.h"
#include "window/present_request.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPlayer = 0x0043B15C;

struct Point {
    float x, y, z;
    bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
};

class FrameSwitches : public HeroHookTest {
protected:
    uint32_t player = 0;
    std::unique_ptr<FakeFn> create_;
    std::vector<std::pair<uint32_t, Point>> made_;

    void SetUp() override {
        HeroHookTest::SetUp();
        player = guest_ram(0x2000);
        wr32(kPlayer, player);
        put(player + 0xF0, {10, 20, 30});
        put(player + 0x90, {10, 20, 30});
        create_ = std::make_unique<FakeFn>(0x0008E470, 0);
        create_->args(4).body([this](const FakeCall& c) {
            const uint32_t p = c.arg(1);
            made_.push_back({c.arg(0), {rdf(p), rdf(p + 4), rdf(p + 8)}});
            EXPECT_EQ(rdf(c.arg(2)), 1.0f);
            EXPECT_EQ(rdf(c.arg(2) + 4), 0.0f);
            EXPECT_EQ(c.arg(3), 0xBF800000u);
        });
        char name[300];
        present_dump_take(name, sizeof name);
    }
    void TearDown() override {
        create_.reset();
        s_hl_w = s_hl_own = 0;
        s_hl_mo = 0;
        HeroHookTest::TearDown();
    }
    void put(uint32_t at, Point p) {
        wrf(at, p.x);
        wrf(at + 4, p.y);
        wrf(at + 8, p.z);
    }
    Point at(uint32_t a) const { return {rdf(a), rdf(a + 4), rdf(a + 8)}; }
    // Nonzero when a frame put the player or actor `who` somewhere: the
    // position is marked back each frame.
    bool moved(uint32_t who, uint32_t base) {
        const bool was = !(at(who + base) == Point{-1, -1, -1});
        put(who + base, {-1, -1, -1});
        return was;
    }
};

// MK_PTP with five numbers: four consecutive frames from the counter's
// frame - 1; with a delay, every frame of the 1200 ms from it.
TEST_F(FrameSwitches, PlayerTeleportOnFourFramesOrInTheDelaysWindow) {
    set_switch("MK_PTP", "1.5,2.5,3.5,90,5");
    put(player + 0xF0, {-1, -1, -1});
    put(player + 0x90, {-1, -1, -1});
    std::vector<int> frames;
    for (int f = 0; f < 12; f++) {
        LogLines log;
        diagnostics_frame();
        if (!(at(player + 0xF0) == Point{-1, -1, -1})) {
            frames.push_back(f);
            EXPECT_EQ(at(player + 0xF0), (Point{1.5f, 2.5f, 3.5f}));
            EXPECT_EQ(at(player + 0x90), (Point{1.5f, 2.5f, 3.5f}));
            EXPECT_NEAR(rdf(player + 0x60), 0.0f, 1e-5f);
            EXPECT_NEAR(rdf(player + 0x64), 1.0f, 1e-6f);
            EXPECT_NEAR(rdf(player + 0x70), -1.0f, 1e-6f);
            EXPECT_NEAR(rdf(player + 0x74), 0.0f, 1e-5f);
            EXPECT_TRUE(log.has("[PTP] frame " + std::to_string(f) + " put at 1.5 2.5 3.5 90\n"));
        }
        moved(player, 0xF0);
    }
    EXPECT_EQ(frames, (std::vector<int>{4, 5, 6, 7}));
    // The delay: from 1000 ms after the switch was first seen to 1200 ms later.
    frame_switches_reset();
    set_switch("MK_PTP", "1.5,2.5,3.5,0,5,1000");
    std::vector<uint64_t> times;
    for (uint64_t t = 0; t <= 2600; t += 100) {
        diagnostics_frame();
        if (moved(player, 0xF0)) times.push_back(t);
        now() += 100;
    }
    std::vector<uint64_t> window;
    for (uint64_t t = 1000; t <= 2200; t += 100) window.push_back(t);
    EXPECT_EQ(times, window);
    // Four numbers, or no valid player: nothing.
    for (uint32_t who : {player, 0x00500000u}) {
        frame_switches_reset();
        set_switch("MK_PTP", who == player ? "1,2,3,4" : "1,2,3,4,1");
        wr32(kPlayer, who);
        for (int f = 0; f < 5; f++) diagnostics_frame();
        EXPECT_FALSE(moved(player, 0xF0));
    }
}

// MK_TELEPORT moves the recorded actor on three frames; without one it
// finds him by his matrix (MK_TPSTART) on the 20th frame, and without a
// candidate nothing happens.
TEST_F(FrameSwitches, ActorTeleportOnThreeFramesAndTheActorSearch) {
    const uint32_t actor = guest_ram(0x200);
    s_wobj[2] = actor;
    put(actor + 0x90, {-1, -1, -1});
    set_switch("MK_TELEPORT", "4,5,6,3,0");
    std::vector<int> frames;
    for (int f = 0; f < 8; f++) {
        LogLines log;
        diagnostics_frame();
        if (at(actor + 0x90) == Point{4, 5, 6}) {
            frames.push_back(f);
            EXPECT_EQ(rdf(actor + 0x60), 1.0f);
            EXPECT_EQ(rdf(actor + 0x74), 1.0f);
            EXPECT_TRUE(log.has("[TP] frame " + std::to_string(f) + " put at 4.0 5.0 6.0\n"));
        }
        moved(actor, 0x90);
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4}));
    // Heading 99 (or none given) keeps the heading rows.
    for (const char* v : {"4,5,6,0,99", "4,5,6,0"}) {
        frame_switches_reset();
        set_switch("MK_TELEPORT", v);
        wrf(actor + 0x60, 0.25f);
        diagnostics_frame();
        EXPECT_TRUE(moved(actor, 0x90)) << v;
        EXPECT_EQ(rdf(actor + 0x60), 0.25f) << v;
    }
    // No actor and no candidate: nothing, however long.
    frame_switches_reset();
    s_wobj[2] = 0;
    set_switch("MK_TELEPORT", "4,5,6,0");
    set_switch("MK_TPSTART", "100,200,300");
    {
        LogLines log;
        for (int f = 0; f < 25; f++) diagnostics_frame();
        EXPECT_EQ(s_wobj[2], 0u);
        EXPECT_FALSE(log.has("[TP]"));
    }
    // Two candidates: matrices near the point with the last element 1, element
    // 10 near 1 and element 2 near 0; MK_TPIDX picks the second.
    const uint32_t first = guest_ram(0x1000), second = guest_ram(0x1000), wrong = guest_ram(0x1000);
    for (uint32_t m : {first + 0x60, second + 0x60, wrong + 0x60}) {
        wrf(m + 0x28, 1.005f);
        wrf(m + 0x3C, 1.0f);
        put(m + 0x30, {101.4f, 198.6f, 300});
    }
    wrf(wrong + 0x60 + 8, 0.02f);
    for (const char* idx : {static_cast<const char*>(nullptr), "1"}) {
        frame_switches_reset();
        s_wobj[2] = 0;
        set_switch("MK_TPIDX", idx);
        LogLines log;
        for (int f = 0; f < 19; f++) diagnostics_frame();
        EXPECT_EQ(s_wobj[2], 0u);
        diagnostics_frame();
        EXPECT_EQ(s_wobj[2], idx ? second : first);
        EXPECT_EQ(count_of(log.text(), "[TP] candidate"), 2u);
        char wrong_line[64];
        std::snprintf(wrong_line, sizeof wrong_line, "matrix at %08X", wrong + 0x60);
        EXPECT_FALSE(log.has(wrong_line));
    }
}

// MK_SHOTDUMP: a counter of 6 asks for three pictures, every second frame
// (every frame with MK_SHOTDUMP1), numbered on from the running number.
TEST_F(FrameSwitches, ScreenshotSeries) {
    struct Case {
        const char* every;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, {"shot0007.bmp", "shot0008.bmp", "shot0009.bmp"}},
        {"1", {"shot0007.bmp", "shot0008.bmp", "shot0009.bmp", "shot0010.bmp", "shot0011.bmp", "shot0012.bmp"}},
    };
    for (const Case& c : cases) {
        set_switch("MK_SHOTDUMP", "shot");
        set_switch("MK_SHOTDUMP1", c.every);
        s_shotdump_left = 6;
        s_shotdump_n = 7;
        std::vector<std::string> names;
        for (int f = 0; f < 10; f++) {
            diagnostics_frame();
            char name[300];
            if (present_dump_take(name, sizeof name)) names.push_back(name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(s_shotdump_left, 0);
    }
    // Without the switch the counter stays.
    set_switch("MK_SHOTDUMP", nullptr);
    s_shotdump_left = 6;
    diagnostics_frame();
    EXPECT_EQ(s_shotdump_left, 6);
}

// MK_FXTEST n: n effects 309 in a grid above the player every 60th frame,
// through the effect creation, only while the player pointer is negative.
TEST_F(FrameSwitches, EffectTestGrid) {
    set_switch("MK_FXTEST", "23");
    for (int f = 1; f <= 59; f++) effect_test_frame();
    EXPECT_TRUE(made_.empty());
    effect_test_frame();
    ASSERT_EQ(made_.size(), 23u);
    for (uint32_t i = 0; i < 23; i++) {
        EXPECT_EQ(made_[i].first, 309u);
        EXPECT_EQ(made_[i].second, (Point{10.0f + static_cast<float>(i % 20) - 10.0f,
                                          20.0f + static_cast<float>(i / 20) - 5.0f, 33.0f}))
            << i;
    }
    // A player pointer that is not negative, or n of 0: none.
    const uint32_t low = heap(0x200);
    wr32(kPlayer, low);
    for (int f = 0; f < 60; f++) effect_test_frame();
    wr32(kPlayer, player);
    set_switch("MK_FXTEST", "0");
    for (int f = 0; f < 60; f++) effect_test_frame();
    EXPECT_EQ(made_.size(), 23u);
}

// MK_LVL_DONE n: the first n (at most 15) levels of heroes 1 to 4 marked
// done; the difficulty and hero bytes below hero 1's run stay as they are.
TEST_F(FrameSwitches, LevelUnlockMarksTheFourHeroesRuns) {
    struct Case {
        const char* value;
        uint32_t levels;
    } cases[] = {{"15", 15}, {"14", 14}, {"16", 15}, {"3", 3}, {"1", 1}, {"0", 0}, {"-2", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (uint32_t a = 0x004AB680; a < 0x004AB6F0; a++) wr8(a, 0);
        wr8(0x004AB69C, 0);  // difficulty
        wr8(0x004AB69D, 0);  // hero byte (0 as it reads before a hero is chosen)
        wr8(0x004AB69E + 1, 7);
        set_switch("MK_LVL_DONE", c.value);
        effect_test_frame();
        for (uint32_t a = 0x004AB680; a < 0x004AB6F0; a++) {
            const uint32_t from = 0x004AB69E;
            const bool in_run = a >= from && a < from + 60 && (a - from) % 15 < c.levels;
            const uint8_t want = a == from + 1 ? 7 : in_run ? 1 : 0;
            EXPECT_EQ(rd8(a), want) << std::hex << a;
        }
    }
    EXPECT_EQ(rd8(0x004AB6CB), 0);  // hero 4's first level: 0 after the last case
}

// MK_YAWFIND: every 10th frame, the floats that follow the heading.
TEST_F(FrameSwitches, YawSearchListsTheFloatsThatFollowTheHeading) {
    set_switch("MK_YAWFIND", "1");
    const double a = std::atan2(0.6, 0.8);
    wrf(player + 0x60, 0.8f);
    wrf(player + 0x64, 0.6f);
    wrf(player + 0x70, -0.6f);
    wrf(player + 0x74, 0.8f);
    const auto plant = [this](uint32_t o, double v) { wrf(player + o, static_cast<float>(v)); };
    plant(0x100, a + 0.015);                   // a
    plant(0x104, a + 6.283185307179586);       // a modulo a turn
    plant(0x108, a + 1.5707963267948966);      // a quarter turn on
    plant(0x10C, a - 1.5707963267948966);      // a quarter turn back
    plant(0x110, a / 0.0174533 + 0.9);         // degrees
    plant(0x114, a / 0.0174533 + 360.5);       // degrees modulo 360
    plant(0x118, a + 0.03);                    // too far
    plant(0x11C, a / 0.0174533 + 1.2);         // too far in degrees
    plant(0x120, a / 0.0174533 + 1080.0);      // a magnitude of 1000 or more
    plant(0xFFC, a);                           // the last word
    {
        LogLines quiet;
        for (int f = 0; f < 9; f++) yaw_search_frame();
        EXPECT_EQ(quiet.text(), "") << "only every 10th frame";
    }
    LogLines log;
    yaw_search_frame();
    const std::string& text = log.text();
    EXPECT_EQ(text.rfind("[YAW] mat 0.800 0.600 -0.600 0.800 a 0.644:", 0), 0u) << text;
    for (const char* listed : {" 100=", " 104=", " 108=", " 10C=", " 110=", " 114=", " FFC="})
        EXPECT_NE(text.find(listed), std::string::npos) << listed;
    for (const char* left : {" 60=", " 64=", " 118=", " 11C=", " 120="})
        EXPECT_EQ(text.find(left), std::string::npos) << left;
}

TEST_F(FrameSwitches, YawLineStopsGrowingAt1400Characters) {
    set_switch("MK_YAWFIND", "1");
    wrf(player + 0x60, 1.0f);
    for (uint32_t o = 0x100; o < 0x1000; o += 4) wrf(player + o, 0.0f);
    LogLines log;
    for (int f = 0; f < 10; f++) yaw_search_frame();
    const std::string& text = log.text();
    EXPECT_GE(text.size(), 1400u);
    EXPECT_LT(text.size(), 1420u);
    EXPECT_EQ(text.back(), '\n');
}

// MK_ANIMPROBE "from,count": the changed words of the moving frames from + 1
// to from + count (by the count of moving frames so far); a step of 2 units
// or more, or of 0.02 or less, is no move.
TEST_F(FrameSwitches, AnimationProbeLogsTheChangedWordsOfItsMovingFrames) {
    set_switch("MK_ANIMPROBE", "1,2");
    struct Step {
        float dx;
        bool logged;
    } steps[] = {{0.0f, false}, {0.5f, false}, {0.01f, false}, {1.0f, true}, {2.0f, true}, {1.5f, true}, {0.5f, false}};
    float x = 10;
    int f = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(f);
        x += s.dx;
        wrf(player + 0xF0, x);
        wr32(player + 0x1FFC, static_cast<uint32_t>(f));
        LogLines log;
        anim_probe_frame();
        f++;
        EXPECT_EQ(log.has("[PROBE] f " + std::to_string(f) + " t "), s.logged) << log.text();
        if (s.logged) {
            char word[24];
            std::snprintf(word, sizeof word, " 1FFC=%08X", f - 1);
            EXPECT_TRUE(log.has(word));
            EXPECT_TRUE(log.has(" F0="));
            EXPECT_FALSE(log.has(" F4="));
        }
    }
    // A new player restarts the snapshot: his first frame logs nothing.
    const uint32_t other = guest_ram(0x2000);
    wr32(kPlayer, other);
    LogLines log;
    anim_probe_frame();
    EXPECT_FALSE(log.has("[PROBE]"));
}

TEST_F(FrameSwitches, PositionLogEvery15thFrame) {
    set_switch("MK_POSLOGF", "1");
    LogLines log;
    for (int f = 0; f < 30; f++) position_log_frame();
    EXPECT_EQ(log.text(), "[POSF] 15 10.00 20.00 30.00\n[POSF] 30 10.00 20.00 30.00\n");
}

TEST_F(FrameSwitches, PlayerPositionLine) {
    set_switch("MK_PPOS", "1");
    for (uint32_t k = 0; k < 4; k++) wrf(0x006B276C + 4 * k, 0.5f + static_cast<float>(k));
    wr32(player + 0x408, 3);
    put(player + 0x90, {1, 2, 3});
    wrf(player + 0x60, 0.25f);
    LogLines log;
    diagnostics_frame();
    now() += 499;
    diagnostics_frame();
    now() += 1;
    diagnostics_frame();
    char line[300];
    std::snprintf(line, sizeof line,
                  "[PPOS] t 50000 pad 0.500 1.500 2.500 3.500 st 3 [PPOS] %08X 10.00 20.00 30.00 | 1.00 2.00 3.00 | "
                  "x 0.25 0.00 y 0.00 0.00\n",
                  player);
    EXPECT_TRUE(log.has(line)) << log.text();
    EXPECT_EQ(count_of(log.text(), "[PPOS] t "), 2u);
    EXPECT_TRUE(log.has("[PPOS] t 50500 "));
}

TEST_F(FrameSwitches, PlayerPositionLogInterval) {
    set_switch("MK_PPOS", "1");
    struct Case {
        const char* ms;
        int lines;  // over 10 frames 100 ms apart
    } cases[] = {{nullptr, 2}, {"300", 4}, {"100", 10}, {"0", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms ? c.ms : "-");
        frame_switches_reset();
        set_switch("MK_PPOSMS", c.ms);
        LogLines log;
        for (int f = 0; f < 10; f++, now() += 100) diagnostics_frame();
        EXPECT_EQ(count_of(log.text(), "[PPOS] t "), static_cast<size_t>(c.lines));
    }
}

// The head log and the owner teleport, once the sweep log has found the
// weapon's owner and his matrix.
TEST_F(FrameSwitches, HeadLogAndOwnerTeleport) {
    const uint32_t owner = guest_ram(0x400), weapon = guest_ram(0x400);
    const uint32_t m = owner + 0x80;
    wrf(m, 0.0f);
    wrf(m + 4, 1.0f);  // facing +y
    wrf(m + 0x10, -1.0f);
    wrf(m + 0x14, 0.0f);
    put(m + 0x30, {100, 200, 10});
    put(weapon + 0x90, {101, 203, 12});
    put(weapon + 0x70, {0, 0.5f, 0.25f});
    set_switch("MK_HEADLOG", "1");
    set_switch("MK_TPHL", "7,8,9,180");
    {
        LogLines log;
        diagnostics_frame();
        EXPECT_EQ(log.text(), "") << "nothing before the owner is known";
    }
    s_hl_w = weapon;
    s_hl_own = owner;
    s_hl_mo = 0x80;
    set_switch("MK_TPHL", nullptr);
    {
        LogLines log;
        diagnostics_frame();
        EXPECT_EQ(log.text(), "[HL] 3.00 -1.00 2.00  5.00 -1.00 3.00\n");
    }
    set_switch("MK_HEADLOG", nullptr);
    set_switch("MK_TPHL", "7,8,9,180");
    LogLines log;
    for (int f = 0; f < 5; f++) {
        put(m + 0x30, {0, 0, 0});
        diagnostics_frame();
        EXPECT_EQ(at(m + 0x30), (f < 3 ? Point{7, 8, 9} : Point{0, 0, 0})) << f;
    }
    EXPECT_NEAR(rdf(m), -1.0f, 1e-6f);
    EXPECT_NEAR(rdf(m + 0x14), -1.0f, 1e-6f);
    char line[120];
    std::snprintf(line, sizeof line, "[TP] owner %08X+80 put at 7.0 8.0 9.0 h 180\n", owner);
    EXPECT_EQ(count_of(log.text(), line), 3u);
}

// MK_SLOTLOG: the object holding the owner's "aniz" pointer, then its small
// words that change.
TEST_F(FrameSwitches, SlotLogPicksTheAnimationHolderAndListsItsChanges) {
    const uint32_t owner = guest_ram(0x2000), holder = guest_ram(0x400), aniz = guest_ram(0x100);
    wr32(aniz, 0x7A696E61);
    wr32(holder + 0x24, aniz);
    wr32(owner + 0x10, 0x84000000);  // beyond the objects it follows
    wr32(owner + 0x40, holder);
    s_hl_own = owner;
    set_switch("MK_SLOTLOG", "1");
    LogLines log;
    diagnostics_frame();
    wr32(holder + 8, 5);
    wr32(holder + 12, 300);  // a change to a large value is not listed
    diagnostics_frame();
    diagnostics_frame();  // nothing changed: no line
    char line[100];
    std::snprintf(line, sizeof line, "[SLOT] set at actor+40 -> +24 (obj %08X)\n", holder);
    EXPECT_TRUE(log.has(line)) << log.text();
    EXPECT_TRUE(log.has("[SLOT] t 50000 +8:0>5 \n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "[SLOT] t "), 1u);
    // The owner himself holding the pointer is picked first.
    frame_switches_reset();
    wr32(owner + 0x1FF8, aniz);
    LogLines again;
    diagnostics_frame();
    EXPECT_TRUE(again.has("[SLOT] set at actor+1FF8\n")) << again.text();
}

// MK_PARTDUMP: the bank pointer each frame until it is there, then the
// effect's record, its first emitter's block, projectile record 15's words
// and the eight emitters, once.
TEST_F(FrameSwitches, EffectBankDumpWaitsForTheBankThenDumpsOnce) {
    set_switch("MK_PARTDUMP", "0x2A");
    {
        LogLines log;
        diagnostics_frame();
        diagnostics_frame();
        EXPECT_EQ(log.text(), "[PART] db 00000000\n[PART] db 00000000\n");
    }
    const uint32_t bank = guest_ram(0x100), record = guest_ram(0x40), block = guest_ram(0x500), data = guest_ram(0x200);
    wr32(bank + 0x0C, 2);
    wr32(bank + 0x1C, 0x40);
    wr32(bank + 0x40, 7);
    wr32(bank + 0x48, 0x2A);
    wr32(bank + 0x4C, record);
    for (uint32_t n = 0; n < 8; n++) wr32(record + 4 * n, block);
    wr32(block, 0x11111111);
    wr32(block + 0x10, data);
    wrf(data + 4, 2.5f);
    wr32(0x0032AF90, bank);
    const uint32_t table = guest_ram(64 * 24);
    plant_projectile_records(table, 24);
    wr32(table + 64 * 15 + 0x3C, 0xFEEDF00D);
    LogLines log;
    diagnostics_frame();
    diagnostics_frame();
    const std::string& text = log.text();
    char line[100];
    std::snprintf(line, sizeof line, "[PART] db %08X 2 effects\n[PART] arr %08X\n", bank, record);
    EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(count_of(text, "[PARTR] +"), 80u);
    EXPECT_NE(text.find("[PARTR] +000 11111111 00000000 00000000 00000000\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "[PART] emitter "), 8u);
    EXPECT_EQ(count_of(text, "[PART]     d+"), 8u * 128u);
    EXPECT_NE(text.find("[PART]     d+004 40200000 2.500\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "effects\n"), 1u);
    EXPECT_EQ(count_of(text, "[PARTP] proj15 +"), 16u);
    EXPECT_NE(text.find("[PARTP] proj15 +00 0000000F\n"), std::string::npos);
    EXPECT_NE(text.find("[PARTP] proj15 +3C FEEDF00D\n"), std::string::npos);
    // Not while the player pointer is positive.
    frame_switches_reset();
    wr32(kPlayer, 0x00500000);
    LogLines none;
    diagnostics_frame();
    EXPECT_EQ(none.text(), "");
}

// MK_LADFIND: on the 90th frame with a player, the ladder names, the words
// pointing at them, and those above 0x81000000 recorded as ladders; then
// the snapshots' changes (MK_LADDIFF) from the third on.
TEST_F(FrameSwitches, LadderSearchAndItsSnapshots) {
    const uint32_t low_name = guest_ram(0x100), lad = guest_ram(0x1000);
    const uint32_t high_name = 0x81000000;
    for (uint32_t name : {low_name, high_name}) {
        const char text[] = "siegeLadderObj_A";
        for (uint32_t k = 0; k < sizeof text; k++) wr8(name + k, static_cast<uint8_t>(text[k]));
    }
    const uint32_t ladder = lad + 0x800;
    wr32(ladder, high_name);
    wr32(lad + 0x10, low_name);
    set_switch("MK_LADFIND", "1");
    set_switch("MK_LADDIFF", "1");
    {
        LogLines quiet;
        for (int f = 0; f < 89; f++) diagnostics_frame();
        EXPECT_EQ(quiet.text(), "");
    }
    LogLines log;
    diagnostics_frame();
    char line[100];
    for (uint32_t name : {low_name, high_name}) {
        std::snprintf(line, sizeof line, "[LAD] name %08X siegeLadderObj_A\n", name);
        EXPECT_TRUE(log.has(line)) << name;
    }
    std::snprintf(line, sizeof line, "[LAD] ref %08X -> %08X\n", ladder, high_name);
    EXPECT_TRUE(log.has(line));
    std::snprintf(line, sizeof line, "[LAD] ref %08X -> %08X\n", lad + 0x10, low_name);
    EXPECT_TRUE(log.has(line));
    // Snapshots every 500 ms: the first two only taken.
    LogLines early;
    for (int s = 0; s < 2; s++) {
        now() += 500;
        wr32(ladder + 8, 100 + s);
        diagnostics_frame();
    }
    now() += 499;
    wr32(ladder + 8, 0x3F800000);
    diagnostics_frame();
    EXPECT_EQ(early.text(), "");
    LogLines third;
    now() += 1;
    diagnostics_frame();
    EXPECT_EQ(third.text(), "[LADD] 0 +408 00000065 -> 3F800000 (1.000)\n");
    for (uint32_t k = 0; k < 20; k++) wr8(high_name + k, 0);
}

// MK_LADDUMP: the plausible floats around each ladder, once with the search;
// MK_LADMAT: its matrix every 300 ms when a value moved by more than 0.02.
TEST_F(FrameSwitches, LadderFloatsAndMatrices) {
    const uint32_t high_name = 0x81000000, lad = guest_ram(0x1000), ladder = lad + 0x800;
    const char text[] = "siegeLadderObj";
    for (uint32_t k = 0; k < sizeof text; k++) wr8(high_name + k, static_cast<uint8_t>(text[k]));
    wr32(ladder, high_name);
    wrf(ladder - 768, 0.5f);
    wrf(ladder - 764, 0.49f);
    wrf(ladder + 472, -400.0f);
    wrf(ladder + 476, 2.0f);  // past the window
    wrf(ladder - 772, 2.0f);  // before it
    wrf(ladder + 0x48, 123.0f);  // also the matrix's first value
    for (uint32_t k = 0; k < 16; k++) wrf(ladder + 0x48 + 4 * k, 1.0f + static_cast<float>(k));
    set_switch("MK_LADFIND", "1");
    set_switch("MK_LADDUMP", "1");
    set_switch("MK_LADMAT", "1");
    for (int f = 0; f < 89; f++) diagnostics_frame();
    {
        LogLines log;
        diagnostics_frame();
        char line[100];
        std::snprintf(line, sizeof line, "[LADF] %08X ref-768: 0.500\n", ladder);
        EXPECT_TRUE(log.has(line)) << log.text();
        std::snprintf(line, sizeof line, "[LADF] %08X ref+472: -400.000\n", ladder);
        EXPECT_TRUE(log.has(line));
        std::snprintf(line, sizeof line, "[LADF] %08X ref+72: 1.000\n", ladder);
        EXPECT_TRUE(log.has(line));
        EXPECT_FALSE(log.has("ref-764:"));
        EXPECT_FALSE(log.has("ref+476:"));
        EXPECT_FALSE(log.has("ref-772:"));
    }
    LogLines log;
    diagnostics_frame();  // the first look at the matrix
    now() += 299;
    wrf(ladder + 0x48, 5.0f);
    diagnostics_frame();  // too soon
    now() += 1;
    wrf(ladder + 0x48, 1.01f);
    diagnostics_frame();  // moved by 0.01 since the first look: no line
    now() += 300;
    wrf(ladder + 0x48 + 4 * 13, 20.0f);
    diagnostics_frame();
    char first[200], moved[200];
    std::snprintf(first, sizeof first,
                  "[LADM] t 50000 lad 0  x 1.00 2.00 3.00  y 5.00 6.00 7.00  z 9.00 10.00 11.00  at 13.00 14.00 "
                  "15.00  player 10.0 20.0\n");
    std::snprintf(moved, sizeof moved,
                  "[LADM] t 50600 lad 0  x 1.01 2.00 3.00  y 5.00 6.00 7.00  z 9.00 10.00 11.00  at 13.00 20.00 "
                  "15.00  player 10.0 20.0\n");
    EXPECT_EQ(log.text(), std::string(first) + moved);
    for (uint32_t k = 0; k < 20; k++) wr8(high_name + k, 0);
}

}  // namespace
