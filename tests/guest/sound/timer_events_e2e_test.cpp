// A sound's track events end to end on the kernel's timer: the runtime made
// by its real constructor (timer, DPC and lists) with its scheduler and
// notification slots, a pitch ramp or a fade and a marker activated on a
// playing sound's track, the runtime's timer armed by the scheduler and
// fired by the kernel's timer tick (stepped here on injected clocks), its DPC
// running the due events: the track's pitch follows the ramp's steps and the
// voice's volume the fade's, the marker and, once the sound's update
// finishes it, the finished notification are taken by the engine's frame
// update, which marks the watched sound ended on its bank. The voice's own
// routines, the clock's due times and the engine's other frame steps are
// stood in for.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "guest/sound/engine_layout.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "runtime/clock.h"
#include "runtime_test.h"

using namespace vavodo_test;
using namespace audio_runtime;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace {

const uint32_t kJumpTable = 0x0013867D, kRuntimeTable = 0x00185248, kSeed = 0x00139F7C;
const uint32_t kHandlers[15] = {0x0013864F, 0x00138462, 0x00138462, 0x00138439, 0x0013847A,
                                0x00138498, 0x001384B6, 0x001383E2, 0x00138595, 0x00138595,
                                0x00138600, 0x00138504, 0x00138607, 0x00138504, 0x0013864F};
const uint32_t kPitchRamp = 4, kFade = 7, kMarker = 10, kEntryIndex = 6, kMarkerData = 0xCAFEF00D;
const uint32_t kBankA = 0x006B2D60, kBankB = 0x006B3234;
const uint64_t kStep = 100000;  // 10 ms in 100 ns units

// Injected clocks: the system time's anchor, a 1 MHz counter and milliseconds.
std::atomic<uint64_t> s_us{1000000}, s_ms{5000};
uint64_t system_time() { return 130000000000000000ull; }
uint64_t counter() { return s_us.load(); }
uint64_t frequency() { return 1000000; }
uint64_t tick_ms() { return s_ms.load(); }

class TimerEventsEndToEnd : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        mk_clock_override_for_tests(tick_ms);
        mk_clock_overrides_for_tests({system_time, counter, frequency});
        time_services_reset_for_tests();
        kernel_timer_autostart_for_tests(false);
        timer_thread_reset_for_tests();
        f_ = std::make_unique<Fakes>();
        f_->alloc.body([this](const FakeCall& c) {
            g_eax = heap(c.arg(1), 16);
            for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
        });
        ImagePlanter()
            .u32(kRuntimeTable + 0, 0x0013825F)
            .u32(kRuntimeTable + 4, 0x00137CD2)
            .u32(kRuntimeTable + 8, 0x00138303)
            .u32(kRuntimeTable + 12, 0x00138398)
            .u32(kSeed, 0x1234);
        for (uint32_t k = 0; k < 15; k++) ImagePlanter().u32(kJumpTable + 4 * k, kHandlers[k]);
        // The runtime: its constructor, its scheduler and 60 notification slots.
        runtime = heap(288);
        GuestCall(0x00134CD5).ecx(runtime).pops(0).result(Result::Eax).run();
        ASSERT_EQ(GuestCall(0x00137F26).ecx(runtime).args({50}).pops(4).result(Result::Eax).run().eax, 0u);
        const uint32_t slots = heap(60 * 48);
        for (uint32_t i = 0; i < 60; i++) list_append(runtime + runtime::kFreeNotificationSlots, slots + 48 * i + notification::kSlotLink);
        // A playing sound of one track with a voice; its bank's data with the play entry.
        bank = heap(def_bank::kBytes);
        const uint32_t data = heap(0x200), record = heap(20);
        wr32(bank + def_bank::kData, data);
        wr8(data + bank_data::kPlayTable + bank_data::kPlayEntryBytes * kEntryIndex, 0x04);
        sound = heap(ps::kBytes);
        t = heap(tp::kBytes);
        voice = heap(track_voice::kBytes);
        wr32(sound + ps::kBank, bank);
        wr32(sound + ps::kRecord, record);
        wr32(sound + ps::kTracks, t);
        wr16(sound + ps::kEntryIndex, kEntryIndex);
        wr32(sound + ps::kReferences, 10);
        wr16(sound + ps::kState, sound_state::kPlaying);
        list_init(sound + ps::kLink);
        wr8(record + sound_record::kTrackCount, 1);
        wr32(t + tp::kSound, sound);
        wr32(t + tp::kVoice, voice);
        wr32(voice + track_voice::kBuffer, heap(16));
        list_init(t + tp::kEvents);
        // The bank's notification templates: the kind and key 0.
        f_->templ.body([this](const FakeCall& c) {
            const uint32_t tm = heap(24);
            wr16(tm, static_cast<uint16_t>(c.arg(1)));
            g_eax = tm;
        });
        f_->due.body([](const FakeCall& c) {
            const uint32_t e = c.arg(1);
            const uint64_t due = xbox_KeQuerySystemTime() + kStep;
            wr32(e + scheduled::kDue, static_cast<uint32_t>(due));
            wr32(e + scheduled::kDue + 4, static_cast<uint32_t>(due >> 32));
        });
        f_->pitch.body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, sound);
            pitches.push_back(static_cast<int16_t>(rd16(c.arg(0) + tp::kPitch)));
        });
        f_->playing.returns_eax(0);
        // The engine: its runtime handle and the bank watching the sound.
        wr32(sound::kEngine + 0x20, runtime + 8);
        for (uint32_t k = 0; k < 1236; k += 4) {
            wr32(kBankA + k, 0);
            wr32(kBankB + k, 0);
        }
        for (uint32_t b : {kBankA, kBankB})
            for (uint32_t at : {260u, 264u, 316u, 320u}) wr32(b + at, 0xFFFFFFFF);
        wr32(kBankA + 260, kEntryIndex);
    }
    void TearDown() override {
        f_.reset();
        timer_thread_reset_for_tests();
        kernel_timer_autostart_for_tests(true);
        mk_clock_overrides_for_tests({});
        mk_clock_override_for_tests(nullptr);
        time_services_reset_for_tests();
        wr32(kInstance, 0);
        RuntimeTest::TearDown();
    }
    // An event of the runtime's pool for a track event, activated on the track.
    void activate(uint32_t track_event) {
        const uint32_t e = GuestCall(0x001353DC).ecx(runtime).pops(0).result(Result::Eax).run().eax;
        ASSERT_NE(e, 0u);
        wr32(e + scheduled::kTrack, t);
        wr32(e + scheduled::kEvent, track_event);
        EXPECT_EQ(GuestCall(0x001389BE).ecx(sound).args({e}).pops(4).result(Result::Eax).run().eax, 0u);
    }
    // Time moves on by one step; the kernel's timer ticks deliver what is due.
    static void advance() {
        s_us += 10000;
        s_ms += 10;
        kernel_timer_tick();
        kernel_timer_tick();
    }
    // The notifications queued on the runtime, oldest first.
    std::vector<uint32_t> queued() const {
        std::vector<uint32_t> out;
        const uint32_t head = runtime + runtime::kQueuedNotifications;
        for (uint32_t n = rd32(head); n != head && out.size() < 60; n = rd32(n)) out.push_back(n - notification::kSlotLink);
        return out;
    }
    static uint32_t engine_frame() {
        return GuestCall(0x000EEC60).ecx(sound::kEngine).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    struct Fakes {
        FakeFn alloc{0x00137197, 8}, templ{0x001361A8, 8}, due{0x00137BBF, 12}, pitch{0x0013886D, 4},
            playing{0x00136DB5, 0}, voice_level{0x00136EF4, 4}, voice_release{0x001370E2, 4};
        // The engine's other frame steps.
        FakeFn timer{0x000EB500, 0}, ramps{0x000EA0A0, 0}, step1{0x000EEAC0, 4}, step2{0x000EEA00, 4},
            step3{0x000ED960, 0}, alive{0x000EC520, 4}, channels{0x000EC880, 0}, pump{0x00135CAB, 0},
            post{0x000C7100, 8}, stop{0x00134C45, 16};
    };
    std::unique_ptr<Fakes> f_;
    std::vector<int16_t> pitches;
    uint32_t runtime = 0, bank = 0, sound = 0, t = 0, voice = 0;
};

TEST_F(TimerEventsEndToEnd, RampAndMarkerRunOnTheTimerAndReachTheEngine) {
    const uint32_t ramp = heap(76), marker = heap(76);
    wr8(ramp, kPitchRamp);
    wr8(ramp + 5, 0x20);
    wr16(ramp + 6, 4);
    wr16(ramp + 64, 0);
    wr16(ramp + 66, 400);
    wr8(marker, kMarker);
    wr32(marker + 8, kMarkerData);
    activate(ramp);
    activate(marker);
    EXPECT_EQ(rd32(runtime + runtime::kTimerArmedFlag), 1u) << "armed by the scheduler";
    EXPECT_TRUE(pitches.empty()) << "nothing runs before the timer";

    for (int step = 0; step < 24 && !list_empty(t + tp::kEvents); step++) advance();
    EXPECT_EQ(pitches, (std::vector<int16_t>{0, 100, 200, 300, 400}));
    EXPECT_TRUE(list_empty(t + tp::kEvents)) << "every event finished";
    std::vector<uint32_t> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(rd16(q[0] + notification::kKind), 2u) << "the marker";
    EXPECT_EQ(rd32(q[0] + 24), kMarkerData);
    EXPECT_EQ(rd32(q[0] + notification::kIndex), kEntryIndex);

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
    const uint32_t record = rd32(sound + ps::kRecord);
    wr8(record + sound_record::kCategory, 255);
    wr16(record + sound_record::kLevels, 5);
    std::vector<int32_t> volumes;
    f_->voice_level.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, voice);
        volumes.push_back(static_cast<int32_t>(c.arg(0)));
    });
    const uint32_t fade = heap(76), marker = heap(76);
    wr8(fade, kFade);
    wr32(fade + 8, 4000);
    wr16(fade + 12, static_cast<uint16_t>(-1000));
    wr8(fade + 14, static_cast<uint8_t>(0x20 | fc.direction));
    wr8(fade + 15, 4);
    wr8(marker, kMarker);
    wr32(marker + 8, kMarkerData);
    activate(fade);
    activate(marker);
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
    const std::vector<uint32_t> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(rd16(q[0] + notification::kKind), 2u) << "the marker";
    EXPECT_EQ(rd32(q[0] + 24), kMarkerData);
    EXPECT_EQ(engine_frame(), 1u);
    EXPECT_TRUE(queued().empty()) << "the marker taken by the engine";
}

INSTANTIATE_TEST_SUITE_P(Directions, FadeEndToEnd,
                         testing::Values(FadeCase{1, {-1000, -750, -500, -250, 0}},
                                         FadeCase{0, {0, -250, -500, -750, -1000}}));

}  // namespace
