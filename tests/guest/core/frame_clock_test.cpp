// The frame clock: the frame step's measurement and the per-frame update's
// GameTime and UnscaledTime under every mode, the setters and clearers, the
// timing start-up and reset, and one end-to-end run on the system library's
// real counter over a moved host clock.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <memory>

#include "kernel/time_services.h"
#include "runtime/checked_calls.h"
#include "runtime/clock.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The addresses form one contiguous block: five flag words from kFixedStep, three 16-byte records
// from kGameTime, the word kUnused, then three 64-bit values from kLastCounter. The tests depend
// on this order, since they plant the flags as one run of words and fill everything up to
// kLastCounter in 4-byte steps.
const uint32_t kFixedStep = 0x4B8B80, kGamePaused = 0x4B8B84, kUnscaledStopped = 0x4B8B88, kGameScaled = 0x4B8B8C,
               kAllStopped = 0x4B8B90, kGameTime = 0x4B8B94, kUnscaledTime = 0x4B8BA4, kMeasured = 0x4B8BB4,
               kUnused = 0x4B8BC4, kLastCounter = 0x4B8BC8, kNewCounter = 0x4B8BD0, kFrequency = 0x4B8BD8;
const uint32_t kScale = 0x1C3590, kFixedStepMs = 0x1C3594;

// Field order follows guest memory: offsets 0, 4, 8 and 12. Tests that touch a single field use
// these offsets directly, such as + 8 for the total in seconds.
struct Record {
    float total_ms, frame_ms, total_seconds, frame_seconds;
};

Record read_record(uint32_t at) {
    return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)};
}

// Compares bit patterns instead of float values, so a result that is off by one rounding step
// fails, and so does a negative zero where plain zero is expected.
void expect_record(uint32_t at, const Record& want, const char* what) {
    const Record got = read_record(at);
    EXPECT_EQ(std::bit_cast<uint32_t>(got.total_ms), std::bit_cast<uint32_t>(want.total_ms)) << what;
    EXPECT_EQ(std::bit_cast<uint32_t>(got.frame_ms), std::bit_cast<uint32_t>(want.frame_ms)) << what;
    EXPECT_EQ(std::bit_cast<uint32_t>(got.total_seconds), std::bit_cast<uint32_t>(want.total_seconds)) << what;
    EXPECT_EQ(std::bit_cast<uint32_t>(got.frame_seconds), std::bit_cast<uint32_t>(want.frame_seconds)) << what;
}

class FrameClock : public GuestCodeTest {
protected:
    // Odd image constants: the millisecond factor, the seconds factor and the
    // fixed step (the image holds other values).
    static constexpr float kMsFactor = 999.0f, kSecondsFactor = 0.00125f, kStepMs = 20.5f;

    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's own update, without the frame-step override's corrections.
        vavodo_test_override_set(0x000E3350, sub_000E3350_gen);
        ImagePlanter().f32(0x172554, kMsFactor).f32(0x1702F8, kSecondsFactor).f32(kFixedStepMs, kStepMs);
        counter_ = std::make_unique<FakeFn>(0x000F8F3F, 4);
        // The lambda reads next_counter_ when the guest calls it, so a test can choose the reading
        // after SetUp has run. The value is written through the guest pointer in the first
        // argument.
        counter_->returns_eax(1).body([this](const FakeCall& c) { wr64(c.arg(0), next_counter_); });
        frequency_ = std::make_unique<FakeFn>(0x000F8F50, 4);
        frequency_->returns_eax(1).body([](const FakeCall& c) { wr64(c.arg(0), 733333333); });
    }

    // The measurement the frame step must make, from the formulas in double
    // with the roundings to float where the fields are stored.
    static Record measured(int64_t difference, int64_t frequency, float old_total_seconds) {
        // The difference is signed, so a counter that moved from 5000 to 4000 gives a small
        // negative time and not a huge positive one.
        const double t = static_cast<double>(difference) / static_cast<double>(frequency);
        const float frame_seconds = static_cast<float>(t);
        // Uses the unrounded quotient t. Starting from the already rounded frame_seconds could
        // change the last bit of the result.
        const float frame_ms = static_cast<float>(static_cast<double>(kMsFactor) * t);
        // Here the rounded frame_seconds is the right input, in contrast to the line above. The
        // sum itself stays in double, so total_ms is computed from it before total_seconds is
        // rounded to float.
        const double sum = static_cast<double>(frame_seconds) + static_cast<double>(old_total_seconds);
        return {static_cast<float>(static_cast<double>(kMsFactor) * sum), frame_ms, static_cast<float>(sum),
                frame_seconds};
    }

    uint64_t next_counter_ = 0;
    std::unique_ptr<FakeFn> counter_, frequency_;
};

TEST_F(FrameClock, FrameStepDerivesBothTimesUnderEveryMode) {
    // What a derived record should hold: the measurement itself, zeros, the frame fields times the
    // scale, or the fixed step. The table also pins the precedence: all_stopped beats the fixed
    // step, and the fixed step beats the paused, scaled and unscaled_stopped flags. Paused beats
    // scaled for GameTime.
    enum Derived { Copy, Zero, Scaled, Fixed };
    struct Case {
        const char* name;
        uint32_t fixed, paused, unscaled_stopped, scaled, all_stopped;
        float scale;
        // Counter readings before and after the frame. The row starting at 0x1FFFFFFF0 carries
        // from the low 32-bit word into the high one, so a subtraction or store that handled just
        // the low half would show up.
        int64_t last, now;
        Derived game, unscaled;
    } cases[] = {
        {"none", 0, 0, 0, 0, 0, 0.5f, 1000, 1000 + 12222222, Copy, Copy},
        {"paused", 0, 1, 0, 0, 0, 0.5f, 5, 5 + 24444444, Zero, Copy},
        {"scaled by 0.5", 0, 0, 0, 1, 0, 0.5f, 0x1FFFFFFF0LL, 0x1FFFFFFF0LL + 12222229, Scaled, Copy},
        {"scaled by 0.3", 0, 0, 0, 1, 0, 0.3f, 77, 77 + 13000001, Scaled, Copy},
        {"fixed step", 1, 0, 0, 0, 0, 0.5f, 0, 9999991, Fixed, Fixed},
        {"paused and scaled", 0, 1, 0, 1, 0, 0.5f, 100, 100 + 12222226, Zero, Copy},
        {"all stopped", 1, 1, 0, 1, 1, 0.5f, 100, 100 + 7333333, Zero, Zero},
        {"unscaled stopped", 0, 0, 1, 0, 0, 0.5f, 100, 100 + 12222222, Copy, Zero},
        {"fixed and paused", 1, 1, 1, 1, 0, 0.5f, 100, 100 + 3, Fixed, Fixed},
        {"counter went backwards", 0, 0, 0, 0, 0, 0.5f, 5000, 4000, Copy, Copy},
    };
    // 12222222 ticks: the double quotient rounds to another float than a
    // float division of the two counts would give.
    {
        volatile float d = 12222222.0f, f = 733333333.0f;
        // Guards the test data itself: if both ways of dividing gave the same float, the first row
        // could no longer tell them apart.
        ASSERT_NE(static_cast<float>(12222222.0 / 733333333.0), d / f);
    }
    const float old_total = 3.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values must stay in address order, because words() lays them out one after another
        // from kFixedStep.
        ImagePlanter().words(kFixedStep, {c.fixed, c.paused, c.unscaled_stopped, c.scaled, c.all_stopped});
        // The old total in seconds is the one field of the previous measurement that feeds the new
        // one. The pattern in kUnused is checked after the step to catch a write past the end of
        // the measured record.
        ImagePlanter().f32(kScale, c.scale).f32(kMeasured + 8, old_total).u32(kUnused, 0x5A5A5A5A);
        // Stale 7.0 values make an expected zero prove that the update really stored it.
        for (uint32_t r : {kGameTime, kUnscaledTime}) ImagePlanter().f32(r, 7.0f).f32(r + 4, 7.0f).f32(r + 8, 7.0f);
        wr64(kLastCounter, static_cast<uint64_t>(c.last));
        wr64(kFrequency, 733333333);
        next_counter_ = static_cast<uint64_t>(c.now);
        GuestCall(0x000E3540).pops(0).result(Result::None).run();

        const Record m = measured(c.now - c.last, 733333333, old_total);
        expect_record(kMeasured, m, "measured");
        // Both counters end up equal to the new reading, so the next frame is measured from this
        // one. The read goes into kNewCounter first, as the argument check at the end of the loop
        // shows.
        EXPECT_EQ(rd64(kLastCounter), static_cast<uint64_t>(c.now));
        EXPECT_EQ(rd64(kNewCounter), static_cast<uint64_t>(c.now));
        // 20.5 ms times 0.00125 gives 0.025625 s, a float product like the one expected from the
        // guest.
        const float step_seconds = kStepMs * kSecondsFactor;
        auto derived = [&](Derived d) -> Record {
            switch (d) {
            case Copy: return m;
            case Zero: return {0, 0, 0, 0};
            // Totals are zero in this mode; just the frame fields carry a value. With scale 0.5
            // and 12222229 ticks, about 0.016667 s becomes about 0.008333 s.
            case Scaled: return {0, m.frame_ms * c.scale, 0, c.scale * m.frame_seconds};
            case Fixed: return {0, kStepMs, 0, step_seconds};
            }
            return {};
        };
        expect_record(kGameTime, derived(c.game), "GameTime");
        expect_record(kUnscaledTime, derived(c.unscaled), "UnscaledTime");
        EXPECT_EQ(rd32(kUnused), 0x5A5A5A5Au);
        EXPECT_EQ(counter_->calls.back().arg(0), kNewCounter);
    }
}

// The frame step must reach the update by a jump and not by a nested call. The update then sees
// the outer caller's return address, a stack pointer just one word below its value before the
// call, and unchanged esi and edi.
TEST_F(FrameClock, FrameStepContinuesIntoTheUpdateWithTheStackAsAtEntry) {
    FakeFn update(0x000E3350, 0);
    const uint32_t esp = g_esp;
    g_esi = 0x51515151;
    g_edi = 0xD1D1D1D1;
    GuestCall(0x000E3540).ra(0x000ABC01).pops(0).result(Result::None).run();
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].ra, 0x000ABC01u);
    EXPECT_EQ(update.calls[0].esp, esp - 4);
    EXPECT_EQ(update.calls[0].esi, 0x51515151u);
    EXPECT_EQ(update.calls[0].edi, 0xD1D1D1D1u);
}

TEST_F(FrameClock, UpdateBodyAloneLeavesEcxAndEdx) {
    // Reached at its address, where the fixture put the body in place of the override.
    for (uint32_t i = 0; i < 4; i++) wr32(kMeasured + 4 * i, 0x40000000 + i);
    // ecx gets a known value while edx is left at the poison that GuestCall puts there, so a write
    // to either register is noticed.
    GuestCallResult r = GuestCall(0x000E3350).ecx(0x0C0C0C0C).pops(0).result(Result::None).run();
    EXPECT_EQ(r.ecx, 0x0C0C0C0Cu);
    EXPECT_EQ(r.edx, static_cast<uint32_t>(kPoison));
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rd32(kGameTime + 4 * i), 0x40000000 + i);
        EXPECT_EQ(rd32(kUnscaledTime + 4 * i), 0x40000000 + i);
    }
}

TEST_F(FrameClock, ClearersRunOneFrameStepAndReturnToTheirCaller) {
    FakeFn update(0x000E3350, 0);
    // Each routine is paired with the flag it must clear.
    const struct {
        uint32_t routine, flag;
    } clearers[] = {{0x000E35F0, kGamePaused}, {0x000E3600, kGameScaled}, {0x000E3610, kFixedStep}};
    for (const auto& c : clearers) {
        SCOPED_TRACE(c.routine);
        // The flags start set, so the checks below can tell clearing the routine's own flag from
        // clearing its neighbours.
        ImagePlanter().words(kFixedStep, {1, 1, 1, 1, 0});
        wr64(kFrequency, 733333333);
        wr64(kLastCounter, 10);
        // A quarter of a second: 733333333 / 4 truncates to 183333333 ticks, and the quotient
        // still rounds to exactly 0.25f. Finding that value in the measured record proves that a
        // frame step ran.
        next_counter_ = 10 + 733333333 / 4;
        // The fake update lives across the whole loop and its call list keeps growing, so each
        // round compares with the count before it.
        const size_t before = update.calls.size();
        GuestCall(c.routine).ra(0x000ABC02).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(c.flag), 0u);
        for (uint32_t other : {kFixedStep, kGamePaused, kGameScaled}) {
            if (other != c.flag) { EXPECT_EQ(rd32(other), 1u); }
        }
        EXPECT_EQ(rdf(kMeasured + 12), 0.25f);
        ASSERT_EQ(update.calls.size(), before + 1);
        EXPECT_EQ(update.calls.back().ra, 0x000ABC02u);
    }
}

TEST_F(FrameClock, SettersStoreTheirFlags) {
    const struct {
        uint32_t routine, flag;
    } setters[] = {{0x000E34F0, kGamePaused}, {0x000E3500, kGameScaled}, {0x000E3530, kFixedStep}};
    for (const auto& s : setters) {
        GuestCall(s.routine).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(s.flag), 1u) << s.routine;
    }
}

TEST_F(FrameClock, ScaleSetterReturnsThePreviousFlagAndKeepsTheSecondFactor) {
    // The scale travels as the raw bits of a float in an integer argument.
    GuestCallResult first =
        GuestCall(0x000E3510).args({std::bit_cast<uint32_t>(0.25f)}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(first.eax, 0u);
    EXPECT_EQ(rd32(kGameScaled), 1u);
    EXPECT_EQ(rdf(kScale), 0.25f);
    GuestCallResult second =
        GuestCall(0x000E3510).args({std::bit_cast<uint32_t>(0.75f)}).pops(0).result(Result::Eax).run();
    // The second call reports 1 because the first one left the flag set, yet the new factor still
    // replaces the old one.
    EXPECT_EQ(second.eax, 1u);
    EXPECT_EQ(rd32(kGameScaled), 1u);
    EXPECT_EQ(rdf(kScale), 0.75f);
}

TEST_F(FrameClock, StartUpClearsTheTotalsAndReadsFrequencyAndCounter) {
    for (uint32_t a = kFixedStep; a < kLastCounter; a += 4) wr32(a, 0x3F800000);  // 1.0 everywhere
    // A nonzero high word shows that the full 64-bit reading is kept.
    next_counter_ = 0x0000000712345678ULL;
    GuestCallResult r = GuestCall(0x000E3240).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 1u);
    // Start-up clears just the two totals of each record; the frame fields keep the planted 1.0.
    for (uint32_t record : {kGameTime, kUnscaledTime, kMeasured}) {
        EXPECT_EQ(rd32(record), 0u);
        EXPECT_EQ(rd32(record + 8), 0u);
        EXPECT_EQ(rdf(record + 4), 1.0f);
        EXPECT_EQ(rdf(record + 12), 1.0f);
    }
    EXPECT_EQ(rd32(kGamePaused), 0u);
    EXPECT_EQ(rd32(kGameScaled), 0u);
    for (uint32_t kept : {kFixedStep, kUnscaledStopped, kAllStopped, kUnused}) EXPECT_EQ(rd32(kept), 0x3F800000u);
    EXPECT_EQ(rd64(kFrequency), 733333333u);
    EXPECT_EQ(rd64(kLastCounter), 0x0000000712345678ULL);
    EXPECT_EQ(frequency_->calls.at(0).arg(0), kFrequency);
    // Start-up reads straight into kLastCounter, so the first frame step measures from start-up.
    // The frame step itself reads into kNewCounter.
    EXPECT_EQ(counter_->calls.at(0).arg(0), kLastCounter);
}

TEST_F(FrameClock, ResetZeroesTheTimesAndCountersThenResetsTheSoundTiming) {
    FakeFn sound(0x000EB5C0, 0);
    sound.returns_eax(0x77);
    for (uint32_t a = kFixedStep; a < kLastCounter; a += 4) wr32(a, 0x3F800000);
    wr64(kNewCounter, 0x1111111122222222ULL);
    wr64(kLastCounter, 0x3333333344444444ULL);
    wr64(kFrequency, 0x0000000155555555ULL);
    next_counter_ = 0x99;
    // Starting at 1 means that the later checks for zero also prove that the counter was read.
    uint64_t last_at_read = 1, new_at_read = 1;
    // Replaces the fixture's fake body to sample both counters at the moment of the read.
    // Afterwards kLastCounter already holds the new reading, so the earlier zeroing could no
    // longer be seen.
    counter_->body([&](const FakeCall& c) {
        last_at_read = rd64(kLastCounter);
        new_at_read = rd64(kNewCounter);
        wr64(c.arg(0), next_counter_);
    });
    GuestCallResult r = GuestCall(0x000E32A0).ra(0x000ABC03).pops(0).result(Result::Eax).run();
    // The result is the sound routine's own return value. Together with the return address checked
    // below, it shows that reset ends by continuing into that routine.
    EXPECT_EQ(r.eax, 0x77u);
    // Unlike start-up, reset zeroes all four fields of the three records and leaves the mode flags
    // alone.
    for (uint32_t a = kGameTime; a < kUnused; a += 4) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    for (uint32_t kept : {kFixedStep, kGamePaused, kUnscaledStopped, kGameScaled, kAllStopped, kUnused})
        EXPECT_EQ(rd32(kept), 0x3F800000u);
    EXPECT_EQ(last_at_read, 0u);
    EXPECT_EQ(new_at_read, 0u);
    EXPECT_EQ(rd64(kLastCounter), 0x99u);
    EXPECT_EQ(rd64(kNewCounter), 0u);
    EXPECT_EQ(rd64(kFrequency), 0x0000000155555555ULL);
    ASSERT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(sound.calls[0].ecx, 0x6B4550u);
    EXPECT_EQ(sound.calls[0].ra, 0x000ABC03u);
}

// The host counter behind the system library's counter read.
std::atomic<uint64_t> s_host_counter{0};
uint64_t host_counter() { return s_host_counter.load(); }
// At 6 MHz a sixtieth of a second is exactly 100000 host counts, so the host side adds no rounding
// of its own.
uint64_t host_frequency() { return 6000000; }

// Does not install the fake counter and frequency functions, so the guest's reads go through to
// the library.
class FrameClockEndToEnd : public GuestCodeTest {
protected:
    // Removes the host clock functions before resetting the time services, so that later tests do
    // not run on this test's frozen counter.
    void TearDown() override {
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        time_services_reset_for_tests();
        GuestCodeTest::TearDown();
    }
};

TEST_F(FrameClockEndToEnd, SixtiethOfASecondOnTheSystemLibrarysCounter) {
    s_host_counter = 5000000000ULL;
    mk_clock_overrides_for_tests({nullptr, host_counter, host_frequency});
    time_services_reset_for_tests();
    vavodo_test_override_set(0x000E3350, sub_000E3350_gen);
    BoundImports imports;
    ImagePlanter().f32(0x172554, 999.0f).f32(0x1702F8, 0.00125f);
    // Start-up must come first: it stores the frequency that the frame step divides by and the
    // first counter reading.
    GuestCall(0x000E3240).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd64(kFrequency), 733333333u);
    GuestCall(0x000E3540).pops(0).result(Result::None).run();
    // Taken before the host clock moves, as the baseline for the tick count.
    const uint64_t first = rd64(kNewCounter);
    s_host_counter += host_frequency() / 60;
    // Saved now because the next frame step overwrites the total it adds to.
    const float total_before = rdf(kMeasured + 8);
    GuestCall(0x000E3540).pops(0).result(Result::None).run();

    // 1/60 s of the host clock is 12,222,222.2 console ticks: the counter
    // moved by its whole part (or one more, by where the origin fell).
    const uint64_t ticks = rd64(kNewCounter) - first;
    EXPECT_TRUE(ticks == 12222222 || ticks == 12222223) << ticks;
    EXPECT_EQ(rd64(kLastCounter), rd64(kNewCounter));
    const float frame_seconds = rdf(kMeasured + 12);
    // The expected value comes from the ticks actually seen, so it holds for either of the two
    // accepted counts.
    EXPECT_EQ(frame_seconds, static_cast<float>(static_cast<double>(ticks) / 733333333.0));
    EXPECT_EQ(rdf(kMeasured + 8), static_cast<float>(static_cast<double>(frame_seconds) + total_before));
    // No mode is on: both derived times follow the measurement.
    EXPECT_EQ(rdf(kGameTime + 12), frame_seconds);
    EXPECT_EQ(rdf(kUnscaledTime + 12), frame_seconds);
}

}  // namespace
