// The weather's parameter getters and setters, the list removals and the
// spawn jitter.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/guest_call.h"
#include "weather_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

// Calls the weather's small routines one at a time and checks the stored words bit by bit, along
// with the registers they leave behind. The planted image floats differ from the usual 0, 0.5 and
// 1, which shows whether a routine compares with or stores an image value or a literal. The
// removal and jitter tests also use the fixture's lists and its scripted random numbers, which
// must be filled before the call.
class WeatherParams : public WeatherTest {
protected:
    static void call(uint32_t address, std::initializer_list<uint32_t> args, Result result = Result::None) {
        GuestCall(address).args(args).pops(0).result(result).run();
    }
};

TEST_F(WeatherParams, GettersPushTheCommandScales) {
    const struct {
        uint32_t address;
        float value;
    } cases[] = {{0x0004B7D0, kAreaScale}, {0x0004B7E0, kSpeedScale}, {0x0004B7F0, kHeadScale},
                 {0x0004B800, kTailScale}};
    for (const auto& c : cases) {
        g_eax = 0x1234;
        const GuestCallResult r = GuestCall(c.address).pops(0).result(Result::X87).run();
        EXPECT_EQ(r.st0, c.value) << std::hex << c.address;
    }
}

TEST_F(WeatherParams, IntervalFromRate) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float rate;
        // 0x4CBEBC20 is the float 100000000, an interval so long that no drop falls due. Above
        // zero the interval is the planted scale over the rate: 0.25 / 2 = 0.125, and an infinite
        // rate gives 0.
        uint32_t stored;
    } cases[] = {
        {0.0f, 0x4CBEBC20},              // at or below zero (0.125): no drops
        {-1.0f, 0x4CBEBC20},
        {kZero, 0x4CBEBC20},             // equal to zero
        {2.0f, vavodo_bits(kIntervalScale / 2)},
        {inf, vavodo_bits(0.0f)},
    };
    for (const auto& c : cases) {
        call(0x0004B840, {vavodo_bits(c.rate)});
        EXPECT_EQ(rd32(WeatherState::kDropInterval), c.stored) << c.rate;
    }
    call(0x0004B840, {vavodo_bits(nan)});
    // NaN does not count as at or below zero, so it goes through the division and stays NaN
    // instead of becoming the long interval.
    EXPECT_TRUE(std::isnan(rdf(WeatherState::kDropInterval)));
}

TEST_F(WeatherParams, AreaSizeDropsTheSignBelowZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // Below the image's zero the sign is flipped, not cleared: -3 becomes 3, but 0.0625 is
        // also below 0.125 and becomes -0.0625. NaN is flipped too.
        uint32_t x, stored;
    } odd_zero[] = {
        {vavodo_bits(-3.0f), vavodo_bits(3.0f)},
        {vavodo_bits(0.0625f), vavodo_bits(-0.0625f)},  // below the image's zero (0.125)
        {vavodo_bits(kZero), vavodo_bits(kZero)},
        {vavodo_bits(nan), vavodo_bits(nan) ^ 0x80000000u},
    };
    for (const auto& c : odd_zero) {
        call(0x0004B810, {c.x});
        EXPECT_EQ(rd32(WeatherState::kSpawnArea), c.stored) << std::hex << c.x;
    }
    // The signs of zero against the image's own zero.
    ImagePlanter::natural().roles();
    const struct {
        // Both zeros equal the image's own zero, so neither is flipped and -0 keeps its sign bit.
        uint32_t x, stored;
    } signs[] = {{vavodo_bits(0.0f), vavodo_bits(0.0f)}, {0x80000000u, 0x80000000u}};
    for (const auto& c : signs) {
        call(0x0004B810, {c.x});
        EXPECT_EQ(rd32(WeatherState::kSpawnArea), c.stored) << std::hex << c.x;
    }
}

TEST_F(WeatherParams, AlphasAreClampedToLiterals) {
    const struct {
        // The comparison uses the planted bounds 0.125 and 1.25, but what gets stored past them is
        // a literal 0.0 or 1.0. That is why 1.5 becomes 1.0 while 1.25 is kept.
        float a, b, head, tail;
    } cases[] = {
        {-0.5f, 1.5f, 0.0f, 1.0f},
        {0.25f, 1.0f, 0.25f, 1.0f},
        {kZero, kOne, kZero, kOne},  // the bounds themselves are kept
    };
    for (const auto& c : cases) {
        call(0x0004B890, {vavodo_bits(c.a), vavodo_bits(c.b)});
        EXPECT_EQ(rdf(WeatherState::kDropHeadAlpha), c.head);
        EXPECT_EQ(rdf(WeatherState::kDropTailAlpha), c.tail);
    }
    call(0x0004B910, {vavodo_bits(-2.0f), vavodo_bits(0.625f)});
    EXPECT_EQ(rdf(WeatherState::kSplashStartAlpha), 0.0f);
    EXPECT_EQ(rdf(WeatherState::kSplashEndAlpha), 0.625f);
    // The step is taken from the clamped start of 0; with the given -2.0 it would be 1.05.
    EXPECT_EQ(rdf(WeatherState::kSplashAlphaStep), 0.25f);  // 0.625 / 2.5
}

TEST_F(WeatherParams, ColourClampsBlueToTheImageBounds) {
    const GuestCallResult r =
        GuestCall(0x0004B9B0).args({vavodo_bits(2.0f), vavodo_bits(-1.0f), vavodo_bits(-1.0f)}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(rdf(WeatherState::kRed), 1.0f);
    EXPECT_EQ(rdf(WeatherState::kGreen), 0.0f);
    // The same -1.0 gives green a literal 0.0 but blue the image's 0.125, and above the upper
    // bound blue takes 1.25 where red takes 1.0.
    EXPECT_EQ(rdf(WeatherState::kBlue), kZero);
    // The stored red is left in eax and the stored green in ecx.
    EXPECT_EQ(r.eax, vavodo_bits(1.0f));
    EXPECT_EQ(r.ecx, vavodo_bits(0.0f));
    call(0x0004B9B0, {vavodo_bits(0.5f), vavodo_bits(0.75f), vavodo_bits(2.0f)}, Result::Regs);
    EXPECT_EQ(rdf(WeatherState::kBlue), kOne);
    EXPECT_EQ(rdf(WeatherState::kGreen), 0.75f);
}

TEST_F(WeatherParams, NoFlashFlagTakesOnlyZeroAndOne) {
    const struct {
        // The order counts: 2 and 5 follow a 0, and the flag reads 0 after them while eax still
        // returns the value given. The last case enters three bytes earlier and must act the same.
        uint32_t address, v, stored;
    } cases[] = {{0x0004BA70, 1, 1}, {0x0004BA70, 0, 0}, {0x0004BA70, 2, 0}, {0x0004BA70, 5, 0},
                 {0x0004BA6D, 1, 1}};
    for (const auto& c : cases) {
        const GuestCallResult r = GuestCall(c.address).args({c.v}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.v);
        EXPECT_EQ(rd32(WeatherState::kNoFlash), c.stored) << c.v;
    }
}

TEST_F(WeatherParams, DropSpeedIsStoredAsGiven) {
    // This is a NaN with a low bit set. It is compared as an integer, because NaN never equals
    // itself as a float and a changed bit would go unnoticed.
    const GuestCallResult r = GuestCall(0x0004B880).args({0xFFC00001}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0xFFC00001u);
    EXPECT_EQ(rd32(WeatherState::kDropSpeed), 0xFFC00001u);
}

TEST_F(WeatherParams, ScriptedSpawnPoint) {
    GuestCallResult r =
        GuestCall(0x0004C220).args({3, vavodo_bits(1.5f), vavodo_bits(2.5f), vavodo_bits(3.5f), vavodo_bits(4.5f)}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, vavodo_bits(4.5f));
    // The switch keeps the number it was given, here 3, and is not reduced to 1.
    EXPECT_EQ(rd32(WeatherState::kScriptedOn), 3u);
    EXPECT_EQ(rdf(WeatherState::kScriptedPoint + 8), 3.5f);
    r = GuestCall(0x0004C220).args({0, vavodo_bits(9.0f), vavodo_bits(9.0f), vavodo_bits(9.0f), vavodo_bits(9.0f)}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(WeatherState::kScriptedOn), 0u);
    // With the switch at 0 the point is not written: the old 1.5 and 4.5 remain although 9.0 was
    // passed.
    EXPECT_EQ(rdf(WeatherState::kScriptedPoint), 1.5f);
    EXPECT_EQ(rdf(WeatherState::kScriptedPoint + 12), 4.5f);
}

TEST_F(WeatherParams, JitterDrawsXFirst) {
    wrf(WeatherState::kSpawnArea, 8.0f);
    // The order shows in the result: with y drawn first, x would be 10 - 4 = 6 and y 20 + 2 = 22.
    randoms = {0.875, 0.125};
    const uint32_t src = heap(16), dst = heap(16);
    for (uint32_t i = 0; i < 4; i++) wrf(src + 4 * i, 10.0f * (i + 1));
    const GuestCallResult r = GuestCall(0x0004C1C0).args({src, dst}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(draws, 2);
    // (0.875 - 0.625) x 8 = 2, 8 x (0.125 - 0.625) = -4.
    EXPECT_EQ(rdf(dst), 12.0f);
    EXPECT_EQ(rdf(dst + 4), 16.0f);
    EXPECT_EQ(rdf(dst + 8), 30.0f);
    EXPECT_EQ(rdf(dst + 12), 40.0f);
    EXPECT_EQ(r.eax, dst);
    // ecx is left with the x offset and edx with the copied third word.
    EXPECT_EQ(r.ecx, vavodo_bits(2.0f));
    EXPECT_EQ(r.edx, vavodo_bits(30.0f));
}

// One removal: the routine, its list, how many elements are put in, and the index from 0 of the
// one taken out.
struct RemovalCase {
    uint32_t address;
    WeatherList list;
    uint32_t count, removed;
};

TEST_F(WeatherParams, RemovalMovesTheLastIntoTheHole) {
    // The last element, a lone element and one in the middle are all removed, since removing the
    // last has nothing to move. Two cases differ only in entering five bytes earlier.
    const RemovalCase cases[] = {
        {0x0004BA90, WeatherState::kDrops, 4, 0},       {0x0004BA90, WeatherState::kDrops, 4, 1},
        {0x0004BA90, WeatherState::kDrops, 4, 3},       {0x0004BA90, WeatherState::kDrops, 1, 0},
        {0x0004BB20, WeatherState::kSecondDrops, 3, 1}, {0x0004BBB0, WeatherState::kSplashes, 3, 0},
        {0x0004BBAB, WeatherState::kSplashes, 2, 0},    {0x0004BBB0, WeatherState::kSplashes, 3, 2},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.count << " " << c.removed);
        open_list(c.list, 8);
        for (uint32_t i = 0; i < c.count; i++) {
            const uint32_t e = scene::append_element(c.list);
            // Each word names its element and offset: the second element's word at 8 holds 0x208.
            // Offsets stay below 0x100, so the two parts never mix.
            for (uint32_t o = 0; o < c.list.element_bytes; o += 4) wr32(e + o, 0x100 * (i + 1) + o);
        }
        const uint32_t hole = element(c.list, c.removed), last = element(c.list, c.count - 1);
        const GuestCallResult r = GuestCall(c.address).args({hole}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.count - 1);
        EXPECT_EQ(r.ecx, 8 - c.count + 1);
        EXPECT_EQ(rd32(c.list.used), c.count - 1);
        EXPECT_EQ(rd32(c.list.free), 8 - c.count + 1);
        // The list's end steps back to where the last element began.
        EXPECT_EQ(rd32(c.list.end), last);
        const uint32_t copied = c.list.element_bytes == 44 ? 0x1C : 48;
        for (uint32_t o = 0; o < c.list.element_bytes; o += 4) {
            // Not every word moves. A 44-byte element moves only its first 0x1C bytes, and a
            // 48-byte one moves all but the word at 0x20. Taking the second of four drops out
            // leaves 0x400 in its first word, but 0x220 at 0x20. 0xFF is no multiple of 4, so it
            // excludes nothing.
            const bool moves = hole != last && o < copied && o != (c.list.element_bytes == 48 ? 0x20u : 0xFFu);
            const uint32_t from = moves ? c.count : c.removed + 1;
            EXPECT_EQ(rd32(hole + o), 0x100 * from + o) << "word +" << o;
        }
    }
}

}  // namespace
