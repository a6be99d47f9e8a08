// The drop and splash spawners: full lists, the spawn test, drops during a
// flash, infinite lives and the splash point counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "support/guest_call.h"
#include "weather_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

// Calls the spawners for drops, second-list drops and splashes directly and checks the list
// counts, the element written and the number of random draws spent. The fixture sets up streak
// weather without a flash, a straight fall at speed 9, a spawn point and faked ground heights. A
// test scripts the draws in randoms, calls drop() or splash(), and reads the new element back
// through its list. The count in draws tells a spawner that turned back at a full list from one
// that went on to place something.
class WeatherSpawn : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        streak_weather();
        // Selects the ordinary path, in which a drop is tested against the ground; the flash test
        // sets this to 0.
        wr32(WeatherState::kNoFlash, 1);
        wrf(WeatherState::kDropSpeed, 9.0f);
        wrf(WeatherState::kSpawnArea, 8.0f);
        const float fall[4] = {0.0f, 0.0f, -1.0f, 1.0f};
        for (uint32_t i = 0; i < 4; i++) wrf(WeatherState::kFallDirection + 4 * i, fall[i]);
        spawn_ = heap(16);
        wrf(spawn_ + 12, 1.0f);
        slope_ = heap(4);
        wrf(slope_, 0.5f);
        ground_ = std::make_unique<FakeFn>(0x00043D00, 0);
        // Reads the member at call time, so a test can move the ground after SetUp. The result
        // goes back on the floating-point stack.
        ground_->args(3).body([this](const FakeCall&) { vavodo_fpush(ground_height); });
        grid_ = std::make_unique<FakeFn>(0x00043C60, 0);
        // Gives splashes their height, which is why each splash element is expected at z = -3.
        grid_->args(2).body([](const FakeCall&) { vavodo_fpush(-3.0); });
    }

    // The camera at (0, 0, 10): a drop at the spawn point rises 10 x slope.
    void drop(uint32_t address = 0x0004C560) {
        // The camera goes by value as four floats, the spawn point and the slope by address. The
        // second list's spawner at 0x0004CBC0 takes the same arguments, so tests pass its address
        // instead.
        GuestCall(address)
            .args({vavodo_bits(0.0f), vavodo_bits(0.0f), vavodo_bits(10.0f), vavodo_bits(1.0f), spawn_, 0x0DEAD000, slope_})
            .pops(0)
            .result(Result::None)
            .run();
    }

    void splash(float cam_x) {
        // The camera differs from the origin in x alone, so its squared distance from the spawn
        // point is cam_x squared.
        const uint32_t cam = heap(16);
        wrf(cam, cam_x);
        wrf(cam + 12, 1.0f);
        GuestCall(0x0004C9A0).args({spawn_, cam}).pops(0).result(Result::None).run();
    }

    // Random draws that put the jittered point on the spawn point.
    void centred_draws(int n) {
        // Replaces the script but leaves the draws counter alone; a test that counts from a later
        // point must zero it itself.
        randoms.clear();
        for (int i = 0; i < n; i++) randoms.push_back(kHalf);
    }

    uint32_t spawn_ = 0, slope_ = 0;
    double ground_height = 4.0;
    std::unique_ptr<FakeFn> ground_, grid_;
};

TEST_F(WeatherSpawn, DropAboveTheGroundLivesUntilItMeetsIt) {
    centred_draws(5);
    drop();
    EXPECT_EQ(draws, 5);
    ASSERT_EQ(rd32(WeatherState::kDrops.used), 1u);
    EXPECT_EQ(rd32(WeatherState::kDrops.free), 1535u);
    // The checks follow one insertion: used goes up, free goes down, their sum stays 1536, and the
    // end moves on by the 48 bytes of a drop.
    const uint32_t e = element(WeatherState::kDrops, 0);
    EXPECT_EQ(rd32(WeatherState::kDrops.end), e + 48);
    EXPECT_EQ(rdf(e + 8), 17.0f);  // margin 2 + camera 10 + distance 10 x slope 0.5
    EXPECT_EQ(rdf(e + 0x18), -1.0f);
    EXPECT_EQ(rdf(e + 0x20), 9.0f);
    EXPECT_EQ(rdf(e + 0x28), 0.0f);
    EXPECT_EQ(rdf(e + 0x2C), static_cast<float>(13.0 / 9.0));  // (17 - 4) / |9 x -1|
    ASSERT_EQ(ground_->calls.size(), 1u);
    EXPECT_EQ(rdf(ground_->calls[0].arg(1) + 8), -9.0f);  // the step: direction x speed
    EXPECT_EQ(ground_->calls[0].arg(2), 0u);
}

TEST_F(WeatherSpawn, DropBelowTheGroundIsNotAddedButSpendsFiveDraws) {
    // The height works out as 2 + 10 + 10 x 0.5 = 17, so this is the boundary case: a drop has to
    // start strictly above the ground to be added.
    ground_height = 17.0;  // equal to the drop's height
    centred_draws(5);
    drop();
    EXPECT_EQ(draws, 5);
    EXPECT_EQ(rd32(WeatherState::kDrops.used), 0u);
    EXPECT_EQ(rd32(WeatherState::kDrops.free), 1536u);
    EXPECT_EQ(rd32(WeatherState::kDrops.end), rd32(WeatherState::kDrops.base));
    // The slot past the end must stay zero: a rejected drop leaves no half-written element behind.
    for (uint32_t o = 0; o < 48; o += 4) EXPECT_EQ(rd32(element(WeatherState::kDrops, 0) + o), 0u);
}

TEST_F(WeatherSpawn, DuringAFlashEveryDropIsAddedWithHalfASecond) {
    wr32(WeatherState::kNoFlash, 0);
    // Ground this high would reject the drop if it were tested, so its being added, with no ground
    // query logged, shows that a flash skips the test.
    ground_height = 1000.0;
    centred_draws(6);
    randoms[5] = 0.5;  // the flash's draw scales the rise
    drop();
    EXPECT_EQ(draws, 6);
    EXPECT_EQ(ground_->calls.size(), 0u);
    ASSERT_EQ(rd32(WeatherState::kDrops.used), 1u);
    const uint32_t e = element(WeatherState::kDrops, 0);
    EXPECT_EQ(rdf(e + 8), 14.5f);  // 2 + 10 + 10 x (0.5 x 0.5)
    EXPECT_EQ(rdf(e + 0x2C), 0.5f);
    EXPECT_EQ(rdf(e + 0x20), 9.0f * kFlashSpeedFactor);
}

TEST_F(WeatherSpawn, LevelFallGivesInfiniteLivesOfTheZerosSign) {
    // Adding +0 to -0 gives +0, which would lose the sign the second case needs. A wind of -1 at
    // zero strength adds -0 instead, and that leaves either zero as it was.
    wrf(StormState::kWind + 8, -1.0f);  // with no strength the wind adds a zero of this sign
    const struct {
        uint32_t z;
        float life;
    } cases[] = {{0x00000000, std::numeric_limits<float>::infinity()},
                 {0x80000000, -std::numeric_limits<float>::infinity()}};
    uint32_t i = 0;
    for (const auto& c : cases) {
        wrf(WeatherState::kFallDirection, 1.0f);
        wr32(WeatherState::kFallDirection + 8, c.z);
        centred_draws(5);
        drop();
        const uint32_t e = element(WeatherState::kDrops, i++);
        EXPECT_EQ(rd32(e + 0x18), c.z);
        // The drop is 13 above the ground and the divisor is a zero, so the life is 13 / +0 =
        // +infinity or 13 / -0 = -infinity. Taking the magnitude of the fall speed must therefore
        // turn -9 into 9 yet let -0 keep its sign; a plain fabs would break the second case.
        EXPECT_EQ(rdf(e + 0x2C), c.life);
    }
}

TEST_F(WeatherSpawn, FullListsTakeNoDraws) {
    const struct {
        uint32_t address, kind;
        WeatherList list;
        uint32_t capacity;
    } cases[] = {{0x0004C560, 0, WeatherState::kDrops, 1536},
                 {0x0004C560, 1, WeatherState::kDrops, 128},
                 {0x0004CBC0, 0, WeatherState::kSecondDrops, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        open_list(c.list, c.capacity);
        wr32(WeatherState::kKind, c.kind);
        // Sets used, free and end to agree on one remaining place, so the first call fills the
        // list and the second meets it full.
        wr32(c.list.used, c.capacity - 1);
        wr32(c.list.free, 1);
        wr32(c.list.end, rd32(c.list.base) + c.list.element_bytes * (c.capacity - 1));
        centred_draws(5);
        draws = 0;
        drop(c.address);
        EXPECT_EQ(draws, 5);
        EXPECT_EQ(rd32(c.list.used), c.capacity);
        EXPECT_EQ(rd32(c.list.free), 0u);
        drop(c.address);
        EXPECT_EQ(draws, 5);
        EXPECT_EQ(rd32(c.list.used), c.capacity);
    }
    // The list is opened for four elements and still takes none: the limit follows from the kind
    // (1536 for 0, 128 for 1), not from the list's own counts.
    wr32(WeatherState::kKind, 2);  // room for none
    open_list(WeatherState::kDrops, 4);
    draws = 0;
    drop();
    EXPECT_EQ(draws, 0);
}

TEST_F(WeatherSpawn, SecondListUsesItsOwnSelector) {
    wr32(WeatherState::kKind, 7);  // not read by this spawner
    const float alt[4] = {0.0f, 0.0f, -2.0f, 1.0f};
    for (uint32_t i = 0; i < 4; i++) wrf(WeatherState::kAltDirection + 4 * i, alt[i]);
    wr32(WeatherState::kSecondSelector, 3);
    centred_draws(5);
    drop(0x0004CBC0);
    ASSERT_EQ(rd32(WeatherState::kSecondDrops.used), 1u);
    EXPECT_EQ(rd32(WeatherState::kDrops.used), 0u);
    // The direction is stored at unit length; the alternate direction planted above has length 2.
    EXPECT_EQ(rdf(element(WeatherState::kSecondDrops, 0) + 0x18), -1.0f);
}

TEST_F(WeatherSpawn, SplashPointsFallWithDistance) {
    const struct {
        float cam_x;
        // The squared distances are 25, 100, 225, 400 and 900. Those at 100 and 400 already get
        // the smaller count, so 8 points need less than 100 and 4 points less than 400.
        uint32_t points;
    } cases[] = {{5.0f, 8}, {10.0f, 4}, {15.0f, 4}, {20.0f, 1}, {30.0f, 1}};  // d2 against 100 and 400
    uint32_t i = 0;
    for (const auto& c : cases) {
        // The kHalf draws keep the splash on the spawn point, so the distances fall exactly on the
        // limits. The last three differ so that each can be traced to its field: 0.4 to 0x14, 0.25
        // to 0x20 and 0.75 to 0x1C.
        randoms = {0.1, 0.2, kHalf, kHalf, 0.4, 0.25, 0.75};
        draws = 0;
        splash(c.cam_x);
        EXPECT_EQ(draws, 5 + 2);
        const uint32_t e = element(WeatherState::kSplashes, i++);
        EXPECT_EQ(rd32(e + 0x18), c.points) << c.cam_x;
        EXPECT_EQ(rdf(e + 8), -3.0f);
        EXPECT_EQ(rdf(e + 0x10), 0.0f);
        EXPECT_EQ(rdf(e + 0x14), static_cast<float>(kHalf * 0.4));
        EXPECT_EQ(rdf(e + 0x20), kOne + 0.25f);
        EXPECT_EQ(rdf(e + 0x1C), kOne + 0.75f);
        EXPECT_EQ(rdf(e + 0x24), 1.0f);
    }
    EXPECT_EQ(rd32(WeatherState::kSplashes.used), 5u);
    EXPECT_EQ(rdf(WeatherState::kSplashUp + 8), 1.0f);
}

TEST_F(WeatherSpawn, The129thSplashIsNotAdded) {
    wr32(WeatherState::kSplashes.used, 127);
    wr32(WeatherState::kSplashes.free, 1);
    // The end must match the 127 used splashes of 44 bytes, since the next one is written there.
    wr32(WeatherState::kSplashes.end, rd32(WeatherState::kSplashes.base) + 44 * 127);
    splash(5.0f);
    EXPECT_EQ(rd32(WeatherState::kSplashes.used), 128u);
    draws = 0;
    splash(5.0f);
    // As with drops, a full list is noticed before a random number is drawn.
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(rd32(WeatherState::kSplashes.used), 128u);
}

}  // namespace
