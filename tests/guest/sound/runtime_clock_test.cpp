// The runtime's timer entry and event timing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../dsound/dsound_fixture.h"
#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the runtime's time arithmetic: its timer entries, the stream clock kept from a hardware
// sample counter, the due times of events, and also step levels and random values in a range.
// System time is faked to the constant kNow, so results can be compared exactly. The offset is
// system time less the stream clock, and due times add it to a track's base; each part is tested
// alone by planting the fields it reads. StepLevels adds a level table and scaling constants to
// the same fixture.
const uint32_t kRuntime = 0x00350000, kTable = 0x00350800, kEvent = 0x00351000, kTrackEvent = 0x00351100;
const uint32_t kTrack = 0x00352000;
const uint64_t kNow = 0x01D9000012345678ull;

// Low word first, the way a little-endian 64-bit value lies in guest memory.
void wr64_at(uint32_t at, uint64_t v) {
    wr32(at, static_cast<uint32_t>(v));
    wr32(at + 4, static_cast<uint32_t>(v >> 32));
}
// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined in
// C++.
uint64_t rd64_at(uint32_t at) { return rd32(at) | static_cast<uint64_t>(rd32(at + 4)) << 32; }

class RuntimeClock : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        time_ = std::make_unique<SlotFake>(0x0016FFC4, 4);
        time_->body([](const FakeCall& c) { wr64_at(c.arg(0), kNow); });
    }
    void TearDown() override {
        time_.reset();
        RuntimeTest::TearDown();
    }
    std::unique_ptr<SlotFake> time_;
};

TEST_F(RuntimeClock, TheTimerEntryCallsTheRuntimesMethods) {
    wr32(kRuntime, kTable);
    FakeFn fired(0, 4), due(0, 12);
    FakeVtable(kTable).slot(4, fired).slot(8, due);
    fired.returns_eax(0x77);
    EXPECT_EQ(GuestCall(0x00137E0D).args({0x00353000, kRuntime, 5, 6}).pops(16).result(Result::Eax).run().eax, 0x77u);
    ASSERT_EQ(fired.calls.size(), 1u);
    // Of the entry's four arguments only the second, the runtime, is passed on.
    EXPECT_EQ(fired.calls[0].arg(0), kRuntime);

    // Set beforehand so that the check inside the fake proves the word is cleared before the
    // method runs, not after it.
    wr32(kRuntime + 0x94, 1);
    due.body([](const FakeCall& c) {
        EXPECT_EQ(rd32(kRuntime + 0x94), 0u);
        EXPECT_EQ(c.arg(0), kRuntime);
        // Both time arguments are the same pointer, to the current system time.
        EXPECT_EQ(c.arg(1), c.arg(2));
        EXPECT_EQ(rd64_at(c.arg(1)), kNow);
        g_eax = 0x88;
    });
    EXPECT_EQ(GuestCall(0x00137CD2).args({kRuntime}).pops(4).result(Result::Eax).run().eax, 0x88u);
    EXPECT_EQ(due.calls.size(), 1u);

    // This entry pops its six arguments and leaves eax as it came in.
    EXPECT_EQ(GuestCall(0x00137E1A).eax(0x1234).args({1, 2, 3, 4, 5, 6}).pops(24).result(Result::Regs).run().eax,
              0x1234u);
}

// The stream clock over scripted counter readings.
TEST_F(RuntimeClock, TheStreamClockCountsSamplesAcrossWrapsAndRestarts) {
    ApuRecorder apu;
    const uint32_t out = 0x00353000;
    auto clock = [&](uint32_t reading) {
        apu.values[0xFE80200C] = reading;
        // The pattern would show up if either half of the result were left unwritten.
        wr64_at(out, 0xA5A5A5A5A5A5A5A5ull);
        GuestCall(0x00137B19).ecx(kRuntime).args({out}).pops(4).result(Result::None).run();
        EXPECT_EQ(apu.log.back().irql, 2u) << "read at DISPATCH_LEVEL";
        return rd64_at(out);
    };
    // +252 holds the last counter reading and +256 the 64-bit total of samples, so these three
    // zero words reset both.
    for (uint32_t k = 252; k < 264; k += 4) wr32(kRuntime + k, 0);
    // Times are in units of 100 ns, so 48000 samples at 48 kHz make 10,000,000.
    EXPECT_EQ(clock(48000), 10000000u) << "one second";
    // 47 samples last about 0.979 ms, which holds nine whole steps of 100 us, or 9000 units.
    EXPECT_EQ(clock(48047), 10009000u) << "47 samples: whole 100 us steps";
    EXPECT_EQ(clock(1000), 10009000u) << "a restart counts nothing";
    // The lower reading adds nothing but becomes the new reference, so that later samples are
    // counted from it.
    EXPECT_EQ(rd32(kRuntime + 252), 1000u);
    EXPECT_EQ(clock(500), 10009000u);
    EXPECT_EQ(rd32(kRuntime + 252), 500u);
    struct Row {
        uint32_t before, after, counted;
    };
    // A fall counts as a wrap only if the last reading was above 0x40000000 and the new one is
    // below 100000. The samples are then the difference modulo 2^32, so 0x100 - 0xFFFFFF00 gives
    // 0x200.
    const Row rows[] = {
        {0xFFFFFF00, 0x100, 0x200},            // a wrap
        {0x40000001, 99999, 99999 + 0xBFFFFFFF},
        {0x40000001, 100000, 0},               // too high after the fall: a restart
        {0x40000000, 5, 0},                    // from too low: a restart
        {7, 7, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        for (uint32_t k = 252; k < 264; k += 4) wr32(kRuntime + k, 0);
        wr32(kRuntime + 252, r.before);
        // A total beyond 32 bits shows that the high word is kept when samples are added.
        wr64_at(kRuntime + 256, 0x0000000100000000ull);
        clock(r.after);
        EXPECT_EQ(rd64_at(kRuntime + 256), 0x0000000100000000ull + r.counted);
        EXPECT_EQ(rd32(kRuntime + 252), r.after);
    }
    // The IRQL byte has to be back at 0 once the raised readings are done.
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
}

TEST_F(RuntimeClock, TheOffsetOfTheStreamClock) {
    FakeFn clock(0x00137B19, 4);
    clock.body([](const FakeCall& c) {
        EXPECT_EQ(c.ecx, kRuntime);
        wr64_at(c.arg(0), 0x0000000100000010ull);
    });
    GuestCall(0x00137C85).ecx(kRuntime).pops(0).result(Result::None).run();
    // Adding this offset to a stream time turns it into system time, which is what the due times
    // rely on.
    EXPECT_EQ(rd64_at(kRuntime + 272), kNow - 0x0000000100000010ull);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
}

// Due times: from now with the raw offset; relative in milliseconds on the
// track's base and the clock offset, or without the offset (flag bit 3).
TEST_F(RuntimeClock, DueTimes) {
    wr32(kEvent + 16, kTrackEvent);
    wr64_at(kTrack + 32, 0x00000002FFFFFFF0ull);
    // The low halves are chosen to carry: 0xFFFFFFF0 + 0x20 overflows 32 bits, so the sum comes
    // out right only in 64-bit arithmetic.
    wr64_at(kRuntime + 272, 0x0000000100000020ull);
    struct Row {
        uint32_t word;
        uint8_t flags;
        uint32_t from_now;
        uint64_t due;
    };
    // The time is the upper 24 bits of the word; the low byte, 0x7F in the first row, is ignored.
    // A nonzero from_now adds 250 to the present time unscaled, whatever bit 3 says. Otherwise 250
    // ms become 2,500,000 units, and 0xFFFFFF * 10000 no longer fits 32 bits. 0xF7 has every flag
    // but bit 3, and the time still counts.
    const Row rows[] = {
        {250u << 8 | 0x7F, 0x08, 1, kNow + 250},
        {0xFFFFFFu << 8, 0x00, 7, kNow + 0xFFFFFF},
        {250u << 8, 0x00, 0, 250ull * 10000 + 0x00000002FFFFFFF0ull + 0x0000000100000020ull},
        {0xFFFFFFu << 8, 0xF7, 0, 0xFFFFFFull * 10000 + 0x00000002FFFFFFF0ull + 0x0000000100000020ull},
        {250u << 8, 0x08, 0, 0x00000002FFFFFFF0ull + 0x0000000100000020ull},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        wr32(kTrackEvent, r.word);
        wr8(kTrackEvent + 5, r.flags);
        wr64_at(kEvent + 24, 0xA5A5A5A5A5A5A5A5ull);
        GuestCall(0x00137BBF).ecx(kRuntime).args({kTrack, kEvent, r.from_now}).pops(12).result(Result::None).run();
        EXPECT_EQ(rd64_at(kEvent + 24), r.due);
    }
}

TEST_F(RuntimeClock, FinishingAnEvent) {
    // Shape 0 is an event without a track, shape 1 an event linked into its track, and shape 2 the
    // same with flag bit 0 set on the track event.
    for (int shape = 0; shape < 3; shape++) {
        SCOPED_TRACE(shape);
        empty_lists({kTrack + 12});
        wr32(kEvent + 16, kTrackEvent);
        wr32(kEvent + 12, shape == 0 ? 0 : kTrack);
        audio_runtime::list_init(kEvent);
        if (shape != 0) audio_runtime::list_append(kTrack + 12, kEvent);
        // 0xFE sets all the other bits, so bit 0 alone can be what causes the retiring.
        wr8(kTrackEvent + 5, shape == 2 ? 0x01 : 0xFE);
        FakeFn retire(0x00135496, 4), give_back(0x00135444, 4);
        GuestCall(0x00137C2C).ecx(kRuntime).args({kEvent}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(kEvent), kEvent);
        EXPECT_EQ(rd32(kTrack + 12), kTrack + 12);
        ASSERT_EQ(retire.calls.size(), shape == 2 ? 1u : 0u);
        if (shape == 2) {
            EXPECT_EQ(retire.calls[0].ecx, kRuntime);
            EXPECT_EQ(retire.calls[0].arg(0), kTrackEvent);
        }
        // The event is given back exactly once in each shape, whether or not its track event was
        // retired.
        ASSERT_EQ(give_back.calls.size(), 1u);
        EXPECT_EQ(give_back.calls[0].ecx, kRuntime);
        EXPECT_EQ(give_back.calls[0].arg(0), kEvent);
        EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
    }
}

// Levels of steps: linear over the event's step count, the level table
// between the two ends, and the bank data's faults.
class StepLevels : public RuntimeClock {
protected:
    // Both are exact binary fractions, so the doubles in expected() equal the floats planted in
    // the image.
    static constexpr float kScale = 0.75f, kFactor = 1.25f;
    void SetUp() override {
        RuntimeClock::SetUp();
        wr32(kEvent + 16, kTrackEvent);
        // Pair i: second word i at 0x139F82 + 4 i; first words backwards.
        for (uint32_t i = 0; i <= 200; i++) {
            wr16(0x00139F82 + 4 * i, static_cast<uint16_t>(i));
            // The 0x8000 mark tells the two halves of the table apart: a level wrongly read from a
            // second word would lack it.
            wr16(0x00139F80 - 4 * i, static_cast<uint16_t>(0x8000 + i));
        }
        ImagePlanter().f32(0x001743B0, kScale).f32(0x00185258, kFactor).f32(0x00170628, 4294967296.0f);
        save_ = std::make_unique<SlotFake>(0x00170150, 4);
        restore_ = std::make_unique<SlotFake>(0x00170154, 4);
    }
    void TearDown() override {
        save_.reset();
        restore_.reset();
        RuntimeClock::TearDown();
    }
    // The level, mode and step count belong to the track event, while k, the step reached, belongs
    // to the event.
    static void plant(int16_t level, uint8_t mode, uint8_t steps, uint16_t k) {
        wr16(kTrackEvent + 12, static_cast<uint16_t>(level));
        wr8(kTrackEvent + 14, mode);
        wr8(kTrackEvent + 15, steps);
        wr16(kEvent + 10, k);
    }
    // The direction d is 0 for a run from 0 to the planted level and 1 for a run from that level
    // to 0. n is the step count of the table mode.
    static uint32_t level(uint32_t n, uint32_t d) {
        return GuestCall(0x00137CFD).ecx(kRuntime).args({kEvent, n, d}).pops(12).result(Result::Eax).run().eax;
    }
    // The table mode as written.
    static uint32_t expected(int32_t from, int32_t to, uint32_t k, uint32_t n) {
        // Dividing by -50 is integer division, so -2525 gives 50 and not 50.5. From -6000 to 0 at
        // step 1 of 8, h is 90 and x is -90; v is 1.25 * (90 - 11.25), about 98.4, and the index
        // 98.
        const double h = (from / -50) * static_cast<double>(kScale);
        const double x = (to / -50) * static_cast<double>(kScale) - h;
        const double v = static_cast<double>(kFactor) * (k * (x / static_cast<double>(n)) + h);
        int32_t j = static_cast<int32_t>(std::trunc(v));
        return 0x8000 + static_cast<uint32_t>(j);
    }
    std::unique_ptr<SlotFake> save_, restore_;
};

TEST_F(StepLevels, LinearAndTableLevels) {
    struct Row {
        int16_t level;
        uint8_t mode, steps;
        uint16_t k;
        uint32_t n, d, result;
    };
    // The upper half of the mode byte, 2, selects the linear mode; 0x2F shows that the lower half
    // does not matter. The count comes from the steps byte and not from n, which is 9 in each row.
    // Step 2 of 4 on -1000 gives -500 in both directions.
    const Row rows[] = {
        {-1000, 0x2F, 4, 2, 9, 1, static_cast<uint16_t>(-500)},
        {-1000, 0x20, 4, 2, 9, 0, static_cast<uint16_t>(-500)},
        {-1000, 0x20, 3, 1, 9, 0, static_cast<uint16_t>(-333)},  // the quotient truncates toward zero
        {-1000, 0x20, 3, 1, 9, 1, static_cast<uint16_t>(-667)},
        {-1000, 0x20, 4, 4, 9, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.steps) + " " + std::to_string(r.k) + " " + std::to_string(r.d));
        plant(r.level, r.mode, r.steps, r.k);
        EXPECT_EQ(level(r.n, r.d), r.result);
    }
    // Five calls so far, each with one save and one restore on the block at runtime + 220.
    ASSERT_EQ(save_->calls.size(), 5u);
    EXPECT_EQ(save_->calls[0].arg(0), kRuntime + 220);
    EXPECT_EQ(restore_->calls.size(), 5u);
    EXPECT_EQ(restore_->calls[0].arg(0), kRuntime + 220);
    // The table between the two ends.
    for (uint32_t k : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE(k);
        // The steps byte can be 0 here because the table mode divides by n.
        plant(-6000, 0x10, 0, static_cast<uint16_t>(k));
        EXPECT_EQ(level(8, 1), expected(-6000, 0, k, 8));
        EXPECT_EQ(level(8, 0), expected(0, -6000, k, 8));
    }
    plant(-2525, 0x00, 0, 5);
    EXPECT_EQ(level(9, 0), expected(0, -2525, 5, 9));
}

// Faults: no step count gives the end level at once; a level outside the
// table's range is held to it, and the index to its 201 pairs.
TEST_F(StepLevels, StepCountsAndLevelsFromBankData) {
    testing::internal::CaptureStderr();
    plant(-1000, 0x20, 0, 2);
    // Which end is meant depends on the direction: the planted level for d 0, and 0 for d 1.
    EXPECT_EQ(level(9, 0), static_cast<uint16_t>(-1000));
    EXPECT_EQ(level(9, 1), 0u);
    plant(-1000, 0x30, 0, 2);
    EXPECT_EQ(level(0, 0), static_cast<uint16_t>(-1000));
    plant(500, 0x30, 0, 2);
    EXPECT_EQ(level(4, 0), expected(0, 0, 2, 4));
    plant(-32768, 0x30, 0, 2);
    // -10000 / -50 is 200, scaled to 150. Half of that times 1.25 is 93.75, so the index is 93.
    EXPECT_EQ(level(4, 0), expected(0, -10000, 2, 4));
    // An index beyond the table (the factor planted large) is held to 200.
    ImagePlanter().f32(0x00185258, 1000.0f);
    // At step 4 of 4 the index would be 150 * 1000 = 150000. The negative factor below sends it as
    // far under zero, where it is held to 0.
    plant(-10000, 0x30, 0, 4);
    EXPECT_EQ(level(4, 0), 0x8000u + 200);
    ImagePlanter().f32(0x00185258, -1000.0f);
    EXPECT_EQ(level(4, 0), 0x8000u);
    const std::string log = testing::internal::GetCapturedStderr();
    // The last entry is just the start of its message, so it matches whatever index follows.
    for (const char* line : {"[AUDIO] linear step with no step count\n", "[AUDIO] table step with no step count\n",
                             "[AUDIO] step level 500 outside -10000..0\n",
                             "[AUDIO] step table index "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(RuntimeClock, RandomValuesInARange) {
    FakeFn draw(0x00107816, 4);
    draw.returns_eax(1000);
    // Equal bounds answer 0, not the bound itself, and use up no draw.
    EXPECT_EQ(GuestCall(0x00137DDA).args({5, 5}).pops(8).result(Result::Eax).run().eax & 0xFFFF, 0u);
    EXPECT_EQ(GuestCall(0x00137DDA).args({0xAB0005, 0xCD0005}).pops(8).result(Result::Eax).run().eax & 0xFFFF, 0u)
        << "only the low 16 bits are bounds";
    EXPECT_EQ(draw.calls.size(), 0u);
    struct Row {
        uint32_t lo, hi, drawn, value;
    };
    // The draw modulo the span is added to the low bound: 1009 mod 10 is 9, so 19 is the highest
    // value for 10..20. In the last row the unsigned remainder is 3, where a signed division would
    // have left -1.
    const Row rows[] = {
        {10, 20, 1000, 10},                  // 1000 mod 10
        {10, 20, 1009, 19},
        {0xFFF6, 10, 1005, 0xFFF6 + 5},      // -10 .. 10: span 20
        {20, 10, 7, static_cast<uint16_t>(20 + 7)},  // a span of -10 taken unsigned
        {0, 0x7FFF, 0xFFFFFFFF, static_cast<uint16_t>(0xFFFFFFFFu % 0x7FFF)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.lo) + ".." + std::to_string(r.hi));
        draw.returns_eax(r.drawn);
        EXPECT_EQ(GuestCall(0x00137DDA).args({r.lo, r.hi}).pops(8).result(Result::Eax).run().eax & 0xFFFF,
                  r.value & 0xFFFF);
        EXPECT_EQ(draw.calls.back().arg(0), 0x00139F7Cu);
    }
}

}  // namespace
