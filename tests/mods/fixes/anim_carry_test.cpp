// The animation step's carry over the game's own step (a model with no
// layers: the step only derives its whole ticks from speed x ticks), and
// the statistics report.
#include <cmath>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/anim_carry.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace {

constexpr uint32_t kSpeed = 0x534, kStepTicks = 0x530, kFrameTime = 0x004B8B94;

class AnimCarry : public HeroHookTest {
protected:
    uint32_t model(float speed) {
        const uint32_t m = heap(0x600);
        wrf(m + kSpeed, speed);
        return m;
    }
    int32_t step(uint32_t m, uint32_t ticks) {
        GuestCall(0x00028310).ecx(m).args({ticks}).pops(4).result(Result::None).run();
        return static_cast<int32_t>(rd32(m + kStepTicks));
    }
    std::vector<int32_t> steps(uint32_t m, uint32_t ticks, int n) {
        std::vector<int32_t> taken;
        for (int k = 0; k < n; k++) taken.push_back(step(m, ticks));
        return taken;
    }
};

TEST_F(AnimCarry, TheLostFractionIsCarried) {
    struct Case {
        float speed;
        uint32_t ticks;
        std::vector<int32_t> taken;
    } cases[] = {
        {0.5f, 33, {16, 17, 16, 17, 16, 17}},
        {0.25f, 3, {0, 1, 1, 1, 0, 1, 1, 1}},
        {-0.5f, 33, {-16, -17, -16, -17}},
        {2.0f, 7, {14, 14, 14}},
        {0.1f, 99, {9, 10, 10, 10, 10, 10, 10, 10, 10, 10}},  // 99 in ten steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const uint32_t m = model(c.speed);
        EXPECT_EQ(steps(m, c.ticks, static_cast<int>(c.taken.size())), c.taken);
        EXPECT_EQ(rdf(m + kSpeed), c.speed) << "the speed put back";
    }
}

// Ticks of 0 or 100 and more, a model below 0x10000 or a speed beyond 1000:
// the game's cut alone (and, but for the speed, nothing counted).
TEST_F(AnimCarry, StepsOutsideTheRangesAreTheGames) {
    const uint32_t m = model(0.5f);
    EXPECT_EQ(steps(m, 100, 3), (std::vector<int32_t>{50, 50, 50}));
    EXPECT_EQ(steps(m, 1, 3), (std::vector<int32_t>{0, 1, 0})) << "1 qualifies";
    EXPECT_EQ(steps(m, 99, 2), (std::vector<int32_t>{50, 49})) << "99 qualifies, its carry kept";
    const uint32_t fast = model(1000.5f);
    EXPECT_EQ(step(fast, 3), 3001);
    const uint32_t nan = model(std::nanf(""));
    step(nan, 3);
    EXPECT_TRUE(std::isnan(rdf(nan + kSpeed)));
}

TEST_F(AnimCarry, TheSwitchLeavesTheGamesCut) {
    set_switch("MK_NO_ANIMCARRY", "1");
    const uint32_t m = model(0.5f);
    EXPECT_EQ(steps(m, 33, 4), (std::vector<int32_t>{16, 16, 16, 16}));
}

// A speed the game changes during its step stays: here the step's cursor
// reset of a looping layer writes through a part table that overlaps the
// speed word.
TEST_F(AnimCarry, ASpeedTheGameChangedStays) {
    const uint32_t m = model(0.5f);
    wr32(m + 0x528, 1);         // layer A only
    wr32(m + 0x05C, 1);         // one part
    wr32(m + 0x094 + 0x10, 2);  // layer A: length 2, looping, at tick 0
    wr32(m + 0x094 + 0x18, 1);
    wr32(m + 0x094 + 0x40, m + kSpeed - 4);  // part 0's cursors are the speed's two low bytes
    EXPECT_EQ(step(m, 33), 16);
    EXPECT_EQ(rd32(m + kSpeed), 0x3F000101u) << "0.5, the temporary speed, with the cursors written";
    const uint32_t plain = model(0.5f);
    step(plain, 33);
    EXPECT_EQ(rdf(plain + kSpeed), 0.5f);
}

// Models 32 KB apart share a home slot: the ninth takes the home slot,
// whose model restarts from no carry.
TEST_F(AnimCarry, TheNinthModelOnAHomeSlotEvictsIt) {
    const uint32_t base = heap(0x8000 * 9 + 0x600, 0x8000);
    std::vector<uint32_t> models;
    for (uint32_t k = 0; k < 9; k++) {
        models.push_back(base + 0x8000 * k);
        wrf(models.back() + kSpeed, 0.5f);
    }
    EXPECT_EQ(step(models[0], 33), 16);
    for (uint32_t k = 1; k < 8; k++) step(models[k], 33);
    EXPECT_EQ(step(models[0], 33), 17) << "eight fit: its carry kept";
    for (uint32_t k = 1; k < 8; k++) EXPECT_EQ(step(models[k], 33), 17);
    EXPECT_EQ(step(models[8], 33), 16) << "the ninth takes the home slot";
    EXPECT_EQ(step(models[0], 33), 16) << "the first restarts (and takes the home slot back)";
    EXPECT_EQ(step(models[1], 33), 16) << "the second kept its slot and carry";
}

TEST_F(AnimCarry, TheReportEveryTenThousandTicks) {
    const uint32_t m = model(0.5f), full = model(1.0f);
    LogLines log;
    for (uint32_t frame = 1; frame <= 100; frame++) {
        wr32(kFrameTime, frame);
        step(m, 99);
        step(full, 99);  // the same frame: not counted into the window
    }
    for (uint32_t frame = 101; frame <= 102; frame++) {
        wr32(kFrameTime, frame);
        step(m, 99);
    }
    const std::string& t = log.text();
    EXPECT_NE(t.find("  [ANIMSTEP] 202 object steps: the original's cut keeps 99.7% of the animation time, "), std::string::npos) << t;
    EXPECT_NE(t.find("99.0% for the 102 at under full speed; here 99.7%\n"), std::string::npos) << t;
}

}  // namespace
