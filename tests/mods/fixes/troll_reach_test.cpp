// The troll's reach fallback: the geometry over host copies (the reach edge,
// the height window, a sample straight above the victim, the body samples,
// the step between the placements, broken numbers), and the fallback over
// the bench: its gate in order, the outputs it writes and its log lines.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "mods/fixes/troll_reach.h"
#include "troll_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Distance along the mace's axis from the weapon's origin to its head. With the upright matrix at
// the origin, the head stands at (0, kHead, 0).
constexpr float kHead = 5.196826f;
// The one return address the gate test accepts; 0x000BEAB1, a single byte further, is refused.
constexpr uint32_t kFromContactUpdate = 0x000BEAB0;

// Identity rows, the axis along y, origin (x, 0, 0).
struct Matrix {
    // Elements 0, 5, 10 and 15 form the diagonal, and 12 to 14 hold the origin, the same layout
    // that upright() writes to guest memory.
    float m[16];
    explicit Matrix(float x = 0.0f) {
        for (int k = 0; k < 16; k++) m[k] = k % 5 == 0 ? 1.0f : 0.0f;
        m[12] = x;
    }
};

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

// The direction runs from the victim to the sample with the height left out: a victim at x 2.5 and
// a head at x 0 give (-1, 0, 0), and so does one 7 lower. Straight under the head no horizontal
// part is left to normalise, and (0, 0, 1) is expected.
TEST(TrollReachHit, SamplesAgainstTheVictim) {
    struct Case {
        const char* name;
        float before_x;  // the previous placement's origin (the current one at 0)
        float victim[3];
        bool body;       // the troll stands at (0, 30, 0)
        int hit;
        // Read only when hit is 1; a miss is checked against the marks of 9 instead.
        float point[3], direction[3], fraction;
    };
    // Body samples lie by sevenths on the line from the troll to the head. This one is at y = 30 -
    // 3/7 * 24.803 = 19.37, about 14 units from the head, so only a body sample can reach a victim
    // standing there.
    const float f3 = 30.0f + 3.0f / 7.0f * (kHead - 30.0f);  // the third body sample
    // Each limit is held from both sides: 2.5 and 2.5001 for the reach, 7 and 8 below and 2 and
    // 2.25 above for the height window. In the case between placements the heads at -2 and 0 are
    // both 1 unit from the victim at -1; the earlier is kept, and -2 is 6 of the 8 units
    // travelled, so the fraction is 0.75.
    const Case cases[] = {
        // The head 2.5 units away: the first acceptance takes the edge, the
        // same sample at later steps does not replace it.
        {"reach edge", 0.0f, {2.5f, kHead, 0.0f}, false, 1, {0.0f, kHead, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f},
        {"past the reach", 0.0f, {2.5001f, kHead, 0.0f}, false, 0, {}, {}, 0.0f},
        {"7 below the head", 0.0f, {0.5f, kHead, -7.0f}, false, 1, {0.0f, kHead, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f},
        {"8 below the head", 0.0f, {0.5f, kHead, -8.0f}, false, 0, {}, {}, 0.0f},
        {"2 above the head", 0.0f, {0.5f, kHead, 2.0f}, false, 1, {0.0f, kHead, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f},
        {"2.25 above the head", 0.0f, {0.5f, kHead, 2.25f}, false, 0, {}, {}, 0.0f},
        {"under the head", 0.0f, {0.0f, kHead, -1.0f}, false, 1, {0.0f, kHead, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f},
        // Heads at x -8, -6, -4, -2, 0: the step at -2 comes first of the two nearest.
        {"between placements", -8.0f, {-1.0f, kHead, 0.0f}, false, 1, {-2.0f, kHead, 0.0f}, {-1.0f, 0.0f, 0.0f},
         0.75f},
        {"body sample", 0.0f, {1.0f, f3, 0.0f}, true, 1, {0.0f, f3, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f},
        {"body sample, no body", 0.0f, {1.0f, f3, 0.0f}, false, 0, {}, {}, 0.0f},
    };
    const float troll[3] = {0.0f, 30.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix before(c.before_x), now;
        // The 9s are marks: after a miss all the outputs must still hold them.
        float point[3] = {9, 9, 9}, direction[3] = {9, 9, 9}, fraction = 9;
        EXPECT_EQ(troll_reach_hit(before.m, now.m, c.victim, c.body ? troll : nullptr, point, direction, &fraction),
                  c.hit);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(point[i], c.hit ? c.point[i] : 9.0f, 1e-5f) << i;
            EXPECT_NEAR(direction[i], c.hit ? c.direction[i] : 9.0f, 1e-5f) << i;
        }
        // Compared exactly, since the expected steps 0 and 0.75 have exact float values.
        EXPECT_EQ(fraction, c.hit ? c.fraction : 9.0f);
    }
}

// The victim stands right at the head, so with sound numbers every call here would hit. A miss can
// only come from the broken value.
TEST(TrollReachHit, NumbersThatAreNotFiniteHitNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float victim[3] = {0.0f, kHead, 0.0f}, troll[3] = {0.0f, 30.0f, 0.0f};
    // Breaks each of the 16 elements in turn, infinity at even places and NaN at odd ones, first
    // in the earlier placement and then in the current one.
    for (int k = 0; k < 16; k++) {
        SCOPED_TRACE(k);
        Matrix before, now, broken;
        broken.m[k] = (k & 1) ? nan : inf;
        float point[3] = {}, direction[3] = {}, fraction = 9;
        EXPECT_EQ(troll_reach_hit(broken.m, now.m, victim, troll, point, direction, &fraction), 0);
        EXPECT_EQ(troll_reach_hit(before.m, broken.m, victim, troll, point, direction, &fraction), 0);
        EXPECT_EQ(fraction, 9.0f);
    }
    const Matrix m;
    float point[3], direction[3], fraction = 9;
    const float bad[3] = {0.0f, nan, 0.0f};
    EXPECT_EQ(troll_reach_hit(m.m, m.m, bad, troll, point, direction, &fraction), 0);
    EXPECT_EQ(troll_reach_hit(m.m, m.m, victim, bad, point, direction, &fraction), 0);
    // Without a troll position the body samples drop out and the same victim is hit, which shows
    // that the two misses above came from the bad positions.
    EXPECT_EQ(troll_reach_hit(m.m, m.m, victim, nullptr, point, direction, &fraction), 1);
}

class TrollReach : public TrollBench {
protected:
    void SetUp() override {
        TrollBench::SetUp();
        plant_reach();
    }
    // Moves the troll from the bench's (10, 0, 0) to (0, 30, 0) and marks the outputs: 7 in each
    // coordinate, and 1 as the fraction, which the steps expected in these tests, 0 and 0.75, can
    // lower. It writes through the current addresses, so these must be valid when it runs.
    void plant_reach() {
        plant();
        place(troll, 0.0f, 30.0f, 0.0f);
        for (uint32_t k = 0; k < 12; k += 4) wrf(point() + k, 7.0f), wrf(direction() + k, 7.0f);
        wrf(fraction(), 1.0f);
    }
    // The fallback takes its input as six saved words, and their order matters: return address,
    // attack record, victim, then the addresses of the point, the direction and the fraction.
    int fallback(uint32_t ra = kFromContactUpdate) {
        const uint32_t saved[6] = {ra, record, victim, point(), direction(), fraction()};
        return mk_sweep_fallback(saved);
    }
    // Looks at the first coordinate of the point and of the direction only, so a test that marks
    // them again needs to restore just those.
    bool outputs_untouched() const { return rdf(point()) == 7.0f && rdf(direction()) == 7.0f && rdf(fraction()) == 1.0f; }
};

// The bench's victim stands exactly 2.5 from the head, at the edge of the reach. The line gives
// the victim, the troll and the sample that hit, each rounded to two decimals.
TEST_F(TrollReach, AHitWritesTheOutputsAndItsLine) {
    LogLines log;
    EXPECT_EQ(fallback(), 1);
    EXPECT_EQ(rdf(point()), 0.0f);
    EXPECT_EQ(rdf(point() + 4), kHead);
    EXPECT_EQ(rdf(direction()), -1.0f);
    EXPECT_EQ(rdf(direction() + 8), 0.0f);
    EXPECT_EQ(rdf(fraction()), 0.0f);
    char line[200];
    std::snprintf(line, sizeof line,
                  "[TROLL-REACH] victima %08X a 2.50 5.20 0.00, troll 0.00 30.00 0.00, maza 0.00 5.20 0.00\n",
                  victim);
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(TrollReach, TheFractionOnlyWhenSmallerOrNotANumber) {
    // The heads pass x -8, -6, -4, -2 and 0, and the one at -2 is the first within 1 unit of the
    // victim at -1.
    upright(fixes::weapon::kMatrixBefore, -8.0f, 0.0f, 0.0f);
    place(victim, -1.0f, kHead, 0.0f);  // found at step 0.75
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float befores[] = {0.5f, 0.75f, 0.76f, 1.0f, nan};
    const float afters[] = {0.5f, 0.75f, 0.75f, 0.75f, 0.75f};
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        wrf(fraction(), befores[k]);
        EXPECT_EQ(fallback(), 1);
        EXPECT_EQ(rdf(fraction()), afters[k]);
        EXPECT_EQ(rdf(point()), -2.0f);
    }
}

TEST_F(TrollReach, BodySamplesUnlessSwitchedOff) {
    const float f3 = 30.0f + 3.0f / 7.0f * (kHead - 30.0f);
    place(victim, 1.0f, f3, 0.0f);
    EXPECT_EQ(fallback(), 1);
    EXPECT_NEAR(rdf(point() + 4), f3, 1e-5f);
    // The first hit wrote over the marks, so they are set again before the second call is checked
    // for leaving them alone.
    wrf(fraction(), 1.0f);
    wrf(point(), 7.0f);
    wrf(direction(), 7.0f);
    set_switch("MK_NOTROLLBODY", "1");
    EXPECT_EQ(fallback(), 0);
    EXPECT_TRUE(outputs_untouched());
}

// Each case breaks one condition on a bench that otherwise hits, and must return 0 with no log
// line at all, unlike a miss, which has its own line.
TEST_F(TrollReach, TheGateInItsOrder) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        uint32_t ra;
    };
    // In the case without an owner both the owner and the player are 0, so comparing them for
    // equality would not be enough to refuse it. The output past its range puts the fraction at
    // 0x83FFFFF0, one byte above the last address accepted at the end of the test.
    const Case cases[] = {
        {"another skin", [] { s_guest = 14; }, kFromContactUpdate},
        {"no extra hero", [] { s_guest = -1; }, kFromContactUpdate},
        {"hero 3", [] { wr8(fixes::kHeroByte, 3); }, kFromContactUpdate},
        {"debug byte", [] { wr8(fixes::kTrollDebugByte, 1); }, kFromContactUpdate},
        {"switched off", [this] { set_switch("MK_NOTROLLREACH", "1"); }, kFromContactUpdate},
        {"another caller", [] {}, 0x000BEAB1},
        {"record low", [this] { record = 0x0000FFFF; }, kFromContactUpdate},
        {"record high", [this] { record = 0x83FFF000; }, kFromContactUpdate},
        {"victim low", [this] { victim = 0x7FFFFFFF; }, kFromContactUpdate},
        {"victim high", [this] { victim = 0x83FFF000; }, kFromContactUpdate},
        {"weapon high", [this] { wr32(record + fixes::attack::kWeapon, 0x83FFF000); }, kFromContactUpdate},
        {"weapon kind 2", [this] { wr32(weapon + fixes::weapon::kKind, 2); }, kFromContactUpdate},
        {"weapon kind 0", [this] { wr32(weapon + fixes::weapon::kKind, 0); }, kFromContactUpdate},
        {"no owner", [this] { wr32(record + fixes::attack::kOwner, 0); wr32(fixes::kPlayer, 0); },
         kFromContactUpdate},
        {"owner not the player", [this] { wr32(fixes::kPlayer, victim); }, kFromContactUpdate},
        {"the troll himself", [this] { victim = troll; }, kFromContactUpdate},
        {"output past its range", [this] { outputs = 0x83FFFFF0 - 0x20; }, kFromContactUpdate},
        {"output low", [this] { outputs = 0x0000FFF0; }, kFromContactUpdate},
    };
    // Some cases change these members themselves, so the real addresses are kept here. They have
    // to be back before plant_reach() writes through them.
    const uint32_t r = record, v = victim, o = outputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record = r, victim = v, outputs = o;
        plant_reach();
        c.spoil();
        LogLines log;
        EXPECT_EQ(fallback(c.ra), 0);
        EXPECT_EQ(log.text().find("[TROLL-REACH]"), std::string::npos) << log.text();
        // Where a case moved the outputs, no marks were planted at the new address, so there is
        // nothing to compare.
        if (outputs == o) {
            EXPECT_TRUE(outputs_untouched());
        }
        set_switch("MK_NOTROLLREACH", nullptr);
    }
    // The last valid output: its fraction starts at 0x83FFFFEF.
    record = r, victim = v, outputs = 0x83FFFFEF - 0x20;
    // Plants the marks at the moved outputs, so the fraction there starts at 1 and reading 0 below
    // proves it was written.
    plant_reach();
    EXPECT_EQ(fallback(), 1);
    EXPECT_EQ(rdf(fraction()), 0.0f);
}

// Byte 20 is element 5, the y part of the mace's axis, so no head can be worked out. The result is
// 0 as for a miss, but the line that reports misses must not appear.
TEST_F(TrollReach, BrokenGeometryIsNoMissLine) {
    wrf(weapon + fixes::weapon::kMatrixNow + 20, std::numeric_limits<float>::quiet_NaN());
    LogLines log;
    EXPECT_EQ(fallback(), 0);
    EXPECT_TRUE(outputs_untouched());
    EXPECT_EQ(log.text().find("[TROLL-REACH]"), std::string::npos) << log.text();
}

TEST_F(TrollReach, MissesLogThreeHundredLines) {
    // 50 units to the side puts the victim far past the reach of 2.5 while the gate still passes,
    // so every call is a true miss.
    place(victim, 50.0f, 0.0f, 0.0f);
    LogLines log;
    // One call more than the 300 lines allowed; the last must still return 0 but write nothing.
    for (int k = 0; k < 301; k++) ASSERT_EQ(fallback(), 0);
    EXPECT_EQ(count_of(log.text(), "[TROLL-REACH] fallo: "), 300u);
    char line[200];
    std::snprintf(line, sizeof line,
                  "[TROLL-REACH] fallo: victima %08X a 50.00 0.00 0.00, troll 0.00 30.00 0.00, cabeza 0.00 5.20 0.00\n",
                  victim);
    EXPECT_TRUE(log.has(line));
    EXPECT_TRUE(outputs_untouched());
}

}  // namespace
