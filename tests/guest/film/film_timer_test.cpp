// The film clock over a scripted performance counter and tick count: the
// first call, the drift correction at its bound, the refused step back and
// the tick count alone without a frequency.
#include <gtest/gtest.h>

#include <memory>

#include "film_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class FilmTimer : public FilmTest {
protected:
    static constexpr uint32_t kFrequency = 1000000;  // counts per second: a count is 1 us
    static constexpr uint64_t kStartCount = 0x00000012A05F2000ull;
    static constexpr uint32_t kStartTick = 5000;
    static constexpr int32_t kOffset = 37;  // the image's starting correction, odd
    struct Clocks {
        FakeFn frequency{0x000F8F50, 4}, counter{0x000F8F3F, 4}, ticks{0x000F90CB, 0};
    };
    std::unique_ptr<Clocks> clocks;
    uint32_t frequency_answer = 1;
    uint64_t count = kStartCount;
    uint32_t tick = kStartTick;

    void SetUp() override {
        FilmTest::SetUp();
        clocks = std::make_unique<Clocks>();
        clocks->frequency.body([this](const FakeCall& c) {
            if (frequency_answer) wr64(c.arg(0), kFrequency);
            g_eax = frequency_answer;
        });
        clocks->counter.body([this](const FakeCall& c) {
            wr64(c.arg(0), count);
            g_eax = 1;
        });
        clocks->ticks.body([this](const FakeCall&) { g_eax = tick; });
        ImagePlanter().u32(kFilmTimerFirstCall, 0x5A).u32(kFilmTimerOffset, static_cast<uint32_t>(kOffset));
    }
    static uint32_t now() { return GuestCall(0x001482B0).pops(0).result(Result::Eax).run().eax; }
};

TEST_F(FilmTimer, FirstCallStartsAtZero) {
    wr64(kFilmTimerStart, 1);
    wr32(kFilmTimerLast, 77);
    EXPECT_EQ(now(), 0u);
    EXPECT_EQ(rd32(kFilmTimerFirstCall), 0u);
    EXPECT_EQ(clocks->frequency.calls[0].arg(0), kFilmTimerFrequency);
    EXPECT_EQ(clocks->counter.calls[0].arg(0), kFilmTimerStart);
    EXPECT_EQ(rd64(kFilmTimerFrequency), kFrequency);
    EXPECT_EQ(rd64(kFilmTimerStart), kStartCount);
    EXPECT_EQ(rd32(kFilmTimerLast), 0u);
    EXPECT_EQ(rd32(kFilmTimerLastTick), kStartTick);
}

// Without a counter every call answers the tick count and changes nothing.
TEST_F(FilmTimer, WithoutFrequencyTheTickCountIsTheClock) {
    frequency_answer = 0;
    wr64(kFilmTimerFrequency, 0x0000000100000001ull);
    EXPECT_EQ(now(), kStartTick);
    EXPECT_EQ(rd64(kFilmTimerFrequency), 0u);
    EXPECT_EQ(clocks->counter.count(), 0u);
    wr32(kFilmTimerLast, 123);
    wr32(kFilmTimerLastTick, 456);
    tick = 99;
    EXPECT_EQ(now(), 99u);
    tick = 7;  // even backwards
    EXPECT_EQ(now(), 7u);
    EXPECT_EQ(clocks->counter.count(), 0u);
    EXPECT_EQ(rd32(kFilmTimerLast), 123u);
    EXPECT_EQ(rd32(kFilmTimerLastTick), 456u);
    EXPECT_EQ(rd32(kFilmTimerOffset), static_cast<uint32_t>(kOffset));
}

// One second of ticks after the first call; the counter says ms (truncated)
// so that the candidate (ms + offset) lies `ahead` of the ticks.
TEST_F(FilmTimer, DriftPast200MsFollowsTheTicks) {
    struct Case {
        int32_t ahead;
        uint32_t result;
        int32_t offset;
    };
    const Case cases[] = {
        {0, 1000, kOffset},          {250, 1000, kOffset - 250}, {200, 1200, kOffset},
        {201, 1000, kOffset - 201},  {-200, 800, kOffset},       {-201, 1000, kOffset + 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        ImagePlanter().u32(kFilmTimerFirstCall, 0x5A).u32(kFilmTimerOffset, static_cast<uint32_t>(kOffset));
        count = kStartCount;
        tick = kStartTick;
        ASSERT_EQ(now(), 0u);
        const uint32_t ms = static_cast<uint32_t>(1000 + c.ahead - kOffset);
        count = kStartCount + uint64_t{ms} * 1000 + 999;  // 999 us more: truncated away
        tick = kStartTick + 1000;
        EXPECT_EQ(now(), c.result);
        EXPECT_EQ(static_cast<int32_t>(rd32(kFilmTimerOffset)), c.offset);
        EXPECT_EQ(rd32(kFilmTimerLast), c.result);
        EXPECT_EQ(rd32(kFilmTimerLastTick), kStartTick + 1000);
    }
}

// A candidate 5 ms below the last value answers the last value and keeps the
// old tick, from which the next call measures again.
TEST_F(FilmTimer, StepBackAnswersTheLastValue) {
    ASSERT_EQ(now(), 0u);
    count = kStartCount + uint64_t{2000 - kOffset} * 1000;
    tick = kStartTick + 2000;
    ASSERT_EQ(now(), 2000u);
    count -= 5000;
    tick += 3;  // drift 8: no correction
    EXPECT_EQ(now(), 2000u);
    EXPECT_EQ(rd32(kFilmTimerLast), 2000u);
    EXPECT_EQ(rd32(kFilmTimerLastTick), kStartTick + 2000);
    count += 5000 + 150000;  // 150 ms on
    tick = kStartTick + 2150;
    EXPECT_EQ(now(), 2150u);
    EXPECT_EQ(rd32(kFilmTimerLastTick), kStartTick + 2150);
}

// The farthest step back refused is 2^30 - 1 ms; 2^30 back counts as a step
// forward. Ticks running back by that much make the drift correction set the
// candidate there.
TEST_F(FilmTimer, StepBackBound) {
    for (const uint32_t back : {0x3FFFFFFFu, 0x40000000u}) {
        SCOPED_TRACE(back);
        ImagePlanter().u32(kFilmTimerFirstCall, 0x5A).u32(kFilmTimerOffset, static_cast<uint32_t>(kOffset));
        count = kStartCount;
        tick = kStartTick;
        ASSERT_EQ(now(), 0u);
        tick = kStartTick - back;
        const bool refused = back == 0x3FFFFFFFu;
        EXPECT_EQ(now(), refused ? 0u : 0u - back);
        EXPECT_EQ(rd32(kFilmTimerLastTick), refused ? kStartTick : kStartTick - back);
        EXPECT_EQ(rd32(kFilmTimerOffset), 0u - back);  // 37 + (0 - back - 37)
    }
}

}  // namespace
