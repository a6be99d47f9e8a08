// The melee fight on the arena: the twin walks up to an enemy in player 1's
// group circle until he stands beside it, then swings in the chooser's
// rhythm while his stick keeps him facing it, and the hero's own control
// handlers post the attack and strike inputs for the presses; with the
// enemy's brain after him he blocks on a drawn check.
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
        control_handlers();
    }
    // The hero's control handlers of the attack, the strike and the block
    // join the movement step in the frame handler table, with an action map
    // giving them A, Y and white (the bench's controls 6, 11 and 13); the
    // first level, so the attack asks for no combo upgrade.
    void control_handlers() {
        const uint32_t map = heap(8 * 4);
        const uint32_t entries[][2] = {{kAttack, 6}, {kStrike, 11}, {kBlock, 13}, {0xFFFFFFFF, 0}};
        for (uint32_t i = 0; i < 4; i++) wr32(map + 8 * i, entries[i][0]), wr32(map + 8 * i + 4, entries[i][1]);
        wr32(0x004ACD38, map);
        wr32(0x004ACD3C, 3);
        const uint32_t handlers[] = {0x0009AA90, 0x0009AD50, 0x0009A8E0};
        for (uint32_t k = 0; k < 3; k++) {
            wr32(kHandlerTable + 12 * (k + 1) + 4, handlers[k]);
            wr32(kHandlerTable + 12 * (k + 1) + 8, 0);
        }
        wr32(0x001BB2A4, 1);
        wrf(0x001B112C, -1.0f);  // the block's hold timer not running
    }
    static bool posted(const ArenaFrame& f, int input) { return (f.inputs >> input) & 1; }
    static constexpr uint32_t kAttack = 8, kStrike = 9, kBlock = 7;
    // The inputs the hero update posts for the attack, the strike and the block.
    static constexpr int kAttackInput = 48, kStrikeInput = 12, kBlockInput = 16;
    // One frame; with `after` the enemy's brain is after the twin as the
    // frame begins (the threat pass may turn it to player 1 later on).
    ArenaFrame step(bool after = false) {
        if (after) wr32(rd32(enemy_ + 0x494) + 0x98, twin_);
        before_ = distance(twin_, enemy_);
        from_x_ = rdf(twin_ + kX), from_y_ = rdf(twin_ + kY);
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
    // The twin faces the enemy: his stick, pushed by 9000, points at it from
    // where he stood as the frame began.
    void faces_enemy(const ArenaFrame& f, int i) const {
        float wx = 0, wy = 0;
        stick_world(f, &wx, &wy);
        const float ex = rdf(enemy_ + kX) - from_x_, ey = rdf(enemy_ + kY) - from_y_, d = std::hypot(ex, ey);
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
    float before_ = 0, from_x_ = 0, from_y_ = 0;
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
    std::vector<int> buttons;
    std::vector<ArenaFrame> run{last_};
    float d = distance(twin_, enemy_);
    faces_enemy(last_, 0);
    for (int i = 1; i <= 150; i++) {
        run.push_back(step());
        faces_enemy(run.back(), i);
        EXPECT_LE(distance(twin_, enemy_), d) << "beside it the bot walks no more: " << i;
        d = distance(twin_, enemy_);
    }
    EXPECT_GT(d, 4.0f);
    for (size_t i = 0; i < run.size(); i++) {
        const ArenaFrame& f = run[i];
        EXPECT_FALSE(f.pressed(kBotWhite)) << "no block: the enemy is after nobody here";
        buttons.push_back(attack_of(f));
        // Only the hero's own strike turns him ahead (a step toward the enemy).
        EXPECT_EQ(f.steered, posted(f, kStrikeInput)) << i;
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
    // The hero update posts the attack for a new A, the strike for a new Y.
    for (size_t i = 0; i < run.size(); i++) {
        bool new_a = false, new_y = false;
        for (const Press& k : p)
            if (k.first == static_cast<int>(i)) new_a = k.button == kBotA, new_y = k.button == kBotY;
        EXPECT_EQ(posted(run[i], kAttackInput), new_a) << i;
        EXPECT_EQ(posted(run[i], kStrikeInput), new_y) << i;
        EXPECT_FALSE(posted(run[i], kBlockInput)) << i;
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
        EXPECT_FALSE(posted(f, kAttackInput) || posted(f, kStrikeInput));
        // The hero update blocks (turning him ahead) as white comes down.
        EXPECT_EQ(posted(f, kBlockInput), static_cast<int>(i) == first) << i;
        EXPECT_EQ(f.steered, static_cast<int>(i) == first) << i;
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
