// The weather set-up for each kind of weather record (and none), and the
// storm reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/guest_call.h"
#include "support/unreached_entries.h"
#include "weather_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

// Runs the weather set-up and the storm reset of the game image and checks the state words they
// leave in guest memory. The fixture plants image constants and fakes the pool, the fall
// direction, a two-argument call and two entry look-ups; a Record supplies the answers of the
// three weather queries for one run. A test first fills the state with a pattern tied to each
// address, then runs the set-up, so a word that was written can be told from one left alone. The
// shared tail check covers what streak, sprite and other kinds have in common.
struct Record {
    bool streaks, sprites;  // what the two queries answer
    // With the matching query answering yes, 0 gives streak weather and 1 sprite weather, while 2
    // sizes no list. The kind has no effect by itself: {false, false, 0} leaves the filled state
    // as it was.
    uint32_t kind;
};

class WeatherSetup : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        // The numbers differ from one another so that a constant read from the wrong address shows
        // up in the checks. The intervals are sums of powers of two, such as 0.0390625 = 5/128, so
        // they compare exactly as floats.
        ImagePlanter()
            .f32(0x00171284, 7.0f).f32(0x00171288, 0.0625f).f32(0x0017128C, 9.0f)
            .f32(0x00171290, 0.5f).f32(0x00171294, 1.5f)  // head alpha, a tail above one (1.25)
            .f32(0x00171298, 0.3125f).f32(0x0017129C, 0.25f).f32(0x001712A0, 1.0f)
            .f32(0x001712A4, 0.75f).f32(0x001712A8, -0.5f).f32(0x001712AC, 2.0f)
            .f32(0x001712B0, 11.0f).f32(0x001712B4, 0.0390625f).f32(0x001712B8, 13.0f)
            .f32(0x001712BC, 0.046875f).f32(0x001712C0, 17.0f).f32(0x001712C4, 19.0f);
        // Serves real heap memory, so the base and buffer words hold usable addresses, and logs
        // each request for sizes().
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
        fall_ = std::make_unique<FakeFn>(0x00043F40, 0);
        fall_->args(1).body([](const FakeCall& c) {
            const uint32_t out = c.arg(0);
            wr32(out, 0);
            wr32(out + 4, 0);
            wr32(out + 8, vavodo_bits(-1.0f));
            wr32(out + 12, vavodo_bits(1.0f));
            g_eax = out;
        });
        publish_ = std::make_unique<FakeFn>(0x000E4E00, 0);
        publish_->args(2);
        // The two look-ups return different values, so a set-up that swapped the sprite entry and
        // the second entry would fail.
        entries_[0] = std::make_unique<FakeFn>(0x00044180, 0);
        entries_[0]->returns_eax(0x02A00000);
        entries_[1] = std::make_unique<FakeFn>(0x000441B0, 0);
        entries_[1]->returns_eax(0x02A00080);
    }

    void run(const Record& r) {
        // These fakes are made anew for each run, unlike the fixture's, so one test can run the
        // set-up twice with different answers. The logs of pool_ and publish_ carry on across such
        // runs.
        FakeFn streaks(0x00043C00, 0), sprites(0x00043C20, 0), kind(0x00043C40, 0);
        streaks.returns_eax(r.streaks);
        sprites.returns_eax(r.sprites);
        kind.returns_eax(r.kind);
        GuestCall(0x0004C260).pops(0).result(Result::None).run();
    }

    // Returns the byte counts asked of the pool in call order, so comparing them with a list pins
    // the order of the allocations as well as their sizes.
    std::vector<uint32_t> sizes() const {
        std::vector<uint32_t> s;
        for (const FakeCall& c : pool_->calls) s.push_back(c.arg(0));
        return s;
    }

    std::unique_ptr<FakeFn> pool_, fall_, publish_, entries_[2];
};

// Words every set-up leaves, whatever the kind.
void expect_common_tail() {
    EXPECT_EQ(rd32(WeatherState::kNoFlash), 1u);
    EXPECT_EQ(rd32(WeatherState::kScriptedOn), 0u);
    // Both are points of four floats, reset to the origin with a fourth component of 1.
    for (uint32_t v : {WeatherState::kScriptedPoint, WeatherState::kPreviousCamera}) {
        EXPECT_EQ(rdf(v), 0.0f);
        EXPECT_EQ(rdf(v + 4), 0.0f);
        EXPECT_EQ(rdf(v + 8), 0.0f);
        EXPECT_EQ(rdf(v + 12), 1.0f);
    }
    EXPECT_EQ(rd32(WeatherState::kDropAccumulator), 0u);
    EXPECT_EQ(rdf(WeatherState::kUnread), 19.0f);
    // Red kept, green clamped to the literal 0, blue to the image's one.
    EXPECT_EQ(rdf(WeatherState::kRed), 0.75f);
    // The three planted colours take the three ways through the clamp: 0.75 is in range and stays,
    // -0.5 is raised to 0 and 2.0 is cut to one.
    EXPECT_EQ(rdf(WeatherState::kGreen), 0.0f);
    EXPECT_EQ(rdf(WeatherState::kBlue), kOne);
}

void fill_state(uint32_t pattern) {
    // Each word gets the pattern plus its own address, so an untouched word can be predicted
    // exactly, and a word copied from elsewhere in the range would not match. Each run uses a new
    // pattern, so leftovers of an earlier run cannot pass.
    for (uint32_t a = 0x0040F818; a < 0x0040F900; a += 4) wr32(a, pattern + a);
}

TEST_F(WeatherSetup, StreakWeatherSizesDropsAndSplashes) {
    fill_state(0x11000000);
    // Stands for time gathered under earlier weather; the tail check expects the set-up to drop it
    // to zero.
    wr32(WeatherState::kDropAccumulator, vavodo_bits(0.5f));
    run({true, false, 0});
    // In order: 1536 drops of 48 bytes (0x12000), 128 splashes of 44 (0x1600), 1536 streaks of 32
    // (0xC000) and 128 times 160 bytes (0x5000). Changing a capacity or an element size changes
    // these sums.
    EXPECT_EQ(sizes(), (std::vector<uint32_t>{0x12000, 0x1600, 0xC000, 0x5000}));
    EXPECT_EQ(rd32(WeatherState::kKind), 0u);
    EXPECT_EQ(rd32(WeatherState::kDrops.free), 1536u);
    EXPECT_EQ(rd32(WeatherState::kDrops.used), 0u);
    // In an empty list the end equals the base; a spawner moves the end on by one element for each
    // one added.
    EXPECT_EQ(rd32(WeatherState::kDrops.end), rd32(WeatherState::kDrops.base));
    EXPECT_EQ(rd32(WeatherState::kSplashes.free), 128u);
    EXPECT_EQ(rd32(WeatherState::kSplashes.end), rd32(WeatherState::kSplashes.base));
    EXPECT_EQ(rd32(WeatherState::kSecondDrops.free), 0u);
    EXPECT_EQ(rd32(WeatherState::kSecondDrops.base), 0u);
    EXPECT_EQ(rd32(WeatherState::kSecondDrops.end), 0u);
    EXPECT_EQ(rd32(WeatherState::kSpriteEntry), 0u);
    EXPECT_EQ(rd32(WeatherState::kSecondEntry), 0u);
    EXPECT_EQ(rd32(WeatherState::kSpriteBuffer), 0u);
    EXPECT_EQ(rdf(WeatherState::kDropInterval), 0.0625f);
    EXPECT_EQ(rdf(WeatherState::kDropSpeed), 9.0f);
    EXPECT_EQ(rdf(WeatherState::kDropHeadAlpha), 0.5f);
    EXPECT_EQ(rdf(WeatherState::kDropTailAlpha), 1.0f);  // above one: the literal 1.0
    EXPECT_EQ(rdf(WeatherState::kSplashInterval), 0.3125f);
    EXPECT_EQ(rdf(WeatherState::kSplashAlphaStep), static_cast<float>(0.75 / kSplashDuration));
    EXPECT_EQ(rdf(WeatherState::kSpawnArea), 7.0f);
    EXPECT_EQ(rdf(WeatherState::kFallDirection + 8), -1.0f);
    EXPECT_EQ(rdf(WeatherState::kAltDirection + 4), -0.5f);
    EXPECT_EQ(rd32(WeatherState::kSecondInterval), 0x11000000u + WeatherState::kSecondInterval);  // not written
    expect_common_tail();
    ASSERT_EQ(publish_->calls.size(), 1u);
    EXPECT_EQ(publish_->calls[0].arg(0), 0x001712CCu);
    EXPECT_EQ(publish_->calls[0].arg(1), 0x0018D7E8u);
}

TEST_F(WeatherSetup, SpriteWeatherSizesDropsAndSecondDrops) {
    fill_state(0x22000000);
    run({false, true, 1});
    // Two lists of 128 elements of 48 bytes (0x1800 each), then 128 times 20 bytes (0xA00) for the
    // sprites.
    EXPECT_EQ(sizes(), (std::vector<uint32_t>{0x1800, 0x1800, 0xA00}));
    EXPECT_EQ(rd32(WeatherState::kKind), 1u);
    EXPECT_EQ(rd32(WeatherState::kSpriteEntry), 0x02A00000u);
    EXPECT_EQ(rd32(WeatherState::kSecondEntry), 0x02A00080u);
    EXPECT_EQ(rd32(WeatherState::kDrops.free), 128u);
    EXPECT_EQ(rd32(WeatherState::kSecondDrops.free), 128u);
    EXPECT_EQ(rd32(WeatherState::kSecondDrops.end), rd32(WeatherState::kSecondDrops.base));
    EXPECT_EQ(rd32(WeatherState::kSplashes.free), 0u);
    EXPECT_EQ(rd32(WeatherState::kSplashes.base), 0u);
    EXPECT_EQ(rd32(WeatherState::kStreakBuffer), 0u);
    EXPECT_EQ(rd32(WeatherState::kSplashBuffer), 0u);
    EXPECT_NE(rd32(WeatherState::kSpriteBuffer), 0u);
    // Interval, speed and area come from a second group of constants, starting at 0x001712B0, not
    // from the streak group at 0x00171284.
    EXPECT_EQ(rdf(WeatherState::kDropInterval), 0.0390625f);
    EXPECT_EQ(rdf(WeatherState::kDropSpeed), 13.0f);
    EXPECT_EQ(rdf(WeatherState::kSecondInterval), 0.046875f);
    EXPECT_EQ(rdf(WeatherState::kSecondUnread), 17.0f);
    EXPECT_EQ(rdf(WeatherState::kSpawnArea), 11.0f);
    EXPECT_EQ(rd32(WeatherState::kSplashInterval), 0x22000000u + WeatherState::kSplashInterval);
    // Sprite weather leaves the fall direction unwritten, which agrees with the fall query not
    // being called.
    EXPECT_EQ(rd32(WeatherState::kFallDirection), 0x22000000u + WeatherState::kFallDirection);
    EXPECT_EQ(fall_->calls.size(), 0u);
    expect_common_tail();
}

TEST_F(WeatherSetup, OtherKindKeepsTheListsAndNoRecordKeepsEverything) {
    fill_state(0x33000000);
    // The streak query says yes but the kind is neither 0 nor 1, so the common tail is written
    // while lists and buffers stay untouched.
    run({true, false, 2});
    EXPECT_TRUE(sizes().empty());
    EXPECT_EQ(rd32(WeatherState::kKind), 2u);
    for (const WeatherList& l : {WeatherState::kDrops, WeatherState::kSplashes, WeatherState::kSecondDrops}) {
        // All four words of each list must still hold the pattern, counts as well as pointers.
        for (uint32_t w : {l.free, l.used, l.base, l.end}) EXPECT_EQ(rd32(w), 0x33000000u + w);
    }
    EXPECT_EQ(rd32(WeatherState::kStreakBuffer), 0x33000000u + WeatherState::kStreakBuffer);
    expect_common_tail();

    fill_state(0x44000000);
    // Kind 0 would size the streak lists if a query had said yes; with both saying no, not even
    // the common tail is written.
    run({false, false, 0});
    EXPECT_TRUE(sizes().empty());
    for (uint32_t a = 0x0040F818; a < 0x0040F900; a += 4) EXPECT_EQ(rd32(a), 0x44000000u + a) << std::hex << a;
    EXPECT_EQ(publish_->calls.size(), 1u);  // only from the kind-2 run
}

TEST_F(WeatherSetup, FillerRunsTheSetUp) {
    FakeFn streaks(0x00043C00, 0), kind(0x00043C40, 0);
    streaks.returns_eax(1);
    kind.returns_eax(0);
    // Enters one byte before the set-up's entry at 0x0004C260. The 1536 free drops show that
    // control goes on into the set-up itself.
    GuestCall(0x0004C25F).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(WeatherState::kDrops.free), 1536u);
}

TEST_F(WeatherSetup, StormResetLeavesThePhaseLimit) {
    // Fills the storm's words with the same address-based pattern, so the phase limit can be seen
    // to survive while the words checked below it are reset. The end-to-end test relies on this:
    // it plants the limit before it calls the reset.
    for (uint32_t a = 0x0040F994; a < 0x0040F9E8; a += 4) wr32(a, 0x55000000 + a);
    GuestCall(0x0004D940).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(StormState::kPhaseLimit), 0x55000000u + StormState::kPhaseLimit);
    EXPECT_EQ(rdf(StormState::kSwingPhase), 0.0f);
    EXPECT_EQ(rdf(StormState::kStrengthPhase), 0.0f);
    EXPECT_EQ(rdf(StormState::kSpeedFactor), 1.0f);
    EXPECT_EQ(rdf(StormState::kStrength), 0.0f);
    // The base direction restarts along x and the wind at zero, both with a fourth component of 1.
    const float base[4] = {1, 0, 0, 1}, wind[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rdf(StormState::kBaseDirection + 4 * i), base[i]);
        EXPECT_EQ(rdf(StormState::kWind + 4 * i), wind[i]);
    }
    EXPECT_EQ(rd32(StormState::kMode), 1u);
    EXPECT_EQ(rd32(StormState::kFlashTint), 0x3F19999Au);
    EXPECT_EQ(rdf(StormState::kFlashLevel), 0.0f);
    EXPECT_EQ(rd32(StormState::kFlashRunning), 0u);
}

// The fixture adds nothing; the DeathTest ending of its name makes GoogleTest run this suite ahead
// of the ordinary ones.
class WeatherEntriesDeathTest : public WeatherTest {};

TEST_F(WeatherEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0004C30E, 0x0004BAF3, 0x0004DBD9, 0x0004C5E1, 0x0004C8F4, 0x0004D555});
}

}  // namespace
