// The co-op probe's per-frame report: the player pointer watch, the health
// test, the two-second windows with the probe's reports and the player's
// line, and nothing at all with the probe off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_probe_frame.h"
#include "mods/fixes/coop_probe.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kPlayerWord = 0x0043B15C, kCameraWord = 0x0043B164, kControlsOff = 0x0043B1C0;
constexpr uint32_t kMission = 0x008D2484, kMissionEnd = 0x4808, kHealth = 0x2FC;
constexpr uint32_t kClass = 0x00ABCDE0;  // an odd class word, so the printed one is the planted one
constexpr uint64_t kStart = 50000;       // the test clock at the first probe call

class CoopProbeFrame : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        probe_on();
    }
    void probe_on() {
        set_switch("MK_COOPPROBE", "1");
        coop_probe_reset();
    }
    // A character whose class word is kClass, at 12.3, -4.56, 7.0.
    uint32_t character(int32_t health = 100) {
        character_plan plan;
        plan.x = 12.3f;
        plan.y = -4.56f;
        plan.z = 7.0f;
        plan.health = health;
        const uint32_t c = plant_character(plan);
        wr32(c, kClass);
        return c;
    }
    // One probe call at probe time `t` (the test clock kStart + t).
    static void frame_at(uint32_t t) {
        now() = kStart + t;
        mk_coopprobe_frame();
    }
    // The captured lines of one call at probe time `t`.
    static std::vector<std::string> lines_at(uint32_t t) {
        LogLines log;
        frame_at(t);
        return lines_of(log.text());
    }
    static std::string pointer_line(uint32_t t, uint32_t from, uint32_t to, uint32_t vt) {
        char text[128];
        std::snprintf(text, sizeof text, "[COOP] %7u ms  player pointer %08X -> %08X (vt %08X)", t, from, to, vt);
        return text;
    }
};

TEST_F(CoopProbeFrame, WithoutTheSwitchNothingIsReadOrWritten) {
    set_switch("MK_COOPPROBE", nullptr);
    set_switch("MK_PROBE_HP", "250");
    coop_probe_reset();
    const uint32_t p = character(100);
    wr32(kPlayerWord, p);
    {
        LogLines log;
        for (uint32_t t = 0; t <= 14000; t += 1000) frame_at(t);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(rd32(p + kHealth), 100u);
    // Switched on later: the probe's clock and pointer start with this call.
    probe_on();
    EXPECT_EQ(lines_at(20000), (std::vector<std::string>{pointer_line(0, 0, p, kClass)}));
}

TEST_F(CoopProbeFrame, EveryChangeOfThePlayerPointerIsLoggedWithItsClassWord) {
    const uint32_t a = character(), b = character();
    const struct {
        uint32_t t, pointer;
        std::vector<std::string> lines;
    } steps[] = {
        {0, 0, {}},
        {10, a, {pointer_line(10, 0, a, kClass)}},
        {20, a, {}},
        {30, b, {pointer_line(30, a, b, kClass)}},
        {40, 0x0000FFFF, {pointer_line(40, b, 0x0000FFFF, 0)}},  // below the first present pointer: no class read
        {50, 0, {pointer_line(50, 0x0000FFFF, 0, 0)}},
        {60, 0x00010000, {pointer_line(60, 0, 0x00010000, 0x00C0FFE0)}},
    };
    wr32(0x00010000, 0x00C0FFE0);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.t);
        wr32(kPlayerWord, s.pointer);
        EXPECT_EQ(lines_at(s.t), s.lines);
    }
}

TEST_F(CoopProbeFrame, HealthTestFiresOnceMoreThanTenSecondsAfterThePointerWasFirstSeen) {
    set_switch("MK_PROBE_HP", "250");
    const uint32_t a = character(100);
    frame_at(0);  // the probe's clock starts without a player
    wr32(kPlayerWord, a);
    frame_at(500);  // first seen at probe time 500
    const struct {
        uint32_t t;
        uint32_t health;
    } steps[] = {
        {500, 100},    // the same millisecond again
        {10501, 100},  // 10001 ms after: probe time minus (seen + 1) is 10000, not more
        {10502, 250},  // the first time after
        {10503, 250},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.t);
        LogLines log;
        frame_at(s.t);
        EXPECT_EQ(rd32(a + kHealth), s.health);
        EXPECT_EQ(count_of(log.text(), "MK_PROBE_HP"), s.t == 10502 ? 1u : 0u);
        if (s.t == 10502) {
            EXPECT_TRUE(log.has("[COOP]   10502 ms  MK_PROBE_HP: health 100 -> 250\n"));
        }
    }
    // Once for the run: a new pointer ten seconds later gets nothing.
    const uint32_t b = character(100);
    wr32(kPlayerWord, b);
    frame_at(11000);
    frame_at(30000);
    EXPECT_EQ(rd32(b + kHealth), 100u);
}

TEST_F(CoopProbeFrame, ANewPointerOrANullOneRestartsTheTenSeconds) {
    set_switch("MK_PROBE_HP", "-7");
    const uint32_t a = character(100), b = character(90);
    wr32(kPlayerWord, a);
    frame_at(0);
    wr32(kPlayerWord, 0);
    frame_at(4000);
    frame_at(12000);  // no player: nothing to test
    wr32(kPlayerWord, b);
    frame_at(13000);  // b first seen
    wr32(kPlayerWord, a);
    frame_at(14000);  // a seen again: its ten seconds start now
    frame_at(24001);
    EXPECT_EQ(rd32(a + kHealth), 100u);
    EXPECT_EQ(rd32(b + kHealth), 90u);
    LogLines log;
    frame_at(24002);
    EXPECT_EQ(static_cast<int32_t>(rd32(a + kHealth)), -7);
    EXPECT_TRUE(log.has("[COOP]   24002 ms  MK_PROBE_HP: health 100 -> -7\n"));
}

TEST_F(CoopProbeFrame, WithoutTheHealthSwitchTheHealthStays) {
    const uint32_t a = character(100);
    wr32(kPlayerWord, a);
    frame_at(0);
    frame_at(20000);
    EXPECT_EQ(rd32(a + kHealth), 100u);
}

TEST_F(CoopProbeFrame, AWindowWithoutCallsStillWritesItsTwoWindowLines) {
    // No player, no camera: only the window lines, every 2000 ms of probe time.
    const struct {
        uint32_t t;
        std::vector<std::string> lines;
    } steps[] = {
        {0, {}},
        {1000, {}},
        {1999, {}},
        {2000, {"[COOPCNT] window: 4 HUD frames", "[COOPIN] window: 0 (query, return address) pairs"}},
        {3999, {}},
        {4000, {"[COOPCNT] window: 2 HUD frames", "[COOPIN] window: 0 (query, return address) pairs"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(lines_at(s.t), s.lines);
    }
}

TEST_F(CoopProbeFrame, AWindowReportsTheCountsSinceTheLastOneThenThePlayerLine) {
    const uint32_t p = character(77);
    const uint32_t cam = guest_ram(0x200), mission = guest_ram(0x5000);
    wr32(cam, 0x00C0FFE0);
    wr8(cam + 0x18A, 2);
    wr8(cam + 0x18B, 1);
    wr32(mission + kMissionEnd, static_cast<uint32_t>(-3));
    wr32(kPlayerWord, p);
    wr32(kCameraWord, cam);
    wr8(kControlsOff, 1);
    wr32(kMission, mission);
    frame_at(0);
    coop_probe_method(0, p);
    coop_probe_method(0, p);
    mk_coopprobe_query(0x000E8360, 0x00012345, p);
    const std::vector<std::string> first = lines_at(2000);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], "[COOPCNT] window: 2 HUD frames");
    EXPECT_EQ(first[1], "[COOPCNT]   000524E0 slot9 n=2 pl=2 this-changes=1");
    EXPECT_EQ(first[2], "[COOPIN] window: 1 (query, return address) pairs");
    EXPECT_EQ(first[3], "[COOPIN]   000E8360 <- 00012345 n=1 ecx==player 1");
    EXPECT_EQ(first[4].rfind("[COOPCAM] ", 0), 0u);
    EXPECT_EQ(first[5], "[COOP]    2000 ms  player " + hex_word(p) +
                            " vt 00ABCDE0 hp 77 pos 12.3 -4.6 7.0 ctl 1 | cam " + hex_word(cam) +
                            " vt 00C0FFE0 hero 2 death 1 | end -3");
    // The next window starts from nothing.
    const std::vector<std::string> second = lines_at(4000);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0], "[COOPCNT] window: 1 HUD frames");
    EXPECT_EQ(second[1], "[COOPIN] window: 0 (query, return address) pairs");
}

TEST_F(CoopProbeFrame, ThePlayerLineReadsTheCameraAndTheMissionOnlyWhenPresent) {
    const uint32_t p = character(5);
    // At the first present address: planted there.
    wr32(0x00010000, 0x00C0FFE0);
    wr8(0x00010000 + 0x18A, 3);
    wr8(0x00010000 + 0x18B, 4);
    wr32(0x00010000 + kMissionEnd, 9);
    const struct {
        uint32_t cam, mission;
        std::string tail;
    } cases[] = {
        {0, 0, "cam 00000000 vt 00000000 hero 0 death 0 | end -1"},
        {0x0000FFFF, 0x0000FFFF, "cam 0000FFFF vt 00000000 hero 0 death 0 | end -1"},
        {0x00010000, 0x00010000, "cam 00010000 vt 00C0FFE0 hero 3 death 4 | end 9"},
    };
    wr32(kPlayerWord, p);
    frame_at(0);
    uint32_t t = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cam);
        wr32(kCameraWord, c.cam);
        wr32(kMission, c.mission);
        t += 2000;
        const std::vector<std::string> lines = lines_at(t);
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        ASSERT_EQ(last.rfind("[COOP] ", 0), 0u) << last;
        EXPECT_EQ(last.substr(last.find("cam ")), c.tail);
    }
}

TEST_F(CoopProbeFrame, WithoutAPresentPlayerTheWindowHasNoPlayerLine) {
    for (uint32_t pointer : {0u, 0x0000FFFFu}) {
        SCOPED_TRACE(pointer);
        coop_probe_frame_reset_for_tests();
        wr32(kPlayerWord, pointer);
        frame_at(0);
        for (const std::string& line : lines_at(2000)) EXPECT_NE(line.rfind("[COOP] ", 0), 0u) << line;
    }
}

}  // namespace VAVODO_TEST_FILE
