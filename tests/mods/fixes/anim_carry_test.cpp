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

namespace VAVODO_TEST_FILE {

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
// the game's cut alone. The lowest qualifying model, 0x10000, is carried.
TEST_F(AnimCarry, StepsOutsideTheRangesAreTheGames) {
    const uint32_t m = model(0.5f);
    EXPECT_EQ(steps(m, 100, 3), (std::vector<int32_t>{50, 50, 50}));
    EXPECT_EQ(steps(m, 1, 3), (std::vector<int32_t>{0, 1, 0})) << "1 qualifies";
    EXPECT_EQ(steps(m, 99, 2), (std::vector<int32_t>{50, 49})) << "99 qualifies, its carry kept";
    const uint32_t low = 0x0000FFF0, lowest = 0x00010000;
    wrf(low + kSpeed, 0.5f);
    wrf(lowest + kSpeed, 0.5f);
    EXPECT_EQ(steps(low, 33, 3), (std::vector<int32_t>{16, 16, 16}));
    EXPECT_EQ(rdf(low + kSpeed), 0.5f);
    EXPECT_EQ(steps(lowest, 33, 3), (std::vector<int32_t>{16, 17, 16}));
    const uint32_t fast = model(1000.5f);
    EXPECT_EQ(step(fast, 3), 3001);
    const uint32_t nan = model(std::nanf(""));
    step(nan, 3);
    EXPECT_TRUE(std::isnan(rdf(nan + kSpeed)));
}

// Steps that do not qualify are neither counted nor start a frame of the
// report's window: each frame begins with them on a new clock word, the
// first a model below 0x10000 at 99 ticks. Only the qualifying model's 98
// ticks a frame fill the window (9996 after 102 frames), so the report
// comes at frame 103 and counts its steps alone.
TEST_F(AnimCarry, StepsOutsideTheRangesAreNotCounted) {
    const uint32_t m = model(0.25f), low = 0x0000FFF0;
    wrf(low + kSpeed, 0.75f);
    auto frame_of_steps = [&](uint32_t frame) {
        wr32(kFrameTime, frame);
        step(low, 99);
        step(m, 100);
        step(m, 0);
        step(m, 98);
    };
    {
        LogLines log;
        for (uint32_t frame = 1; frame <= 102; frame++) frame_of_steps(frame);
        EXPECT_EQ(count_of(log.text(), "[ANIMSTEP]"), 0u) << log.text();
    }
    LogLines log;
    frame_of_steps(103);
    EXPECT_TRUE(log.has("  [ANIMSTEP] 103 object steps: the original's cut keeps 98.0% of the animation time, 98.0% "
                        "for the 103 at under full speed; here 99.0%\n"))
        << log.text();
}

// The report after 102 frames of 99 ticks at a quarter speed: the cut keeps
// 24 of 24.75 a step, the carry delivers 24, 25, 25, 25, ... With the carry
// off the report still comes, its last figure the first.
TEST_F(AnimCarry, TheReportWithAndWithoutTheCarry) {
    const struct {
        bool off;
        const char* here;
    } cases[] = {{false, "here 99.0%\n"}, {true, "here 97.0%\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        anim_carry_reset();
        if (c.off) set_switch("MK_NO_ANIMCARRY", "1");
        const uint32_t m = model(0.25f);
        LogLines log;
        for (uint32_t frame = 1; frame <= 102; frame++) {
            wr32(kFrameTime, frame);
            step(m, 99);
        }
        EXPECT_EQ(count_of(log.text(), "[ANIMSTEP]"), 1u) << log.text();
        EXPECT_TRUE(log.has(std::string("  [ANIMSTEP] 102 object steps: the original's cut keeps 97.0% of the "
                                        "animation time, 97.0% for the 102 at under full speed; ") +
                            c.here))
            << log.text();
    }
}

// Models 32 KB apart share a home slot: eight fit, the ninth takes the
// home slot and its model, carrying half a tick, restarts from none.
TEST_F(AnimCarry, TheNinthModelOnAHomeSlotEvictsIt) {
    const uint32_t base = heap(0x8000 * 9 + 0x600, 0x8000);
    std::vector<uint32_t> models;
    for (uint32_t k = 0; k < 9; k++) {
        models.push_back(base + 0x8000 * k);
        wrf(models.back() + kSpeed, 0.5f);
    }
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(step(models[k], 33), 16);  // each carries 0.5
    EXPECT_EQ(step(models[8], 33), 16) << "the ninth takes the home slot";
    EXPECT_EQ(step(models[0], 33), 16) << "the first lost its half tick (and takes the home slot back)";
    for (uint32_t k = 1; k < 8; k++) EXPECT_EQ(step(models[k], 33), 17) << k << " kept its slot and carry";
    EXPECT_EQ(step(models[8], 33), 16) << "the ninth lost its half tick in turn";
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
