// Profiling: the frame log by its states, the profile's reset, frame end and
// stop on the time-stamp counter (the runtime's clock seam moved by hand),
// the timers, the nine script words, the rectangle and the profile overlay
// with the overlay, render code and Direct3D library faked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_recorders.h"
#include "kernel/time_services.h"
#include "runtime/clock.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test moves s_now or a faked counter by hand, runs a guest routine by address and reads the
// resulting words from guest memory, so tick counts come out exact. Profiling sets up the clock;
// ProfileDrawing adds a recorder whose draws strips() turns into rectangles that can be compared.
// The profile alternates between two banks, one being filled while the overlay shows the other.
// Several tests build on the state left by their previous run, so the order of their steps
// matters.
const uint32_t kLogState = 0x1C3628, kNextFrame = 0x6B17A8, kLogFull = 0x6B17AC, kPrevious = 0x6B17B0;
const uint32_t kTimerB = 0x6B1800, kTicks60 = 0x6B1804, kTimerBStart = 0x6B1808, kTimerA = 0x6B1810,
               kFilling = 0x6B1818, kRate = 0x6B18A0, kCounted = 0x6B18A4, kMinMax = 0x6B1B60, kStopped = 0x6B1CA0,
               kFrequency = 0x6B1CA8, kTimerAStart = 0x6B1CB0;

// A bank is 344 bytes: a 24-byte head and twenty 16-byte sections. The head has the start time at
// +0, the frame's ticks at +8 and the current section at +16.
uint32_t bank(uint32_t b) {
    return 0x6B18B0 + 344 * b;
}
// A section holds its summed ticks at +0 and its latest start time at +8, both 64 bits wide.
uint32_t section(uint32_t b, uint32_t k) {
    return bank(b) + 24 + 16 * k;
}
// The log is a ring of 3600 records of 528 bytes, with the frame number at +0 and the 64-bit time
// since the previous frame at +8.
uint32_t log_record(uint32_t i) {
    return 0x4E16A8 + 528 * i;
}

// The host counter runs at the console's time-stamp rate, so the guest
// counter reads exactly s_now once its origin was taken at 0.
uint64_t s_now;
uint64_t counter() { return s_now; }
uint64_t frequency() { return XBOX_TSC_HZ; }

class Profiling : public GuestCodeTest {
protected:
    // The overrides go in before the reset, and s_now must be 0 when the counter is first read,
    // since that read fixes the origin. Later guest readings then equal s_now.
    void SetUp() override {
        GuestCodeTest::SetUp();
        mk_clock_overrides_for_tests({nullptr, counter, frequency});
        time_services_reset_for_tests();
        s_now = 0;
        vavodo_rdtsc();  // the origin
    }
    void TearDown() override {
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        time_services_reset_for_tests();
        GuestCodeTest::TearDown();
    }
    static void run(uint32_t address) { GuestCall(address).pops(0).result(Result::None).run(); }
};

TEST_F(Profiling, FrameLogByItsStates) {
    FakeFn performance(0x000F8F3F, 4);
    uint64_t value = 0;
    performance.body([&](const FakeCall& c) {
        wr64(c.arg(0), value);
        g_eax = 1;
    });
    // The first run only moves the state from 0 to 1 and stores this reading, as there is no
    // earlier one to measure from.
    value = 0x1'0000'0100ull;
    run(0x000E57C0);
    EXPECT_EQ(rd32(kLogState), 1u);
    EXPECT_EQ(rd64(kPrevious), value);
    const struct {
        uint32_t frame, record;
        uint8_t full;
    } frames[] = {{0, 0, 0}, {1, 1, 0}, {3599, 3599, 1}, {3600, 0, 1}, {0x80000005u, 0x80000005u % 3600, 1}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        // Planting the frame number reaches the interesting ones without thousands of runs: 3599
        // fills the last record and sets the full byte, 3600 wraps to record 0, and 0x80000005
        // lands in record 853, which shows the remainder is unsigned.
        wr32(kNextFrame, f.frame);
        const uint64_t before = value;
        // A step above 32 bits makes the check fail if only low words are subtracted or stored.
        value += 0x1'0000'0000ull + f.frame % 1000 + 7;
        run(0x000E57C0);
        EXPECT_EQ(rd32(log_record(f.record)), f.frame);
        EXPECT_EQ(rd64(log_record(f.record) + 8), value - before);
        EXPECT_EQ(rd64(kPrevious), value);
        EXPECT_EQ(rd32(kNextFrame), f.frame + 1);
        EXPECT_EQ(rd8(kLogFull), f.full);
    }
    EXPECT_EQ(rd32(log_record(0)), 3600u) << "the 3601st frame overwrote record 0";
    const size_t reads = performance.calls.size();
    // State 2 becomes 3 on the next run, and 3 or 7 then stay as they are. The read count taken
    // before shows that none of these runs asks for the time.
    wr32(kLogState, 2);
    run(0x000E57C0);
    EXPECT_EQ(rd32(kLogState), 3u);
    for (uint32_t state : {3u, 7u}) {
        wr32(kLogState, state);
        run(0x000E57C0);
        EXPECT_EQ(rd32(kLogState), state);
    }
    EXPECT_EQ(performance.calls.size(), reads) << "no counter read once stopped";
}

TEST_F(Profiling, ResetStartsBothBanksAndTheExtremes) {
    wr8(kStopped, 1);
    wr32(bank(1) + 16, 4);
    // Old ticks and maximums are planted so that the zeros expected below must come from the
    // reset.
    for (uint32_t k = 0; k < 20; k++) wr64(section(0, k), 99), wr64(kMinMax + 16 * k + 8, 5);
    s_now = 0x2'0000'1234ull;
    run(0x000E5FC7);  // the filler bytes fall into the reset
    EXPECT_EQ(rd8(kStopped), 0);
    for (uint32_t b = 0; b < 2; b++) {
        EXPECT_EQ(rd64(bank(b)), s_now);
        for (uint32_t k = 0; k < 20; k++) {
            EXPECT_EQ(rd64(section(b, k)), 0u);
            EXPECT_EQ(rd64(section(b, k) + 8), s_now);
        }
    }
    for (uint32_t k = 0; k < 20; k++) {
        // The smallest value starts at the largest 64-bit number and the largest at 0, so the
        // first measured frame replaces both.
        EXPECT_EQ(rd64(kMinMax + 16 * k), ~0ull);
        EXPECT_EQ(rd64(kMinMax + 16 * k + 8), 0u);
    }
    EXPECT_EQ(rd32(bank(1) + 16), 4u) << "current sections kept";
    run(0x000E6070);
    EXPECT_EQ(rd8(kStopped), 1);
}

TEST_F(Profiling, FrameEndsFlipTheBanksAndKeepTheExtremes) {
    // 0.75 is what a frame end adds to kCounted, giving 0.75 and then 1.5 below. The frequency is
    // divided by the frame's ticks to get the rate.
    ImagePlanter().f32(0x18AC38, 0.75f).u32(kFrequency, 733333333).u32(kFrequency + 4, 0);
    s_now = 1000;
    run(0x000E5FD0);
    // The start planted in section 3 of the other bank must survive the flip, which sets only
    // section 0's start anew.
    wr64(section(1, 3) + 8, 77);
    wr32(bank(0) + 12, 9);
    s_now = 6000;
    run(0x000E6540);
    EXPECT_EQ(rd32(bank(0) + 8), 5000u);
    EXPECT_EQ(rd32(bank(0) + 12), 0u);
    // No other section was entered, so section 0 receives the whole frame: 6000 - 1000 = 5000
    // ticks.
    EXPECT_EQ(rd64(section(0, 0)), 5000u);
    EXPECT_EQ(rd64(kMinMax), 5000u);
    EXPECT_EQ(rd64(kMinMax + 8), 5000u);
    EXPECT_EQ(rd64(kMinMax + 16), 0u) << "an empty section's smallest";
    EXPECT_EQ(rdf(kCounted), 0.75f);
    // The division is done in whole numbers before the conversion: 733333333 / 5000 gives 146666
    // with the fraction dropped.
    EXPECT_EQ(rdf(kRate), static_cast<float>(733333333u / 5000u));
    EXPECT_EQ(rd32(kFilling), 1u);
    EXPECT_EQ(rd64(bank(1)), 6000u);
    EXPECT_EQ(rd32(bank(1) + 16), 0u);
    EXPECT_EQ(rd64(section(1, 0) + 8), 6000u);
    EXPECT_EQ(rd64(section(1, 3) + 8), 77u) << "other sections' starts stay";

    s_now = 9000;
    run(0x000E6540);
    EXPECT_EQ(rd32(bank(1) + 8), 3000u);
    // 9000 - 6000 = 3000 ticks lowers the minimum, while the maximum keeps the first frame's 5000.
    EXPECT_EQ(rd64(kMinMax), 3000u);
    EXPECT_EQ(rd64(kMinMax + 8), 5000u);
    EXPECT_EQ(rdf(kCounted), 1.5f);
    EXPECT_EQ(rd32(kFilling), 0u);
    // Flipping back clears the old ticks of the bank about to be filled, so frames do not add up.
    EXPECT_EQ(rd64(section(0, 0)), 0u);

    // A frame of 0 ticks: the divide answers 0, so 0 frames per second.
    run(0x000E6540);
    EXPECT_EQ(rd32(bank(0) + 8), 0u);
    EXPECT_EQ(rdf(kRate), 0.0f);

    // Stopped: frame ends change nothing.
    run(0x000E6070);
    const float counted = rdf(kCounted);
    s_now = 20000;
    run(0x000E6540);
    // The zero-length frame before the stop had flipped to bank 1, and it stays there.
    EXPECT_EQ(rd32(kFilling), 1u);
    EXPECT_EQ(rdf(kCounted), counted);
    EXPECT_EQ(rd32(bank(1) + 8), 3000u);
}

TEST_F(Profiling, TimersMeasureFromTheirStart) {
    const struct {
        uint32_t start, stop, start_word, result;
    } timers[] = {{0x000E68D0, 0x000E6910, kTimerAStart, kTimerA}, {0x000E6970, 0x000E69B0, kTimerBStart, kTimerB}};
    for (const auto& t : timers) {
        SCOPED_TRACE(t.start);
        s_now = 0x3'0000'0100ull;
        // The calls return the low word of the current time, not the elapsed time: 0x100 at the
        // start and 0x100 + 50 = 0x132 at the stop. The elapsed ticks go to the result word.
        EXPECT_EQ(GuestCall(t.start).pops(0).result(Result::Eax).run().eax, 0x100u);
        EXPECT_EQ(rd64(t.start_word), s_now);
        s_now += 50;
        EXPECT_EQ(GuestCall(t.stop).pops(0).result(Result::Eax).run().eax, 0x132u);
        EXPECT_EQ(rd32(t.result), 50u);
        s_now += 30;
        GuestCall(t.stop).pops(0).result(Result::Eax).run();
        // A stop leaves the start time alone, so a second one measures 50 + 30 = 80.
        EXPECT_EQ(rd32(t.result), 80u) << "the same start both times";
        // A start after now: now's low word plus ~start's low word.
        wr64(t.start_word, 0x4'0000'0010ull);
        s_now = 0x3'0000'0005ull;
        GuestCall(t.stop).pops(0).result(Result::Eax).run();
        // This comes to 0xFFFFFFF4, one less than the wrapped 32-bit difference 0xFFFFFFF5.
        EXPECT_EQ(rd32(t.result), 5u + ~0x10u);
    }
}

TEST_F(Profiling, NineScriptWords) {
    GuestCall(0x000E5E40).args({1, 2, 3, 4, 5, 6, 7, 8, 9}).pops(0).result(Result::None).run();
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(rd32(0x6B17D8 + 4 * i), i + 1);
    EXPECT_EQ(GuestCall(0x000E5EA0).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(rd32(0x6B17D8 + 4 * i), 0u);
}

// A drawn strip: its four 20-byte vertices.
struct Strip {
    float x[4], y[4];
    uint32_t colour[4];
};

class ProfileDrawing : public Profiling {
protected:
    void SetUp() override {
        Profiling::SetUp();
        format_ = std::make_unique<FakeFn>(0x000E2000, 0);
        draws_ = std::make_unique<DrawRecorder>();
    }
    // The recorded draws as strips, each checked to be a strip of four
    // vertices at depth 1.
    std::vector<Strip> strips() const {
        // The list is rebuilt from the recorder at each call, so tests clear draws_->draws before
        // a new run. The checks are EXPECTs because an ASSERT cannot be used in a function that
        // returns a value; missing vertices stay zero.
        std::vector<Strip> out;
        for (const RecordedDraw& d : draws_->draws) {
            EXPECT_EQ(d.primitive, 6u);
            EXPECT_EQ(d.count, 4u);
            EXPECT_EQ(d.stride, 20u);
            Strip s{};
            for (uint32_t v = 0; v < 4 && v < d.vertices.size(); v++) {
                s.x[v] = d.vertices[v].x;
                s.y[v] = d.vertices[v].y;
                EXPECT_EQ(d.vertices[v].z, 1.0f);
                EXPECT_EQ(d.vertices[v].rhw, 1.0f);
                s.colour[v] = d.vertices[v].colour;
            }
            out.push_back(s);
        }
        return out;
    }
    std::unique_ptr<FakeFn> format_;
    std::unique_ptr<DrawRecorder> draws_;
};

TEST_F(ProfileDrawing, RectangleSwapsTheColourIntoArgb) {
    GuestCall(0x000E5ED0).args({10, 20, 30, 4, 0x44332211}).pops(0).result(Result::None).run();
    ASSERT_EQ(strips().size(), 1u);
    const Strip s = strips()[0];
    // The arguments are left, top, width and height, so the right edge is 10 + 30 and the bottom
    // 20 + 4. Vertices go top then bottom on the left, then the same on the right.
    const float x[] = {10, 10, 40, 40}, y[] = {20, 24, 20, 24};
    for (uint32_t v = 0; v < 4; v++) {
        EXPECT_EQ(s.x[v], x[v]);
        EXPECT_EQ(s.y[v], y[v]);
        EXPECT_EQ(s.colour[v], 0x44112233u);
    }
    EXPECT_EQ(format_->calls.back().ra, 0x000E5ED1u);
}

TEST_F(ProfileDrawing, OverlayDrawsTimersAndSections) {
    FakeFn height(0x000E4220, 0), queue(0x000E4600, 0), reset(0x000E1DE0, 0), state(0x00114AF0, 0),
        width(0x000E4200, 0);
    // Fixed text measures, 10 high and 6 wide, make the positions below predictable.
    height.returns_eax(10);
    width.returns_eax(6).args(1);
    queue.args(8);
    ImagePlanter().f32(0x1705F8, 100.5f).f32(0x17C524, 300.25f).f32(0x17C534, 150.75f);
    ImagePlanter().u32(kTicks60, 12222222).u32(kTimerA, 6111111).u32(kTimerB, 1222222);
    // The section table has 12-byte entries. Colours differ by one and name addresses by 32, so a
    // mix-up of sections shows in either.
    for (uint32_t k = 0; k < 20; k++) ImagePlanter().u32(0x17C30C + 12 * k, 0x00302010 + k).u32(0x17C310 + 12 * k, 0x00310000 + 32 * k);

    // Timers only.
    ImagePlanter().u8(0x6B1CBB, 1).u8(0x6B1CB9, 0);
    run(0x000E6150);
    // Three upright marks 100 apart come first, then the two timer bars.
    ASSERT_EQ(strips().size(), 5u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(strips()[i].x[0], 40.0f + 100 * i);
        EXPECT_EQ(strips()[i].x[2], 42.0f + 100 * i);
        EXPECT_EQ(strips()[i].y[1], 70.0f);
        EXPECT_EQ(strips()[i].colour[0], 0x80808080u);
    }
    // Bar lengths are the timer's share of a sixtieth of a second times 100.5, cut to whole
    // pixels: timer B gives 10 and timer A 50.
    const int32_t b_length = static_cast<int32_t>(100.5 * 1222222.0 / 12222222.0);
    const int32_t a_length = static_cast<int32_t>(100.5 * 6111111.0 / 12222222.0);
    EXPECT_EQ(strips()[3].x[2], 40.0f + static_cast<float>(b_length));
    EXPECT_EQ(strips()[3].y[0], 35.0f);
    EXPECT_EQ(strips()[4].x[2], 40.0f + static_cast<float>(a_length));
    EXPECT_EQ(strips()[4].y[0], 55.0f);
    EXPECT_EQ(strips()[3].colour[0], 0xFF6464C8u) << "bytes 0x64, 0x64, 0xC8, 0xFF with the first and third swapped";
    ASSERT_EQ(queue.calls.size(), 2u);
    EXPECT_EQ(queue.calls[0].arg(2), 0x17C550u);
    EXPECT_EQ(queue.calls[0].arg(3), 1222222u);
    EXPECT_EQ(queue.calls[1].arg(1), 40u);
    EXPECT_EQ(queue.calls[1].arg(2), 0x17C548u);
    EXPECT_EQ(queue.calls[1].arg(3), 6111111u);
    EXPECT_TRUE(state.calls.empty());

    // The section table of the bank not being filled, with details.
    draws_->draws.clear();
    queue.calls.clear();
    // With bank 0 being filled, the overlay must read bank 1, which is where the values below are
    // planted.
    ImagePlanter().u8(0x6B1CBB, 0).u8(0x6B1CB9, 1).u8(0x6B1CBA, 1).u32(kFilling, 0);
    ImagePlanter().f32(kRate, 59.9f).f32(0x4B8B9C, 3723.5f);  // 1 h 2 min 3 s
    wr32(bank(1) + 8, 1000);
    wr64(section(1, 0), 600);
    wr64(section(1, 2) + 8, 5);  // a start but no ticks: a row, a bar of no length
    wr64(kMinMax, 400);
    wr64(kMinMax + 8, 900);
    run(0x000E6150);
    EXPECT_EQ(reset.calls.size(), 1u);
    ASSERT_EQ(state.calls.size(), 4u);
    EXPECT_EQ(state.calls[0].ecx, 0x40354u);
    EXPECT_EQ(state.calls[1].ecx, 0x40304u);
    EXPECT_EQ(state.calls[1].edx, 1u);
    // One call prints the rate, one the clock, and two print each of the rows for sections 0 and
    // 2. The remaining sections have neither ticks nor a start and get no row.
    ASSERT_EQ(queue.calls.size(), 6u);
    EXPECT_EQ(queue.calls[0].arg(0), 40u);
    EXPECT_EQ(queue.calls[0].arg(1), 100u);
    EXPECT_EQ(queue.calls[0].arg(2), 0x17C2F8u);
    // The rate is cut, not rounded: 59.9 prints as 59.
    EXPECT_EQ(queue.calls[0].arg(3), 59u);
    EXPECT_EQ(queue.calls[1].arg(0), static_cast<uint32_t>(150.75 + 12));
    EXPECT_EQ(queue.calls[1].arg(1), 100u);
    EXPECT_EQ(queue.calls[1].arg(2), 0x17C538u);
    EXPECT_EQ(queue.calls[1].arg(3), 1u);
    EXPECT_EQ(queue.calls[1].arg(4), 2u);
    EXPECT_EQ(queue.calls[1].arg(5), 3u);
    EXPECT_EQ(width.calls[0].arg(0), uint32_t('<'));
    EXPECT_EQ(queue.calls[2].arg(0), 60u);
    EXPECT_EQ(queue.calls[2].arg(3), 600u);
    EXPECT_EQ(queue.calls[3].arg(0), 130u);
    EXPECT_EQ(queue.calls[3].arg(2), 0x17C528u);
    EXPECT_EQ(queue.calls[3].arg(3), 0x00310000u);
    EXPECT_EQ(queue.calls[3].arg(4), 400u);
    EXPECT_EQ(queue.calls[3].arg(5), 900u);
    EXPECT_EQ(queue.calls[5].arg(3), 0x00310040u) << "section 2's name";
    // The bar is made of twenty segments, one per section, including those of no length.
    ASSERT_EQ(strips().size(), 20u);
    // Section 0 has 600 of the frame's 1000 ticks, so its segment is 180.15 cut to 180 wide, from
    // 40 to 220, and the next begins at 220.
    const int32_t first = static_cast<int32_t>(600.0 * static_cast<double>(300.25f) / 1000.0);
    EXPECT_EQ(strips()[0].x[0], 40.0f);
    EXPECT_EQ(strips()[0].x[2], 40.0f + static_cast<float>(first));
    EXPECT_EQ(strips()[1].x[0], 40.0f + static_cast<float>(first)) << "each segment starts where the last ended";
    // The table's 0x00302010 has its first and third bytes swapped and its top byte set to 0xC0.
    EXPECT_EQ(strips()[0].colour[0], 0xC0102030u);
    EXPECT_EQ(strips()[1].colour[0], 0xC0112030u);

    // A stopped profile draws no sections; without details no rows.
    draws_->draws.clear();
    queue.calls.clear();
    wr8(kStopped, 1);
    run(0x000E6150);
    EXPECT_TRUE(strips().empty());
    EXPECT_TRUE(queue.calls.empty());
    wr8(kStopped, 0);
    wr8(0x6B1CBA, 0);
    run(0x000E6150);
    // Without details only the rate and the clock are printed, while the twenty segments are still
    // drawn.
    EXPECT_EQ(queue.calls.size(), 2u);
    EXPECT_EQ(strips().size(), 20u);
}

}  // namespace
