// A sound's track events end to end on the kernel's timer: the runtime made
// by its real constructor (timer, DPC and lists) with its scheduler and
// notification slots; a bank written by `SoundBuilder` made a definition
// bank, its entry found by name and made a playing sound, whose track takes
// a pitch ramp or a fade and a marker from the bank within its look-ahead;
// the runtime's timer armed by the scheduler and fired by the kernel's timer
// tick (stepped here on injected clocks), its DPC running the due events:
// the track's pitch follows the ramp's steps and the voice's volume the
// fade's, the marker and, once the sound's update finishes it, the finished
// notification are taken by the engine's frame update, which marks the
// watched sound ended on its bank. The voice's own routines, the stream pump,
// the clock's due times and the engine's other frame steps are stood in for.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kernel/timer_thread.h"
#include "runtime/clock.h"
#include "timer_events_bench.h"

using namespace vavodo_test;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

const uint64_t kStep = 100000;  // 10 ms in 100 ns units

// Injected clocks: the system time's anchor, a 1 MHz counter and milliseconds.
std::atomic<uint64_t> s_us{1000000}, s_ms{5000};
uint64_t system_time() { return 130000000000000000ull; }
uint64_t counter() { return s_us.load(); }
uint64_t frequency() { return 1000000; }
uint64_t tick_ms() { return s_ms.load(); }

// The kernel's timer stepped by hand on the injected clocks.
class TimerEventsEndToEnd : public TimerEventsBench {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        mk_clock_override_for_tests(tick_ms);
        mk_clock_overrides_for_tests({system_time, counter, frequency});
        time_services_reset_for_tests();
        kernel_timer_autostart_for_tests(false);
        timer_thread_reset_for_tests();
        plant(kStep);
    }
    void TearDown() override {
        timer_thread_reset_for_tests();
        kernel_timer_autostart_for_tests(true);
        mk_clock_overrides_for_tests({});
        mk_clock_override_for_tests(nullptr);
        time_services_reset_for_tests();
        TimerEventsBench::TearDown();
    }
    // Time moves on by one step; the kernel's timer ticks deliver what is due.
    static void advance() {
        s_us += 10000;
        s_ms += 10;
        kernel_timer_tick();
        kernel_timer_tick();
    }
};

TEST_F(TimerEventsEndToEnd, RampAndMarkerRunOnTheTimerAndReachTheEngine) {
    play(one_track({SoundEvent(kPitchRamp).flags(0x20).steps(4).u16(64, 0).u16(66, 400), marker()}), "bell");
    EXPECT_EQ(entry, 1u) << "found by its name";
    service();
    EXPECT_EQ(rd32(runtime + runtime::kTimerArmedFlag), 1u) << "armed by the scheduler";
    EXPECT_TRUE(pitches.empty()) << "nothing runs before the timer";

    for (int step = 0; step < 24 && !list_empty(t + tp::kEvents); step++) advance();
    EXPECT_EQ(pitches, (std::vector<int16_t>{0, 100, 200, 300, 400}));
    EXPECT_TRUE(list_empty(t + tp::kEvents)) << "every event finished";
    std::vector<uint32_t> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(rd16(q[0] + notification::kKind), 2u) << "the marker";
    EXPECT_EQ(rd32(q[0] + 24), kMarkerData);
    EXPECT_EQ(rd32(q[0] + notification::kIndex), entry);

    // The update finishes the silent sound: the finished notification.
    GuestCall(0x00139BF9).ecx(sound).pops(0).result(Result::None).run();
    EXPECT_EQ(rd16(sound + ps::kState), sound_state::kFinished);
    q = queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(rd16(q[1] + notification::kKind), 1u) << "the finished notification";
    EXPECT_EQ(rd8(kBankA + 268), 0u);
    EXPECT_EQ(engine_frame(), 1u);
    EXPECT_EQ(rd8(kBankA + 268), 1u) << "the watched sound ended";
    EXPECT_TRUE(queued().empty()) << "the marker and the finished notification both taken";
}

// A fade of four linear steps over 4000 units: its level runs from the
// event's -1000 to 0 (direction 1) or from 0 to -1000 (direction 0), a
// quarter each time; the voice gets each level with the master category's
// -200 and the record's attenuation of 5 × 16, and the fade finishes on its
// fifth run, its step delay a quarter of its length.
struct FadeCase {
    uint8_t direction;
    std::vector<int16_t> levels;
};

class FadeEndToEnd : public TimerEventsEndToEnd, public testing::WithParamInterface<FadeCase> {};

TEST_P(FadeEndToEnd, FadeAndMarkerRunOnTheTimerAndReachTheEngine) {
    const FadeCase& fc = GetParam();
    const int32_t kMaster = -200, kAttenuation = 5 * 16;
    ASSERT_NE(GuestCall(0x001355F3).ecx(runtime).args({255, static_cast<uint32_t>(kMaster)}).pops(8).result(Result::Eax)
                  .run()
                  .eax,
              0u);
    std::vector<int32_t> volumes;
    f_->voice_level.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, voice);
        volumes.push_back(static_cast<int32_t>(c.arg(0)));
    });
    const SoundBuilder b = one_track({SoundEvent(kFade)
                                          .u32(8, 4000)
                                          .u16(12, static_cast<uint16_t>(-1000))
                                          .u8(14, static_cast<uint8_t>(0x20 | fc.direction))
                                          .u8(15, 4),
                                      marker()});
    play(b, "bell");
    service();
    const uint32_t fade = data + b.event_offset(1, 0, 0);
    EXPECT_TRUE(volumes.empty()) << "nothing runs before the timer";

    for (int step = 0; step < 24 && !list_empty(t + tp::kEvents); step++) advance();
    std::vector<int32_t> expected;
    for (int16_t level : fc.levels) expected.push_back(kMaster + level - kAttenuation);
    EXPECT_EQ(volumes, expected);
    EXPECT_EQ(static_cast<int16_t>(rd16(t + tp::kVolume)), fc.levels.back());
    EXPECT_TRUE(list_empty(t + tp::kEvents)) << "the fade finished after its fifth step";
    EXPECT_EQ(rd32(fade) >> 8, 1000u) << "the step delay";
    EXPECT_EQ(rd8(fade), kFade) << "the kind kept";
    EXPECT_TRUE(pitches.empty());
    EXPECT_EQ(rd16(sound + ps::kState), sound_state::kPlaying) << "a fade of the bank's own event asks for no state";
    expect_marker_taken_by_the_engine();
}

INSTANTIATE_TEST_SUITE_P(Directions, FadeEndToEnd,
                         testing::Values(FadeCase{1, {-1000, -750, -500, -250, 0}},
                                         FadeCase{0, {0, -250, -500, -750, -1000}}));

}  // namespace
