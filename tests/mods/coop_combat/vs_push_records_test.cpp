// The versus push records: the window roll and the frame count the
// versus frame makes, which the character message handler's push undo reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "coop_combat_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_pushloop.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

class VsPushRecords : public CoopCombatTest {
protected:
    // What the versus frame does for a hero each frame: his record found or
    // taken, its window rolled, the frame counted; the record's index or -1.
    static int count_frame(uint32_t character) {
        const int i = vs_pl_find(character);
        if (i < 0) return i;
        vs_pl_roll(i);
        vs_pl[i].frames++;
        return i;
    }
    // Record 2 on a hero at (3, 4) whose window began `age` ms ago at the
    // origin, with counts in both windows and a stuck mark.
    VsPushLoop& planted(uint32_t age) {
        VsPushLoop& r = vs_pl[2];
        r = {};
        r.character = plant_character(3.0f, 4.0f, 1);
        r.window_t = coop_now() - age;
        r.pushes = 7;
        r.frames = 9;
        r.pushes_prev = 1;
        r.frames_prev = 2;
        r.moved = 0.5f;
        r.stuck_t = 0x1235;
        r.history_n = 3;
        return r;
    }
};

TEST_F(VsPushRecords, TheRollClosesAWindowOnlyAfter500MsAndForgetsItAfter999) {
    struct Case {
        uint32_t age;
        bool rolls;
        uint32_t pushes_prev, frames_prev;
        float moved;
    };
    const Case cases[] = {
        {499, false, 1, 2, 0.5f},
        {500, true, 7, 9, 5.0f},
        {999, true, 7, 9, 5.0f},
        {1000, true, 0, 0, 99.0f},
        {0x80000000u, true, 0, 0, 99.0f},  // a window from before the clock wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        VsPushLoop& r = planted(c.age);
        const uint32_t started = r.window_t;
        vs_pl_roll(2);
        EXPECT_EQ(r.pushes_prev, c.pushes_prev);
        EXPECT_EQ(r.frames_prev, c.frames_prev);
        EXPECT_FLOAT_EQ(r.moved, c.moved);
        EXPECT_EQ(r.window_t, c.rolls ? coop_now() : started);
        EXPECT_EQ(r.pushes, c.rolls ? 0u : 7u);
        EXPECT_EQ(r.frames, c.rolls ? 0u : 9u);
        EXPECT_FLOAT_EQ(r.window_pos[0], c.rolls ? 3.0f : 0.0f);
        EXPECT_FLOAT_EQ(r.window_pos[1], c.rolls ? 4.0f : 0.0f);
        EXPECT_EQ(r.stuck_t, 0x1235u) << "the stuck mark is the handler's";
        EXPECT_EQ(r.history_n, 3u);
    }
}

TEST_F(VsPushRecords, TheRollLeavesRecordsOutOfRangeOrWithoutAValidCharacterAlone) {
    VsPushLoop& r = planted(2000);
    const VsPushLoop before = r;
    for (const int i : {-1, 6}) vs_pl_roll(i);
    for (const uint32_t character : {0u, 0xFFFFu, 0x88000000u - 0xF7u, 0xFFFFFFF0u}) {
        r.character = character;
        vs_pl_roll(2);
        EXPECT_EQ(r.window_t, before.window_t) << std::hex << character;
        EXPECT_EQ(r.pushes, 7u);
    }
}

TEST_F(VsPushRecords, TheFrameCountFindsOrTakesARecordAndRollsIt) {
    const uint32_t a = plant_character(1.0f, 0.0f, 1), b = plant_character(2.0f, 0.0f, 1);
    vs_pl[1].window_t = 0x77;  // a free record keeps nothing of its last hero
    vs_pl[1].stuck_t = 0x99;
    vs_pl[0].character = a;
    vs_pl[0].window_t = coop_now();
    EXPECT_EQ(count_frame(a), 0);
    EXPECT_EQ(count_frame(a), 0);
    EXPECT_EQ(vs_pl[0].frames, 2u);
    EXPECT_EQ(count_frame(b), 1);
    EXPECT_EQ(vs_pl[1].character, b);
    EXPECT_EQ(vs_pl[1].stuck_t, 0u);
    EXPECT_EQ(vs_pl[1].window_t, coop_now()) << "its first roll starts a window";
    EXPECT_EQ(vs_pl[1].frames, 1u);
    vs_pl[0].pushes = 2;
    advance_ms(500);
    EXPECT_EQ(count_frame(a), 0);
    EXPECT_EQ(vs_pl[0].frames_prev, 2u);
    EXPECT_EQ(vs_pl[0].pushes_prev, 2u);
    EXPECT_EQ(vs_pl[0].frames, 1u);
    EXPECT_EQ(count_frame(0), -1);
}

TEST_F(VsPushRecords, ASeventhHeroGetsNoRecord) {
    for (int i = 0; i < kVsPushRecords; i++) EXPECT_EQ(count_frame(plant_character(1.0f * i, 0.0f, 1)), i);
    const uint32_t seventh = plant_character(9.0f, 0.0f, 1);
    EXPECT_EQ(count_frame(seventh), -1);
    for (const VsPushLoop& r : vs_pl) EXPECT_NE(r.character, seventh);
}

}  // namespace VAVODO_TEST_FILE
