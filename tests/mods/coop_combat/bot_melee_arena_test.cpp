// The melee fight on the arena: the twin walks up to an enemy in player 1's
// group circle until he stands beside it, then swings in the chooser's
// rhythm while his stick keeps him facing it; with the enemy's brain after
// him he blocks on a drawn check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "bot_arena.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class BotMeleeArena : public BotArena {
protected:
    void SetUp() override {
        BotArena::SetUp();
        // The twin 7 from player 1, inside his group circle (radius 8 alone);
        // the enemy 12.0 from the twin and 5.3 from player 1.
        place(twin_, 17.0f, 20.0f);
        enemy_ = enemy(5.2f, 22.2f);
    }
    // One frame; with `after` the enemy's brain is after the twin as the
    // frame begins (the threat pass may turn it to player 1 later on).
    ArenaFrame step(bool after = false) {
        if (after) wr32(rd32(enemy_ + 0x494) + 0x98, twin_);
        before_ = distance(twin_, enemy_);
        return frame();
    }
    // Walks the twin up to the enemy: each frame 0.3 nearer on a full stick
    // with no button, until he stands within 6.0; the frames taken.
    int walk_up(bool after = false) {
        int n = 0;
        for (;; n++) {
            const ArenaFrame f = step(after);
            if (before_ <= 6.0f) {
                last_ = f;
                return n;
            }
            EXPECT_TRUE(f.steered) << n;
            EXPECT_NEAR(distance(twin_, enemy_), before_ - 0.3f, 0.01f) << n;
            EXPECT_GT(std::hypot(static_cast<float>(f.stick_x()), static_cast<float>(f.stick_y())), 30000.0f) << n;
            for (int b = 0; b < 8; b++) EXPECT_FALSE(f.pressed(b)) << n;
            if (n > 40) {
                ADD_FAILURE() << "never beside";
                return n;
            }
        }
    }
    // The ground direction the stick points at, seen along the camera
    // object's view direction (the walker's and the facing push's mapping).
    void stick_world(const ArenaFrame& f, float* wx, float* wy) const {
        const float fx = rdf(view_ + 0x40) - rdf(view_ + 0x50), fy = rdf(view_ + 0x44) - rdf(view_ + 0x54);
        const float len = std::hypot(fx, fy), a = fy / len, b = fx / len;
        const float sx = f.stick_x(), sy = f.stick_y();
        const float x = a * sx + b * sy, y = -b * sx + a * sy, m = std::hypot(x, y);
        *wx = x / m;
        *wy = y / m;
    }
    // The twin faces the enemy: his stick, pushed by 9000, points at it.
    void faces_enemy(const ArenaFrame& f, int i) const {
        float wx = 0, wy = 0;
        stick_world(f, &wx, &wy);
        const float ex = rdf(enemy_ + kX) - f.x, ey = rdf(enemy_ + kY) - f.y, d = std::hypot(ex, ey);
        EXPECT_GT(wx * ex / d + wy * ey / d, 0.999f) << i;
        EXPECT_NEAR(std::hypot(static_cast<float>(f.stick_x()), static_cast<float>(f.stick_y())), 9000.0f, 2.0f) << i;
    }
    // The attack button a frame's pad holds: -1 none.
    static int attack_of(const ArenaFrame& f) {
        int button = -1, n = 0;
        for (int b : {kBotA, kBotX, kBotY})
            if (f.pressed(b)) button = b, n++;
        EXPECT_LE(n, 1) << "one attack button at a time";
        return button;
    }
    uint32_t enemy_ = 0;
    float before_ = 0;
    ArenaFrame last_{};
};

// The presses seen in a run of frames: button, first frame, frames held.
struct Press {
    int button, first, frames;
};
std::vector<Press> presses_of(const std::vector<int>& buttons) {
    std::vector<Press> v;
    for (int i = 0; i < static_cast<int>(buttons.size()); i++) {
        if (buttons[i] < 0) continue;
        if (!v.empty() && v.back().first + v.back().frames == i && v.back().button == buttons[i])
            v.back().frames++;
        else
            v.push_back({buttons[i], i, 1});
    }
    return v;
}

TEST_F(BotMeleeArena, MovesTowardTheEnemyAndAttacksInTheChoosersRhythm) {
    EXPECT_NEAR(distance(twin_, enemy_), 12.0f, 0.01f);
    const int walked = walk_up();
    EXPECT_GE(walked, 19);
    EXPECT_LE(walked, 21);
    const float x = last_.x, y = last_.y;
    std::vector<int> buttons;
    std::vector<ArenaFrame> run{last_};
    for (int i = 0; i < 150; i++) run.push_back(step());
    for (size_t i = 0; i < run.size(); i++) {
        const ArenaFrame& f = run[i];
        EXPECT_FALSE(f.steered) << "the walk stopped: " << i;
        EXPECT_EQ(f.x, x) << i;
        EXPECT_EQ(f.y, y) << i;
        faces_enemy(f, static_cast<int>(i));
        EXPECT_FALSE(f.pressed(kBotWhite)) << "no block: the enemy is after nobody here";
        buttons.push_back(attack_of(f));
    }
    // Seed 4242: "AAA", then "AYY"; each press held 120 ms (four frames),
    // at least 100 ms (three frames) released between presses.
    const std::vector<Press> p = presses_of(buttons);
    ASSERT_GE(p.size(), 8u);
    const int want[] = {kBotA, kBotA, kBotA, kBotA, kBotY, kBotY};
    for (size_t i = 0; i < std::size(want); i++) EXPECT_EQ(p[i].button, want[i]) << i;
    EXPECT_EQ(p[0].first, 0) << "the first swing as he arrives";
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i].first + p[i].frames < static_cast<int>(buttons.size())) {
            EXPECT_EQ(p[i].frames, 4) << i;
        }
        if (i > 0) {
            EXPECT_GE(p[i].first - (p[i - 1].first + p[i - 1].frames), 3) << i;
        }
        EXPECT_NE(p[i].button, kBotX) << "no combination holds X";
    }
    // Between presses inside a combination 220 to 319 ms (7 to 10 frames),
    // 340 ms or more (11 frames) from the last press of one to the next.
    EXPECT_GE(p[1].first - p[0].first, 7);
    EXPECT_LE(p[1].first - p[0].first, 10);
    EXPECT_GE(p[3].first - p[2].first, 11);
}

TEST_F(BotMeleeArena, BlocksForSevenHundredMsOnADrawnCheckWithTheEnemyAfterHim) {
    walk_up(true);
    // Being after him, the enemy comes up to 3.0 from him.
    const float ex = rdf(enemy_ + kX) - last_.x, ey = rdf(enemy_ + kY) - last_.y, d = std::hypot(ex, ey);
    place(enemy_, last_.x + ex / d * 3.0f, last_.y + ey / d * 3.0f);
    std::vector<ArenaFrame> run{last_};
    for (int i = 0; i < 140; i++) run.push_back(step(true));
    // Seed 12345 draws a block on the third check: the checks 1500 ms apart
    // from the first beside frame, at frames 0, 46 and 92 (33 ms frames).
    int first = -1, held = 0;
    for (size_t i = 0; i < run.size(); i++) {
        const ArenaFrame& f = run[i];
        if (!f.pressed(kBotWhite)) continue;
        if (first < 0) first = static_cast<int>(i);
        EXPECT_EQ(static_cast<int>(i), first + held) << "one block";
        held++;
        EXPECT_EQ(attack_of(f), -1) << "no swing while blocking";
        EXPECT_FALSE(f.steered);
    }
    EXPECT_EQ(first, 92);
    EXPECT_EQ(held, 22) << "700 ms of 33 ms frames";
    // Swings before and after it.
    int before = 0, after = 0;
    for (int i = 0; i < static_cast<int>(run.size()); i++) {
        if (attack_of(run[i]) < 0) continue;
        (i < first ? before : after)++;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

}  // namespace VAVODO_TEST_FILE
